// The units and display settings of the library and of the host: which unit each kind of
// quantity is shown in, how many decimals distances and grades get, the choice tables that name
// each unit by a host string id and give its factor to the SI unit, the conversions, the display
// and edit texts of every quantity and the parsing of typed values, and the supervisor lock-down
// settings.
//
// One process-wide instance (Instance), made on first use with the defaults or from the site
// document's <Units> record, and any number of local instances (LocalInstance) that start as
// copies of it. The settings go back into the site document with BuildXML and to the registry
// store with Save.
//
// Selections are indexes into their choice tables:
//
//   kind                 range  default   tables' meaning (display)
//   horizontal distance  0..3   1         m, US survey ft, international ft, ft-in-fraction
//   distance precision   0..4   3         0 to 4 decimals (ft-in: 1, 1/2, 1/4, 1/8, 1/16 inch)
//   vertical distance    0..3   1         as horizontal distance
//   angles               0..2   0         d-m-s, gons, decimal degrees
//   bearings             0..3   0         whole circle d-m-s, quadrant, gons, decimal degrees
//   length               0..4   1         m, US survey ft, US survey in, cm, ft-in-fraction
//   vertical circle      0..1   0         (kept for the host)
//   grade                0..3   0         percent, n:1, 1:n, per mille
//   grade precision      0..4   3         0 to 4 decimals
//   stationing           0..3   1         distance, 0+00, 0+0, 0+000
//   area                 0..3   1         m², US survey ft², acres, hectares
//   volume               0..1   1         m³, cubic yards
//   coordinate order     0..3   0         N,E / E,N / X=E,Y=N / X=N,Y=E
//   dimension            0..1   1         (kept for the host)
//
// A setter refuses a value outside its range (the selection stays as it was), and a stored
// value outside its range read from a site document gives 0 (the dimension 1); so every
// selection always indexes its table. The string getters take any index and give 0 for one
// outside the table.
//
// Texts. Every operation with a buffer fills it by one rule: a length above 65 counts as 65;
// the text is composed in at most 64 characters; with length -1 all of it is copied (the buffer
// must hold 65 characters), otherwise at most length - 1 characters and the terminator at
// length - 1; a length of 0 or below -1, or a null buffer, writes nothing. The unset value
// (geo_null) gives the empty text; a value whose magnitude is above 1e10, or that is not a
// number, gives the overflow text (host string 10142) where a text has a value to overflow. The
// numbers of the display and edit texts use the decimal separator of the process's current
// locale; the unit names, marks and labels are host strings (platform/HostStrings.h).
//
// Examples with the defaults of the host strings (metres, whole-circle bearings):
//   FormatHDistance(12.3456, 2, buf, -1)      "12.35m"
//   FormatHAngle(59°59'59.6")                 "60°00'00\""
//   FormatBearing(135°) quadrant, precision 3 "S45°00'00\"E"
//   FormatStationing(1234.567, 2) 0+00        "12+34.57m"
//   FormatAngleForEdit(134°29'40") quadrant   "245.3020", which ParseBearing reads back
//
// None of the operations takes a lock: a settings object is used by one thread at a time, and
// the process-wide instance is made and destroyed while no other thread uses it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include <locale.h>

#include "foundation/GeoCoordinates.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "platform/Window.h"

class CXMLSiteFile;

