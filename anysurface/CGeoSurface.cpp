/*
 * Holds one surface of whatever kind and gives callers a single interface to it. Work that differs
 * by kind goes through the table row that Kind() looks up from the surface's own type, and where a
 * row lacks an optional function the call does nothing or returns a neutral result. The destructor
 * deletes the surface, while copying or assigning a holder shares the pointer, so of the holders
 * that share a surface one may delete it and the others must be detached first. Copy() makes a
 * separate surface instead. With a registry key, the file path is stored at destruction and read
 * back at construction.
 */
#include "anysurface/CGeoSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "anysurface/SurfaceKinds.h"
#include "foundation/GeoConstants.h"
#include "foundation/ProgressReport.h"
#include "foundation/RememberedValues.h"
#include "foundation/SetError.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "platform/Debug.h"
#include "platform/Progress.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoPlaneIterator.h"
#include "surfaces/CGeoTIN.h"

namespace {

#ifndef NDEBUG
// Checking builds keep count of the holders that refer to each surface, so that deleting a
// surface that copied holders share is noticed when the second of them deletes it again.
struct SharedReferences {
  std::mutex mutex;
  std::unordered_map<const void *, int> live;     // surface -> holders referring to it
  std::unordered_map<const void *, int> dangling; // deleted surface -> holders still referring
};

// The instance is created on first use, so a holder constructed during static initialisation
// already finds it, whichever source file that holder lives in.
SharedReferences &References() {
  static SharedReferences *refs = new SharedReferences; // outlives holders with static storage
  return *refs;
}

// `shared` is true when the pointer came from another holder and false when the caller handed over
// a surface of its own.
void NoteAttach(const void *s, bool shared) {
  if (!s) return;
  SharedReferences &r = References();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (shared) {
    // A copy taken from a holder whose surface is already deleted joins the dangling count, so
    // that a delete through the copy is caught as well.
    auto d = r.dangling.find(s);
    if (d != r.dangling.end()) {
      ++d->second;
      return;
    }
  } else {
    r.dangling.erase(s); // a new surface at the address of a deleted one
  }
  ++r.live[s];
}

// Takes one holder off whichever count the surface is in. Entries are erased at zero because
// NoteDelete goes by the mere presence of a key in `dangling`.
void NoteDetach(const void *s) {
  if (!s) return;
  SharedReferences &r = References();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (auto it = r.live.find(s); it != r.live.end()) {
    if (--it->second <= 0) r.live.erase(it);
  } else if (auto d = r.dangling.find(s); d != r.dangling.end()) {
    if (--d->second <= 0) r.dangling.erase(d);
  }
}

// The holder that refers to s deletes it.
void NoteDelete(const void *s) {
  if (!s) return;
  SharedReferences &r = References();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.dangling.count(s)) {
    platform::OutputDebugStringW(u"CGeoSurface: a surface shared by copied holders is deleted a second time; "
                                 u"detach the copies with Set(nullptr, geosurf_None) first\n");
    std::abort();
  }
  if (auto it = r.live.find(s); it != r.live.end()) {
    // With three holders on one surface the live count is 3; the first delete leaves 2 dangling.
    // Each of those two may still detach, which lowers the count, but a delete by either one
    // aborts.
    const int others = it->second - 1;
    r.live.erase(it);
    if (others > 0) r.dangling[s] = others;
  }
}
#else
void NoteAttach(const void *, bool) {}
void NoteDetach(const void *) {}
void NoteDelete(const void *) {}
#endif

} // namespace

// ---------------------------------------------------------------------------------------------

int geosurf_GetNameAndType(const WCHAR *path, WCHAR *name, WCHAR *description, geosurf_SurfaceType &kind) {
  kind = geosurf_None;
  if (!path) return 0;
  // The rows are asked in table order and the first that accepts the file decides the kind, so the
  // order matters if two rows could accept the same file.
  for (const geosurf_Kind &k : geosurf_Kinds())
    if (k.internalName(path, name, description)) {
      kind = k.type;
      return 1;
    }
  return 0;
}

// ---------------------------------------------------------------------------------------------

CGeoSurface::CGeoSurface() = default;

