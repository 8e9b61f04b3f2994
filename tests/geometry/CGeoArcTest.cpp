#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CGeoArc.h"
#include "geometry/GeoFunctions.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

// Quarter circles of radius 100 leaving the origin northwards.
CGeoArc Quarter(geodef_Direction dir) { return CGeoArc(CGeoPoint(0, 0, 0), 0.0, 100.0, 100.0 * kPi / 2, dir, 0.0); }

} // namespace

TEST(CGeoArc, QuarterCirclesFromAStartAndAzimuth) {
  CGeoArc right = Quarter(geodef_Right);
  ExpectGrid(right.EndPt(), 100, 100);
  ExpectGrid(right.CentrePt(), 0, 100);
  EXPECT_NEAR(right.Angle(), kPi / 2, 1e-15);
  EXPECT_NEAR(right.GridAzimuth(right.GridArcLength()), kPi / 2, 1e-15);

  CGeoArc left = Quarter(geodef_Left);
  ExpectGrid(left.EndPt(), 100, -100);
  ExpectGrid(left.CentrePt(), 0, -100);
  EXPECT_NEAR(left.GridAzimuth(left.GridArcLength()), 3 * kPi / 2, 1e-15);

  // The right side of a northward start is east on both.
  CGeoPoint out;
  right.GridHorzOffsetPoint(0, 5, out);
  ExpectGrid(out, 0, 5);
  left.GridHorzOffsetPoint(0, 5, out);
  ExpectGrid(out, 0, 5);

  right.GridHorzPointByAngle(kPi / 4, out);
  ExpectGrid(out, 100 * std::sin(kPi / 4), 100 - 100 * std::cos(kPi / 4));
}

TEST(CGeoArc, TheSameArcFromItsEnds) {
  CGeoArc arc(CGeoPoint(0, 0, 0), CGeoPoint(100, 100, 0), 100.0, kPi / 2, geodef_Right);
  ExpectGrid(arc.CentrePt(), 0, 100);
  EXPECT_NEAR(arc.EntryAzimuth(), 0.0, 1e-12);
  EXPECT_NEAR(arc.GridArcLength(), 50 * kPi, 1e-12);
  CGeoPoint mid;
  arc.GridHorzPoint(25 * kPi, mid);
  ExpectGrid(mid, 100 * std::sin(kPi / 4), 100 - 100 * std::cos(kPi / 4));

  // A major arc (more than half a circle) from the same ends, turning left.
  CGeoArc major(CGeoPoint(0, 0, 0), CGeoPoint(100, 100, 0), 100.0, 3 * kPi / 2, geodef_Left);
  ExpectGrid(major.CentrePt(), 0, 100);
  EXPECT_NEAR(major.EntryAzimuth(), kPi, 1e-12); // south, round through (N -100, E 100)
  major.GridHorzPoint(50 * kPi, mid);
  ExpectGrid(mid, -100, 100);
}

TEST(CGeoArc, DeltasAroundTheCircle) {
  CGeoArc arc = Quarter(geodef_Right);
  double station, offset, azimuth;
  CGeoPoint inside(0, 10, 0);
  arc.GridDeltas(inside, station, offset, azimuth);
  EXPECT_NEAR(station, 0, 1e-12);
  EXPECT_NEAR(offset, 10, 1e-12);
  EXPECT_NEAR(azimuth, 0, 1e-12);

  // Swept angles on the circle of radius 95 (5 to the right): up to pi + angle/2 they lie ahead
  // of the start, beyond that behind it.
  struct Case {
    double swept;
    double station;
  } cases[] = {{0.3, 30}, {kPi / 2, 50 * kPi}, {3.0, 300}, {4.0, -(2 * kPi - 4.0) * 100}, {2 * kPi - 0.3, -30}};
  for (const Case &c : cases) {
    CGeoPoint p;
    arc.GridHorzPointByAngle(c.swept, p);
    CGeoPoint centre = arc.CentrePt();
    CGeoLine radius(centre, p);
    CGeoPoint q;
    radius.GridHorzPoint(95, q);
    arc.GridDeltas(q, station, offset, azimuth);
    EXPECT_NEAR(station, c.station, 1e-9) << c.swept;
    EXPECT_NEAR(offset, 5, 1e-9) << c.swept;
    EXPECT_NEAR(azimuth, geo_normalised_bearing(c.swept), 1e-12) << c.swept;
  }
}

TEST(CGeoArc, ThroughThreePoints) {
  CGeoPoint p1(0, 0, 0), p2(0, 16, 0);
  CGeoArc minor(p1, p2, CGeoPoint(4, 8, 0));
  EXPECT_NEAR(minor.Radius(), 10, 1e-12);
  ExpectGrid(minor.CentrePt(), -6, 8, 1e-12);
  EXPECT_EQ(minor.Direction(), geodef_Right);
  EXPECT_NEAR(minor.Angle(), 2 * std::atan(4.0 / 3.0), 1e-12);
  CGeoPoint mid;
  minor.GridHorzPoint(minor.GridArcLength() / 2, mid);
  ExpectGrid(mid, 4, 8, 1e-9);

  CGeoArc major(p1, p2, CGeoPoint(-16, 8, 0));
  EXPECT_NEAR(major.Radius(), 10, 1e-12);
  ExpectGrid(major.CentrePt(), -6, 8, 1e-12);
  EXPECT_EQ(major.Direction(), geodef_Left);
  EXPECT_NEAR(major.Angle(), 2 * kPi - 2 * std::atan(4.0 / 3.0), 1e-12);
  major.GridHorzPoint(major.GridArcLength() / 2, mid);
  ExpectGrid(mid, -16, 8, 1e-9);

  // Three points on one line, or a repeated point: no circle, an empty arc.
  for (CGeoPoint p3 : {CGeoPoint(0, 8, 0), CGeoPoint(0, 30, 0), CGeoPoint(0, 0, 0)}) {
    CGeoArc none(p1, p2, p3);
    EXPECT_TRUE(geo_is_null(none.Radius()));
    EXPECT_FALSE(none.Ok2DGrid());
  }
}

TEST(CGeoArc, UnusableAndUnsetArcs) {
  CGeoArc never;
  EXPECT_EQ(never.Direction(), geodef_Right);
  EXPECT_TRUE(geo_is_null(never.EntryAzimuth()));

  CGeoArc tiny(CGeoPoint(0, 0, 0), 0.0, 0.0004, 10.0, geodef_Left, 0.0);
  EXPECT_TRUE(geo_is_null(tiny.Angle()));
  EXPECT_FALSE(tiny.EndPt().Ok2DGrid());
  CGeoPoint out(5, 5, 5);
  tiny.GridHorzPoint(1.0, out); // left unchanged
  ExpectGrid(out, 5, 5);
}

TEST(CGeoArc, PointsCarryTheStartElevation) {
  CGeoArc arc(CGeoPoint(0, 0, 10), 0.0, 100.0, 50.0, geodef_Right, 0.1);
  EXPECT_DOUBLE_EQ(arc.Grade(), 0.1);
  CGeoPoint p;
  arc.GridHorzPoint(40, p);
  EXPECT_DOUBLE_EQ(p.Elevation(), 10);
  EXPECT_DOUBLE_EQ(arc.EndPt().Elevation(), 10);

  // From the ends the grade is derived from their elevations.
  CGeoArc fromEnds(CGeoPoint(0, 0, 0), CGeoPoint(100, 100, 50 * kPi), 100.0, kPi / 2, geodef_Right);
  EXPECT_NEAR(fromEnds.Grade(), std::atan(1.0), 1e-12);
}