enum units_HorizontalDistance : DWORD { units_hdMetres, units_hdUSFeet, units_hdInternationalFeet, units_hdFeetInches };
enum units_VerticalDistance : DWORD { units_vdMetres, units_vdUSFeet, units_vdInternationalFeet, units_vdFeetInches };
enum units_Precision : DWORD { units_Precision0, units_Precision1, units_Precision2, units_Precision3, units_Precision4 };
enum units_Angles : DWORD { units_angDMS, units_angGons, units_angDecimalDegrees };
enum units_Bearings : DWORD { units_brgWholeCircle, units_brgQuadrant, units_brgGons, units_brgDecimalDegrees };
enum units_Length : DWORD { units_lenMetres, units_lenUSFeet, units_lenUSInches, units_lenCentimetres, units_lenFeetInches };
enum units_VerticalCircle : DWORD { units_vc0, units_vc1 };
enum units_Grade : DWORD { units_grdPercent, units_grdRatioToOne, units_grdOneToRatio, units_grdPerMille };
enum units_Stationing : DWORD { units_staDistance, units_sta100, units_sta10, units_sta1000 };
enum units_Area : DWORD { units_areaSquareMetres, units_areaSquareFeet, units_areaAcres, units_areaHectares };
enum units_Volume : DWORD { units_volCubicMetres, units_volCubicYards };
enum units_Coords : DWORD { units_crdNorthEast, units_crdEastNorth, units_crdXEastYNorth, units_crdXNorthYEast };
enum units_Dimension : DWORD { units_dim2D, units_dim3D };

// The quantity kind of the quantity-kind operations; any other value is a kind without a unit.
enum units_Type : int32_t { units_TypeHorizontalDistance = 0, units_TypeVerticalDistance = 1 };

// One choice of a kind: the host string that names it, the factor from the displayed unit to
// the SI unit (metres, square metres, cubic metres, radians) and the decimals that go with it.
struct units_Choice {
  UINT stringId;
  double factor;
  int decimals;
};

// What the lock-down asks of a window: a generic dialog of the host's user-interface library
// (CV55GenericDlg, or a class derived from it, implements this) and its 16-bit dialog id, the
// id of its dialog template. Other windows take no part in the lock-down.
class IGenericDialog {
public:
  virtual ~IGenericDialog() = default;
  virtual WORD GetDialogId() const = 0;
};

class CQuantityUnits {
public:
  virtual ~CQuantityUnits();
  CQuantityUnits(const CQuantityUnits &) = delete;

  // ---- Instances ----

  // The process-wide instance, made with the defaults when there is none yet.
  static CQuantityUnits *Instance();
  // The process-wide instance, made from the site document's <Units> record when there is none
  // yet (otherwise `site` is not read). A nested Instance() while the record is read returns
  // the instance being filled, never a second one.
  static CQuantityUnits *Instance(CXMLSiteFile &site);
  // Deletes the process-wide instance (its destructor runs Save); nothing when there is none.
  static void DestroyInstance();
  // A new object with the defaults and, when the process-wide instance exists, its unit
  // settings (operator=) and its supervisor password; recorded until DestroyLocalInstance.
  static CQuantityUnits *LocalInstance();
  // Deletes a local instance; null, or an object not made by LocalInstance (or already
  // destroyed), is left alone. Local instances still recorded at unload are deleted then.
  static void DestroyLocalInstance(CQuantityUnits *p);

  // Copies the fourteen selections, the pop-ups flag, the unit restriction, the use-bearings
  // flag and the bearing offset; nothing else.
  void operator=(const CQuantityUnits &other);

  // Writes the settings into the site document as its <Units> record: modified in place, or,
  // when that fails, a new record attached and only then the old one taken out. Failures of the
  // document are not reported.
  void BuildXML(CXMLSiteFile &site);
  // Writes the fourteen selections under the registry key path (current user) as 4-byte
  // REG_BINARY values; nothing when the path is empty or the key does not exist.
  void Save();
  // The key path below HKEY_CURRENT_USER that Save writes to (empty: Save writes nothing).
  void SetRegistryKeyPath(const WCHAR *path) { m_registryKeyPath = path; }

  // ---- Selections and settings ----

