// The surface holder: owns at most one surface of any kind (TIN, design plane, road, cut/fill
// TIN, z-grid) and lets its users handle it without caring about the kind. It tells the kind
// by asking the attached surface and does what the kind's row in the table of kinds
// (SurfaceKinds.h) says: it reads any surface file after probing which kind of file it is,
// writes the surface back in its own format, answers plan and height extents, keeps the
// colours and visibility the host draws it with, converts a road or a plane into a TIN, and
// can remember the last file it held in the registry (value "Last used" under a key of the
// local machine).
//
// Ownership: the holder deletes the attached surface when it is reset, reads another file or
// is destroyed. Set replaces the reference without deleting what was attached: a caller that
// lends a surface attaches it with Set and detaches it with Set(nullptr, geosurf_None) before
// the holder is reset or destroyed. The copy constructor and the assignment share the
// reference (two holders then refer to one surface; all but one must be detached before they
// are reset or destroyed); Copy is the deep form. Builds without NDEBUG check these rules:
// deleting a surface that another holder has already deleted stops the program with a
// message on the debugger output.
//
// The holder has no lock of its own; the kinds that lock themselves do so inside their own
// operations. A caller that shares a holder between threads serialises its use, or evaluates
// it through a surface iterator.
#pragma once

#include <cstdint>

#include "geometry/GeoTypes.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "surfaces/CGeoSurfaceImpl.h"

class CGeo7PTrans;
class CGeoPlane;
class CGeoPoint;
class CGeoRoad;
class CGeoSurfaceIterator;
class CGeoTIN;
class CProgressCtrl;
class CSiteWnd;
struct geosurf_Extents;
struct geosurf_Kind;

// The error codes of reading and writing: the code the kind's reader or writer set.
enum geosurf_Error : int32_t {
  geosurf_NoError = 0,
  geosurf_BadFile = 2,      // no reader accepts the file, or the file cannot be read
  geosurf_CannotCreate = 3, // the file cannot be written
  geosurf_NoMemory = 4,
};

// The stored name (into at least 33 units) and description (into at least 65) and the kind of
// a surface file, probing the kinds in the order TIN, plane, road, cut/fill TIN, grid; 1 when
// one of them accepts the file, else 0 with kind geosurf_None.
int geosurf_GetNameAndType(const WCHAR *path, WCHAR *name, WCHAR *description, geosurf_SurfaceType &kind);

class CGeoSurface {
public:
  // Empty (kind 5), visible, white.
  CGeoSurface();
  CGeoSurface(CGeoSurfaceImpl *surface, geosurf_SurfaceType kind);
  // With the registry key: when it is not empty, the file named by its "Last used" value is
  // read (a missing, empty, damaged or unreadable value leaves the holder empty).
  explicit CGeoSurface(const CString &key);
  // Shares other's surface (see the ownership rules above).
  CGeoSurface(const CGeoSurface &other);
  // Stores the file path of the attached surface as "Last used" when the key is set, then
  // Reset().
  virtual ~CGeoSurface();
  // Reset(), then shares other's surface and takes its visibility, colours and key. A surface
  // this holder already shares with other is kept, not deleted.
  CGeoSurface &operator=(const CGeoSurface &other);
  // The deep copy: this holder gets a surface of its own, a copy of other's.
  void Copy(const CGeoSurface &other);

  // Attaches the surface (or nothing), without deleting what was attached. With kind 0 (1) and
  // a TIN (plane) given, the holder's colours are taken from the surface.
  void Set(CGeoSurfaceImpl *surface, geosurf_SurfaceType kind);
  // Deletes the attached surface (emptied first); visible again, colours white.
  void Reset();
  void SetRegKey(const CString &key) { m_regKey = key; }
  const CString &RegKey() const { return m_regKey; }
  CGeoSurfaceImpl *Child() const { return m_surface; }
  geosurf_SurfaceType Type() const;
  bool CanBeIsolated() const;

  // Identity of the attached surface; the empty text, or nothing, without one.
  const CString &Name() const;
  const CString &Description() const;
  const CString &FilePath() const;
  void SetName(const CString &name);
  void SetDescription(const CString &description);
  void SetFilePath(const CString &path);
  void ResetName();
  void ResetDescription();
  void ResetFilePath();
  // "TIX", "FLX", "RWX", "CUX" or "GRX"; the empty string without a surface.
  const WCHAR *FileExtension() const;
  void GridTransform(CGeo7PTrans &transformation);
  int IsAUsefulSurface() const;

