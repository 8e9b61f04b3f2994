// Reference values for the geodesy and the stereographic projection, recorded as constants:
// published examples (Vincenty's Flinders Peak line, Snyder's ellipsoidal stereographic
// example) and values computed independently with GeographicLib and PROJ.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/CGeoStereographic.h"
#include "geometry/GeoFunctions.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

constexpr double dms(double d, double m, double s) { return d < 0 ? -deg(-d + m / 60 + s / 3600) : deg(d + m / 60 + s / 3600); }

struct GeocentricCase {
  const char *name;
  double lat, lon, h; // degrees, metres
  double x, y, z;
};

constexpr GeocentricCase kGeocentric[] = {
    {"45N 10E", 45.0, 10.0, 100.0, 4449028.158852, 784483.702337, 4487419.119544},
    {"33.5S 151.2E", -33.5, 151.2, 55.0, -4665557.925678, 2564912.174716, -3500364.644557},
    {"equator, 1 m up", 0.0, 0.0, 1.0, 6378138.0, 0.0, 0.0},
};

TEST(GeodesyReference, GeocentricBothWays) {
  for (const auto &c : kGeocentric) {
    SCOPED_TRACE(c.name);
    geo_llh llh{deg(c.lat), deg(c.lon), c.h};
    geo_vector xyz{};
    ASSERT_EQ(_llh2xyz(&llh, &xyz), 1);
    EXPECT_NEAR(xyz.x, c.x, kMetreTol);
    EXPECT_NEAR(xyz.y, c.y, kMetreTol);
    EXPECT_NEAR(xyz.z, c.z, kMetreTol);

    geo_vector in{c.x, c.y, c.z};
    geo_llh back{};
    ASSERT_EQ(_xyz2llh(&in, &back, 1e-12), 1);
    EXPECT_NEAR(back.latitude, deg(c.lat), kAngleTol);
    EXPECT_NEAR(angle_diff(back.longitude, deg(c.lon)), 0.0, kAngleTol);
    EXPECT_NEAR(back.height, c.h, kMetreTol);
  }
}

TEST(GeodesyReference, GeocentricSpecialPositions) {
  // The all-zero triple is refused and the output left alone.
  geo_llh zero{0.0, 0.0, 0.0};
  geo_vector untouched{1.0, 2.0, 3.0};
  EXPECT_EQ(_llh2xyz(&zero, &untouched), 0);
  EXPECT_EQ(untouched.x, 1.0);
  EXPECT_EQ(untouched.y, 2.0);
  EXPECT_EQ(untouched.z, 3.0);

  // The earth's centre has no geographic position.
  geo_vector centre{0.0, 0.0, 0.0};
  geo_llh llh{7.0, 8.0, 9.0};
  EXPECT_EQ(_xyz2llh(&centre, &llh, 5e-10), 0);
  EXPECT_EQ(llh.latitude, 7.0);

  // On the equator at the prime meridian.
  geo_vector onAxis{6378137.0, 0.0, 0.0};
  ASSERT_EQ(_xyz2llh(&onAxis, &llh, 5e-10), 1);
  EXPECT_EQ(llh.latitude, 0.0);
  EXPECT_EQ(llh.longitude, 0.0);
  EXPECT_NEAR(llh.height, 0.0, kMetreTol);

  // The north pole (b exactly from a and f): its height comes from the Z form.
  geo_vector pole{0.0, 0.0, 6356752.314245179};
  ASSERT_EQ(_xyz2llh(&pole, &llh, 5e-10), 1);
  EXPECT_NEAR(llh.latitude, kPi / 2, kAngleTol);
  EXPECT_NEAR(llh.height, 0.0, kMetreTol);
}

TEST(GeodesyReference, HeightFormsMeetAt80Degrees) {
  // Just below and just above 80 degrees the height comes from the two different forms; both
  // must give back the height that went in.
  for (double lat : {deg(80.0) - 1e-9, deg(80.0), deg(80.0) + 1e-9, deg(-80.0) - 1e-9, deg(-80.0) + 1e-9}) {
    geo_llh in{lat, deg(25.0), 1234.5};
    geo_vector xyz{};
    ASSERT_EQ(_llh2xyz(&in, &xyz), 1);
    geo_llh out{};
    ASSERT_EQ(_xyz2llh(&xyz, &out, 1e-12), 1);
    EXPECT_NEAR(out.height, 1234.5, 1e-8);
    EXPECT_NEAR(out.latitude, lat, kAngleTol);
  }
}