  units_HorizontalDistance HorizontalDistance() const { return units_HorizontalDistance(Sel(kHorizontalDistance)); }
  void SetHorizontalDistance(units_HorizontalDistance v) { SetSel(kHorizontalDistance, v); }
  units_Precision DistancePrecision() const { return units_Precision(Sel(kDistancePrecision)); }
  void SetDistancePrecision(units_Precision v) { SetSel(kDistancePrecision, v); }
  units_VerticalDistance VerticalDistance() const { return units_VerticalDistance(Sel(kVerticalDistance)); }
  void SetVerticalDistance(units_VerticalDistance v) { SetSel(kVerticalDistance, v); }
  units_Angles Angles() const { return units_Angles(Sel(kAngles)); }
  void SetAngles(units_Angles v) { SetSel(kAngles, v); }
  units_Bearings Bearings() const { return units_Bearings(Sel(kBearings)); }
  void SetBearings(units_Bearings v) { SetSel(kBearings, v); }
  units_Length Length() const { return units_Length(Sel(kLength)); }
  void SetLength(units_Length v) { SetSel(kLength, v); }
  // No setter: the vertical circle changes only through the site document.
  units_VerticalCircle VerticalCircle() const { return units_VerticalCircle(Sel(kVerticalCircle)); }
  units_Grade Grade() const { return units_Grade(Sel(kGrade)); }
  void SetGrade(units_Grade v) { SetSel(kGrade, v); }
  units_Precision GradePrecision() const { return units_Precision(Sel(kGradePrecision)); }
  void SetGradePrecision(units_Precision v) { SetSel(kGradePrecision, v); }
  units_Stationing Stationing() const { return units_Stationing(Sel(kStationing)); }
  void SetStationing(units_Stationing v) { SetSel(kStationing, v); }
  units_Area Area() const { return units_Area(Sel(kArea)); }
  void SetArea(units_Area v) { SetSel(kArea, v); }
  units_Volume Volume() const { return units_Volume(Sel(kVolume)); }
  void SetVolume(units_Volume v) { SetSel(kVolume, v); }
  units_Coords Coords() const { return units_Coords(Sel(kCoords)); }
  void SetCoords(units_Coords v) { SetSel(kCoords, v); }
  units_Dimension Dimension() const { return units_Dimension(Sel(kDimension)); }
  void SetDimension(units_Dimension v) { SetSel(kDimension, v); }

  int PopUpsEnabled() const { return m_popUps; }
  void EnablePopUps(int enable) { m_popUps = enable; }
  int UnitRestriction() const { return m_unitRestriction ? 1 : 0; }
  void SetUnitRestriction(bool restrict) { m_unitRestriction = restrict; }
  int UseBearing() const { return m_useBearings ? 1 : 0; }
  // Only the value 1 sets the flag; any other value clears it.
  void SetUseBearings(int use) { m_useBearings = use == 1; }
  // Radians; kept and persisted only, no conversion or text applies it.
  double BearingOffset() const { return m_bearingOffset; }
  void SetBearingOffset(double radians) { m_bearingOffset = radians; }

  // The host string id of entry `index` of a choice table; 0 for an index outside the table.
  UINT HorizontalDistanceString(int index) const;
  UINT DistancePrecisionString(int index) const;
  UINT VerticalDistanceString(int index) const;
  UINT LengthString(int index) const;
  UINT AngleString(int index) const;
  UINT BearingsString(int index) const;
  UINT GradeString(int index) const;
  UINT GradePrecisionString(int index) const;
  UINT StationingString(int index) const;
  UINT AreaString(int index) const;
  UINT VolumeString(int index) const;
  UINT CoordString(int index) const;
  UINT DimensionString(int index) const;

  // Decimals of the current choice: length, distance precision (two names) and grade precision.
  int LengthPrecision() const;
  int HDistPrecision() const;
  int VDistPrecision() const { return HDistPrecision(); }
  int GradientPrecision() const;

  // True for the coordinate orders N,E and X=N,Y=E.
  bool NortherlyOrdinateFirst() const;
  // Pi for the order X=N,Y=E, else 0.
  double NortherlyDirection() const;

  // The number locale of the XML documents ("C": a point, no grouping) and its locale id,
  // English (Australia).
  locale_t GetEnglishLocale() const;
  DWORD GetEnglishLocaleId() const;

