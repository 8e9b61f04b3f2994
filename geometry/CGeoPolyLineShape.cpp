// Operations that change a polyline's outline: offset, inflate and deflate, loop removal and
// the merge of two polygons.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"

namespace {

// Segments that meet within this distance are taken as joined or crossing.
constexpr double kJoinTolerance = 0.001;
// The probe that tells a polygon's orientation lies this far right of its first segment.
constexpr double kProbeOffset = 0.001;
// RemoveLoops looks back over at most this many earlier segments.
constexpr int kLoopLookBack = 98;

// The point on seg at station t, offset across it, raised by |offset| * tan(slope) on either side.
CGeoPoint offset_point(CGeoLine &seg, double t, double offset, double slope) {
  CGeoPoint p;
  seg.GridHorzOffsetPoint(t, offset, p, offset > 0.0 ? slope : -slope);
  return p;
}

// The point h from v in plan direction az, its elevation v's raised by h * tan(slope) (unknown
// when v's is).
CGeoPoint follow(CGeoPoint &v, double az, double h, double slope) {
  CGeoPoint p = v;
  const geo_nee &g = v.Grid();
  p.SetGrid(g.northing + h * std::cos(az), g.easting + h * std::sin(az),
            geo_is_null(g.elevation) ? geo_null : g.elevation + h * std::tan(slope));
  return p;
}

// Where the offset lines of prev and next meet (the lines extended without end both ways),
// taken on prev's offset line so that the point's elevation follows prev's grade. False when
// the two lines are parallel.
bool mitre_point(CGeoLine &prev, CGeoLine &next, double offset, CGeoPoint &out) {
  CGeoPoint a = offset_point(prev, 0.0, offset, 0.0);
  CGeoPoint b = offset_point(next, 0.0, offset, 0.0);
  double u = prev.GridAzimuth(), v = next.GridAzimuth();
  if (geo_is_null(u) || geo_is_null(v) || !a.Ok2DGrid() || !b.Ok2DGrid())
    return false;
  double ue = std::sin(u), un = std::cos(u);
  double ve = std::sin(v), vn = std::cos(v);
  double denom = ue * vn - un * ve;
  if (std::fabs(denom) < 1e-15)
    return false;
  double de = b.Easting() - a.Easting(), dn = b.Northing() - a.Northing();
  double t = (de * vn - dn * ve) / denom;
  CGeoLine(a, u, 1.0, prev.GeoidGrade()).GridHorzPoint(t, out);
  return true;
}

// The indices of x's vertices that equal some vertex of y within tol in plan, ascending.
std::vector<uint32_t> shared_vertices(CGeoPolyLine &x, CGeoPolyLine &y, double tol) {
  struct Key {
    double easting;
    double northing;
  };
  std::vector<Key> keys;
  keys.reserve(y.size());
  for (CGeoPoint &p : static_cast<std::vector<CGeoPoint> &>(y))
    if (p.Ok2DGrid())
      keys.push_back(Key{p.Easting(), p.Northing()});
  std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.easting < b.easting; });

  std::vector<uint32_t> shared;
  std::vector<CGeoPoint> &xs = x;
  for (size_t i = 0; i < xs.size(); ++i) {
    CGeoPoint &p = xs[i];
    if (!p.Ok2DGrid())
      continue;
    double e = p.Easting(), n = p.Northing();
    auto it = std::lower_bound(keys.begin(), keys.end(), e - tol,
                               [](const Key &k, double value) { return k.easting < value; });
    for (; it != keys.end() && it->easting <= e + tol; ++it) {
      double de = it->easting - e, dn = it->northing - n;
      if (std::sqrt(de * de + dn * dn) < tol) {
        shared.push_back(static_cast<uint32_t>(i));
        break;
      }
    }
  }
  return shared;
}