CGeoSurface::CGeoSurface(CGeoSurfaceImpl *surface, geosurf_SurfaceType kind) { Set(surface, kind); }

// Restores the surface named by the path stored under the key; if that fails the holder starts
// empty but keeps the key.
CGeoSurface::CGeoSurface(const CString &key) : m_regKey(key) {
  if (!m_regKey.IsEmpty()) ReadLastUsed();
}

// Copies the pointer, not the surface. The registry key is copied too, so the copy also stores the
// file path if it still refers to a surface when destroyed.
CGeoSurface::CGeoSurface(const CGeoSurface &other)
    : m_empty(other.m_empty), m_surface(other.m_surface), m_visible(other.m_visible),
      m_planColor(other.m_planColor), m_profileColor(other.m_profileColor), m_contourColor(other.m_contourColor),
      m_perimeterColor(other.m_perimeterColor), m_regKey(other.m_regKey) {
  NoteAttach(m_surface, true);
}

CGeoSurface::~CGeoSurface() {
  // Must come before Reset(), because the path is read from the surface that Reset() deletes. An
  // empty holder leaves the stored value as it was.
  if (!m_regKey.IsEmpty() && m_surface) StoreLastUsed();
  Reset();
}

CGeoSurface &CGeoSurface::operator=(const CGeoSurface &other) {
  // Without this test Reset() would delete the very surface that is attached again afterwards.
  if (this == &other) return *this;
  // A surface both holders refer to already must survive the reset.
  if (m_surface && m_surface == other.m_surface) Attach(nullptr, false);
  Reset();
  Attach(other.m_surface, true);
  m_visible = other.m_visible;
  m_planColor = other.m_planColor;
  m_profileColor = other.m_profileColor;
  m_contourColor = other.m_contourColor;
  m_perimeterColor = other.m_perimeterColor;
  m_regKey = other.m_regKey;
  return *this;
}

// First shares the other's surface through assignment, which also brings over colours, visibility
// and key, then swaps the shared pointer for a duplicate. Attach() does not delete, so the other
// holder keeps its surface. If the type has no table row, this holder ends up empty.
void CGeoSurface::Copy(const CGeoSurface &other) {
  if (this == &other) return;
  operator=(other);
  if (!m_surface) return;
  const geosurf_Kind *kind = Kind();
  Attach(kind ? kind->copy(*m_surface) : nullptr, false);
}

// Swaps the pointer and the reference counts without deleting the earlier surface; a caller that
// owns it must call DeleteSurface() first. Attaching the same pointer again returns early, so a
// holder is not counted twice.
void CGeoSurface::Attach(CGeoSurfaceImpl *surface, bool shared) {
  if (surface == m_surface) return;
  NoteDetach(m_surface);
  m_surface = surface;
  NoteAttach(m_surface, shared);
}

// The holder takes over the surface but does not delete the one it had, which is what lets
// Set(nullptr, geosurf_None) detach a shared copy.
void CGeoSurface::Set(CGeoSurfaceImpl *surface, geosurf_SurfaceType kind) {
  Attach(surface, false);
  if (!surface) return;
  // The colours of the kind the caller names.
  const geosurf_Kind *row = geosurf_FindKind(kind);
  uint32_t colours[4];
  if (!row || !row->colours || !row->colours(*surface, colours)) return;
  // The setters update the holder's copy and also write the colour back to the surface, through
  // the row of the surface's own type rather than the `kind` passed in.
  SetPlanColor(colours[geosurf_PlanColour]);
  SetProfileColor(colours[geosurf_ProfileColour]);
  SetContourColor(colours[geosurf_ContourColour]);
  SetPerimeterColor(colours[geosurf_PerimeterColour]);
}

void CGeoSurface::DeleteSurface() {
  if (!m_surface) return;
  CGeoSurfaceImpl *surface = m_surface;
  NoteDelete(surface); // before the surface is touched: it may be gone already
  // The holder is emptied before the surface is taken apart. No NoteDetach is needed, since
  // NoteDelete has already dropped this holder from the counts.
  m_surface = nullptr;
  const geosurf_Kind *kind = geosurf_FindKind(surface->GetSurfaceType());
  // A type without a row is treated like one that needs emptying, so an unregistered kind still
  // gets its Reset() call.
  if (!kind || kind->emptiedBeforeDelete) surface->Reset();
  surface->ResetName();
  surface->ResetDescription();
  surface->ResetFilePath();
  delete surface;
}

