// The ground cut to a perimeter face by face.
//
// The perimeter is split where it crosses itself into loops that only touch, each turned so that
// what it bounds of the cut lies on its left. Every side of the ground's triangles near the
// perimeter is cut where a perimeter side crosses it; every perimeter side is cut where it
// crosses a ground side or runs through a ground point. The loops through those cuts are the
// rings; each piece of a ring between two cuts lies in one ground triangle, found from where its
// two ends lie (on a ground point, on a side, inside a face), not from its coordinates. In each
// triangle the ring's pieces form chains from its outline to its outline; the pieces of the
// triangle inside the perimeter are the polygons that run along a chain and then along the
// outline to the next chain (the chains' ends in order round the outline), and each polygon is
// cut into triangles by its ears. A triangle that no ring enters lies inside or outside as a
// whole. All positions the decisions read are the ground's points and the perimeter's corners,
// so that two triangles that share a side cut it alike.
//
// The steps are defined in three files (anysurface/PerimeterCutter.h lists them): this one, the
// grid of crossings and the cut of one face.
#include "anysurface/PerimeterCut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "anysurface/PerimeterCutter.h"
#include "foundation/GeoConstants.h"
#include "foundation/GeoCoordinates.h"
#include "geometry/GeoFunctions.h"
#include "surfaces/PlanPointHash.h"

namespace perimetercut {

namespace {

bool SamePlace(const geo_nee &a, const geo_nee &b) { return a.northing == b.northing && a.easting == b.easting; }

// The distance within which the cut takes a point to lie on a line: a little over the rounding of
// the coordinates (1e-14 of the largest: some 60 nanometres at national grid coordinates, 0.25
// micrometres at E 24.5e6), no less than a nanometre.
double Tolerance(const geo_nee &lo, const geo_nee &hi) {
  const double largest = std::max({1.0, std::fabs(lo.northing), std::fabs(lo.easting), std::fabs(hi.northing),
                                   std::fabs(hi.easting)});
  return std::max(1e-9, 1e-14 * largest);
}

struct PlaceHash {
  size_t operator()(const std::pair<double, double> &p) const {
    uint64_t x = std::bit_cast<uint64_t>(p.first + 0.0) * 0x9E3779B97F4A7C15ull ^ std::bit_cast<uint64_t>(p.second + 0.0);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(x ^ (x >> 31));
  }
};

// (Points off the ground are never the same.)
bool SameRingPoint(const RingPoint &x, const RingPoint &y) { return x.point != kNone && x.point == y.point; }

// The ring from `first` on without a point twice in a row and without spikes (a point, another,
// the first again: the way out and back bounds nothing), round its end too; nothing where fewer
// than three points are left.
template <typename Point, typename Same> void Untangle(std::vector<Point> &ring, size_t first, Same &&same) {
  size_t n = first;
  for (size_t i = first; i < ring.size(); ++i) {
    ring[n++] = ring[i];
    for (;;) {
      if (n - first >= 2 && same(ring[n - 1], ring[n - 2])) {
        --n;
      } else if (n - first >= 3 && same(ring[n - 1], ring[n - 3])) {
        n -= 2;
      } else {
        break;
      }
    }
  }
  ring.resize(n);
  for (bool changed = true; changed && ring.size() - first >= 3;) {
    changed = true;
    const size_t last = ring.size() - 1;
    if (same(ring[last], ring[first])) {
      ring.pop_back();
    } else if (same(ring[last - 1], ring[first])) {
      ring.resize(last - 1);
    } else if (same(ring[last], ring[first + 1])) {
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(first), ring.begin() + static_cast<std::ptrdiff_t>(first) + 2);
    } else {
      changed = false;
    }
  }
  if (ring.size() - first < 3) ring.resize(first);
}

} // namespace

