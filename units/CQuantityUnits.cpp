// The settings themselves: choice tables, instances, conversions, the site document and the
// registry. The texts are in CQuantityUnitsFormat.cpp and CQuantityUnitsEdit.cpp, the
// lock-down in CQuantityUnitsLockdown.cpp.
#include "units/CQuantityUnits.h"

#include <cmath>
#include <iterator>
#include <mutex>
#include <new>
#include <numbers>
#include <set>

#include "foundation/Conversions.h"
#include "foundation/GeoConstants.h"
#include "platform/ByteIO.h"
#include "platform/HostStrings.h"
#include "platform/Registry.h"
#include "units/SupervisorDefaults.h"
#include "xmldoc/CXMLSiteFile.h"
#include "xmldoc/EnglishLocale.h"

namespace {

constexpr double kMetresPerInternationalFoot = 0.3048;
constexpr double kMetresPerUSSurveyInch = 0.0254000508001016;
constexpr double kRadiansPerDegree = std::numbers::pi / 180;
constexpr double kRadiansPerGon = std::numbers::pi / 200;

// The choice tables (string id, factor to SI, decimals); a factor or decimals that nothing
// reads is 1 or 0.
constexpr units_Choice kDistance[] = {
    {10079, 1, 3}, {10144, kMetresPerUSSurveyFoot, 2}, {10063, kMetresPerInternationalFoot, 2}, {10052, kMetresPerUSSurveyFoot, 3}};
constexpr units_Choice kPrecision[] = {{10000, 1, 0}, {10003, 1, 1}, {10005, 1, 2}, {10006, 1, 3}, {10007, 1, 4}};
constexpr units_Choice kLengthTable[] = {
    {10079, 1, 3}, {10051, kMetresPerUSSurveyFoot, 2}, {10062, kMetresPerUSSurveyInch, 1}, {10023, 0.01, 1}, {10052, kMetresPerUSSurveyFoot, 3}};
constexpr units_Choice kAngleTable[] = {{10041, kRadiansPerDegree, 0}, {10057, kRadiansPerGon, 0}, {10032, kRadiansPerDegree, 0}};
constexpr units_Choice kBearingTable[] = {
    {10042, kRadiansPerDegree, 0}, {10121, kRadiansPerDegree, 0}, {10058, kRadiansPerGon, 0}, {10032, kRadiansPerDegree, 0}};
constexpr units_Choice kVerticalCircleTable[] = {{10152, 1, 0}, {10153, 1, 0}};
constexpr units_Choice kGradeTable[] = {{10118, 1, 0}, {10126, 1, 0}, {10125, 1, 0}, {10310, 1, 0}};
constexpr units_Choice kStationingTable[] = {{10001, 1, 0}, {10004, 1, 0}, {10002, 1, 0}, {10158, 1, 0}};
// The acre as the settings have always converted it (not the international acre of
// 4046.8564224 m²): areas shown by earlier versions stay the same.
constexpr units_Choice kAreaTable[] = {
    {10132, 1, 0}, {10131, kMetresPerUSSurveyFoot * kMetresPerUSSurveyFoot, 0}, {10008, 4046.8561188869207, 0}, {10061, 10000, 0}};
constexpr units_Choice kVolumeTable[] = {{10029, 1, 0}, {10030, 0.764554857984, 0}};
constexpr units_Choice kCoordsTable[] = {{10089, 1, 0}, {10045, 1, 0}, {10148, 1, 0}, {10205, 1, 0}};
constexpr units_Choice kDimensionTable[] = {{10272, 1, 0}, {10273, 1, 0}};

// The process-wide instance and the local instances. One recursive lock guards both, so that
// an Instance() call made while the process-wide instance is being filled from a site document
// returns that instance.
std::recursive_mutex &InstanceLock() {
  // Made in place on first use, which may be at unload (LocalInstances' destructor), where an
  // allocation that fails could only end the process; never destroyed, for the same reason.
  alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
  static std::recursive_mutex *const m = new (storage) std::recursive_mutex;
  return *m;
}
CQuantityUnits *g_instance = nullptr;

// The local instances not yet destroyed; those left at unload are deleted then.
struct LocalInstances {
  std::set<CQuantityUnits *> objects;
  ~LocalInstances() {
    std::lock_guard<std::recursive_mutex> lock(InstanceLock());
    for (CQuantityUnits *p : objects) delete p;
    objects.clear();
  }
};
LocalInstances g_locals;

// A view of a site document (sharing its DOM) that can look for the <Units> record without
// changing the document or its last error.
class SiteUnitsProbe : public CXMLSiteFile {
public:
  explicit SiteUnitsProbe(CXMLSiteFile &site) : CXMLSiteFile(&site) {}
  bool HasUnitsRecord() {
    IXMLDOMNodePtr element;
    return m_open && m_pRoot && ExtractXMLElement(m_pRoot, u"Units", element, u"Units", 0);
  }
};

} // namespace

