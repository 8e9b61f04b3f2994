// The cut/fill TIN's builds limited to a perimeter: the existing TIN cut to a perimeter with its
// own faces, as heights, as separations from a design plane, or with the volumes of its heights;
// and the splitting of break lines where a perimeter edge crosses them.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "foundation/GeoConstants.h"
#include "foundation/GeoCoordinates.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/Progress.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTINIterator.h"
#include "surfaces/PlanPointHash.h"

namespace {

constexpr uint32_t kNone = geo_no_index;
constexpr double kInsertTolerance = 1e-8;

bool Opposite(double x, double y) { return (x > 0 && y < 0) || (x < 0 && y > 0); }
// Where p, on the line through a and b (a != b), lies along a -> b: 0 at a, 1 at b.
double Along(const geo_nee &a, const geo_nee &b, const geo_nee &p) {
  const double dE = b.easting - a.easting, dN = b.northing - a.northing;
  return std::fabs(dE) >= std::fabs(dN) ? (p.easting - a.easting) / dE : (p.northing - a.northing) / dN;
}
// The point at t along a -> b, its elevation on the straight line between theirs.
geo_nee Lerp(const geo_nee &a, const geo_nee &b, double t) {
  return geo_nee{a.northing + t * (b.northing - a.northing), a.easting + t * (b.easting - a.easting),
                 a.elevation + t * (b.elevation - a.elevation)};
}

// The perimeter as a closed ring in plan, with bands of northing over its sides: a side can meet
// a position or a segment only in the bands between its two northings, so only the sides of
// those bands are looked at.
class PlanRing {
public:
  // At least three vertices, finite and within the coordinate range. Throws std::bad_alloc.
  explicit PlanRing(std::vector<geo_nee> vertices) : m_v(std::move(vertices)) {
    const size_t n = m_v.size();
    m_lo = m_hi = m_v[0];
    for (const geo_nee &v : m_v) {
      m_lo.northing = std::min(m_lo.northing, v.northing);
      m_lo.easting = std::min(m_lo.easting, v.easting);
      m_hi.northing = std::max(m_hi.northing, v.northing);
      m_hi.easting = std::max(m_hi.easting, v.easting);
    }
    // As many bands as sides, fewer where the sides would reach too many of them (long sides
    // across the ring): the bands hold a few sides each, and no more than 8 entries a side.
    uint64_t bands = std::min<uint64_t>(n, 1u << 20);
    for (;; bands /= 2) {
      SetBands(static_cast<uint32_t>(bands));
      uint64_t entries = 0;
      for (size_t k = 0; k < n; ++k) entries += Span(k).second - Span(k).first + 1;
      if (bands == 1 || entries <= 8 * uint64_t{n} + 64) break;
    }
    m_start.assign(size_t{m_bands} + 1, 0);
    for (size_t k = 0; k < n; ++k)
      for (uint32_t b = Span(k).first; b <= Span(k).second; ++b) ++m_start[b + 1];
    for (uint32_t b = 0; b < m_bands; ++b) m_start[b + 1] += m_start[b];
    m_sides.resize(m_start[m_bands]);
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (size_t k = 0; k < n; ++k)
      for (uint32_t b = Span(k).first; b <= Span(k).second; ++b) m_sides[fill[b]++] = static_cast<uint32_t>(k);
    m_seen.assign(n, 0);
  }

  size_t Size() const { return m_v.size(); }
  const geo_nee &operator[](size_t k) const { return m_v[k]; }
  const geo_nee &Lo() const { return m_lo; }
  const geo_nee &Hi() const { return m_hi; }

  // Whether p lies inside the ring: an odd number of sides crossed by the ray from p towards
  // increasing easting (a side's lower northing included, its upper one left out).
  bool Inside(const geo_nee &p) const {
    if (!(p.northing >= m_lo.northing && p.northing <= m_hi.northing)) return false;
    const uint32_t b = BandOf(p.northing);
    bool inside = false;
    for (uint32_t i = m_start[b]; i < m_start[b + 1]; ++i) {
      const geo_nee &a = m_v[m_sides[i]], &c = m_v[(m_sides[i] + 1) % m_v.size()];
      if ((a.northing > p.northing) == (c.northing > p.northing)) continue;
      const double e = a.easting + (p.northing - a.northing) / (c.northing - a.northing) * (c.easting - a.easting);
      if (p.easting < e) inside = !inside;
    }
    return inside;
  }