// The part of polygon x that is not shared: from the end of the shared run forward round to
// its beginning, both included.
std::vector<CGeoPoint> free_piece(CGeoPolyLine &x, const std::vector<uint32_t> &shared) {
  std::vector<CGeoPoint> &v = x;
  uint32_t n = static_cast<uint32_t>(v.size());
  uint32_t from, to;
  if (shared.back() - shared.front() == shared.size() - 1) {
    from = shared.back();
    to = shared.front();
  } else {
    // The shared run passes round the first vertex: the free part lies inside the list.
    size_t s = 0;
    while (s + 1 < shared.size() && shared[s + 1] == shared[s] + 1)
      ++s;
    from = shared[s];
    to = shared[s + 1];
  }
  std::vector<CGeoPoint> piece;
  for (uint32_t k = from;; k = (k + 1) % n) {
    piece.push_back(v[k]);
    if (k == to)
      break;
  }
  return piece;
}

} // namespace

void CGeoPolyLine::Offset(double offset, double arcStep, CrossSlopeFn fn, void *user, double crossAngle) {
  if (geo_is_null(offset))
    return;
  // Vertices that repeat the one before in plan give segments without a direction; they are
  // passed over (the callback still sees the original indices).
  std::vector<int> idx;
  for (int i = 0; i < GetSize(); ++i) {
    if (!Vertex(i).Ok2DGrid())
      continue;
    if (!idx.empty() && geo_horz_dist(Vertex(idx.back()).Grid(), Vertex(i).Grid()) < geo_equal_tolerance)
      continue;
    idx.push_back(i);
  }
  bool closed = m_closed != 0;
  if (closed && idx.size() > 1 &&
      geo_horz_dist(Vertex(idx.back()).Grid(), Vertex(idx.front()).Grid()) < geo_equal_tolerance)
    idx.pop_back();
  int n = static_cast<int>(idx.size());
  if (n < 2)
    return;

  // A step that is not positive would never finish a round join: mitre joins then.
  bool round = !geo_is_null(arcStep) && arcStep > 0.0;
  bool fixedSlope = !geo_is_null(crossAngle);
  double lastSlope = 0.0;
  auto slope_for = [&](int i, double az) {
    if (fn)
      lastSlope = fn(idx[i], Vertex(idx[i]), az, user);
    else if (fixedSlope)
      lastSlope = crossAngle;
    return lastSlope;
  };
  auto perpendicular = [&](CGeoLine &seg) {
    return geo_normalised_bearing(seg.GridAzimuth() + (offset > 0.0 ? geo_half_pi : -geo_half_pi));
  };
  auto segment = [&](int from, int to) { return CGeoLine(Vertex(idx[from]), Vertex(idx[to])); };

  CGeoPolyLine r;
  for (int i = 0; i < n; ++i) {
    if (!closed && i == 0) {
      CGeoLine first = segment(0, 1);
      double s = fn ? fn(idx[0], Vertex(idx[0]), perpendicular(first), user) : (fixedSlope ? crossAngle : 0.0);
      r.push_back(offset_point(first, 0.0, offset, s));
      continue;
    }
    CGeoLine prev = segment(i == 0 ? n - 1 : i - 1, i);
    if (!closed && i == n - 1) {
      double s = slope_for(i, perpendicular(prev));
      r.push_back(offset_point(prev, prev.GridHDistance(), offset, s));
      continue;
    }
    CGeoLine next = segment(i, (i + 1) % n);
    double station = 0.0;
    CGeoPoint meet;
    unsigned short code = prev.Intersection(next, station, meet, kJoinTolerance);
    if (code & GEOLINE_COLLINEAR) {
      double s = slope_for(i, perpendicular(next));
      r.push_back(offset_point(next, 0.0, offset, s));
      continue;
    }
    double turn = next.GridDivergenceClockwise(prev);
    bool rightTurn = turn < geo_pi;
    bool inner = (rightTurn && offset > 0.0) || (!rightTurn && offset < 0.0);
    CGeoPoint &v = Vertex(idx[i]);
    if (!round || inner) {
      CGeoPoint p;
      if (!mitre_point(prev, next, offset, p)) {
        r.push_back(offset_point(next, 0.0, offset, slope_for(i, perpendicular(next))));
        continue;
      }
      if (!geo_is_null(p.Elevation()) && (fn || fixedSlope)) {
        double d = geo_horz_dist(v.Grid(), p.Grid());
        double s = fn ? fn(idx[i], v, geo_grid_bearing(v.Grid(), p.Grid()), user) : crossAngle;
        p.SetGridElevation(p.Elevation() + std::tan(s) * d);
      }
      r.push_back(p);
      continue;
    }
    // Round join on the outer side: points every arcStep round the vertex, from the normal of
    // prev to the normal of next. The swept angle bounds the walk, so a turn of nearly pi
    // cannot send it round the circle.
    double start = geo_normalised_bearing(prev.GridAzimuth() + (rightTurn ? -geo_half_pi : geo_half_pi));
    double sweep = prev.GridDivergence(next);
    double a = start;
    double swept = 0.0;
    double dist = std::fabs(offset);
    while (geo_grid_divergence(a, start) <= sweep && swept <= sweep + 1e-9) {
      r.push_back(follow(v, a, dist, slope_for(i, a)));
      a = geo_normalised_bearing(rightTurn ? a + arcStep : a - arcStep);
      swept += arcStep;
    }
    r.push_back(offset_point(next, 0.0, offset, slope_for(i, perpendicular(next))));
  }
  r.m_closed = m_closed;
  *this = r;
}