// What the settings do with one selection: its table, default, the value a stored selection
// above the range becomes, and its field of the site record.
struct CQuantityUnits::KindInfo {
  std::span<const units_Choice> table;
  DWORD defaultValue;
  DWORD aboveRange;
  DWORD XMLUnits::*field;
};

const CQuantityUnits::KindInfo &CQuantityUnits::Info(Kind kind) {
  static const KindInfo kInfo[kKindCount] = {
      {kDistance, 1, 0, &XMLUnits::HorizontalDistance},
      {kPrecision, 3, 0, &XMLUnits::DistancePrecision},
      {kDistance, 1, 0, &XMLUnits::VerticalDistance},
      {kAngleTable, 0, 0, &XMLUnits::Angles},
      {kBearingTable, 0, 0, &XMLUnits::Bearings},
      {kLengthTable, 1, 0, &XMLUnits::Length},
      {kVerticalCircleTable, 0, 0, &XMLUnits::VerticalCircle},
      {kGradeTable, 0, 0, &XMLUnits::Grade},
      {kPrecision, 3, 0, &XMLUnits::GradePrecision},
      {kStationingTable, 1, 0, &XMLUnits::Stationing},
      {kAreaTable, 1, 0, &XMLUnits::Area},
      {kVolumeTable, 1, 0, &XMLUnits::Volume},
      {kCoordsTable, 0, 0, &XMLUnits::Coords},
      {kDimensionTable, 1, 1, &XMLUnits::Dimension},
  };
  return kInfo[kind];
}

// ---- Construction and instances ----

CQuantityUnits::CQuantityUnits() : m_bearingOffset(geo_null) {
  for (int k = 0; k < kKindCount; ++k) m_selections[k] = Info(Kind(k)).defaultValue;
  m_overflowText = platform::LoadHostString(10142);
  m_supervisorPassword = units::DefaultSupervisorPassword();
}

CQuantityUnits::~CQuantityUnits() { Save(); }

CQuantityUnits *CQuantityUnits::Instance() {
  std::lock_guard<std::recursive_mutex> lock(InstanceLock());
  if (!g_instance) g_instance = new CQuantityUnits();
  return g_instance;
}

CQuantityUnits *CQuantityUnits::Instance(CXMLSiteFile &site) {
  std::lock_guard<std::recursive_mutex> lock(InstanceLock());
  if (!g_instance) {
    // Published before the document is read, so that a nested Instance() finds it.
    g_instance = new CQuantityUnits();
    g_instance->ReadSite(site);
  }
  return g_instance;
}

void CQuantityUnits::DestroyInstance() {
  std::lock_guard<std::recursive_mutex> lock(InstanceLock());
  delete g_instance;
  g_instance = nullptr;
}

CQuantityUnits *CQuantityUnits::LocalInstance() {
  std::lock_guard<std::recursive_mutex> lock(InstanceLock());
  auto *p = new CQuantityUnits();
  if (g_instance) {
    *p = *g_instance;
    // A host that checks the supervisor against a local instance checks the site's password.
    p->m_supervisorPassword = g_instance->m_supervisorPassword;
  }
  g_locals.objects.insert(p);
  return p;
}

void CQuantityUnits::DestroyLocalInstance(CQuantityUnits *p) {
  std::lock_guard<std::recursive_mutex> lock(InstanceLock());
  if (!p || g_locals.objects.erase(p) == 0) return;
  delete p;
}

void CQuantityUnits::operator=(const CQuantityUnits &other) {
  if (this == &other) return;
  for (int k = 0; k < kKindCount; ++k) m_selections[k] = other.m_selections[k];
  m_popUps = other.m_popUps;
  m_unitRestriction = other.m_unitRestriction;
  m_useBearings = other.m_useBearings;
  m_bearingOffset = other.m_bearingOffset;
}

// ---- Site document and registry ----

