// The grid of crossings of the ground's cut to a perimeter (anysurface/PerimeterCutter.h): where
// the perimeter crosses itself (its loops), its sides filed in a grid of cells, whether a position
// lies inside it, and where it crosses the ground's sides.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "anysurface/PerimeterCutter.h"
#include "geometry/GeoFunctions.h"

namespace perimetercut {

namespace {

int Sign(double x) { return (x > 0) - (x < 0); }

} // namespace

// The ring split where it crosses itself into loops that only touch there: the two sides' ways
// on from each crossing are swapped, so that each loop turns away from the other at it. A
// loop's sides are the ring's, so that a position lies inside an odd number of loops where it
// lies inside the ring an odd number of times.
bool Cutter::SplitIntoLoops(const std::vector<geo_nee> &ring) {
  const uint32_t n = static_cast<uint32_t>(ring.size());
  CellGrid grid;
  for (uint64_t cells = n;; cells /= 4) {
    grid.Lay(m_lo, m_hi, cells);
    if (grid.File(n, 8 * uint64_t{n} + 64, [&](uint32_t k, auto &&cell) {
          grid.ForCellsOfSegment(ring[k], ring[(k + 1) % n], m_tol, cell);
        }) ||
        cells <= 1)
      break;
  }
  struct Cross {
    uint32_t side;
    double t;
    uint32_t id;
  };
  std::vector<Cross> crossings;
  std::vector<geo_nee> at;
  std::vector<uint32_t> seen(n, kNone);
  for (uint32_t i = 0; i < n; ++i) {
    const geo_nee &p = ring[i], &q = ring[(i + 1) % n];
    grid.ForCellsOfSegment(p, q, m_tol, [&](uint32_t c) {
      for (const uint32_t *j = grid.Begin(c); j != grid.End(c); ++j) {
        if (*j <= i + 1 || seen[*j] == i || (i == 0 && *j == n - 1)) continue;
        seen[*j] = i;
        const geo_nee &r = ring[*j], &s = ring[(*j + 1) % n];
        const double tr = geo_plan_turn(p, q, r), ts = geo_plan_turn(p, q, s), tp = geo_plan_turn(r, s, p),
                     tq = geo_plan_turn(r, s, q);
        if (Sign(tr) * Sign(ts) >= 0 || Sign(tp) * Sign(tq) >= 0) continue;
        const double ti = tp / (tp - tq), tj = tr / (tr - ts);
        const uint32_t id = static_cast<uint32_t>(at.size());
        at.push_back(Lerp(p, q, ti));
        crossings.push_back(Cross{i, ti, id});
        crossings.push_back(Cross{*j, tj, id});
      }
    });
  }
  std::sort(crossings.begin(), crossings.end(),
            [](const Cross &x, const Cross &y) { return x.side < y.side || (x.side == y.side && x.t < y.t); });
  // The corners in ring order with the crossings on each side; each crossing's two places.
  std::vector<std::pair<uint32_t, uint32_t>> places(at.size(), {kNone, kNone});
  m_corners.clear();
  m_corners.reserve(n + crossings.size());
  for (uint32_t i = 0, c = 0; i < n; ++i) {
    m_corners.emplace_back().at = ring[i];
    for (; c < crossings.size() && crossings[c].side == i; ++c) {
      auto &place = places[crossings[c].id];
      (place.first == kNone ? place.first : place.second) = static_cast<uint32_t>(m_corners.size());
      m_corners.emplace_back().at = at[crossings[c].id];
    }
  }
  const uint32_t m = static_cast<uint32_t>(m_corners.size());
  for (uint32_t k = 0; k < m; ++k) m_corners[k].next = k + 1 == m ? 0 : k + 1;
  for (const auto &[x, y] : places) std::swap(m_corners[x].next, m_corners[y].next);
  m_loops = 0;
  std::vector<char> done(m, 0);
  for (uint32_t k = 0; k < m; ++k) {
    if (done[k]) continue;
    for (uint32_t j = k; !done[j]; j = m_corners[j].next) {
      done[j] = 1;
      m_corners[j].loop = m_loops;
    }
    ++m_loops;
  }
  return true;
}

// Files the perimeter's sides (of the corners not gone) in the grid.
void Cutter::IndexPerimeter() {
  const uint32_t n = static_cast<uint32_t>(m_corners.size());
  uint32_t alive = 0;
  for (const Corner &c : m_corners) alive += !c.gone;
  for (uint64_t cells = alive;; cells /= 4) {
    m_grid.Lay(m_lo, m_hi, cells);
    if (m_grid.File(n, 8 * uint64_t{alive} + 64, [&](uint32_t k, auto &&cell) {
          if (!m_corners[k].gone) m_grid.ForCellsOfSegment(m_corners[k].at, m_corners[m_corners[k].next].at, m_tol, cell);
        }) ||
        cells <= 1)
      break;
  }
  m_seen.assign(n, 0);
  m_stamp = 0;
}

template <typename Visit> void Cutter::SidesNear(const geo_nee &a, const geo_nee &b, Visit &&visit) {
  if (++m_stamp == 0) {
    std::fill(m_seen.begin(), m_seen.end(), 0);
    m_stamp = 1;
  }
  m_grid.ForCellsOfSegment(a, b, m_tol, [&](uint32_t c) {
    for (const uint32_t *k = m_grid.Begin(c); k != m_grid.End(c); ++k)
      if (m_seen[*k] != m_stamp) {
        m_seen[*k] = m_stamp;
        visit(*k);
      }
  });
}

// Whether p lies inside the perimeter's loops (but `skipLoop`) an odd number of times: the sides
// that the ray from p towards increasing easting crosses (a side's lower northing included, its
// upper one left out), each counted in the cell where it crosses.
bool Cutter::InsidePerimeter(const geo_nee &p, uint32_t skipLoop) const {
  // (The corners may have moved by up to kCornerToPoint tolerances.)
  const double reach = kCornerToPoint * m_tol;
  if (!(p.northing >= m_lo.northing - reach && p.northing <= m_hi.northing + reach) || p.easting > m_hi.easting + reach)
    return false;
  const uint32_t row = m_grid.RowOf(p.northing), first = m_grid.ColumnOf(p.easting), cols = m_grid.Columns();
  bool inside = false;
  for (uint32_t col = first; col < cols; ++col) {
    const uint32_t cell = row * cols + col;
    for (const uint32_t *k = m_grid.Begin(cell); k != m_grid.End(cell); ++k) {
      const Corner &a = m_corners[*k], &c = m_corners[a.next];
      if (a.loop == skipLoop || (a.at.northing > p.northing) == (c.at.northing > p.northing)) continue;
      const double e = a.at.easting + (p.northing - a.at.northing) / (c.at.northing - a.at.northing) * (c.at.easting - a.at.easting);
      if (p.easting < e && m_grid.ColumnOf(e) == col) inside = !inside;
    }
  }
  return inside;
}

// Side `sid` of the ground cut where the perimeter's sides cross it, and each crossing and each
// ground point on a perimeter side put on that side. A ground point within a tolerance of a
// perimeter side's line, between its corners, lies on it (for every ground side from it alike,
// so that no side is cut beside it); a corner lies on the ground's side where LocateCorners put
// it, and else on the side of the side's line its position gives (so that every crossing the
// coordinates show is found). A crossing so lies at least a tolerance from the side's ends.
void Cutter::CutSide(uint32_t sid, const std::vector<uint32_t> &cornersOn) {
  const Side S = m_sides[sid];
  const geo_nee A = GroundAt(S.a), B = GroundAt(S.b);
  std::vector<Break> breaks;
  for (uint32_t k : cornersOn) breaks.push_back(Break{Along(A, B, m_corners[k].at), m_corners[k].point});
  const auto onThisSide = [&](const Location &loc) {
    return (loc.at == At::Side && loc.id == sid) || (loc.at == At::GroundPoint && (loc.id == S.a || loc.id == S.b));
  };
  const auto put = [&](uint32_t k, double s, uint32_t point, Location loc) { m_on.push_back(OnSide{k, s, point, loc}); };
  SidesNear(A, B, [&](uint32_t k) {
    const Corner &P = m_corners[k], &Q = m_corners[P.next];
    if (std::max(P.at.easting, Q.at.easting) < std::min(A.easting, B.easting) - m_tol ||
        std::min(P.at.easting, Q.at.easting) > std::max(A.easting, B.easting) + m_tol ||
        std::max(P.at.northing, Q.at.northing) < std::min(A.northing, B.northing) - m_tol ||
        std::min(P.at.northing, Q.at.northing) > std::max(A.northing, B.northing) + m_tol)
      return;
    const double lengthPQ = Length(P.at, Q.at);
    // (A ground point beyond the side's ends is on neither side of it only where it lies on
    // its line exactly: one just beyond a corner, a hair off its line, may still see the side
    // cross the ground's sides from it.)
    const auto fromPQ = [&](const geo_nee &g) {
      const double d = geo_plan_turn(P.at, Q.at, g) / lengthPQ, s = Along(P.at, Q.at, g);
      return std::fabs(d) <= m_tol && s >= 0 && s <= 1 ? 0.0 : d;
    };
    const double dA = fromPQ(A), dB = fromPQ(B);
    const int sP = onThisSide(P.loc) ? 0 : Sign(geo_plan_turn(A, B, P.at));
    const int sQ = onThisSide(Q.loc) ? 0 : Sign(geo_plan_turn(A, B, Q.at));
    if (Sign(dA) * Sign(dB) < 0 && sP * sQ < 0) {
      // (Neither end lies within a tolerance of the perimeter side: the crossing lies at least
      // as far from both.)
      const double t = dA / (dA - dB);
      const geo_nee x = Lerp(A, B, t);
      const uint32_t point = NewPoint(x);
      breaks.push_back(Break{t, point});
      put(k, Along(P.at, Q.at, x), point, Location{At::Side, sid});
      return;
    }
    // Ground points on the perimeter side (between its corners: a corner on one is that point).
    for (const auto &[d, g, G] : {std::tuple{dA, S.a, A}, std::tuple{dB, S.b, B}}) {
      if (d != 0) continue;
      const double s = Along(P.at, Q.at, G);
      if (s > 0 && s < 1 && !(P.loc.at == At::GroundPoint && P.loc.id == g) &&
          !(Q.loc.at == At::GroundPoint && Q.loc.id == g))
        put(k, s, GroundPoint(g), Location{At::GroundPoint, g});
    }
  });
  // Points on the side within a tolerance of each other are one (two perimeter sides that cross
  // it at one place, as a spike's do): the later stands for the earlier.
  std::sort(breaks.begin(), breaks.end());
  size_t kept = 0;
  for (const Break &b : breaks) {
    if (kept > 0) {
      const uint32_t last = breaks[kept - 1].point;
      if (last == b.point) continue;
      if (Length(m_points[last], m_points[b.point]) <= m_tol) {
        if (m_alias.size() < m_points.size()) m_alias.resize(m_points.size(), kNone);
        m_alias[b.point] = last;
        continue;
      }
    }
    breaks[kept++] = b;
  }
  breaks.resize(kept);
  m_sides[sid].first = static_cast<uint32_t>(m_breaks.size());
  m_sides[sid].count = static_cast<uint32_t>(breaks.size());
  m_breaks.insert(m_breaks.end(), breaks.begin(), breaks.end());
}

} // namespace perimetercut
