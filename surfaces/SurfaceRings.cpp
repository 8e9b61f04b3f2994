#include "surfaces/SurfaceRings.h"

#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/RingWalk.h"
#include "surfaces/SegmentCells.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

namespace {

using Link = RingWalk::Link;

// A side in the frame of the crossing ray: v along the ray, u across it (from the left of the
// ray's direction, so that the frame turns as east and north do).
struct RaySide {
  double v0, u0, v1, u1;
};

// The ray's direction, (east, north): at an angle that lines of a survey or a grid are unlikely
// to run at, so that few sides lie along it.
constexpr double kRayEast = 0.9165151389911680, kRayNorth = 0.4;

// Whether the ray from (v, u) towards increasing v crosses the side: the side's lower u
// included, its upper one left out, so that a ray through a corner is counted once.
bool Crosses(const RaySide &s, double v, double u) {
  if (!((s.u0 <= u && u < s.u1) || (s.u1 <= u && u < s.u0))) return false;
  return s.v0 + (s.v1 - s.v0) * (u - s.u0) / (s.u1 - s.u0) > v;
}

// A side's extent in the frame of the ray.
struct RayBox {
  double vlo, vhi, ulo, uhi;
};

// Whether (v, u) lies farther than `reach` from the side's extent along either axis, and so
// farther than that from the side: a test much cheaper than the distance.
bool Beyond(const RayBox &b, double v, double u, double reach) {
  return v < b.vlo - reach || v > b.vhi + reach || u < b.ulo - reach || u > b.uhi + reach;
}

// The distance in plan from (v, u) to the side.
double Distance(const RaySide &s, double v, double u) {
  const double dv = s.v1 - s.v0, du = s.u1 - s.u0, length2 = dv * dv + du * du;
  double t = length2 > 0 ? ((v - s.v0) * dv + (u - s.u0) * du) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(s.v0 + t * dv - v, s.u0 + t * du - u);
}

// A query of RayIndex: a position in the frame of the ray and the side left out; the answers
// of Odd filled in.
struct RayQuery {
  double v, u;
  size_t skip;
  bool odd = false, onSide = false;
};

// The sides in the frame of the ray, and the questions asked of them: which sides a position
// lies on, and whether the ray from it crosses the sides an odd number of times.
//
// Most sides are listed in a grid of cells, about one cell a side: each in the cells that its
// extent, widened by twice the distance within which a point lies on it, reaches, so that a
// point meets only the sides of its own cell. The crossings of a ray are those of the sides
// listed in its cell and those of the sides wholly beyond the cell along the ray whose extent
// across it holds the ray: the latter counted for many rays at once, row by row, in order of
// their cells along the ray.
//
// A side whose extent would reach many cells (a long side: a tooth of a comb), and one that
// reaches a cell crowded with sides (sides close along a line: the tips of a comb's teeth), is
// kept apart, for a grid of cells as many as the sides cannot serve them. The positions of a
// batch are split in two at their median across the longer extent of their box, again and
// again, down to a few, each part with the box round its own positions; each part keeps those
// of its whole's sides apart that pass within a margin of its box. A side passing no nearer
// lies, within the band of the box across the ray, wholly on one side of the box: it lies on
// none of the part's positions, and where it lies beyond the box along the ray, it is crossed
// by the ray of each position in its extent across the ray, counted for all the part's
// positions at once (kept in order across the ray). The few positions at the end are tested
// against the sides kept. So a side apart is looked at only where positions lie near it,
// however many sides lie beside it.
//
// So the work grows with the number of sides times its logarithm, however many sides a line
// along the ray meets, however long the sides and wherever they crowd.
class RayIndex {
  // A side kept apart from the grid, with its extent.
  struct ApartSide {
    RayBox box;
    double slope; // along the ray a unit across it
    uint32_t side;
  };

public:
  RayIndex(const std::vector<Link> &links, const geotin_Point *points) {
    const size_t n = links.size();
    const geotin_Point &o = points[links[0].first];
    m_east = o.easting;
    m_north = o.northing;
    m_sides.resize(n);
    double reach = 0;
    for (size_t i = 0; i < n; ++i) {
      const geotin_Point &a = points[links[i].first], &b = points[links[i].second];
      double va, ua, vb, ub;
      Frame(a.easting, a.northing, va, ua);
      Frame(b.easting, b.northing, vb, ub);
      m_sides[i] = {va, ua, vb, ub};
      reach = std::max({reach, std::fabs(va), std::fabs(ua), std::fabs(vb), std::fabs(ub)});
    }
    // A point nearer a side than this lies on it, as far as the positions tell.
    m_near = 32 * DBL_EPSILON * (std::fabs(o.easting) + std::fabs(o.northing) + 2 * reach) + 1e-300;
    double vlo = HUGE_VAL, vhi = -HUGE_VAL;
    size_t listable = 0;
    for (const RaySide &s : m_sides)
      if (s.u0 != s.u1) {
        ++listable;
        m_lo = std::min({m_lo, s.u0, s.u1});
        m_hi = std::max({m_hi, s.u0, s.u1});
        vlo = std::min({vlo, s.v0, s.v1});
        vhi = std::max({vhi, s.v0, s.v1});
      }
    if (!(m_lo <= m_hi)) return; // every side along the ray
    m_vlo = vlo;
    m_vhi = vhi;
    // About one cell a side, square where the extents allow.
    const double height = m_hi - m_lo, width = m_vhi - m_vlo, cells = static_cast<double>(listable);
    const auto count = [&](double across, double along) {
      if (!(across > 0)) return size_t{1};
      const double c = along > 0 ? std::sqrt(cells * across / along) : cells;
      return static_cast<size_t>(std::clamp(c, 1.0, cells));
    };
    m_rows = count(height, width);
    m_cols = count(width, height);
    const double wide = 2 * m_near;
    const auto each = [&](const RaySide &s, const auto &f) {
      const size_t r0 = Row(std::min(s.u0, s.u1) - wide), r1 = Row(std::max(s.u0, s.u1) + wide),
                   c0 = Col(std::min(s.v0, s.v1) - wide), c1 = Col(std::max(s.v0, s.v1) + wide);
      for (size_t r = r0; r <= r1; ++r)
        for (size_t c = c0; c <= c1; ++c) f(r * m_cols + c);
    };
    m_gridded.assign(n, 0);
    std::vector<uint32_t> reaching(m_rows * m_cols, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const RaySide &s = m_sides[i];
      if (s.u0 == s.u1) continue;
      const size_t reached = (Row(std::max(s.u0, s.u1) + wide) - Row(std::min(s.u0, s.u1) - wide) + 1) *
                             (Col(std::max(s.v0, s.v1) + wide) - Col(std::min(s.v0, s.v1) - wide) + 1);
      if (reached > kReached) continue;
      m_gridded[i] = 1;
      each(s, [&](size_t cell) { ++reaching[cell]; });
    }
    for (uint32_t i = 0; i < n; ++i) {
      const RaySide &s = m_sides[i];
      if (s.u0 == s.u1) continue;
      if (m_gridded[i]) {
        bool crowded = false;
        each(s, [&](size_t cell) { crowded |= reaching[cell] > kCrowded; });
        if (!crowded) continue;
        m_gridded[i] = 0;
      }
      m_apart.push_back({{std::min(s.v0, s.v1), std::max(s.v0, s.v1), std::min(s.u0, s.u1), std::max(s.u0, s.u1)},
                         (s.v1 - s.v0) / (s.u1 - s.u0), i});
    }
    std::vector<uint32_t>().swap(reaching);
    // The sides kept apart in the order of their middles along a curve through the cells, so
    // that sides near each other lie near each other in memory.
    const auto key = [&](const ApartSide &l) {
      const auto spread = [](double f) { // 16 bits of f in [0, 1], spread to the even bits
        uint32_t x = static_cast<uint32_t>(std::clamp(f, 0.0, 1.0) * 65535);
        x = (x | (x << 8)) & 0x00FF00FFu;
        x = (x | (x << 4)) & 0x0F0F0F0Fu;
        x = (x | (x << 2)) & 0x33333333u;
        return (x | (x << 1)) & 0x55555555u;
      };
      const double v = (l.box.vlo + l.box.vhi) / 2, u = (l.box.ulo + l.box.uhi) / 2;
      return spread(m_vhi > m_vlo ? (v - m_vlo) / (m_vhi - m_vlo) : 0) |
             spread(m_hi > m_lo ? (u - m_lo) / (m_hi - m_lo) : 0) << 1;
    };
    std::vector<uint64_t> order; // key, place
    for (uint32_t k = 0; k < m_apart.size(); ++k) order.push_back(static_cast<uint64_t>(key(m_apart[k])) << 32 | k);
    std::sort(order.begin(), order.end());
    std::vector<ApartSide> sorted;
    sorted.reserve(m_apart.size());
    for (uint64_t k : order) sorted.push_back(m_apart[static_cast<uint32_t>(k)]);
    m_apart.swap(sorted);
    m_start.assign(m_rows * m_cols + 1, 0);
    for (uint32_t i = 0; i < n; ++i)
      if (m_gridded[i]) each(m_sides[i], [&](size_t cell) { ++m_start[cell + 1]; });
    for (size_t c = 1; c < m_start.size(); ++c) m_start[c] += m_start[c - 1];
    m_in.resize(m_start.back());
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < n; ++i)
      if (m_gridded[i]) each(m_sides[i], [&](size_t cell) { m_in[fill[cell]++] = i; });
  }

