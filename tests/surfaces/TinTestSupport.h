// Helpers of the TIN tests: a TIN that opens its protected operations to the tests, builders
// of small meshes, and the edges that carry a flag.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoTIN.h"
#include "tests/surfaces/RandomMesh.h"

class TestTIN : public CGeoTIN {
public:
  using CGeoTIN::AssignAllTriangleNeighbours;
  using CGeoTIN::AssignTriangleNeighbours;
  using CGeoTIN::BuildHoleAndRegionSegments;
  using CGeoTIN::BuildHolesAndRegions;
  using CGeoTIN::IndicesValid;
  using CGeoTIN::UpdateEdgeMarkers;
  using CGeoTIN::m_selectedTriangles;

  // Appends raw triangles (no edges yet) to the triangle array.
  void AppendTriangles(const std::vector<uint32_t> &vertices) {
    const uint32_t n = static_cast<uint32_t>(vertices.size() / 3);
    ReSizeTriangleBuffer(m_numTriangles + n);
    for (uint32_t t = 0; t < n; ++t)
      m_triangles[m_numTriangles++] = geotin_Triangle{
          {vertices[3 * t], vertices[3 * t + 1], vertices[3 * t + 2]}, {geo_no_index, geo_no_index, geo_no_index},
          {0, 0, 0}, 0};
    m_numActiveTriangles += n;
  }
  // Sizes the edge buffer for three edges a triangle, as the builders do.
  void PrepareEdges() {
    ReSizeEdgeBuffer(3 * m_numTriangles);
    m_numEdges = 0;
  }
};

// Corner positions (northing, easting, elevation) of triangles given as (E, N, Z) triples.
inline std::vector<geo_nee> Corners(std::initializer_list<std::initializer_list<double>> eastNorthElev) {
  std::vector<geo_nee> out;
  for (const auto &c : eastNorthElev) {
    const double *v = c.begin();
    out.push_back(geo_nee{v[1], v[0], c.size() > 2 ? v[2] : 0.0});
  }
  return out;
}

// A square 3 m across with a square hole 1 m across in its middle, as 8 triangles (E, N, Z):
// outer corners O0 (0,0), O1 (3,0), O2 (3,3), O3 (0,3); hole corners I0 (1,1), I1 (2,1),
// I2 (2,2), I3 (1,2).
inline std::vector<geo_nee> SquareWithHole() {
  const double O[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, I[4][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  std::vector<geo_nee> c;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    for (const double *p : {O[k], O[n], I[n], O[k], I[n], I[k]}) c.push_back(geo_nee{p[1], p[0], 0});
  }
  return c;
}

// A mesh of nx x ny square cells `size` m across from (0, 0), each cut along the same
// diagonal, with elevations from the surface z(easting, northing).
inline void GridMesh(CGeoTIN &tin, int nx, int ny, double size, const std::function<double(double, double)> &z) {
  std::vector<geo_nee> corners;
  corners.reserve(static_cast<size_t>(nx) * ny * 6);
  const auto at = [&](int i, int j) { return geo_nee{j * size, i * size, z(i * size, j * size)}; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      for (const geo_nee &c : {at(i, j), at(i + 1, j), at(i + 1, j + 1)}) corners.push_back(c);
      for (const geo_nee &c : {at(i, j), at(i + 1, j + 1), at(i, j + 1)}) corners.push_back(c);
    }
  ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 1e-6, nullptr), 1);
}

// Six points (N, E, Z) and five faces of a design (its point ids 21, 84, 85, 86, 87, 88 are the
// indices 0 to 5) in which the side 86-87 belongs to three faces: faces 1 and 3 lie on one
// side of it, face 4 on the other.
struct ThreeFacesOnASide {
  std::vector<geo_nee> points{{0, 0, 1}, {5, 5, 1}, {3, 2, 1}, {2, 3, 1}, {1, 1, 1}, {-2, 1, 1}};
  std::vector<uint32_t> faces{4, 2, 0, 4, 1, 3, 3, 1, 2, 4, 3, 2, 5, 3, 4};

