// Helpers of the cut/fill TIN tests: TINs over boxes with elevations from a function, a test
// class that opens the protected operations, and independent volume computations.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "surfaces/CGeoTIN.h"

class TestCutFillTIN : public CGeoCutFillTIN {
public:
  using CGeoCutFillTIN::BuildCutFillHolesAndRegions;
  using CGeoCutFillTIN::CalcVolumes;
  using CGeoCutFillTIN::CornerPiece;
  using CGeoCutFillTIN::CutVolRatio;
  using CGeoCutFillTIN::m_boundarySegments;
};

using ElevationFn = std::function<double(double easting, double northing)>;

// A TIN over the box [e0, e1] x [n0, n1]: its four corners and `inner` random points inside,
// elevations from f, triangulated over the convex hull.
inline void BoxTIN(CGeoTIN &tin, double e0, double n0, double e1, double n1, int inner, uint32_t seed,
                   const ElevationFn &f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ue(e0, e1), un(n0, n1);
  std::vector<geo_nee> points = {{n0, e0, f(e0, n0)}, {n0, e1, f(e1, n0)}, {n1, e1, f(e1, n1)}, {n1, e0, f(e0, n1)}};
  for (int i = 0; i < inner; ++i) {
    const double e = ue(rng), n = un(rng);
    points.push_back(geo_nee{n, e, f(e, n)});
  }
  tin.Reset();
  tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse);
  geotin_Error error = geotin_ErrorNone;
  tin.Triangulate(0x42, 0, 0, &error);
}

// A TIN over a regular grid of points `spacing` apart over the box, elevations from f.
inline void GridTIN(CGeoTIN &tin, double e0, double n0, double e1, double n1, double spacing, const ElevationFn &f) {
  std::vector<geo_nee> points;
  const int ne = static_cast<int>(std::lround((e1 - e0) / spacing)), nn = static_cast<int>(std::lround((n1 - n0) / spacing));
  for (int j = 0; j <= nn; ++j)
    for (int i = 0; i <= ne; ++i) {
      const double e = e0 + i * spacing, n = n0 + j * spacing;
      points.push_back(geo_nee{n, e, f(e, n)});
    }
  tin.Reset();
  tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse);
  geotin_Error error = geotin_ErrorNone;
  tin.Triangulate(0x42, 0, 0, &error);
}

// The integral of max(z, 0) over a triangle of plan area A whose corners carry z0, z1, z2 and
// between which z is linear: the prism above zero, in closed form.
inline double PositivePart(double A, double z0, double z1, double z2) {
  double z[3] = {z0, z1, z2};
  std::sort(z, z + 3, std::greater<double>());
  const double a = z[0], b = z[1], c = z[2];
  if (c >= 0) return A * (a + b + c) / 3;
  if (a <= 0) return 0;
  if (b <= 0) return A * a * a * a / (3 * (a - b) * (a - c));
  return A * (a + b + c) / 3 + A * (-c) * (-c) * (-c) / (3 * (a - c) * (b - c));
}

// Cut and fill over every triangle of a TIN whose elevations are taken through g (the TIN's
// own elevation at each corner goes in as the third argument).
inline void ClosedFormVolumes(const CGeoTIN &tin, const std::function<double(const geotin_Point &)> &g, double &cut,
                              double &fill) {
  cut = fill = 0;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    if (tri.flags & geotin_TriangleDeleted) continue;
    const geotin_Point &p0 = *tin.NthPoint(tri.vertex[0]), &p1 = *tin.NthPoint(tri.vertex[1]),
                       &p2 = *tin.NthPoint(tri.vertex[2]);
    const double A =
        std::fabs((p1.easting - p0.easting) * (p2.northing - p0.northing) - (p2.easting - p0.easting) * (p1.northing - p0.northing)) / 2;
    const double z0 = g(p0), z1 = g(p1), z2 = g(p2);
    cut += PositivePart(A, z0, z1, z2);
    fill += PositivePart(A, -z0, -z1, -z2);
  }
}

// The integral of max(L, 0) over the box [e0, e1] x [n0, n1] for a linear L: the box clipped
// to L >= 0, its area times L at its centroid.
inline double PositiveOverBox(double e0, double n0, double e1, double n1, const ElevationFn &L) {
  std::vector<std::pair<double, double>> poly = {{e0, n0}, {e1, n0}, {e1, n1}, {e0, n1}}, clipped;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
    const double lp = L(p.first, p.second), lq = L(q.first, q.second);
    if (lp >= 0) clipped.push_back(p);
    if ((lp >= 0) != (lq >= 0)) {
      const double t = lp / (lp - lq);
      clipped.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
    }
  }
  double area2 = 0, ce = 0, cn = 0;
  for (size_t i = 0; i < clipped.size(); ++i) {
    const auto &p = clipped[i], &q = clipped[(i + 1) % clipped.size()];
    const double cross = p.first * q.second - q.first * p.second;
    area2 += cross;
    ce += (p.first + q.first) * cross;
    cn += (p.second + q.second) * cross;
  }
  if (area2 == 0) return 0;
  ce /= 3 * area2;
  cn /= 3 * area2;
  return std::fabs(area2) / 2 * L(ce, cn);
}
