// The cross-track distance works on one sphere throughout: its path, its walk along the path
// and its distances. Checked against the closed spherical formula, and on the ellipsoid against
// points set out at known offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/GeoFunctions.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

constexpr double kR = 6371000.0;

// The classic closed form on the sphere: asin(sin(d13) sin(t13 - t12)), positive to the right.
double closed_form_right(const geo_llh &a, const geo_llh &b, const geo_llh &p) {
  double d13 = geo_vincenty_distance(a, p) / kR;
  double t13 = geo_vincenty_bearing(a, p);
  double t12 = geo_vincenty_bearing(a, b);
  return std::asin(std::sin(d13) * std::sin(t13 - t12)) * kR;
}

TEST(CrossTrack, AgreesWithTheClosedSphericalFormula) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> lat(-70.0, 70.0), lon(-180.0, 180.0), az(0.0, 360.0), len(100.0, 50e3),
      along(-0.2, 1.2), off(-2000.0, 2000.0);
  for (int i = 0; i < 300; ++i) {
    geo_llh a{deg(lat(rng)), deg(lon(rng)), 0.0};
    double pathAz = deg(az(rng));
    double length = len(rng);
    geo_llh b{}, foot{}, p{};
    double azB, azFoot, azP;
    geo_vincenty_direct(a, pathAz, length, azB, b);
    geo_vincenty_direct(a, pathAz, along(rng) * length, azFoot, foot);
    geo_vincenty_direct(foot, azFoot + kPi / 2, off(rng), azP, p);
    double expected = -closed_form_right(a, b, p); // this library counts right as negative
    double got = geo_vincenty_crosstrack(a, b, p);
    ASSERT_FALSE(geo_is_null(got));
    EXPECT_NEAR(got, expected, 1e-6 + 1e-9 * std::fabs(expected));
  }
}

TEST(CrossTrack, SignAndSizeOnTheEllipsoid) {
  // Points set out 10 m and 307 m to either side of an ellipsoidal line in several directions:
  // the spherical result stays within the ratio of the two earth models (a few parts in a
  // thousand), where mixing the models would be wrong by up to a tenth.
  for (double lat0 : {45.0, 53.0, -30.0}) {
    for (double az : {0.0, 45.0, 135.0, 250.0}) {
      for (double offset : {10.0, -10.0, 307.0, -307.0}) {
        SCOPED_TRACE(testing::Message() << lat0 << " az " << az << " offset " << offset);
        geo_llh a{deg(lat0), deg(7.0), 0.0}, b{}, foot{}, p{};
        double azB, azFoot, azP;
        geo_vincenty_direct(a, deg(az), 1000.0, azB, b);
        geo_vincenty_direct(a, deg(az), 500.0, azFoot, foot);
        // Left of the path is a quarter turn anticlockwise.
        geo_vincenty_direct(foot, azFoot - kPi / 2, offset, azP, p);
        double got = geo_vincenty_crosstrack(a, b, p);
        EXPECT_NEAR(got, offset, 0.004 * std::fabs(offset));
      }
    }
  }
}

TEST(CrossTrack, DegenerateInputs) {
  geo_llh a{deg(47.0), deg(8.0), 0.0}, b{};
  double az;
  geo_vincenty_direct(a, deg(60.0), 2000.0, az, b);
  // Points on the path (the end, and the great-circle midpoint of a and b) and the start
  // itself lie at distance 0.
  auto unit = [](const geo_llh &g, double (&v)[3]) {
    v[0] = std::cos(g.latitude) * std::cos(g.longitude);
    v[1] = std::cos(g.latitude) * std::sin(g.longitude);
    v[2] = std::sin(g.latitude);
  };
  double va[3], vb[3];
  unit(a, va);
  unit(b, vb);
  double m[3] = {va[0] + vb[0], va[1] + vb[1], va[2] + vb[2]};
  geo_llh mid{std::atan2(m[2], std::hypot(m[0], m[1])), std::atan2(m[1], m[0]), 0.0};
  EXPECT_NEAR(geo_vincenty_crosstrack(a, b, mid), 0.0, 1e-6);
  EXPECT_NEAR(geo_vincenty_crosstrack(a, b, b), 0.0, 1e-6);
  EXPECT_EQ(geo_vincenty_crosstrack(a, b, a), 0.0);
  // No path at all.
  EXPECT_TRUE(geo_is_null(geo_vincenty_crosstrack(a, a, b)));
}

} // namespace