bool Cutter::Run(const std::vector<geo_nee> &perimeter) {
  // The corners, none repeated right after itself, no spike (a corner, another, the first
  // again), and something to bound.
  std::vector<geo_nee> ring;
  for (const geo_nee &p : perimeter) ring.push_back(geo_nee{p.northing, p.easting, 0});
  Untangle(ring, 0, SamePlace);
  bool bounds = false;
  for (size_t k = 2; k < ring.size() && !bounds; ++k) bounds = geo_plan_turn(ring[0], ring[1], ring[k]) != 0;
  if (!bounds) return false;
  m_lo = m_hi = ring[0];
  for (const geo_nee &p : ring) {
    m_lo.northing = std::min(m_lo.northing, p.northing);
    m_lo.easting = std::min(m_lo.easting, p.easting);
    m_hi.northing = std::max(m_hi.northing, p.northing);
    m_hi.easting = std::max(m_hi.easting, p.easting);
  }
  m_tol = Tolerance(m_lo, m_hi);

  if (!SplitIntoLoops(ring)) return false;
  std::vector<geo_nee>().swap(ring);
  FindFaces();
  m_groundPoint.assign(m_ground.NumberOfPoints(), kNone);
  LocateCorners();
  if (!OrientLoops()) return false;

  // The sides cut by the perimeter, with the corners that lie on them.
  std::vector<std::pair<uint32_t, uint32_t>> cornersOnSides;
  for (uint32_t k = 0; k < m_corners.size(); ++k)
    if (!m_corners[k].gone && m_corners[k].loc.at == At::Side) cornersOnSides.push_back({m_corners[k].loc.id, k});
  std::sort(cornersOnSides.begin(), cornersOnSides.end());
  cornersOnSides.erase(std::unique(cornersOnSides.begin(), cornersOnSides.end(),
                                   [&](const auto &x, const auto &y) {
                                     return x.first == y.first && m_corners[x.second].point == m_corners[y.second].point;
                                   }),
                       cornersOnSides.end());
  std::vector<uint32_t> on;
  for (size_t s = 0, c = 0; s < m_sides.size(); ++s) {
    on.clear();
    for (; c < cornersOnSides.size() && cornersOnSides[c].first == s; ++c) on.push_back(cornersOnSides[c].second);
    CutSide(static_cast<uint32_t>(s), on);
  }
  MakeRings();

  // Each ring piece to the face it lies in; the pieces of each face together.
  m_owner.assign(m_ring.size(), kNone);
  std::vector<std::pair<uint32_t, uint32_t>> byFace;
  for (uint32_t i = 0; i < m_ring.size(); ++i) {
    m_owner[i] = Owner(m_ring[i], m_ring[NextPiece(i)]);
    if (m_owner[i] != kNone) byFace.push_back({m_owner[i], i});
  }
  std::sort(byFace.begin(), byFace.end());
  std::vector<uint32_t> pieces(byFace.size());
  for (size_t k = 0; k < byFace.size(); ++k) pieces[k] = byFace[k].second;
  FloodFaces(byFace);
  for (uint32_t f = 0, k = 0; f < m_faces.size(); ++f) {
    const uint32_t first = k;
    while (k < byFace.size() && byFace[k].first == f) ++k;
    CutFace(f, pieces.data() + first, pieces.data() + k);
  }
  Output();
  return true;
}

uint32_t Cutter::SideOf(uint32_t a, uint32_t b, uint32_t edge, uint32_t face) {
  uint32_t *slot = nullptr;
  if (edge < m_sideOfEdge.size()) {
    const geotin_Edge &e = *m_ground.NthEdge(edge);
    if ((e.firstPoint == a && e.secondPoint == b) || (e.firstPoint == b && e.secondPoint == a)) slot = &m_sideOfEdge[edge];
  }
  if (!slot) slot = &m_sideOfPair.try_emplace(geotin_PairKey(a, b), kNone).first->second;
  if (*slot == kNone) {
    if (m_sides.size() >= kNone - 1) throw std::bad_alloc();
    *slot = static_cast<uint32_t>(m_sides.size());
    m_sides.push_back(Side{a, b});
  }
  Side &s = m_sides[*slot];
  if (s.face[0] == kNone)
    s.face[0] = face;
  else if (s.face[1] == kNone)
    s.face[1] = face;
  return *slot;
}

