// The road TIN's mesh with points inserted where they fall: after any number of insertions it
// is the constrained Delaunay triangulation the mesh generator makes of all the points, and
// the TIN that takes it is the generator's TIN.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <cmath>
#include <vector>

#include "roads/RoadTinMesh.h"
#include "surfaces/CGeoTIN.h"

namespace {

// The TIN's triangles as sorted corner triples, by the corners' plan positions (point numbers
// differ between two TINs of the same points).
std::vector<std::array<double, 6>> Faces(const CGeoTIN &tin) {
  std::vector<std::array<double, 6>> faces;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    if (tri.vertex[0] == geo_no_index || (tri.flags & geotin_TriangleDeleted)) continue;
    std::array<std::pair<double, double>, 3> c;
    for (int k = 0; k < 3; ++k) c[k] = {tin.NthPoint(tri.vertex[k])->northing, tin.NthPoint(tri.vertex[k])->easting};
    std::sort(c.begin(), c.end());
    faces.push_back({c[0].first, c[0].second, c[1].first, c[1].second, c[2].first, c[2].second});
  }
  std::sort(faces.begin(), faces.end());
  return faces;
}

// Random points far from the origin with a breakline across them, a random point at a time
// inserted (in rising, falling and random order of position): the mesh stored into the TIN is
// the generator's triangulation of all the points with the same breakline, triangle for
// triangle, and the breakline's sides are kept.
TEST(RoadTinMesh, PointsInsertedGiveTheGeneratorsTriangulation) {
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE(order);
    std::mt19937_64 rng(7 + order);
    std::uniform_real_distribution<double> U(0, 100);
    // (The square's corners first: every point inserted lies inside the mesh.)
    std::vector<geo_nee> first = {{6400000, 150000, 0}, {6400000, 150100, 0}, {6400100, 150000, 0}, {6400100, 150100, 0}},
                         more;
    for (int k = 0; k < 300; ++k) first.push_back(geo_nee{6400000 + U(rng), 150000 + U(rng), U(rng) / 10});
    // The breakline: from (N 30, E 0) to (N 70, E 100) in pieces.
    std::vector<geo_nee> line;
    for (int k = 0; k <= 10; ++k) line.push_back(geo_nee{6400030 + 4.0 * k, 150000 + 10.0 * k, 5});
    while (more.size() < 400) {
      const geo_nee p{6400000 + U(rng), 150000 + U(rng), U(rng) / 10};
      // (Not within a millimetre of the breakline, which the TIN's triangulation would split
      // at a point within 0.64 mm of it.)
      if (std::fabs((p.northing - 6400030) * 10 - (p.easting - 150000) * 4) / std::hypot(10.0, 4.0) > 0.001)
        more.push_back(p);
    }
    if (order == 0) std::sort(more.begin(), more.end(), [](auto &a, auto &b) { return a.northing < b.northing; });
    if (order == 1) std::sort(more.begin(), more.end(), [](auto &a, auto &b) { return a.northing > b.northing; });
    const auto build = [&](CGeoTIN &tin, bool all) {
      geotin_Error error = geotin_ErrorNone;
      ASSERT_TRUE(tin.AddPoints(static_cast<uint32_t>(first.size()), first.data(), &error, geotin_PointInUse));
      ASSERT_TRUE(tin.AddBreakLine(static_cast<uint32_t>(line.size()), line.data()));
      if (all) {
        ASSERT_TRUE(tin.AddPoints(static_cast<uint32_t>(more.size()), more.data(), &error, geotin_PointInUse));
      }
      ASSERT_TRUE(tin.Triangulate(0x42, 0, 0, &error));
    };
    CGeoTIN grown, whole;
    build(grown, false);
    build(whole, true);
    RoadTinMesh mesh;
    ASSERT_TRUE(mesh.Load(grown));
    // Each triangle keeps its corners from the insertion that changed it last (ChangedBy), and
    // that insertion's point is one of them.
    std::vector<std::array<uint32_t, 3>> corners;
    for (uint32_t by = 1; by <= more.size(); ++by) {
      const geo_nee &p = more[by - 1];
      const uint32_t n = mesh.Points();
      ASSERT_EQ(grown.AddUniquePoint(p, 0.0), n);
      ASSERT_TRUE(mesh.Insert(p, 0));
      corners.resize(mesh.Triangles());
      for (uint32_t t = 0; t < mesh.Triangles(); ++t) {
        const uint32_t *c = mesh.Corners(t);
        ASSERT_LE(mesh.ChangedBy(t), by);
        if (mesh.ChangedBy(t) == by) {
          ASSERT_TRUE(c[0] == n || c[1] == n || c[2] == n) << t;
          corners[t] = {c[0], c[1], c[2]};
        } else if (mesh.ChangedBy(t) > 0) {
          ASSERT_EQ(corners[t], (std::array<uint32_t, 3>{c[0], c[1], c[2]})) << t;
        }
      }
    }
    ASSERT_TRUE(mesh.Store(grown));
    EXPECT_TRUE(grown.IndicesValid());
    EXPECT_EQ(Faces(grown), Faces(whole));
    uint32_t breaklines = 0;
    for (uint32_t s = 0; s < grown.NumberOfLineSegments(); ++s)
      breaklines += grown.NthSegment(s)->marker == geotin_MarkerBreakLine;
    EXPECT_EQ(breaklines, 10u);
    EXPECT_EQ(grown.NumberOfRegions(), whole.NumberOfRegions());
    EXPECT_NEAR(grown.Area(), whole.Area(), 1e-6);
  }
}