// Step 4 of the conversion to geographic coordinates at latitude phi.
geo_llh HeightAndLongitudeAt(double phi, const geo_vector &v) {
  const double p = std::sqrt(v.x * v.x + v.y * v.y), s = std::sin(phi);
  const double n = geo_wgs84_a / std::sqrt(1.0 - geo_wgs84_e2 * s * s);
  const double h = std::fabs(phi) <= 1.3962634015954636 ? p / std::cos(phi) - n : v.z / s - n + n * geo_wgs84_e2;
  return geo_llh{phi, std::atan2(v.y, v.x), h};
}

// The conversion to geographic coordinates as the geodesy writes it, step for step: the
// iteration on the latitude angle with a sine, a square root and an arc tangent a refinement.
int XyzToLlhLiterally(const geo_vector &v, geo_llh &out, double tol) {
  const double X = v.x, Y = v.y, Z = v.z;
  if (X == 0.0 && Y == 0.0 && Z == 0.0) return 0;
  const double p = std::sqrt(X * X + Y * Y);
  double phi = std::atan2(Z, p * 0.99330562000986), change = 10.0, previous = -100.0;
  for (int refinements = 0; !(change <= tol); ++refinements) {
    if (refinements == 10) return 0;
    const double s = std::sin(phi), n = geo_wgs84_a / std::sqrt(1.0 - geo_wgs84_e2 * s * s);
    const double next = std::atan2(Z + n * geo_wgs84_e2 * s, p);
    change = std::fabs(next - previous);
    previous = phi = next;
  }
  out = HeightAndLongitudeAt(phi, v);
  return 1;
}

TEST(GeodesyReference, GeographicFromEarthCentredFollowsTheIterationOnTheAngle) {
  // Over random positions on, above and below the ellipsoid, near the poles, near 80 degrees
  // (where the height changes form), near the axis and far out in space, at the tolerances the
  // library uses and at extreme ones: the same success, the same latitude to its last bits (the
  // refinement is rounded otherwise), and the height and longitude that step 4 gives at the
  // latitude returned.
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180), height(-5000, 50000), unit(-1, 1);
  int differing = 0, positions = 0;
  for (int i = 0; i < 30000; ++i) {
    geo_vector v{};
    switch (i % 5) {
    case 0: v = {unit(rng) * 2e7, unit(rng) * 2e7, unit(rng) * 2e7}; break;
    case 1: v = {unit(rng) * 1e-3, unit(rng) * 1e-3, unit(rng) * 7e6}; break;
    case 2: {
      const geo_llh g{deg((79.999 + 0.002 * (unit(rng) + 1) / 2) * (i % 2 ? 1 : -1)), deg(lon(rng)), height(rng)};
      _llh2xyz(&g, &v);
      break;
    }
    default: {
      const geo_llh g{deg(lat(rng)), deg(lon(rng)), height(rng)};
      _llh2xyz(&g, &v);
    }
    }
    for (double tol : {5e-9, 5e-10, 1e-12, 1e-15, 20.0}) {
      SCOPED_TRACE(testing::Message() << "position " << i << ", tolerance " << tol);
      geo_llh expected{}, got{};
      const int ok = XyzToLlhLiterally(v, expected, tol);
      ASSERT_EQ(_xyz2llh(&v, &got, tol), ok);
      if (!ok) continue;
      ++positions;
      if (got.latitude != expected.latitude) {
        ++differing;
        ASSERT_NEAR(got.latitude, expected.latitude, 4.5e-16); // two doubles apart near the poles
      }
      const geo_llh step4 = HeightAndLongitudeAt(got.latitude, v);
      EXPECT_EQ(got.height, step4.height);
      EXPECT_EQ(got.longitude, step4.longitude);
    }
  }
  // A latitude that rounds otherwise is the exception.
  EXPECT_LT(differing, positions / 100);
}