// The ground's triangles that reach the perimeter's extents (valid, not deleted, on three points
// that are placeable and not on one line), each anticlockwise, and their sides.
void Cutter::FindFaces() {
  const double reach = kCornerToPoint * m_tol;
  m_sideOfEdge.assign(m_ground.NumberOfEdges(), kNone);
  for (uint32_t t = 0; t < m_ground.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *m_ground.NthTriangle(t);
    if (tri.vertex[0] == kNone || (tri.flags & geotin_TriangleDeleted) || !geotin_Distinct(tri.vertex)) continue;
    geo_nee c[3];
    bool placeable = true;
    for (int k = 0; k < 3; ++k) {
      c[k] = GroundAt(tri.vertex[k]);
      placeable = placeable && geo_in_coordinate_range(c[k].northing) && geo_in_coordinate_range(c[k].easting);
    }
    if (!placeable || std::max({c[0].northing, c[1].northing, c[2].northing}) < m_lo.northing - reach ||
        std::min({c[0].northing, c[1].northing, c[2].northing}) > m_hi.northing + reach ||
        std::max({c[0].easting, c[1].easting, c[2].easting}) < m_lo.easting - reach ||
        std::min({c[0].easting, c[1].easting, c[2].easting}) > m_hi.easting + reach)
      continue;
    const double turn = geo_plan_turn(c[0], c[1], c[2]);
    if (turn == 0) continue;
    if (m_faces.size() >= kNone - 1) throw std::bad_alloc();
    const uint32_t f = static_cast<uint32_t>(m_faces.size());
    // Anticlockwise: the corners 0 2 1 where they turn right; each side keeps its edge.
    const int order[3] = {0, turn > 0 ? 1 : 2, turn > 0 ? 2 : 1};
    Face face{};
    for (int k = 0; k < 3; ++k) face.v[k] = tri.vertex[order[k]];
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = face.v[k], b = face.v[(k + 1) % 3];
      // The triangle's edge k joins its vertices k and k + 1.
      uint32_t edge = kNone;
      for (int j = 0; j < 3; ++j)
        if ((tri.vertex[j] == a && tri.vertex[(j + 1) % 3] == b) || (tri.vertex[j] == b && tri.vertex[(j + 1) % 3] == a))
          edge = tri.edge[j];
      face.side[k] = SideOf(a, b, edge, f);
    }
    m_faces.push_back(face);
  }
  // The ground's break lines.
  std::unordered_set<uint64_t> breakLines;
  for (uint32_t s = 0; s < m_ground.NumberOfLineSegments(); ++s)
    if (m_ground.NthSegment(s)->marker == geotin_MarkerBreakLine)
      breakLines.insert(geotin_PairKey(m_ground.NthSegment(s)->firstPoint, m_ground.NthSegment(s)->secondPoint));
  if (!breakLines.empty())
    for (Side &s : m_sides) s.breakLine = breakLines.count(geotin_PairKey(s.a, s.b)) != 0;
}