void CQuantityUnits::ReadSite(CXMLSiteFile &site) {
  XMLUnits record;
  if (!site.ExtractRecord(record, 0, {})) return;
  for (int k = 0; k < kKindCount; ++k) {
    const KindInfo &info = Info(Kind(k));
    const DWORD v = record.*info.field;
    m_selections[k] = v < info.table.size() ? v : info.aboveRange;
  }
  m_lockedMenuItems = record.LockedMenuItems; // as stored: not sorted, repeats kept
  m_lockedDialogCtrls = record.LockedDialogCtrls;
  m_supervisorPassword = record.SupervisorPassword;
  m_useBearings = record.UseBearings;
  m_bearingOffset = record.BearingOffset;
}

void CQuantityUnits::BuildXML(CXMLSiteFile &site) {
  XMLUnits record;
  for (int k = 0; k < kKindCount; ++k) record.*Info(Kind(k)).field = m_selections[k];
  record.LockedMenuItems = m_lockedMenuItems;
  record.LockedDialogCtrls = m_lockedDialogCtrls;
  record.SupervisorPassword = m_supervisorPassword;
  record.UseBearings = m_useBearings;
  record.BearingOffset = m_bearingOffset;
  if (site.ModifyRecord(record, 0, {})) return;
  // Not modifiable in place (mostly: the document has no <Units> yet). The new record is
  // attached at the end first; only when that worked is an old one (the first) taken out, so a
  // record the document refuses leaves the old one as it was.
  const bool hadRecord = SiteUnitsProbe(site).HasUnitsRecord();
  if (!site.CreateRecord(record, {})) return;
  if (hadRecord) site.RemoveRecord(record, 0, {});
}

void CQuantityUnits::Save() {
  using namespace platform;
  if (m_registryKeyPath.IsEmpty()) return;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, m_registryKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  static constexpr struct {
    Kind kind;
    const WCHAR *name;
  } kValues[] = {
      {kHorizontalDistance, u"Horizontal distance"}, {kDistancePrecision, u"Distance precision"},
      {kGradePrecision, u"Grade precision"},         {kVerticalDistance, u"Vertical distance"},
      {kBearings, u"Bearings"},                      {kAngles, u"Angles"},
      {kLength, u"Length"},                          {kVerticalCircle, u"Vertical circle"},
      {kGrade, u"Grade"},                            {kStationing, u"Stationing"},
      {kArea, u"Area"},                              {kVolume, u"Volume"},
      {kCoords, u"Coords"},                          {kDimension, u"Dimension"},
  };
  static_assert(std::size(kValues) == kKindCount);
  for (const auto &v : kValues) {
    ByteWriter bytes;
    bytes.U32(m_selections[v.kind]);
    RegSetValueExW(key, v.name, 0, REG_BINARY, bytes.Data(), static_cast<DWORD>(bytes.Size()));
  }
  RegCloseKey(key);
}

// ---- Selections and tables ----

void CQuantityUnits::SetSel(Kind kind, DWORD value) {
  if (value < Info(kind).table.size()) m_selections[kind] = value;
}

const units_Choice *CQuantityUnits::TableEntry(Kind kind, int index) {
  const auto table = Info(kind).table;
  return index >= 0 && static_cast<size_t>(index) < table.size() ? &table[static_cast<size_t>(index)] : nullptr;
}

const units_Choice &CQuantityUnits::Choice(Kind kind) const {
  // Every selection lies within its table (the setters and the site reader see to it).
  return Info(kind).table[m_selections[kind]];
}

UINT CQuantityUnits::StringIdOf(Kind kind, int index) {
  const units_Choice *c = TableEntry(kind, index);
  return c ? c->stringId : 0;
}

UINT CQuantityUnits::HorizontalDistanceString(int index) const { return StringIdOf(kHorizontalDistance, index); }
UINT CQuantityUnits::DistancePrecisionString(int index) const { return StringIdOf(kDistancePrecision, index); }
UINT CQuantityUnits::VerticalDistanceString(int index) const { return StringIdOf(kVerticalDistance, index); }
UINT CQuantityUnits::LengthString(int index) const { return StringIdOf(kLength, index); }
UINT CQuantityUnits::AngleString(int index) const { return StringIdOf(kAngles, index); }
UINT CQuantityUnits::BearingsString(int index) const { return StringIdOf(kBearings, index); }
UINT CQuantityUnits::GradeString(int index) const { return StringIdOf(kGrade, index); }
UINT CQuantityUnits::GradePrecisionString(int index) const { return StringIdOf(kGradePrecision, index); }
UINT CQuantityUnits::StationingString(int index) const { return StringIdOf(kStationing, index); }
UINT CQuantityUnits::AreaString(int index) const { return StringIdOf(kArea, index); }
UINT CQuantityUnits::VolumeString(int index) const { return StringIdOf(kVolume, index); }
UINT CQuantityUnits::CoordString(int index) const { return StringIdOf(kCoords, index); }
UINT CQuantityUnits::DimensionString(int index) const { return StringIdOf(kDimension, index); }

