// Building a TIN from triangles: corner merging, the neighbour search, the boundary walk,
// the index-array builders, joins, and the segments, holes and regions added one at a time.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/Parallel.h"
#include "platform/Progress.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/TinMeshSource.h"
#include "tests/TempFolder.h"
#include "tests/surfaces/SameMesh.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

std::vector<uint32_t> Ring(const geotin_Polygon &p) { return {p.ringPoints, p.ringPoints + p.ringSize}; }

// The pairwise neighbour search written out plainly: for each triangle n not yet complete,
// every later triangle m not yet complete that has two of n's corners becomes n's neighbour
// opposite n's third corner, and n becomes m's neighbour opposite m's third corner, unless
// either already has a neighbour there (a third triangle on a side gets none across it).
std::vector<CGeoTIN::geotin_TriNeighbours> PairwiseNeighbours(const CGeoTIN &tin) {
  const uint32_t T = tin.NumberOfTriangles();
  std::vector<CGeoTIN::geotin_TriNeighbours> table(T, CGeoTIN::geotin_TriNeighbours{{geo_no_index, geo_no_index, geo_no_index}});
  const auto complete = [&](uint32_t t) {
    return table[t].opposite[0] != geo_no_index && table[t].opposite[1] != geo_no_index && table[t].opposite[2] != geo_no_index;
  };
  for (uint32_t n = 0; n < T; ++n) {
    if (complete(n)) continue;
    const uint32_t *v = tin.NthTriangle(n)->vertex;
    for (uint32_t m = n + 1; m < T; ++m) {
      if (complete(m)) continue;
      const uint32_t *w = tin.NthTriangle(m)->vertex;
      const int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}}; // two of n's corners, then the third
      for (const auto &p : pairs) {
        const uint32_t a = v[p[0]], b = v[p[1]];
        if (std::count(w, w + 3, a) == 0 || std::count(w, w + 3, b) == 0) continue;
        int j = 0;
        while (w[j] == a || w[j] == b) ++j;
        if (table[n].opposite[p[2]] != geo_no_index || table[m].opposite[j] != geo_no_index) continue;
        table[n].opposite[p[2]] = m;
        table[m].opposite[j] = n;
      }
      if (complete(n)) break;
    }
  }
  return table;
}

// A mesh as points and index triples, for the indexed builder; its triangles' corner positions
// for CreateTriangles.
struct IndexedMesh final : TinMeshSource {
  std::vector<geo_nee> points;
  std::vector<uint32_t> corners;

  IndexedMesh() = default;
  // The points (E, N, Z triples) and triangles of a random mesh.
  explicit IndexedMesh(const RandomMesh &m) {
    for (size_t i = 0; i + 2 < m.xyz.size(); i += 3) points.push_back(geo_nee{m.xyz[i + 1], m.xyz[i], m.xyz[i + 2]});
    corners.assign(m.corners.begin(), m.corners.end());
  }
  // Each corner of a corner list its own point.
  explicit IndexedMesh(const std::vector<geo_nee> &cornerList) : points(cornerList) {
    for (uint32_t i = 0; i < cornerList.size(); ++i) corners.push_back(i);
  }

  uint32_t PointCount() const override { return static_cast<uint32_t>(points.size()); }
  geo_nee Point(uint32_t i) const override { return points[i]; }
  uint32_t TriangleCount() const override { return static_cast<uint32_t>(corners.size() / 3); }
  void Triangles(uint32_t first, uint32_t count, uint32_t *out) const override {
    std::copy(corners.begin() + 3 * first, corners.begin() + 3 * (first + count), out);
  }
  std::vector<geo_nee> CornerPositions() const {
    std::vector<geo_nee> out;
    for (uint32_t c : corners) out.push_back(points[c]);
    return out;
  }
};

void ExpectSameTable(const std::vector<CGeoTIN::geotin_TriNeighbours> &a,
                     const std::vector<CGeoTIN::geotin_TriNeighbours> &b) {
  ASSERT_EQ(a.size(), b.size());
  size_t differences = 0;
  for (size_t t = 0; t < a.size(); ++t)
    for (int k = 0; k < 3; ++k)
      if (a[t].opposite[k] != b[t].opposite[k] && ++differences < 5)
        ADD_FAILURE() << "triangle " << t << " slot " << k << ": " << a[t].opposite[k] << " vs " << b[t].opposite[k];
  EXPECT_EQ(differences, 0u);
}

TEST(TinBuild, SixCornersWithTwoCoincidentPairs) {
  CGeoTIN tin;
  // (E, N): A (0,0), B (1,0), C (0,1); then B and C again within a millimetre, and D (1,1).
  const auto corners = Corners({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1.0003, 0.0002, 9}, {1, 1, 4}, {0, 1.0004, 9}});
  geotin_Error error = geotin_ErrorNone;
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), nullptr, nullptr, &error, 0.001), 1);
  EXPECT_EQ(tin.NumberOfPoints(), 4u);
  EXPECT_EQ(tin.NumberOfActivePoints(), 4u);
  EXPECT_EQ(tin.NumberOfTriangles(), 2u);
  EXPECT_EQ(tin.NumberOfEdges(), 5u);
  EXPECT_EQ(tin.NumberOfHoles(), 0u);
  ASSERT_EQ(tin.NumberOfRegions(), 1u);
  // The walk starts at the second point of the first boundary edge (A->B) and follows the
  // boundary: B, D, C, A; the ring's sides are edges B-D, D-C, C-A, A-B.
  const geotin_Polygon &r = *tin.NthRegion(0);
  EXPECT_EQ(Ring(r), (std::vector<uint32_t>{1, 3, 2, 0}));
  EXPECT_EQ(std::vector<uint32_t>(r.ringEdges, r.ringEdges + 4), (std::vector<uint32_t>{3, 4, 2, 0}));
  // The seed is the plan centroid of A-B's triangle.
  EXPECT_DOUBLE_EQ(r.seed.easting, 1.0 / 3);
  EXPECT_DOUBLE_EQ(r.seed.northing, 1.0 / 3);
  EXPECT_EQ(r.seed.elevation, 0.0);
  ASSERT_EQ(tin.NumberOfLineSegments(), 4u);
  for (uint32_t s = 0; s < 4; ++s) {
    EXPECT_EQ(tin.NthSegment(s)->marker, geotin_MarkerRegion);
    EXPECT_EQ(tin.NthSegment(s)->firstPoint, r.ringPoints[s]);
  }
  for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(tin.NthPoint(p)->flags, geotin_PointInUse | geotin_PointOnBoundary);
  EXPECT_EQ(tin.NthPoint(1)->elevation, 2.0); // a merged corner keeps the first point's position
  EXPECT_DOUBLE_EQ(tin.Area(), 1.0);
  EXPECT_EQ(tin.MaxElevation(), 4.0);
  EXPECT_EQ(tin.IsModified(), 1);
  EXPECT_EQ(tin.IsAUsefulSurface(), 1);
  EXPECT_NE(tin.GetTinQuadTree()->GetRoot(), nullptr);
}

TEST(TinBuild, CornersWithinTheToleranceMergeAndTheTriangleIsDropped) {
  CGeoTIN tin;
  const auto corners = Corners({{5, 5, 0}, {5.0004, 5, 0}, {5, 5.0004, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), 0.001, nullptr), 1);
  EXPECT_EQ(tin.NumberOfPoints(), 4u);
  EXPECT_EQ(tin.NumberOfTriangles(), 1u);
  EXPECT_EQ(tin.NthTriangle(0)->vertex[0], 1u);
  // Tolerance 0 merges only exact repeats.
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), 0, nullptr), 1);
  EXPECT_EQ(tin.NumberOfPoints(), 6u);
  EXPECT_EQ(tin.NumberOfTriangles(), 2u);
  // No triangles: an empty TIN and success.
  EXPECT_EQ(tin.CreateTriangles(0, nullptr, 0.001, nullptr), 1);
  EXPECT_EQ(tin.NumberOfPoints(), 0u);
}

TEST(TinBuild, SquareWithASquareHole) {
  CGeoTIN tin;
  const auto corners = SquareWithHole();
  ASSERT_EQ(tin.CreateTriangles(8, corners.data(), 0.001, nullptr), 1);
  EXPECT_EQ(tin.NumberOfPoints(), 8u);
  EXPECT_EQ(tin.NumberOfEdges(), 16u);
  ASSERT_EQ(tin.NumberOfRegions(), 1u);
  ASSERT_EQ(tin.NumberOfHoles(), 1u);
  EXPECT_EQ(tin.NthRegion(0)->ringSize, 4u);
  EXPECT_EQ(tin.NthHole(0)->ringSize, 4u);
  // The hole's first boundary edge is I1->I0 of triangle (O0, I1, I0), whose centroid C is
  // (E 1, N 2/3). The seed lies 1e-5 m beyond the edge's midpoint M (E 1.5, N 1) along C->M.
  const geo_nee c{2.0 / 3, 1, 0}, m{1, 1.5, 0};
  const double len = std::hypot(0.5, 1.0 / 3);
  const geo_nee &seed = tin.NthHole(0)->seed;
  EXPECT_NEAR(seed.easting, 1.5 + 1e-5 * 0.5 / len, 1e-13);
  EXPECT_NEAR(seed.northing, 1 + 1e-5 * (1.0 / 3) / len, 1e-13);
  EXPECT_NEAR(geo_horz_dist(seed, m), 1e-5, 1e-13);
  EXPECT_NEAR(geo_grid_bearing(c, seed), geo_grid_bearing(c, m), 1e-9);
  // Hole sides first (marker 100), then the region's (101).
  ASSERT_EQ(tin.NumberOfLineSegments(), 8u);
  for (uint32_t s = 0; s < 8; ++s)
    EXPECT_EQ(tin.NthSegment(s)->marker, s < 4 ? geotin_MarkerHole : geotin_MarkerRegion);
  EXPECT_DOUBLE_EQ(tin.Area(), 8.0);
  for (uint32_t p : Ring(*tin.NthHole(0))) EXPECT_EQ(std::fabs(At(tin, p).easting - 1.5), 0.5);

  // The same rings rebuilt from the segments: seeds 1 mm off the first side, no rings.
  ASSERT_EQ(tin.CreateHolesAndRegions(), 1);
  ASSERT_EQ(tin.NumberOfHoles(), 1u);
  ASSERT_EQ(tin.NumberOfRegions(), 1u);
  EXPECT_EQ(tin.NthHole(0)->ringSize, 0u);
  const geo_nee hs = tin.NthHole(0)->seed, rs = tin.NthRegion(0)->seed;
  EXPECT_TRUE(hs.easting > 1 && hs.easting < 2 && hs.northing > 1 && hs.northing < 2);
  EXPECT_TRUE((rs.easting < 1 || rs.easting > 2 || rs.northing < 1 || rs.northing > 2) && rs.easting > 0 &&
              rs.easting < 3 && rs.northing > 0 && rs.northing < 3);
  // The hole's seed is 1 mm from the middle of one of the hole's sides.
  double nearest = 1e9;
  for (uint32_t s = 0; s < 4; ++s) {
    geo_nee mid{};
    geo_grid_centroid(At(tin, tin.NthSegment(s)->firstPoint), At(tin, tin.NthSegment(s)->secondPoint), mid);
    nearest = std::min(nearest, geo_horz_dist(hs, mid));
  }
  EXPECT_NEAR(nearest, 0.001, 1e-12);
}