// Each corner where it lies on the ground: on a ground point within kCornerToPoint tolerances,
// else on a side within a tolerance (moved onto it), else inside a face, else off the ground;
// then its point, one for each place.
void Cutter::LocateCorners() {
  const uint32_t n = static_cast<uint32_t>(m_corners.size());
  CellGrid grid;
  grid.Lay(m_lo, m_hi, n);
  grid.File(n, ~uint64_t{0}, [&](uint32_t k, auto &&cell) { grid.ForCellsOfBox(m_corners[k].at, m_corners[k].at, cell); });
  struct Best {
    int rank = 0; // 3 ground point, 2 side, 1 face, 0 off
    double distance = HUGE_VAL;
    Location loc;
  };
  std::vector<Best> best(n);
  const double reach = kCornerToPoint * m_tol;
  for (uint32_t f = 0; f < m_faces.size(); ++f) {
    const Face &face = m_faces[f];
    const geo_nee c[3] = {GroundAt(face.v[0]), GroundAt(face.v[1]), GroundAt(face.v[2])};
    const geo_nee lo{std::min({c[0].northing, c[1].northing, c[2].northing}) - reach,
                     std::min({c[0].easting, c[1].easting, c[2].easting}) - reach, 0};
    const geo_nee hi{std::max({c[0].northing, c[1].northing, c[2].northing}) + reach,
                     std::max({c[0].easting, c[1].easting, c[2].easting}) + reach, 0};
    grid.ForCellsOfBox(lo, hi, [&](uint32_t cell) {
      for (const uint32_t *k = grid.Begin(cell); k != grid.End(cell); ++k) {
        const geo_nee &p = m_corners[*k].at;
        if (p.northing < lo.northing || p.northing > hi.northing || p.easting < lo.easting || p.easting > hi.easting)
          continue;
        Best &b = best[*k];
        bool inside = true;
        for (int j = 0; j < 3; ++j) {
          const double d = Length(c[j], p);
          if (d <= reach && (b.rank < 3 || d < b.distance)) b = Best{3, d, Location{At::GroundPoint, face.v[j]}};
          const geo_nee &a = c[j], &e = c[(j + 1) % 3];
          const double side = geo_plan_turn(a, e, p) / Length(a, e), u = Along(a, e, p);
          inside = inside && side > m_tol;
          if (std::fabs(side) <= m_tol && u > 0 && u < 1 && b.rank <= 2 && (b.rank < 2 || std::fabs(side) < b.distance))
            b = Best{2, std::fabs(side), Location{At::Side, face.side[j]}};
        }
        if (inside && b.rank < 1) b = Best{1, 0, Location{At::Face, f}};
      }
    });
  }
  std::unordered_map<std::pair<double, double>, uint32_t, PlaceHash> pointAt;
  for (uint32_t k = 0; k < n; ++k) {
    Corner &c = m_corners[k];
    c.loc = best[k].loc;
    switch (c.loc.at) {
    case At::GroundPoint:
      c.at = GroundAt(c.loc.id);
      c.point = GroundPoint(c.loc.id);
      continue;
    case At::Side: {
      const Side &s = m_sides[c.loc.id];
      const geo_nee a = GroundAt(s.a), b = GroundAt(s.b);
      c.at = Lerp(a, b, std::clamp(Along(a, b, c.at), 0.0, 1.0));
      break;
    }
    case At::Face:
      c.at.elevation = FaceElevation(m_faces[c.loc.id], c.at);
      break;
    case At::Off:
      continue;
    }
    const auto [it, added] = pointAt.try_emplace({c.at.northing, c.at.easting}, kNone);
    if (added) it->second = NewPoint(c.at);
    c.point = it->second;
  }
}

