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
#include "anysurface/PerimeterCut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "foundation/GeoCoordinates.h"
#include "geometry/GeoFunctions.h"
#include "platform/Debug.h"
#include "surfaces/PlanPointHash.h"

namespace {

constexpr uint32_t kNone = geo_no_index;

// A corner within kCornerToPoint tolerances of a ground point is that point.
constexpr double kCornerToPoint = 4;

int Sign(double x) { return (x > 0) - (x < 0); }
double Length(const geo_nee &a, const geo_nee &b) { return std::hypot(b.easting - a.easting, b.northing - a.northing); }
// Where the projection of p falls along a -> b (a != b): 0 at a, 1 at b.
double Along(const geo_nee &a, const geo_nee &b, const geo_nee &p) {
  const double dE = b.easting - a.easting, dN = b.northing - a.northing;
  return ((p.easting - a.easting) * dE + (p.northing - a.northing) * dN) / (dE * dE + dN * dN);
}
// The point at t along a -> b, its elevation on the straight line between theirs.
geo_nee Lerp(const geo_nee &a, const geo_nee &b, double t) {
  return geo_nee{a.northing + t * (b.northing - a.northing), a.easting + t * (b.easting - a.easting),
                 a.elevation + t * (b.elevation - a.elevation)};
}
bool SamePlace(const geo_nee &a, const geo_nee &b) { return a.northing == b.northing && a.easting == b.easting; }
// The angle from the direction (ue, un) anticlockwise to (ve, vn), in [0, 2 pi).
double AngleFrom(double ue, double un, double ve, double vn) {
  const double a = std::atan2(ue * vn - un * ve, ue * ve + un * vn);
  return a < 0 ? a + 2 * geo_pi : a;
}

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

// ---------------------------------------------------------------------------------------------
// A grid of cells over a rectangle, each cell listing the items filed in it.

class CellGrid {
public:
  // About `cells` cells over lo .. hi, about square.
  void Lay(const geo_nee &lo, const geo_nee &hi, uint64_t cells) {
    m_lo = lo;
    const double w = hi.easting - lo.easting, h = hi.northing - lo.northing;
    cells = std::clamp<uint64_t>(cells, 1, uint64_t{1} << 22);
    uint64_t cols = 1, rows = 1;
    if (w > 0 && h > 0) {
      const double c = std::sqrt(static_cast<double>(cells) * w / h);
      cols = static_cast<uint64_t>(std::clamp(std::llround(c), 1ll, static_cast<long long>(cells)));
      rows = std::max<uint64_t>(1, cells / cols);
    } else if (w > 0) {
      cols = cells;
    } else if (h > 0) {
      rows = cells;
    }
    m_cols = static_cast<uint32_t>(cols);
    m_rows = static_cast<uint32_t>(rows);
    m_scaleE = w > 0 ? m_cols / w : 0;
    m_scaleN = h > 0 ? m_rows / h : 0;
  }

  uint32_t Cells() const { return m_cols * m_rows; }
  uint32_t Columns() const { return m_cols; }
  uint32_t ColumnOf(double e) const { return Clamp((e - m_lo.easting) * m_scaleE, m_cols); }
  uint32_t RowOf(double n) const { return Clamp((n - m_lo.northing) * m_scaleN, m_rows); }

  // Calls cell(c) once for each cell that the segment a b, widened by m, reaches.
  template <typename Cell> void ForCellsOfSegment(const geo_nee &a, const geo_nee &b, double m, Cell &&cell) const {
    const double nmin = std::min(a.northing, b.northing), nmax = std::max(a.northing, b.northing);
    const double dN = b.northing - a.northing;
    const auto eastingAt = [&](double n) {
      return a.easting + std::clamp((n - a.northing) / dN, 0.0, 1.0) * (b.easting - a.easting);
    };
    for (uint32_t r = RowOf(nmin - m), r1 = RowOf(nmax + m); r <= r1; ++r) {
      double e0 = std::min(a.easting, b.easting), e1 = std::max(a.easting, b.easting);
      if (m_rows > 1 && dN != 0) {
        const double lo = r == 0 ? -HUGE_VAL : m_lo.northing + r / m_scaleN;
        const double hi = r + 1 == m_rows ? HUGE_VAL : m_lo.northing + (r + 1) / m_scaleN;
        // (The band widened by the margin too: on a side that runs nearly along a row a rounding
        // of the band's northing is a long way in easting.)
        const double y0 = std::max(nmin, lo - m), y1 = std::min(nmax, hi + m);
        if (y0 <= y1) {
          e0 = eastingAt(y0);
          e1 = eastingAt(y1);
          if (e0 > e1) std::swap(e0, e1);
        } else {
          e0 = e1 = eastingAt(y0 > nmax ? nmax : nmin);
        }
      }
      for (uint32_t c = ColumnOf(e0 - m), c1 = ColumnOf(e1 + m); c <= c1; ++c) cell(r * m_cols + c);
    }
  }
  template <typename Cell> void ForCellsOfBox(const geo_nee &lo, const geo_nee &hi, Cell &&cell) const {
    for (uint32_t r = RowOf(lo.northing), r1 = RowOf(hi.northing); r <= r1; ++r)
      for (uint32_t c = ColumnOf(lo.easting), c1 = ColumnOf(hi.easting); c <= c1; ++c) cell(r * m_cols + c);
  }