// A boundary whose first edge carries a sliver (a point of the boundary's side within rounding
// of it, the triangle on that side without width): the ring is still the region around the
// surface, not a hole nor nothing, and the surface holds the positions inside it. Triangles A
// B M (the sliver), A M C and M B C, for a side A B at random places, directions and lengths
// and M at a random place along it (half of such sides made a hole or no ring before).
TEST(TinBuild, ASliverOnTheBoundaryLeavesTheRingARegion) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> U(0, 1);
  for (int k = 0; k < 60; ++k) {
    const double x0 = 3000 * U(rng), y0 = 3000 * U(rng), az = 6.283 * U(rng), len = 1 + 20 * U(rng), t = 0.1 + 0.8 * U(rng);
    SCOPED_TRACE(k);
    const double bx = x0 + len * std::cos(az), by = y0 + len * std::sin(az);
    const double mx = x0 + t * (bx - x0), my = y0 + t * (by - y0);
    const double cx = x0 + len * (0.5 * std::cos(az) - std::sin(az)), cy = y0 + len * (0.5 * std::sin(az) + std::cos(az));
    CGeoTIN tin;
    const auto corners =
        Corners({{x0, y0}, {bx, by}, {mx, my}, {x0, y0}, {mx, my}, {cx, cy}, {mx, my}, {bx, by}, {cx, cy}});
    if (tin.CreateTriangles(3, corners.data(), 1e-12, nullptr) != 1) continue;
    ASSERT_EQ(tin.NumberOfRegions(), 1u);
    EXPECT_EQ(tin.NumberOfHoles(), 0u);
    EXPECT_NE(tin.InTriangulatedRegion(geo_nee{(y0 + by + cy) / 3, (x0 + bx + cx) / 3, 0}, nullptr), 0);
    EXPECT_NE(tin.InTriangulatedRegion(tin.NthRegion(0)->seed, nullptr), 0);
  }
}

// A square with a triangular hole M F U that runs out into a slit of no width along M T: the
// triangles above the slit have the sides T-M and M-U, the one below it the side T-F, which
// passes over M (T, M and F lie on one line). The hole's ring is T M U F; the point just beyond
// its side T-M, away from the triangle on it, lies below the slit, outside the ring. The hole
// is found from another of its sides: the surface holds every triangle and not the hole, in
// every order of the triangles (the side the ring starts from changes with it). Before, a hole
// whose first side lay along such a slit was dropped, and the surface held it (a road's TIN held
// 46 square metres that no triangle covers).
TEST(TinBuild, AHoleThatRunsOutIntoASlitIsKept) {
  // (E, N): A (0, 0), B (10, 0), C (10, 10), D (0, 10), T (1, 3), M (2, 3), F (3, 3), U (2.5, 4).
  const std::vector<std::array<std::array<double, 2>, 3>> triangles = {
      {{{1, 3}, {2, 3}, {0, 10}}},    // T M D
      {{{0, 0}, {10, 0}, {3, 3}}},    // A B F
      {{{0, 0}, {3, 3}, {1, 3}}},     // A F T
      {{{0, 0}, {1, 3}, {0, 10}}},    // A T D
      {{{10, 0}, {10, 10}, {3, 3}}},  // B C F
      {{{3, 3}, {10, 10}, {2.5, 4}}}, // F C U
      {{{2.5, 4}, {10, 10}, {0, 10}}}, // U C D
      {{{2.5, 4}, {0, 10}, {2, 3}}},  // U D M
  };
  std::vector<size_t> order(triangles.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 rng(5);
  for (int variant = 0; variant < 40; ++variant) {
    SCOPED_TRACE(variant);
    if (variant > 0) std::shuffle(order.begin(), order.end(), rng);
    std::vector<geo_nee> corners;
    for (size_t t : order)
      for (int k = 0; k < 3; ++k) {
        const auto &c = triangles[t][static_cast<size_t>((k + variant) % 3)];
        corners.push_back(geo_nee{500 + c[1], 700 + c[0], 0});
      }
    CGeoTIN tin;
    ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(order.size()), corners.data(), 1e-9, nullptr), 1);
    EXPECT_DOUBLE_EQ(tin.Area(), 99.5);
    EXPECT_EQ(tin.NumberOfHoles(), 1u);
    for (size_t t = 0; t < corners.size(); t += 3) {
      const geo_nee c{(corners[t].northing + corners[t + 1].northing + corners[t + 2].northing) / 3,
                      (corners[t].easting + corners[t + 1].easting + corners[t + 2].easting) / 3, 0};
      EXPECT_NE(tin.InTriangulatedRegion(c, nullptr), 0) << "triangle " << order[t / 3];
    }
    for (const geo_nee &off : {geo_nee{503.3, 702.5, 0}, geo_nee{503.01, 702.1, 0}, geo_nee{503.01, 702.9, 0}})
      EXPECT_EQ(tin.InTriangulatedRegion(off, nullptr), 0) << off.easting << " " << off.northing;
  }
}

TEST(TinBuild, ProgressAndCancellation) {
  struct Log {
    std::vector<double> values;
    double stopAt;
  };
  const auto callback = [](void *user, double percent) {
    auto *log = static_cast<Log *>(user);
    log->values.push_back(percent);
    return percent >= log->stopAt ? 0 : 1;
  };
  const auto corners = SquareWithHole();
  CGeoTIN tin;
  geotin_Error error = geotin_ErrorNone;

  Log full{{}, 1000};
  ASSERT_EQ(tin.CreateTriangles(8, corners.data(), callback, &full, &error, 0.001), 1);
  EXPECT_EQ(full.values.front(), 0.0);
  EXPECT_EQ(full.values.back(), 100.0);
  EXPECT_TRUE(std::is_sorted(full.values.begin(), full.values.end()));
  EXPECT_EQ(std::count(full.values.begin(), full.values.end(), 95.0), 1);

  Log first{{}, 0}; // stops at its first call
  EXPECT_EQ(tin.CreateTriangles(8, corners.data(), callback, &first, &error, 0.001), 0);
  EXPECT_EQ(error, geotin_ErrorCancelled);
  EXPECT_EQ(first.values.size(), 1u);
  EXPECT_EQ(tin.NumberOfPoints(), 0u);

  Log edges{{}, 90}; // stops half way through the edges
  error = geotin_ErrorNone;
  EXPECT_EQ(tin.CreateTriangles(8, corners.data(), callback, &edges, &error, 0.001), 0);
  EXPECT_EQ(error, geotin_ErrorCancelled);
  EXPECT_EQ(tin.NumberOfTriangles(), 8u); // points and triangles stay
  EXPECT_GT(tin.NumberOfEdges(), 0u);
  EXPECT_LT(tin.NumberOfEdges(), 16u);
  EXPECT_EQ(tin.NumberOfRegions() + tin.NumberOfHoles(), 0u);
  EXPECT_EQ(tin.MaxEasting(), 3.0); // extents and index brought up to date
  EXPECT_NE(tin.GetTinQuadTree()->GetRoot(), nullptr);

  // A triangle given again is left out and the neighbours searched again without it: the
  // reports of that search stay where the first ended (85), and it stops there as well.
  std::vector<geo_nee> again = corners;
  again.insert(again.end(), corners.begin() + 3, corners.begin() + 6);
  Log repeated{{}, 1000};
  ASSERT_EQ(tin.CreateTriangles(9, again.data(), callback, &repeated, &error, 0.001), 1);
  EXPECT_EQ(tin.NumberOfTriangles(), 8u);
  EXPECT_TRUE(std::is_sorted(repeated.values.begin(), repeated.values.end()));
  EXPECT_GT(std::count(repeated.values.begin(), repeated.values.end(), 85.0), 1);
  Log searchedAgain{{}, 85};
  error = geotin_ErrorNone;
  EXPECT_EQ(tin.CreateTriangles(9, again.data(), callback, &searchedAgain, &error, 0.001), 0);
  EXPECT_EQ(error, geotin_ErrorCancelled);
  EXPECT_EQ(tin.NumberOfTriangles(), 8u);
  EXPECT_EQ(tin.NumberOfEdges(), 0u);

  // The progress bar form: range 0..100, whole percents, never stops.
  class Bar : public CProgressCtrl {
  public:
    int SetPos(int pos) override {
      positions.push_back(pos);
      return CProgressCtrl::SetPos(pos);
    }
    std::vector<int> positions;
  } bar;
  bar.SetRange32(5, 7);
  ASSERT_EQ(tin.CreateTriangles(8, corners.data(), 0.001, &bar), 1);
  int lo = 0, hi = 0;
  bar.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  EXPECT_EQ(bar.positions.front(), 0);
  EXPECT_EQ(bar.positions.back(), 100);
  EXPECT_TRUE(std::adjacent_find(bar.positions.begin(), bar.positions.end()) == bar.positions.end());
}