  const RaySide &operator[](size_t i) const { return m_sides[i]; }
  void Frame(double e, double n, double &v, double &u) const {
    e -= m_east;
    n -= m_north;
    v = kRayEast * e + kRayNorth * n;
    u = -kRayNorth * e + kRayEast * n;
  }
  double Near() const { return m_near; }

  // Calls f(query, side, t) for each query and each side (not along the ray) on which the
  // query's position lies and for which asked(query, side) holds, t its place along the side
  // from its first point (0) to its second (1). The queries' answers are spoilt.
  template <class Asked, class F>
  void OnSides(std::vector<RayQuery> &queries, Asked asked, F f) const {
    if (m_rows == 0) return;
    const auto test = [&](uint32_t q, uint32_t j) {
      if (!asked(q, j)) return;
      const RaySide &s = m_sides[j];
      const double v = queries[q].v, u = queries[q].u;
      if (Distance(s, v, u) > m_near) return; // (a listed side has a length)
      const double dv = s.v1 - s.v0, du = s.u1 - s.u0;
      f(q, j, ((v - s.v0) * dv + (u - s.u0) * du) / (dv * dv + du * du));
    };
    std::vector<uint32_t> apart;
    for (uint32_t q = 0; q < queries.size(); ++q) {
      const double v = queries[q].v, u = queries[q].u;
      queries[q].odd = false;
      if (!(u >= m_lo - m_near && u <= m_hi + m_near)) continue; // (nor where u is not a number)
      apart.push_back(q);
      const size_t cell = Row(u) * m_cols + Col(v);
      for (uint32_t k = m_start[cell]; k < m_start[cell + 1]; ++k) {
        const RaySide &s = m_sides[m_in[k]];
        const RayBox box{std::min(s.v0, s.v1), std::max(s.v0, s.v1), std::min(s.u0, s.u1), std::max(s.u0, s.u1)};
        if (!Beyond(box, v, u, 2 * m_near)) test(q, m_in[k]);
      }
    }
    AskApart(queries, apart, [&](const Place *first, const Place *last, const std::vector<uint32_t> &sides) {
      for (const Place *p = first; p != last; ++p) {
        const double v = p->v, u = p->u;
        for (uint32_t k : sides) {
          const ApartSide &l = m_apart[k];
          if (!Beyond(l.box, v, u, 2 * m_near) && !Far(l, Off(l, v, u))) test(p->q, l.side);
        }
      }
    });
  }