  // Reads a surface file of any kind; 1 when it was read and attached. A file that no kind
  // accepts gives error 2 and leaves the holder as it was; a reader that fails leaves the
  // holder empty with the reader's error. `error` may be null.
  int Read(const WCHAR *path, geosurf_Error *error);
  // Writes the attached surface in its own format; 1 on success (the surface then takes the
  // path). 0 without a surface (error untouched) or with the writer's error.
  int Write(const WCHAR *path, geosurf_Error *error);

  // Drawing attributes; the colour setters also write the colour to a TIN or a plane.
  uint32_t PlanColor() const { return m_planColor; }
  uint32_t ProfileColor() const { return m_profileColor; }
  uint32_t ContourColor() const { return m_contourColor; }
  uint32_t PerimeterColor() const { return m_perimeterColor; }
  void SetPlanColor(uint32_t color);
  void SetProfileColor(uint32_t color);
  void SetContourColor(uint32_t color);
  void SetPerimeterColor(uint32_t color);
  void SetSurfaceVisible(int visible) { m_visible = visible; }
  int SurfaceIsVisible() const { return m_visible; }
  // Drawing belongs to the host: nothing is drawn.
  void DrawSurface(CSiteWnd *view, uint32_t color, double value1, uint32_t (*callback)(void *, double), void *user,
                   double value2);

  // Extents of the surface (geo_null where the kind has none or nothing is attached). A
  // road's come from its centre-line points, generated for each call.
  double MinEasting() const;
  double MinNorthing() const;
  double MaxEasting() const;
  double MaxNorthing() const;
  double MinElevation() const;
  double MaxElevation() const;

  // Editing state and isolation, forwarded to the kinds that have them.
  void SetModifiedFlag(int modified);
  int IsModified() const;
  void ClearSelection();
  bool IsolateSurfaceRegion(const geo_nee &point, double maxDeflection, double extensionWidth, double secondValue,
                            double extensionGrade);
  void StopSurfaceIsolation();
  bool SurfaceIsIsolated() const;

  // A starting position on the surface for the host; (0, 0, 0) when the kind offers none.
  // `iterator` (may be null) evaluates this holder's surface.
  void DefaultPositionOnSurface(CGeoPoint &position, CGeoSurfaceIterator *iterator);
  // Generates the TIN of the whole road into `tin` and attaches `tin` (owned from then on),
  // deleting a surface the holder owned before. A negative tolerance changes nothing. The
  // progress control (may be null) gets the range 0..100 and the percentage.
  void SetRoadAsTIN(CGeoRoad *road, CGeoTIN *tin, double tolerance, CProgressCtrl *progress);
  static bool ConvertRoadToTin(CGeoRoad &road, CGeoTIN &tin);
  // The plane's perimeter as a region (repeated vertices dropped), triangulated.
  static bool ConvertPlaneToTin(CGeoPlane &plane, CGeoTIN &tin);
  // Fills `tin` with the road's TIN and replaces its outer region by one 10 m wider; the
  // holder itself is not changed.
  void CreateDummySurfaceAroundRoad(CGeoRoad *road, CGeoTIN *tin, double tolerance, CProgressCtrl *progress);

private:
  // The row of the attached surface's kind in the table of kinds; null without a surface.
  const geosurf_Kind *Kind() const;
  geosurf_Extents Extents() const;
  // Passes one of the holder's colours to the surface, for the kinds that keep them.
  void SetColour(int which, uint32_t color);
  // Replaces the reference (the bookkeeping of shared references in checking builds).
  void Attach(CGeoSurfaceImpl *surface, bool shared);
  // Deletes the attached surface and detaches it.
  void DeleteSurface();
  void ReadLastUsed();
  void StoreLastUsed();

  CString m_empty;
  CGeoSurfaceImpl *m_surface = nullptr;
  int m_visible = 1;
  uint32_t m_planColor = 0x00FFFFFF;
  uint32_t m_profileColor = 0x00FFFFFF;
  uint32_t m_contourColor = 0x00FFFFFF;
  uint32_t m_perimeterColor = 0x00FFFFFF;
  CString m_regKey;
};