TEST(TinBuild, TinFromSelectedTriangles) {
  TestTIN source;
  const auto corners = SquareWithHole();
  ASSERT_EQ(source.CreateTriangles(8, corners.data(), 0.001, nullptr), 1);
  CGeoTIN target;
  const auto two = Corners({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  ASSERT_EQ(target.CreateTriangles(1, two.data(), 0.001, nullptr), 1);
  EXPECT_EQ(target.CreateTINFromSelectedTriangles(&source), 0); // nothing selected
  EXPECT_EQ(target.CreateTINFromSelectedTriangles(nullptr), 0);
  EXPECT_EQ(target.NumberOfTriangles(), 1u);
  source.m_selectedTriangles = {0, 1};
  ASSERT_EQ(target.CreateTINFromSelectedTriangles(&source), 1);
  EXPECT_EQ(target.NumberOfTriangles(), 2u);
  EXPECT_EQ(target.NumberOfPoints(), 4u);
  EXPECT_EQ(target.NumberOfRegions(), 1u);
}

TEST(TinBuild, JoinKeepsEverythingOnItsPositions) {
  CGeoTIN a, b;
  const auto square = Corners({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  ASSERT_EQ(a.CreateTriangles(2, square.data(), 0.001, nullptr), 1);
  // b lies south-west of a and has a hole and a breakline.
  auto holed = SquareWithHole();
  for (geo_nee &c : holed) {
    c.easting -= 10;
    c.northing -= 10;
  }
  ASSERT_EQ(b.CreateTriangles(8, holed.data(), 0.001, nullptr), 1);
  ASSERT_EQ(b.AddSegment(0, 2, geotin_MarkerBreakLine), 1);
  const CGeoTIN before(a);

  EXPECT_FALSE(a.AddTriangulatedRegions(nullptr));
  ASSERT_TRUE(a.AddTriangulatedRegions(&b));
  EXPECT_EQ(a.NumberOfPoints(), 12u);
  EXPECT_EQ(a.NumberOfTriangles(), 10u);
  EXPECT_EQ(a.NumberOfEdges(), 21u);
  EXPECT_EQ(a.NumberOfActiveTriangles(), 10u);
  EXPECT_DOUBLE_EQ(a.Area(), 9.0);
  ASSERT_EQ(a.NumberOfLineSegments(), before.NumberOfLineSegments() + b.NumberOfLineSegments());
  for (uint32_t s = 0; s < b.NumberOfLineSegments(); ++s) {
    const geotin_LineSegment &js = *a.NthSegment(before.NumberOfLineSegments() + s), &bs = *b.NthSegment(s);
    EXPECT_EQ(js.marker, bs.marker);
    EXPECT_EQ(geo_horz_dist(At(a, js.firstPoint), At(b, bs.firstPoint)), 0.0);
    EXPECT_EQ(geo_horz_dist(At(a, js.secondPoint), At(b, bs.secondPoint)), 0.0);
  }
  ASSERT_EQ(a.NumberOfRegions(), 2u);
  ASSERT_EQ(a.NumberOfHoles(), 1u);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(geo_horz_dist(At(a, a.NthHole(0)->ringPoints[k]), At(b, b.NthHole(0)->ringPoints[k])), 0.0);
    const geotin_Edge &je = *a.NthEdge(a.NthHole(0)->ringEdges[k]);
    const geotin_Edge &be = *b.NthEdge(b.NthHole(0)->ringEdges[k]);
    EXPECT_EQ(je.firstTriangle, be.firstTriangle + 2);
    EXPECT_EQ(geo_horz_dist(At(a, je.firstPoint), At(b, be.firstPoint)), 0.0);
  }
  for (uint32_t t = 2; t < 10; ++t)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.NthTriangle(t)->edge[k], b.NthTriangle(t - 2)->edge[k] + 5);
  // Extents and both indexes cover the joined part.
  EXPECT_EQ(a.MinEasting(), -10.0);
  CGeoPoint q(-9.0, -9.0, 0);
  EXPECT_EQ(a.ClosestPointWithinTolerance(q, 0.01, 1), 4u + b.ClosestPointWithinTolerance(q, 0.01, 1));
  TinQuadTree::Selection sel(*a.GetTinQuadTree());
  sel.Select(TinQuadTree::Rect{-10, -7, -7, -10});
  ASSERT_NE(sel.GetSelectedTriangles(), nullptr);
  EXPECT_EQ(a.IsModified(), 1);

  // A TIN joined to itself doubles.
  ASSERT_TRUE(b.AddTriangulatedRegions(&b));
  EXPECT_EQ(b.NumberOfTriangles(), 16u);
  EXPECT_EQ(b.NumberOfHoles(), 2u);
  EXPECT_EQ(b.NthHole(1)->ringPoints[0], b.NthHole(0)->ringPoints[0] + 8);
}

TEST(TinBuild, SegmentsHolesAndRegionsOneAtATime) {
  CGeoTIN tin;
  const geo_nee pts[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}; // N, E: a unit square
  ASSERT_EQ(tin.AddPoints(4, pts, nullptr, 1), 1);
  EXPECT_EQ(tin.AddSegment(0, 4, geotin_MarkerBreakLine), 0);
  ASSERT_EQ(tin.AddSegment(0, 2, geotin_MarkerBreakLine), 1);
  EXPECT_EQ(tin.AddUniqueSegment(1, 1, geotin_MarkerFree), 0);
  ASSERT_EQ(tin.AddUniqueSegment(2, 0, geotin_MarkerFree), 1); // the same two points: marker replaced
  EXPECT_EQ(tin.NumberOfLineSegments(), 1u);
  EXPECT_EQ(tin.NthSegment(0)->marker, geotin_MarkerFree);
  ASSERT_EQ(tin.AddUniqueSegment(1, 3, geotin_MarkerBreakLine), 1);
  EXPECT_EQ(tin.NumberOfLineSegments(), 2u);

  // Ring 0 -> 1 -> 2 -> 3 runs north first: the right of its first side is inside.
  uint32_t northFirst[] = {0, 1, 2, 3};
  ASSERT_EQ(tin.CreateRegion(4, northFirst), 1);
  EXPECT_EQ(tin.NumberOfLineSegments(), 6u);
  EXPECT_EQ(tin.NthSegment(5)->marker, geotin_MarkerRegion);
  EXPECT_EQ(tin.NthSegment(5)->firstPoint, 3u);
  EXPECT_EQ(tin.NthSegment(5)->secondPoint, 0u);
  EXPECT_NEAR(tin.NthRegion(0)->seed.easting, 0.0001, 1e-12);
  EXPECT_NEAR(tin.NthRegion(0)->seed.northing, 0.5, 1e-12);
  EXPECT_EQ(tin.NthRegion(0)->ringSize, 0u);
  // Ring 0 -> 3 -> 2 -> 1 runs east first: its right is outside, so the seed goes left.
  uint32_t eastFirst[] = {0, 3, 2, 1};
  ASSERT_EQ(tin.CreateHole(4, eastFirst), 1);
  EXPECT_NEAR(tin.NthHole(0)->seed.easting, 0.5, 1e-12);
  EXPECT_NEAR(tin.NthHole(0)->seed.northing, 0.0001, 1e-12);
  // Too short a ring, or one naming a point that does not exist: nothing is added.
  uint32_t bad[] = {0, 1, 9};
  EXPECT_EQ(tin.CreateHole(2, northFirst), 0);
  EXPECT_EQ(tin.CreateHole(3, bad), 0);
  EXPECT_EQ(tin.NumberOfLineSegments(), 10u);
  EXPECT_EQ(tin.NumberOfHoles(), 1u);

  CGeoPoint seed(0.3, 0.3, 0);
  ASSERT_EQ(tin.CreateHole(seed), 1);
  EXPECT_EQ(tin.NumberOfHoles(), 2u);
  // Deleting a hole keeps its ring's segments.
  ASSERT_EQ(tin.DeleteNthHole(0), 1);
  EXPECT_EQ(tin.NumberOfHoles(), 1u);
  EXPECT_EQ(tin.NthHole(0)->seed.northing, 0.3);
  EXPECT_EQ(tin.NumberOfLineSegments(), 10u);
  EXPECT_EQ(tin.DeleteNthHole(1), 0);
  ASSERT_EQ(tin.DeleteNthHole(0), 1);
  EXPECT_EQ(tin.NumberOfHoles(), 0u);
  ASSERT_EQ(tin.DeleteNthRegion(0), 1);
  EXPECT_EQ(tin.DeleteNthRegion(0), 0);
  ASSERT_EQ(tin.DeleteNthSegment(0), 1);
  EXPECT_EQ(tin.NumberOfLineSegments(), 9u);
  EXPECT_EQ(tin.NthSegment(0)->firstPoint, 1u); // the later ones moved down
  EXPECT_EQ(tin.DeleteNthSegment(9), 0);
}

TEST(TinBuild, PolylineFormsAndRingsAsPolylines) {
  CGeoTIN tin;
  const auto corners = SquareWithHole();
  ASSERT_EQ(tin.CreateTriangles(8, corners.data(), 0.001, nullptr), 1);
  const uint32_t points = tin.NumberOfPoints(), segments = tin.NumberOfLineSegments();

  // Open, or too short: nothing is added.
  const geo_nee square[] = {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}}; // N, E: the hole's corners
  CGeoPolyLine open(square, 4, false), two(square, 2, true);
  EXPECT_EQ(tin.CreateRegion(open), 0);
  EXPECT_EQ(tin.CreateRegion(two), 0);
  EXPECT_EQ(tin.NumberOfRegions(), 1u);
  EXPECT_EQ(tin.NumberOfLineSegments(), segments);

  // A closed polyline over existing corners adds no point; one new corner adds one.
  CGeoPolyLine closed(square, 4, true);
  ASSERT_EQ(tin.CreateRegion(closed), 1);
  EXPECT_EQ(tin.NumberOfPoints(), points);
  EXPECT_EQ(tin.NumberOfRegions(), 2u);
  EXPECT_EQ(tin.NumberOfLineSegments(), segments + 4);
  const geo_nee seed = tin.NthRegion(1)->seed;
  EXPECT_TRUE(seed.easting > 1 && seed.easting < 2 && seed.northing > 1 && seed.northing < 2);
  const geo_nee outside[] = {{4, 4, 0}, {4, 5, 0}, {5, 5, 0}};
  CGeoPolyLine far(outside, 3, true);
  ASSERT_EQ(tin.CreateHole(far), 1);
  EXPECT_EQ(tin.NumberOfPoints(), points + 3);
  EXPECT_EQ(tin.NumberOfHoles(), 2u);

  // Rings as closed polylines, from the TIN's points or a caller's array.
  CGeoPolyLine ring(square, 4, false);
  ASSERT_EQ(tin.GetHole(0, ring, nullptr), 1);
  EXPECT_TRUE(ring.IsClosed());
  ASSERT_EQ(ring.GetSize(), 4);
  EXPECT_DOUBLE_EQ(ring.ClosedArea(), 1.0);
  ASSERT_EQ(tin.GetRegion(0, ring, nullptr), 1);
  EXPECT_DOUBLE_EQ(ring.ClosedArea(), 9.0);
  std::vector<geotin_Point> shifted(tin.NumberOfPoints());
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    shifted[i] = *tin.NthPoint(i);
    shifted[i].northing += 50;
  }
  ASSERT_EQ(tin.GetRegion(0, ring, shifted.data()), 1);
  EXPECT_GE(ring.MinNorthing(), 50.0);
  EXPECT_EQ(tin.GetRegion(2, ring, nullptr), 0);
  EXPECT_EQ(ring.GetSize(), 0);
  EXPECT_EQ(tin.GetHole(1, ring, nullptr), 1); // a polygon made from a seed has no ring
  EXPECT_EQ(ring.GetSize(), 0);
}

TEST(TinBuild, EdgesOnBreaklinesAreMarked) {
  TestTIN tin;
  const auto corners = SquareWithHole();
  ASSERT_EQ(tin.CreateTriangles(8, corners.data(), 0.001, nullptr), 1);
  const geotin_Edge e = *tin.NthEdge(1);
  ASSERT_EQ(tin.AddSegment(e.secondPoint, e.firstPoint, geotin_MarkerBreakLine), 1);
  tin.UpdateEdgeMarkers();
  for (uint32_t i = 0; i < tin.NumberOfEdges(); ++i)
    EXPECT_EQ((tin.NthEdge(i)->flags & geotin_EdgeBreakLine) != 0, i == 1) << i;
}

TEST(TinBuild, IndexArrayBuilders) {
  // The unit square as points (E, N, Z) and two consistently oriented triangles.
  const double xyz[] = {0, 0, 1, 1, 0, 2, 0, 1, 3, 1, 1, 4};
  const int corners[] = {0, 1, 2, 1, 3, 2};
  const int badCorners[] = {0, 1, 2, 1, 4, 2};
  const int segments[] = {0, 3};
  const int badSegments[] = {0, -1};

  CGeoTIN tin;
  const auto keep = Corners({{5, 5, 0}, {6, 5, 0}, {5, 6, 0}});
  ASSERT_EQ(tin.CreateTriangles(1, keep.data(), 0.001, nullptr), 1);
  geotin_Error error = geotin_ErrorNone;
  // Indices outside the points are refused before anything changes.
  EXPECT_EQ(tin.SetBasicTINData(xyz, 4, badCorners, 2, &error), 0);
  EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
  EXPECT_EQ(tin.SetTINData(xyz, 4, corners, 2, badSegments, 1, nullptr, nullptr, &error), 0);
  EXPECT_EQ(tin.SetBasicTINData(xyz, -1, corners, 0, &error), 0);
  EXPECT_EQ(tin.SetBasicTINData(nullptr, 4, corners, 2, &error), 0);
  EXPECT_EQ(tin.NumberOfTriangles(), 1u);
  EXPECT_EQ(tin.NthPoint(0)->easting, 5.0);

  tin.SetModifiedFlag(0);
  ASSERT_EQ(tin.SetBasicTINData(xyz, 4, corners, 2, &error), 1);
  EXPECT_EQ(tin.NthPoint(1)->easting, 1.0); // easting first in a triple
  EXPECT_EQ(tin.NthPoint(1)->northing, 0.0);
  EXPECT_EQ(tin.NumberOfEdges(), 5u); // the shared side is found through the corner lists
  EXPECT_EQ(tin.NumberOfRegions(), 1u);
  EXPECT_EQ(tin.NthRegion(0)->ringSize, 4u);
  EXPECT_EQ(tin.IsModified(), 0); // no modified flag, area or extents from this builder
  EXPECT_EQ(tin.Area(), 0.0);
  EXPECT_EQ(tin.MaxEasting(), -1e308);
  CGeoPoint q(0.9, 0.9, 0);
  EXPECT_EQ(tin.ClosestPoint(q), 3u); // found without a point index

  std::vector<double> progress;
  const auto record = [](void *user, double percent) {
    static_cast<std::vector<double> *>(user)->push_back(percent);
    return 0; // not looked at
  };
  ASSERT_EQ(tin.SetTINData(xyz, 4, corners, 2, segments, 1, record, &progress, &error), 1);
  EXPECT_EQ(progress.front(), 0.0);
  EXPECT_EQ(progress[1], 2.0);
  EXPECT_EQ(tin.NumberOfEdges(), 5u);
  ASSERT_EQ(tin.NumberOfLineSegments(), 5u); // the given segment, then the ring's four
  EXPECT_EQ(tin.NthSegment(0)->marker, geotin_MarkerFree);
  EXPECT_EQ(tin.NthSegment(0)->secondPoint, 3u);
  EXPECT_DOUBLE_EQ(tin.Area(), 1.0);
  EXPECT_EQ(tin.MaxElevation(), 4.0);
  EXPECT_EQ(tin.IsModified(), 1);
}