  // Calls visit(k) once for each side k (from vertex k to k + 1) in the bands between the two
  // northings.
  template <typename Visit>
  void SidesBetween(double lo, double hi, Visit &&visit) {
    if (hi < m_lo.northing || lo > m_hi.northing) return;
    if (++m_stamp == 0) {
      std::fill(m_seen.begin(), m_seen.end(), 0);
      m_stamp = 1;
    }
    for (uint32_t b = BandOf(lo), last = BandOf(hi); b <= last; ++b)
      for (uint32_t i = m_start[b]; i < m_start[b + 1]; ++i) {
        const uint32_t k = m_sides[i];
        if (m_seen[k] == m_stamp) continue;
        m_seen[k] = m_stamp;
        visit(k);
      }
  }

private:
  void SetBands(uint32_t bands) {
    m_bands = std::max<uint32_t>(bands, 1);
    const double height = m_hi.northing - m_lo.northing;
    m_scale = height > 0 ? m_bands / height : 0;
  }
  uint32_t BandOf(double northing) const {
    const double b = std::floor((northing - m_lo.northing) * m_scale);
    return b <= 0 ? 0 : b >= m_bands - 1 ? m_bands - 1 : static_cast<uint32_t>(b);
  }
  std::pair<uint32_t, uint32_t> Span(size_t k) const {
    const double a = m_v[k].northing, c = m_v[(k + 1) % m_v.size()].northing;
    return {BandOf(std::min(a, c)), BandOf(std::max(a, c))};
  }

  std::vector<geo_nee> m_v;
  geo_nee m_lo{}, m_hi{};
  uint32_t m_bands = 1;
  double m_scale = 0;
  std::vector<uint32_t> m_start, m_sides; // sides of band b: m_sides[m_start[b] .. m_start[b + 1])
  std::vector<uint32_t> m_seen;           // the stamp of the last query that visited each side
  uint32_t m_stamp = 0;
};

// The separation within which the mesh generator's run takes points and segments together (1e-10
// of the largest coordinate, some 0.6 mm at national grid coordinates; the perimeter's corners
// hold the largest of the cut), and no less than the insertion tolerance: points of the cut
// closer than this are made one here, so that the run, which would join them itself, finds
// none to join.
double MergeDistance(const geo_nee &lo, const geo_nee &hi) {
  const double largest = std::max({1.0, std::fabs(lo.northing), std::fabs(lo.easting), std::fabs(hi.northing),
                                   std::fabs(hi.easting)});
  return std::max(kInsertTolerance, 1.000001e-10 * largest);
}

// Near a ground point the cut takes the point itself: a perimeter corner within kCornerToPoint
// merge distances of one, a crossing within kCrossingToEnd of them of its side's end. A point
// within the merge distance of a side's line counts as on it, and one that near the side's end
// is the end, so that no piece of a side starts beside a ground point and crosses the ground's
// other sides from it.
constexpr double kCornerToPoint = 4, kCrossingToEnd = 3;

// A perimeter corner as the cut takes it: near a ground point (kCornerToPoint), that point
// (`groundPoint`); else within the merge distance of a ground triangle's side, moved onto the
// side; its elevation the ground's there, or off the ground the nearest ground point's (the
// triangles at it then lie off the ground and go). So the cut has no point beside a ground
// point or side that the mesh generator would join to it, which would lay a triangle across two
// of the ground's faces.
struct Corner {
  geo_nee at;
  uint32_t groundPoint = geo_no_index;
};

// `groundElevation` gives the ground's elevation at a plan position (geo_null off it) and the
// ground triangle it was found on.
Corner SnapCorner(CGeoTIN &ground, geo_nee at, double merge,
                  const std::function<double(const geo_nee &, uint32_t &)> &groundElevation) {
  CGeoPoint probe(at.northing, at.easting, 0.0);
  const uint32_t near = ground.ClosestPointWithinTolerance(probe, kCornerToPoint * merge, 1);
  if (near < ground.NumberOfPoints()) return Corner{geotin_Position(*ground.NthPoint(near)), near};
  // The side within the merge distance: of the triangle under the corner, or of the ground's
  // rings for a corner off the ground.
  uint32_t triangle = kNone;
  at.elevation = groundElevation(at, triangle);
  uint32_t sides[3][2] = {{kNone, kNone}, {kNone, kNone}, {kNone, kNone}};
  if (triangle < ground.NumberOfTriangles()) {
    const geotin_Triangle &tri = *ground.NthTriangle(triangle);
    for (int k = 0; k < 3; ++k) sides[k][0] = tri.vertex[k], sides[k][1] = tri.vertex[(k + 1) % 3];
  } else {
    const uint32_t edge = ground.ClosestBdyWithinTolerance(probe, merge);
    if (edge < ground.NumberOfEdges())
      sides[0][0] = ground.NthEdge(edge)->firstPoint, sides[0][1] = ground.NthEdge(edge)->secondPoint;
  }
  for (const auto &side : sides) {
    if (side[0] >= ground.NumberOfPoints() || side[1] >= ground.NumberOfPoints()) continue;
    const geo_nee a = geotin_Position(*ground.NthPoint(side[0])), b = geotin_Position(*ground.NthPoint(side[1]));
    const double dE = b.easting - a.easting, dN = b.northing - a.northing, length2 = dE * dE + dN * dN;
    if (!(length2 > 0)) continue;
    const double t = ((at.easting - a.easting) * dE + (at.northing - a.northing) * dN) / length2;
    if (t > 0 && t < 1 && std::fabs(geo_plan_turn(a, b, at)) <= merge * std::sqrt(length2))
      return Corner{Lerp(a, b, t)};
  }
  if (geo_is_null(at.elevation)) {
    const uint32_t nearest = ground.ClosestPoint(probe);
    at.elevation = nearest < ground.NumberOfPoints() ? ground.NthPoint(nearest)->elevation : 0.0;
  }
  return Corner{at};
}

// The ground cut to a perimeter with its own faces: the points, constraint segments and ring
// that a triangulation needs so that each of its triangles lies within one of the ground's
// triangles and inside the perimeter, or outside one of the two.
//
// Every side of the ground's triangles that reaches the perimeter's extents is cut where the
// perimeter's sides cross it (or where a perimeter corner lies on it); its pieces inside the
// perimeter become segments, which the triangulation keeps as sides. The points are the
// corners of those pieces: the ground's points with their elevations, and the crossings with
// the elevation along the ground's side, which is the surface's there (a crossing near the
// side's end is that ground point). The ring is the perimeter with every crossing and every
// ground point on it, through its corners as SnapCorner takes them.
class PerimeterCut {
public:
  // The perimeter's corners as SnapCorner took them, one for each vertex of `perimeter`.
  PerimeterCut(CGeoTIN &ground, PlanRing &perimeter, const std::vector<Corner> &corners, double merge)
      : m_ground(ground), m_perimeter(perimeter), m_corners(corners), m_merge(merge),
        m_table(std::max(1e-4, merge), 0, 0) {}

