#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPolyLine.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

// (N 0, E 0), (N 0, E 10), (N 10, E 10).
CGeoPolyLine Corner(bool closed, double z = 0) {
  return CGeoPolyLine(std::vector<geo_nee>{{0, 0, z}, {0, 10, z}, {10, 10, z}}, closed);
}

// The square of side 10 from the origin, clockwise: north, east, south, west.
CGeoPolyLine Square10() { return CGeoPolyLine(std::vector<geo_nee>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true); }

} // namespace

TEST(CGeoPolyLine, LengthAndArea) {
  CGeoPolyLine open = Corner(false);
  EXPECT_DOUBLE_EQ(open.Length(), 20);
  EXPECT_TRUE(geo_is_null(open.ClosedArea()));
  CGeoPolyLine closed = Corner(true);
  EXPECT_DOUBLE_EQ(closed.Length(), 20 + std::sqrt(200.0));
  EXPECT_DOUBLE_EQ(closed.ClosedArea(), 50);
  CGeoPolyLine two(std::vector<geo_nee>{{0, 0, 0}, {0, 10, 0}}, true);
  EXPECT_TRUE(geo_is_null(two.ClosedArea()));

  // Far from the origin, and after an edit, the area and length follow.
  CGeoPolyLine far(std::vector<geo_nee>{{5e6, 7e5, 0}, {5e6 + 10, 7e5, 0}, {5e6 + 10, 7e5 + 10, 0}, {5e6, 7e5 + 10, 0}},
                   true);
  EXPECT_DOUBLE_EQ(far.ClosedArea(), 100);
  far.RemoveAt(3);
  EXPECT_DOUBLE_EQ(far.ClosedArea(), 50);
  EXPECT_DOUBLE_EQ(far.Length(), 20 + std::sqrt(200.0));
  far.Close(0);
  EXPECT_DOUBLE_EQ(far.Length(), 20);
}

TEST(CGeoPolyLine, PointAtAStation) {
  CGeoPolyLine open = Corner(false, 0);
  open[2].SetGridElevation(10); // the last segment rises 10 over 10
  struct Case {
    double station;
    bool known;
    double n, e, z;
  } cases[] = {
      {0, true, 0, 0, 0},     {4, true, 0, 4, 0},     {15, true, 5, 10, 5},
      {20, true, 10, 10, 10}, // the whole length: the end vertex
      {-0.001, false, 0, 0, 0}, {20.001, false, 0, 0, 0},
  };
  for (const Case &c : cases) {
    CGeoPoint p(1, 1, 1);
    open.GridHorzPoint(c.station, p);
    EXPECT_EQ(p.Ok2DGrid(), c.known) << c.station;
    if (c.known) {
      ExpectGrid(p, c.n, c.e);
      EXPECT_NEAR(p.Elevation(), c.z, 1e-12);
    }
  }
  // A polygon ends where it began.
  CGeoPolyLine closed = Corner(true);
  CGeoPoint p;
  closed.GridHorzPoint(closed.Length(), p);
  ExpectGrid(p, 0, 0);
  closed.GridHorzPoint(25, p);
  ExpectGrid(p, 10 - 5 / std::sqrt(2.0), 10 - 5 / std::sqrt(2.0));
}

TEST(CGeoPolyLine, IntersectionReportsSharedVerticesOnce) {
  CGeoPolyLine open = Corner(false);
  CGeoPointArray out;
  // Through the shared vertex (N 0, E 10) only.
  CGeoLine diagonal(geo_nee{-5, 5, 0}, geo_nee{5, 15, 0});
  EXPECT_NE(open.Intersection(diagonal, out, 0.001), 0);
  ExpectVertices(out, {{0, 10, 0}});

  // Through the first vertex and the opposite corner of a closed square.
  CGeoPolyLine square = Square10();
  CGeoLine across(geo_nee{15, 15, 0}, geo_nee{-5, -5, 0});
  EXPECT_NE(square.Intersection(across, out, 0.001), 0);
  ExpectVertices(out, {{10, 10, 0}, {0, 0, 0}}); // in order along the line

  // An ordinary crossing of two sides, ordered along the line; a miss empties out.
  CGeoLine east(geo_nee{5, -5, 0}, geo_nee{5, 20, 0});
  EXPECT_EQ(square.Intersection(east, out, 0.001), 1);
  ExpectVertices(out, {{5, 0, 0}, {5, 10, 0}});
  CGeoLine miss(geo_nee{20, 0, 0}, geo_nee{20, 10, 0});
  EXPECT_EQ(square.Intersection(miss, out, 0.001), 0);
  EXPECT_TRUE(out.empty());
}

