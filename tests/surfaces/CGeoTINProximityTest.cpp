// Proximity queries and the region test of a TIN.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "surfaces/CGeoTIN.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

class TinProximity : public ::testing::Test {
protected:
  void SetUp() override {
    const auto corners = SquareWithHole();
    ASSERT_EQ(tin.CreateTriangles(8, corners.data(), 0.001, nullptr), 1);
  }
  // The index of the point at (E, N).
  uint32_t PointAt(double e, double n) {
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i)
      if (tin.NthPoint(i)->easting == e && tin.NthPoint(i)->northing == n) return i;
    return geo_no_index;
  }
  CGeoTIN tin;
};

TEST_F(TinProximity, InTriangulatedRegion) {
  struct Case {
    double e, n;
    int inside;
  };
  const Case cases[] = {
      {0.5, 0.5, 1}, {2.5, 1.5, 1},  // on the triangles
      {1.5, 1.5, 0}, {1.01, 1.99, 0}, // in the hole
      {-0.5, 1, 0}, {3.5, 1, 0},      // outside
      {0, 1.5, 1},                    // on the west side: the ray crosses the east side only
      {3, 1.5, 0},                    // on the east side: no side lies further east
      {0.5, 0, 1}, {0.5, 3, 0},       // the lower northing of a side counts, the upper does not
  };
  for (const Case &c : cases) EXPECT_EQ(tin.InTriangulatedRegion(geo_nee{c.n, c.e, 0}, nullptr), c.inside) << c.e << "," << c.n;

  // A caller's point array: the same rings over moved points.
  std::vector<geotin_Point> moved(tin.NumberOfPoints());
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    moved[i] = *tin.NthPoint(i);
    moved[i].easting += 100;
  }
  EXPECT_EQ(tin.InTriangulatedRegion(geo_nee{0.5, 100.5, 0}, moved.data()), 1);
  EXPECT_EQ(tin.InTriangulatedRegion(geo_nee{0.5, 0.5, 0}, moved.data()), 0);

  // A second TIN joined into the hole: its region ring covers the hole, so the position lies
  // in two region rings and one hole ring.
  CGeoTIN fill;
  const auto square = Corners({{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}});
  ASSERT_EQ(fill.CreateTriangles(2, square.data(), 0.001, nullptr), 1);
  ASSERT_TRUE(tin.AddTriangulatedRegions(&fill));
  EXPECT_EQ(tin.InTriangulatedRegion(geo_nee{1.5, 1.5, 0}, nullptr), 1);
  CGeoTIN empty;
  EXPECT_EQ(empty.InTriangulatedRegion(geo_nee{1.5, 1.5, 0}, nullptr), 0);
}

TEST_F(TinProximity, ClosestPoints) {
  CGeoPoint near(1.1, 0.95, 0); // N, E
  EXPECT_EQ(tin.ClosestPoint(near), PointAt(1, 1));
  EXPECT_EQ(tin.ClosestPointWithinTolerance(near, 0.1, 1), geo_no_index);
  EXPECT_EQ(tin.ClosestPointWithinTolerance(near, 0.2, 1), PointAt(1, 1));
  CGeoPoint exact(1, 1, 0);
  EXPECT_EQ(tin.ClosestPointWithinTolerance(exact, 0, 1), PointAt(1, 1));
  EXPECT_EQ(tin.ClosestPointWithinTolerance(near, 0, 1), geo_no_index);
  // Mode 1 wants points in use and not deleted; other modes any flag but deleted.
  tin.NthPoint(PointAt(1, 1))->flags = geotin_PointSelected;
  EXPECT_EQ(tin.ClosestPointWithinTolerance(near, 0.2, 1), geo_no_index);
  EXPECT_EQ(tin.ClosestPointWithinTolerance(near, 0.2, 0), PointAt(1, 1));
  tin.NthPoint(PointAt(1, 1))->flags = geotin_PointInUse | geotin_PointDeleted;
  EXPECT_EQ(tin.ClosestPointWithinTolerance(near, 0.2, 0), geo_no_index);
  EXPECT_EQ(tin.ClosestPoint(near), PointAt(1, 2));

  CGeoTIN empty;
  EXPECT_EQ(empty.ClosestPoint(near), geo_no_index);
}