// A small mesh, fully shuffled, with repeated triangles and fins (a third and fourth triangle
// on one side), where the neighbour search's order decides who pairs with whom: points as
// (E, N, Z) triples and three point indices a triangle.
void OddMesh(std::vector<double> &xyz, std::vector<int> &corners) {
  RandomMesh mesh(12, 10, 7, 1u << 30);
  corners = mesh.corners;
  const int P = mesh.Points();
  xyz = mesh.xyz;
  for (int k = 0; k < 40; ++k) {
    const int t = (k * 37) % mesh.Triangles();
    if (k % 2) {
      corners.insert(corners.end(), {corners[3 * t + 2], corners[3 * t], corners[3 * t + 1]}); // repeat
    } else {
      xyz.insert(xyz.end(), {1000.0 + k, 1000.0, 0});
      corners.insert(corners.end(), {corners[3 * t], corners[3 * t + 1], P + k / 2}); // fin
    }
  }
  // Interleave the additions with the mesh.
  const int T = static_cast<int>(corners.size() / 3);
  for (int i = T - 1, j = 0; i > 0; --i, j = (j * 31 + 17) % (i + 1))
    for (int k = 0; k < 3; ++k) std::swap(corners[3 * i + k], corners[3 * j + k]);
}

TEST(TinBuild, NeighbourTableEqualsThePairwiseSearchOnOddMeshes) {
  std::vector<double> xyz;
  std::vector<int> corners;
  OddMesh(xyz, corners);
  const int T = static_cast<int>(corners.size() / 3);
  // The triangles as they are, the repeated ones among them (the builders leave those out).
  TestTIN tin;
  ASSERT_EQ(tin.SetBasicTINData(xyz.data(), static_cast<int>(xyz.size() / 3), nullptr, 0, nullptr), 1);
  tin.AppendTriangles(std::vector<uint32_t>(corners.begin(), corners.end()));
  ASSERT_EQ(tin.NumberOfTriangles(), static_cast<uint32_t>(T));
  std::vector<CGeoTIN::geotin_TriNeighbours> fast(T, CGeoTIN::geotin_TriNeighbours{{geo_no_index, geo_no_index, geo_no_index}});
  ASSERT_TRUE(tin.AssignAllTriangleNeighbours(fast.data(), T, {}, nullptr));
  ExpectSameTable(fast, PairwiseNeighbours(tin));
  std::vector<CGeoTIN::geotin_TriNeighbours> plain(T, CGeoTIN::geotin_TriNeighbours{{geo_no_index, geo_no_index, geo_no_index}});
  for (int t = 0; t < T; ++t) tin.AssignTriangleNeighbours(plain.data(), t);
  ExpectSameTable(plain, fast);
}

TEST(TinBuild, NeighbourTableOfALargeRandomMesh) {
  // 100,352 triangles, shuffled in runs of 500 (so that the plain search stays affordable).
  RandomMesh mesh(224, 224, 11, 500);
  TestTIN tin;
  ASSERT_EQ(tin.SetBasicTINData(mesh.xyz.data(), mesh.Points(), mesh.corners.data(), mesh.Triangles(), nullptr), 1);
  const uint32_t T = tin.NumberOfTriangles();
  ASSERT_EQ(T, 100352u);
  std::vector<CGeoTIN::geotin_TriNeighbours> fast(T, CGeoTIN::geotin_TriNeighbours{{geo_no_index, geo_no_index, geo_no_index}});
  ASSERT_TRUE(tin.AssignAllTriangleNeighbours(fast.data(), T, {}, nullptr));
  ExpectSameTable(fast, PairwiseNeighbours(tin));

  // The whole build from corner positions: every inner side is one edge between two
  // triangles, and the boundary is one ring.
  CGeoTIN built;
  const auto positions = mesh.CornerPositions();
  ASSERT_EQ(built.CreateTriangles(T, positions.data(), 0, nullptr), 1);
  const uint32_t boundary = 2 * (224 + 224);
  EXPECT_EQ(built.NumberOfPoints(), static_cast<uint32_t>(mesh.Points()));
  EXPECT_EQ(built.NumberOfEdges(), (3 * T + boundary) / 2);
  uint32_t interior = 0;
  for (uint32_t e = 0; e < built.NumberOfEdges(); ++e) {
    const geotin_Edge &edge = *built.NthEdge(e);
    if (edge.flags == geotin_EdgeInterior) {
      ++interior;
      EXPECT_NE(edge.secondTriangle, geo_no_index);
    }
  }
  EXPECT_EQ(interior, (3 * T - boundary) / 2);
  ASSERT_EQ(built.NumberOfRegions(), 1u);
  EXPECT_EQ(built.NthRegion(0)->ringSize, boundary);
  EXPECT_EQ(built.NumberOfHoles(), 0u);
  EXPECT_NEAR(built.Area(), 2240.0 * 2240.0, 1e-3);
}

} // namespace

namespace {

TEST(TinBuild, IndexedBuildEqualsTheCornerList) {
  struct Case {
    const char *name;
    IndexedMesh mesh;
  };
  std::vector<Case> cases;
  cases.push_back({"a mesh, its triangles shuffled and turned", IndexedMesh(RandomMesh(40, 30, 3, 1u << 30))});
  // More triangles than one chunk of the linking all at once.
  cases.push_back({"a large mesh, shuffled in runs", IndexedMesh(RandomMesh(150, 120, 9, 700))});
  {
    // Triangles given again far from the first time, turned and reversed: left out, the rest
    // is linked at once.
    IndexedMesh m(RandomMesh(150, 120, 9, 700));
    for (uint32_t k = 0; k < 5; ++k) {
      const uint32_t *c = &m.corners[3 * (k * 7919)];
      const uint32_t copy[3] = {c[2], k % 2 ? c[0] : c[1], k % 2 ? c[1] : c[0]};
      m.corners.insert(m.corners.begin() + 3 * (30000 - 4000 * k), copy, copy + 3);
    }
    cases.push_back({"a large mesh with faces given again", m});
  }
  {
    // Points at one plan position (the first corner on it gives the elevation), points no
    // triangle uses, and triangles that come to lie on two points.
    IndexedMesh m(RandomMesh(8, 6, 4, 1u << 30));
    const uint32_t P = m.PointCount();
    for (uint32_t k = 0; k < 6; ++k) {
      const geo_nee &p = m.points[(k * 7) % P];
      m.points.push_back(geo_nee{p.northing, p.easting, p.elevation + 1 + k}); // P + k
      m.points.push_back(geo_nee{500.0 + k, 500.0, 0});                        // unused
    }
    for (uint32_t t = 0; t < m.TriangleCount(); t += 5)
      for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t d = 0; d < 6; ++d)
          if (m.corners[3 * t + k] == (d * 7) % P) m.corners[3 * t + k] = P + 2 * d;
    const uint32_t a = m.corners[0], b = m.corners[1];
    m.corners.insert(m.corners.end(), {a, a == (0 * 7) % P ? P : a, b}); // on two points
    m.corners.insert(m.corners.end(), {0, P, m.corners[4]});               // point 0 and its twin
    cases.push_back({"points given twice, unused points, triangles on two points", m});
  }
  {
    // Repeated triangles and fins (a third and fourth triangle on one side): the pairwise
    // neighbour search decides.
    IndexedMesh m(RandomMesh(10, 8, 7, 1u << 30));
    const uint32_t T = m.TriangleCount();
    for (uint32_t k = 0; k < 12; ++k) {
      const uint32_t t = (k * 37) % T;
      const uint32_t *c = &m.corners[3 * t];
      if (k % 2) {
        m.corners.insert(m.corners.end(), {c[2], c[0], c[1]});
      } else {
        m.points.push_back(geo_nee{1000.0, 1000.0 + k, 0});
        m.corners.insert(m.corners.end(), {c[0], c[1], m.PointCount() - 1});
      }
    }
    cases.push_back({"repeated triangles and fins", m});
  }
  // Every corner a point of its own: the points meet by position.
  cases.push_back({"a square with a hole, every corner a point", IndexedMesh(SquareWithHole())});
  cases.push_back({"two squares apart and two triangles on one corner",
                   IndexedMesh(Corners({{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}, {5, 5}, {6, 5}, {6, 6}, {5, 5},
                                        {6, 6}, {5, 6}, {1, 1}, {2, 1}, {2, 2}, {1, 1}, {0, 2}, {0, 3}}))});
  {
    IndexedMesh m;
    m.points = {{0.0, 0.0, 1}, {-0.0, 1, 2}, {1, 1, 3}, {0.0, 1, 4}, {1, 2, 5}};
    m.corners = {0, 1, 2, 3, 4, 2}; // points 1 and 3 are one: -0 is 0
    cases.push_back({"northings -0 and 0", m});
  }
  {
    IndexedMesh m;
    m.points = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1e301, 0, 0}, {0, 1e301, 1}, {1e301, 0, 2}, {INFINITY, 0, 0}};
    m.corners = {0, 1, 2, 2, 1, 3, 1, 4, 5, 2, 6, 0, 0, 6, 1};
    cases.push_back({"points far out and not finite", m});
  }
  cases.push_back({"no triangles", IndexedMesh()});
  {
    IndexedMesh m;
    m.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    m.corners = {0, 1, 2};
    cases.push_back({"every triangle on two points", m});
  }

  TempFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<geo_nee> corners = c.mesh.CornerPositions();
    CGeoTIN byCorners;
    geotin_Error cornerError = geotin_ErrorNone;
    const int made = byCorners.CreateTriangles(c.mesh.TriangleCount(), corners.data(), nullptr, nullptr, &cornerError, 0);
    const int modified = byCorners.IsModified();
    // What is written reads back; a TIN with a corner that is not finite or lies beyond 1e12 m
    // is not written (the reader would refuse the file).
    const bool placeable = std::all_of(corners.begin(), corners.end(), [](const geo_nee &p) {
      return std::isfinite(p.northing) && std::isfinite(p.easting) && std::fabs(p.northing) <= 1e12 &&
             std::fabs(p.easting) <= 1e12 && std::fabs(p.elevation) <= 1e12;
    });
    geotin_Error writeError = geotin_ErrorNone;
    const int written = byCorners.Write(folder.WideFile("corners.tix").c_str(), &writeError, nullptr, nullptr);
    if (placeable) {
      EXPECT_EQ(written, 1);
    }
    if (written) {
      CGeoTIN back;
      ASSERT_EQ(back.Read(folder.WideFile("corners.tix").c_str(), nullptr, nullptr, nullptr), 1);
      EXPECT_TRUE(SameMesh(back, byCorners));
    } else {
      EXPECT_EQ(writeError, geotin_ErrorCannotCreate);
    }
    for (const unsigned threads : {1u, 0u}) {
      SCOPED_TRACE(threads == 1 ? "one thread" : "all threads");
      platform::SetWorkerThreadLimit(threads);
      CGeoTIN byIndex;
      geotin_Error error = geotin_ErrorNone;
      EXPECT_EQ(byIndex.CreateIndexedTriangles(c.mesh, &error), made);
      platform::SetWorkerThreadLimit(0);
      EXPECT_EQ(error, cornerError);
      EXPECT_TRUE(SameMesh(byIndex, byCorners));
      EXPECT_EQ(byIndex.IsModified(), modified);
      EXPECT_EQ(byIndex.NumberOfActiveTriangles(), byCorners.NumberOfActiveTriangles());
      EXPECT_EQ(byIndex.MinNorthing(), byCorners.MinNorthing());
      EXPECT_EQ(byIndex.MaxElevation(), byCorners.MaxElevation());
      ASSERT_EQ(byIndex.Write(folder.WideFile("index.tix").c_str(), nullptr, nullptr, nullptr), written);
      if (written) {
        EXPECT_EQ(ReadAll(folder.File("index.tix")), ReadAll(folder.File("corners.tix")));
      }
    }
  }

  // A corner that is no point of the mesh: nothing is built.
  IndexedMesh outside(Corners({{0, 0}, {1, 0}, {1, 1}}));
  outside.corners[2] = 3;
  CGeoTIN tin;
  ASSERT_EQ(tin.CreateTriangles(1, Corners({{5, 5}, {6, 5}, {6, 6}}).data(), 0.0, nullptr), 1);
  geotin_Error error = geotin_ErrorNone;
  EXPECT_EQ(tin.CreateIndexedTriangles(outside, &error), 0);
  EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
  EXPECT_EQ(tin.NumberOfPoints(), 0u);
  EXPECT_EQ(tin.NumberOfTriangles(), 0u);
}

} // namespace