  std::vector<geo_nee> CornerPositions() const {
    std::vector<geo_nee> out;
    for (uint32_t f : faces) out.push_back(points[f]);
    return out;
  }
};

// A plane tilted east and north.
inline double Tilted(double e, double n) { return 100 + 0.1 * e - 0.05 * n; }

// The edges that carry the flag.
inline std::set<uint32_t> Flagged(const CGeoTIN &tin, uint16_t flag) {
  std::set<uint32_t> out;
  for (uint32_t e = 0; e < tin.NumberOfEdges(); ++e)
    if (tin.NthEdge(e)->flags & flag) out.insert(e);
  return out;
}

// The sides that run twice the same way among the TIN's triangles, each taken anticlockwise in
// plan: a triangle given twice, or two that lie over one another along a side. 0 in a sound mesh.
inline int SidesRunTwice(const CGeoTIN &tin) {
  std::set<std::pair<uint32_t, uint32_t>> sides;
  int twice = 0;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    if (tri.flags & geotin_TriangleDeleted) continue;
    const geotin_Point *a = tin.NthPoint(tri.vertex[0]), *b = tin.NthPoint(tri.vertex[1]), *c = tin.NthPoint(tri.vertex[2]);
    const bool anticlockwise = (b->easting - a->easting) * (c->northing - a->northing) -
                                   (b->northing - a->northing) * (c->easting - a->easting) >
                               0;
    for (int k = 0; k < 3; ++k) {
      const uint32_t from = tri.vertex[anticlockwise ? k : (3 - k) % 3], to = tri.vertex[anticlockwise ? (k + 1) % 3 : (2 - k + 3) % 3];
      twice += !sides.insert({from, to}).second;
    }
  }
  return twice;
}

// The position (N, E, Z) of point i.
inline geo_nee At(const CGeoTIN &tin, uint32_t i) {
  return geo_nee{tin.NthPoint(i)->northing, tin.NthPoint(i)->easting, tin.NthPoint(i)->elevation};
}

// The height of a TIN's surface at (e, n), from the triangle that holds it farthest from its
// sides (found by looking at each, its sides taken to hold what lies within 1e-8 m of them, so
// that of thin triangles side by side the one it lies in answers); NaN where none holds it. With
// `slope`, the steepest slope of that triangle.
inline double SurfaceAt(const CGeoTIN &tin, double e, double n, double *slope = nullptr) {
  double height = std::nan(""), best = -1e-8;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    if (tri.flags & geotin_TriangleDeleted) continue;
    const geotin_Point *c[3] = {tin.NthPoint(tri.vertex[0]), tin.NthPoint(tri.vertex[1]), tin.NthPoint(tri.vertex[2])};
    const double ae = c[1]->easting - c[0]->easting, an = c[1]->northing - c[0]->northing,
                 be = c[2]->easting - c[0]->easting, bn = c[2]->northing - c[0]->northing;
    const double twice = ae * bn - an * be;
    if (twice == 0) continue;
    double w[3], inside = HUGE_VAL; // inside: how far (e, n) lies inside its nearest side
    for (int k = 0; k < 3; ++k) {
      const geotin_Point *u = c[(k + 1) % 3], *v = c[(k + 2) % 3];
      const double left = (v->easting - u->easting) * (n - u->northing) - (v->northing - u->northing) * (e - u->easting);
      w[k] = left / twice;
      const double length = std::hypot(v->easting - u->easting, v->northing - u->northing);
      inside = std::min(inside, w[k] * std::fabs(twice) / length);
    }
    if (!(inside >= best)) continue;
    best = inside;
    if (slope) {
      const double az = c[1]->elevation - c[0]->elevation, bz = c[2]->elevation - c[0]->elevation;
      *slope = std::hypot(az * bn - an * bz, ae * bz - az * be) / std::fabs(twice);
    }
    height = w[0] * c[0]->elevation + w[1] * c[1]->elevation + w[2] * c[2]->elevation;
  }
  return height;
}