TEST(CGeoPolyLine, FindPartial) {
  CGeoPolyLine square = Square10();
  CGeoPolyLine part;
  // From the last side round through the first vertex to the first side.
  CGeoPoint onLast(0, 4, 0), onFirst(3, 0, 0);
  ASSERT_EQ(square.FindPartial(onLast, onFirst, part, 0.001), 1);
  ExpectVertices(part, {{0, 4, 0}, {0, 0, 0}, {3, 0, 0}});
  EXPECT_FALSE(part.IsClosed());

  // Forward over two vertices; p1 on a vertex is not repeated; p2 on a vertex replaces it.
  CGeoPolyLine open = Corner(false);
  CGeoPoint a(0, 2, 0), b(4, 10, 0), v1(0, 10, 0), v2(10, 10, 0);
  ASSERT_EQ(open.FindPartial(a, b, part, 0.001), 1);
  ExpectVertices(part, {{0, 2, 0}, {0, 10, 0}, {4, 10, 0}});
  ASSERT_EQ(open.FindPartial(a, v2, part, 0.001), 1);
  ExpectVertices(part, {{0, 2, 0}, {0, 10, 0}, {10, 10, 0}});
  // Backwards on an open polyline: just the two points.
  ASSERT_EQ(open.FindPartial(b, a, part, 0.001), 1);
  ExpectVertices(part, {{4, 10, 0}, {0, 2, 0}});

  // A point off the polyline: 0 and nothing.
  CGeoPoint off(5, 5, 0);
  EXPECT_EQ(open.FindPartial(a, off, part, 0.001), 0);
  EXPECT_TRUE(part.empty());

  // The polyline itself may receive the part.
  ASSERT_EQ(open.FindPartial(a, b, open, 0.001), 1);
  ExpectVertices(open, {{0, 2, 0}, {0, 10, 0}, {4, 10, 0}});
  EXPECT_DOUBLE_EQ(open.Length(), 12);
}

TEST(CGeoPolyLine, ClosestPoint) {
  CGeoPolyLine line = Corner(false, 0);
  line[2].SetGridElevation(10);
  CGeoPoint out;
  CGeoPoint p(3, 13, 0);
  line.ClosestPointOnPolyline(p, out);
  ExpectGrid(out, 3, 10);
  EXPECT_NEAR(out.Elevation(), 3, 1e-12);
  CGeoPoint beforeStart(-2, -2, 0);
  line.ClosestPointOnPolyline(beforeStart, out);
  ExpectGrid(out, 0, 0);

  // Without elevations there is no result: out stays as it was.
  CGeoPolyLine flat = Corner(false, geo_null);
  CGeoPoint keep(7, 7, 7);
  flat.ClosestPointOnPolyline(p, keep);
  ExpectGrid(keep, 7, 7);
}

TEST(CGeoPolyLine, InsideAndOverlap) {
  CGeoPolyLine square = Square10();
  CGeoPoint in(5, 5, 0), out(5, 15, 0), edge(5, 10.0005, 0);
  EXPECT_EQ(square.IsInside(in, 0), 1);
  EXPECT_EQ(square.IsInside(out, 0), 0);
  EXPECT_EQ(square.IsInside(edge, 0.001), 1);
  CGeoPolyLine open = Corner(false);
  EXPECT_EQ(open.IsInside(in, 0), 0);

  CGeoPolyLine shifted(std::vector<geo_nee>{{5, 5, 0}, {15, 5, 0}, {15, 15, 0}, {5, 15, 0}}, true);
  EXPECT_EQ(square.PolygonsOverlap(&shifted, 0), 1);
  // A cross of two bars: edges cross, no vertex inside the other.
  CGeoPolyLine bar(std::vector<geo_nee>{{-5, 4, 0}, {15, 4, 0}, {15, 6, 0}, {-5, 6, 0}}, true);
  EXPECT_EQ(square.PolygonsOverlap(&bar, 0), 0);
  CGeoPolyLine apart(std::vector<geo_nee>{{20, 20, 0}, {30, 20, 0}, {30, 30, 0}}, true);
  EXPECT_EQ(square.PolygonsOverlap(&apart, 0), 0);
  EXPECT_EQ(open.PolygonsOverlap(&shifted, 0), 0);
}

