// The cut/fill TIN's builds limited to a perimeter: the existing TIN cut to a perimeter with its
// own faces (anysurface/PerimeterCut.h), as heights, as separations from a design plane, or with
// the volumes of its heights; and the splitting of break lines where a perimeter edge crosses
// them.
#include <algorithm>
#include <new>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "anysurface/PerimeterCut.h"
#include "foundation/GeoConstants.h"
#include "foundation/GeoCoordinates.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "platform/Progress.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/TinMeshSource.h"

namespace {

constexpr uint32_t kNone = geo_no_index;
constexpr double kInsertTolerance = 1e-8;

// The cut's triangles as the TIN's indexed builder reads them.
class CutMesh : public TinMeshSource {
public:
  explicit CutMesh(const PerimeterCutResult &cut) : m_cut(cut) {}
  uint32_t PointCount() const override { return static_cast<uint32_t>(m_cut.points.size()); }
  geo_nee Point(uint32_t i) const override { return m_cut.points[i]; }
  uint32_t TriangleCount() const override { return static_cast<uint32_t>(m_cut.triangles.size() / 3); }
  void Triangles(uint32_t first, uint32_t count, uint32_t *corners) const override {
    std::copy_n(m_cut.triangles.begin() + 3 * static_cast<ptrdiff_t>(first), 3 * size_t{count}, corners);
  }

private:
  const PerimeterCutResult &m_cut;
};

} // namespace

int CGeoCutFillTIN::PartialCutFillTIN(CGeoTIN *existing, CGeoPolyLine *perimeter, int /*insertBreakLines*/) {
  if (!existing || !perimeter) return 0;
  // The cut is worked out from the existing TIN before this one changes (so that the two may be
  // one); where it fails, this TIN is left as a copy of the existing one.
  const auto fail = [&] {
    if (existing != this) CGeoTIN::operator=(*existing);
    return 0;
  };

  // The perimeter in plan: its vertices with a plan position (an unset one is passed over); one
  // that is not finite or lies beyond the coordinate range refuses the perimeter. Its
  // elevations, marked or not, are not used: the cut takes the ground's.
  PerimeterCutResult cut;
  try {
    std::vector<geo_nee> plan;
    for (int i = 0; i < perimeter->GetSize(); ++i) {
      const geo_nee v = (*perimeter)[i].Grid();
      if (geo_is_null(v.northing) || geo_is_null(v.easting)) continue;
      if (!geo_in_coordinate_range(v.northing) || !geo_in_coordinate_range(v.easting)) return fail();
      plan.push_back(geo_nee{v.northing, v.easting, 0.0});
    }
    if (!CutGroundToPerimeter(*existing, plan, cut) || cut.triangles.empty() ||
        cut.points.size() >= kNone || cut.triangles.size() / 3 >= kNone)
      return fail();
  } catch (const std::bad_alloc &) {
    return fail();
  }

  // This TIN takes the existing one's name, colours and contour settings, and the cut's
  // triangles; its rings are those of the cut: a square over two regions gives two regions, a
  // square over a hole keeps the hole.
  if (existing != this) {
    CGeoSurfaceImpl::operator=(*existing);
    SetTriangleColor(existing->TriangleColor());
    SetContourColor(existing->ContourColor());
    SetSegmentColor(existing->SegmentColor());
    m_contourInterval = existing->ContourInterval();
    m_contourOffset = existing->ContourOffset();
    m_contourBase = existing->GetContourIndexElevation(0);
  }
  geotin_Error error = geotin_ErrorNone;
  if (!CreateIndexedTriangles(CutMesh(cut), &error) || m_numPoints != cut.points.size()) return 0;
  for (const geotin_LineSegment &s : cut.segments)
    if (!AddSegment(s.firstPoint, s.secondPoint, static_cast<geotin_SegmentMarker>(s.marker))) return 0;
  RebuildPointIndex();
  SetRebuildFlags();
  return 1;
}

int CGeoCutFillTIN::PartialCutFillTIN(CGeoSurface *design, CGeoSurface *existing, int applyPlane,
                                      int insertBreakLines) {
  CGeoPlane *plane = PlaneOf(design);
  CGeoTIN *tin = PlainTINOf(existing);
  if (!plane || !tin) return 0;
  if (applyPlane && (!plane->IsAUsefulSurface() || !tin->IsAUsefulSurface())) return 0;
  if (!PartialCutFillTIN(tin, &plane->Perimeter(), insertBreakLines)) return 0;
  if (applyPlane) return SetCutFillSurfaces(design, existing, 0);
  CalcVolumes();
  return 1;
}

int CGeoCutFillTIN::PartialTIN(CGeoTIN *existing, CGeoPolyLine *perimeter, CProgressCtrl *progress) {
  // The existing surface cut to the perimeter with its own faces: against a design at elevation
  // 0 the separations are its heights. (A full build against a flat TIN over the perimeter
  // triangulated the points of both afresh, which lays other faces than the existing ones.)
  if (progress) {
    progress->SetRange(0, 100);
    progress->SetPos(0);
  }
  const int cut = existing && perimeter ? PartialCutFillTIN(existing, perimeter, 0) : 0;
  ForgetSurfaces();
  if (!cut || !HasArea()) return 0;
  CalcVolumes();
  if (progress) progress->SetPos(100);
  return 1;
}

int CGeoCutFillTIN::BreakLineInsertions(CGeoLine &line) {
  int splits = 0;
  // Only the break lines present at the start are examined; a split appends its two halves.
  uint32_t remaining = m_numSegments;
  for (uint32_t i = 0; i < remaining;) {
    const geotin_LineSegment segment = m_segments[i];
    if (segment.marker != geotin_MarkerBreakLine) {
      ++i;
      continue;
    }
    CGeoPoint first(geotin_Position(m_points[segment.firstPoint])),
        second(geotin_Position(m_points[segment.secondPoint]));
    CGeoLine breakLine(first, second);
    double station;
    CGeoPoint crossing;
    const unsigned short code = breakLine.Intersection(line, station, crossing, 1e-6);
    if (!(code & GEOLINE_CROSS)) {
      ++i;
      continue;
    }
    // A crossing at an end of the break line needs no split; the break lines after it are
    // still examined.
    if ((code & GEOLINE_TOUCH) &&
        (crossing.Is2DGridEqual(first, 0.0005) || crossing.Is2DGridEqual(second, 0.0005))) {
      ++i;
      continue;
    }
    const uint32_t middle = AddUniquePoint(crossing.Grid(), kInsertTolerance);
    if (middle == kNone || middle == segment.firstPoint || middle == segment.secondPoint) {
      ++i;
      continue;
    }
    // The segment that moves into this place is examined next.
    DeleteNthSegment(i);
    --remaining;
    AddSegment(segment.firstPoint, middle, geotin_MarkerBreakLine);
    AddSegment(middle, segment.secondPoint, geotin_MarkerBreakLine);
    ++splits;
  }
  return splits;
}