  // Files items 0 .. n - 1: cellsOf(i, cell) calls cell(c) for each cell item i goes in. False,
  // with nothing filed, where that would make more than `most` entries.
  template <typename CellsOf> bool File(uint32_t n, uint64_t most, CellsOf &&cellsOf) {
    m_start.assign(size_t{Cells()} + 1, 0);
    uint64_t entries = 0;
    for (uint32_t i = 0; i < n; ++i)
      cellsOf(i, [&](uint32_t c) {
        ++m_start[c + 1];
        ++entries;
      });
    if (entries > most) return false;
    for (uint32_t c = 0; c < Cells(); ++c) m_start[c + 1] += m_start[c];
    m_items.resize(entries);
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < n; ++i) cellsOf(i, [&](uint32_t c) { m_items[fill[c]++] = i; });
    return true;
  }
  const uint32_t *Begin(uint32_t c) const { return m_items.data() + m_start[c]; }
  const uint32_t *End(uint32_t c) const { return m_items.data() + m_start[c + 1]; }

private:
  static uint32_t Clamp(double x, uint32_t count) {
    const double f = std::floor(x);
    return !(f > 0) ? 0 : f >= count - 1 ? count - 1 : static_cast<uint32_t>(f);
  }

  geo_nee m_lo{};
  uint32_t m_cols = 1, m_rows = 1;
  double m_scaleE = 0, m_scaleN = 0;
  std::vector<uint32_t> m_start{0, 0}, m_items;
};

// ---------------------------------------------------------------------------------------------
// Where a position lies on the ground.

enum class At : uint8_t { Off, GroundPoint, Side, Face };
struct Location {
  At at = At::Off;
  uint32_t id = kNone; // the ground point, the side or the face
};

// A triangle of the ground, anticlockwise; side k runs from v[k] to v[k + 1].
struct Face {
  uint32_t v[3];
  uint32_t side[3];
};
// A side of the ground's triangles, from a to b, with the triangles on it and the points the
// perimeter cuts it at: breaks[first .. first + count), in order from a.
struct Side {
  uint32_t a, b;
  uint32_t face[2] = {kNone, kNone};
  uint32_t first = 0, count = 0;
  bool breakLine = false;
};
struct Break {
  double t;
  uint32_t point;
  bool operator<(const Break &o) const { return t < o.t || (t == o.t && point < o.point); }
};

