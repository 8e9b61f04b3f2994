// The cut/fill TIN's builds limited to a perimeter: the existing TIN cut to a perimeter whose
// marked edges follow the ground, with or without a design plane, the clip by a full build
// against a flat TIN, and the splitting of break lines where a perimeter edge crosses them.
#include <algorithm>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTINIterator.h"

namespace {

constexpr uint32_t kNone = geo_no_index;
constexpr double kInsertTolerance = 1e-8;

// A perimeter vertex with this elevation (either sign) has none of its own: an edge between
// two such vertices follows the ground.
constexpr double kFollowMark = 2e300;
bool Marked(double elevation) { return elevation == kFollowMark || elevation == -kFollowMark; }

} // namespace

int CGeoCutFillTIN::PartialCutFillTIN(CGeoTIN *existing, CGeoPolyLine *perimeter, int insertBreakLines) {
  if (!existing || !perimeter) return 0;
  // The ground is read from the existing TIN while this one changes: a copy when they are one.
  std::unique_ptr<CGeoTIN> ownCopy;
  if (existing == this) {
    ownCopy.reset(new (std::nothrow) CGeoTIN(*this));
    if (!ownCopy) return 0;
    existing = ownCopy.get();
  } else {
    CGeoTIN::operator=(*existing);
  }
  CGeoTINIterator ground(existing, 0.0);
  const int n = perimeter->GetSize();
  if (n == 0) return 0;

  std::vector<uint32_t> boundary;
  // A point of the region boundary, given its elevation on the ground: left out when it lies
  // off the ground, and not repeated right after itself.
  const auto append = [&](const geo_nee &at) {
    if (geo_is_null(at.northing) || geo_is_null(at.easting) || geo_is_null(at.elevation)) return;
    const uint32_t index = AddUniquePoint(at, kInsertTolerance);
    if (index == kNone) return;
    m_points[index].flags |= geotin_PointOnBoundary;
    if (boundary.empty() || boundary.back() != index) boundary.push_back(index);
  };
  const auto groundAt = [&](const geo_nee &vertex) {
    return geo_nee{vertex.northing, vertex.easting, SurfaceElevation(ground, vertex)};
  };

  try {
    for (int i = 0; i < n; ++i) {
      CGeoPoint vertex = (*perimeter)[i];
      const geo_nee v = vertex.Grid();
      const geo_nee w = (*perimeter)[(i + 1) % n].Grid();
      if (Marked(v.elevation) && Marked(w.elevation)) {
        // The edge follows the ground: the vertex and every point where the edge crosses a
        // triangle edge of the ground (the next vertex is the section's end).
        if (insertBreakLines) {
          CGeoLine edge(v, w);
          BreakLineInsertions(edge);
        }
        const geo_nee a = groundAt(v), b = groundAt(w);
        CGeoSection section(a, b);
        ground.RobustSection(section);
        append(a);
        for (int k = 0; k < section.NumberOfSegments(); ++k) {
          geo_nee at;
          section.GetNthSegmentPoint(k, at);
          if (!geo_is_null(at.elevation)) append(groundAt(at));
        }
      } else if (vertex.Ok3DGrid()) {
        // A vertex draped onto the ground. A marked vertex whose edge onwards does not follow
        // the ground is one too (when the edge before it followed the ground it is that
        // section's end, and is not repeated).
        append(groundAt(v));
      }
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  // The ring closes by itself.
  if (boundary.size() > 1 && boundary.back() == boundary.front()) boundary.pop_back();

  // The ground is cut to the perimeter whatever its regions and holes: the perimeter becomes
  // the only region, and the sides of the ground's rings stay as segments, so that the
  // triangulation runs along them; of what it makes, the triangles outside the perimeter or
  // off the ground go. (Replacing only the first region, as the ground of one region needs, kept
  // the ground's other regions from all over the site.)
  try {
    std::unordered_set<uint64_t> sides;
    const auto key = [](uint32_t a, uint32_t b) { return (uint64_t{std::min(a, b)} << 32) | std::max(a, b); };
    for (uint32_t s = 0; s < m_numSegments; ++s)
      if (m_segments[s].marker == geotin_MarkerHole || m_segments[s].marker == geotin_MarkerRegion)
        sides.insert(key(m_segments[s].firstPoint, m_segments[s].secondPoint));
    for (int pass = 0; pass < 2; ++pass) {
      const bool hole = pass == 1;
      const uint32_t count = hole ? m_numHoles : m_numRegions;
      for (uint32_t i = 0; i < count; ++i) {
        const geotin_Polygon &ring = hole ? m_holes[i] : m_regions[i];
        for (uint32_t k = 0; ring.ringPoints && k < ring.ringSize; ++k) {
          const uint32_t a = ring.ringPoints[k], b = ring.ringPoints[(k + 1) % ring.ringSize];
          if (a != b && sides.insert(key(a, b)).second &&
              !AddSegment(a, b, hole ? geotin_MarkerHole : geotin_MarkerRegion))
            return 0;
        }
      }
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  while (m_numHoles > 0) DeleteNthHole(m_numHoles - 1);
  while (m_numRegions > 0) DeleteNthRegion(m_numRegions - 1);
  if (!CreateRegion(static_cast<uint32_t>(boundary.size()), boundary.data())) return 0;
  std::vector<geo_nee> ring; // the perimeter in plan (the triangulation renumbers the points)
  try {
    for (uint32_t index : boundary) ring.push_back(geotin_Position(m_points[index]));
  } catch (const std::bad_alloc &) {
    return 0;
  }

  geotin_Error error = geotin_ErrorNone;
  if (!Triangulate(0x40, 0, 0, &error)) return 0;
  vrx_lib::vlVector<uint32_t> outside;
  try {
    const int n = static_cast<int>(ring.size());
    for (uint32_t t = 0; t < m_numTriangles; ++t) {
      const geotin_Triangle &tri = m_triangles[t];
      if ((tri.flags & geotin_TriangleDeleted) || tri.vertex[0] == kNone) continue;
      const geotin_Point &a = m_points[tri.vertex[0]], &b = m_points[tri.vertex[1]], &c = m_points[tri.vertex[2]];
      const geo_nee centroid{(a.northing + b.northing + c.northing) / 3, (a.easting + b.easting + c.easting) / 3, 0};
      if (!geo_point_in_poly(n, ring.data(), &centroid) || !existing->InTriangulatedRegion(centroid, nullptr))
        outside.push_back(t);
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (outside.size() == m_numActiveTriangles) return 0;
  if (!outside.empty()) {
    DeleteTriangles(outside);
    ApplyTriangleDeletions();
  }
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
  if (!existing || !perimeter) return 0;
  // A flat TIN at elevation 0 over the perimeter.
  CGeoTIN flat;
  std::vector<uint32_t> ring;
  try {
    for (int i = 0; i < perimeter->GetSize(); ++i) {
      geo_nee at = (*perimeter)[i].Grid();
      if (geo_is_null(at.northing) || geo_is_null(at.easting)) continue;
      at.elevation = 0;
      CGeoPoint probe(at);
      if (flat.ClosestPointWithinTolerance(probe, kInsertTolerance, 1) != kNone) continue;
      const uint32_t index = flat.AddUniquePoint(at, kInsertTolerance);
      if (index != kNone) ring.push_back(index);
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (!flat.CreateRegion(static_cast<uint32_t>(ring.size()), ring.data())) return 0;
  geotin_Error error = geotin_ErrorNone;
  if (!flat.Triangulate(0x40, 0, 0, &error)) return 0;

  // The existing TIN is lent as a plain TIN; this TIN itself (or another cut/fill TIN) is
  // lent as a copy, since the build empties this TIN first.
  std::unique_ptr<CGeoTIN> plainCopy;
  if (existing == this || existing->GetSurfaceType() != geosurf_TIN) {
    plainCopy.reset(new (std::nothrow) CGeoTIN(*existing));
    if (!plainCopy) return 0;
    existing = plainCopy.get();
  }
  int result;
  {
    LentSurface flatHolder(&flat, geosurf_TIN), existingHolder(existing, geosurf_TIN);
    result = SetSurfaces(flatHolder.Holder(), existingHolder.Holder(), progress, 0);
  }
  ForgetSurfaces();
  return result && HasArea() ? 1 : 0;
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
