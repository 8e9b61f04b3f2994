// What lies near a position on a TIN: the nearest point, the points in a polygon, the nearest
// constraint segment of a kind, the first ring edge within a tolerance; and whether a position
// lies on the triangulated area.
#include <algorithm>
#include <cmath>

#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr uint32_t kNone = geo_no_index;

// The station of p along a->b (from a) and its offset (positive to the right of a->b), with
// the line's azimuth taken as for any straight element: a zero-length line points north.
void StationOffset(const geotin_Point &a, const geotin_Point &b, const geo_nee &p, double &station,
                   double &offset, double &length) {
  const double dN = b.northing - a.northing, dE = b.easting - a.easting;
  length = std::sqrt(dN * dN + dE * dE);
  const double az = std::atan2(dE, dN);
  const double pN = p.northing - a.northing, pE = p.easting - a.easting;
  station = pN * std::cos(az) + pE * std::sin(az);
  offset = pE * std::cos(az) - pN * std::sin(az);
}

// Ray crossing towards increasing easting: a side counts when the position's northing lies in
// the half-open range of its two northings (the lower included) and the side's easting there
// is greater than the position's.
bool InsideRing(const geotin_Polygon &ring, const geotin_Point *points, uint32_t pointCount,
                const geo_nee &p) {
  if (!ring.ringPoints || ring.ringSize < 3) return false;
  bool inside = false;
  for (uint32_t k = 0; k < ring.ringSize; ++k) {
    const uint32_t i = ring.ringPoints[k], j = ring.ringPoints[(k + 1) % ring.ringSize];
    if (i >= pointCount || j >= pointCount) return false;
    const geotin_Point &a = points[i], &b = points[j];
    const bool crosses = (a.northing <= p.northing && p.northing < b.northing) ||
                         (b.northing <= p.northing && p.northing < a.northing);
    if (!crosses) continue;
    const double e = a.easting + (p.northing - a.northing) * (b.easting - a.easting) / (b.northing - a.northing);
    if (e > p.easting) inside = !inside;
  }
  return inside;
}

} // namespace

uint32_t CGeoTIN::ClosestPointWithinTolerance(CGeoPoint &position, double tolerance, uint16_t mode) {
  if (!m_numPoints || !m_points) return kNone;
  return FindPoint(position.Grid(), tolerance, mode == 1 ? InUseFilter : ModeAnyFilter);
}

uint32_t CGeoTIN::ClosestPoint(CGeoPoint &position) { return ClosestPointWithinTolerance(position, 1e308, 1); }

void CGeoTIN::PointsWithinPoly(const geo_nee *polygon, int count, CArray<uint32_t> &result, uint16_t mode) {
  result.RemoveAll();
  if (!polygon || count < 1 || !m_numPoints || !m_points) return;
  geo_nee lo = polygon[0], hi = polygon[0];
  for (int i = 1; i < count; ++i) {
    lo.northing = std::min(lo.northing, polygon[i].northing);
    lo.easting = std::min(lo.easting, polygon[i].easting);
    hi.northing = std::max(hi.northing, polygon[i].northing);
    hi.easting = std::max(hi.easting, polygon[i].easting);
  }
  const geoquad_FilterCallback filter = mode == 1 ? InUseFilter : ModeAnyFilter;
  CArray<uint32_t, uint32_t &> candidates;
  if (CGeoQuadTree *index = HasPointIndex() ? PointIndex() : nullptr) {
    index->FindAll(lo, hi, filter, this, candidates);
  } else {
    // No index over every point: the points in the box, in index order.
    for (uint32_t i = 0; i < m_numPoints; ++i) {
      const geotin_Point &p = m_points[i];
      if (p.easting >= lo.easting && p.easting <= hi.easting && p.northing >= lo.northing &&
          p.northing <= hi.northing && filter(i, this))
        candidates.Add(i);
    }
  }
  for (INT_PTR k = 0; k < candidates.GetSize(); ++k) {
    const uint32_t i = candidates[k];
    const geo_nee p{m_points[i].northing, m_points[i].easting, m_points[i].elevation};
    if (geo_point_in_poly(count, polygon, &p)) result.Add(i);
  }
}

uint32_t CGeoTIN::ClosestLineWithinTolerance(CGeoPoint &position, double tolerance, geotin_SegmentMarker marker) {
  if (!m_segments || !m_points) return kNone;
  const geo_nee p = position.Grid();
  uint32_t best = kNone;
  double bestOffset = 0;
  for (uint32_t i = 0; i < m_numSegments; ++i) {
    const geotin_LineSegment &s = m_segments[i];
    if (s.marker != marker) continue;
    double station, offset, length;
    StationOffset(m_points[s.firstPoint], m_points[s.secondPoint], p, station, offset, length);
    if (!(station >= 0 && station <= length)) continue;
    const double o = std::fabs(offset);
    if (o < tolerance && (best == kNone || o < bestOffset)) {
      best = i;
      bestOffset = o;
    }
  }
  return best;
}

uint32_t CGeoTIN::ClosestBdyWithinTolerance(CGeoPoint &position, double tolerance) {
  if (!m_points) return kNone;
  const geo_nee p = position.Grid();
  for (int pass = 0; pass < 2; ++pass) {
    const geotin_Polygon *polygons = pass == 0 ? m_regions : m_holes;
    const uint32_t n = pass == 0 ? m_numRegions : m_numHoles;
    for (uint32_t r = 0; r < n; ++r) {
      const geotin_Polygon &ring = polygons[r];
      if (!ring.ringPoints || !ring.ringEdges) continue;
      for (uint32_t k = 0; k < ring.ringSize; ++k) {
        const uint32_t i = ring.ringPoints[k], j = ring.ringPoints[(k + 1) % ring.ringSize];
        double station, offset, length;
        StationOffset(m_points[i], m_points[j], p, station, offset, length);
        if (station >= -tolerance && station <= length + tolerance && std::fabs(offset) <= tolerance)
          return ring.ringEdges[k];
      }
    }
  }
  return kNone;
}

int CGeoTIN::InTriangulatedRegion(const geo_nee &position, geotin_Point *points) const {
  // Ring indices are checked against the TIN's own point count; a caller's array must be at
  // least as long.
  const geotin_Point *pts = points ? points : m_points;
  if (!pts) return 0;
  uint32_t regions = 0, holes = 0;
  // The TIN's own points: through the bands, which are made over them.
  const auto inside = [&](bool hole, uint32_t r) {
    const geotin_Polygon &ring = hole ? m_holes[r] : m_regions[r];
    return points ? InsideRing(ring, pts, m_numPoints, position)
                  : m_ringIndex->Inside(hole, r, ring, pts, m_numPoints, position);
  };
  for (uint32_t r = 0; r < m_numRegions; ++r) regions += inside(false, r);
  if (regions == 0) return 0;
  for (uint32_t h = 0; h < m_numHoles; ++h) holes += inside(true, h);
  return holes < regions ? 1 : 0;
}