// A corner of the perimeter's loops: the side from it runs to `next`.
struct Corner {
  geo_nee at;
  Location loc;
  uint32_t point = kNone; // the cut's point there; none off the ground
  uint32_t next = kNone;
  uint32_t loop = 0;
  bool gone = false;
};
// A point on a perimeter side (the side from corner `side`), at s along it.
struct OnSide {
  uint32_t side;
  double s;
  uint32_t point;
  Location loc;
};
struct RingPoint {
  uint32_t point;
  Location loc;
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

// ---------------------------------------------------------------------------------------------
// The triangles of a polygon by its ears.

class EarCutter {
public:
  // Appends the triangles (anticlockwise) of the polygon `polygon` (anticlockwise, point indices
  // into `at`; it may touch itself at a point it visits twice). A corner that bounds no area (a
  // point given twice in a row, the tip of a spike, a corner on a line with its neighbours) is
  // no ear: the first two go at once, the last with the ears beside it.
  void Cut(const std::vector<uint32_t> &polygon, const std::vector<geo_nee> &at, std::vector<uint32_t> &out) {
    const uint32_t n = static_cast<uint32_t>(polygon.size());
    if (n < 3) return;
    m_id = polygon;
    const geo_nee &o = at[m_id[0]];
    m_x.resize(n);
    m_y.resize(n);
    m_prev.resize(n);
    m_next.resize(n);
    m_reflex.assign(n, 0);
    m_gone.assign(n, 0);
    m_reflexList.clear();
    for (uint32_t i = 0; i < n; ++i) {
      m_x[i] = at[m_id[i]].easting - o.easting;
      m_y[i] = at[m_id[i]].northing - o.northing;
      m_prev[i] = i == 0 ? n - 1 : i - 1;
      m_next[i] = i + 1 == n ? 0 : i + 1;
    }
    // The corners at a point the polygon visits more than once.
    m_twins.clear();
    {
      std::vector<std::pair<uint32_t, uint32_t>> byPoint(n);
      for (uint32_t i = 0; i < n; ++i) byPoint[i] = {m_id[i], i};
      std::sort(byPoint.begin(), byPoint.end());
      for (uint32_t i = 0; i < n; ++i)
        if ((i > 0 && byPoint[i - 1].first == byPoint[i].first) || (i + 1 < n && byPoint[i + 1].first == byPoint[i].first))
          m_twins.push_back(byPoint[i].second);
    }
    m_remaining = n;
    m_any = 0;
    for (uint32_t i = 0; i < n; ++i)
      if (!m_gone[i]) Tidy(i);
    for (uint32_t i = 0; i < n; ++i)
      if (!m_gone[i]) Update(i);
    uint32_t i = m_any, sinceEar = 0;
    while (m_remaining > 3) {
      if (m_gone[i]) i = m_any;
      const uint32_t p = m_prev[i], q = m_next[i];
      if (!m_reflex[i] && !Blocked(p, i, q, false)) {
        out.insert(out.end(), {m_id[p], m_id[i], m_id[q]});
        Remove(i);
        i = m_gone[p] ? m_any : p;
        sinceEar = 0;
        continue;
      }
      i = q;
      if (++sinceEar > m_remaining) {
        i = Unstick(i, out);
        sinceEar = 0;
      }
    }
    if (m_remaining == 3) {
      if (m_gone[i]) i = m_any;
      const uint32_t p = m_prev[i], q = m_next[i];
      if (Turn(p, i, q) > 0) out.insert(out.end(), {m_id[p], m_id[i], m_id[q]});
    }
  }

private:
  double Turn(uint32_t a, uint32_t b, uint32_t c) const {
    return (m_x[b] - m_x[a]) * (m_y[c] - m_y[a]) - (m_y[b] - m_y[a]) * (m_x[c] - m_x[a]);
  }
  // A corner turning right or not at all may lie in another's ear.
  void Update(uint32_t i) {
    const bool reflex = !(Turn(m_prev[i], i, m_next[i]) > 0);
    if (reflex && !m_reflex[i]) m_reflexList.push_back(i);
    m_reflex[i] = reflex;
  }
  void Unlink(uint32_t i) {
    const uint32_t p = m_prev[i], q = m_next[i];
    m_next[p] = q;
    m_prev[q] = p;
    m_gone[i] = 1;
    m_reflex[i] = 0;
    --m_remaining;
    m_any = p;
  }
  // The points given twice in a row, and the spikes (a corner whose neighbours are one point:
  // it and one of them go), at corner j.
  void Tidy(uint32_t j) {
    while (m_remaining >= 3 && !m_gone[j]) {
      const uint32_t p = m_prev[j], q = m_next[j];
      if (m_id[q] == m_id[j]) {
        Unlink(q);
      } else if (m_id[p] == m_id[q]) {
        Unlink(j);
        Unlink(q);
        j = p;
      } else {
        break;
      }
    }
  }
  void Remove(uint32_t i) {
    const uint32_t p = m_prev[i], q = m_next[i];
    Unlink(i);
    Tidy(p);
    if (!m_gone[q]) Tidy(q);
    for (uint32_t j : {p, q})
      if (!m_gone[j]) {
        Update(j);
        Update(m_prev[j]);
        Update(m_next[j]);
      }
    if (m_reflexList.size() > 2 * size_t{m_remaining} + 16)
      std::erase_if(m_reflexList, [&](uint32_t r) { return !m_reflex[r]; });
  }
  // Whether a corner of the polygon lies in the triangle p i q or on its sides (`onSides`: only
  // one strictly inside counts). Where the polygon visits a point more than once, a corner there
  // that is not reflex may lie in the ear too, and the sides from another visit of one of the
  // ear's corners may run into it.
  bool Blocked(uint32_t p, uint32_t i, uint32_t q, bool onSides) const {
    const auto inside = [&](uint32_t r) {
      const double a = Turn(p, i, r), b = Turn(i, q, r), c = Turn(q, p, r);
      return a >= 0 && b >= 0 && c >= 0 && !(onSides && (a == 0 || b == 0 || c == 0));
    };
    for (uint32_t r : m_reflexList) {
      if (!m_reflex[r] || r == p || r == i || r == q || m_id[r] == m_id[p] || m_id[r] == m_id[i] || m_id[r] == m_id[q])
        continue;
      if (inside(r)) return true;
    }
    for (uint32_t r : m_twins) {
      if (m_gone[r] || r == p || r == i || r == q) continue;
      // The ear's corner at r's point, with the ear's corners after and before it.
      const uint32_t corner[3][3] = {{p, i, q}, {i, q, p}, {q, p, i}};
      bool at = false;
      for (const auto &c : corner) {
        if (m_id[r] != m_id[c[0]]) continue;
        at = true;
        for (uint32_t n : {m_prev[r], m_next[r]})
          if (m_id[n] != m_id[c[1]] && m_id[n] != m_id[c[2]] && Turn(c[0], c[1], n) > 0 && Turn(c[2], c[0], n) > 0)
            return true;
      }
      if (!at && inside(r)) return true;
    }
    return false;
  }
  // A whole round found no ear (corners on the lines of others, within rounding): the most
  // convex corner whose ear holds no corner strictly inside is cut; else the corner that bounds
  // least goes without a triangle. The corner to go on from.
  uint32_t Unstick(uint32_t start, std::vector<uint32_t> &out) {
    uint32_t best = kNone, flattest = start;
    double most = 0, least = HUGE_VAL;
    uint32_t i = start;
    do {
      const double t = Turn(m_prev[i], i, m_next[i]);
      if (t > most && !Blocked(m_prev[i], i, m_next[i], true)) most = t, best = i;
      if (std::fabs(t) < least) least = std::fabs(t), flattest = i;
      i = m_next[i];
    } while (i != start);
    const uint32_t cut = best != kNone ? best : flattest;
    if (best != kNone) out.insert(out.end(), {m_id[m_prev[cut]], m_id[cut], m_id[m_next[cut]]});
    const uint32_t p = m_prev[cut];
    Remove(cut);
    return m_gone[p] ? m_any : p;
  }

