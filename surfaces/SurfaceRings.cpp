#include "surfaces/SurfaceRings.h"

#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/RingWalk.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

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

// Whether (v, u) lies farther than `reach` from the side's extent along either axis, and so
// farther than that from the side: a test much cheaper than the distance.
bool Beyond(const RaySide &s, double v, double u, double reach) {
  return v < std::min(s.v0, s.v1) - reach || v > std::max(s.v0, s.v1) + reach || u < std::min(s.u0, s.u1) - reach ||
         u > std::max(s.u0, s.u1) + reach;
}

// The distance in plan from (v, u) to the side.
double Distance(const RaySide &s, double v, double u) {
  const double dv = s.v1 - s.v0, du = s.u1 - s.u0, length2 = dv * dv + du * du;
  double t = length2 > 0 ? ((v - s.v0) * dv + (u - s.u0) * du) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(s.v0 + t * dv - v, s.u0 + t * du - u);
}

// The sides in the frame of the ray, in bands across u: each side not along the ray is listed
// in the bands its u range reaches, so that a ray meets only the sides of its own band. Fewer
// bands where long sides would be listed too often.
class RayBands {
public:
  RayBands(const std::vector<Link> &links, const geotin_Point *points) {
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
    for (const RaySide &s : m_sides)
      if (s.u0 != s.u1) {
        m_lo = std::min({m_lo, s.u0, s.u1});
        m_hi = std::max({m_hi, s.u0, s.u1});
      }
    if (!(m_lo <= m_hi)) return; // every side along the ray
    m_bands = std::clamp<size_t>(n / 4, 1, 4096);
    for (;;) {
      size_t listed = 0;
      for (const RaySide &s : m_sides)
        if (s.u0 != s.u1) listed += Band(std::max(s.u0, s.u1)) - Band(std::min(s.u0, s.u1)) + 1;
      if (m_bands == 1 || listed <= 16 * n) break;
      m_bands /= 2;
    }
    m_start.assign(m_bands + 1, 0);
    for (const RaySide &s : m_sides)
      if (s.u0 != s.u1)
        for (size_t b = Band(std::min(s.u0, s.u1)), e = Band(std::max(s.u0, s.u1)); b <= e; ++b) ++m_start[b + 1];
    for (size_t b = 1; b <= m_bands; ++b) m_start[b] += m_start[b - 1];
    m_in.resize(m_start[m_bands]);
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < n; ++i) {
      const RaySide &s = m_sides[i];
      if (s.u0 != s.u1)
        for (size_t b = Band(std::min(s.u0, s.u1)), e = Band(std::max(s.u0, s.u1)); b <= e; ++b) m_in[fill[b]++] = i;
    }
  }

  const RaySide &operator[](size_t i) const { return m_sides[i]; }
  void Frame(double e, double n, double &v, double &u) const {
    e -= m_east;
    n -= m_north;
    v = kRayEast * e + kRayNorth * n;
    u = -kRayNorth * e + kRayEast * n;
  }
  // Calls f(side, t) for each side (not along the ray) on which (v, u) lies, t its place along
  // the side from its first point (0) to its second (1).
  template <class F>
  void OnSides(double v, double u, F f) const {
    if (m_bands == 0 || u < m_lo - m_near || u > m_hi + m_near) return;
    const size_t b = Band(u);
    for (uint32_t k = m_start[b]; k < m_start[b + 1]; ++k) {
      const RaySide &s = m_sides[m_in[k]];
      if (Beyond(s, v, u, 2 * m_near) || Distance(s, v, u) > m_near) continue; // (a side listed in a band has a length)
      const double dv = s.v1 - s.v0, du = s.u1 - s.u0;
      f(m_in[k], ((v - s.v0) * dv + (u - s.u0) * du) / (dv * dv + du * du));
    }
  }
  double Near() const { return m_near; }

  // Whether the ray from (v, u) crosses the sides other than `skip` an odd number of times;
  // false and `onSide` where (v, u) lies on one of them.
  bool Odd(double v, double u, size_t skip, bool &onSide) const {
    onSide = false;
    if (m_bands == 0 || u < m_lo || u > m_hi) return false;
    const size_t b = Band(u);
    bool odd = false;
    for (uint32_t k = m_start[b]; k < m_start[b + 1]; ++k) {
      const uint32_t j = m_in[k];
      if (j == skip) continue;
      if (!Beyond(m_sides[j], v, u, 2 * m_near) && Distance(m_sides[j], v, u) <= m_near) {
        onSide = true;
        return false;
      }
      odd ^= Crosses(m_sides[j], v, u);
    }
    return odd;
  }

private:
  size_t Band(double u) const {
    const double f = m_hi > m_lo ? (u - m_lo) / (m_hi - m_lo) * static_cast<double>(m_bands) : 0;
    return std::min(m_bands - 1, static_cast<size_t>(std::max(0.0, f)));
  }

  std::vector<RaySide> m_sides;
  double m_east = 0, m_north = 0, m_near = 0, m_lo = HUGE_VAL, m_hi = -HUGE_VAL;
  size_t m_bands = 0;
  std::vector<uint32_t> m_start, m_in;
};

