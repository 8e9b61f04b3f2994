#include "anysurface/SurfaceKinds.h"

#include <new>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoCutFillTINIterator.h"
#include "anysurface/CGeoSurface.h"
#include "anysurface/CGeoSurfaceIterator.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPointArray.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoPlaneIterator.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"
#include "surfaces/CGeoZGrid.h"
#include "surfaces/CGeoZGridIterator.h"

namespace {

template <class T> T *As(CGeoSurfaceImpl &surface) { return dynamic_cast<T *>(&surface); }

// ---------------------------------------------------------------------------------------------
// Making and copying

template <class T> CGeoSurfaceImpl *New() { return new T; }

// Copies made by assignment into a new, empty surface.
template <class T> CGeoSurfaceImpl *CopyAssigned(CGeoSurfaceImpl &surface) {
  T *source = As<T>(surface);
  if (!source) return nullptr;
  auto *copy = new T;
  *copy = *source;
  return copy;
}

// Copies made by the copy constructor.
template <class T> CGeoSurfaceImpl *CopyConstructed(CGeoSurfaceImpl &surface) {
  T *source = As<T>(surface);
  return source ? new T(*source) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Files: each kind's reader and writer with its own error type, in the holder's error code.

// The cut/fill file gives its name only; the description is left as it was.
int CutFillName(const WCHAR *path, WCHAR *name, WCHAR *) { return geocutfill_GetInternalName(path, name); }

int GridName(const WCHAR *path, WCHAR *name, WCHAR *description) {
  CString gridName, gridDescription;
  if (!geozgrid_GetInternalName(path, gridName, gridDescription)) return 0;
  if (name) platform::WideCopyTruncate(name, 33, gridName.view());
  if (description) platform::WideCopyTruncate(description, 65, gridDescription.view());
  return 1;
}

int ReadTIN(CGeoSurfaceImpl &surface, const WCHAR *path, int32_t &error) {
  CGeoTIN *tin = As<CGeoTIN>(surface);
  if (!tin) return 0;
  geotin_Error e = static_cast<geotin_Error>(error);
  const int ok = tin->Read(path, &e, nullptr, nullptr);
  error = e;
  return ok;
}

// The cut/fill TIN's own reader, which computes the volumes of what it read.
int ReadCutFill(CGeoSurfaceImpl &surface, const WCHAR *path, int32_t &error) {
  CGeoCutFillTIN *cutFill = As<CGeoCutFillTIN>(surface);
  if (!cutFill) return 0;
  geotin_Error e = static_cast<geotin_Error>(error);
  const int ok = cutFill->Read(path, &e);
  error = e;
  return ok;
}

int WriteTIN(CGeoSurfaceImpl &surface, const WCHAR *path, int32_t &error) {
  CGeoTIN *tin = As<CGeoTIN>(surface);
  if (!tin) {
    error = geosurf_CannotCreate;
    return 0;
  }
  geotin_Error e = static_cast<geotin_Error>(error);
  const int ok = tin->Write(path, &e, nullptr, nullptr);
  error = e;
  return ok;
}

// Plane and road: Read and Write(path, error) with the kind's own error enumeration.
template <class T, class Error> int ReadFile(CGeoSurfaceImpl &surface, const WCHAR *path, int32_t &error) {
  T *s = As<T>(surface);
  if (!s) return 0;
  Error e = static_cast<Error>(error);
  const int ok = s->Read(path, &e);
  error = e;
  return ok;
}

template <class T, class Error> int WriteFile(CGeoSurfaceImpl &surface, const WCHAR *path, int32_t &error) {
  T *s = As<T>(surface);
  if (!s) {
    error = geosurf_CannotCreate;
    return 0;
  }
  Error e = static_cast<Error>(error);
  const int ok = s->Write(path, &e);
  error = e;
  return ok;
}

// The grid's reader and writer answer only yes or no.
int ReadGrid(CGeoSurfaceImpl &surface, const WCHAR *path, int32_t &error) {
  CGeoZGrid *grid = As<CGeoZGrid>(surface);
  const int ok = grid && grid->Read(path) ? 1 : 0;
  if (!ok) error = geosurf_BadFile;
  return ok;
}

int WriteGrid(CGeoSurfaceImpl &surface, const WCHAR *path, int32_t &error) {
  CGeoZGrid *grid = As<CGeoZGrid>(surface);
  const int ok = grid && grid->Write(path, 1024) ? 1 : 0;
  if (!ok) error = geosurf_CannotCreate;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Evaluators

// TINs of both kinds are evaluated by a TIN iterator: elevations inside the triangles, the fast
// intersection and the fast section.
template <class Iterator> class TINEvaluatorOf : public CGeoSurfaceEvaluator {
public:
  explicit TINEvaluatorOf(CGeoTIN *tin) { m_iterator.Set(tin); }
  void *Child() override { return &m_iterator; }
  void SetAdditionalOffset(double offset) override { m_iterator.SetAdditionalOffset(offset); }
  double Elevation(CGeoPoint &point) override { return m_iterator.Elevation(point, nullptr); }
  void Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong,
                    double &slopeAcross) override {
    m_iterator.FastIntersection(point, azimuth, result, slopeAlong, slopeAcross);
  }
  void Section(CGeoSection &section) override { m_iterator.FastSection(section); }

protected:
  Iterator m_iterator;
};

// A plain TIN also takes the extrapolation and isolation switches, answers a fast elevation
// through its fast intersection, and picks.
class TINEvaluator : public TINEvaluatorOf<CGeoTINIterator> {
public:
  using TINEvaluatorOf::TINEvaluatorOf;
  void EnableExtrapolation(bool on) override { m_iterator.ExtendGradeBeyondTriangulatedRegion(on); }
  void EnableIsolatedRegionOnly(bool on) override { m_iterator.EnableIsolatedSurfaceRegionOnly(on); }
  double FastElevation(CGeoPoint &point) override {
    CGeoPoint result;
    double along = geo_null, across = geo_null;
    m_iterator.FastIntersection(point, geo_null, result, along, across);
    return result.Ok3DGrid() ? result.Elevation() : geo_null;
  }
  void SelectEntity(geo_nee &position, double radius) override { m_iterator.SelectEntity(position, radius); }
};

// The plane and the z-grid: their iterators' own elevations, intersections and sections.
template <class Iterator, class Surface> class PlainEvaluator : public CGeoSurfaceEvaluator {
public:
  explicit PlainEvaluator(Surface *surface) { m_iterator.Set(surface); }
  void *Child() override { return &m_iterator; }
  void SetAdditionalOffset(double offset) override { m_iterator.SetAdditionalOffset(offset); }
  double Elevation(CGeoPoint &point) override { return m_iterator.Elevation(point); }
  void Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong,
                    double &slopeAcross) override {
    m_iterator.Intersection(point, azimuth, result, slopeAlong, slopeAcross);
  }
  void Section(CGeoSection &section) override { m_iterator.Section(section); }

protected:
  Iterator m_iterator;
};

// The road takes every setting, and answers horizontal projections onto its surface. Bound to
// a holder's road it starts without extrapolation until the switch is set (a road iterator of
// its own starts with it).
class RoadEvaluator : public PlainEvaluator<CGeoRoadIterator, CGeoRoad> {
public:
  explicit RoadEvaluator(CGeoRoad *road) : PlainEvaluator(road) { m_iterator.EnableExtrapolationBeyondRoadExtents(false); }
  void SetReassessmentInterval(uint32_t interval) override { m_iterator.ForceStationReassessment(interval); }
  void SetCalculationTolerance(double tolerance) override { m_iterator.SetCalculationTolerance(tolerance); }
  void EnableExtrapolation(bool on) override {
    m_iterator.EnableExtrapolationBeyondRoadExtents(on);
    m_iterator.ExtendGradeBeyondIsolatedRegion(on);
  }
  void EnableIsolatedRegionOnly(bool on) override { m_iterator.EnableIsolatedSurfaceRegionOnly(on); }
  bool IntersectionHorizontal(CGeoPoint &p1, CGeoPoint &p2, CGeoPoint &p3, bool flag, double *value) override {
    return m_iterator.IntersectionHorizontal(p1, p2, p3, flag, value) == georoad_HorizFound;
  }
};

// A new evaluator bound to the surface; null when the surface is not of the class.
template <class Evaluator, class Surface> CGeoSurfaceEvaluator *EvaluatorOf(CGeoSurfaceImpl &surface) {
  Surface *s = As<Surface>(surface);
  return s ? new Evaluator(s) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Extents

void TINExtents(CGeoSurfaceImpl &surface, geosurf_Extents &out) {
  if (CGeoTIN *tin = As<CGeoTIN>(surface))
    out = {tin->MinEasting(), tin->MinNorthing(), tin->MinElevation(),
           tin->MaxEasting(), tin->MaxNorthing(), tin->MaxElevation()};
}

// A plane has only a height.
void PlaneExtents(CGeoSurfaceImpl &surface, geosurf_Extents &out) {
  if (CGeoPlane *plane = As<CGeoPlane>(surface)) out.minElevation = out.maxElevation = plane->Elevation();
}

void GridExtents(CGeoSurfaceImpl &surface, geosurf_Extents &out) {
  if (CGeoZGrid *grid = As<CGeoZGrid>(surface))
    out = {grid->MinEasting(), grid->MinNorthing(), grid->MinElevation(),
           grid->MaxEasting(), grid->MaxNorthing(), grid->MaxElevation()};
}

// A road's come from its centre-line points, generated for each call.
void RoadExtents(CGeoSurfaceImpl &surface, geosurf_Extents &out) {
  CGeoRoad *road = As<CGeoRoad>(surface);
  if (!road) return;
  CGeoRoadIterator iterator(road);
  CGeoPointArray points;
  iterator.GenerateCenterlinePoints(points, 1.0, true, nullptr, nullptr);
  if (points.empty()) return;
  out = {points.MinEasting(), points.MinNorthing(), points.MinElevation(),
         points.MaxEasting(), points.MaxNorthing(), points.MaxElevation()};
  // Coordinates that no point knows keep the array's seeds: unset.
  double *lows[3] = {&out.minEasting, &out.minNorthing, &out.minElevation};
  double *highs[3] = {&out.maxEasting, &out.maxNorthing, &out.maxElevation};
  for (int k = 0; k < 3; ++k)
    if (*lows[k] > *highs[k]) *lows[k] = *highs[k] = geo_null;
}

// ---------------------------------------------------------------------------------------------
// The TIN of a cut/fill build

CGeoTIN *TINItself(CGeoSurfaceImpl &surface, std::unique_ptr<CGeoTIN> &) { return As<CGeoTIN>(surface); }

// A bounded plane's perimeter, triangulated; an unbounded plane has none.
CGeoTIN *PlaneTIN(CGeoSurfaceImpl &surface, std::unique_ptr<CGeoTIN> &temporary) {
  CGeoPlane *plane = As<CGeoPlane>(surface);
  if (!plane || plane->Perimeter().GetSize() == 0) return nullptr;
  temporary.reset(new (std::nothrow) CGeoTIN);
  if (temporary && CGeoSurface::ConvertPlaneToTin(*plane, *temporary)) return temporary.get();
  temporary.reset();
  return nullptr;
}

CGeoTIN *RoadTIN(CGeoSurfaceImpl &surface, std::unique_ptr<CGeoTIN> &temporary) {
  CGeoRoad *road = As<CGeoRoad>(surface);
  if (!road) return nullptr;
  temporary.reset(new (std::nothrow) CGeoTIN);
  if (temporary && CGeoSurface::ConvertRoadToTin(*road, *temporary)) return temporary.get();
  temporary.reset();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Colours: a TIN draws plan and profile in its triangle colour and its perimeter in its
// segment colour; a plane draws all but the perimeter in its grid colour.

bool TINColours(CGeoSurfaceImpl &surface, uint32_t out[4]) {
  CGeoTIN *tin = As<CGeoTIN>(surface);
  if (!tin) return false;
  const uint32_t triangle = tin->TriangleColor();
  out[geosurf_PlanColour] = out[geosurf_ProfileColour] = triangle;
  out[geosurf_ContourColour] = tin->ContourColor();
  out[geosurf_PerimeterColour] = tin->SegmentColor();
  return true;
}

void SetTINColour(CGeoSurfaceImpl &surface, geosurf_Colour which, uint32_t colour) {
  CGeoTIN *tin = As<CGeoTIN>(surface);
  if (!tin) return;
  if (which == geosurf_ContourColour) tin->SetContourColor(colour);
  else if (which == geosurf_PerimeterColour) tin->SetSegmentColor(colour);
  else tin->SetTriangleColor(colour);
}

bool PlaneColours(CGeoSurfaceImpl &surface, uint32_t out[4]) {
  CGeoPlane *plane = As<CGeoPlane>(surface);
  if (!plane) return false;
  const uint32_t grid = plane->GridColor();
  out[geosurf_PlanColour] = out[geosurf_ProfileColour] = out[geosurf_ContourColour] = grid;
  out[geosurf_PerimeterColour] = plane->PerimeterColor();
  return true;
}

// A plane has no contours.
void SetPlaneColour(CGeoSurfaceImpl &surface, geosurf_Colour which, uint32_t colour) {
  CGeoPlane *plane = As<CGeoPlane>(surface);
  if (!plane || which == geosurf_ContourColour) return;
  if (which == geosurf_PerimeterColour) plane->SetPerimeterColor(colour);
  else plane->SetGridColor(colour);
}

// ---------------------------------------------------------------------------------------------
// Editing state, selection and isolation

template <class T> int IsModified(CGeoSurfaceImpl &surface) {
  T *s = As<T>(surface);
  return s ? s->IsModified() : 0;
}

template <class T> void SetModified(CGeoSurfaceImpl &surface, int modified) {
  if (T *s = As<T>(surface)) s->SetModifiedFlag(modified);
}

void ClearTINSelection(CGeoSurfaceImpl &surface) {
  if (CGeoTIN *tin = As<CGeoTIN>(surface)) tin->ClearSelection();
}

template <class T>
bool Isolate(CGeoSurfaceImpl &surface, const geo_nee &point, double maxDeflection, double extensionWidth,
             double secondValue, double extensionGrade) {
  T *s = As<T>(surface);
  return s && s->IsolateSurfaceRegion(point, maxDeflection, extensionWidth, secondValue, extensionGrade);
}

template <class T> void StopIsolation(CGeoSurfaceImpl &surface) {
  if (T *s = As<T>(surface)) s->StopSurfaceIsolation();
}

template <class T> bool IsIsolated(CGeoSurfaceImpl &surface) {
  T *s = As<T>(surface);
  return s && s->SurfaceIsIsolated();
}

// ---------------------------------------------------------------------------------------------
// Starting positions

// The centre of the TIN's extents when the surface has an elevation there, else the centroid
// of the first usable triangle; nothing for a TIN without regions.
void TINPosition(CGeoSurfaceImpl &surface, CGeoPoint &position, CGeoSurfaceIterator *iterator) {
  CGeoTIN *tin = As<CGeoTIN>(surface);
  if (!tin || tin->NumberOfRegions() == 0) return;
  geo_nee centre{(tin->MinNorthing() + tin->MaxNorthing()) / 2, (tin->MinEasting() + tin->MaxEasting()) / 2,
                 (tin->MinElevation() + tin->MaxElevation()) / 2};
  bool elsewhere = false;
  if (iterator) {
    CGeoPoint probe(centre);
    elsewhere = geo_is_null(iterator->FastElevation(probe));
  }
  if (!elsewhere) elsewhere = !tin->InTriangulatedRegion(centre, nullptr);
  if (elsewhere) {
    // The centroid of the first usable triangle: valid, not all one point, and not deleted.
    for (uint32_t t = 0; t < tin->NumberOfTriangles(); ++t) {
      const geotin_Triangle &tri = *tin->NthTriangle(t);
      const uint32_t *v = tri.vertex;
      if ((tri.flags & geotin_TriangleDeleted) || v[0] == geo_no_index) continue;
      if (v[0] == v[1] && v[1] == v[2]) continue;
      const geotin_Point &a = *tin->NthPoint(v[0]), &b = *tin->NthPoint(v[1]), &c = *tin->NthPoint(v[2]);
      centre = geo_nee{(a.northing + b.northing + c.northing) / 3, (a.easting + b.easting + c.easting) / 3,
                       (a.elevation + b.elevation + c.elevation) / 3};
      break;
    }
  }
  position.SetGrid(centre);
}

void PlanePosition(CGeoSurfaceImpl &surface, CGeoPoint &position, CGeoSurfaceIterator *) {
  CGeoPlane *plane = As<CGeoPlane>(surface);
  if (plane && plane->IsAUsefulSurface()) position.SetGrid(plane->PointOnSurface());
}

void RoadPosition(CGeoSurfaceImpl &surface, CGeoPoint &position, CGeoSurfaceIterator *) {
  CGeoRoad *road = As<CGeoRoad>(surface);
  if (road && road->NumberHorizontalElements() > 0) position = road->StartPtHorizontal();
}

// The centre of the grid's plan extents, at elevation 0.
void GridPosition(CGeoSurfaceImpl &surface, CGeoPoint &position, CGeoSurfaceIterator *) {
  CGeoZGrid *grid = As<CGeoZGrid>(surface);
  if (grid && grid->IsAUsefulSurface())
    position.SetGrid((grid->MinNorthing() + grid->MaxNorthing()) / 2, (grid->MinEasting() + grid->MaxEasting()) / 2,
                     0);
}

// ---------------------------------------------------------------------------------------------
// The table, in the order in which a file is probed.

const geosurf_Kind kKinds[] = {
    {
        .type = geosurf_TIN,
        .extension = u"TIX",
        .internalName = geotin_GetInternalName,
        .create = New<CGeoTIN>,
        .copy = CopyAssigned<CGeoTIN>,
        .read = ReadTIN,
        .write = WriteTIN,
        .iterator = EvaluatorOf<TINEvaluator, CGeoTIN>,
        .extents = TINExtents,
        .tin = TINItself,
        .colours = TINColours,
        .setColour = SetTINColour,
        .isModified = IsModified<CGeoTIN>,
        .setModified = SetModified<CGeoTIN>,
        .clearSelection = ClearTINSelection,
        .isolate = Isolate<CGeoTIN>,
        .stopIsolation = StopIsolation<CGeoTIN>,
        .isIsolated = IsIsolated<CGeoTIN>,
        .defaultPosition = TINPosition,
    },
    {
        .type = geosurf_Plane,
        .extension = u"FLX",
        .internalName = geoplane_GetInternalName,
        .create = New<CGeoPlane>,
        .copy = CopyConstructed<CGeoPlane>,
        .read = ReadFile<CGeoPlane, geoplane_Error>,
        .write = WriteFile<CGeoPlane, geoplane_Error>,
        .iterator = EvaluatorOf<PlainEvaluator<CGeoPlaneIterator, CGeoPlane>, CGeoPlane>,
        .extents = PlaneExtents,
        .tin = PlaneTIN,
        .colours = PlaneColours,
        .setColour = SetPlaneColour,
        .isModified = IsModified<CGeoPlane>,
        .setModified = SetModified<CGeoPlane>,
        .defaultPosition = PlanePosition,
    },
    {
        .type = geosurf_Road,
        .extension = u"RWX",
        .internalName = georoad_GetInternalName,
        .create = New<CGeoRoad>,
        .copy = CopyConstructed<CGeoRoad>,
        .read = ReadFile<CGeoRoad, georoad_Error>,
        .write = WriteFile<CGeoRoad, georoad_Error>,
        .iterator = EvaluatorOf<RoadEvaluator, CGeoRoad>,
        .extents = RoadExtents,
        .tin = RoadTIN,
        .isModified = IsModified<CGeoRoad>,
        .setModified = SetModified<CGeoRoad>,
        .isolate = Isolate<CGeoRoad>,
        .stopIsolation = StopIsolation<CGeoRoad>,
        .isIsolated = IsIsolated<CGeoRoad>,
        .defaultPosition = RoadPosition,
    },
    {
        .type = geosurf_CutFillTIN,
        .extension = u"CUX",
        .internalName = CutFillName,
        .hasDescription = false,
        .create = New<CGeoCutFillTIN>,
        .copy = CopyAssigned<CGeoCutFillTIN>,
        .read = ReadCutFill,
        .write = WriteTIN,
        // Evaluated like any TIN, by its own kind of TIN iterator.
        .iterator = EvaluatorOf<TINEvaluatorOf<CGeoCutFillTINIterator>, CGeoTIN>,
        .extents = TINExtents,
        .emptiedBeforeDelete = false,
    },
    {
        .type = geosurf_ZGrid,
        .extension = u"GRX",
        .internalName = GridName,
        .create = New<CGeoZGrid>,
        .copy = CopyAssigned<CGeoZGrid>,
        .read = ReadGrid,
        .write = WriteGrid,
        .iterator = EvaluatorOf<PlainEvaluator<CGeoZGridIterator, CGeoZGrid>, CGeoZGrid>,
        .extents = GridExtents,
        .isModified = IsModified<CGeoZGrid>,
        .setModified = SetModified<CGeoZGrid>,
        .defaultPosition = GridPosition,
    },
};

} // namespace

std::span<const geosurf_Kind> geosurf_Kinds() { return kKinds; }

const geosurf_Kind *geosurf_FindKind(geosurf_SurfaceType type) {
  for (const geosurf_Kind &kind : kKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}