TEST(CGeoPolyLine, Densify) {
  CGeoPolyLine line(std::vector<geo_nee>{{0, 0, 0}, {0, 10, 10}, {0, 13, geo_null}}, false);
  line.Densify(3);
  // 3 and 6 on the first segment (9 would leave a last gap shorter than the step); none on
  // the second, shorter than twice the step.
  ExpectVertices(line, {{0, 0, 0}, {0, 3, 0}, {0, 6, 0}, {0, 10, 0}, {0, 13, 0}});
  EXPECT_NEAR(line[1].Elevation(), 3, 1e-12);
  EXPECT_NEAR(line[2].Elevation(), 6, 1e-12);

  CGeoPolyLine mixed(std::vector<geo_nee>{{0, 0, 0}, {0, 10, geo_null}}, true);
  mixed.Densify(4);
  ExpectVertices(mixed, {{0, 0, 0}, {0, 4, 0}, {0, 10, 0}, {0, 6, 0}});
  EXPECT_TRUE(geo_is_null(mixed[1].Elevation())); // an end without elevation

  // A step that is not positive adds nothing (and returns).
  for (double step : {0.0, -1.0, geo_null}) {
    CGeoPolyLine same = Corner(false);
    same.Densify(step);
    EXPECT_EQ(same.size(), 3u);
  }
}

TEST(CGeoPolyLine, AddSegment) {
  auto seg = [](geo_nee a, geo_nee b) { return CGeoLine(a, b); };
  CGeoPolyLine p;
  CGeoLine s = seg({0, 0, 0}, {0, 10, 0});
  ASSERT_EQ(p.AddSegment(s), 1);
  s = seg({0, 10, 0}, {10, 10, 0}); // start at the last vertex: append the end
  ASSERT_EQ(p.AddSegment(s), 1);
  s = seg({-5, 0, 0}, {0, 0, 0.0005}); // end at the first vertex (within 0.001): insert the start
  ASSERT_EQ(p.AddSegment(s), 1);
  ExpectVertices(p, {{-5, 0, 0}, {0, 0, 0}, {0, 10, 0}, {10, 10, 0}});
  s = seg({3, 3, 0}, {4, 4, 0});
  EXPECT_EQ(p.AddSegment(s), 0);
  s = seg({0, 10, geo_null}, {5, 20, geo_null}); // 2-D points never match
  EXPECT_EQ(p.AddSegment(s), 0);
  s = seg({10, 10, 0}, {-5, 0, 0}); // joins both ends: closes
  ASSERT_EQ(p.AddSegment(s), 1);
  EXPECT_TRUE(p.IsClosed());
  EXPECT_EQ(p.size(), 4u);
  s = seg({-5, 0, 0}, {-9, 0, 0});
  EXPECT_EQ(p.AddSegment(s), 0); // closed
}

TEST(CGeoPolyLine, ReverseCopyAndTransform) {
  CGeoPolyLine p = Corner(true);
  p.Reverse();
  ExpectVertices(p, {{10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
  EXPECT_TRUE(p.IsClosed());

  CGeoPolyLine copy(p);
  EXPECT_TRUE(copy.IsClosed());
  EXPECT_DOUBLE_EQ(copy.Length(), p.Length());
  copy = std::vector<CGeoPoint>(p.begin(), p.end()); // points only: open
  EXPECT_FALSE(copy.IsClosed());
  EXPECT_DOUBLE_EQ(copy.Length(), 20);

  CGeo7PTrans shift(1, 2, 3); // easting, northing, elevation
  p.GridTransform(shift);
  ExpectVertices(p, {{12, 11, 0}, {2, 11, 0}, {2, 1, 0}});
  EXPECT_DOUBLE_EQ(p.MinNorthing(), 2);
  EXPECT_DOUBLE_EQ(p.MaxElevation(), 3);
}