// Returns the holder to its empty defaults but keeps the registry key.
void CGeoSurface::Reset() {
  DeleteSurface();
  m_visible = 1;
  m_planColor = m_profileColor = m_contourColor = m_perimeterColor = 0x00FFFFFF;
}

geosurf_SurfaceType CGeoSurface::Type() const { return m_surface ? m_surface->GetSurfaceType() : geosurf_None; }

bool CGeoSurface::CanBeIsolated() const {
  const geosurf_Kind *kind = Kind();
  return kind && kind->isolate;
}

// Null both for an empty holder and for a type without a row. A non-null row therefore implies a
// non-null m_surface, which is why callers dereference the surface after testing only the row.
const geosurf_Kind *CGeoSurface::Kind() const { return m_surface ? geosurf_FindKind(m_surface->GetSurfaceType()) : nullptr; }

// ---------------------------------------------------------------------------------------------
// Identity

const CString &CGeoSurface::Name() const { return m_surface ? m_surface->Name() : m_empty; }
// m_empty lives as long as the holder, so a reference can be returned even when there is no
// surface.
const CString &CGeoSurface::Description() const { return m_surface ? m_surface->Description() : m_empty; }
const CString &CGeoSurface::FilePath() const { return m_surface ? m_surface->FilePath() : m_empty; }
void CGeoSurface::SetName(const CString &name) {
  if (m_surface) m_surface->SetName(name);
}
void CGeoSurface::SetDescription(const CString &description) {
  if (m_surface) m_surface->SetDescription(description);
}
void CGeoSurface::SetFilePath(const CString &path) {
  if (m_surface) m_surface->SetFilePath(path);
}
void CGeoSurface::ResetName() {
  if (m_surface) m_surface->ResetName();
}
void CGeoSurface::ResetDescription() {
  if (m_surface) m_surface->ResetDescription();
}
void CGeoSurface::ResetFilePath() {
  if (m_surface) m_surface->ResetFilePath();
}
const WCHAR *CGeoSurface::FileExtension() const { return m_surface ? m_surface->GetFileExtension() : u""; }
void CGeoSurface::GridTransform(CGeo7PTrans &transformation) {
  if (m_surface) m_surface->GridTransform(transformation);
}
int CGeoSurface::IsAUsefulSurface() const { return m_surface ? m_surface->IsAUsefulSurface() : 0; }

// ---------------------------------------------------------------------------------------------
// Files

int CGeoSurface::Read(const WCHAR *path, geosurf_Error *error) {
  // Zeroed so that both read as empty strings if the row that accepts the file fills in nothing.
  WCHAR name[33] = {};
  WCHAR description[65] = {};
  geosurf_SurfaceType kind = geosurf_None;
  // The file is identified before the old surface is deleted, so an unrecognised file leaves the
  // holder unchanged. A recognised file that then fails to read leaves it empty.
  if (!geosurf_GetNameAndType(path, name, description, kind)) {
    SetError(error, geosurf_BadFile);
    return 0;
  }
  // The previous surface goes; the colours and the visibility stay.
  DeleteSurface();

  // `kind` was taken from a row of the same table, so the lookup result is used without a null
  // test.
  const geosurf_Kind *row = geosurf_FindKind(kind);
  // Starts from the caller's value, so a reader that sets no code leaves the caller's error as it
  // was.
  int32_t code = error ? *error : geosurf_NoError;
  CGeoSurfaceImpl *surface = row->create();
  const int ok = row->read(*surface, path, code);
  SetError(error, static_cast<geosurf_Error>(code));
  if (!ok) {
    // The new surface was never attached, so it is deleted directly and the reference counts are
    // not involved.
    delete surface;
    return 0;
  }
  Attach(surface, false);
  surface->SetName(name);
  if (row->hasDescription) surface->SetDescription(description);
  surface->SetFilePath(path);
  return 1;
}