void CGeoPolyLine::DeflatePolygon(double distance, double arcStep, CrossSlopeFn fn, void *user) {
  if (!m_closed || GetSize() <= 2)
    return;
  CGeoLine first = Segment(0);
  CGeoPoint probe;
  first.GridHorzOffsetPoint(first.GridHDistance() / 2.0, kProbeOffset, probe, 0.0);
  bool inside = IsInside(probe, 0.0) != 0;
  double d = std::fabs(distance);
  Offset(inside ? d : -d, arcStep, fn, user, geo_null);
}

void CGeoPolyLine::InflatePolygon(double distance, double arcStep, CrossSlopeFn fn, void *user, double crossAngle) {
  if (!m_closed || GetSize() <= 2)
    return;
  CGeoLine first = Segment(0);
  CGeoPoint probe;
  first.GridHorzOffsetPoint(first.GridHDistance() / 2.0, kProbeOffset, probe, 0.0);
  bool inside = IsInside(probe, 0.0) != 0;
  double d = std::fabs(distance);
  Offset(inside ? -d : d, arcStep, fn, user, crossAngle);
}

void CGeoPolyLine::RemoveLoops() {
  std::vector<CGeoPoint> &v = *this;
  if (v.size() < 3)
    return;
  for (int i = 2; i < static_cast<int>(v.size()) - 1; ++i) {
    CGeoLine seg(v[i], v[i + 1]);
    for (int k = i - 2; k >= 0 && k > i - (kLoopLookBack + 2); --k) {
      CGeoLine earlier(v[k], v[k + 1]);
      double station = 0.0;
      CGeoPoint crossing;
      if (seg.Intersection(earlier, station, crossing, kJoinTolerance) != 0) {
        v[k + 1] = crossing;
        v.erase(v.begin() + k + 2, v.begin() + i + 1);
        i = k + 1;
        break;
      }
    }
  }
  m_dirty = true;
  RecomputeExtents();
}

int CGeoPolyLine::MergePolygons(const CGeoPolyLine &a, const CGeoPolyLine &b) {
  // Copies: the point getters convert lazily, and a or b may be this polyline.
  CGeoPolyLine pa(a), pb(b);
  if (!pa.m_closed || !pb.m_closed || pa.GetSize() < 3 || pb.GetSize() < 3)
    return 0;
  std::vector<uint32_t> la = shared_vertices(pa, pb, kJoinTolerance);
  std::vector<uint32_t> lb = shared_vertices(pb, pa, kJoinTolerance);
  if (la.size() < 2 || lb.size() < 2)
    return 0;

  std::vector<CGeoPoint> pieceA = free_piece(pa, la);
  std::vector<CGeoPoint> pieceB = free_piece(pb, lb);
  if (pieceA.front().Is2DGridEqual(pieceB.front(), kJoinTolerance))
    std::reverse(pieceB.begin(), pieceB.end());
  CGeoPolyLine r;
  for (CGeoPoint &p : pieceA)
    r.push_back(p);
  size_t from = pieceB.front().Is2DGridEqual(r.back(), kJoinTolerance) ? 1 : 0;
  for (size_t k = from; k + 1 < pieceB.size(); ++k)
    r.push_back(pieceB[k]);
  r.m_closed = 1;
  *this = r;
  return 1;
}