  // Throws std::bad_alloc when memory runs out.
  void Run();

  std::vector<geo_nee> points;
  // Pieces of the ground's sides: break lines (marker 102) where the ground has a break line
  // along the side, else constraints for the triangulation alone (marker 101, which the
  // triangulation does not keep); and the ground's held-back segments (103) between points cut.
  std::vector<geotin_LineSegment> segments;
  std::vector<uint32_t> ring; // point indices, closed implicitly

private:
  // The point within the merge distance of the position, else a new one there.
  uint32_t PointAt(const geo_nee &at);
  uint32_t GroundPoint(uint32_t p);
  void CutSide(uint32_t a, uint32_t b, geotin_SegmentMarker marker);

  struct Break {
    double t; // along the side
    uint32_t point;
    bool operator<(const Break &o) const { return t < o.t; }
  };

  CGeoTIN &m_ground;
  PlanRing &m_perimeter;
  const std::vector<Corner> &m_corners;
  double m_merge;
  PlanPointHash m_table;
  std::vector<uint32_t> m_groundPoint;         // ground point -> point, kNone until cut
  std::vector<uint32_t> m_vertexPoint;         // perimeter vertex -> point
  std::vector<std::vector<Break>> m_onSide;    // perimeter side -> the points on it
  std::vector<geotin_LineSegment> m_pieces;    // pieces inside the perimeter
  std::vector<Break> m_breaks;                 // the side being cut
};

uint32_t PerimeterCut::PointAt(const geo_nee &at) {
  const uint32_t found = m_table.Nearest(at.northing, at.easting, m_merge);
  if (found != kNone) return found;
  if (points.size() >= kNone - 1) throw std::bad_alloc();
  const uint32_t index = static_cast<uint32_t>(points.size());
  points.push_back(at);
  m_table.Add(index, at.northing, at.easting);
  return index;
}

uint32_t PerimeterCut::GroundPoint(uint32_t p) {
  if (m_groundPoint[p] == kNone) m_groundPoint[p] = PointAt(geotin_Position(*m_ground.NthPoint(p)));
  return m_groundPoint[p];
}

void PerimeterCut::CutSide(uint32_t a, uint32_t b, geotin_SegmentMarker marker) {
  const geo_nee A = geotin_Position(*m_ground.NthPoint(a)), B = geotin_Position(*m_ground.NthPoint(b));
  if (A.northing == B.northing && A.easting == B.easting) return;
  const size_t n = m_perimeter.Size();
  m_breaks.clear();
  const double lengthAB = std::hypot(B.easting - A.easting, B.northing - A.northing);
  // The distance of a point from a side's line, from their geo_plan_turn and the side's length: 0 within
  // the merge distance, where the point counts as on the line (so that a perimeter side along a
  // ground side, or a corner on one, is taken as such and not as crossings at random places).
  const auto distance = [&](double turn, double length) {
    const double d = turn / length;
    return std::fabs(d) <= m_merge ? 0.0 : d;
  };
  // A point on a side's line (at s along it) that lies on the side, to the merge distance.
  const auto onSide = [&](double s, double length) { return s >= -m_merge / length && s <= 1 + m_merge / length; };
  m_perimeter.SidesBetween(std::min(A.northing, B.northing) - m_merge, std::max(A.northing, B.northing) + m_merge,
                           [&](uint32_t k) {
    const geo_nee &P = m_perimeter[k], &Q = m_perimeter[(k + 1) % n];
    if (std::max(P.easting, Q.easting) < std::min(A.easting, B.easting) - m_merge ||
        std::min(P.easting, Q.easting) > std::max(A.easting, B.easting) + m_merge)
      return;
    const double lengthPQ = std::hypot(Q.easting - P.easting, Q.northing - P.northing);
    const double dA = distance(geo_plan_turn(P, Q, A), lengthPQ), dB = distance(geo_plan_turn(P, Q, B), lengthPQ),
                 dP = distance(geo_plan_turn(A, B, P), lengthAB), dQ = distance(geo_plan_turn(A, B, Q), lengthAB);
    if (Opposite(dA, dB) && Opposite(dP, dQ)) {
      // A crossing: the ground's elevation along its side; near the side's end, that ground
      // point.
      const double t = dA / (dA - dB);
      const uint32_t x = t * lengthAB <= kCrossingToEnd * m_merge         ? GroundPoint(a)
                         : (1 - t) * lengthAB <= kCrossingToEnd * m_merge ? GroundPoint(b)
                                                                          : PointAt(Lerp(A, B, t));
      m_breaks.push_back(Break{t, x});
      m_onSide[k].push_back(Break{dP / (dP - dQ), x});
      return;
    }
    // Touches: a ground point on the perimeter's side, a perimeter corner on the ground's side
    // (both, where the two run along each other).
    double s;
    if (dA == 0 && onSide(s = Along(P, Q, A), lengthPQ)) m_onSide[k].push_back(Break{s, GroundPoint(a)});
    if (dB == 0 && onSide(s = Along(P, Q, B), lengthPQ)) m_onSide[k].push_back(Break{s, GroundPoint(b)});
    if (dP == 0 && onSide(s = Along(A, B, P), lengthAB)) m_breaks.push_back(Break{s, m_vertexPoint[k]});
    if (dQ == 0 && onSide(s = Along(A, B, Q), lengthAB)) m_breaks.push_back(Break{s, m_vertexPoint[(k + 1) % n]});
  });
  std::sort(m_breaks.begin(), m_breaks.end());
  // The pieces between the side's ends and the points on it; a piece whose middle lies inside
  // the perimeter is kept.
  double from = 0;
  uint32_t first = kNone; // the point at `from`; kNone: the ground point a, not yet needed
  const auto piece = [&](double to, uint32_t last, bool atB) {
    const double mid = (std::clamp(from, 0.0, 1.0) + std::clamp(to, 0.0, 1.0)) / 2;
    if (m_perimeter.Inside(Lerp(A, B, mid))) {
      if (first == kNone) first = GroundPoint(a);
      if (last == kNone && atB) last = GroundPoint(b);
      if (first != last) m_pieces.push_back(geotin_LineSegment{first, last, marker});
    }
    from = to;
    first = last;
  };
  for (const Break &k : m_breaks) piece(k.t, k.point, false);
  piece(1, kNone, true);
}

void PerimeterCut::Run() {
  const size_t n = m_perimeter.Size();
  m_groundPoint.assign(m_ground.NumberOfPoints(), kNone);
  m_onSide.assign(n, {});
  // The perimeter's corners first, so that the points cut near one are it.
  m_vertexPoint.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const Corner &c = m_corners[k];
    m_vertexPoint[k] = c.groundPoint != kNone ? GroundPoint(c.groundPoint) : PointAt(c.at);
  }