  // For each query: whether the ray from (v, u) crosses the sides other than `skip` an odd
  // number of times; false and `onSide` where (v, u) lies on one of them. `skip` is none or a
  // side through (v, u): listed in the cell of (v, u), it is never among the sides beyond; kept
  // apart, it passes by every box that holds (v, u).
  void Odd(std::vector<RayQuery> &queries) const {
    // The queries whose rays go on beyond their cells, by row: (column, query).
    std::vector<std::vector<std::pair<size_t, uint32_t>>> rows(m_rows);
    std::vector<uint32_t> asked;
    for (uint32_t q = 0; q < queries.size(); ++q) {
      RayQuery &query = queries[q];
      query.odd = query.onSide = false;
      if (m_rows == 0 || !(query.u >= m_lo && query.u <= m_hi)) continue; // (nor where u is not a number)
      const size_t row = Row(query.u), col = Col(query.v), cell = row * m_cols + col;
      for (uint32_t k = m_start[cell]; k < m_start[cell + 1] && !query.onSide; ++k) {
        const uint32_t j = m_in[k];
        if (j == query.skip) continue;
        const RaySide &s = m_sides[j];
        const RayBox box{std::min(s.v0, s.v1), std::max(s.v0, s.v1), std::min(s.u0, s.u1), std::max(s.u0, s.u1)};
        if (!Beyond(box, query.v, query.u, 2 * m_near) && Distance(s, query.v, query.u) <= m_near)
          query.onSide = true;
        else
          query.odd ^= Crosses(s, query.v, query.u);
      }
      if (query.onSide) {
        query.odd = false;
        continue;
      }
      asked.push_back(q);
      if (col + 1 < m_cols) rows[row].emplace_back(col, q);
    }
    CrossingsBeyondCells(queries, rows);
    AskApart(queries, asked, [&](const Place *first, const Place *last, const std::vector<uint32_t> &sides) {
      for (const Place *p = first; p != last; ++p) {
        RayQuery &query = queries[p->q];
        const double v = query.v, u = query.u;
        for (uint32_t k : sides) {
          const ApartSide &l = m_apart[k];
          if (l.side == query.skip) continue;
          const bool across = l.box.ulo <= u && u < l.box.uhi; // the ray meets the side's extent
          if (Beyond(l.box, v, u, 2 * m_near)) {
            query.odd ^= across && v < l.box.vlo;
            continue;
          }
          const double off = Off(l, v, u);
          if (Far(l, off)) {
            query.odd ^= across && off < 0;
            continue;
          }
          if (Distance(m_sides[l.side], v, u) <= m_near) {
            query.onSide = true;
            break;
          }
          if (across) query.odd ^= Crosses(m_sides[l.side], v, u);
        }
        if (query.onSide) query.odd = false;
      }
    });
  }

private:
  // Flips the parity of each query in `rows` (by row: its column, its index) for the sides in
  // the grid wholly beyond its cell along the ray whose extent across it holds its ray. Row by
  // row, the sides that reach the row across the ray, by their first column; the queries from
  // the last column back, each counting the sides that begin beyond its column and hold its u:
  // those with their lower u at or below it less those with their upper u at or below it, in a
  // Fenwick tree over the sides' u values.
  void CrossingsBeyondCells(std::vector<RayQuery> &queries,
                            std::vector<std::vector<std::pair<size_t, uint32_t>>> &rows) const {
    std::vector<std::pair<size_t, uint32_t>> sides;
    std::vector<double> keys;
    std::vector<char> tree;
    const double wide = 2 * m_near;
    std::vector<std::vector<uint32_t>> reaching(m_rows);
    bool any = false;
    for (const auto &row : rows) any |= !row.empty();
    if (!any) return;
    for (uint32_t i = 0; i < m_sides.size(); ++i) {
      if (!m_gridded[i]) continue;
      const RaySide &s = m_sides[i];
      for (size_t r = Row(std::min(s.u0, s.u1)), e = Row(std::max(s.u0, s.u1)); r <= e; ++r)
        if (!rows[r].empty()) reaching[r].push_back(i);
    }
    for (size_t r = 0; r < m_rows; ++r) {
      std::vector<std::pair<size_t, uint32_t>> &asked = rows[r];
      if (asked.empty()) continue;
      sides.clear();
      keys.clear();
      for (uint32_t i : reaching[r]) {
        const RaySide &s = m_sides[i];
        sides.emplace_back(Col(std::min(s.v0, s.v1) - wide), i);
        keys.push_back(std::min(s.u0, s.u1));
        keys.push_back(std::max(s.u0, s.u1));
      }
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      tree.assign(keys.size() + 1, 0);
      const auto toggle = [&](double key) {
        for (size_t x = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin()) + 1;
             x <= keys.size(); x += x & (0 - x))
          tree[x] ^= 1;
      };
      const auto upTo = [&](double u) { // the parity of the toggled keys at or below u
        char odd = 0;
        for (size_t x = static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), u) - keys.begin()); x > 0;
             x -= x & (0 - x))
          odd ^= tree[x];
        return odd != 0;
      };
      std::sort(sides.begin(), sides.end(), std::greater<>());
      std::sort(asked.begin(), asked.end(), std::greater<>());
      size_t next = 0;
      for (const auto &[col, q] : asked) {
        for (; next < sides.size() && sides[next].first > col; ++next) {
          const RaySide &s = m_sides[sides[next].second];
          toggle(std::min(s.u0, s.u1));
          toggle(std::max(s.u0, s.u1));
        }
        queries[q].odd ^= upTo(queries[q].u);
      }
    }
  }

  // How far (v, u) lies along the ray beyond the side's line (negative: short of it).
  static double Off(const ApartSide &l, double v, double u) {
    return v - ((l.slope < 0 ? l.box.vhi : l.box.vlo) + (u - l.box.ulo) * l.slope);
  }
  // Whether a position `off` beyond the side's line lies farther than twice the reach of the
  // tests from it, and so off the side, and on the side of it that the sign of `off` tells
  // beyond the rounding of any test: a test cheaper than the distance, however long the side.
  bool Far(const ApartSide &l, double off) const { return off * off > 4 * m_near * m_near * (1 + l.slope * l.slope); }

  // A query's position, and its index.
  struct Place {
    double v, u;
    uint32_t q;
  };

  // Runs the queries `asked` against the sides kept apart.
  template <class End>
  void AskApart(std::vector<RayQuery> &queries, const std::vector<uint32_t> &asked, const End &end) const {
    if (m_apart.empty() || asked.empty()) return;
    std::vector<Place> places;
    places.reserve(asked.size());
    for (uint32_t q : asked) places.push_back({queries[q].v, queries[q].u, q});
    std::sort(places.begin(), places.end(),
              [](const Place &a, const Place &b) { return a.u < b.u || (a.u == b.u && a.q < b.q); });
    std::vector<Place> spare(places.size());
    std::vector<uint32_t> all(m_apart.size());
    for (uint32_t k = 0; k < all.size(); ++k) all[k] = k;
    double vlo = HUGE_VAL, vhi = -HUGE_VAL;
    for (const Place &p : places) {
      vlo = std::min(vlo, p.v);
      vhi = std::max(vhi, p.v);
    }
    Part(queries, places.data(), places.data() + places.size(), spare.data(), vlo, vhi, all, end);
  }

  // The part of a batch that holds the positions [first, last) (in order of u, from vlo to vhi along
  // the ray), given sides among which are all that pass near its box (`near`; all the sides apart
  // for the whole batch): splits it in two, flips the parity (`odd`) of each half's queries for the
  // sides that pass beyond the half's box along the ray and cross its ray, and goes on with each
  // half and the sides near it; or calls end(first, last, near) where few positions or sides are
  // left. `spare` has room for as many positions.
  template <class End>
  void Part(std::vector<RayQuery> &queries, Place *first, Place *last, Place *spare, double vlo, double vhi,
            const std::vector<uint32_t> &near, const End &end) const {
    const size_t count = static_cast<size_t>(last - first);
    if (count == 0) return;
    if (count <= kFew || near.size() <= kFew) {
      end(first, last, near);
      return;
    }
    // Halves in order of u, or at the median of v, each kept in order of u.
    Place *middle = first + count / 2;
    if (vhi - vlo > last[-1].u - first->u) {
      const auto before = [](const Place &a, const Place &b) { return a.v < b.v || (a.v == b.v && a.q < b.q); };
      std::copy(first, last, spare);
      std::nth_element(spare, spare + count / 2, spare + count, before);
      const Place median = spare[count / 2];
      Place *low = first, *high = spare;
      for (const Place *p = first; p != last; ++p) (before(*p, median) ? *low++ : *high++) = *p;
      std::copy(spare, high, middle);
    }
    Half halves[2] = {Half(first, middle, m_near), Half(middle, last, m_near)};
    for (uint32_t k : near)
      for (Half &h : halves) h.Take(m_apart[k], k);
    for (Half &h : halves) h.Flip(queries);
    Part(queries, first, middle, spare, halves[0].vlo, halves[0].vhi, halves[0].near, end);
    Part(queries, middle, last, spare, halves[1].vlo, halves[1].vhi, halves[1].near, end);
  }

  // A half of a part: its positions, their box, the sides near it and where the sides beyond it
  // flip its queries' parity.
  struct Half {
    Place *first, *last;
    double vlo = HUGE_VAL, vhi = -HUGE_VAL, ulo, uhi, va, vb, ua, ub;
    std::vector<uint32_t> near;
    std::vector<char> flips; // where the parity flips, along the positions in order of u
    char all = 0;            // flipped for every position

    Half(Place *f, Place *l, double onSide) : first(f), last(l) {
      for (const Place *p = first; p != last; ++p) {
        vlo = std::min(vlo, p->v);
        vhi = std::max(vhi, p->v);
      }
      ulo = first->u;
      uhi = last[-1].u;
      // The box widened by twice the reach of a side's tests (the distance within which a
      // position lies on it): the rounding of the clipping below stays well within the rest.
      const double margin = 4 * onSide;
      va = vlo - margin;
      vb = vhi + margin;
      ua = ulo - margin;
      ub = uhi + margin;
    }

    // Crossed by the rays of the positions in [b.ulo, b.uhi).
    void Beyond(const RayBox &b) {
      if (b.ulo <= ulo && b.uhi > uhi) {
        all ^= 1;
        return;
      }
      if (b.uhi <= ulo || b.ulo > uhi) return;
      if (flips.empty()) flips.assign(static_cast<size_t>(last - first) + 1, 0);
      const auto at = [&](double u) {
        return static_cast<size_t>(
            std::lower_bound(first, last, u, [](const Place &p, double x) { return p.u < x; }) - first);
      };
      flips[at(b.ulo)] ^= 1;
      flips[at(b.uhi)] ^= 1;
    }

    // Takes the side near the box, or flips for it where it lies beyond the box along the ray.
    void Take(const ApartSide &l, uint32_t k) {
      const RayBox &b = l.box;
      if (b.uhi < ua || b.ulo > ub || b.vhi < va) return;
      if (b.vlo > vb) {
        Beyond(b);
        return;
      }
      if (b.ulo >= ua && b.uhi <= ub) {
        near.push_back(k);
        return;
      }
      // The side within the band of the box across the ray: its extent along the ray from its
      // end at its lower u.
      const double from = l.slope < 0 ? b.vhi : b.vlo;
      const double pa = from + (std::max(ua, b.ulo) - b.ulo) * l.slope,
                   pb = from + (std::min(ub, b.uhi) - b.ulo) * l.slope;
      if (std::min(pa, pb) > vb) Beyond(b);
      else if (std::max(pa, pb) >= va) near.push_back(k);
    }

    void Flip(std::vector<RayQuery> &queries) const {
      if (flips.empty() && !all) return;
      char odd = all;
      for (size_t k = 0; k < static_cast<size_t>(last - first); ++k) {
        if (!flips.empty()) odd ^= flips[k];
        queries[first[k].q].odd ^= odd;
      }
    }
  };

  // Parts of no more queries or sides than this are tested one against another.
  static constexpr size_t kFew = 8;
  // A side whose widened extent reaches more cells than this is kept apart from the grid, and
  // so is one that reaches a cell that more than kCrowded of the others reach.
  static constexpr size_t kReached = 16, kCrowded = 32;

  size_t Row(double u) const {
    const double f = m_hi > m_lo ? (u - m_lo) / (m_hi - m_lo) * static_cast<double>(m_rows) : 0;
    return std::min(m_rows - 1, static_cast<size_t>(std::max(0.0, f)));
  }
  size_t Col(double v) const {
    const double f = m_vhi > m_vlo ? (v - m_vlo) / (m_vhi - m_vlo) * static_cast<double>(m_cols) : 0;
    return std::min(m_cols - 1, static_cast<size_t>(std::max(0.0, f)));
  }

  std::vector<RaySide> m_sides;
  std::vector<char> m_gridded; // whether the side is listed in the grid
  std::vector<ApartSide> m_apart;  // the sides kept apart
  double m_east = 0, m_north = 0, m_near = 0, m_lo = HUGE_VAL, m_hi = -HUGE_VAL, m_vlo = 0, m_vhi = 0;
  size_t m_rows = 0, m_cols = 0;
  std::vector<uint32_t> m_start, m_in;
};