  std::vector<uint32_t> m_id, m_prev, m_next, m_reflexList, m_twins;
  std::vector<double> m_x, m_y;
  std::vector<char> m_reflex, m_gone;
  uint32_t m_remaining = 0, m_any = 0;
};

// Whether p lies inside the polygon of positions (even-odd).
bool InsidePolygon(const std::vector<uint32_t> &polygon, const std::vector<geo_nee> &at, const geo_nee &p) {
  bool inside = false;
  for (size_t k = 0; k < polygon.size(); ++k) {
    const geo_nee &a = at[polygon[k]], &c = at[polygon[(k + 1) % polygon.size()]];
    if ((a.northing > p.northing) != (c.northing > p.northing) &&
        p.easting < a.easting + (p.northing - a.northing) / (c.northing - a.northing) * (c.easting - a.easting))
      inside = !inside;
  }
  return inside;
}
double TwiceArea(const std::vector<uint32_t> &polygon, const std::vector<geo_nee> &at) {
  double twice = 0;
  for (size_t k = 1; k + 1 < polygon.size(); ++k) twice += geo_plan_turn(at[polygon[0]], at[polygon[k]], at[polygon[k + 1]]);
  return twice;
}

// ---------------------------------------------------------------------------------------------
// The cut.

class Cutter {
public:
  Cutter(const CGeoTIN &ground, PerimeterCutResult &out) : m_ground(ground), m_out(out) {}

  bool Run(const std::vector<geo_nee> &perimeter);

private:
  geo_nee GroundAt(uint32_t g) const { return geotin_Position(*m_ground.NthPoint(g)); }
  uint32_t NewPoint(const geo_nee &at) {
    if (m_points.size() >= kNone - 1) throw std::bad_alloc();
    m_points.push_back(at);
    return static_cast<uint32_t>(m_points.size() - 1);
  }
  uint32_t Alias(uint32_t p) const { return p < m_alias.size() && m_alias[p] != kNone ? m_alias[p] : p; }
  uint32_t GroundPoint(uint32_t g) {
    if (m_groundPoint[g] == kNone) m_groundPoint[g] = NewPoint(GroundAt(g));
    return m_groundPoint[g];
  }
  double FaceElevation(const Face &f, const geo_nee &p) const {
    const geo_nee a = GroundAt(f.v[0]), b = GroundAt(f.v[1]), c = GroundAt(f.v[2]);
    const double d = geo_plan_turn(a, b, c);
    return a.elevation + geo_plan_turn(a, p, c) / d * (b.elevation - a.elevation) +
           geo_plan_turn(a, b, p) / d * (c.elevation - a.elevation);
  }
  bool Forward(const Face &f, int k) const { return m_sides[f.side[k]].a == f.v[k]; }