  // ---- Conversions: the value times (to SI) or divided by (from SI) the current factor of
  // its kind; geo_null passes through unchanged. ----

  double HDistanceToMetres(double v) const;
  double MetresToHDistance(double v) const;
  double VDistanceToMetres(double v) const;
  double MetresToVDistance(double v) const;
  double LengthToMetres(double v) const;
  double MetresToLength(double v) const;
  double AngleToRadians(double v) const;
  double RadiansToAngle(double v) const;
  double BearingToRadians(double v) const;
  double RadiansToBearing(double v) const;
  double AreaToSquareMetres(double v) const;
  double SquareMetresToArea(double v) const;
  double VolumeToCubicMetres(double v) const;
  double CubicMetresToVolume(double v) const;
  // A slope angle (radians) as the grade of the current grade choice: percent tan(a) * 100,
  // per mille tan(a) * 1000 (9999.999 within 0.00999966678666 of vertical), n:1 1 / tan(a)
  // (9999 within 0.0001 of level), 1:n tan(a) (9999 within 0.0001 of vertical); negative for a
  // negative angle.
  double RadiansToGrade(double a) const;
  // The inverse: atan(g / 100), atan(g / 1000), atan(1 / g) (pi/2 for |g| < 1e-7), atan(g)
  // (pi/2 for |g| > 1e7); negative for a negative grade.
  double GradeToRadians(double g) const;

  // ---- Display texts (see the buffer rule above) ----