// Turns each side to run with the surface on its left, by the crossings of the ray from a point
// on it with every other side: the surface lies on the side of it from which the ray crosses
// the others an odd number of times. Sides along the ray, and those with another side through
// every point tried on them, keep their way.
void TurnSurfaceLeft(std::vector<Link> &links, const RayIndex &index) {
  // Points along a side, away from its middle first, where a corner of the sides beside it
  // may lie.
  constexpr double kAlong[] = {0.41421356237309503, 0.5, 0.70710678118654757, 0.29289321881345243};
  std::vector<uint32_t> pending, next;
  for (uint32_t i = 0; i < links.size(); ++i)
    if (index[i].u0 != index[i].u1) pending.push_back(i);
  std::vector<RayQuery> queries;
  for (double t : kAlong) {
    queries.clear();
    for (uint32_t i : pending) {
      const RaySide &s = index[i];
      queries.push_back({s.v0 + t * (s.v1 - s.v0), s.u0 + t * (s.u1 - s.u0), i});
    }
    index.Odd(queries);
    next.clear();
    for (size_t k = 0; k < pending.size(); ++k) {
      const uint32_t i = pending[k];
      if (queries[k].onSide) {
        next.push_back(i);
        continue;
      }
      // Just beyond the side along the ray, the ray crosses the others `odd` times: surface
      // there when odd. That is the side's left where the side runs towards decreasing u.
      const bool leftBeyond = index[i].u1 < index[i].u0;
      if (queries[k].odd != leftBeyond) std::swap(links[i].first, links[i].second);
    }
    pending.swap(next);
  }
}