// The loops as the corners' places left them: corners at one place one after the other made
// one, loops that bound nothing dropped, and each turned so that what it bounds of the cut lies
// on its left: anticlockwise where it lies inside an even number of the other loops, else
// clockwise (a loop inside another bounds a hole in it). False where no loop is left.
bool Cutter::OrientLoops() {
  const uint32_t n = static_cast<uint32_t>(m_corners.size());
  std::vector<uint32_t> firstOf(m_loops, kNone);
  for (uint32_t k = 0; k < n; ++k)
    if (firstOf[m_corners[k].loop] == kNone) firstOf[m_corners[k].loop] = k;
  std::vector<uint32_t> order;
  std::vector<double> area(m_loops, 0);
  for (uint32_t l = 0; l < m_loops; ++l) {
    // Corners at one place: the later goes.
    uint32_t k = firstOf[l];
    for (uint64_t steps = 0; steps <= 3 * uint64_t{n}; ++steps) {
      const uint32_t next = m_corners[k].next;
      if (next == k) break;
      if (SamePlace(m_corners[k].at, m_corners[next].at)) {
        m_corners[k].next = m_corners[next].next;
        m_corners[next].gone = true;
        if (next == firstOf[l]) firstOf[l] = k;
        continue;
      }
      k = next;
      if (k == firstOf[l]) break;
    }
    order.clear();
    k = firstOf[l];
    do {
      order.push_back(k);
      k = m_corners[k].next;
    } while (k != firstOf[l] && order.size() <= n);
    for (size_t j = 1; j + 1 < order.size(); ++j)
      area[l] += geo_plan_turn(m_corners[order[0]].at, m_corners[order[j]].at, m_corners[order[j + 1]].at);
    if (order.size() < 3 || area[l] == 0)
      for (uint32_t c : order) m_corners[c].gone = true;
  }
  bool any = false;
  for (const Corner &c : m_corners) any = any || !c.gone;
  if (!any) return false;
  IndexPerimeter();
  // How many loops hold each: from the middle of its longest side (all looked at before any is
  // turned, while the grid holds the sides as they run).
  std::vector<char> turn(m_loops, 0);
  for (uint32_t l = 0; l < m_loops; ++l) {
    const uint32_t start = firstOf[l];
    if (m_corners[start].gone) continue;
    uint32_t longest = start, k = start;
    do {
      if (Length(m_corners[k].at, m_corners[m_corners[k].next].at) >
          Length(m_corners[longest].at, m_corners[m_corners[longest].next].at))
        longest = k;
      k = m_corners[k].next;
    } while (k != start);
    const bool held =
        m_loops > 1 && InsidePerimeter(Lerp(m_corners[longest].at, m_corners[m_corners[longest].next].at, 0.5), l);
    turn[l] = (area[l] > 0) == held;
  }
  // Turned: each corner's side now runs to the corner before it.
  bool turned = false;
  for (uint32_t l = 0; l < m_loops; ++l) {
    if (!turn[l]) continue;
    order.clear();
    uint32_t k = firstOf[l];
    do {
      order.push_back(k);
      k = m_corners[k].next;
    } while (k != firstOf[l]);
    for (size_t j = 0; j < order.size(); ++j) m_corners[order[j]].next = order[(j + order.size() - 1) % order.size()];
    turned = true;
  }
  if (turned) IndexPerimeter();
  return true;
}

