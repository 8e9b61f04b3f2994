// A template's outline and surface as the road takes them, for comparing templates in the
// tests: the outline's corners in their order, and the surface's height at an offset (none over
// a step's width or beyond the template).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/GeoConstants.h"
#include "roads/CGeoTemplate.h"

namespace templateoutlines {

struct Point2 {
  double h, v;
};

inline bool OnOutline(geotemp_ElementType type) {
  return type == geotemp_SlopeAndWidth || type == geotemp_HorzVert || type == geotemp_Step;
}

// The outline: from the centre-line point through the ends of the slopes, distances and steps.
inline std::vector<Point2> Outline(const CGeoTemplate &t) {
  std::vector<Point2> p{{0, 0}};
  for (int n = 0; n < t.NumberElements(); ++n)
    if (OnOutline(t.GetElementType(n))) p.push_back({t.ElementHOffsetCL(n), t.ElementVOffsetCL(n)});
  return p;
}

// The outline as a path: without points closer than `eps` to the one before and without points
// where it runs straight on (turning by less than a microradian), so that two outlines that
// pass the same corners in the same order give the same path, however their elements cut it. A
// point where the outline turns back stays.
inline std::vector<Point2> Path(const std::vector<Point2> &outline, double eps) {
  std::vector<Point2> path;
  for (const Point2 &p : outline) {
    if (!path.empty() && std::hypot(p.h - path.back().h, p.v - path.back().v) < eps) continue;
    while (path.size() >= 2) {
      const Point2 &a = path[path.size() - 2], &m = path.back();
      const double ah = m.h - a.h, av = m.v - a.v, bh = p.h - m.h, bv = p.v - m.v;
      const double lengths = std::hypot(ah, av) * std::hypot(bh, bv);
      if (!(ah * bh + av * bv > 0 && std::fabs(ah * bv - av * bh) < 1e-6 * lengths)) break;
      path.pop_back();
    }
    path.push_back(p);
  }
  return path;
}

// The largest distance between corresponding corners of the two outlines' paths; infinite when
// they do not pass the same number of corners.
inline double PathDistance(const CGeoTemplate &a, const CGeoTemplate &b, double eps) {
  const std::vector<Point2> p = Path(Outline(a), eps), q = Path(Outline(b), eps);
  if (p.size() != q.size()) return INFINITY;
  double worst = 0;
  for (size_t i = 0; i < p.size(); ++i) worst = std::max(worst, std::hypot(p[i].h - q[i].h, p[i].v - q[i].v));
  return worst;
}

// The surface's height at an offset as the road takes it from a template (geo_null where it has
// none: beyond its end, or over a step's width).
inline double SurfaceHeight(const CGeoTemplate &t, double offset) {
  double dz = geo_null, angle = geo_null;
  t.TemplateDeltas(offset, 0, dz, angle, 1e-9);
  return geo_is_null(dz) ? geo_null : -dz;
}

// The largest difference between the surfaces of two templates, half way between each two
// neighbouring offsets where either has a point (farther apart than `margin`) and beyond them,
// from the centre line outward (the road asks a side's template no nearer); infinite where one
// has a surface and the other none.
inline double SurfaceDistance(const CGeoTemplate &a, const CGeoTemplate &b, double margin) {
  std::vector<double> at{0};
  for (const CGeoTemplate *t : {&a, &b})
    for (int n = 0; n < t->NumberElements(); ++n) at.push_back(std::max(t->ElementHOffsetCL(n), 0.0));
  std::sort(at.begin(), at.end());
  std::vector<double> offsets{at.back() + 1};
  for (size_t i = 0; i + 1 < at.size(); ++i)
    if (at[i + 1] - at[i] > 2 * margin) offsets.push_back(0.5 * (at[i] + at[i + 1]));
  double worst = 0;
  for (double h : offsets) {
    const double x = SurfaceHeight(a, h), y = SurfaceHeight(b, h);
    if (geo_is_null(x) != geo_is_null(y)) return INFINITY;
    if (!geo_is_null(x)) worst = std::max(worst, std::fabs(x - y));
  }
  return worst;
}

} // namespace templateoutlines