// Twice the area inside the ring (positive anticlockwise), from its first point, and whether it
// is too small to tell from the positions' rounding.
double TwiceArea(const std::vector<uint32_t> &ring, const geotin_Point *points, bool &none) {
  const geotin_Point &o = points[ring[0]];
  double twice = 0, perimeter = 0;
  for (size_t k = 0; k < ring.size(); ++k) {
    const geotin_Point &a = points[ring[k]], &b = points[ring[(k + 1) % ring.size()]];
    twice += (a.easting - o.easting) * (b.northing - o.northing) - (b.easting - o.easting) * (a.northing - o.northing);
    perimeter += std::hypot(b.easting - a.easting, b.northing - a.northing);
  }
  none = !(std::fabs(twice) > 1e-12 * (std::fabs(o.easting) + std::fabs(o.northing) + perimeter) * perimeter);
  return twice;
}

// Cuts the sides where a point of the others lies on them (a side that passes a corner of the
// rings beside it, as a 2 m cell's side passes the corner between two 1 m cells), each piece
// the way its side runs, so that the walk can part the rings that touch there. A piece may
// then run along another side between the same points: the two sides of a slit, each kept.
// `index` holds the sides as given; whether any was cut (the index then no longer fits them).
bool CutAtPointsOnThem(std::vector<Link> &links, const geotin_Point *points, const RayIndex &index) {
  std::vector<uint32_t> ends;
  ends.reserve(2 * links.size());
  for (const Link &l : links) {
    ends.push_back(l.first);
    ends.push_back(l.second);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::vector<RayQuery> queries;
  queries.reserve(ends.size());
  for (uint32_t p : ends) {
    double v, u;
    index.Frame(points[p].easting, points[p].northing, v, u);
    queries.push_back({v, u, static_cast<size_t>(-1)});
  }
  std::vector<std::pair<uint32_t, std::pair<double, uint32_t>>> cuts; // side, (place, point)
  const auto other = [&](uint32_t q, uint32_t side) { // a side not ending at the point
    return ends[q] != links[side].first && ends[q] != links[side].second;
  };
  index.OnSides(queries, other, [&](uint32_t q, uint32_t side, double t) {
    const uint32_t p = ends[q];
    const RaySide &s = index[side];
    const double length = std::hypot(s.v1 - s.v0, s.u1 - s.u0);
    if (t * length <= index.Near() || (1 - t) * length <= index.Near()) return; // at an end
    cuts.push_back({side, {t, p}});
  });
  if (cuts.empty()) return false;
  std::sort(cuts.begin(), cuts.end());
  std::vector<Link> pieces;
  pieces.reserve(links.size() + cuts.size());
  size_t c = 0;
  for (uint32_t i = 0; i < links.size(); ++i) {
    uint32_t from = links[i].first;
    for (; c < cuts.size() && cuts[c].first == i; ++c) {
      const uint32_t at = cuts[c].second.second;
      if (at == from) continue;
      pieces.emplace_back(from, at);
      from = at;
    }
    if (from != links[i].second) pieces.emplace_back(from, links[i].second);
  }
  links.swap(pieces);
  return true;
}

// The sides of a ring (point indices, closed) as links.
std::vector<Link> RingLinks(const uint32_t *ring, size_t size) {
  std::vector<Link> links;
  links.reserve(size);
  for (size_t k = 0; k < size; ++k) links.emplace_back(ring[k], ring[(k + 1) % size]);
  return links;
}

// Of a ring's sides, up to this many are tried first, each on its own; where none of them
// serves, the rest are tried all at once through indexes of the sides.
constexpr size_t kFirstTries = 64;

// Turns each ring to start at the first side from which the point `offset` metres off its
// middle towards the inside of the ring lies inside it and on the right side of the surface (on
// it for a region, off it for a hole), and on no side: the seed that SurfaceRingSeed and the
// ring forms of CreateHole and CreateRegion take from the ring's first side. (Off the middle of
// a side that passes a corner of another ring there, it would lie on that ring's sides.) The
// sides tried first are spread round the ring (up to kFirstTries of them), all rings' first ones
// together, then their second ones, and so on; where none of those gives a seed, every side of
// the ring is tried (a wide hole whose ring runs mostly along a slit has room off a few sides
// only). Drops a hole where no side gives one (its seed would lie on the surface); a region is
// left as it is.
void StartAtSeedSides(std::vector<SurfaceRing> &rings, std::vector<char> &dropped, const geotin_Point *points,
                      const RayIndex &index, double offset) {
  std::vector<uint32_t> pending, next, everySide;
  for (uint32_t r = 0; r < rings.size(); ++r)
    if (!dropped[r]) pending.push_back(r);
  std::vector<std::vector<geo_nee>> positions(rings.size());
  for (uint32_t r : pending) {
    positions[r].reserve(rings[r].points.size());
    for (uint32_t p : rings[r].points) positions[r].push_back(geotin_Position(points[p]));
  }
  std::vector<RayQuery> queries;
  std::vector<geo_nee> seeds;
  for (size_t k = 0; !pending.empty(); ++k) {
    queries.clear();
    seeds.clear();
    next.clear();
    for (uint32_t r : pending) {
      const size_t n = rings[r].points.size(), tries = std::min(kFirstTries, n);
      if (k >= tries) {
        if (n > tries) everySide.push_back(r);
        else if (rings[r].hole) dropped[r] = 1;
        continue;
      }
      const size_t side = k * n / tries;
      const geo_nee seed =
          SideOffsetPoint(positions[r][side], positions[r][(side + 1) % n], rings[r].hole ? offset : -offset);
      double v, u;
      index.Frame(seed.easting, seed.northing, v, u);
      queries.push_back({v, u, static_cast<size_t>(-1)});
      seeds.push_back(seed);
      next.push_back(r);
    }
    index.Odd(queries);
    pending.clear();
    for (size_t q = 0; q < next.size(); ++q) {
      SurfaceRing &ring = rings[next[q]];
      const std::vector<geo_nee> &at = positions[next[q]];
      const size_t n = ring.points.size(), side = k * n / std::min(kFirstTries, n);
      if (queries[q].onSide || queries[q].odd == ring.hole ||
          !geo_point_in_poly(static_cast<int>(n), at.data(), &seeds[q])) {
        pending.push_back(next[q]);
        continue;
      }
      std::rotate(ring.points.begin(), ring.points.begin() + static_cast<std::ptrdiff_t>(side), ring.points.end());
      std::vector<geo_nee>().swap(positions[next[q]]);
    }
  }
  // Every side of the rings left: their seeds against all the sides at once, then those on the
  // right side of the surface against their own ring's sides.
  if (everySide.empty()) return;
  queries.clear();
  for (uint32_t r : everySide) {
    const std::vector<geo_nee> &at = positions[r];
    const size_t n = at.size();
    for (size_t side = 0; side < n; ++side) {
      const geo_nee seed = SideOffsetPoint(at[side], at[(side + 1) % n], rings[r].hole ? offset : -offset);
      double v, u;
      index.Frame(seed.easting, seed.northing, v, u);
      queries.push_back({v, u, static_cast<size_t>(-1)});
    }
  }
  index.Odd(queries);
  std::vector<RayQuery> own;
  std::vector<size_t> sides;
  size_t first = 0;
  for (uint32_t r : everySide) {
    SurfaceRing &ring = rings[r];
    const size_t n = ring.points.size();
    own.clear();
    sides.clear();
    for (size_t side = 0; side < n; ++side) {
      const RayQuery &q = queries[first + side];
      if (q.onSide || q.odd == ring.hole) continue;
      own.push_back({q.v, q.u, static_cast<size_t>(-1)});
      sides.push_back(side);
    }
    first += n;
    size_t found = n;
    if (!own.empty()) {
      // (In the frame of the ring's own index, whose origin is its first point.)
      const RayIndex inside(RingLinks(ring.points.data(), n), points);
      for (size_t k = 0; k < own.size(); ++k) {
        const geo_nee seed = SideOffsetPoint(positions[r][sides[k]], positions[r][(sides[k] + 1) % n],
                                             ring.hole ? offset : -offset);
        inside.Frame(seed.easting, seed.northing, own[k].v, own[k].u);
      }
      inside.Odd(own);
      for (size_t k = 0; k < own.size() && found == n; ++k)
        if (!own[k].onSide && own[k].odd) found = sides[k];
    }
    if (found == n) {
      if (ring.hole) dropped[r] = 1;
      continue;
    }
    std::rotate(ring.points.begin(), ring.points.begin() + static_cast<std::ptrdiff_t>(found), ring.points.end());
  }
}

} // namespace