  // The ground's sides, each once: those of the triangles that reach the perimeter's extents.
  std::unordered_set<uint64_t> breakLines, unlinked;
  for (uint32_t s = 0; s < m_ground.NumberOfLineSegments(); ++s)
    if (m_ground.NthSegment(s)->marker == geotin_MarkerBreakLine)
      breakLines.insert(geotin_PairKey(m_ground.NthSegment(s)->firstPoint, m_ground.NthSegment(s)->secondPoint));
  std::vector<char> edgeDone(m_ground.NumberOfEdges(), 0);
  const geo_nee &lo = m_perimeter.Lo(), &hi = m_perimeter.Hi();
  for (uint32_t t = 0; t < m_ground.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *m_ground.NthTriangle(t);
    if (tri.vertex[0] == kNone || (tri.flags & geotin_TriangleDeleted) || !geotin_Distinct(tri.vertex)) continue;
    geo_nee c[3];
    bool placeable = true;
    for (int k = 0; k < 3; ++k) {
      c[k] = geotin_Position(*m_ground.NthPoint(tri.vertex[k]));
      placeable = placeable && geo_in_coordinate_range(c[k].northing) && geo_in_coordinate_range(c[k].easting);
    }
    if (!placeable || std::max({c[0].northing, c[1].northing, c[2].northing}) < lo.northing - m_merge ||
        std::min({c[0].northing, c[1].northing, c[2].northing}) > hi.northing + m_merge ||
        std::max({c[0].easting, c[1].easting, c[2].easting}) < lo.easting - m_merge ||
        std::min({c[0].easting, c[1].easting, c[2].easting}) > hi.easting + m_merge)
      continue;
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = tri.vertex[k], b = tri.vertex[(k + 1) % 3], e = tri.edge[k];
      if (e < edgeDone.size() ? std::exchange(edgeDone[e], 1) : !unlinked.insert(geotin_PairKey(a, b)).second)
        continue;
      CutSide(a, b, breakLines.count(geotin_PairKey(a, b)) ? geotin_MarkerBreakLine : geotin_MarkerRegion);
    }
  }

  // The ring: each perimeter side from its vertex through the points on it in order.
  std::unordered_set<uint64_t> ringSides;
  for (size_t k = 0; k < n; ++k) {
    std::vector<Break> &on = m_onSide[k];
    on.push_back(Break{0, m_vertexPoint[k]});
    std::stable_sort(on.begin(), on.end());
    for (const Break &b : on)
      if (ring.empty() || ring.back() != b.point) ring.push_back(b.point);
  }
  while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
  for (size_t k = 0; k < ring.size(); ++k) ringSides.insert(geotin_PairKey(ring[k], ring[(k + 1) % ring.size()]));

  // The pieces, but those along the ring (its sides are segments already).
  segments.reserve(m_pieces.size());
  for (const geotin_LineSegment &s : m_pieces)
    if (!ringSides.count(geotin_PairKey(s.firstPoint, s.secondPoint))) segments.push_back(s);
  for (uint32_t s = 0; s < m_ground.NumberOfLineSegments(); ++s) {
    const geotin_LineSegment &held = *m_ground.NthSegment(s);
    if (held.marker != geotin_MarkerFree || held.firstPoint >= m_groundPoint.size() ||
        held.secondPoint >= m_groundPoint.size())
      continue;
    const uint32_t a = m_groundPoint[held.firstPoint], b = m_groundPoint[held.secondPoint];
    if (a != kNone && b != kNone && a != b) segments.push_back(geotin_LineSegment{a, b, geotin_MarkerFree});
  }
}

} // namespace