// The rings: each loop from corner to corner through the points on its sides in order.
void Cutter::MakeRings() {
  std::sort(m_on.begin(), m_on.end(), [](const OnSide &x, const OnSide &y) {
    return x.side < y.side || (x.side == y.side && (x.s < y.s || (x.s == y.s && x.point < y.point)));
  });
  std::vector<uint32_t> onFirst(m_corners.size() + 1, 0);
  for (const OnSide &o : m_on) ++onFirst[o.side + 1];
  for (size_t k = 0; k < m_corners.size(); ++k) onFirst[k + 1] += onFirst[k];
  std::vector<char> done(m_corners.size(), 0);
  for (uint32_t start = 0; start < m_corners.size(); ++start) {
    if (m_corners[start].gone || done[start]) continue;
    const uint32_t first = static_cast<uint32_t>(m_ring.size());
    const auto add = [&](uint32_t point, Location loc) {
      if (m_ring.size() > first && point != kNone && m_ring.back().point == point) return;
      m_ring.push_back(RingPoint{point, loc});
    };
    uint32_t k = start;
    do {
      done[k] = 1;
      add(Alias(m_corners[k].point), m_corners[k].loc);
      for (uint32_t o = onFirst[k]; o < onFirst[k + 1]; ++o) add(Alias(m_on[o].point), m_on[o].loc);
      k = m_corners[k].next;
    } while (k != start);
    Untangle(m_ring, first, SameRingPoint);
    if (m_ring.size() == first) continue;
    const uint32_t loop = static_cast<uint32_t>(m_loopStart.size());
    m_loopStart.push_back(first);
    m_loopEnd.push_back(static_cast<uint32_t>(m_ring.size()));
    m_pieceLoop.resize(m_ring.size(), loop);
  }
  // The faces at the ground points the rings run through.
  m_fanSlot.assign(m_ground.NumberOfPoints(), kNone);
  uint32_t slots = 0;
  for (const RingPoint &r : m_ring)
    if (r.loc.at == At::GroundPoint && m_fanSlot[r.loc.id] == kNone) m_fanSlot[r.loc.id] = slots++;
  m_fanStart.assign(size_t{slots} + 1, 0);
  for (const Face &f : m_faces)
    for (uint32_t v : f.v)
      if (m_fanSlot[v] != kNone) ++m_fanStart[m_fanSlot[v] + 1];
  for (uint32_t s = 0; s < slots; ++s) m_fanStart[s + 1] += m_fanStart[s];
  m_fan.resize(m_fanStart[slots]);
  std::vector<uint32_t> fill(m_fanStart.begin(), m_fanStart.end() - 1);
  for (uint32_t f = 0; f < m_faces.size(); ++f)
    for (uint32_t v : m_faces[f].v)
      if (m_fanSlot[v] != kNone) m_fan[fill[m_fanSlot[v]]++] = f;

  // A ring piece along a side runs through the points the perimeter cuts the side at between
  // its ends (where the perimeter touches itself there), so that it is made of the side's own
  // pieces.
  std::vector<RingPoint> rings;
  std::vector<uint32_t> starts, ends;
  for (uint32_t loop = 0; loop < m_loopStart.size(); ++loop) {
    starts.push_back(static_cast<uint32_t>(rings.size()));
    for (uint32_t i = m_loopStart[loop]; i < m_loopEnd[loop]; ++i) {
      const RingPoint &x = m_ring[i], &y = m_ring[NextPiece(i)];
      rings.push_back(x);
      const uint32_t side = x.point != kNone && y.point != kNone ? CommonSide(x.loc, y.loc) : kNone;
      if (side == kNone || m_sides[side].count == 0) continue;
      const Side &s = m_sides[side];
      const double tx = SideParameter(x.loc, side, x.point), ty = SideParameter(y.loc, side, y.point);
      const auto between = [&](uint32_t j) {
        const Break &b = m_breaks[s.first + j];
        return b.point != x.point && b.point != y.point && (tx < ty ? b.t > tx && b.t < ty : b.t < tx && b.t > ty);
      };
      if (tx < ty) {
        for (uint32_t j = 0; j < s.count; ++j)
          if (between(j)) rings.push_back(RingPoint{m_breaks[s.first + j].point, Location{At::Side, side}});
      } else {
        for (uint32_t j = s.count; j-- > 0;)
          if (between(j)) rings.push_back(RingPoint{m_breaks[s.first + j].point, Location{At::Side, side}});
      }
    }
    // (A side run along one way and back makes a spike now.)
    Untangle(rings, starts.back(), SameRingPoint);
    if (rings.size() == starts.back())
      starts.pop_back();
    else
      ends.push_back(static_cast<uint32_t>(rings.size()));
  }
  if (rings.size() != m_ring.size() || starts.size() != m_loopStart.size()) {
    m_ring.swap(rings);
    m_loopStart.swap(starts);
    m_loopEnd.swap(ends);
    m_pieceLoop.clear();
    for (uint32_t loop = 0; loop < m_loopStart.size(); ++loop) m_pieceLoop.resize(m_loopEnd[loop], loop);
  }
}

const std::vector<uint32_t> &Cutter::FacesAt(const Location &loc, std::vector<uint32_t> &scratch) const {
  scratch.clear();
  switch (loc.at) {
  case At::Face:
    scratch.push_back(loc.id);
    break;
  case At::Side:
    for (uint32_t f : m_sides[loc.id].face)
      if (f != kNone) scratch.push_back(f);
    break;
  case At::GroundPoint: {
    const uint32_t slot = m_fanSlot[loc.id];
    if (slot != kNone) scratch.assign(m_fan.begin() + m_fanStart[slot], m_fan.begin() + m_fanStart[slot + 1]);
    break;
  }
  case At::Off:
    break;
  }
  return scratch;
}

// The side that both places lie on (a point on it or one of its ends), else none.
uint32_t Cutter::CommonSide(const Location &x, const Location &y) const {
  const auto ends = [&](uint32_t s, uint32_t g) { return m_sides[s].a == g || m_sides[s].b == g; };
  if (x.at == At::Side && y.at == At::Side) return x.id == y.id ? x.id : kNone;
  if (x.at == At::Side && y.at == At::GroundPoint) return ends(x.id, y.id) ? x.id : kNone;
  if (x.at == At::GroundPoint && y.at == At::Side) return ends(y.id, x.id) ? y.id : kNone;
  if (x.at == At::GroundPoint && y.at == At::GroundPoint && m_fanSlot[x.id] != kNone) {
    const uint32_t slot = m_fanSlot[x.id];
    for (uint32_t j = m_fanStart[slot]; j < m_fanStart[slot + 1]; ++j)
      for (uint32_t s : m_faces[m_fan[j]].side)
        if ((m_sides[s].a == x.id && m_sides[s].b == y.id) || (m_sides[s].a == y.id && m_sides[s].b == x.id)) return s;
  }
  return kNone;
}