struct CurvatureCase {
  double lat; // degrees
  double m, n;
};

constexpr CurvatureCase kCurvature[] = {
    {0.0, 6335439.327293, 6378137.0},
    {45.0, 6367381.815620, 6388838.290121},
    {90.0, 6399593.625758, 6399593.625758},
    {-45.0, 6367381.815620, 6388838.290121},
};

TEST(GeodesyReference, CurvatureRadii) {
  for (const auto &c : kCurvature) {
    SCOPED_TRACE(c.lat);
    double m, n;
    _wgs84curvature(deg(c.lat), m, n);
    EXPECT_NEAR(m, c.m, kMetreTol);
    EXPECT_NEAR(n, c.n, kMetreTol);
  }
}

TEST(GeodesyReference, LocalFrame) {
  geo_llh o{deg(45.0), deg(10.0), 100.0};
  geo_llh t{deg(45.001), deg(10.002), 105.0};
  geo_vector vo{}, vt{};
  ASSERT_EQ(_llh2xyz(&o, &vo), 1);
  ASSERT_EQ(_llh2xyz(&t, &vt), 1);
  geo_nee nez{};
  ASSERT_EQ(_xyz2nez(&vo, &vt, &nez), 1);
  EXPECT_NEAR(nez.northing, 111.135566, kMetreTol);
  EXPECT_NEAR(nez.easting, 157.693519, kMetreTol);
  EXPECT_NEAR(nez.elevation, 4.997084, kMetreTol);

  // The same point, and a point one metre up the normal.
  ASSERT_EQ(_xyz2nez(&vo, &vo, &nez), 1);
  EXPECT_EQ(nez.northing, 0.0);
  EXPECT_EQ(nez.easting, 0.0);
  EXPECT_EQ(nez.elevation, 0.0);
  geo_llh up{o.latitude, o.longitude, o.height + 1.0};
  geo_vector vu{};
  ASSERT_EQ(_llh2xyz(&up, &vu), 1);
  ASSERT_EQ(_xyz2nez(&vo, &vu, &nez), 1);
  EXPECT_NEAR(nez.northing, 0.0, 1e-9);
  EXPECT_NEAR(nez.easting, 0.0, 1e-9);
  EXPECT_NEAR(nez.elevation, 1.0, 1e-9);
}

TEST(GeodesyReference, LocalFrameAtTheEarthsCentreIsAFailure) {
  // The frame needs the origin's latitude and longitude: at the centre there are none, and
  // the failure is reported instead of a stale result.
  geo_vector centre{0.0, 0.0, 0.0};
  geo_vector target{6378137.0, 0.0, 0.0};
  geo_nee out{1.0, 2.0, 3.0};
  EXPECT_EQ(_xyz2nez(&centre, &target, &out), 0);
  EXPECT_EQ(out.northing, 1.0);
  EXPECT_EQ(out.easting, 2.0);
  EXPECT_EQ(out.elevation, 3.0);
}

struct DirectCase {
  const char *name;
  double lat1, lon1, az1, s; // degrees, metres
  double lat2, lon2, az2;    // degrees
  double angleTol;           // radians, for the end position
  double azTol;              // radians, for the azimuth there
};

const DirectCase kDirect[] = {
    {"45N 10E, 10 km", 45.0, 10.0, 30.0, 10000.0, 45.077909620877, 10.063500188591, 30.044931944301, kAngleTol, kAngleTol},
    // Flinders Peak to Buninyong on WGS84 (the azimuth at the end is the forward azimuth).
    {"Flinders Peak", -37.95103342, 144.42486789, 306.86815920, 54972.271, -37.652821143, 143.926495530,
     -52.826369375, kAngleTol, kAngleTol},
    {"15000 km", 10.0, 20.0, 45.0, 15000e3, 21.7527339673, 167.1632649145, 131.4543325525, kAngleTol, kAngleTol},
    // Vincenty's published end of the same line (GRS80; the position printed to 1e-5 and the
    // reverse azimuth to 1e-2 arc seconds): the two ellipsoids move the end by less than a
    // millimetre.
    {"Flinders Peak, published", dms(-37, 57, 3.72030) * 180 / kPi, dms(144, 25, 29.52440) * 180 / kPi,
     dms(306, 52, 5.37) * 180 / kPi, 54972.271, dms(-37, 39, 10.15610) * 180 / kPi,
     dms(143, 55, 35.38390) * 180 / kPi, dms(127, 10, 25.07) * 180 / kPi - 180.0, 2e-10, 5e-8},
};