  bool SplitIntoLoops(const std::vector<geo_nee> &ring);
  void FindFaces();
  uint32_t SideOf(uint32_t a, uint32_t b, uint32_t edge, uint32_t face);
  void LocateCorners();
  bool OrientLoops();
  void IndexPerimeter();
  template <typename Visit> void SidesNear(const geo_nee &a, const geo_nee &b, Visit &&visit);
  bool InsidePerimeter(const geo_nee &p, uint32_t skipLoop) const;
  void CutSide(uint32_t side, const std::vector<uint32_t> &cornersOn);
  void MakeRings();
  const std::vector<uint32_t> &FacesAt(const Location &loc, std::vector<uint32_t> &scratch) const;
  uint32_t CommonSide(const Location &x, const Location &y) const;
  double SideParameter(const Location &x, uint32_t side, uint32_t point) const;
  uint32_t Owner(const RingPoint &x, const RingPoint &y);
  geo_nee Centroid(const Face &f) const {
    const geo_nee a = GroundAt(f.v[0]), b = GroundAt(f.v[1]), c = GroundAt(f.v[2]);
    return geo_nee{a.northing + ((b.northing - a.northing) + (c.northing - a.northing)) / 3,
                   a.easting + ((b.easting - a.easting) + (c.easting - a.easting)) / 3, 0};
  }
  void FloodFaces(const std::vector<std::pair<uint32_t, uint32_t>> &byFace);
  void CutFace(uint32_t f, const uint32_t *pieces, const uint32_t *piecesEnd);
  bool FacePolygons(uint32_t f, const uint32_t *pieces, const uint32_t *piecesEnd);
  void Output();

  uint32_t NextPiece(uint32_t i) const { return i + 1 == m_loopEnd[m_pieceLoop[i]] ? m_loopStart[m_pieceLoop[i]] : i + 1; }
  uint32_t PrevPiece(uint32_t i) const { return i == m_loopStart[m_pieceLoop[i]] ? m_loopEnd[m_pieceLoop[i]] - 1 : i - 1; }

  const CGeoTIN &m_ground;
  PerimeterCutResult &m_out;
  double m_tol = 0;
  geo_nee m_lo{}, m_hi{};

  std::vector<geo_nee> m_points;       // the cut's points
  std::vector<uint32_t> m_alias;       // a point made one with an earlier: that one
  std::vector<uint32_t> m_groundPoint; // ground point -> point, none until used
  std::vector<Corner> m_corners;
  uint32_t m_loops = 0;

  std::vector<Face> m_faces;
  std::vector<Side> m_sides;
  std::vector<uint32_t> m_sideOfEdge;
  std::unordered_map<uint64_t, uint32_t> m_sideOfPair; // sides of triangles without a usable edge
  std::vector<Break> m_breaks;

  CellGrid m_grid; // the perimeter's sides
  std::vector<uint32_t> m_seen;
  uint32_t m_stamp = 0;

  std::vector<OnSide> m_on;
  // The rings, loop after loop: ring point i and the piece from it to the next of its loop.
  std::vector<RingPoint> m_ring;
  std::vector<uint32_t> m_loopStart, m_loopEnd, m_pieceLoop, m_owner;
  // The faces at each ground point that a ring runs through: m_fan[m_fanStart[slot] ..).
  std::vector<uint32_t> m_fanSlot, m_fanStart, m_fan;