double Cutter::SideParameter(const Location &x, uint32_t side, uint32_t point) const {
  const Side &s = m_sides[side];
  if (x.at == At::GroundPoint) return x.id == s.a ? 0.0 : 1.0;
  return Along(GroundAt(s.a), GroundAt(s.b), m_points[point]);
}

// The face a ring piece from x to y lies in, from where its ends lie: a face either end lies in,
// the one face both ends' places share, or, for a piece along a side, the face on its left (what
// the piece bounds lies there). None off the ground.
uint32_t Cutter::Owner(const RingPoint &x, const RingPoint &y) {
  if (x.point == kNone || y.point == kNone || x.point == y.point) return kNone;
  const uint32_t side = CommonSide(x.loc, y.loc);
  if (side != kNone) {
    const double tx = SideParameter(x.loc, side, x.point), ty = SideParameter(y.loc, side, y.point);
    if (tx == ty) return kNone;
    const uint32_t from = tx < ty ? m_sides[side].a : m_sides[side].b;
    for (uint32_t f : m_sides[side].face)
      if (f != kNone)
        for (int k = 0; k < 3; ++k)
          if (m_faces[f].side[k] == side && m_faces[f].v[k] == from) return f;
    return kNone;
  }
  std::vector<uint32_t> &fx = m_facesX, &fy = m_facesY;
  FacesAt(x.loc, fx);
  FacesAt(y.loc, fy);
  uint32_t common = kNone, count = 0;
  for (uint32_t f : fx)
    if (std::find(fy.begin(), fy.end(), f) != fy.end()) common = f, ++count;
  if (count == 1) return common;
  if (fx.empty() || fy.empty()) return kNone;
  // The places disagree (a crossing the coordinates could not show): the face of either end that
  // holds the piece's middle best.
  const geo_nee mid = Lerp(m_points[x.point], m_points[y.point], 0.5);
  double most = -HUGE_VAL;
  uint32_t best = kNone;
  for (const auto *list : {&fx, &fy})
    for (uint32_t f : *list) {
      const Face &face = m_faces[f];
      double least = HUGE_VAL;
      for (int k = 0; k < 3; ++k) {
        const geo_nee a = GroundAt(face.v[k]), b = GroundAt(face.v[(k + 1) % 3]);
        least = std::min(least, geo_plan_turn(a, b, mid) / Length(a, b));
      }
      if (least > most) most = least, best = f;
    }
  return most >= -m_tol ? best : kNone;
}

// Whether each face that no ring piece lies in lies inside: faces that share a side the
// perimeter does not cut lie alike, so one position a run of them is looked at.
void Cutter::FloodFaces(const std::vector<std::pair<uint32_t, uint32_t>> &byFace) {
  m_inside.assign(m_faces.size(), 3);
  for (const auto &piece : byFace) m_inside[piece.first] = 2;
  std::vector<uint32_t> stack;
  for (uint32_t f = 0; f < m_faces.size(); ++f) {
    if (m_inside[f] != 3) continue;
    m_inside[f] = InsidePerimeter(Centroid(m_faces[f]), kNone) ? 1 : 0;
    stack.push_back(f);
    while (!stack.empty()) {
      const uint32_t g = stack.back();
      stack.pop_back();
      for (uint32_t side : m_faces[g].side) {
        const Side &s = m_sides[side];
        const uint32_t other = s.face[0] == g ? s.face[1] : s.face[0];
        if (s.count == 0 && other != kNone && m_inside[other] == 3) {
          m_inside[other] = m_inside[f];
          stack.push_back(other);
        }
      }
    }
  }
}