TEST(GeodesyReference, VincentyDirect) {
  for (const auto &c : kDirect) {
    SCOPED_TRACE(c.name);
    geo_llh start{deg(c.lat1), deg(c.lon1), 42.0};
    geo_llh end{};
    double azEnd = 0.0;
    geo_vincenty_direct(start, deg(c.az1), c.s, azEnd, end);
    EXPECT_NEAR(end.latitude, deg(c.lat2), c.angleTol);
    EXPECT_NEAR(angle_diff(end.longitude, deg(c.lon2)), 0.0, c.angleTol);
    EXPECT_NEAR(angle_diff(azEnd, deg(c.az2)), 0.0, c.azTol);
    EXPECT_EQ(end.height, 42.0);
  }
}

TEST(GeodesyReference, VincentyDirectZeroDistance) {
  geo_llh start{deg(-20.0), deg(130.0), 5.0};
  geo_llh end{};
  double azEnd = 0.0;
  geo_vincenty_direct(start, deg(250.0), 0.0, azEnd, end);
  EXPECT_NEAR(end.latitude, start.latitude, 1e-15);
  EXPECT_NEAR(end.longitude, start.longitude, 1e-15);
  EXPECT_NEAR(angle_diff(azEnd, deg(250.0)), 0.0, 1e-15);
}

TEST(GeodesyReference, GreatCircleDistanceAndBearing) {
  geo_llh a{deg(10.0), deg(20.0), 0.0};
  geo_llh b{deg(11.0), deg(20.0), 500.0};
  EXPECT_NEAR(geo_vincenty_distance(a, b), 111194.926644559, kMetreTol);
  EXPECT_NEAR(geo_vincenty_bearing(a, b), 0.0, kAngleTol);
  EXPECT_NEAR(geo_vincenty_bearing(b, a), kPi, kAngleTol);
  // Along the equator, due east; and antipodal points are half the circumference apart.
  geo_llh e1{0.0, deg(10.0), 0.0}, e2{0.0, deg(20.0), 0.0};
  EXPECT_NEAR(geo_vincenty_bearing(e1, e2), kPi / 2, kAngleTol);
  geo_llh anti{0.0, deg(-170.0), 0.0};
  EXPECT_NEAR(geo_vincenty_distance(e1, anti), kPi * 6371000.0, kMetreTol);
}

struct StereoCase {
  const char *name;
  double a, f;                 // ellipsoid
  double lat0, lon0, k0;       // radians, scale
  double north0, east0;        // grid of the origin
  double lat, lon;             // radians
  double north, east;          // expected
  double tol;                  // metres
};

const StereoCase kStereo[] = {
    {"oblique 45N", 6378137.0, kWgs84F, kPi / 4, 0.17453292519943295, 1.0, 1000.0, 2000.0, kPi / 4 + 0.001,
     0.17453292519943295 + 0.002, 7373.789326, 11026.203397, kMetreTol},
    {"north polar", 6378137.0, kWgs84F, kPi / 2, 0.0, 0.994, 0.0, 0.0, deg(80.0), deg(30.0), -963843.957774,
     556475.568477, kMetreTol},
    {"south polar", 6378137.0, kWgs84F, -kPi / 2, 0.0, 0.994, 0.0, 0.0, deg(-80.0), deg(30.0), 963843.957774,
     556475.568477, kMetreTol},
    // Snyder's ellipsoidal example on Clarke 1866, printed to 0.1 m; the values here carry the
    // millimetres of PROJ's +proj=stere for the same inputs.
    {"Snyder, Clarke 1866", 6378206.4, 1.0 / 294.978698214, deg(40.0), deg(-100.0), 0.9999, 0.0, 0.0, deg(30.0),
     deg(-90.0), -1063049.268, 971630.795, 1e-3},
};

