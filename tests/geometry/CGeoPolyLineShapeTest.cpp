// Offset, inflate and deflate, loop removal and polygon merge of CGeoPolyLine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

// North 10 then east 10: a right turn at (N 10, E 0).
CGeoPolyLine Bend(double z = 0) { return CGeoPolyLine(std::vector<geo_nee>{{0, 0, z}, {10, 0, z}, {10, 10, z}}, false); }

CGeoPolyLine Square(double side = 10) {
  return CGeoPolyLine(std::vector<geo_nee>{{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}}, true);
}

// Plan distance from p to the nearest point of the polygon's outline.
double DistanceToOutline(CGeoPolyLine &poly, CGeoPoint &p) {
  double best = 1e300;
  for (int i = 0; i < poly.GetSize(); ++i) {
    CGeoLine seg(poly[i], poly[(i + 1) % poly.GetSize()]);
    double s = seg.GridStation(p), len = seg.GridHDistance();
    double d = s < 0 ? geo_horz_dist(p.Grid(), seg.StartPt().Grid())
               : s > len ? geo_horz_dist(p.Grid(), seg.EndPt().Grid())
                         : std::fabs(seg.GridOffset(p));
    best = std::min(best, d);
  }
  return best;
}

struct Call {
  int index;
  double azimuth;
};

double RecordSlope(int index, CGeoPoint &, double azimuth, void *user) {
  static_cast<std::vector<Call> *>(user)->push_back(Call{index, azimuth});
  return std::atan(0.5);
}

} // namespace

TEST(CGeoPolyLineOffset, MitreOnTheInnerSideOfABend) {
  CGeoPolyLine p = Bend();
  p.Offset(2, 0.4, nullptr, nullptr, geo_null);
  ExpectVertices(p, {{0, 2, 0}, {8, 2, 0}, {8, 10, 0}});
  EXPECT_FALSE(p.IsClosed());
}

TEST(CGeoPolyLineOffset, RoundJoinOnTheOuterSide) {
  CGeoPolyLine p = Bend();
  p.Offset(-2, 0.4, nullptr, nullptr, geo_null);
  std::vector<geo_nee> expected{{0, -2, 0}};
  for (double a : {3 * kPi / 2, 3 * kPi / 2 + 0.4, 3 * kPi / 2 + 0.8, 3 * kPi / 2 + 1.2})
    expected.push_back(geo_nee{10 + 2 * std::cos(a), 2 * std::sin(a), 0});
  expected.push_back(geo_nee{12, 0, 0});
  expected.push_back(geo_nee{12, 10, 0});
  ExpectVertices(p, expected);
}

TEST(CGeoPolyLineOffset, MitreEverywhereWithoutAUsableStep) {
  // geo_null asks for mitres; a step of zero or less would never finish a round join.
  for (double step : {geo_null, 0.0, -0.4}) {
    CGeoPolyLine p = Bend();
    p.Offset(-2, step, nullptr, nullptr, geo_null);
    ExpectVertices(p, {{0, -2, 0}, {12, -2, 0}, {12, 10, 0}});
  }
}

TEST(CGeoPolyLineOffset, RoundJoinAtANearlyReversingBend) {
  // The turn is just short of pi; the join's points must stop after sweeping it once.
  CGeoPolyLine p(std::vector<geo_nee>{{0, 0, 0}, {10, 0, 0}, {0, 0.01, 0}}, false);
  p.Offset(-1, 0.3, nullptr, nullptr, geo_null);
  EXPECT_LE(p.size(), 2u + 12u + 1u);
  for (int i = 1; i + 1 < p.GetSize(); ++i)
    EXPECT_NEAR(geo_horz_dist(p[i].Grid(), geo_nee{10, 0, 0}), 1.0, 1e-9) << i;
}

