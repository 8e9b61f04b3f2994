// The plane iterator: elevations with the additional offset, the perimeter with its tolerance
// band, the slopes, and the cross-section profile (entering, leaving, through and touching
// vertices).
#include "surfaces/CGeoPlaneIterator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/CGeoPoint.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoSection.h"
#include "MathConstants.h"

namespace {

// The square N 0..100, E 0..100.
CGeoPolyLine Square() {
  std::vector<geo_nee> v = {{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}};
  return CGeoPolyLine(v, true);
}

CGeoPlane FlatSquare(double z = 50) {
  CGeoPlane plane;
  plane.SetFlatPlane({50, 50, z});
  plane.SetPerimeter(Square());
  return plane;
}

// Rising 0.02 m per metre to the north from 50 at N 0.
CGeoPlane RisingNorth() {
  CGeoPlane plane;
  plane.SetSlopingPlane({0, 0, 50}, 0.0, std::atan(0.02), 0.0);
  plane.SetPerimeter(Square());
  return plane;
}

TEST(CGeoPlaneIteratorTest, ElevationWithTheAdditionalOffset) {
  CGeoPlane flat = FlatSquare();
  CGeoPoint p(30, 40, 0);
  struct Case {
    double offset, expected;
  } cases[] = {{0.0, 50.0}, {0.3, 50.3}, {-0.3, 49.7}, {0.0004, 50.0}, {-0.0004, 50.0}, {0.0005, 50.0005}};
  for (const Case &c : cases) {
    CGeoPlaneIterator it(&flat, c.offset);
    EXPECT_DOUBLE_EQ(it.Elevation(p), c.expected) << c.offset;
    EXPECT_EQ(it.AdditionalOffset(), c.offset);
  }

  CGeoPlane rising = RisingNorth();
  CGeoPlaneIterator it(&rising, 1.0);
  CGeoPoint q(10, 20, 0);
  EXPECT_NEAR(it.Elevation(q), 50.2 + 1.0, 1e-9);
  it.SetAdditionalOffset(0);
  EXPECT_NEAR(it.Elevation(q), 50.2, 1e-9);
}

TEST(CGeoPlaneIteratorTest, WhatAnswersUnset) {
  CGeoPlane flat = FlatSquare();
  CGeoPlaneIterator it(&flat, 0);
  CGeoPoint noElevation(30, 40, geo_null);
  EXPECT_TRUE(geo_is_null(it.Elevation(noElevation)));
  CGeoPoint outside(30, 100.001, 0);
  EXPECT_TRUE(geo_is_null(it.Elevation(outside)));
  // On an edge (and within the 1e-6 band) counts as inside.
  for (geo_nee at : {geo_nee{30, 100, 0}, geo_nee{30, 100 + 5e-7, 0}, geo_nee{0, 0, 0}, geo_nee{100, 45, 0}}) {
    CGeoPoint p(at);
    EXPECT_EQ(it.Elevation(p), 50.0) << at.northing << " " << at.easting;
  }

  CGeoPlaneIterator none;
  CGeoPoint p(30, 40, 0);
  EXPECT_TRUE(geo_is_null(none.Elevation(p)));
  // A plane that has no plane, or a sloping plane with an unset input, is not evaluated.
  CGeoPlane empty;
  CGeoPlaneIterator onEmpty(&empty, 0);
  EXPECT_TRUE(geo_is_null(onEmpty.Elevation(p)));
  CGeoPlane broken = RisingNorth();
  broken.SetSlopingPlane({0, 0, 50}, geo_null, 0.0, 0.0);
  CGeoPlaneIterator onBroken(&broken, 0);
  EXPECT_TRUE(geo_is_null(onBroken.Elevation(p)));

  // Without a perimeter the plane reaches everywhere.
  CGeoPlane open;
  open.SetFlatPlane({0, 0, 7});
  CGeoPlaneIterator everywhere(&open, 0);
  CGeoPoint far(-1e6, 3e6, 0);
  EXPECT_EQ(everywhere.Elevation(far), 7.0);
}

TEST(CGeoPlaneIteratorTest, IntersectionAndSlopes) {
  CGeoPlane rising = RisingNorth();
  CGeoPlaneIterator it(&rising, 0);
  CGeoPoint p(50, 50, 0), result;
  double along = 99, across = 99;
  it.Intersection(p, 0.0, result, along, across);
  EXPECT_NEAR(result.Elevation(), 51.0, 1e-9);
  EXPECT_EQ(result.Northing(), 50.0);
  EXPECT_NEAR(along, std::atan(0.02), 1e-12);
  EXPECT_NEAR(across, 0.0, 1e-12);
  it.Intersection(p, kPi / 2, result, along, across);
  EXPECT_NEAR(along, 0.0, 1e-12);
  EXPECT_NEAR(across, -std::atan(0.02), 1e-12);

  // Not found: the result's grid form is unset and the slopes are not written.
  CGeoPoint outside(-5, 50, 0);
  along = across = 99;
  it.Intersection(outside, 0.0, result, along, across);
  EXPECT_TRUE(geo_is_null(result.Northing()) && geo_is_null(result.Elevation()));
  EXPECT_EQ(along, 99);
  EXPECT_EQ(across, 99);

  CGeoPlane flat = FlatSquare();
  CGeoPlaneIterator onFlat(&flat, 0);
  for (double az : {0.0, 1.0, 2.5, 5.0}) {
    onFlat.Intersection(p, az, result, along, across);
    EXPECT_EQ(along, 0.0);
    EXPECT_EQ(across, 0.0);
  }
}

TEST(CGeoPlaneIteratorTest, TheIteratorKeepsWhatItWasSetWith) {
  CGeoPlane flat = FlatSquare();
  CGeoPlaneIterator it(&flat, 0);
  CGeoPlaneIterator copy(it);
  flat.SetFlatPlane({50, 50, 60});
  flat.Perimeter().Reset();
  CGeoPoint p(30, 40, 0), far(500, 500, 0);
  EXPECT_EQ(it.Elevation(p), 50.0);
  EXPECT_TRUE(geo_is_null(it.Elevation(far)));
  it.Set(&flat);
  EXPECT_EQ(it.Elevation(far), 60.0);
  EXPECT_EQ(copy.Elevation(p), 50.0);
  EXPECT_TRUE(geo_is_null(copy.Elevation(far)));
}

struct Point {
  double offset, elevation;
  uint32_t user;
  geosect_SegmentType type;
};

void ExpectProfile(const CGeoSection &s, const std::vector<Point> &want) {
  ASSERT_EQ(s.NumberOfSegments(), int(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(s.NthStation(int(i)), want[i].offset, 1e-9);
    EXPECT_NEAR(s.NthElevation(int(i)), want[i].elevation, 1e-9);
    EXPECT_EQ(s.NthUserDWORD(int(i)), want[i].user);
    EXPECT_EQ(s.NthSegmentType(int(i)), want[i].type);
  }
}

TEST(CGeoPlaneIteratorTest, SectionsAcrossThePerimeter) {
  CGeoPlane rising = RisingNorth();
  CGeoPlaneIterator it(&rising, 0);

  // From outside, across and out again (west to east along N 50): entry and exit only.
  CGeoSection across(geo_nee{50, -50, 0}, geo_nee{50, 150, 0});
  it.Section(across);
  EXPECT_TRUE(geo_is_null(across.Start().elevation));
  EXPECT_TRUE(geo_is_null(across.End().elevation));
  ExpectProfile(across, {{50, 51, 0, geosect_Gap}, {150, 51, 0, geosect_OnSurface}});
  EXPECT_NEAR(across.Elevation(100), 51.0, 1e-9);
  EXPECT_TRUE(geo_is_null(across.Elevation(25)));

  // Wholly inside: one point at the end of the line.
  CGeoSection inside(geo_nee{10, 10, 0}, geo_nee{90, 10, 0});
  it.Section(inside);
  EXPECT_NEAR(inside.Start().elevation, 50.2, 1e-9);
  EXPECT_NEAR(inside.End().elevation, 51.8, 1e-9);
  ExpectProfile(inside, {{80, 51.8, 0x10000000, geosect_OnSurface}});

  // From inside out (south to north): the exit point, the end unset.
  CGeoSection leaving(geo_nee{50, 50, 0}, geo_nee{150, 50, 0});
  it.Section(leaving);
  EXPECT_NEAR(leaving.Start().elevation, 51.0, 1e-9);
  EXPECT_TRUE(geo_is_null(leaving.End().elevation));
  ExpectProfile(leaving, {{50, 52, 0, geosect_OnSurface}});

  // From outside in: the entry point as a gap, then the end.
  CGeoSection entering(geo_nee{-50, 50, 0}, geo_nee{50, 50, 0});
  it.Section(entering);
  ExpectProfile(entering, {{50, 50, 0, geosect_Gap}, {100, 51, 0, geosect_OnSurface}});
  EXPECT_NEAR(entering.End().elevation, 51.0, 1e-9);

  // Wholly outside: nothing.
  CGeoSection away(geo_nee{-50, -50, 0}, geo_nee{-50, 150, 0});
  it.Section(away);
  EXPECT_EQ(away.NumberOfSegments(), 0);
  EXPECT_TRUE(geo_is_null(away.Start().elevation));

  // A start without an elevation counts as outside: the first crossing is a gap point, and a
  // line from such a start out of the plane has no piece on it.
  CGeoSection unknownStart(geo_nee{50, -50, geo_null}, geo_nee{50, 50, 0});
  it.Section(unknownStart);
  ExpectProfile(unknownStart, {{50, 51, 0, geosect_Gap}, {100, 51, 0, geosect_OnSurface}});
  CGeoSection unknownInside(geo_nee{50, 50, geo_null}, geo_nee{50, 150, 0});
  it.Section(unknownInside);
  EXPECT_EQ(unknownInside.NumberOfSegments(), 0);
  EXPECT_TRUE(geo_is_null(unknownInside.End().elevation));
}

TEST(CGeoPlaneIteratorTest, SectionsThroughVertices) {
  CGeoPlane flat = FlatSquare();
  CGeoPlaneIterator it(&flat, 0);
  const double d = std::sqrt(2.0) * 50;

  // Along the diagonal: in and out through two corners, each met by two edges.
  CGeoSection diagonal(geo_nee{-50, -50, 0}, geo_nee{150, 150, 0});
  it.Section(diagonal);
  ExpectProfile(diagonal, {{d, 50, 0, geosect_Gap}, {3 * d, 50, 0, geosect_OnSurface}});

  // Touching a corner from outside adds nothing.
  CGeoSection touch(geo_nee{-50, 50, 0}, geo_nee{50, -50, 0});
  it.Section(touch);
  EXPECT_EQ(touch.NumberOfSegments(), 0);

  // A diamond: the line through its left and right corners enters and leaves once each, and
  // a line through its top corner only touches it.
  CGeoPlane diamond;
  diamond.SetFlatPlane({50, 50, 20});
  std::vector<geo_nee> v = {{0, 50, 0}, {50, 100, 0}, {100, 50, 0}, {50, 0, 0}};
  diamond.SetPerimeter(CGeoPolyLine(v, true));
  CGeoPlaneIterator onDiamond(&diamond, 0);
  CGeoSection through(geo_nee{50, -50, 0}, geo_nee{50, 150, 0});
  onDiamond.Section(through);
  ExpectProfile(through, {{50, 20, 0, geosect_Gap}, {150, 20, 0, geosect_OnSurface}});
  CGeoSection top(geo_nee{100, -50, 0}, geo_nee{100, 150, 0});
  onDiamond.Section(top);
  EXPECT_EQ(top.NumberOfSegments(), 0);
  // Out, in through a corner and out through another, then in again to end inside.
  CGeoPlane twoPads;
  twoPads.SetFlatPlane({0, 0, 5});
  std::vector<geo_nee> w = {{0, 0, 0}, {0, 30, 0}, {10, 30, 0}, {10, 20, 0}, {5, 20, 0}, {5, 10, 0}, {10, 10, 0}, {10, 0, 0}};
  twoPads.SetPerimeter(CGeoPolyLine(w, true)); // a U open to the north
  CGeoPlaneIterator onPads(&twoPads, 0);
  CGeoSection acrossU(geo_nee{8, -10, 0}, geo_nee{8, 25, 0});
  onPads.Section(acrossU);
  ExpectProfile(acrossU, {{10, 5, 0, geosect_Gap}, {20, 5, 0, geosect_OnSurface}, {30, 5, 0, geosect_Gap},
                          {35, 5, 0, geosect_OnSurface}});
  EXPECT_EQ(acrossU.Elevation(25), 5.0); // interpolated across the gap
}

TEST(CGeoPlaneIteratorTest, SectionsWithoutAPerimeterOrAPlane) {
  CGeoPlane open;
  open.SetSlopingPlane({0, 0, 50}, 0.0, std::atan(0.02), 0.0);
  CGeoPlaneIterator it(&open, 0.5);
  CGeoSection s(geo_nee{-100, 0, 0}, geo_nee{100, 0, 0});
  it.Section(s);
  EXPECT_NEAR(s.Start().elevation, 48.5, 1e-9);
  ExpectProfile(s, {{200, 52.5, 0x10000000, geosect_OnSurface}});
  EXPECT_NEAR(s.End().elevation, 52.5, 1e-9);

  CGeoPlaneIterator none;
  CGeoSection untouched(geo_nee{0, 0, 1}, geo_nee{10, 0, 2});
  none.Section(untouched);
  EXPECT_EQ(untouched.NumberOfSegments(), 0);
  EXPECT_EQ(untouched.Start().elevation, 1.0);
  EXPECT_EQ(untouched.End().elevation, 2.0);
}

} // namespace