geo_nee SideOffsetPoint(const geo_nee &a, const geo_nee &b, double offset) {
  CGeoLine side(a, b);
  CGeoPoint out;
  side.GridHorzOffsetPoint(side.GridHDistance() / 2, offset, out, 0);
  return out.Grid();
}

std::vector<SurfaceRing> SurfaceRings(const std::vector<std::pair<uint32_t, uint32_t>> &sides,
                                      const geotin_Point *points, uint32_t count, double seedOffset,
                                      bool keepOpen, bool surfaceLeft) {
  std::vector<SurfaceRing> out;
  if (!points) return out;
  std::vector<Link> links;
  {
    // Each side once, where it first comes, either way round.
    std::vector<std::pair<Link, uint32_t>> seen; // (side from its lower point, place)
    for (uint32_t i = 0; i < sides.size(); ++i) {
      const Link &l = sides[i];
      if (l.first >= count || l.second >= count || l.first == l.second) continue;
      seen.push_back({l.first < l.second ? l : Link{l.second, l.first}, i});
    }
    std::sort(seen.begin(), seen.end());
    std::vector<char> first(sides.size(), 0);
    for (size_t k = 0; k < seen.size(); ++k)
      if (k == 0 || seen[k].first != seen[k - 1].first) first[seen[k].second] = 1;
    for (uint32_t i = 0; i < sides.size(); ++i)
      if (first[i]) links.push_back(sides[i]);
  }
  if (links.empty()) return out;
  std::optional<RayIndex> index(std::in_place, links, points);
  if (CutAtPointsOnThem(links, points, *index)) index.emplace(links, points);
  if (!surfaceLeft) TurnSurfaceLeft(links, *index);
  std::vector<RingWalk::Direction> directions;
  directions.reserve(links.size());
  for (const Link &l : links)
    directions.emplace_back(points[l.second].easting - points[l.first].easting,
                            points[l.second].northing - points[l.first].northing);
  std::vector<Link> walked = links;
  RingWalk walk(std::move(walked), true);
  // The walk turns to the right of the sides, away from the surface: round what is not surface.
  walk.SetDirections(std::move(directions), false);
  const auto keep = [&](std::vector<uint32_t> &&ring, bool closed) {
    if (ring.size() <= 2) return;
    bool none = false;
    const double twice = TwiceArea(ring, points, none);
    if (none) return;
    SurfaceRing r;
    r.points = std::move(ring);
    r.hole = twice < 0;
    r.closed = closed;
    out.push_back(std::move(r));
  };
  std::vector<RingWalk::Ring> rings;
  std::vector<uint32_t> rest;
  for (size_t s = 0; s < links.size(); ++s) {
    if (walk.Walked(s)) continue;
    rings.clear();
    walk.WalkRings(s, rings, keepOpen ? &rest : nullptr);
    for (RingWalk::Ring &ring : rings) keep(std::move(ring.points), true);
    if (keepOpen && !rest.empty()) {
      // A chain that ends where no side goes on: from the start side's first point to its end.
      walk.MarkWalked(s);
      rest.insert(rest.begin(), links[s].first);
      keep(std::move(rest), false);
      rest = {};
    }
  }
  // A crack all round a piece of surface (the piece's sides all along those of the surface
  // round it): the rings on either side of the crack go round the same points, one each way,
  // and a hole there would have its seed on the piece. Both are dropped.
  std::vector<std::pair<std::vector<uint32_t>, size_t>> keys;
  for (size_t r = 0; r < out.size(); ++r) {
    std::vector<uint32_t> key = out[r].points;
    std::sort(key.begin(), key.end());
    keys.emplace_back(std::move(key), r);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<char> dropped(out.size(), 0);
  for (size_t k = 0; k + 1 < keys.size(); ++k)
    if (keys[k].first == keys[k + 1].first && out[keys[k].second].hole != out[keys[k + 1].second].hole &&
        !dropped[keys[k].second] && !dropped[keys[k + 1].second])
      dropped[keys[k].second] = dropped[keys[k + 1].second] = 1;
  // A hole with no room inside it off the surface (a crack round pieces of surface whose rings
  // go round different points) is dropped too: its seed would lie on the surface.
  StartAtSeedSides(out, dropped, points, *index, seedOffset);
  size_t kept = 0;
  for (size_t r = 0; r < out.size(); ++r)
    if (!dropped[r]) {
      if (kept != r) out[kept] = std::move(out[r]);
      ++kept;
    }
  out.resize(kept);
  return out;
}

bool RingHasSeedRoom(const uint32_t *ring, uint32_t size, const geotin_Point *points, double room) {
  using segmentcells::Vec;
  if (!ring || size < 3 || !points) return false;
  const size_t n = size;
  std::vector<Vec> at(n);
  std::vector<geo_nee> positions(n);
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL, length = 0, twice = 0;
  for (size_t k = 0; k < n; ++k) {
    positions[k] = geotin_Position(points[ring[k]]);
    at[k] = {positions[k].easting, positions[k].northing};
    minX = std::min(minX, at[k].x), maxX = std::max(maxX, at[k].x);
    minY = std::min(minY, at[k].y), maxY = std::max(maxY, at[k].y);
  }
  for (size_t k = 0; k < n; ++k) {
    const Vec d = at[(k + 1) % n] - at[k];
    length += std::sqrt(segmentcells::Dot(d, d));
    twice += segmentcells::Cross(at[k] - at[0], at[(k + 1) % n] - at[0]);
  }
  if (!(twice != 0)) return false;
  // Inside lies on the left of the sides of a ring that runs anticlockwise.
  const double inward = twice > 0 ? -room : room;
  const double clearance = room / 2;
  // The sides within `room` of a point: every side of a ring of few, else those filed in the
  // point's cell of a grid of cells at least `room` wide, each side filed in every cell within
  // `room` of it.
  std::optional<segmentcells::Cells> cells;
  if (n > kFirstTries) {
    const double margin = 2 * room;
    cells.emplace(minX - margin, minY - margin, maxX + margin, maxY + margin,
                  std::max(length / static_cast<double>(n), room), 2 * n + 64);
    cells->Build(n, [&](size_t k, auto file) { file(at[k], at[(k + 1) % n], room); });
  }
  // Whether a-b and c-d meet (touching counts), from c so that far coordinates keep their digits.
  const auto meet = [](Vec a, Vec b, Vec c, Vec d) {
    a = a - c, b = b - c, d = d - c;
    const Vec o{0, 0};
    const auto turn = [](Vec p, Vec q, Vec r) { return segmentcells::Cross(q - p, r - p); };
    const double ab1 = turn(a, b, o), ab2 = turn(a, b, d), cd1 = turn(o, d, a), cd2 = turn(o, d, b);
    if ((ab1 > 0 && ab2 > 0) || (ab1 < 0 && ab2 < 0) || (cd1 > 0 && cd2 > 0) || (cd1 < 0 && cd2 < 0)) return false;
    return std::max(a.x, b.x) >= std::min(0.0, d.x) && std::max(0.0, d.x) >= std::min(a.x, b.x) &&
           std::max(a.y, b.y) >= std::min(0.0, d.y) && std::max(0.0, d.y) >= std::min(a.y, b.y);
  };
  // Off each side in turn, the point `room` inside it: inside the ring where the way to it from
  // the middle of its side meets no other side, and clear of every side.
  for (size_t side = 0; side < n; ++side) {
    const geo_nee seed = SideOffsetPoint(positions[side], positions[(side + 1) % n], inward);
    const Vec p{seed.easting, seed.northing}, m{(at[side].x + at[(side + 1) % n].x) / 2, (at[side].y + at[(side + 1) % n].y) / 2};
    const auto apart = [&](uint32_t k) {
      const Vec &a = at[k], &b = at[(k + 1) % n];
      return !segmentcells::Within(p, a, b, clearance) && (k == side || !meet(a, b, m, p));
    };
    bool clear = true;
    if (!cells) {
      for (uint32_t k = 0; k < n && clear; ++k) clear = apart(k);
    } else {
      const size_t cell = cells->CellOf(p);
      clear = cell == segmentcells::kNoCell || cells->Items(cell, apart);
    }
    if (clear) return true;
  }
  return false;
}

geo_nee SurfaceRingSeed(const SurfaceRing &ring, const geotin_Point *points, double offset) {
  // Inside is on the left of a region's sides and on the right of a hole's.
  return SideOffsetPoint(geotin_Position(points[ring.points[0]]), geotin_Position(points[ring.points[1]]),
                         ring.hole ? offset : -offset);
}