// An empty holder returns 0 without touching `error`; a surface whose type has no row reports
// geosurf_CannotCreate. The surface takes the new path only after a successful write, so a failed
// one keeps the earlier path.
int CGeoSurface::Write(const WCHAR *path, geosurf_Error *error) {
  if (!m_surface) return 0;
  int ok = 0;
  int32_t code = error ? *error : geosurf_NoError;
  if (const geosurf_Kind *kind = Kind()) ok = kind->write(*m_surface, path, code);
  else code = geosurf_CannotCreate;
  SetError(error, static_cast<geosurf_Error>(code));
  if (ok) m_surface->SetFilePath(path);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Drawing attributes

void CGeoSurface::SetColour(int which, uint32_t color) {
  const geosurf_Kind *kind = Kind();
  if (kind && kind->setColour) kind->setColour(*m_surface, static_cast<geosurf_Colour>(which), color);
}

void CGeoSurface::SetPlanColor(uint32_t color) {
  // Remembered even when there is no surface or its kind has no colour setter; SetColour() then
  // does nothing.
  m_planColor = color;
  SetColour(geosurf_PlanColour, color);
}

void CGeoSurface::SetProfileColor(uint32_t color) {
  m_profileColor = color;
  SetColour(geosurf_ProfileColour, color);
}

void CGeoSurface::SetContourColor(uint32_t color) {
  m_contourColor = color;
  SetColour(geosurf_ContourColour, color);
}

void CGeoSurface::SetPerimeterColor(uint32_t color) {
  m_perimeterColor = color;
  SetColour(geosurf_PerimeterColour, color);
}

void CGeoSurface::DrawSurface(CSiteWnd *, uint32_t, double, uint32_t (*)(void *, double), void *, double) {}

// ---------------------------------------------------------------------------------------------
// Extents

geosurf_Extents CGeoSurface::Extents() const {
  // An empty holder, or a type without a row, yields geo_null in every field, so callers must test
  // for it before doing arithmetic.
  geosurf_Extents extents{geo_null, geo_null, geo_null, geo_null, geo_null, geo_null};
  if (const geosurf_Kind *kind = Kind()) kind->extents(*m_surface, extents);
  return extents;
}

// Each of these getters computes the full extents again; code that needs several values should
// call Extents() once.
double CGeoSurface::MinEasting() const { return Extents().minEasting; }
double CGeoSurface::MinNorthing() const { return Extents().minNorthing; }
double CGeoSurface::MaxEasting() const { return Extents().maxEasting; }
double CGeoSurface::MaxNorthing() const { return Extents().maxNorthing; }
double CGeoSurface::MinElevation() const { return Extents().minElevation; }
double CGeoSurface::MaxElevation() const { return Extents().maxElevation; }

// ---------------------------------------------------------------------------------------------
// Editing state and isolation

void CGeoSurface::SetModifiedFlag(int modified) {
  const geosurf_Kind *kind = Kind();
  if (kind && kind->setModified) kind->setModified(*m_surface, modified);
}

int CGeoSurface::IsModified() const {
  const geosurf_Kind *kind = Kind();
  return kind && kind->isModified ? kind->isModified(*m_surface) : 0;
}

void CGeoSurface::ClearSelection() {
  const geosurf_Kind *kind = Kind();
  if (kind && kind->clearSelection) kind->clearSelection(*m_surface);
}

bool CGeoSurface::IsolateSurfaceRegion(const geo_nee &point, double maxDeflection, double extensionWidth,
                                       double secondValue, double extensionGrade) {
  const geosurf_Kind *kind = Kind();
  return kind && kind->isolate &&
         kind->isolate(*m_surface, point, maxDeflection, extensionWidth, secondValue, extensionGrade);
}

void CGeoSurface::StopSurfaceIsolation() {
  const geosurf_Kind *kind = Kind();
  if (kind && kind->stopIsolation) kind->stopIsolation(*m_surface);
}

bool CGeoSurface::SurfaceIsIsolated() const {
  const geosurf_Kind *kind = Kind();
  return kind && kind->isIsolated && kind->isIsolated(*m_surface);
}

// ---------------------------------------------------------------------------------------------
// Position and conversions

void CGeoSurface::DefaultPositionOnSurface(CGeoPoint &position, CGeoSurfaceIterator *iterator) {
  // Sets the fallback first: a kind without a default position leaves the point at the origin.
  position.SetGrid(0, 0, 0);
  const geosurf_Kind *kind = Kind();
  if (kind && kind->defaultPosition) kind->defaultPosition(*m_surface, position, iterator);
}

void CGeoSurface::SetRoadAsTIN(CGeoRoad *road, CGeoTIN *tin, double tolerance, CProgressCtrl *progress) {
  if (progress) progress->SetRange(0, 100);
  // Returns before the TIN is touched or attached, so with a negative tolerance it remains the
  // caller's.
  if (tolerance < 0) return;
  CGeoRoadIterator iterator(road);
  CProgressReport report(progress);
  iterator.GenerateTin(tin, geo_null, geo_null, tolerance, CProgressReport::Callback, &report);
  if (progress) progress->SetRange(100, 100);
  // When the holder already has this TIN it has been filled in place, and DeleteSurface() would
  // destroy the result.
  if (tin == m_surface) return;
  // The holder owns the TIN from now on; a surface it owned before is released.
  DeleteSurface();
  Attach(tin, false);
}

bool CGeoSurface::ConvertRoadToTin(CGeoRoad &road, CGeoTIN &tin) {
  CGeoRoadIterator iterator(&road);
  return iterator.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr);
}