int CGeoCutFillTIN::PartialCutFillTIN(CGeoTIN *existing, CGeoPolyLine *perimeter, int /*insertBreakLines*/) {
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

  // The perimeter in plan: its vertices with a plan position (an unset one is passed over), none
  // repeated right after itself; one that is not finite or lies beyond the coordinate range
  // refuses the perimeter. Its elevations, marked or not, are not used: the cut takes the
  // ground's.
  std::unique_ptr<PlanRing> ring;
  std::vector<geo_nee> cutPoints;
  std::vector<geotin_LineSegment> cutSegments;
  std::vector<uint32_t> cutRing;
  try {
    std::vector<geo_nee> plan;
    geo_nee lo{1e308, 1e308, 0}, hi{-1e308, -1e308, 0};
    for (int i = 0; i < perimeter->GetSize(); ++i) {
      const geo_nee v = (*perimeter)[i].Grid();
      if (geo_is_null(v.northing) || geo_is_null(v.easting)) continue;
      if (!geo_in_coordinate_range(v.northing) || !geo_in_coordinate_range(v.easting)) return 0;
      plan.push_back(geo_nee{v.northing, v.easting, 0.0});
      lo = geo_nee{std::min(lo.northing, v.northing), std::min(lo.easting, v.easting), 0};
      hi = geo_nee{std::max(hi.northing, v.northing), std::max(hi.easting, v.easting), 0};
    }
    const double merge = MergeDistance(lo, hi);
    std::vector<Corner> corners;
    const auto elevation = [&](const geo_nee &at, uint32_t &triangle) {
      return SurfaceElevation(ground, at, nullptr, &triangle);
    };
    for (const geo_nee &v : plan) {
      const Corner c = SnapCorner(*existing, v, merge, elevation);
      if (corners.empty() || c.at.northing != corners.back().at.northing || c.at.easting != corners.back().at.easting)
        corners.push_back(c);
    }
    while (corners.size() > 1 && corners.back().at.northing == corners.front().at.northing &&
           corners.back().at.easting == corners.front().at.easting)
      corners.pop_back();
    // (Corners all on one line bound nothing.)
    bool bounds = false;
    for (size_t k = 2; k < corners.size() && !bounds; ++k)
      bounds = geo_plan_turn(corners[0].at, corners[1].at, corners[k].at) != 0;
    if (!bounds) return 0;
    plan.clear();
    for (const Corner &c : corners) plan.push_back(c.at);
    ring = std::make_unique<PlanRing>(std::move(plan));
    PerimeterCut cut(*existing, *ring, corners, merge);
    cut.Run();
    cutPoints.swap(cut.points);
    cutSegments.swap(cut.segments);
    cutRing.swap(cut.ring);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (cutRing.size() < 3) return 0;

  // The cut triangulated with the perimeter as its only region; of what it makes, the
  // triangles outside the perimeter or off the ground go, with the points no triangle keeps.
  Reset();
  const uint32_t count = static_cast<uint32_t>(cutPoints.size());
  if (!AddPoints(count, cutPoints.data(), nullptr, geotin_PointInUse) || m_numPoints != count) return 0;
  std::vector<geo_nee>().swap(cutPoints);
  // The ring's sides first: where the generator must leave out one of two segments that meet at
  // rounding distance, it keeps the one that comes first. The ring goes in as its sides alone,
  // without a region seed: the generator eats what lies outside them all the same, and a region
  // needs its seed only for attributes the triangulation does not ask for.
  for (size_t k = 0; k < cutRing.size(); ++k)
    if (!AddSegment(cutRing[k], cutRing[(k + 1) % cutRing.size()], geotin_MarkerRegion)) return 0;
  for (const geotin_LineSegment &s : cutSegments)
    if (!AddSegment(s.firstPoint, s.secondPoint, static_cast<geotin_SegmentMarker>(s.marker))) return 0;
  geotin_Error error = geotin_ErrorNone;
  if (!Triangulate(0x40, 0, 0, &error)) return 0;
  vrx_lib::vlVector<uint32_t> outside;
  try {
    for (uint32_t t = 0; t < m_numTriangles; ++t) {
      const geotin_Triangle &tri = m_triangles[t];
      if ((tri.flags & geotin_TriangleDeleted) || tri.vertex[0] == kNone) continue;
      const geotin_Point &a = m_points[tri.vertex[0]], &b = m_points[tri.vertex[1]], &c = m_points[tri.vertex[2]];
      const geo_nee centroid{(a.northing + b.northing + c.northing) / 3, (a.easting + b.easting + c.easting) / 3, 0};
      CGeoPoint probe(centroid);
      if (!ring->Inside(centroid) || ground.Triangle(probe) == kNone) outside.push_back(t);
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
