#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CGeoLine.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

// The eastward line of length 10 from the origin.
CGeoLine East10() { return CGeoLine(geo_nee{0, 0, 0}, geo_nee{0, 10, 0}); }

} // namespace

TEST(CGeoLine, StationOffsetAndPointsOfAnEastwardLine) {
  CGeoLine line = East10();
  EXPECT_DOUBLE_EQ(line.GridAzimuth(), kPi / 2);
  CGeoPoint p(-1, 5, 0);
  EXPECT_NEAR(line.GridOffset(p), 1.0, 1e-12); // south of an eastward line is its right
  EXPECT_NEAR(line.GridStation(p), 5.0, 1e-12);

  CGeoPoint out;
  line.GridHorzOffsetPoint(5, -2, out, 0);
  ExpectGrid(out, 2, 5);
  line.GridHorzPoint(-3, out); // extended behind the start
  ExpectGrid(out, 0, -3);
  line.GridHorzPoint(13, out);
  ExpectGrid(out, 0, 13);
}

TEST(CGeoLine, ElevationsFollowTheGradeAndTheCrossGrade) {
  CGeoLine line(geo_nee{0, 0, 100}, geo_nee{0, 10, 101});
  CGeoPoint out;
  line.GridHorzPoint(5, out);
  EXPECT_NEAR(out.Elevation(), 100.5, 1e-12);
  line.GridHorzPoint(-10, out); // the grade carries on behind the start
  EXPECT_NEAR(out.Elevation(), 99.0, 1e-12);
  // A positive cross grade rises to the right and falls to the left.
  line.GridHorzOffsetPoint(5, 2, out, std::atan(0.5));
  EXPECT_NEAR(out.Elevation(), 101.5, 1e-12);
  line.GridHorzOffsetPoint(5, -2, out, std::atan(0.5));
  EXPECT_NEAR(out.Elevation(), 99.5, 1e-12);

  // Without elevations the grade is unknown, on every call, and points stay unknown in height.
  CGeoLine flat(geo_nee{0, 0, geo_null}, geo_nee{0, 10, geo_null});
  EXPECT_TRUE(geo_is_null(flat.GeoidGrade()));
  EXPECT_TRUE(geo_is_null(flat.GeoidGrade()));
  flat.GridHorzPoint(4, out);
  ExpectGrid(out, 0, 4);
  EXPECT_TRUE(geo_is_null(out.Elevation()));
}

TEST(CGeoLine, PolarSetWithANegativeDistanceTurnsTheLineRound) {
  CGeoPoint start(0, 0, 100);
  CGeoLine line(start, 0.0, -10.0, 0.1);
  ExpectGrid(line.EndPt(), -10, 0);
  EXPECT_NEAR(line.EndPt().Elevation(), 100 - 10 * std::tan(0.1), 1e-12);
  EXPECT_DOUBLE_EQ(line.GridAzimuth(), kPi);
  EXPECT_DOUBLE_EQ(line.GridHDistance(), 10.0);
  EXPECT_DOUBLE_EQ(line.GeoidGrade(), -0.1);

  // A start without elevation gives an end without elevation.
  CGeoLine level(CGeoPoint(0, 0, geo_null), kPi / 2, 5.0, 0.2);
  ExpectGrid(level.EndPt(), 0, 5);
  EXPECT_TRUE(geo_is_null(level.EndPt().Elevation()));
}

TEST(CGeoLine, UnknownQuantitiesStayUnknownUntilTheLineIsSetAgain) {
  CGeoLine line(CGeoPoint(0, 0, 0), CGeoPoint());
  EXPECT_TRUE(geo_is_null(line.GridAzimuth()));
  EXPECT_TRUE(geo_is_null(line.GridHDistance()));
  CGeoPoint out;
  line.GridHorzPoint(5, out); // no direction: the start
  ExpectGrid(out, 0, 0);

  line.EndPt().SetGrid(0, 10, 0);
  EXPECT_TRUE(geo_is_null(line.GridAzimuth())); // cached as unknown
  line.Set(line.StartPt(), line.EndPt());
  EXPECT_DOUBLE_EQ(line.GridAzimuth(), kPi / 2);
}

TEST(CGeoLine, GradeOfNearlyVerticalLines) {
  struct Case {
    geo_nee end;
    double grade;
  } cases[] = {
      {{0, 0.00005, 5}, kPi / 2},    // straight up
      {{0, 0.00005, -5}, -kPi / 2},  // straight down
      {{0, 0.00005, 0.00005}, 0.0},  // both below 0.0001: level
      {{0, 10, 10}, kPi / 4},        // 45 degrees
  };
  for (const Case &c : cases) {
    CGeoLine line(geo_nee{0, 0, 0}, c.end);
    EXPECT_NEAR(line.GeoidGrade(), c.grade, 1e-12);
  }

  CGeoPoint out;
  CGeoLine rising(geo_nee{0, 0, 0}, geo_nee{0, 10, 10});
  rising.GridSlopePoint(std::sqrt(50.0), out);
  EXPECT_NEAR(out.Easting(), 5, 1e-12);
  EXPECT_NEAR(out.Elevation(), 5, 1e-12);
  CGeoLine vertical(geo_nee{1, 2, 0}, geo_nee{1, 2, 10});
  vertical.GridSlopePoint(3, out);
  ExpectGrid(out, 1, 2);
  EXPECT_DOUBLE_EQ(out.Elevation(), 3);
}