namespace {

// Whether the closed ring through `v` is a simple polygon: no two of its sides that are not
// neighbours meet, and no side touches a vertex other than its own ends. Sides that cross or
// nearly touch can send the mesh generator's segment insertion into endless recursion, so such
// a ring is refused before it gets there. Nearly collinear counts as touching.
bool RingIsSimple(const std::vector<geo_nee> &v) {
  const size_t n = v.size();
  if (n < 3) return false;
  // Gives the side of line a-b on which c lies: 1 for left, -1 for right, with easting as x and
  // northing as y. Dividing the cross product by both lengths would give the sine of the angle, so
  // the 1e-12 limit does not depend on the size of the ring. For a at the origin, b 10 east and c
  // 5 east, 1 north, the cross product is 10 and the result 1.
  auto orient = [](const geo_nee &a, const geo_nee &b, const geo_nee &c) {
    const double bn = b.northing - a.northing, be = b.easting - a.easting;
    const double cn = c.northing - a.northing, ce = c.easting - a.easting;
    const double cross = be * cn - bn * ce;
    const double scale = std::hypot(bn, be) * std::hypot(cn, ce);
    return std::fabs(cross) <= 1e-12 * scale ? 0 : (cross > 0 ? 1 : -1);
  };
  auto within = [](const geo_nee &a, const geo_nee &b, const geo_nee &c) { // c in a-b's box
    return std::min(a.northing, b.northing) <= c.northing && c.northing <= std::max(a.northing, b.northing) &&
           std::min(a.easting, b.easting) <= c.easting && c.easting <= std::max(a.easting, b.easting);
  };
  auto meet = [&](const geo_nee &a, const geo_nee &b, const geo_nee &c, const geo_nee &d) {
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    // A true crossing: each segment has its ends on opposite sides of the other. The tests that
    // follow catch an end lying on the other segment, where one orientation is 0 and the product
    // cannot be negative.
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) || (o3 == 0 && within(c, d, a)) ||
           (o4 == 0 && within(c, d, b));
  };
  for (size_t i = 0; i < n; ++i) {
    const geo_nee &a = v[i], &b = v[(i + 1) % n];
    for (size_t j = i + 1; j < n; ++j) {
      // The first and last sides are neighbours as well, since the ring closes. In a ring of four,
      // side 0 has neighbours 1 and 3, and only side 2 goes to the crossing test.
      if (j == i + 1 || (i == 0 && j == n - 1)) {
        // Neighbouring sides share one end; they must not fold back onto each other.
        const geo_nee &far = j == i + 1 ? v[(j + 1) % n] : v[j];
        const geo_nee &own = j == i + 1 ? a : b;
        const geo_nee &shared = j == i + 1 ? b : a;
        // A straight continuation is allowed. Along one line with own at 0 and shared at 10, far
        // at 15 passes, while far at 4 or at -5 folds back over the first side and is refused.
        if (orient(own, shared, far) == 0 && (within(own, shared, far) || within(shared, far, own))) return false;
        continue;
      }
      if (meet(a, b, v[j], v[(j + 1) % n])) return false;
    }
  }
  return true;
}

} // namespace