TEST(CGeoPolyLineOffset, CrossSlopes) {
  // A constant cross slope: each perpendicular offset point of 2 m lies 1 m above its base,
  // the mitre vertex by its own distance from the bend (2 sqrt 2) times 0.5.
  CGeoPolyLine p = Bend(100);
  p.Offset(2, geo_null, nullptr, nullptr, std::atan(0.5));
  ExpectVertices(p, {{0, 2, 0}, {8, 2, 0}, {8, 10, 0}});
  EXPECT_NEAR(p[0].Elevation(), 101, 1e-9);
  EXPECT_NEAR(p[1].Elevation(), 100 + std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(p[2].Elevation(), 101, 1e-9);

  // Asked per vertex: the source index and the direction of the new point from it.
  std::vector<Call> calls;
  CGeoPolyLine q = Bend(100);
  q.Offset(2, geo_null, RecordSlope, &calls, geo_null);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].index, 0);
  EXPECT_NEAR(calls[0].azimuth, kPi / 2, 1e-12);
  EXPECT_EQ(calls[1].index, 1);
  EXPECT_NEAR(calls[1].azimuth, 3 * kPi / 4, 1e-9);
  EXPECT_EQ(calls[2].index, 2);
  EXPECT_NEAR(calls[2].azimuth, kPi, 1e-12);
  EXPECT_NEAR(q[0].Elevation(), 101, 1e-9);
  EXPECT_NEAR(q[1].Elevation(), 100 + std::sqrt(2.0), 1e-9);

  // Neither: level.
  CGeoPolyLine r = Bend(100);
  r.Offset(-2, 0.4, nullptr, nullptr, geo_null);
  for (CGeoPoint &v : r)
    EXPECT_DOUBLE_EQ(v.Elevation(), 100);
}