// The triangles' points in the order they first use them, one a plan position; the ground's
// break lines along the triangles' sides, but along the rings; its held-back segments between
// points kept.
void Cutter::Output() {
  std::vector<uint32_t> map(m_points.size(), kNone);
  const double area = (m_hi.northing - m_lo.northing) * (m_hi.easting - m_lo.easting);
  PlanPointHash at(std::max(1e-6, std::sqrt(area / static_cast<double>(std::max<size_t>(1, m_points.size())))),
                   m_lo.easting, m_lo.northing);
  at.Reserve(m_points.size());
  m_out.points.clear();
  m_out.triangles.clear();
  m_out.segments.clear();
  for (size_t t = 0; t + 2 < m_triangles.size(); t += 3) {
    uint32_t v[3];
    for (int k = 0; k < 3; ++k) {
      uint32_t &to = map[m_triangles[t + k]];
      if (to == kNone) {
        const geo_nee &p = m_points[m_triangles[t + k]];
        to = at.AddUnlessExact(static_cast<uint32_t>(m_out.points.size()), p.northing, p.easting);
        if (to == kNone) {
          to = static_cast<uint32_t>(m_out.points.size());
          m_out.points.push_back(p);
        }
      }
      v[k] = to;
    }
    if (geotin_Distinct(v)) m_out.triangles.insert(m_out.triangles.end(), v, v + 3);
  }
  std::vector<uint32_t>().swap(m_triangles);

  // Break lines: the pieces of a break line's side between its points that are sides of the
  // triangles, but those along the rings (the cut's boundary).
  std::unordered_set<uint64_t> ringSides, candidates;
  for (uint32_t i = 0; i < m_ring.size(); ++i) {
    const uint32_t a = m_ring[i].point, b = m_ring[NextPiece(i)].point;
    if (a != kNone && b != kNone) ringSides.insert(geotin_PairKey(a, b));
  }
  std::vector<std::pair<uint32_t, uint32_t>> pieces;
  for (const Side &s : m_sides) {
    if (!s.breakLine) continue;
    uint32_t from = m_groundPoint[s.a];
    for (uint32_t j = 0; j <= s.count; ++j) {
      const uint32_t to = j < s.count ? m_breaks[s.first + j].point : m_groundPoint[s.b];
      if (from != kNone && to != kNone && map[from] != kNone && map[to] != kNone && map[from] != map[to] &&
          !ringSides.count(geotin_PairKey(from, to))) {
        pieces.push_back({map[from], map[to]});
        candidates.insert(geotin_PairKey(map[from], map[to]));
      }
      from = to;
    }
  }
  if (!candidates.empty()) {
    std::unordered_set<uint64_t> found;
    for (size_t t = 0; t < m_out.triangles.size(); t += 3)
      for (int k = 0; k < 3; ++k) {
        const uint64_t key = geotin_PairKey(m_out.triangles[t + k], m_out.triangles[t + (k + 1) % 3]);
        if (candidates.count(key)) found.insert(key);
      }
    for (const auto &[a, b] : pieces)
      if (found.count(geotin_PairKey(a, b))) m_out.segments.push_back(geotin_LineSegment{a, b, geotin_MarkerBreakLine});
  }
  for (uint32_t s = 0; s < m_ground.NumberOfLineSegments(); ++s) {
    const geotin_LineSegment &held = *m_ground.NthSegment(s);
    if (held.marker != geotin_MarkerFree || held.firstPoint >= m_groundPoint.size() ||
        held.secondPoint >= m_groundPoint.size())
      continue;
    const uint32_t a = m_groundPoint[held.firstPoint], b = m_groundPoint[held.secondPoint];
    if (a == kNone || b == kNone || map[a] == kNone || map[b] == kNone || map[a] == map[b]) continue;
    m_out.segments.push_back(geotin_LineSegment{map[a], map[b], geotin_MarkerFree});
  }
}

} // namespace perimetercut

bool CutGroundToPerimeter(const CGeoTIN &ground, const std::vector<geo_nee> &perimeter, PerimeterCutResult &out) {
  out = PerimeterCutResult{};
  perimetercut::Cutter cutter(ground, out);
  return cutter.Run(perimeter);
}