// The plan area of the TIN triangulated again within its own segments, holes and regions
// (what a TIN whose points were edited, or cut to a perimeter, is made of); -1 when the
// triangulation fails. No side of the triangulation may run twice the same way.
inline double RetriangulatedArea(CGeoTIN &tin) {
  geotin_Error error = geotin_ErrorNone;
  if (tin.Triangulate(0x40, 0, 0, &error) != 1) return -1;
  EXPECT_EQ(SidesRunTwice(tin), 0);
  double area = 0;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    if (tri.flags & geotin_TriangleDeleted) continue;
    area += std::fabs(geo_triangle_area(At(tin, tri.vertex[0]), At(tin, tri.vertex[1]), At(tin, tri.vertex[2])));
  }
  return area;
}

// A triangle in plan, corners (E, N).
using PlanTriangle = std::array<std::array<double, 2>, 3>;

// Where a plan (E, N) lies in the TIN: turned by `angle` radians about the origin, scaled and
// moved to (east, north).
struct Placement {
  double angle = 0, scale = 1, east = 2000, north = 1000;
  geo_nee At(const std::array<double, 2> &c) const {
    const double ca = std::cos(angle), sa = std::sin(angle);
    return geo_nee{north + scale * (sa * c[0] + ca * c[1]), east + scale * (ca * c[0] - sa * c[1]), 0};
  }
  // The plan (E, N) of a position in the TIN.
  std::array<double, 2> Plan(const geo_nee &p) const {
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double e = (p.easting - east) / scale, n = (p.northing - north) / scale;
    return {ca * e + sa * n, -sa * e + ca * n};
  }
  geo_nee Centroid(const PlanTriangle &t) const {
    return At({(t[0][0] + t[1][0] + t[2][0]) / 3, (t[0][1] + t[1][1] + t[2][1]) / 3});
  }
};

// The corners of the triangles in the given order, triangle t turned by turn(t) places and,
// where reversed(t), the other way round.
template <class Turn, class Reversed>
std::vector<geo_nee> TriangleCorners(const std::vector<PlanTriangle> &triangles, const std::vector<size_t> &order,
                                     const Placement &placement, Turn turn, Reversed reversed) {
  std::vector<geo_nee> corners;
  for (size_t t : order)
    for (size_t k = 0; k < 3; ++k)
      corners.push_back(placement.At(triangles[t][((reversed(t) ? 3 - k : k) + turn(t)) % 3]));
  return corners;
}

// The area inside a ring (from its first point, so that far coordinates keep their digits).
inline double RingArea(const CGeoTIN &tin, const geotin_Polygon &p) {
  if (p.ringSize == 0) return 0;
  const geotin_Point &o = *tin.NthPoint(p.ringPoints[0]);
  double twice = 0;
  for (uint32_t k = 0; k < p.ringSize; ++k) {
    const geotin_Point &a = *tin.NthPoint(p.ringPoints[k]), &b = *tin.NthPoint(p.ringPoints[(k + 1) % p.ringSize]);
    twice += (a.easting - o.easting) * (b.northing - o.northing) - (b.easting - o.easting) * (a.northing - o.northing);
  }
  return std::fabs(twice) / 2;
}

// Triangles in plan, some kept and some left out: rings that meet at a point, and unit cells
// cut from their south-west to their north-east corner.
struct CellMesh {
  std::vector<PlanTriangle> kept, left;
};

// The cells of a w x h grid from (0, 0); the cells (x, y) in `gaps` are left out.
inline CellMesh GridCells(int w, int h, const std::set<std::pair<int, int>> &gaps) {
  CellMesh mesh;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto &to = gaps.count({x, y}) ? mesh.left : mesh.kept;
      const double x0 = x, y0 = y, x1 = x + 1, y1 = y + 1;
      to.push_back({{{x0, y0}, {x1, y0}, {x1, y1}}});
      to.push_back({{{x0, y0}, {x1, y1}, {x0, y1}}});
    }
  return mesh;
}