// A point outside the mesh, on one of its edges or within the separation of a breakline is not
// inserted, and Holder tells so beforehand without changing the mesh (the judging passes such a
// point over).
TEST(RoadTinMesh, APointOutsideOrOnAnEdgeIsRefused) {
  CGeoTIN tin;
  const geo_nee square[] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
  geotin_Error error = geotin_ErrorNone;
  ASSERT_TRUE(tin.AddPoints(4, square, &error, geotin_PointInUse));
  ASSERT_TRUE(tin.Triangulate(0x42, 0, 0, &error));
  RoadTinMesh mesh;
  ASSERT_TRUE(mesh.Load(tin));
  EXPECT_EQ(mesh.Holder(geo_nee{20, 5, 0}, 0), RoadTinMesh::kNone);
  EXPECT_EQ(mesh.Holder(geo_nee{0, 5, 0}, 1), RoadTinMesh::kNone);
  EXPECT_NE(mesh.Holder(geo_nee{3, 4, 1}, 1), RoadTinMesh::kNone);
  EXPECT_EQ(mesh.Points(), 4u);
  EXPECT_EQ(mesh.Triangles(), 2u);
  EXPECT_FALSE(mesh.Insert(geo_nee{20, 5, 0}, 0));
  RoadTinMesh again;
  ASSERT_TRUE(again.Load(tin));
  EXPECT_FALSE(again.Insert(geo_nee{0, 5, 0}, 0));
  RoadTinMesh inside;
  ASSERT_TRUE(inside.Load(tin));
  // Beside a breakline closer than the separation the TIN's triangulation keeps (1e-10 of the
  // largest coordinate, at least 1e-10 m): refused; a little farther: inserted.
  CGeoTIN lined;
  const geo_nee cross[] = {{0, 0, 0}, {10, 10, 0}};
  ASSERT_TRUE(lined.AddPoints(4, square, &error, geotin_PointInUse));
  ASSERT_TRUE(lined.AddBreakLine(2, cross));
  ASSERT_TRUE(lined.Triangulate(0x42, 0, 0, &error));
  RoadTinMesh beside, near;
  ASSERT_TRUE(beside.Load(lined));
  ASSERT_TRUE(near.Load(lined));
  EXPECT_EQ(beside.Holder(geo_nee{5, 5 + 1e-9, 0}, 0), RoadTinMesh::kNone);
  EXPECT_FALSE(beside.Insert(geo_nee{5, 5 + 1e-9, 0}, 0));
  EXPECT_TRUE(near.Insert(geo_nee{5, 5 + 1e-8, 0}, 0));
  EXPECT_TRUE(inside.Insert(geo_nee{3, 4, 1}, 1));
  EXPECT_EQ(inside.Triangles(), 4u);
}

} // namespace