namespace {

// The builders from given triangles, each from the same points (N, E, Z) and triangles (three
// point indices each).
struct Builder {
  const char *name;
  int (*build)(CGeoTIN &tin, const std::vector<geo_nee> &points, const std::vector<uint32_t> &faces);
  bool area; // the builder computes the area (SetBasicTINData does not)
};

std::vector<double> EastNorthElevation(const std::vector<geo_nee> &points) {
  std::vector<double> xyz;
  for (const geo_nee &p : points) xyz.insert(xyz.end(), {p.easting, p.northing, p.elevation});
  return xyz;
}

const Builder kBuilders[] = {
    {"corner list",
     [](CGeoTIN &tin, const std::vector<geo_nee> &points, const std::vector<uint32_t> &faces) {
       std::vector<geo_nee> corners;
       for (uint32_t f : faces) corners.push_back(points[f]);
       const uint32_t count = static_cast<uint32_t>(faces.size() / 3);
       return tin.CreateTriangles(count, corners.data(), nullptr, nullptr, nullptr, 0);
     },
     true},
    {"indexed",
     [](CGeoTIN &tin, const std::vector<geo_nee> &points, const std::vector<uint32_t> &faces) {
       IndexedMesh mesh;
       mesh.points = points;
       mesh.corners = faces;
       return tin.CreateIndexedTriangles(mesh, nullptr);
     },
     true},
    {"index arrays",
     [](CGeoTIN &tin, const std::vector<geo_nee> &points, const std::vector<uint32_t> &faces) {
       const std::vector<double> xyz = EastNorthElevation(points);
       const std::vector<int> corners(faces.begin(), faces.end());
       return tin.SetTINData(xyz.data(), static_cast<int>(points.size()), corners.data(),
                             static_cast<int>(faces.size() / 3), nullptr, 0, nullptr, nullptr, nullptr);
     },
     true},
    {"index arrays, oriented",
     [](CGeoTIN &tin, const std::vector<geo_nee> &points, const std::vector<uint32_t> &faces) {
       const std::vector<double> xyz = EastNorthElevation(points);
       const std::vector<int> corners(faces.begin(), faces.end());
       return tin.SetBasicTINData(xyz.data(), static_cast<int>(points.size()), corners.data(),
                                  static_cast<int>(faces.size() / 3), nullptr);
     },
     false},
};

// The TIN written and read back: the mesh the write left (it applies pending deletions), to the
// last field.
void ExpectReadsBack(CGeoTIN &tin, bool area, const TempFolder &folder) {
  ASSERT_EQ(tin.Write(folder.WideFile("built.tix").c_str(), nullptr, nullptr, nullptr), 1);
  CGeoTIN back;
  geotin_Error error = geotin_ErrorNone;
  ASSERT_EQ(back.Read(folder.WideFile("built.tix").c_str(), &error, nullptr, nullptr), 1) << "error " << error;
  EXPECT_TRUE(SameMesh(back, tin, area));
}

// The side 86-87 of the design belongs to faces 1, 3 and 4: faces 1 and 3, the first two on it,
// are each other's neighbours across it; face 4 is left out there, with a boundary edge of its
// own, and every builder says so. The TIN reads back from its file.
TEST(TinBuild, AThirdFaceOnASideIsLeftOutOfTheLinks) {
  const ThreeFacesOnASide design;
  TempFolder folder;
  for (const Builder &b : kBuilders) {
    SCOPED_TRACE(b.name);
    CGeoTIN tin;
    ASSERT_EQ(b.build(tin, design.points, design.faces), 1);
    ASSERT_EQ(tin.NumberOfTriangles(), 5u);
    EXPECT_EQ(tin.NumberOfActiveTriangles(), 5u);
    ASSERT_EQ(tin.SidesLeftUnlinked().size(), 1u);
    EXPECT_EQ(tin.SidesLeftUnlinked()[0].triangle, 4u);
    EXPECT_EQ(tin.SidesLeftUnlinked()[0].side, 1u); // from 86 to 87
    // Face 1's side 2 and face 3's side 0 run between 86 and 87.
    const geotin_Edge &shared = *tin.NthEdge(tin.NthTriangle(1)->edge[2]);
    EXPECT_EQ(tin.NthTriangle(3)->edge[0], tin.NthTriangle(1)->edge[2]);
    EXPECT_EQ(shared.firstTriangle, 1u);
    EXPECT_EQ(shared.secondTriangle, 3u);
    EXPECT_EQ(shared.flags, geotin_EdgeInterior);
    const geotin_Edge &own = *tin.NthEdge(tin.NthTriangle(4)->edge[1]);
    EXPECT_EQ(own.firstTriangle, 4u);
    EXPECT_EQ(own.secondTriangle, geo_no_index);
    EXPECT_EQ(own.flags, geotin_EdgeBoundary);
    EXPECT_EQ(geotin_Position(*tin.NthPoint(own.firstPoint)).northing, 2.0); // 86
    EXPECT_EQ(geotin_Position(*tin.NthPoint(own.secondPoint)).northing, 1.0); // 87
    ExpectReadsBack(tin, b.area, folder);
    // Built again without the third face: nothing is left out.
    std::vector<uint32_t> four(design.faces.begin(), design.faces.begin() + 12);
    CGeoTIN plain;
    ASSERT_EQ(b.build(plain, design.points, four), 1);
    EXPECT_TRUE(plain.SidesLeftUnlinked().empty());
  }
}

// Whatever the triangles, every builder's TIN writes and reads back to the same mesh: sides of
// three and four triangles, triangles repeated over others, triangles on two points.
TEST(TinBuild, EveryBuiltTinReadsBackFromItsFile) {
  struct Case {
    const char *name;
    std::vector<geo_nee> points;
    std::vector<uint32_t> faces;
  };
  std::vector<Case> cases;
  const ThreeFacesOnASide design;
  cases.push_back({"a side of three faces", design.points, design.faces});
  {
    std::vector<double> xyz;
    std::vector<int> corners;
    OddMesh(xyz, corners);
    Case odd{"fins and repeated triangles, shuffled", {}, {corners.begin(), corners.end()}};
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) odd.points.push_back(geo_nee{xyz[i + 1], xyz[i], xyz[i + 2]});
    cases.push_back(odd);
  }
  {
    // A triangle, the same triangle turned and the other way round, one on two points, and a
    // fourth and fifth triangle on one side.
    Case c{"repeated triangles alone", {{0, 0, 0}, {0, 4, 1}, {4, 0, 2}, {4, 4, 3}, {-4, 2, 4}, {2, -4, 5}}, {}};
    c.faces = {0, 1, 2, 1, 2, 0, 0, 2, 1, 0, 0, 3, 1, 3, 2, 0, 1, 4, 1, 0, 5, 4, 1, 0};
    cases.push_back(c);
  }
  TempFolder folder;
  for (const Case &c : cases) {
    for (const Builder &b : kBuilders) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << b.name);
      CGeoTIN tin;
      ASSERT_EQ(b.build(tin, c.points, c.faces), 1);
      ExpectReadsBack(tin, b.area, folder);
      uint32_t live = 0;
      for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) live += tin.NthTriangle(t)->vertex[0] != geo_no_index;
      EXPECT_EQ(tin.NumberOfActiveTriangles(), live);
    }
  }
}

} // namespace

namespace {

// Random draws below a bound, from a fixed seed.
struct Draws {
  uint64_t s;
  explicit Draws(uint64_t seed) : s(seed) {}
  uint64_t operator()(uint64_t n) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s % n;
  }
};

// A face given again (on the same three points, in any order of its corners) is kept once, the
// first time it comes: every builder makes the TIN of the faces without the later copies, to the
// byte of its file and the sides it leaves out of the links: a face with its copies alone; one
// whose sides are crowded with further faces either way round, all in a random order; random
// meshes whose triangles all run one way round (the oriented builder pairs those), with copies
// at random places (before the face they repeat too) and fins among them.
TEST(TinBuild, AFaceGivenAgainIsKeptOnce) {
  TempFolder folder;
  // The builds from the faces given and from those given once, the first time, to the byte.
  const auto expectKeptOnce = [&](const std::vector<geo_nee> &points, const std::vector<uint32_t> &given) {
    std::vector<uint32_t> once;
    std::set<std::array<uint32_t, 3>> seen;
    for (size_t i = 0; i < given.size(); i += 3) {
      std::array<uint32_t, 3> key{given[i], given[i + 1], given[i + 2]};
      std::sort(key.begin(), key.end());
      if (seen.insert(key).second) once.insert(once.end(), given.begin() + i, given.begin() + i + 3);
    }
    ASSERT_LT(once.size(), given.size());
    for (const Builder &b : kBuilders) {
      SCOPED_TRACE(b.name);
      CGeoTIN withCopies, without;
      ASSERT_EQ(b.build(withCopies, points, given), 1);
      ASSERT_EQ(b.build(without, points, once), 1);
      EXPECT_EQ(withCopies.NumberOfTriangles(), once.size() / 3);
      EXPECT_EQ(withCopies.NumberOfActiveTriangles(), once.size() / 3);
      EXPECT_TRUE(SameMesh(withCopies, without, b.area));
      const auto sides = [](const CGeoTIN &tin) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto &x : tin.SidesLeftUnlinked()) out.emplace_back(x.triangle, x.side);
        return out;
      };
      EXPECT_EQ(sides(withCopies), sides(without));
      ASSERT_EQ(withCopies.Write(folder.WideFile("copies.tix").c_str(), nullptr, nullptr, nullptr), 1);
      ASSERT_EQ(without.Write(folder.WideFile("once.tix").c_str(), nullptr, nullptr, nullptr), 1);
      EXPECT_EQ(ReadAll(folder.File("copies.tix")), ReadAll(folder.File("once.tix")));
    }
  };

  // One face and its copies alone: one triangle of its plan area (points N, E, Z).
  const std::vector<geo_nee> three{{1000, 2000, 10}, {1000, 2010, 11}, {1010, 2010, 14}};
  const struct {
    const char *what;
    std::vector<uint32_t> faces;
  } alone[] = {{"given twice", {0, 1, 2, 0, 1, 2}},
               {"the other way round", {0, 1, 2, 0, 2, 1}},
               {"turned, and three times", {0, 1, 2, 1, 2, 0, 2, 1, 0}}};
  for (const auto &c : alone) {
    SCOPED_TRACE(c.what);
    expectKeptOnce(three, c.faces);
    for (const Builder &b : kBuilders) {
      CGeoTIN tin;
      ASSERT_EQ(b.build(tin, three, c.faces), 1);
      ASSERT_EQ(tin.NumberOfTriangles(), 1u);
      EXPECT_EQ(tin.NumberOfEdges(), 3u);
      EXPECT_EQ(tin.NumberOfRegions(), 1u);
      if (b.area) {
        EXPECT_DOUBLE_EQ(tin.Area(), 50.0);
      }
    }
  }

  // A face and its copies, each side crowded.
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(::testing::Message() << "crowded, seed " << seed);
    Draws next(seed * 0x9E3779B97F4A7C15ull + 3);
    std::vector<geo_nee> points{{0, 0, 1}, {0, 10, 2}, {10, 0, 3}};
    std::vector<std::array<uint32_t, 3>> faces{{0, 1, 2}};
    for (uint32_t side = 0; side < 3; ++side)
      for (int k = 0, n = static_cast<int>(next(4)); k < n; ++k) {
        const uint32_t a = side, b = (side + 1) % 3, p = static_cast<uint32_t>(points.size());
        points.push_back(geo_nee{20.0 + p, 30.0 - 3 * p, 0});
        faces.push_back(next(2) ? std::array<uint32_t, 3>{b, a, p} : std::array<uint32_t, 3>{a, b, p});
      }
    for (int k = 0, copies = 1 + static_cast<int>(next(2)); k < copies; ++k) {
      std::array<uint32_t, 3> f{0, 1, 2};
      std::rotate(f.begin(), f.begin() + next(3), f.end());
      if (next(2)) std::swap(f[1], f[2]);
      faces.push_back(f);
    }
    for (size_t k = faces.size() - 1; k > 0; --k) std::swap(faces[k], faces[next(k + 1)]);
    std::vector<uint32_t> given;
    for (const auto &f : faces) given.insert(given.end(), f.begin(), f.end());
    expectKeptOnce(points, given);
  }

  // Random meshes.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const RandomMesh mesh(5, 4, seed, 1u << 30);
    Draws next(seed * 0x2545F4914F6CDD1Dull + 7);
    std::vector<geo_nee> points;
    for (size_t i = 0; i + 2 < mesh.xyz.size(); i += 3)
      points.push_back(geo_nee{mesh.xyz[i + 1], mesh.xyz[i], mesh.xyz[i + 2]});
    std::vector<std::array<uint32_t, 3>> faces;
    for (int t = 0; t < mesh.Triangles(); ++t) {
      std::array<uint32_t, 3> f;
      for (int k = 0; k < 3; ++k) f[k] = static_cast<uint32_t>(mesh.corners[3 * t + k]);
      const geo_nee &a = points[f[0]], &b = points[f[1]], &c = points[f[2]];
      if ((b.easting - a.easting) * (c.northing - a.northing) < (c.easting - a.easting) * (b.northing - a.northing))
        std::swap(f[1], f[2]); // counter-clockwise
      faces.push_back(f);
    }
    // Fins: a face on a side of another with a point of its own, either way round.
    for (int k = 0, fins = static_cast<int>(next(4)); k < fins; ++k) {
      const auto &f = faces[next(faces.size())];
      const uint32_t side = static_cast<uint32_t>(next(3)), p = static_cast<uint32_t>(points.size());
      points.push_back(geo_nee{-50.0 - k, 100.0 + 7 * k, 1});
      const uint32_t a = f[side], b = f[(side + 1) % 3];
      faces.push_back(next(2) ? std::array<uint32_t, 3>{b, a, p} : std::array<uint32_t, 3>{a, b, p});
    }
    // Copies, turned and reversed at random, each at a random place.
    for (int k = 0, copies = 1 + static_cast<int>(next(6)); k < copies; ++k) {
      std::array<uint32_t, 3> f = faces[next(faces.size())];
      std::rotate(f.begin(), f.begin() + next(3), f.end());
      if (next(2)) std::swap(f[1], f[2]);
      faces.insert(faces.begin() + static_cast<std::ptrdiff_t>(next(faces.size() + 1)), f);
    }
    std::vector<uint32_t> given;
    for (const auto &f : faces) given.insert(given.end(), f.begin(), f.end());
    expectKeptOnce(points, given);
  }
}

} // namespace