TEST(CGeoLine, Divergences) {
  CGeoLine north(geo_nee{0, 0, 0}, geo_nee{10, 0, 0});
  CGeoLine east = East10();
  CGeoLine west(geo_nee{0, 0, 0}, geo_nee{0, -10, 0});
  EXPECT_DOUBLE_EQ(east.GridDivergence(north), kPi / 2);
  EXPECT_DOUBLE_EQ(west.GridDivergence(north), kPi / 2);
  EXPECT_DOUBLE_EQ(east.GridDivergenceClockwise(north), kPi / 2); // north turned right to east
  EXPECT_DOUBLE_EQ(west.GridDivergenceClockwise(north), 3 * kPi / 2);
  EXPECT_TRUE(geo_is_null(east.GridDivergence(geo_null)));
}

TEST(CGeoLine, CirclesAboutTheEnds) {
  CGeoLine line(geo_nee{0, 0, 7}, geo_nee{0, 5, 9});
  CGeoPoint right, left;
  ASSERT_TRUE(line.GridIntersectionPointFromEndpoints(3, 4, right, left));
  ExpectGrid(right, -2.4, 1.8, 1e-12); // right of an eastward line is south
  ExpectGrid(left, 2.4, 1.8, 1e-12);
  EXPECT_DOUBLE_EQ(right.Elevation(), 7); // the start's elevation

  ASSERT_TRUE(line.GridIntersectionPointFromEndpoints(2, 3, right, left)); // touching
  ExpectGrid(right, 0, 2, 1e-12);
  ExpectGrid(left, 0, 2, 1e-12);

  // Circles apart, one inside the other, a zero radius: false, the ends handed back.
  for (auto [r1, r2] : {std::pair{1.0, 2.0}, std::pair{10.0, 2.0}, std::pair{0.0, 7.0}}) {
    EXPECT_FALSE(line.GridIntersectionPointFromEndpoints(r1, r2, right, left)) << r1 << " " << r2;
    ExpectGrid(right, 0, 0);
    ExpectGrid(left, 0, 5);
  }
}

TEST(CGeoLine, IntersectionCodes) {
  struct Case {
    geo_nee a, b;
    double tol;
    unsigned short code;
    double station;
    double n, e;
  } cases[] = {
      {{-5, 5, 0}, {5, 5, 0}, 0.001, 1, 5, 0, 5},         // crossing
      {{0, 10, 0}, {5, 10, 0}, 0.001, 5, 10, 0, 10},      // touching the end
      {{-5, 12, 0}, {5, 12, 0}, 0.001, 0, 0, 0, 0},       // crossing the line extended
      {{1, 0, 0}, {1, 10, 0}, 0.001, 0, 0, 0, 0},         // parallel
      {{0, 2, 0}, {0, 8, 0}, 0.001, 6, 8, 0, 8},          // collinear inside: the far end of other
      {{0, 5, 0}, {0, 15, 0}, 0.001, 7, 10, 0, 10},       // collinear beyond the end
      {{0, -5, 0}, {0, 5, 0}, 0.001, 7, 0, 0, 0},         // collinear before the start
      {{0, 12, 0}, {0, 15, 0}, 0.001, 0, 0, 0, 0},        // collinear, apart
      {{0, 2, 0}, {0, 8, 0}, 0.0, 2, 8, 0, 8},            // exactly on each other with no tolerance
      {{0.0005, -5, 0}, {0.0005, 5, 0}, 0.001, 7, 0, 0, 0}, // within tol of collinear
  };
  for (const Case &c : cases) {
    CGeoLine line = East10();
    CGeoLine other(c.a, c.b);
    double station = -1;
    CGeoPoint point;
    unsigned short code = line.Intersection(other, station, point, c.tol);
    EXPECT_EQ(code, c.code) << c.a.northing << "," << c.a.easting << " - " << c.b.northing << "," << c.b.easting;
    if (code != 0 && code == c.code) {
      EXPECT_NEAR(station, c.station, 1e-9);
      ExpectGrid(point, c.n, c.e);
    }
  }
}

TEST(CGeoLine, StationAndOffsetRoundTripOnBothSides) {
  CGeoLine line(geo_nee{1000, 2000, 50}, geo_nee{1030, 1960, 52});
  for (double s : {-20.0, 0.0, 12.5, 50.0, 70.0})
    for (double o : {-7.5, -0.25, 0.0, 0.25, 7.5}) {
      CGeoPoint p;
      line.GridHorzOffsetPoint(s, o, p, 0);
      EXPECT_NEAR(line.GridStation(p), s, 1e-9);
      EXPECT_NEAR(line.GridOffset(p), o, 1e-9);
    }
}