// Adds the perimeter to the TIN as points, bounds a region with them and triangulates it. When it
// returns false the TIN may already contain some of those points.
bool CGeoSurface::ConvertPlaneToTin(CGeoPlane &plane, CGeoTIN &tin) {
  CGeoPlaneIterator iterator(&plane, 0.0);
  std::vector<uint32_t> ring;
  std::vector<geo_nee> corners;
  CGeoPolyLine &perimeter = plane.Perimeter();
  for (int i = 0; i < perimeter.GetSize(); ++i) {
    geo_nee vertex = perimeter[i].Grid();
    // The elevation comes from the plane; a vertex stored without one is asked at 0.
    CGeoPoint probe(vertex.northing, vertex.easting, geo_is_null(vertex.elevation) ? 0.0 : vertex.elevation);
    vertex.elevation = iterator.Elevation(probe);
    if (geo_is_null(vertex.northing) || geo_is_null(vertex.easting) || geo_is_null(vertex.elevation)) return false;
    CGeoPoint position(vertex);
    // Skips a vertex that coincides with a point already in the TIN, such as a closing vertex that
    // repeats the first: A, B, C, D, A gives a ring of four.
    if (tin.ClosestPointWithinTolerance(position, 1e-8, 1) != geo_no_index) continue;
    const uint32_t index = tin.AddUniquePoint(vertex, 1e-8);
    if (index == geo_no_index) return false;
    ring.push_back(index);
    // Kept in step with `ring`, so the simplicity test sees exactly the corners that make up the
    // region.
    corners.push_back(vertex);
  }
  if (!RingIsSimple(corners)) return false;
  if (!tin.CreateRegion(static_cast<uint32_t>(ring.size()), ring.data())) return false;
  geotin_Error error = geotin_ErrorNone;
  return tin.Triangulate(0x40, 0, 0, &error) != 0;
}

// Meshes the road, then widens the mesh: the outline of region 0 is inflated by 10, replaces that
// region, and the TIN is triangulated again. The TIN stays the caller's and this holder's own
// surface is not involved.
void CGeoSurface::CreateDummySurfaceAroundRoad(CGeoRoad *road, CGeoTIN *tin, double tolerance,
                                               CProgressCtrl *progress) {
  if (!tin) return;
  CGeoRoadIterator iterator(road);
  CProgressReport report(progress);
  iterator.GenerateTin(tin, geo_null, geo_null, tolerance, CProgressReport::Callback, &report);
  CGeoPolyLine outline;
  // Without a region there is no outline to widen, and the TIN keeps the mesh generated from the
  // road.
  if (!tin->GetRegion(0, outline, nullptr)) return;
  outline.InflatePolygon(10.0, geo_null, nullptr, nullptr, geo_null);
  tin->DeleteNthRegion(0);
  std::vector<uint32_t> ring;
  for (int i = 0; i < outline.GetSize(); ++i) {
    const uint32_t index = tin->AddUniquePoint(outline[i].Grid(), 1e-8);
    if (index != geo_no_index) ring.push_back(index);
  }
  tin->CreateRegion(static_cast<uint32_t>(ring.size()), ring.data());
  geotin_Error error = geotin_ErrorNone;
  tin->Triangulate(0, 0, 0, &error);
}

// ---------------------------------------------------------------------------------------------
// The last file in the registry

void CGeoSurface::ReadLastUsed() {
  // A missing value, or one longer than the value's fixed size, leaves the holder empty.
  const std::u16string path = _readLastUsedPath(m_regKey);
  if (path.empty()) return;
  // A file that cannot be read is not reported, as no error pointer is passed. The stored path
  // survives, because the destructor writes it only when there is a surface.
  if (!Read(path.c_str(), nullptr)) Reset();
}

// Needs a surface; the destructor checks for one before calling.
void CGeoSurface::StoreLastUsed() { _storeLastUsedPath(m_regKey, m_surface->FilePath()); }