namespace {

// Surfaces whose boundary touches itself at a point: two triangles corner to corner (a bow
// tie), a square and a triangle corner to corner, a square around a triangular hole that touches
// the square's side at a corner, and a square with a notch in its side whose mouth a triangle
// outside closes, touching the square at the notch's two corners only (the notch is then a
// hole). Each given in every order of its triangles and every rotation of their corners, which
// changes the order of the boundary edges the rings are walked from; positions (E, N) that lie
// on none of the triangles.
struct TouchingForm {
  const char *what;
  std::vector<std::array<std::array<double, 2>, 3>> triangles;
  std::vector<std::array<double, 2>> off = {};
};

} // namespace

// Every triangle of such a surface lies in its triangulated region (its centroid, and a point
// near one corner), whichever way round its triangles' corners run, and the positions off them
// lie in none. The walk from the first boundary edge could come back to its start point
// by the other ring there before it took that edge: the ring was then told region or hole by a
// triangle that is not on it, neither test held, and the ring was dropped with the surface it
// bounds (a road's TIN had positions on its triangles that answered no elevation). And where a
// triangle closes a notch, the walk could go on from the triangle's side back along the notch's
// sides: the ring around the square then had the triangle, outside it, on its first edge, and
// the square was taken for a hole (a road's TIN lost 1,195 square metres of its surface so).
TEST(TinBuild, RingsThatTouchAtAPointKeepTheirSurface) {
  const TouchingForm forms[] = {
      {"bow tie", {{{{0, 0}, {2, 0}, {1, 1}}}, {{{1, 1}, {2, 2}, {0, 2}}}}},
      {"square and triangle corner to corner",
       {{{{2, 0}, {2, 2}, {0, 0}}}, {{{2, 2}, {4, 2}, {2, 4}}}, {{{0, 0}, {2, 2}, {0, 2}}}}},
      {"hole touching the outside",
       {{{{0, 0}, {4, 0}, {1, 1}}},
        {{{4, 0}, {4, 4}, {3, 3}}},
        {{{0, 0}, {1, 1}, {0, 4}}},
        {{{0, 4}, {1, 1}, {3, 3}}},
        {{{0, 4}, {3, 3}, {4, 4}}}}},
      {"notch closed by a triangle outside",
       {{{{0, 0}, {10, 0}, {5, 9}}},
        {{{10, 0}, {10, 10}, {5, 9}}},
        {{{10, 10}, {6, 10}, {5, 9}}},
        {{{5, 9}, {4, 10}, {0, 10}}},
        {{{0, 10}, {0, 0}, {5, 9}}},
        {{{4, 10}, {6, 10}, {5, 12}}}},
       {{{5, 9.6}}, {{5, 9.95}}, {{4.5, 9.8}}}},
  };
  int checked = 0;
  for (const TouchingForm &form : forms) {
    SCOPED_TRACE(form.what);
    std::vector<size_t> order(form.triangles.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 rng(7), turns(11);
    for (int variant = 0; variant < 120; ++variant) {
      std::shuffle(order.begin(), order.end(), rng);
      // The corners anticlockwise as given, every triangle's clockwise, or each either way.
      const int way = variant / 40;
      std::vector<geo_nee> corners;
      for (size_t t : order) {
        const bool clockwise = way == 1 || (way == 2 && turns() % 2);
        for (int k = 0; k < 3; ++k) {
          const auto &c = form.triangles[t][static_cast<size_t>(((clockwise ? 3 - k : k) + variant) % 3)];
          corners.push_back(geo_nee{1000 + c[1], 2000 + c[0], 0});
        }
      }
      CGeoTIN tin;
      ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(order.size()), corners.data(), 1e-9, nullptr), 1);
      for (size_t t = 0; t < corners.size(); t += 3) {
        const geo_nee c{(corners[t].northing + corners[t + 1].northing + corners[t + 2].northing) / 3,
                        (corners[t].easting + corners[t + 1].easting + corners[t + 2].easting) / 3, 0};
        for (double f : {0.0, 0.9}) {
          const geo_nee &v = corners[t + static_cast<size_t>(variant % 3)];
          const geo_nee q{c.northing + f * (v.northing - c.northing), c.easting + f * (v.easting - c.easting), 0};
          EXPECT_NE(tin.InTriangulatedRegion(q, nullptr), 0) << "variant " << variant << ", triangle " << t / 3;
          ++checked;
        }
      }
      for (const auto &p : form.off)
        EXPECT_EQ(tin.InTriangulatedRegion(geo_nee{1000 + p[1], 2000 + p[0], 0}, nullptr), 0)
            << "variant " << variant << ", at " << p[0] << " " << p[1];
    }
  }
  EXPECT_GT(checked, 500);
}

namespace {

// What a TIN's rings get wrong about the triangles it was built from: the kept triangles whose
// centroid lies in no triangulated region and the left-out ones whose centroid lies in one, and
// whether the regions' areas less the holes' differ from the kept triangles' area.
struct RingFaults {
  int centroids = 0;
  bool area = false;
};

RingFaults CheckRings(const CGeoTIN &tin, const std::vector<PlanTriangle> &kept, const std::vector<PlanTriangle> &left,
                      const Placement &placement = {}) {
  RingFaults faults;
  const double triangles = PlanArea(kept);
  double rings = 0;
  for (const PlanTriangle &t : kept) faults.centroids += tin.InTriangulatedRegion(placement.Centroid(t), nullptr) == 0;
  for (const PlanTriangle &t : left) faults.centroids += tin.InTriangulatedRegion(placement.Centroid(t), nullptr) != 0;
  for (uint32_t r = 0; r < tin.NumberOfRegions(); ++r) rings += RingArea(tin, *tin.NthRegion(r));
  for (uint32_t h = 0; h < tin.NumberOfHoles(); ++h) rings -= RingArea(tin, *tin.NthHole(h));
  const double square = placement.scale * placement.scale;
  faults.area = std::fabs(rings - triangles * square) > 1e-6 * std::max(1.0, square);
  return faults;
}

struct HoledGridFaults {
  int meshes = 0, centroids = 0, areas = 0, retriangulated = 0;
};

// Random holed grids, each built from its kept triangles in a random order, every triangle
// turned a random number of places; all of them anticlockwise, all clockwise, or each either
// way; every other grid turned, scaled and moved to coordinates of a national grid. Counts the
// meshes with a centroid in the wrong place and those whose rings' area is off.
HoledGridFaults CheckHoledGrids(uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> U(0, 1);
  HoledGridFaults faults;
  for (int m = 0; m < count; ++m) {
    const CellMesh grid = MakeHoledGrid(rng, true);
    if (grid.kept.empty()) continue;
    std::vector<size_t> order(grid.kept.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<size_t> turns(order.size());
    std::vector<bool> reversed(order.size(), m % 3 == 1);
    for (size_t t = 0; t < order.size(); ++t) {
      turns[t] = rng() % 3;
      if (m % 3 == 2) reversed[t] = rng() % 2;
    }
    Placement placement;
    if (m % 2) placement = {6.283 * U(rng), 0.5 + 20 * U(rng), 4e5 + 2e5 * U(rng), 6.6e6 + 2e5 * U(rng)};
    const auto corners = TriangleCorners(grid.kept, order, placement, [&](size_t t) { return turns[t]; },
                                         [&](size_t t) { return reversed[t]; });
    CGeoTIN tin;
    ++faults.meshes;
    if (tin.CreateTriangles(static_cast<uint32_t>(order.size()), corners.data(), 1e-9, nullptr) != 1) {
      ++faults.centroids;
      ++faults.areas;
      continue;
    }
    const RingFaults f = CheckRings(tin, grid.kept, grid.left, placement);
    faults.centroids += f.centroids != 0;
    faults.areas += f.area;
    const double kept = PlanArea(grid.kept) * placement.scale * placement.scale;
    faults.retriangulated += !(std::fabs(RetriangulatedArea(tin) - kept) <= 1e-6 * std::max(1.0, kept));
  }
  return faults;
}

} // namespace

// Boundary points where more than two boundary sides meet, each in the triangles' every order
// (or many), every rotation of their corners and both ways round: every triangle's centroid
// lies in the triangulated region, the left-out triangles' in none, the regions' areas less the
// holes' are the triangles' area, and the rings come out the same whatever the order. Where a
// point leaves more than one way on, the walk took the first side in the list, and a hole's ring
// could go on round a triangle that hangs at that point.
//  - Five triangles (E, N): a block's side from (2, 0) to (4, 0) passes the corner (3, 0) of
//    two triangles above it, beside a gap (3, 0) (4, 0) (4, 1), and a triangle hangs at (2, 0):
//    in 24 of the 360 orders and rotations it lay in a hole ring of 1.5 square metres.
//  - A conforming mesh of nine, in which (3, -1) (2, -2) (3, -2), (1, -2) (2, -2) (2, -1) and
//    (2, -2) (1, -3) (2, -3) meet at (2, -2) around the gap (2, -1) (2, -2) (3, -1) beside
//    (3, 0) (2, -1) (3, -1): the triangle hanging at (2, -2) answered outside.
TEST(TinBuild, RingsThatMeetAtAPointOfManySidesKeepTheirSurfaceInAnyOrder) {
  struct Form {
    const char *what;
    std::vector<PlanTriangle> kept, left;
  };
  const Form forms[] = {
      {"a block's side passing a corner, a triangle hanging at its end",
       {{{{3, 0}, {4, 1}, {3, 1}}},
        {{{2, 0}, {0, -2}, {0, 0}}},
        {{{3, 0}, {2, 0}, {3, 1}}},
        {{{4, 1}, {4, 0}, {5, 1}}},
        {{{4, 0}, {2, 0}, {2, -2}}}},
       {{{{3, 0}, {4, 0}, {4, 1}}}, {{{0, -2}, {2, -2}, {2, 0}}}, {{{4, 0}, {2, -2}, {4, -2}}}}},
      {"a conforming mesh of nine",
       {{{{3, -1}, {2, -2}, {3, -2}}},
        {{{1, -2}, {2, -2}, {2, -1}}},
        {{{2, -2}, {1, -3}, {2, -3}}},
        {{{3, 0}, {2, -1}, {3, -1}}},
        {{{2, -1}, {3, 0}, {2, 0}}},
        {{{1, -2}, {2, -1}, {1, -1}}},
        {{{2, -3}, {3, -3}, {3, -2}}},
        {{{1, -1}, {2, -1}, {2, 0}}},
        {{{1, -1}, {2, 0}, {1, 0}}}},
       {{{{2, -1}, {2, -2}, {3, -1}}}, {{{1, -3}, {2, -2}, {1, -2}}}, {{{2, -3}, {3, -2}, {2, -2}}}}},
  };
  for (const Form &form : forms) {
    SCOPED_TRACE(form.what);
    std::vector<size_t> order(form.kept.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 rng(77);
    const bool every = order.size() <= 5;
    uint32_t regions = 0, holes = 0;
    int variants = 0;
    for (bool more = true; more; ++variants) {
      if (!every) std::shuffle(order.begin(), order.end(), rng);
      for (size_t turn = 0; turn < 3; ++turn)
        for (bool reversed : {false, true}) {
          const auto corners = TriangleCorners(form.kept, order, Placement{}, [&](size_t) { return turn; },
                                               [&](size_t) { return reversed; });
          CGeoTIN tin;
          ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(order.size()), corners.data(), 1e-9, nullptr), 1);
          const RingFaults faults = CheckRings(tin, form.kept, form.left);
          EXPECT_EQ(faults.centroids, 0) << "variant " << variants << ", turn " << turn;
          EXPECT_FALSE(faults.area) << "variant " << variants << ", turn " << turn;
          if (variants == 0 && turn == 0 && !reversed) {
            regions = tin.NumberOfRegions();
            holes = tin.NumberOfHoles();
          }
          EXPECT_EQ(tin.NumberOfRegions(), regions);
          EXPECT_EQ(tin.NumberOfHoles(), holes);
        }
      more = every ? std::next_permutation(order.begin(), order.end()) : variants + 1 < 200;
    }
    if (every) {
      EXPECT_EQ(variants, 120); // 360 orders and rotations, each either way round
    }
  }
}