TEST(GeodesyReference, Stereographic) {
  for (const auto &c : kStereo) {
    SCOPED_TRACE(c.name);
    CGeoEllipsoid ell(c.a, c.f);
    CGeoStereographic proj(geo_llh{c.lat0, c.lon0, 0.0}, geo_nee{c.north0, c.east0, 0.0}, c.k0, ell);
    geo_nee grid{};
    proj.Forward(geo_llh{c.lat, c.lon, 12.5}, grid);
    EXPECT_NEAR(grid.northing, c.north, c.tol);
    EXPECT_NEAR(grid.easting, c.east, c.tol);
    EXPECT_EQ(grid.elevation, 12.5);

    geo_llh back{};
    proj.Reverse(grid, back);
    EXPECT_NEAR(back.latitude, c.lat, kAngleTol);
    EXPECT_NEAR(angle_diff(back.longitude, c.lon), 0.0, kAngleTol);
    EXPECT_EQ(back.height, 12.5);
  }
}

TEST(GeodesyReference, CovarianceAtTheEquator) {
  // At latitude 0, longitude 0 the X axis is up, Y east and Z north: a diagonal covariance
  // maps onto the radii of curvature there.
  geo_vector xyz{6378137.0, 0.0, 0.0};
  double cov[6] = {4.0, 9.0, 16.0, 0.0, 0.0, 0.0};
  double llh[6];
  ASSERT_EQ(Varxyz2varllh(&xyz, cov, llh), 1);
  EXPECT_NEAR(llh[0], 16.0 / (6335439.327292829 * 6335439.327292829), 1e-25);
  EXPECT_NEAR(llh[1], 9.0 / (6378137.0 * 6378137.0), 1e-25);
  EXPECT_NEAR(llh[2], 4.0, 1e-12);
  for (int i = 3; i < 6; ++i)
    EXPECT_NEAR(llh[i], 0.0, 1e-25);

  double neu[6];
  ASSERT_EQ(Varxyz2varneu(&xyz, cov, neu), 1);
  EXPECT_NEAR(neu[0], 16.0, 1e-12);
  EXPECT_NEAR(neu[1], 9.0, 1e-12);
  EXPECT_NEAR(neu[2], 4.0, 1e-12);
}

TEST(GeodesyReference, CovarianceRotatesIntoTheLocalFrame) {
  // An isotropic covariance stays isotropic; a full one keeps its trace and matches R C R^T
  // built from the local frame of the same position.
  geo_llh g{deg(47.3), deg(8.5), 420.0};
  geo_vector xyz{};
  ASSERT_EQ(_llh2xyz(&g, &xyz), 1);
  double iso[6] = {2.0, 2.0, 2.0, 0.0, 0.0, 0.0};
  double out[6];
  Varxyz2varneu(&xyz, iso, out);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(out[i], 2.0, 1e-12);
  for (int i = 3; i < 6; ++i)
    EXPECT_NEAR(out[i], 0.0, 1e-12);

  double full[6] = {3.0, 2.0, 5.0, 0.4, -0.7, 0.2};
  Varxyz2varneu(&xyz, full, out);
  EXPECT_NEAR(out[0] + out[1] + out[2], 10.0, 1e-12);
  // The north variance is n^T C n with n the local north of the position, taken here from
  // the local frame function applied to unit vectors.
  geo_nee axes[3];
  for (int k = 0; k < 3; ++k) {
    geo_vector t = xyz;
    (&t.x)[k] += 1.0;
    ASSERT_EQ(_xyz2nez(&xyz, &t, &axes[k]), 1);
  }
  double nrt[3] = {axes[0].northing, axes[1].northing, axes[2].northing};
  double c[3][3] = {{3.0, 0.4, -0.7}, {0.4, 2.0, 0.2}, {-0.7, 0.2, 5.0}};
  double nn = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      nn += nrt[i] * c[i][j] * nrt[j];
  EXPECT_NEAR(out[0], nn, 1e-9);

  // At the earth's centre there is no frame: the outputs are unknown.
  geo_vector centre{0.0, 0.0, 0.0};
  Varxyz2varllh(&centre, full, out);
  for (double v : out)
    EXPECT_TRUE(geo_is_null(v));
}

} // namespace
