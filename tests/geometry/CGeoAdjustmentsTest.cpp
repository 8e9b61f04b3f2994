#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "geometry/CGeoAdjustments.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

TEST(CGeoHorizontalAdjustment, WorkedExamples) {
  // A quarter turn clockwise about (1000, 1000): 10 m north becomes 10 m east.
  CGeoHorizontalAdjustment turn(geo_nee{1000, 1000, 0}, 1.0, kPi / 2, 0.0, 0.0);
  EXPECT_FALSE(turn.IsNullTransform());
  geo_nee p{1010, 1000, 3};
  turn.Forward(p);
  EXPECT_NEAR(p.northing, 1000.0, 1e-12);
  EXPECT_NEAR(p.easting, 1010.0, 1e-12);
  EXPECT_EQ(p.elevation, 3.0);
  turn.Reverse(p);
  EXPECT_NEAR(p.northing, 1010.0, 1e-12);
  EXPECT_NEAR(p.easting, 1000.0, 1e-12);

  // Scale 2 and shifts (5, -3).
  CGeoHorizontalAdjustment scaled(geo_nee{500, 700, 0}, 2.0, 0.0, 5.0, -3.0);
  geo_nee q{501, 701, 0};
  scaled.Forward(q);
  EXPECT_EQ(q.northing, 507.0);
  EXPECT_EQ(q.easting, 699.0);
  EXPECT_EQ(scaled.Scale(), 2.0);
  EXPECT_EQ(scaled.ShiftEast(), -3.0);
  EXPECT_EQ(scaled.Origin().easting, 700.0);
}

TEST(CGeoHorizontalAdjustment, ReverseIsTheExactInverse) {
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> d(-2000.0, 2000.0);
  CGeoHorizontalAdjustment adj(geo_nee{4000, 6000, 0}, 1.00023, -0.0123, 12.5, -40.75);
  for (int i = 0; i < 100; ++i) {
    geo_nee p{4000 + d(rng), 6000 + d(rng), 5.0};
    geo_nee q = p;
    adj.Forward(q);
    // The bearing from the origin grows by the rotation and the distance by the scale.
    geo_nee unshifted{q.northing - 12.5, q.easting + 40.75, 0};
    double r0 = std::hypot(p.northing - 4000, p.easting - 6000);
    double r1 = std::hypot(unshifted.northing - 4000, unshifted.easting - 6000);
    EXPECT_NEAR(r1, r0 * 1.00023, 1e-9);
    double b0 = std::atan2(p.easting - 6000, p.northing - 4000);
    double b1 = std::atan2(unshifted.easting - 6000, unshifted.northing - 4000);
    EXPECT_NEAR(std::remainder(b1 - b0 + 0.0123, 2 * kPi), 0.0, 1e-12);
    adj.Reverse(q);
    EXPECT_NEAR(q.northing, p.northing, 1e-9);
    EXPECT_NEAR(q.easting, p.easting, 1e-9);
  }
}

TEST(CGeoHorizontalAdjustment, NullAndDegenerate) {
  // The null transform leaves even unknown points alone.
  CGeoHorizontalAdjustment none(geo_nee{1, 2, 3}, 1.0, 0.0, 0.0, 0.0);
  EXPECT_TRUE(none.IsNullTransform());
  geo_nee p{geo_null, 5.0, geo_null};
  none.Forward(p);
  EXPECT_TRUE(geo_is_null(p.northing));
  EXPECT_EQ(p.easting, 5.0);

  // An unknown northing or easting is not moved; an unknown elevation is.
  CGeoHorizontalAdjustment adj(geo_nee{0, 0, 0}, 1.0, 0.0, 1.0, 2.0);
  geo_nee noN{geo_null, 5.0, 1.0};
  adj.Forward(noN);
  EXPECT_TRUE(geo_is_null(noN.northing));
  EXPECT_EQ(noN.easting, 5.0);
  geo_nee noZ{10.0, 5.0, geo_null};
  adj.Forward(noZ);
  EXPECT_EQ(noZ.northing, 11.0);
  EXPECT_EQ(noZ.easting, 7.0);
  EXPECT_TRUE(geo_is_null(noZ.elevation));

  // Scale 0 collapses the plan: it is no null transform, and it has no reverse.
  CGeoHorizontalAdjustment flat(geo_nee{0, 0, 0}, 0.0, 0.3, 1.0, 2.0);
  EXPECT_FALSE(flat.IsNullTransform());
  geo_nee f{10.0, 20.0, 0.0};
  flat.Forward(f);
  EXPECT_EQ(f.northing, 1.0);
  EXPECT_EQ(f.easting, 2.0);
  geo_nee r{10.0, 20.0, 0.0};
  flat.Reverse(r);
  EXPECT_EQ(r.northing, 10.0);
  EXPECT_EQ(r.easting, 20.0);
}

TEST(CGeoVerticalAdjustment, InclinedPlane) {
  CGeoVerticalAdjustment adj(geo_nee{100, 200, 0}, 1.5, 0.01, -0.02);
  EXPECT_FALSE(adj.IsNullTransform());
  EXPECT_EQ(adj.VerticalShift(), 1.5);
  EXPECT_EQ(adj.SlopeNorth(), 0.01);
  EXPECT_EQ(adj.SlopeEast(), -0.02);
  geo_nee p{110, 210, 50};
  adj.Forward(p);
  EXPECT_NEAR(p.elevation, 51.4, 1e-12);
  EXPECT_EQ(p.northing, 110.0);
  EXPECT_EQ(p.easting, 210.0);
  adj.Reverse(p);
  EXPECT_NEAR(p.elevation, 50.0, 1e-12);

  // Unknown coordinates are left alone, as is everything by the null transform.
  for (geo_nee q : {geo_nee{110, 210, geo_null}, geo_nee{geo_null, 210, 50}, geo_nee{110, geo_null, 50}}) {
    geo_nee r = q;
    adj.Forward(r);
    EXPECT_EQ(std::memcmp(&r, &q, sizeof r), 0);
  }
  CGeoVerticalAdjustment none(geo_nee{0, 0, 0}, 0.0, 0.0, 0.0);
  EXPECT_TRUE(none.IsNullTransform());
  geo_nee q{1, 2, 3};
  none.Forward(q);
  EXPECT_EQ(q.elevation, 3.0);
}

} // namespace