// Random grids with holes, rings that touch at a point and slits that end at a corner, in any
// order, rotation and orientation of their triangles, near the origin and at national grid
// coordinates: no centroid of a kept triangle lies outside the triangulated region, none of a
// left-out one inside, the regions' areas less the holes' are the kept triangles' area, and the
// TIN triangulated again within its own rings keeps that area. (Taking the first side in the
// list where more than two meet, 350 of 10,000 such meshes of this seed had a centroid in the
// wrong place and 197 rings whose area was off. Without a hole in each gap that pieces touching
// at their corners close in, and with a hole's seed on a piece cracked all round, 826 of these
// 1,000 came out of the triangulation with another area: 821 larger, 5 smaller.)
TEST(TinBuild, HoledGridsKeepTheirSurfaceInAnyOrder) {
  const HoledGridFaults faults = CheckHoledGrids(77, 1000);
  EXPECT_EQ(faults.meshes, 1000);
  EXPECT_EQ(faults.centroids, 0);
  EXPECT_EQ(faults.areas, 0);
  EXPECT_EQ(faults.retriangulated, 0);
}

// Rings that meet at a point, the triangles in many orders, each way round: the TIN triangulated
// again within its own rings keeps the triangles' area, also where two pieces touching at two
// corners close in a gap that no ring of the walk goes round (the hole there has a seed only).
// Without that hole the gap was triangulated: 8 square metres for 6 in every order.
TEST(TinBuild, RingsThatMeetAtAPointKeepTheirAreaTriangulatedAgain) {
  for (const TouchingRings &form : TouchingRingForms()) {
    SCOPED_TRACE(form.what);
    std::mt19937 rng(81);
    const double kept = PlanArea(form.mesh.kept);
    for (int variant = 0; variant < 40; ++variant) {
      TestTIN tin;
      ASSERT_EQ(CreateShuffled(tin, form.mesh.kept, rng, variant % 2 == 1), 1);
      EXPECT_EQ(tin.NumberOfHoles(), form.gaps) << "variant " << variant;
      EXPECT_TRUE(SeedsOnTheirSide(tin, form.mesh.kept, Placement{0, 1, 0, 0})) << "variant " << variant;
      EXPECT_FALSE(CheckRings(tin, form.mesh.kept, form.mesh.left).area) << "variant " << variant;
      EXPECT_NEAR(RetriangulatedArea(tin), kept, 1e-9) << "variant " << variant;
      // And again: the triangulation's own rings keep it too.
      EXPECT_EQ(tin.NumberOfHoles(), form.gaps) << "variant " << variant;
      EXPECT_NEAR(RetriangulatedArea(tin), kept, 1e-9) << "variant " << variant;
    }
  }
}

// A 2 m block in a 4 x 4 grid of unit cells, the cells' corners at the middle of each side of
// the block: a crack all round the block (its sides run along the cells' without sharing them),
// and the same with the half (3, 1) (4, 2) (3, 2) of a cell beside the block left out, a gap
// that the crack leads into. The triangles in many orders, each way round: every hole's seed
// off the surface and every region's on it, the rings' areas the triangles', and the TIN
// triangulated again within its own rings keeps their area. The walk's ring round the crack is
// a hole whose seed lay on the block, which a triangulation within the rings then left out:
// 12 of 16 m2 in every order, and 12 of 15.5 in 38 of the 80 where the gap is.
TEST(TinBuild, ACrackRoundABlockKeepsTheBlockTriangulatedAgain) {
  CellMesh crack = GridCells(4, 4, {{1, 1}, {2, 1}, {1, 2}, {2, 2}});
  crack.left.clear();
  crack.kept.push_back({{{1, 1}, {3, 1}, {3, 3}}});
  crack.kept.push_back({{{1, 1}, {3, 3}, {1, 3}}});
  CellMesh gap = crack;
  const PlanTriangle half{{{3, 1}, {4, 2}, {3, 2}}};
  gap.kept.erase(std::find(gap.kept.begin(), gap.kept.end(), half));
  gap.left.push_back(half);
  for (const auto &[what, mesh] : {std::pair{"crack", crack}, std::pair{"crack and gap", gap}}) {
    SCOPED_TRACE(what);
    std::mt19937 rng(82);
    const double kept = PlanArea(mesh.kept);
    for (int variant = 0; variant < 40; ++variant) {
      TestTIN tin;
      ASSERT_EQ(CreateShuffled(tin, mesh.kept, rng, variant % 2 == 1), 1);
      for (int round = 0; round < 2; ++round) {
        // (The seeds of the triangulation may lie on the sides of the triangles it was made from.)
        if (round == 0) {
          EXPECT_TRUE(SeedsOnTheirSide(tin, mesh.kept, Placement{0, 1, 0, 0})) << "variant " << variant;
        }
        const RingFaults faults = CheckRings(tin, mesh.kept, mesh.left, Placement{0, 1, 0, 0});
        EXPECT_EQ(faults.centroids, 0) << "variant " << variant;
        EXPECT_FALSE(faults.area) << "variant " << variant;
        EXPECT_NEAR(RetriangulatedArea(tin), kept, 1e-9) << "variant " << variant << ", round " << round;
      }
    }
  }
}

// Holes and regions rebuilt from their ring segments where rings meet at a point, the
// triangles in many orders and the segments as written and shuffled: a region round the
// outside of the surface (whose pieces touch at their corners) and a hole in each gap it closes
// in, each hole's seed in the gap and each region's on the surface. Taken by the list, a hole's
// ring went on round the outline it touches, and its seed lay on the surface.
TEST(TinBuild, RingsRebuiltFromSegmentsKeepHolesAndRegionsApartInAnyOrder) {
  for (const TouchingRings &form : TouchingRingForms()) {
    SCOPED_TRACE(form.what);
    std::mt19937 rng(78);
    for (int variant = 0; variant < 40; ++variant) {
      TestTIN tin;
      ASSERT_EQ(CreateShuffled(tin, form.mesh.kept, rng, variant % 2 == 1), 1);
      ASSERT_EQ(tin.NumberOfRegions(), form.regions);
      ASSERT_EQ(tin.NumberOfHoles(), form.holes);
      for (bool shuffled : {false, true}) {
        if (shuffled) std::shuffle(tin.NthSegment(0), tin.NthSegment(0) + tin.NumberOfLineSegments(), rng);
        ASSERT_EQ(tin.CreateHolesAndRegions(), 1);
        EXPECT_EQ(tin.NumberOfRegions(), 1u) << "variant " << variant << (shuffled ? ", shuffled" : "");
        EXPECT_EQ(tin.NumberOfHoles(), form.gaps) << "variant " << variant << (shuffled ? ", shuffled" : "");
        for (uint32_t h = 0; h < tin.NumberOfHoles(); ++h) {
          const geo_nee &s = tin.NthHole(h)->seed;
          EXPECT_TRUE(InCells(form.mesh.left, s.easting, s.northing) && !InCells(form.mesh.kept, s.easting, s.northing))
              << "variant " << variant << ": hole seed E " << s.easting << " N " << s.northing;
        }
        for (uint32_t r = 0; r < tin.NumberOfRegions(); ++r) {
          const geo_nee &s = tin.NthRegion(r)->seed;
          EXPECT_TRUE(InCells(form.mesh.kept, s.easting, s.northing))
              << "variant " << variant << ": region seed E " << s.easting << " N " << s.northing;
        }
      }
    }
  }
}

namespace {

// Whether the holes and regions that CreateHolesAndRegions made of a TIN's ring segments are
// wrong for the kept triangles, the TIN placed so: a hole seed on a kept triangle, a region
// seed on none, or a triangulation of the TIN's points within the segments that leaves out what
// its hole seeds reach (and the concavities) with an area other than the kept triangles'.
bool RebuiltRingsWrong(TestTIN &tin, const CellMesh &mesh, const Placement &placement) {
  const bool wrong = !SeedsOnTheirSide(tin, mesh.kept, placement);
  const double kept = PlanArea(mesh.kept) * placement.scale * placement.scale;
  return wrong || !(std::fabs(RetriangulatedArea(tin) - kept) <= 1e-6 * std::max(1.0, kept));
}

// A 3 x 3 grid of unit cells without its middle cell, the half (1, 0) (2, 1) (1, 1) of the
// bottom middle cell and the half (1, 2) (2, 2) (2, 3) of the top middle one: a hole that
// touches the outline at (1, 0) and (2, 3), between two pieces of surface that touch there.
CellMesh HoleTouchingTheOutlineTwice() {
  CellMesh mesh = GridCells(3, 3, {{1, 1}});
  for (const PlanTriangle &t : {PlanTriangle{{{1, 0}, {2, 1}, {1, 1}}}, PlanTriangle{{{1, 2}, {2, 2}, {2, 3}}}}) {
    const auto at = std::find(mesh.kept.begin(), mesh.kept.end(), t);
    mesh.left.push_back(*at);
    mesh.kept.erase(at);
  }
  return mesh;
}

} // namespace

