#include "anysurface/CGeoSurface.h"

#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurfaceIterator.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPointArray.h"
#include "geometry/CGeoPolyLine.h"
#include "platform/ByteIO.h"
#include "platform/Debug.h"
#include "platform/Progress.h"
#include "platform/Registry.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoGrid.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoPlaneIterator.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"

namespace {

// The registry value of the last file: UTF-16LE text and its NUL in exactly 522 bytes (260
// units and the NUL), zero after the NUL.
constexpr const WCHAR *kLastUsed = u"Last used";
constexpr DWORD kLastUsedBytes = 522;
constexpr size_t kLastUsedUnits = kLastUsedBytes / 2; // the text and its NUL

#ifndef NDEBUG
// Checking builds keep count of the holders that refer to each surface, so that deleting a
// surface that copied holders share is noticed when the second of them deletes it again.
struct SharedReferences {
  std::mutex mutex;
  std::unordered_map<const void *, int> live;     // surface -> holders referring to it
  std::unordered_map<const void *, int> dangling; // deleted surface -> holders still referring
};

SharedReferences &References() {
  static SharedReferences *refs = new SharedReferences; // outlives holders with static storage
  return *refs;
}

void NoteAttach(const void *s, bool shared) {
  if (!s) return;
  SharedReferences &r = References();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (shared) {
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

// The road TIN generation's progress: the percentage into the control; never cancels.
int ProgressToControl(void *user, double percent) {
  if (user && percent == percent) {
    const double clamped = percent < 0 ? 0 : percent > 1e9 ? 1e9 : percent;
    static_cast<CProgressCtrl *>(user)->SetPos(static_cast<int>(clamped));
  }
  return 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

int geosurf_GetNameAndType(const WCHAR *path, WCHAR *name, WCHAR *description, geosurf_SurfaceType &kind) {
  kind = geosurf_None;
  if (!path) return 0;
  if (geotin_GetInternalName(path, name, description)) {
    kind = geosurf_TIN;
  } else if (geoplane_GetInternalName(path, name, description)) {
    kind = geosurf_Plane;
  } else if (georoad_GetInternalName(path, name, description)) {
    kind = geosurf_Road;
  } else if (geocutfill_GetInternalName(path, name)) {
    // The cut/fill file gives its name only; the description is left as it was.
    kind = geosurf_CutFillTIN;
  } else {
    CString gridName, gridDescription;
    if (!geozgrid_GetInternalName(path, gridName, gridDescription)) return 0;
    if (name) platform::WideCopyTruncate(name, 33, gridName.view());
    if (description) platform::WideCopyTruncate(description, 65, gridDescription.view());
    kind = geosurf_ZGrid;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------

CGeoSurface::CGeoSurface() = default;

CGeoSurface::CGeoSurface(CGeoSurfaceImpl *surface, geosurf_SurfaceType kind) { Set(surface, kind); }

CGeoSurface::CGeoSurface(const CString &key) : m_regKey(key) {
  if (!m_regKey.IsEmpty()) ReadLastUsed();
}

CGeoSurface::CGeoSurface(const CGeoSurface &other)
    : m_empty(other.m_empty), m_surface(other.m_surface), m_visible(other.m_visible),
      m_planColor(other.m_planColor), m_profileColor(other.m_profileColor), m_contourColor(other.m_contourColor),
      m_perimeterColor(other.m_perimeterColor), m_regKey(other.m_regKey) {
  NoteAttach(m_surface, true);
}

CGeoSurface::~CGeoSurface() {
  if (!m_regKey.IsEmpty() && m_surface) StoreLastUsed();
  Reset();
}

CGeoSurface &CGeoSurface::operator=(const CGeoSurface &other) {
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

void CGeoSurface::Copy(const CGeoSurface &other) {
  if (this == &other) return;
  operator=(other);
  if (!m_surface) return;
  CGeoSurfaceImpl *copy = nullptr;
  switch (m_surface->GetSurfaceType()) {
  case geosurf_TIN:
    if (auto *source = dynamic_cast<CGeoTIN *>(m_surface)) {
      auto *tin = new CGeoTIN;
      *tin = *source;
      copy = tin;
    }
    break;
  case geosurf_Plane:
    if (auto *source = dynamic_cast<CGeoPlane *>(m_surface)) copy = new CGeoPlane(*source);
    break;
  case geosurf_Road:
    if (auto *source = dynamic_cast<CGeoRoad *>(m_surface)) copy = new CGeoRoad(*source);
    break;
  case geosurf_CutFillTIN:
    if (auto *source = dynamic_cast<CGeoCutFillTIN *>(m_surface)) {
      auto *cutFill = new CGeoCutFillTIN;
      *cutFill = *source;
      copy = cutFill;
    }
    break;
  case geosurf_ZGrid:
    if (auto *source = dynamic_cast<CGeoZGrid *>(m_surface)) {
      auto *grid = new CGeoZGrid;
      *grid = *source;
      copy = grid;
    }
    break;
  default:
    break;
  }
  Attach(copy, false);
}

void CGeoSurface::Attach(CGeoSurfaceImpl *surface, bool shared) {
  if (surface == m_surface) return;
  NoteDetach(m_surface);
  m_surface = surface;
  NoteAttach(m_surface, shared);
}

void CGeoSurface::Set(CGeoSurfaceImpl *surface, geosurf_SurfaceType kind) {
  Attach(surface, false);
  if (!surface) return;
  if (kind == geosurf_TIN) {
    if (auto *tin = dynamic_cast<CGeoTIN *>(surface)) {
      const uint32_t triangle = tin->TriangleColor(), contour = tin->ContourColor(), segment = tin->SegmentColor();
      SetPlanColor(triangle);
      SetProfileColor(triangle);
      SetContourColor(contour);
      SetPerimeterColor(segment);
    }
  } else if (kind == geosurf_Plane) {
    if (auto *plane = dynamic_cast<CGeoPlane *>(surface)) {
      const uint32_t grid = plane->GridColor(), perimeter = plane->PerimeterColor();
      SetPlanColor(grid);
      SetProfileColor(grid);
      SetContourColor(grid);
      SetPerimeterColor(perimeter);
    }
  }
}

void CGeoSurface::DeleteSurface() {
  if (!m_surface) return;
  CGeoSurfaceImpl *surface = m_surface;
  NoteDelete(surface); // before the surface is touched: it may be gone already
  m_surface = nullptr;
  if (surface->GetSurfaceType() != geosurf_CutFillTIN) surface->Reset();
  surface->ResetName();
  surface->ResetDescription();
  surface->ResetFilePath();
  delete surface;
}

void CGeoSurface::Reset() {
  DeleteSurface();
  m_visible = 1;
  m_planColor = m_profileColor = m_contourColor = m_perimeterColor = 0x00FFFFFF;
}

geosurf_SurfaceType CGeoSurface::Type() const { return m_surface ? m_surface->GetSurfaceType() : geosurf_None; }

bool CGeoSurface::CanBeIsolated() const {
  const geosurf_SurfaceType kind = Type();
  return kind == geosurf_TIN || kind == geosurf_Road;
}

CGeoTIN *CGeoSurface::AnyTIN() const {
  const geosurf_SurfaceType kind = Type();
  return kind == geosurf_TIN || kind == geosurf_CutFillTIN ? dynamic_cast<CGeoTIN *>(m_surface) : nullptr;
}
CGeoTIN *CGeoSurface::PlainTIN() const {
  return Type() == geosurf_TIN ? dynamic_cast<CGeoTIN *>(m_surface) : nullptr;
}
CGeoPlane *CGeoSurface::Plane() const {
  return Type() == geosurf_Plane ? dynamic_cast<CGeoPlane *>(m_surface) : nullptr;
}
CGeoRoad *CGeoSurface::Road() const { return Type() == geosurf_Road ? dynamic_cast<CGeoRoad *>(m_surface) : nullptr; }
CGeoZGrid *CGeoSurface::ZGrid() const {
  return Type() == geosurf_ZGrid ? dynamic_cast<CGeoZGrid *>(m_surface) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Identity

const CString &CGeoSurface::Name() const { return m_surface ? m_surface->Name() : m_empty; }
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
  WCHAR name[33] = {};
  WCHAR description[65] = {};
  geosurf_SurfaceType kind = geosurf_None;
  if (!geosurf_GetNameAndType(path, name, description, kind)) {
    if (error) *error = geosurf_BadFile;
    return 0;
  }
  // The previous surface goes; the colours and the visibility stay.
  DeleteSurface();

  CGeoSurfaceImpl *surface = nullptr;
  int ok = 0;
  int32_t code = error ? *error : geosurf_NoError;
  switch (kind) {
  case geosurf_TIN: {
    auto *tin = new CGeoTIN;
    surface = tin;
    geotin_Error e = static_cast<geotin_Error>(code);
    ok = tin->Read(path, &e, nullptr, nullptr);
    code = e;
    break;
  }
  case geosurf_Plane: {
    auto *plane = new CGeoPlane;
    surface = plane;
    geoplane_Error e = static_cast<geoplane_Error>(code);
    ok = plane->Read(path, &e);
    code = e;
    break;
  }
  case geosurf_Road: {
    auto *road = new CGeoRoad;
    surface = road;
    georoad_Error e = static_cast<georoad_Error>(code);
    ok = road->Read(path, &e);
    code = e;
    break;
  }
  case geosurf_CutFillTIN: {
    // The cut/fill TIN's own reader computes the volumes of what it read.
    auto *cutFill = new CGeoCutFillTIN;
    surface = cutFill;
    geotin_Error e = static_cast<geotin_Error>(code);
    ok = cutFill->Read(path, &e);
    code = e;
    break;
  }
  case geosurf_ZGrid: {
    auto *grid = new CGeoZGrid;
    surface = grid;
    ok = grid->Read(path) ? 1 : 0;
    if (!ok) code = geosurf_BadFile;
    break;
  }
  default:
    code = geosurf_BadFile;
    break;
  }
  if (error) *error = static_cast<geosurf_Error>(code);
  if (!ok) {
    delete surface;
    return 0;
  }
  Attach(surface, false);
  surface->SetName(name);
  if (kind != geosurf_CutFillTIN) surface->SetDescription(description);
  surface->SetFilePath(path);
  return 1;
}

int CGeoSurface::Write(const WCHAR *path, geosurf_Error *error) {
  if (!m_surface) return 0;
  int ok = 0;
  int32_t code = error ? *error : geosurf_NoError;
  if (CGeoTIN *tin = AnyTIN()) {
    geotin_Error e = static_cast<geotin_Error>(code);
    ok = tin->Write(path, &e, nullptr, nullptr);
    code = e;
  } else if (CGeoPlane *plane = Plane()) {
    geoplane_Error e = static_cast<geoplane_Error>(code);
    ok = plane->Write(path, &e);
    code = e;
  } else if (CGeoRoad *road = Road()) {
    georoad_Error e = static_cast<georoad_Error>(code);
    ok = road->Write(path, &e);
    code = e;
  } else if (CGeoZGrid *grid = ZGrid()) {
    ok = grid->Write(path, 1024) ? 1 : 0;
    if (!ok) code = geosurf_CannotCreate;
  } else {
    code = geosurf_CannotCreate;
  }
  if (error) *error = static_cast<geosurf_Error>(code);
  if (ok) m_surface->SetFilePath(path);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Drawing attributes

void CGeoSurface::SetPlanColor(uint32_t color) {
  m_planColor = color;
  if (CGeoTIN *tin = PlainTIN()) tin->SetTriangleColor(color);
  else if (CGeoPlane *plane = Plane()) plane->SetGridColor(color);
}

void CGeoSurface::SetProfileColor(uint32_t color) {
  m_profileColor = color;
  if (CGeoTIN *tin = PlainTIN()) tin->SetTriangleColor(color);
  else if (CGeoPlane *plane = Plane()) plane->SetGridColor(color);
}

void CGeoSurface::SetContourColor(uint32_t color) {
  m_contourColor = color;
  if (CGeoTIN *tin = PlainTIN()) tin->SetContourColor(color);
}

void CGeoSurface::SetPerimeterColor(uint32_t color) {
  m_perimeterColor = color;
  if (CGeoTIN *tin = PlainTIN()) tin->SetSegmentColor(color);
  else if (CGeoPlane *plane = Plane()) plane->SetPerimeterColor(color);
}

void CGeoSurface::DrawSurface(CSiteWnd *, uint32_t, double, uint32_t (*)(void *, double), void *, double) {}

// ---------------------------------------------------------------------------------------------
// Extents

bool CGeoSurface::RoadExtents(double out[6]) const {
  CGeoRoad *road = Road();
  if (!road) return false;
  CGeoRoadIterator iterator(road);
  CGeoPointArray points;
  iterator.GenerateCenterlinePoints(points, 1.0, true, nullptr, nullptr);
  if (points.empty()) return false;
  out[0] = points.MinEasting();
  out[1] = points.MinNorthing();
  out[2] = points.MinElevation();
  out[3] = points.MaxEasting();
  out[4] = points.MaxNorthing();
  out[5] = points.MaxElevation();
  // Coordinates that no point knows keep the array's seeds: unset.
  for (int k = 0; k < 3; ++k)
    if (out[k] > out[k + 3]) out[k] = out[k + 3] = geo_null;
  return true;
}

double CGeoSurface::MinEasting() const {
  if (CGeoTIN *tin = AnyTIN()) return tin->MinEasting();
  if (CGeoZGrid *grid = ZGrid()) return grid->MinEasting();
  double e[6];
  return RoadExtents(e) ? e[0] : geo_null;
}
double CGeoSurface::MinNorthing() const {
  if (CGeoTIN *tin = AnyTIN()) return tin->MinNorthing();
  if (CGeoZGrid *grid = ZGrid()) return grid->MinNorthing();
  double e[6];
  return RoadExtents(e) ? e[1] : geo_null;
}
double CGeoSurface::MaxEasting() const {
  if (CGeoTIN *tin = AnyTIN()) return tin->MaxEasting();
  if (CGeoZGrid *grid = ZGrid()) return grid->MaxEasting();
  double e[6];
  return RoadExtents(e) ? e[3] : geo_null;
}
double CGeoSurface::MaxNorthing() const {
  if (CGeoTIN *tin = AnyTIN()) return tin->MaxNorthing();
  if (CGeoZGrid *grid = ZGrid()) return grid->MaxNorthing();
  double e[6];
  return RoadExtents(e) ? e[4] : geo_null;
}
double CGeoSurface::MinElevation() const {
  if (CGeoTIN *tin = AnyTIN()) return tin->MinElevation();
  if (CGeoPlane *plane = Plane()) return plane->Elevation();
  if (CGeoZGrid *grid = ZGrid()) return grid->MinElevation();
  double e[6];
  return RoadExtents(e) ? e[2] : geo_null;
}
double CGeoSurface::MaxElevation() const {
  if (CGeoTIN *tin = AnyTIN()) return tin->MaxElevation();
  if (CGeoPlane *plane = Plane()) return plane->Elevation();
  if (CGeoZGrid *grid = ZGrid()) return grid->MaxElevation();
  double e[6];
  return RoadExtents(e) ? e[5] : geo_null;
}

// ---------------------------------------------------------------------------------------------
// Editing state and isolation

void CGeoSurface::SetModifiedFlag(int modified) {
  if (CGeoTIN *tin = PlainTIN()) tin->SetModifiedFlag(modified);
  else if (CGeoPlane *plane = Plane()) plane->SetModifiedFlag(modified);
  else if (CGeoRoad *road = Road()) road->SetModifiedFlag(modified);
  else if (CGeoZGrid *grid = ZGrid()) grid->SetModifiedFlag(modified);
}

int CGeoSurface::IsModified() const {
  if (CGeoTIN *tin = PlainTIN()) return tin->IsModified();
  if (CGeoPlane *plane = Plane()) return plane->IsModified();
  if (CGeoRoad *road = Road()) return road->IsModified();
  if (CGeoZGrid *grid = ZGrid()) return grid->IsModified();
  return 0;
}

void CGeoSurface::ClearSelection() {
  if (CGeoTIN *tin = PlainTIN()) tin->ClearSelection();
}

bool CGeoSurface::IsolateSurfaceRegion(const geo_nee &point, double maxDeflection, double extensionWidth,
                                       double secondValue, double extensionGrade) {
  if (CGeoTIN *tin = PlainTIN())
    return tin->IsolateSurfaceRegion(point, maxDeflection, extensionWidth, secondValue, extensionGrade);
  if (CGeoRoad *road = Road())
    return road->IsolateSurfaceRegion(point, maxDeflection, extensionWidth, secondValue, extensionGrade);
  return false;
}

void CGeoSurface::StopSurfaceIsolation() {
  if (CGeoTIN *tin = PlainTIN()) tin->StopSurfaceIsolation();
  else if (CGeoRoad *road = Road()) road->StopSurfaceIsolation();
}

bool CGeoSurface::SurfaceIsIsolated() const {
  if (CGeoTIN *tin = PlainTIN()) return tin->SurfaceIsIsolated();
  if (CGeoRoad *road = Road()) return road->SurfaceIsIsolated();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Position and conversions

void CGeoSurface::DefaultPositionOnSurface(CGeoPoint &position, CGeoSurfaceIterator *iterator) {
  position.SetGrid(0, 0, 0);
  if (CGeoTIN *tin = PlainTIN()) {
    if (tin->NumberOfRegions() == 0) return;
    geo_nee centre{(tin->MinNorthing() + tin->MaxNorthing()) / 2, (tin->MinEasting() + tin->MaxEasting()) / 2,
                   (tin->MinElevation() + tin->MaxElevation()) / 2};
    bool elsewhere = false;
    if (iterator) {
      CGeoPoint probe(centre);
      elsewhere = geo_is_null(iterator->FastElevation(probe));
    }
    if (!elsewhere) elsewhere = !tin->InTriangulatedRegion(centre, nullptr);
    if (elsewhere) {
      // The centroid of the first usable triangle: three known corners, not all one point,
      // and not deleted.
      const uint32_t points = tin->NumberOfPoints();
      for (uint32_t t = 0; t < tin->NumberOfTriangles(); ++t) {
        const geotin_Triangle &tri = *tin->NthTriangle(t);
        const uint32_t *v = tri.vertex;
        if (tri.flags & geotin_TriangleDeleted) continue;
        if (v[0] >= points || v[1] >= points || v[2] >= points) continue;
        if (v[0] == v[1] && v[1] == v[2]) continue;
        const geotin_Point &a = *tin->NthPoint(v[0]), &b = *tin->NthPoint(v[1]), &c = *tin->NthPoint(v[2]);
        centre = geo_nee{(a.northing + b.northing + c.northing) / 3, (a.easting + b.easting + c.easting) / 3,
                         (a.elevation + b.elevation + c.elevation) / 3};
        break;
      }
    }
    position.SetGrid(centre);
  } else if (CGeoPlane *plane = Plane()) {
    if (plane->IsAUsefulSurface()) position.SetGrid(plane->PointOnSurface());
  } else if (CGeoRoad *road = Road()) {
    if (road->NumberHorizontalElements() > 0) position = road->StartPtHorizontal();
  } else if (CGeoZGrid *grid = ZGrid()) {
    if (grid->IsAUsefulSurface())
      position.SetGrid((grid->MinNorthing() + grid->MaxNorthing()) / 2, (grid->MinEasting() + grid->MaxEasting()) / 2,
                       0);
  }
}

void CGeoSurface::SetRoadAsTIN(CGeoRoad *road, CGeoTIN *tin, double tolerance, CProgressCtrl *progress) {
  if (progress) progress->SetRange(0, 100);
  if (tolerance < 0) return;
  CGeoRoadIterator iterator(road);
  iterator.GenerateTin(tin, geo_null, geo_null, tolerance, ProgressToControl, progress);
  if (progress) progress->SetRange(100, 100);
  if (tin == m_surface) return;
  // The holder owns the TIN from now on; a surface it owned before is released.
  DeleteSurface();
  Attach(tin, false);
}

bool CGeoSurface::ConvertRoadToTin(CGeoRoad &road, CGeoTIN &tin) {
  CGeoRoadIterator iterator(&road);
  return iterator.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr);
}

bool CGeoSurface::ConvertPlaneToTin(CGeoPlane &plane, CGeoTIN &tin) {
  CGeoPlaneIterator iterator(&plane, 0.0);
  std::vector<uint32_t> ring;
  CGeoPolyLine &perimeter = plane.Perimeter();
  for (int i = 0; i < perimeter.GetSize(); ++i) {
    geo_nee vertex = perimeter[i].Grid();
    // The elevation comes from the plane; a vertex stored without one is asked at 0.
    CGeoPoint probe(vertex.northing, vertex.easting, geo_is_null(vertex.elevation) ? 0.0 : vertex.elevation);
    vertex.elevation = iterator.Elevation(probe);
    if (geo_is_null(vertex.northing) || geo_is_null(vertex.easting) || geo_is_null(vertex.elevation)) return false;
    CGeoPoint position(vertex);
    if (tin.ClosestPointWithinTolerance(position, 1e-8, 1) != geo_no_index) continue;
    const uint32_t index = tin.AddUniquePoint(vertex, 1e-8);
    if (index == geo_no_index) return false;
    ring.push_back(index);
  }
  if (!tin.CreateRegion(static_cast<uint32_t>(ring.size()), ring.data())) return false;
  geotin_Error error = geotin_ErrorNone;
  return tin.Triangulate(0x40, 0, 0, &error) != 0;
}

void CGeoSurface::CreateDummySurfaceAroundRoad(CGeoRoad *road, CGeoTIN *tin, double tolerance,
                                               CProgressCtrl *progress) {
  if (!tin) return;
  CGeoRoadIterator iterator(road);
  iterator.GenerateTin(tin, geo_null, geo_null, tolerance, ProgressToControl, progress);
  CGeoPolyLine outline;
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
  using namespace platform;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_regKey.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, &disposition) != ERROR_SUCCESS)
    return;
  BYTE bytes[kLastUsedBytes] = {};
  DWORD size = kLastUsedBytes;
  DWORD type = 0;
  const LONG rc = RegQueryValueExW(key, kLastUsed, nullptr, &type, bytes, &size);
  RegCloseKey(key);
  // A missing value, or one longer than the value's fixed size, leaves the holder empty.
  if (rc != ERROR_SUCCESS) return;
  const std::u16string path = ByteReader(bytes, size).WideField(size / 2);
  if (path.empty()) return;
  if (!Read(path.c_str(), nullptr)) Reset();
}

void CGeoSurface::StoreLastUsed() {
  using namespace platform;
  const CString &path = m_surface->FilePath();
  // The value holds at most 260 units and the NUL: a longer path is not stored.
  if (static_cast<size_t>(path.GetLength()) >= kLastUsedUnits) return;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_regKey.GetString(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  ByteWriter value(kLastUsedBytes);
  value.WideField(path.view(), kLastUsedUnits);
  RegSetValueExW(key, kLastUsed, 0, REG_BINARY, value.Data(), static_cast<DWORD>(value.Size()));
  RegCloseKey(key);
}