// A grid of unit cells, with `blocks` some 2 m blocks among them, each cell and block cut along
// a random diagonal, and a random share of the triangles left out: holes, rings that touch at a
// point, and where a block's side passes a corner of the cells beside it, slits that end at that
// corner (the sides run along one another without being shared).
inline CellMesh MakeHoledGrid(std::mt19937_64 &rng, bool blocks) {
  std::uniform_real_distribution<double> U(0, 1);
  const int W = 3 + static_cast<int>(rng() % 5), H = 3 + static_cast<int>(rng() % 5);
  std::vector<char> used(static_cast<size_t>(W * H), 0);
  std::vector<PlanTriangle> all;
  const auto cut = [&](int x, int y, int size) {
    const double x0 = x, y0 = y, x1 = x + size, y1 = y + size;
    if (rng() % 2) {
      all.push_back({{{x0, y0}, {x1, y0}, {x1, y1}}});
      all.push_back({{{x0, y0}, {x1, y1}, {x0, y1}}});
    } else {
      all.push_back({{{x0, y0}, {x1, y0}, {x0, y1}}});
      all.push_back({{{x1, y0}, {x1, y1}, {x0, y1}}});
    }
  };
  for (int b = 0, n = blocks ? static_cast<int>(rng() % 4) : 0; b < n; ++b) {
    const size_t x = rng() % static_cast<size_t>(W - 1), y = rng() % static_cast<size_t>(H - 1);
    const size_t c = y * static_cast<size_t>(W) + x, up = c + static_cast<size_t>(W);
    if (used[c] || used[c + 1] || used[up] || used[up + 1]) continue;
    used[c] = used[c + 1] = used[up] = used[up + 1] = 1;
    cut(static_cast<int>(x), static_cast<int>(y), 2);
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (!used[static_cast<size_t>(y * W + x)]) cut(x, y, 1);
  CellMesh grid;
  const double share = 0.1 + 0.4 * U(rng);
  for (const PlanTriangle &t : all) (U(rng) < share ? grid.left : grid.kept).push_back(t);
  return grid;
}

// The corners (N, E, 0) of the triangles in a random order, each turned a random number of
// places, all anticlockwise or (reversed) all clockwise; the plan left where it is.
inline std::vector<geo_nee> ShuffledCorners(const std::vector<PlanTriangle> &triangles, std::mt19937 &rng,
                                            bool reversed) {
  std::vector<size_t> order(triangles.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<size_t> turns(triangles.size());
  for (size_t t : order) turns[t] = rng() % 3;
  return TriangleCorners(triangles, order, Placement{0, 1, 0, 0}, [&](size_t t) { return turns[t]; },
                         [&](size_t) { return reversed; });
}

// Builds the TIN from the triangles' ShuffledCorners; what CreateTriangles answers.
inline int CreateShuffled(CGeoTIN &tin, const std::vector<PlanTriangle> &triangles, std::mt19937 &rng, bool reversed) {
  const auto corners = ShuffledCorners(triangles, rng, reversed);
  return tin.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 1e-9, nullptr);
}

// Rings that meet at a point, as cells: a hole touching the outline at a corner (1 region of
// 8 m2, 1 hole of 1 m2), two holes touching at a corner (1 region of 16 m2, 2 holes), and two
// pieces touching at two corners across a diamond-shaped gap (2 regions, each round its piece,
// and a hole with its seed in the gap, which the two close in, and no ring of its own).
struct TouchingRings {
  const char *what;
  CellMesh mesh;
  uint32_t regions, holes;
  double outline; // the area inside the outer ring
  uint32_t gaps;  // the gaps that the surface closes in
};

inline std::vector<TouchingRings> TouchingRingForms() {
  CellMesh pieces;
  pieces.kept = {{{{0, 0}, {2, 0}, {1, 1}}}, {{{0, 0}, {1, 1}, {0, 2}}}, {{{0, 2}, {1, 1}, {2, 2}}},
                 {{{2, 0}, {4, 0}, {3, 1}}}, {{{3, 1}, {4, 0}, {4, 2}}}, {{{2, 2}, {3, 1}, {4, 2}}}};
  pieces.left = {{{{1, 1}, {2, 0}, {3, 1}}}, {{{1, 1}, {3, 1}, {2, 2}}}};
  return {{"a hole touching the outline at a corner", GridCells(3, 3, {{1, 1}, {2, 2}}), 1, 1, 8, 1},
          {"two holes touching at a corner", GridCells(4, 4, {{1, 1}, {2, 2}}), 1, 2, 16, 2},
          {"two pieces touching at two corners", pieces, 2, 1, 8, 1}};
}

// Whether the points 1e-7 from the plan position along both diagonals each lie strictly inside
// one of the triangles (`all`: on a surface made of them, where a position on a side two of
// them share is on it), or whether none of them nor the position itself does (off it).
inline bool InCells(const std::vector<PlanTriangle> &triangles, double e, double n);
inline bool AroundInCells(const std::vector<PlanTriangle> &triangles, const std::array<double, 2> &p, bool all) {
  constexpr double d = 1e-7;
  int in = 0;
  for (const auto &[de, dn] : {std::pair{d, d}, {-d, -d}, {d, -d}, {-d, d}}) in += InCells(triangles, p[0] + de, p[1] + dn);
  return all ? in == 4 : in == 0 && !InCells(triangles, p[0], p[1]);
}

// Whether the plan position lies strictly inside one of the triangles.
inline bool InCells(const std::vector<PlanTriangle> &triangles, double e, double n) {
  for (const PlanTriangle &t : triangles) {
    double s[3];
    for (int k = 0; k < 3; ++k) {
      const auto &a = t[k], &b = t[(k + 1) % 3];
      s[k] = (b[0] - a[0]) * (n - a[1]) - (b[1] - a[1]) * (e - a[0]);
    }
    if ((s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0)) return true;
  }
  return false;
}

// The plan area of the triangles.
inline double PlanArea(const std::vector<PlanTriangle> &triangles) {
  double area = 0;
  for (const PlanTriangle &t : triangles)
    area += std::fabs((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0])) / 2;
  return area;
}