TEST_F(TinProximity, PointsWithinPoly) {
  CArray<uint32_t> found;
  // The triangle E + N < 2.5 (corners beyond the TIN): O0 and the hole corner I0 lie inside;
  // O1 lies in its box but outside it.
  const geo_nee poly[] = {{-0.5, -0.5, 0}, {-0.5, 3, 0}, {3, -0.5, 0}};
  tin.PointsWithinPoly(poly, 3, found, 1);
  std::vector<uint32_t> got(found.GetData(), found.GetData() + found.GetSize());
  std::sort(got.begin(), got.end());
  std::vector<uint32_t> want = {PointAt(0, 0), PointAt(1, 1)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // A polygon vertex on a point counts as inside.
  const geo_nee onVertex[] = {{3, 3, 0}, {3, 4, 0}, {4, 3, 0}};
  tin.PointsWithinPoly(onVertex, 3, found, 1);
  ASSERT_EQ(found.GetSize(), 1);
  EXPECT_EQ(found[0], PointAt(3, 3));
  tin.NthPoint(PointAt(3, 3))->flags = 0;
  tin.PointsWithinPoly(onVertex, 3, found, 2);
  EXPECT_EQ(found.GetSize(), 0);
  tin.PointsWithinPoly(nullptr, 3, found, 1);
  EXPECT_EQ(found.GetSize(), 0);
}

TEST_F(TinProximity, ClosestLineAndBoundary) {
  const uint32_t i0 = PointAt(1, 1), i1 = PointAt(2, 1), o0 = PointAt(0, 0), o2 = PointAt(3, 3);
  const uint32_t before = tin.NumberOfLineSegments();
  ASSERT_EQ(tin.AddSegment(o0, o2, geotin_MarkerBreakLine), 1);  // the diagonal
  ASSERT_EQ(tin.AddSegment(i0, i1, geotin_MarkerBreakLine), 1);  // along the hole's south side
  CGeoPoint p(0.95, 1.5, 0); // N, E: 0.05 south of the hole's south side
  // Among breaklines the hole side is closer than the diagonal.
  EXPECT_EQ(tin.ClosestLineWithinTolerance(p, 0.5, geotin_MarkerBreakLine), before + 1);
  EXPECT_EQ(tin.ClosestLineWithinTolerance(p, 0.04, geotin_MarkerBreakLine), geo_no_index);
  // The hole ring's own side (marker 100) lies at the same offset; the marker selects.
  const uint32_t holeSide = tin.ClosestLineWithinTolerance(p, 0.5, geotin_MarkerHole);
  ASSERT_NE(holeSide, geo_no_index);
  EXPECT_EQ(tin.NthSegment(holeSide)->marker, geotin_MarkerHole);
  // Beyond a segment's end nothing is found, however close its line.
  CGeoPoint beyond(1.0, 2.2, 0);
  EXPECT_EQ(tin.ClosestLineWithinTolerance(beyond, 0.5, geotin_MarkerBreakLine), geo_no_index);
  // Other markers are not looked at.
  ASSERT_EQ(tin.AddSegment(o0, PointAt(3, 0), geotin_MarkerFree), 1); // the south side
  EXPECT_EQ(tin.ClosestLineWithinTolerance(p, 0.5, geotin_MarkerFree), geo_no_index);
  EXPECT_EQ(tin.ClosestLineWithinTolerance(p, 1.0, geotin_MarkerFree), before + 2);

  // Boundary: the first ring edge within the tolerance, regions before holes, ends widened by
  // the tolerance.
  CGeoPoint south(0.05, 1.5, 0);
  const uint32_t e = tin.ClosestBdyWithinTolerance(south, 0.1);
  ASSERT_NE(e, geo_no_index);
  const geotin_Edge &edge = *tin.NthEdge(e);
  EXPECT_EQ(tin.NthPoint(edge.firstPoint)->northing + tin.NthPoint(edge.secondPoint)->northing, 0.0);
  CGeoPoint past(1.0, 2.05, 0); // 0.05 east of the hole's east end, on the line of its south side
  const uint32_t h = tin.ClosestBdyWithinTolerance(past, 0.1);
  ASSERT_NE(h, geo_no_index);
  EXPECT_EQ(tin.NthEdge(h)->flags, geotin_EdgeBoundary);
  EXPECT_EQ(tin.ClosestBdyWithinTolerance(past, 0.01), geo_no_index);
  CGeoTIN empty;
  EXPECT_EQ(empty.ClosestBdyWithinTolerance(past, 1), geo_no_index);
  EXPECT_EQ(empty.ClosestLineWithinTolerance(past, 1, geotin_MarkerHole), geo_no_index);
}

} // namespace