// A hole that touches the outline at two points, its triangles in any order, rotation and
// orientation, the TIN near the origin and at national grid coordinates turned and scaled, the
// ring segments the TIN wrote or an outline (marker 101) and a hole (marker 100), each either
// way round, in any order: one region round the outline and one hole with its seed in the hole,
// whose triangulation keeps the 7 square metres of the surface. The rings round the two pieces
// of surface join hole and outline segments, and a ring took the marker of its first segment:
// 152 of these 200 were wrong.
TEST(TinBuild, AHoleTouchingTheOutlineAtTwoPointsIsAHoleWhateverTheSegmentsOrder) {
  const CellMesh mesh = HoleTouchingTheOutlineTwice();
  const std::vector<std::array<double, 2>> outline = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2},
                                                      {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}},
                                           hole = {{1, 0}, {2, 1}, {2, 2}, {2, 3}, {1, 2}, {1, 1}};
  std::mt19937_64 rng(80);
  std::uniform_real_distribution<double> U(0, 1);
  for (int variant = 0; variant < 200; ++variant) {
    std::vector<size_t> order(mesh.kept.size()), turns(mesh.kept.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t &t : turns) t = rng() % 3;
    const bool reversed = variant % 4 >= 2;
    Placement placement;
    if (variant % 2) placement = {6.283 * U(rng), 0.5 + 20 * U(rng), 4e5 + 2e5 * U(rng), 6.6e6 + 2e5 * U(rng)};
    const auto corners = TriangleCorners(mesh.kept, order, placement, [&](size_t t) { return turns[t]; },
                                         [&](size_t) { return reversed; });
    TestTIN tin;
    ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(order.size()), corners.data(), 1e-9, nullptr), 1);
    if (variant % 8 >= 4) {
      // The outline and the hole as a host gives them, instead of the rings the TIN wrote.
      while (tin.NumberOfLineSegments()) tin.DeleteNthSegment(tin.NumberOfLineSegments() - 1);
      const auto point = [&](const std::array<double, 2> &c) {
        const geo_nee p = placement.At(c);
        for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i)
          if (std::hypot(At(tin, i).northing - p.northing, At(tin, i).easting - p.easting) < 1e-6) return i;
        return geo_no_index;
      };
      std::vector<geotin_LineSegment> segments;
      for (const auto *ring : {&outline, &hole}) {
        const bool back = rng() % 2;
        for (size_t k = 0; k < ring->size(); ++k) {
          uint32_t a = point((*ring)[k]), b = point((*ring)[(k + 1) % ring->size()]);
          if (back) std::swap(a, b);
          segments.push_back({a, b, ring == &hole ? geotin_MarkerHole : geotin_MarkerRegion});
        }
      }
      std::shuffle(segments.begin(), segments.end(), rng);
      for (const geotin_LineSegment &s : segments) ASSERT_EQ(tin.AddSegment(s.firstPoint, s.secondPoint, static_cast<geotin_SegmentMarker>(s.marker)), 1);
    } else {
      std::shuffle(tin.NthSegment(0), tin.NthSegment(0) + tin.NumberOfLineSegments(), rng);
    }
    ASSERT_EQ(tin.CreateHolesAndRegions(), 1);
    EXPECT_EQ(tin.NumberOfRegions(), 1u) << "variant " << variant;
    EXPECT_EQ(tin.NumberOfHoles(), 1u) << "variant " << variant;
    EXPECT_FALSE(RebuiltRingsWrong(tin, mesh, placement)) << "variant " << variant;
  }
}

namespace {

// Random holed grids (with slits where `slits`), built as in CheckHoledGrids, their ring
// segments shuffled and made into holes and regions again: the meshes where RebuiltRingsWrong.
int CheckRebuiltHoledGrids(uint64_t seed, int count, bool slits, int &meshes) {
  int wrong = 0;
  meshes = ForHoledGrids(seed, count, slits, [&](const CellMesh &grid, const Placement &placement, std::mt19937_64 &rng, int m) {
    std::vector<size_t> order(grid.kept.size()), turns(grid.kept.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t &t : turns) t = rng() % 3;
    const bool reversed = m % 3 == 1;
    const auto corners = TriangleCorners(grid.kept, order, placement, [&](size_t t) { return turns[t]; },
                                         [&](size_t) { return reversed; });
    TestTIN tin;
    if (tin.CreateTriangles(static_cast<uint32_t>(order.size()), corners.data(), 1e-9, nullptr) != 1) {
      ++wrong;
      return;
    }
    std::shuffle(tin.NthSegment(0), tin.NthSegment(0) + tin.NumberOfLineSegments(), rng);
    wrong += tin.CreateHolesAndRegions() != 1 || RebuiltRingsWrong(tin, grid, placement);
  });
  return wrong;
}

} // namespace

// Random grids with holes, rings that touch at a point, gaps closed in by pieces that touch at
// their corners and slits that end at a corner or run all round a block, their triangles in
// any order, rotation and orientation, near the origin and at national grid coordinates, their
// ring segments shuffled: every hole seed off the surface, every region seed on it, and a
// triangulation within the segments from the seeds keeps the kept triangles' area. (Telling
// each ring by the marker of the segment it started from, 8,208 of 10,000 such meshes of this
// seed were wrong, nearly all for a gap without a hole.)
TEST(TinBuild, RingSegmentsOfHoledGridsKeepTheirSurfaceInAnyOrder) {
  int meshes = 0;
  EXPECT_EQ(CheckRebuiltHoledGrids(79, 400, true, meshes), 0);
  EXPECT_EQ(meshes, 400);
}

namespace {

// The ring of a 10 m square hole (E 0 to 10, N 0 to 10 from its corner) with a slit 1 mm wide
// and 5 m long running east from the middle of its right side, `perSide` points along each of
// the slit's sides (E, N, in ring order from the hole's corner), and the hole's area.
std::vector<std::array<double, 2>> HoleWithASlit(int perSide, double &area) {
  std::vector<std::array<double, 2>> ring{{0, 0}, {10, 0}};
  for (int i = 0; i < perSide; ++i) ring.push_back({10 + 5.0 * i / (perSide - 1), 5 - 0.0005});
  for (int i = perSide - 1; i >= 0; --i) ring.push_back({10 + 5.0 * i / (perSide - 1), 5 + 0.0005});
  ring.push_back({10, 10});
  ring.push_back({0, 10});
  area = 100 + 5 * 0.001;
  return ring;
}

} // namespace

// A wide hole joined to a long thin slit (a 10 m square with a slit 1 mm wide and 5 m long, of 400
// and 3,000 points a side), in a surface 25 m by 20 m. Judged for room for its seed by 64 of its
// sides chosen by their place in the ring, it was taken for a sliver wherever those fell on the
// slit: CreateHolesAndRegions dropped it in 484 of the 804 places its ring can start from at
// 400 points a side (93 of 99 places tried at 3,000), and the TIN's own rings in 484 of them (93
// of 99), and the surface was triangulated over it. Every side is judged now: the hole is kept,
// its seed inside it, wherever its ring starts, and the TIN triangulated again within its rings
// keeps its area. (The places are spread round the ring: every 8th of the 804, every 375th of the
// 6,004; each rebuild takes some 25 and 200 ms under the sanitizers. Every place of both gave the
// same, with every 7th of the TIN's own rings at 3,000 points a side.)
TEST(TinBuild, AWideHoleWithALongThinSlitIsKeptWhereverItsRingStarts) {
  const Placement placement{0, 1, 150000, 6400000};
  const std::vector<std::array<double, 2>> outline{{-5, -5}, {20, -5}, {20, 15}, {-5, 15}};
  for (int perSide : {400, 3000}) {
    SCOPED_TRACE(::testing::Message() << perSide << " points a side");
    double holeArea = 0;
    const std::vector<std::array<double, 2>> ring = HoleWithASlit(perSide, holeArea);
    const size_t n = ring.size();
    const double area = 25 * 20 - holeArea;
    std::vector<geo_nee> positions;
    for (const auto &c : ring) positions.push_back(placement.At(c));
    // The points: the outline's, then the hole's numbered from `start`.
    const auto points = [&](size_t start) {
      std::vector<geo_nee> p;
      for (const auto &c : outline) p.push_back(placement.At(c));
      for (size_t k = 0; k < n; ++k) p.push_back(positions[(start + k) % n]);
      return p;
    };
    const auto holeKept = [&](const CGeoTIN &tin) {
      return tin.NumberOfRegions() == 1 && tin.NumberOfHoles() == 1 &&
             geo_point_in_poly(static_cast<int>(n), positions.data(), &tin.NthHole(0)->seed) &&
             tin.InTriangulatedRegion(placement.At({5, 5}), nullptr) == 0;
    };
    // Rebuilt from the ring segments, the ring numbered and its sides given from each place.
    const size_t step = perSide == 400 ? 8 : 375;
    int dropped = 0, tried = 0;
    for (size_t start = 0; start < n; start += step) {
      ++tried;
      const std::vector<geo_nee> p = points(start);
      CGeoTIN tin;
      ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(p.size()), p.data(), nullptr, geotin_PointInUse), 1);
      for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(tin.AddSegment(k, (k + 1) % 4, geotin_MarkerRegion), 1);
      for (uint32_t k = 0; k < n; ++k)
        ASSERT_EQ(tin.AddSegment(4 + k, 4 + static_cast<uint32_t>((k + 1) % n), geotin_MarkerHole), 1);
      ASSERT_EQ(tin.CreateHolesAndRegions(), 1);
      const bool kept = holeKept(tin);
      dropped += !kept;
      if (start == 0) {
        geotin_Error error = geotin_ErrorNone;
        ASSERT_EQ(tin.Triangulate(0x40, 0, 0, &error), 1);
        EXPECT_NEAR(tin.Area(), area, 1e-6);
        EXPECT_TRUE(holeKept(tin));
      }
    }
    EXPECT_EQ(dropped, 0) << "of " << tried << " places";
    // The TIN's own rings: the surface triangulated within the host's rings, its triangles then
    // given again with the one on each side of the hole first, so that the walk of the
    // boundary starts the hole's ring there.
    const std::vector<geo_nee> p = points(0);
    CGeoTIN host;
    ASSERT_EQ(host.AddPoints(static_cast<uint32_t>(p.size()), p.data(), nullptr, geotin_PointInUse), 1);
    std::vector<uint32_t> outlineRing{0, 1, 2, 3}, holeRing(n);
    for (uint32_t k = 0; k < n; ++k) holeRing[k] = 4 + k;
    ASSERT_EQ(host.CreateRegion(4, outlineRing.data()), 1);
    ASSERT_EQ(host.CreateHole(static_cast<uint32_t>(n), holeRing.data()), 1);
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(host.Triangulate(0x40, 0, 0, &error), 1);
    ASSERT_NEAR(host.Area(), area, 1e-6);
    std::vector<geo_nee> corners;
    std::vector<size_t> onSide(n, host.NumberOfTriangles()); // the triangle on each side of the hole
    std::map<std::pair<double, double>, size_t> place;
    for (size_t k = 0; k < n; ++k) place[{positions[k].northing, positions[k].easting}] = k;
    for (uint32_t t = 0; t < host.NumberOfTriangles(); ++t) {
      const geotin_Triangle &tri = *host.NthTriangle(t);
      for (int k = 0; k < 3; ++k) {
        corners.push_back(At(host, tri.vertex[k]));
        const geo_nee a = At(host, tri.vertex[k]), b = At(host, tri.vertex[(k + 1) % 3]);
        const auto i = place.find({a.northing, a.easting}), j = place.find({b.northing, b.easting});
        if (i == place.end() || j == place.end()) continue;
        if ((i->second + 1) % n == j->second) onSide[i->second] = t;
        if ((j->second + 1) % n == i->second) onSide[j->second] = t;
      }
    }
    tried = dropped = 0;
    for (size_t side = 0; side < n; side += step) {
      ASSERT_LT(onSide[side], host.NumberOfTriangles());
      std::vector<geo_nee> turned(corners.begin() + static_cast<std::ptrdiff_t>(3 * onSide[side]), corners.end());
      turned.insert(turned.end(), corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(3 * onSide[side]));
      CGeoTIN tin;
      ASSERT_EQ(tin.CreateTriangles(host.NumberOfTriangles(), turned.data(), 0, nullptr), 1);
      ++tried;
      dropped += !holeKept(tin);
      if (side == 0) {
        EXPECT_NEAR(RetriangulatedArea(tin), area, 1e-6);
        EXPECT_TRUE(holeKept(tin));
      }
    }
    EXPECT_EQ(dropped, 0) << "of " << tried << " places";
  }
}