// Turns each side to run with the surface on its left, by the crossings of the ray from a point
// on it with every other side: the surface lies on the side of it from which the ray crosses
// the others an odd number of times. Sides along the ray, and those with another side through
// every point tried on them, keep their way.
void TurnSurfaceLeft(std::vector<Link> &links, const RayBands &bands) {
  // Points along a side, away from its middle first, where a corner of the sides beside it
  // may lie.
  constexpr double kAlong[] = {0.41421356237309503, 0.5, 0.70710678118654757, 0.29289321881345243};
  for (size_t i = 0; i < links.size(); ++i) {
    const RaySide &s = bands[i];
    if (s.u0 == s.u1) continue;
    for (double t : kAlong) {
      bool onSide = false;
      const bool odd = bands.Odd(s.v0 + t * (s.v1 - s.v0), s.u0 + t * (s.u1 - s.u0), i, onSide);
      if (onSide) continue;
      // Just beyond the side along the ray, the ray crosses the others `odd` times: surface
      // there when odd. That is the side's left where the side runs towards decreasing u.
      const bool leftBeyond = s.u1 < s.u0;
      if (odd != leftBeyond) std::swap(links[i].first, links[i].second);
      break;
    }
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
void CutAtPointsOnThem(std::vector<Link> &links, const geotin_Point *points) {
  std::vector<uint32_t> ends;
  ends.reserve(2 * links.size());
  for (const Link &l : links) {
    ends.push_back(l.first);
    ends.push_back(l.second);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  const RayBands bands(links, points);
  std::vector<std::pair<uint32_t, std::pair<double, uint32_t>>> cuts; // side, (place, point)
  for (uint32_t p : ends) {
    double v, u;
    bands.Frame(points[p].easting, points[p].northing, v, u);
    bands.OnSides(v, u, [&](uint32_t side, double t) {
      const Link &l = links[side];
      if (p == l.first || p == l.second) return;
      const RaySide &s = bands[side];
      const double length = std::hypot(s.v1 - s.v0, s.u1 - s.u0);
      if (t * length <= bands.Near() || (1 - t) * length <= bands.Near()) return; // at an end
      cuts.push_back({side, {t, p}});
    });
  }
  if (cuts.empty()) return;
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
}

// Turns the ring to start at the first side from which the point `offset` metres off its middle
// towards the inside of the ring lies inside it and on the right side of the surface (on it for
// a region, off it for a hole), and on no side: the seed that SurfaceRingSeed and the ring
// forms of CreateHole and CreateRegion take from the ring's first side. (Off the middle of a
// side that passes a corner of another ring there, it would lie on that ring's sides.) False,
// and the ring left as it is, when no side of those tried gives one.
bool StartAtASeedSide(SurfaceRing &ring, const geotin_Point *points, const RayBands &bands, double offset) {
  const size_t n = ring.points.size(), tries = std::min<size_t>(64, n);
  std::vector<geo_nee> positions;
  positions.reserve(n);
  for (uint32_t p : ring.points) positions.push_back(geotin_Position(points[p]));
  for (size_t k = 0; k < tries; ++k) {
    const size_t side = k * n / tries;
    const geo_nee seed = SideOffsetPoint(positions[side], positions[(side + 1) % n], ring.hole ? offset : -offset);
    double v, u;
    bands.Frame(seed.easting, seed.northing, v, u);
    bool onSide = false;
    const bool surface = bands.Odd(v, u, static_cast<size_t>(-1), onSide);
    if (onSide || surface == ring.hole || !geo_point_in_poly(static_cast<int>(n), positions.data(), &seed)) continue;
    std::rotate(ring.points.begin(), ring.points.begin() + static_cast<std::ptrdiff_t>(side), ring.points.end());
    return true;
  }
  return false;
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
    std::set<Link> seen;
    for (const Link &l : sides) {
      if (l.first >= count || l.second >= count || l.first == l.second) continue;
      if (seen.insert(l.first < l.second ? l : Link{l.second, l.first}).second) links.push_back(l);
    }
  }
  if (links.empty()) return out;
  CutAtPointsOnThem(links, points);
  const RayBands bands(links, points);
  if (!surfaceLeft) TurnSurfaceLeft(links, bands);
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
  for (size_t r = 0; r < out.size(); ++r)
    if (!dropped[r] && !StartAtASeedSide(out[r], points, bands, seedOffset) && out[r].hole) dropped[r] = 1;
  size_t kept = 0;
  for (size_t r = 0; r < out.size(); ++r)
    if (!dropped[r]) {
      if (kept != r) out[kept] = std::move(out[r]);
      ++kept;
    }
  out.resize(kept);
  return out;
}

geo_nee SurfaceRingSeed(const SurfaceRing &ring, const geotin_Point *points, double offset) {
  // Inside is on the left of a region's sides and on the right of a hole's.
  return SideOffsetPoint(geotin_Position(points[ring.points[0]]), geotin_Position(points[ring.points[1]]),
                         ring.hole ? offset : -offset);
}