  std::vector<uint32_t> m_facesX, m_facesY; // Owner's
  // Per face: whether a face that no ring piece lies in lies inside (1) or outside (0); 2 for
  // the others.
  std::vector<uint8_t> m_inside;
  std::vector<uint32_t> m_cycle;
  std::vector<std::pair<uint32_t, uint32_t>> m_cyclePositions; // (point, position), by point
  std::vector<std::vector<uint32_t>> m_polygons;
  EarCutter m_ears;
  std::vector<uint32_t> m_triangles;
};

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

// A polygon that visits a point more than once (where rings touch, or a ring touches itself)
// goes on at that point along the side that keeps what it bounds on its left nearest: from each
// side coming in, the first side going out clockwise from it. So it falls into polygons whose
// visits of a point each bound their own angle there.
void SeparateAtTouches(const std::vector<uint32_t> &given, const std::vector<geo_nee> &at,
                       std::vector<std::vector<uint32_t>> &out) {
  // (A point given twice in a row, as where one chain ends and the next begins, is one visit.)
  std::vector<uint32_t> polygon;
  for (uint32_t p : given)
    if (polygon.empty() || polygon.back() != p) polygon.push_back(p);
  while (polygon.size() > 1 && polygon.back() == polygon.front()) polygon.pop_back();
  const size_t n = polygon.size();
  if (n < 3) return;
  std::vector<std::pair<uint32_t, uint32_t>> byPoint(n);
  for (size_t i = 0; i < n; ++i) byPoint[i] = {polygon[i], static_cast<uint32_t>(i)};
  std::sort(byPoint.begin(), byPoint.end());
  // next[i]: the visit whose side out follows the side into visit i.
  std::vector<uint32_t> next(n);
  for (size_t i = 0; i < n; ++i) next[i] = static_cast<uint32_t>(i);
  bool touches = false;
  for (size_t g = 0; g < n;) {
    size_t h = g + 1;
    while (h < n && byPoint[h].first == byPoint[g].first) ++h;
    if (h - g > 1) {
      touches = true;
      const geo_nee &x = at[byPoint[g].first];
      const auto angle = [&](uint32_t point) {
        return std::atan2(at[point].northing - x.northing, at[point].easting - x.easting);
      };
      for (size_t a = g; a < h; ++a) {
        const uint32_t in = byPoint[a].second;
        const double from = angle(polygon[(in + n - 1) % n]);
        double least = HUGE_VAL;
        for (size_t b = g; b < h; ++b) {
          const uint32_t outVisit = byPoint[b].second;
          double turn = from - angle(polygon[(outVisit + 1) % n]);
          while (turn <= 0) turn += 2 * geo_pi;
          while (turn > 2 * geo_pi) turn -= 2 * geo_pi;
          if (turn < least) least = turn, next[in] = outVisit;
        }
      }
    }
    g = h;
  }
  if (!touches) {
    out.push_back(polygon);
    return;
  }
  std::vector<char> used(n, 0);
  for (size_t start = 0; start < n; ++start) {
    if (used[start]) continue;
    std::vector<uint32_t> cycle;
    // Visit v's side out runs to visit v + 1, whose side in leads on to next[v + 1].
    for (uint32_t v = next[start]; !used[v] && cycle.size() <= n; v = next[(v + 1) % n]) {
      used[v] = 1;
      cycle.push_back(polygon[v]);
    }
    out.push_back(std::move(cycle));
  }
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

void Cutter::CutFace(uint32_t f, const uint32_t *pieces, const uint32_t *piecesEnd) {
  const Face &face = m_faces[f];
  // The outline: each corner, then the points the perimeter cuts the side from it at.
  m_cycle.clear();
  bool cut = false;
  for (int k = 0; k < 3; ++k) {
    m_cycle.push_back(GroundPoint(face.v[k]));
    const Side &s = m_sides[face.side[k]];
    cut = cut || s.count;
    if (Forward(face, k))
      for (uint32_t j = 0; j < s.count; ++j) m_cycle.push_back(m_breaks[s.first + j].point);
    else
      for (uint32_t j = s.count; j-- > 0;) m_cycle.push_back(m_breaks[s.first + j].point);
  }
  m_polygons.clear();
  if (pieces == piecesEnd) {
    if (m_inside[f] != 1) return;
    if (!cut) {
      m_triangles.insert(m_triangles.end(), m_cycle.begin(), m_cycle.end());
      return;
    }
    m_polygons.push_back(m_cycle);
  } else if (!FacePolygons(f, pieces, piecesEnd)) {
    // The rings' pieces in the face do not make its polygons (places that disagree within
    // rounding, where the perimeter and the ground's points lie micrometres apart): the face's
    // outline through the points its sides are cut at is cut into triangles, and those whose
    // middle lies inside are kept, so that the face still meets its neighbours point for point.
    const geo_nee centroid = Centroid(face);
    platform::OutputDebugStringA(("Partial cut/fill TIN: the perimeter's pieces in the ground's triangle at E " +
                                  std::to_string(centroid.easting) + " N " + std::to_string(centroid.northing) +
                                  " do not close; its parts are kept or left out as their middles lie\n")
                                     .c_str());
    std::vector<uint32_t> fan;
    m_ears.Cut(m_cycle, m_points, fan);
    for (size_t t = 0; t + 2 < fan.size(); t += 3) {
      const geo_nee &a = m_points[fan[t]], &b = m_points[fan[t + 1]], &c = m_points[fan[t + 2]];
      const geo_nee middle{a.northing + ((b.northing - a.northing) + (c.northing - a.northing)) / 3,
                           a.easting + ((b.easting - a.easting) + (c.easting - a.easting)) / 3, 0};
      if (InsidePerimeter(middle, kNone)) m_triangles.insert(m_triangles.end(), fan.begin() + t, fan.begin() + t + 3);
    }
    return;
  }
  std::vector<std::vector<uint32_t>> separate;
  for (const std::vector<uint32_t> &polygon : m_polygons) SeparateAtTouches(polygon, m_points, separate);
  for (const std::vector<uint32_t> &polygon : separate) m_ears.Cut(polygon, m_points, m_triangles);
}

// The polygons of face f inside the perimeter, from the ring pieces in it. False where they do
// not close.
bool Cutter::FacePolygons(uint32_t f, const uint32_t *pieces, const uint32_t *piecesEnd) {
  const uint32_t m = static_cast<uint32_t>(m_cycle.size());
  m_cyclePositions.clear();
  for (uint32_t p = 0; p < m; ++p) m_cyclePositions.push_back({m_cycle[p], p});
  std::sort(m_cyclePositions.begin(), m_cyclePositions.end());
  const auto positionOf = [&](uint32_t point) {
    const auto at = std::lower_bound(m_cyclePositions.begin(), m_cyclePositions.end(), std::pair{point, 0u});
    return at != m_cyclePositions.end() && at->first == point ? at->second : kNone;
  };
  // The chains: runs of the face's pieces one after the other in their ring, each from the
  // outline to the outline (a run that touches the outline between is two chains there: what it
  // bounds on its left lies on both sides of it there, in two pieces), and whole loops that do
  // not reach the outline.
  struct Chain {
    std::vector<uint32_t> points;
    bool open;
  };
  std::vector<Chain> chains;
  std::vector<char> taken(static_cast<size_t>(piecesEnd - pieces), 0);
  const auto indexOf = [&](uint32_t piece) {
    const uint32_t *at = std::lower_bound(pieces, piecesEnd, piece);
    return at != piecesEnd && *at == piece ? static_cast<size_t>(at - pieces) : SIZE_MAX;
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const uint32_t *i = pieces; i != piecesEnd; ++i) {
      if (taken[i - pieces] ||
          (pass == 0 && m_owner[PrevPiece(*i)] == f && positionOf(m_ring[*i].point) == kNone))
        continue;
      Chain chain{{m_ring[*i].point}, pass == 0};
      for (uint32_t j = *i;;) {
        const size_t at = indexOf(j);
        if (at == SIZE_MAX || taken[at]) break;
        taken[at] = 1;
        j = NextPiece(j);
        chain.points.push_back(m_ring[j].point);
        if (m_owner[j] != f || (chain.open && positionOf(m_ring[j].point) != kNone)) break;
      }
      if (!chain.open) chain.points.pop_back(); // the loop's first point again
      // (A chain from a point back to it that bounds nothing, a spike along a line, divides
      // nothing.)
      if ((!chain.open || chain.points.front() == chain.points.back()) && TwiceArea(chain.points, m_points) == 0)
        continue;
      chains.push_back(std::move(chain));
    }
  // Two chains that run one way and back the same way bound nothing.
  for (size_t a = 0; a < chains.size(); ++a)
    for (size_t b = a + 1; b < chains.size(); ++b)
      if (chains[a].open && chains[b].open && chains[a].points.size() == chains[b].points.size() &&
          std::equal(chains[a].points.begin(), chains[a].points.end(), chains[b].points.rbegin())) {
        chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(b));
        chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(a));
        --a;
        break;
      }

