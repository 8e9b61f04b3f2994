// Helpers of the geometry tests: angles in degrees, and expectations on grid positions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPointArray.h"
#include "MathConstants.h"

// The tolerances of the geodesy tests: a micrometre, and an angle of about 60 um on the ground.
inline constexpr double kMetreTol = 1e-6;
inline constexpr double kAngleTol = 1e-11;
// The flattening of the WGS84 ellipsoid.
inline const double kWgs84F = 1.0 / 298.257223563;

constexpr double deg(double d) { return d * kPi / 180.0; }
constexpr double todeg(double r) { return r * 180.0 / kPi; }
// Difference of two angles, brought into [-pi, pi].
inline double angle_diff(double a, double b) { return std::remainder(a - b, 2.0 * kPi); }

inline void ExpectGrid(CGeoPoint p, double n, double e, double tol = 1e-9) {
  EXPECT_NEAR(p.Northing(), n, tol);
  EXPECT_NEAR(p.Easting(), e, tol);
}

inline void ExpectVertices(CGeoPointArray &a, const std::vector<geo_nee> &v, double tol = 1e-9) {
  ASSERT_EQ(a.size(), v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "vertex " << i);
    ExpectGrid(a[static_cast<int>(i)], v[i].northing, v[i].easting, tol);
  }
}