// Whether every hole seed of the TIN, placed so, lies off the triangles and every region seed
// on them.
inline bool SeedsOnTheirSide(const CGeoTIN &tin, const std::vector<PlanTriangle> &kept, const Placement &placement) {
  bool right = true;
  for (uint32_t h = 0; h < tin.NumberOfHoles(); ++h) right &= AroundInCells(kept, placement.Plan(tin.NthHole(h)->seed), false);
  for (uint32_t r = 0; r < tin.NumberOfRegions(); ++r)
    right &= AroundInCells(kept, placement.Plan(tin.NthRegion(r)->seed), true);
  return right;
}

// Random holed grids (MakeHoledGrid) with kept triangles, each given to f(grid, placement, rng,
// m), every other one placed at national grid coordinates, turned and scaled; how many.
template <class F>
int ForHoledGrids(uint64_t seed, int count, bool slits, F f) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> U(0, 1);
  int grids = 0;
  for (int m = 0; m < count; ++m) {
    const CellMesh grid = MakeHoledGrid(rng, slits);
    if (grid.kept.empty()) continue;
    Placement placement;
    if (m % 2) placement = {6.283 * U(rng), 0.5 + 20 * U(rng), 4e5 + 2e5 * U(rng), 6.6e6 + 2e5 * U(rng)};
    ++grids;
    f(grid, placement, rng, m);
  }
  return grids;
}