  // The ends of the open chains round the outline: by position, and at one position by the
  // direction the chain leaves it in, from the outline onwards round to the outline behind.
  struct End {
    uint32_t position;
    double angle;
    uint32_t chain;
    bool entry;
  };
  std::vector<End> ends;
  for (uint32_t c = 0; c < chains.size(); ++c) {
    if (!chains[c].open) continue;
    const std::vector<uint32_t> &pts = chains[c].points;
    for (const bool entry : {true, false}) {
      const uint32_t point = entry ? pts.front() : pts.back(), toward = entry ? pts[1] : pts[pts.size() - 2];
      const uint32_t p = positionOf(point);
      if (p == kNone) return false;
      const geo_nee &v = m_points[point], &next = m_points[m_cycle[(p + 1) % m]], &prev = m_points[m_cycle[(p + m - 1) % m]],
                    &w = m_points[toward];
      const double wedge = AngleFrom(next.easting - v.easting, next.northing - v.northing, prev.easting - v.easting,
                                     prev.northing - v.northing);
      double angle = AngleFrom(next.easting - v.easting, next.northing - v.northing, w.easting - v.easting,
                               w.northing - v.northing);
      if (angle > wedge) angle = angle > (wedge + 2 * geo_pi) / 2 ? 0 : wedge;
      ends.push_back(End{p, angle, c, entry});
    }
  }
  // (A chain that leaves a point and comes back to it the same way, a spike: what it bounds on
  // its left lies inside it where it turns anticlockwise, so that it is left at once, else round
  // it, so that the outline round it is taken.)
  const auto spikeInside = [&](uint32_t c) { return TwiceArea(chains[c].points, m_points) > 0; };
  std::sort(ends.begin(), ends.end(), [&](const End &x, const End &y) {
    if (x.position != y.position) return x.position < y.position;
    if (x.angle != y.angle) return x.angle > y.angle;
    if (x.chain != y.chain) return x.chain < y.chain;
    return x.entry != y.entry && (x.entry ? !spikeInside(x.chain) : spikeInside(x.chain));
  });
  // Round the outline the chains come in and go out by turns. Where the directions at one point
  // are too close to tell apart (a spike thinner than the rounding), the ends at each point are
  // put in the turns that fit: entries in their order into the places for entries, exits into
  // those for exits.
  const size_t E = ends.size();
  const auto alternate = [&] {
    for (size_t e = 0; e < E; ++e)
      if (ends[e].entry == ends[(e + 1) % E].entry) return false;
    return true;
  };
  if (!alternate()) {
    bool fitted = false;
    std::vector<End> order;
    for (size_t phase = 0; phase < 2 && !fitted; ++phase) {
      order.clear();
      fitted = true;
      for (size_t g = 0; g < E && fitted;) {
        size_t h = g;
        while (h < E && ends[h].position == ends[g].position) ++h;
        std::vector<End> entries, exits;
        for (size_t e = g; e < h; ++e) (ends[e].entry ? entries : exits).push_back(ends[e]);
        size_t ne = 0, nx = 0;
        for (size_t e = g; e < h && fitted; ++e) {
          const bool entry = (e + phase) % 2 == 0;
          if (entry ? ne == entries.size() : nx == exits.size())
            fitted = false;
          else
            order.push_back(entry ? entries[ne++] : exits[nx++]);
        }
        g = h;
      }
    }
    if (!fitted) return false;
    ends.swap(order);
  }