TEST(CGeoPolyLineOffset, InflateAndDeflateWhateverTheOrientation) {
  CGeoPolyLine clockwise = Square();
  CGeoPolyLine anticlockwise = Square();
  anticlockwise.Reverse();

  CGeoPolyLine a = clockwise, b = anticlockwise;
  a.InflatePolygon(1, geo_null, nullptr, nullptr, geo_null);
  b.InflatePolygon(-1, geo_null, nullptr, nullptr, geo_null);
  EXPECT_TRUE(a.IsClosed());
  ExpectVertices(a, {{-1, -1, 0}, {11, -1, 0}, {11, 11, 0}, {-1, 11, 0}});
  b.Reverse(); // the same outline in reverse vertex order
  ExpectVertices(b, {{-1, -1, 0}, {11, -1, 0}, {11, 11, 0}, {-1, 11, 0}});

  a = clockwise;
  b = anticlockwise;
  a.DeflatePolygon(2, geo_null, nullptr, nullptr);
  b.DeflatePolygon(2, geo_null, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(a.ClosedArea(), 36);
  EXPECT_DOUBLE_EQ(b.ClosedArea(), 36);

  // Round corners: every new vertex lies at the distance from the square.
  for (CGeoPolyLine *poly : {&clockwise, &anticlockwise}) {
    CGeoPolyLine grown = *poly;
    grown.InflatePolygon(1.5, 0.3, nullptr, nullptr, geo_null);
    EXPECT_GT(grown.size(), 8u);
    for (CGeoPoint &v : grown)
      EXPECT_NEAR(DistanceToOutline(*poly, v), 1.5, 1e-9);
  }

  // Open polylines and polygons of two vertices are left alone.
  CGeoPolyLine open = Bend();
  open.InflatePolygon(1, geo_null, nullptr, nullptr, geo_null);
  ExpectVertices(open, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
}

TEST(CGeoPolyLineOffset, RepeatedVerticesDoNotSpike) {
  CGeoPolyLine p(std::vector<geo_nee>{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false);
  p.Offset(2, geo_null, nullptr, nullptr, geo_null);
  ExpectVertices(p, {{0, 2, 0}, {8, 2, 0}, {8, 10, 0}});
}

TEST(CGeoPolyLineLoops, RemoveLoopsCutsAtTheCrossing) {
  // Segment 5 (N 10, E 25) -> (N -10, E 25) crosses segment 2 (E 20 -> E 30 along N 0).
  CGeoPolyLine p(std::vector<geo_nee>{{0, 0, 0},
                                      {0, 10, 0},
                                      {0, 20, 0},
                                      {0, 30, 0},
                                      {10, 30, 0},
                                      {10, 25, 0},
                                      {-10, 25, 0},
                                      {-10, 40, 0}},
                 false);
  p.RemoveLoops();
  ExpectVertices(p, {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {0, 25, 0}, {-10, 25, 0}, {-10, 40, 0}});
  EXPECT_DOUBLE_EQ(p.Length(), 25 + 10 + 15);

  // A loop left by offsetting into a tight bend: north, a short step east, then back south-east.
  // Offset 0.8 to the inner side, the offset of the third segment crosses that of the first.
  CGeoPolyLine bend(std::vector<geo_nee>{{0, 0, 0}, {10, 0, 0}, {10, 0.5, 0}, {0, 5, 0}}, false);
  bend.Offset(0.8, geo_null, nullptr, nullptr, geo_null);
  ASSERT_EQ(bend.size(), 4u);
  CGeoLine third(bend[2], bend[3]);
  CGeoLine first(bend[0], bend[1]);
  double st;
  CGeoPoint crossing;
  ASSERT_NE(third.Intersection(first, st, crossing, 0.001), 0);
  bend.RemoveLoops();
  ASSERT_EQ(bend.size(), 3u);
  EXPECT_NEAR(bend[0].Easting(), 0.8, 1e-9);
  EXPECT_NEAR(bend[1].Northing(), crossing.Northing(), 1e-9);
  EXPECT_NEAR(bend[1].Easting(), 0.8, 1e-9);
}

TEST(CGeoPolyLineMerge, TwoSquaresSharingAnEdge) {
  CGeoPolyLine a(std::vector<geo_nee>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
  CGeoPolyLine b(std::vector<geo_nee>{{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, true);
  CGeoPolyLine m;
  ASSERT_EQ(m.MergePolygons(a, b), 1);
  EXPECT_TRUE(m.IsClosed());
  ExpectVertices(m, {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}});
  EXPECT_DOUBLE_EQ(m.ClosedArea(), 2);

  // The other square turning the other way round gives the same outline.
  CGeoPolyLine bReversed = b;
  bReversed.Reverse();
  ASSERT_EQ(m.MergePolygons(a, bReversed), 1);
  ExpectVertices(m, {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}});

  // A polygon may merge into itself.
  ASSERT_EQ(a.MergePolygons(a, b), 1);
  EXPECT_EQ(a.size(), 6u);
  EXPECT_DOUBLE_EQ(a.ClosedArea(), 2);
}

TEST(CGeoPolyLineMerge, OneSharedVertexOrOpenPolylinesDoNotMerge) {
  CGeoPolyLine a(std::vector<geo_nee>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true);
  CGeoPolyLine corner(std::vector<geo_nee>{{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}, true);
  CGeoPolyLine m = Square();
  EXPECT_EQ(m.MergePolygons(a, corner), 0);
  EXPECT_EQ(m.size(), 4u); // unchanged
  EXPECT_DOUBLE_EQ(m.ClosedArea(), 100);
  CGeoPolyLine open(std::vector<geo_nee>{{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, false);
  EXPECT_EQ(m.MergePolygons(a, open), 0);
}

TEST(CGeoPolyLineMerge, PolygonsOfMoreThan65535Vertices) {
  // The west side of the unit square in 70,000 pieces; the shared east side lies at vertex
  // indices past 65,535.
  const int pieces = 70000;
  std::vector<geo_nee> v;
  for (int k = 0; k < pieces; ++k)
    v.push_back(geo_nee{static_cast<double>(k) / pieces, 0, 0});
  v.push_back(geo_nee{1, 0, 0});
  v.push_back(geo_nee{1, 1, 0});
  v.push_back(geo_nee{0, 1, 0});
  CGeoPolyLine a(v, true);
  CGeoPolyLine b(std::vector<geo_nee>{{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, true);
  CGeoPolyLine m;
  ASSERT_EQ(m.MergePolygons(a, b), 1);
  EXPECT_EQ(m.size(), static_cast<size_t>(pieces + 5));
  EXPECT_NEAR(m.ClosedArea(), 2, 1e-9);
  EXPECT_NEAR(m.Length(), 6, 1e-9);
}