  WCHAR *FormatHDistance(double metres, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatVDistance(double metres, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatLength(double metres, int decimals, WCHAR *buffer, int length) const;
  // Always millimetres: "%.*fmm".
  WCHAR *FormatLengthmm(double metres, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatHAngle(double radians, WCHAR *buffer, int length) const;
  // `precision`: decimals of the gons and degrees choices; for degrees-minutes-seconds above 2
  // gives seconds, 1 or 2 minutes, 0 or less whole degrees. The angle is shown as given (no
  // offset, not brought into 0..2 pi).
  WCHAR *FormatBearing(double radians, WCHAR *buffer, int length, int precision) const;
  // "N35°41'22.12345\"" and the like; "N/A" for the unset value and any angle of 2 pi + 0.1 or
  // more in magnitude.
  WCHAR *FormatLatitude(double radians, WCHAR *buffer, int length) const;
  WCHAR *FormatLongitude(double radians, WCHAR *buffer, int length) const;
  WCHAR *FormatPercentGrade(double slope, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatDegreesGrade(double slope, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatGrade(double slope, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatStationing(double metres, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatArea(double squareMetres, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatVolume(double cubicMetres, int decimals, WCHAR *buffer, int length) const;
  // "Tuesday, March 21st, 2017, 12:05am" and "Tuesday, March 21st, 2017".
  WCHAR *FormatSystemTime(SYSTEMTIME time, WCHAR *buffer, int length) const;
  WCHAR *FormatSystemDate(SYSTEMTIME time, WCHAR *buffer, int length) const;
  // "05Oct2017_143005" into `out`; returns its text.
  const WCHAR *FormatLogTime(SYSTEMTIME time, CString &out) const;
  // The fraction of an inch of the feet-and-inches texts: 0 (whole inches), 2, 4, 8 or 16.
  int DistancePrecisionDenominator() const;
  // The smallest step of the vertical distance display, in metres.
  double VDistanceResolution() const;

  // ---- Edit texts and parsing ----
  //
  // Edit texts are compact forms that the parse operations read back: packed degrees
  // DDD.MMSS, quadrant bearings with the quadrant digit in the hundreds (1 NE, 2 SE, 3 SW,
  // 4 NW: 245.3020 is S45°30'20"E), packed feet and inches FFF.II with an optional fraction
  // "n/d". The parse operations read the number at the start of the text (a point or the
  // locale's decimal separator); an empty text gives geo_null, a text without a number 0, and a
  // number too large for its form (or beyond the double range) geo_null.

  // Follows the bearing choice.
  WCHAR *FormatAngleForEdit(double radians, WCHAR *buffer, int length) const;
  WCHAR *FormatHDistanceForEdit(double metres, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatVDistanceForEdit(double metres, int decimals, WCHAR *buffer, int length) const;
  WCHAR *FormatLengthForEdit(double metres, int decimals, WCHAR *buffer, int length) const;
  const WCHAR *FormatLatitudeForEdit(double radians, CString &out) const;
  const WCHAR *FormatLongitudeForEdit(double radians, CString &out) const;
  WCHAR *FormatGradeForEdit(double slope, int decimals, WCHAR *buffer, int length) const;

  double ParseBearing(const WCHAR *text) const;
  double ParseDistance(const WCHAR *text) const;
  double ParseVDistance(const WCHAR *text) const;
  double ParseLength(const WCHAR *text) const;
  double ParseGrade(const WCHAR *text) const;
  // Packed degrees whatever the angle choice; a latitude is brought into ±pi/2 by steps of
  // pi/2, a longitude into ±pi by steps of pi.
  double ParseLatitude(const WCHAR *text) const;
  double ParseLongitude(const WCHAR *text) const;

  // One ordinate of a grid coordinate by the coordinate order, with its letter when
  // `withLabel` ("N 12.345m"), as the display text when `forDisplay`, else as the edit text;
  // empty for an unset ordinate. Returns the text of `out`.
  const WCHAR *FormatXOrdinate(const geo_nee &nee, CString &out, int withLabel, int forDisplay) const;
  const WCHAR *FormatYOrdinate(const geo_nee &nee, CString &out, int withLabel, int forDisplay) const;
  const WCHAR *FormatZOrdinate(const geo_nee &nee, CString &out, int withLabel, int forDisplay) const;

  // The labels of the axes and of coordinate differences by the coordinate order. The text is
  // kept in this object: it stays valid until the next label call on it.
  const WCHAR *XOrdinateLabel(bool flag);
  const WCHAR *YOrdinateLabel(bool flag);
  const WCHAR *ZOrdinateLabel(bool flag);
  const WCHAR *XDeltaLabel(bool flag);
  const WCHAR *YDeltaLabel(bool flag);
  const WCHAR *ZDeltaLabel(bool flag);

  // By quantity kind (units_Type): the distance precision's decimals (else 3), the parse of a
  // horizontal or vertical distance (else geo_null), the display or edit text (else `out` is
  // left as it was).
  int QuantityPrecision(units_Type type) const;
  double ParseFloatQuantity(const WCHAR *text, units_Type type) const;
  const WCHAR *FormatFloatQuantity(double value, CString &out, int decimals, units_Type type, bool forEdit) const;
  // x rounded to n decimals, halves away from zero; a value with no fraction at that scale
  // (|x| * 10^n of 2^53 or more) or not a number comes back as it is.
  static double RoundToDecimal(double x, int16_t n);

  // ---- Supervisor lock-down ----
  //
  // The mode and the three switches are not persisted; the password and the two locked sets
  // go through the site document. None of the lock queries looks at the mode or the switches.

  bool SupervisorModeActive() const { return m_supervisorMode; }
  void SetSupervisorModeActive(bool on) { m_supervisorMode = on; }
  bool SupervisorDialogLockdownActive() const { return m_dialogLockdown; }
  void SetSupervisorDialogLockdownActive(bool on) { m_dialogLockdown = on; }
  bool SupervisorButtonLockdownActive() const { return m_buttonLockdown; }
  void SetSupervisorButtonLockdownActive(bool on) { m_buttonLockdown = on; }
  bool SupervisorMenuLockdownActive() const { return m_menuLockdown; }
  void SetSupervisorMenuLockdownActive(bool on) { m_menuLockdown = on; }

  // The password the host checks the supervisor against. It starts as the deployment's default
  // (SupervisorDefaults.h) and is replaced by the site document's. It never goes into a log or
  // an error text of the library.
  CString &SupervisorPassword() { return m_supervisorPassword; }
  void SetSupervisorPassword(const WCHAR *password) { m_supervisorPassword = password; }

  // Controls of generic dialogs (IGenericDialog), keyed by the dialog id: dialogs with the same
  // id share one set. A window that is not a generic dialog is never locked and locking
  // through it changes nothing. A control locked twice stays locked until unlocked once.
  bool IsDialogCtrlLocked(HWND dialog, UINT controlId) const;
  void LockDialogCtrl(HWND dialog, UINT controlId);
  void UnlockDialogCtrl(HWND dialog, UINT controlId);
  void UnlockAllDialogCtrls();
  // Menu items: kept sorted and without repeats.
  bool IsMenuItemLocked(UINT id) const;
  void LockMenuItem(UINT id);
  void UnlockMenuItem(UINT id);
  void UnlockAllMenuItems();
  // The locked sets, for the host's lists.
  const std::vector<UINT> &LockedMenuItems() const { return m_lockedMenuItems; }
  const std::map<WORD, std::vector<UINT>> &LockedDialogCtrls() const { return m_lockedDialogCtrls; }

protected:
  CQuantityUnits();

private:
  // The selections, in declaration order.
  enum Kind : int {
    kHorizontalDistance,
    kDistancePrecision,
    kVerticalDistance,
    kAngles,
    kBearings,
    kLength,
    kVerticalCircle,
    kGrade,
    kGradePrecision,
    kStationing,
    kArea,
    kVolume,
    kCoords,
    kDimension,
    kKindCount
  };
  struct KindInfo;
  static const KindInfo &Info(Kind kind);

  DWORD Sel(Kind kind) const { return m_selections[kind]; }
  void SetSel(Kind kind, DWORD value);
  // The current choice of a kind.
  const units_Choice &Choice(Kind kind) const;
  // Entry `index` of a kind's table, or null.
  static const units_Choice *TableEntry(Kind kind, int index);
  static UINT StringIdOf(Kind kind, int index);
  double ToSI(Kind kind, double v) const;
  double FromSI(Kind kind, double v) const;

  // Reads the site document's <Units> record into this object (after the defaults).
  void ReadSite(CXMLSiteFile &site);

  // Texts shared by several formats. The unset value's text (empty) or the overflow text, when
  // the value calls for one.
  bool UnsetOrOverflowText(double value, CString &text) const;
  // The display text (or the edit text) of a distance of a kind, or of a length.
  CString DistanceText(Kind kind, double metres, int decimals, bool forEdit) const;
  CString LengthText(double metres, int decimals, bool forEdit) const;
  CString FeetInchesText(double metres) const;
  CString PackedFeetInchesText(double metres) const;
  CString LatitudeText(double radians, bool longitude) const;
  const WCHAR *PackedDegreesText(double radians, CString &out) const;
  const WCHAR *OrdinateText(double value, WCHAR letter, Kind kind, CString &out, int withLabel, int forDisplay) const;
  double ParseFeetInches(const WCHAR *text) const;
  double ParseDistanceOf(Kind kind, const WCHAR *text) const;
  double ParsePackedDegrees(const WCHAR *text, double limit) const;
  const WCHAR *SetLabel(UINT id);
  const WCHAR *SetLabelText(const WCHAR *text);

  // The generic dialog's id behind a window handle, or false.
  static bool DialogIdOf(HWND dialog, WORD &id);

  DWORD m_selections[kKindCount];
  int m_popUps = 1;
  bool m_unitRestriction = false;
  bool m_useBearings = false;
  double m_bearingOffset;
  CString m_overflowText;
  CString m_labelText;
  CString m_registryKeyPath;

  bool m_supervisorMode = false;
  bool m_dialogLockdown = false;
  bool m_buttonLockdown = false;
  bool m_menuLockdown = false;
  CString m_supervisorPassword;
  std::map<WORD, std::vector<UINT>> m_lockedDialogCtrls;
  std::vector<UINT> m_lockedMenuItems;
};