  // From each chain's last point round the outline to the next chain's first, and along it.
  std::vector<size_t> exitOf(chains.size(), SIZE_MAX);
  for (size_t e = 0; e < E; ++e)
    if (!ends[e].entry) exitOf[ends[e].chain] = e;
  std::vector<char> used(chains.size(), 0);
  for (uint32_t c0 = 0; c0 < chains.size(); ++c0) {
    if (!chains[c0].open || used[c0]) continue;
    std::vector<uint32_t> polygon;
    for (uint32_t c = c0; !used[c];) {
      used[c] = 1;
      polygon.insert(polygon.end(), chains[c].points.begin(), chains[c].points.end());
      // (Two ends at one position: nothing between them, unless the way round passed the
      // outline's first position, which takes the whole outline but that position.)
      const size_t e = exitOf[c], n = (e + 1) % E;
      const uint32_t from = ends[e].position, to = ends[n].position;
      if (from != to || n <= e)
        for (uint32_t p = (from + 1) % m; p != to; p = (p + 1) % m) polygon.push_back(m_cycle[p]);
      c = ends[n].chain;
    }
    m_polygons.push_back(std::move(polygon));
  }

  // Whole loops in the face: one that bounds what it holds is a polygon; one that bounds what
  // lies round it (a hole) goes into the polygon that holds it, through a point they share.
  std::vector<std::vector<uint32_t>> holes;
  bool outlineInside = false, outlineKnown = E > 0;
  for (const Chain &chain : chains) {
    if (chain.open) continue;
    if (TwiceArea(chain.points, m_points) > 0)
      m_polygons.push_back(chain.points);
    else
      holes.push_back(chain.points);
  }
  if (!outlineKnown) {
    // No chain meets the outline: the face round the loops lies inside where its middle lies
    // inside the perimeter but for the loops that hold it.
    const geo_nee centroid = Centroid(m_faces[f]);
    outlineInside = InsidePerimeter(centroid, kNone);
    for (const Chain &chain : chains)
      if (InsidePolygon(chain.points, m_points, centroid)) outlineInside = !outlineInside;
    if (outlineInside) m_polygons.push_back(m_cycle);
  }
  for (bool progress = true; !holes.empty() && progress;) {
    progress = false;
    for (size_t h = 0; h < holes.size(); ++h) {
      const std::vector<uint32_t> &hole = holes[h];
      size_t longest = 0;
      for (size_t k = 0; k < hole.size(); ++k)
        if (Length(m_points[hole[k]], m_points[hole[(k + 1) % hole.size()]]) >
            Length(m_points[hole[longest]], m_points[hole[(longest + 1) % hole.size()]]))
          longest = k;
      const geo_nee mid = Lerp(m_points[hole[longest]], m_points[hole[(longest + 1) % hole.size()]], 0.5);
      for (std::vector<uint32_t> &polygon : m_polygons) {
        if (!InsidePolygon(polygon, m_points, mid)) continue;
        size_t at = SIZE_MAX, from = 0;
        for (size_t p = 0; p < polygon.size() && at == SIZE_MAX; ++p)
          for (size_t k = 0; k < hole.size(); ++k)
            if (hole[k] == polygon[p]) {
              at = p;
              from = k;
              break;
            }
        if (at == SIZE_MAX) continue;
        std::vector<uint32_t> spliced(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        for (size_t k = 1; k <= hole.size(); ++k) spliced.push_back(hole[(from + k) % hole.size()]);
        spliced.insert(spliced.end(), polygon.begin() + static_cast<std::ptrdiff_t>(at) + 1, polygon.end());
        polygon.swap(spliced);
        holes.erase(holes.begin() + static_cast<std::ptrdiff_t>(h));
        progress = true;
        break;
      }
      if (progress) break;
    }
  }
  if (!holes.empty())
    platform::OutputDebugStringA("Partial cut/fill TIN: a loop of the perimeter that bounds a hole inside one of the "
                                 "ground's triangles shares no point with what holds it; the hole is filled\n");
  return true;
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

} // namespace

bool CutGroundToPerimeter(const CGeoTIN &ground, const std::vector<geo_nee> &perimeter, PerimeterCutResult &out) {
  out = PerimeterCutResult{};
  Cutter cutter(ground, out);
  return cutter.Run(perimeter);
}