int CQuantityUnits::LengthPrecision() const { return Choice(kLength).decimals; }
int CQuantityUnits::HDistPrecision() const { return Choice(kDistancePrecision).decimals; }
int CQuantityUnits::GradientPrecision() const { return Choice(kGradePrecision).decimals; }

bool CQuantityUnits::NortherlyOrdinateFirst() const {
  return Coords() == units_crdNorthEast || Coords() == units_crdXNorthYEast;
}

double CQuantityUnits::NortherlyDirection() const { return Coords() == units_crdXNorthYEast ? std::numbers::pi : 0.0; }

locale_t CQuantityUnits::GetEnglishLocale() const { return xmldoc::EnglishLocale(); }
DWORD CQuantityUnits::GetEnglishLocaleId() const { return xmldoc::kEnglishLocaleId; }

// ---- Conversions ----

double CQuantityUnits::ToSI(Kind kind, double v) const { return geo_is_null(v) ? v : v * Choice(kind).factor; }
double CQuantityUnits::FromSI(Kind kind, double v) const { return geo_is_null(v) ? v : v / Choice(kind).factor; }

double CQuantityUnits::HDistanceToMetres(double v) const { return ToSI(kHorizontalDistance, v); }
double CQuantityUnits::MetresToHDistance(double v) const { return FromSI(kHorizontalDistance, v); }
double CQuantityUnits::VDistanceToMetres(double v) const { return ToSI(kVerticalDistance, v); }
double CQuantityUnits::MetresToVDistance(double v) const { return FromSI(kVerticalDistance, v); }
double CQuantityUnits::LengthToMetres(double v) const { return ToSI(kLength, v); }
double CQuantityUnits::MetresToLength(double v) const { return FromSI(kLength, v); }
double CQuantityUnits::AngleToRadians(double v) const { return ToSI(kAngles, v); }
double CQuantityUnits::RadiansToAngle(double v) const { return FromSI(kAngles, v); }
double CQuantityUnits::BearingToRadians(double v) const { return ToSI(kBearings, v); }
double CQuantityUnits::RadiansToBearing(double v) const { return FromSI(kBearings, v); }
double CQuantityUnits::AreaToSquareMetres(double v) const { return ToSI(kArea, v); }
double CQuantityUnits::SquareMetresToArea(double v) const { return FromSI(kArea, v); }
double CQuantityUnits::VolumeToCubicMetres(double v) const { return ToSI(kVolume, v); }
double CQuantityUnits::CubicMetresToVolume(double v) const { return FromSI(kVolume, v); }

double CQuantityUnits::RadiansToGrade(double a) const {
  if (geo_is_null(a)) return a;
  constexpr double kHalfPi = std::numbers::pi / 2;
  const double sign = a < 0 ? -1.0 : 1.0;
  switch (Grade()) {
  case units_grdPercent:
  case units_grdPerMille:
    // Within pi/2 - atan(100) of vertical: the largest grade shown.
    if (std::fabs(kHalfPi - std::fabs(a)) < 0.00999966678666) return 9999.999 * sign;
    return std::tan(a) * (Grade() == units_grdPercent ? 100 : 1000);
  case units_grdRatioToOne:
    if (std::fabs(a) < 0.0001 || std::fabs(std::numbers::pi - std::fabs(a)) < 0.0001) return 9999 * sign;
    return 1 / std::tan(a);
  case units_grdOneToRatio:
    if (std::fabs(kHalfPi - std::fabs(a)) < 0.0001) return 9999 * sign;
    return std::tan(a);
  }
  return geo_null;
}

double CQuantityUnits::GradeToRadians(double g) const {
  if (geo_is_null(g)) return g;
  constexpr double kHalfPi = std::numbers::pi / 2;
  switch (Grade()) {
  case units_grdPercent: return std::atan(g / 100);
  case units_grdPerMille: return std::atan(g / 1000);
  case units_grdRatioToOne:
    if (std::fabs(g) < 1e-7) return g < 0 ? -kHalfPi : kHalfPi;
    return std::atan(1 / g);
  case units_grdOneToRatio:
    if (std::fabs(g) > 1e7) return g < 0 ? -kHalfPi : kHalfPi;
    return std::atan(g);
  }
  return geo_null;
}
