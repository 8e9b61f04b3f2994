// Side-by-side checks of the geodesy and the stereographic projection against independent
// libraries: GeographicLib for the earth-centred and local frames, the radii of curvature,
// the direct geodesic problem and the polar stereographic; PROJ's +proj=stere for the oblique
// and equatorial stereographic. Inputs cover the globe and site-sized neighbourhoods.
#include <gtest/gtest.h>

#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <GeographicLib/PolarStereographic.hpp>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "geometry/CGeoStereographic.h"
#include "geometry/GeoFunctions.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

using namespace GeographicLib;

// Values sit on and just beyond 80 degrees in both hemispheres, and the exact poles are left out,
// because a longitude recovered there could not be compared.
const double kLatitudes[] = {-89.9, -85.0, -80.0, -79.9999, -60.0, -45.0, -30.0, -10.0, 0.0,
                             10.0,  33.0,  45.0,  60.0,     80.0,  80.0001, 85.0, 89.9};
// 180 and -180 name the same meridian, so results for these inputs are compared through angle_diff
// and not by plain subtraction.
const double kLongitudes[] = {-179.5, -120.0, -45.0, 0.0, 10.0, 90.0, 151.2, 180.0};
const double kHeights[] = {-100.0, 0.0, 250.0, 5000.0};

// Random positions within about 5 km of a centre, heights of a building site.
std::vector<geo_llh> site_points(geo_llh centre, unsigned seed, int count) {
  // A seeded generator gives the same points on each run with the same standard library, so a
  // failing point can be found again.
  std::mt19937_64 rng(seed);
  // In degrees: 0.045 degrees of latitude is about 5 km. The longitude draw is divided by the
  // cosine of the latitude to cover the same ground distance; at 64.1 degrees 0.045 widens to
  // about 0.103. A centre at a pole would make that divisor vanish.
  std::uniform_real_distribution<double> d(-0.045, 0.045), h(-50.0, 1500.0);
  std::vector<geo_llh> out;
  // The braces evaluate left to right, which fixes the order of the three draws. The centre's own
  // height plays no part; heights come from h.
  for (int i = 0; i < count; ++i)
    out.push_back(geo_llh{centre.latitude + deg(d(rng)), centre.longitude + deg(d(rng) / std::cos(centre.latitude)),
                          h(rng)});
  return out;
}

const geo_llh kSiteCentres[] = {
    {deg(47.4), deg(8.55), 420.0}, {deg(-33.87), deg(151.2), 30.0}, {deg(0.2), deg(-78.5), 2800.0},
    {deg(64.1), deg(-21.9), 15.0}, {deg(-77.8), deg(166.7), 20.0},
};

TEST(GeodesyOracle, GeocentricAgainstGeographicLib) {
  const Geocentric &earth = Geocentric::WGS84();
  // Takes degrees, as GeographicLib does, and converts for the functions under test, which work in
  // radians. An ASSERT inside the lambda leaves just this call, so the loops below go on with the
  // next point.
  auto check = [&](double lat, double lon, double h) {
    double X, Y, Z;
    earth.Forward(lat, lon, h, X, Y, Z);
    geo_llh llh{deg(lat), deg(lon), h};
    geo_vector xyz{};
    ASSERT_EQ(_llh2xyz(&llh, &xyz), 1);
    EXPECT_NEAR(xyz.x, X, kMetreTol);
    EXPECT_NEAR(xyz.y, Y, kMetreTol);
    EXPECT_NEAR(xyz.z, Z, kMetreTol);

    double rlat, rlon, rh;
    earth.Reverse(X, Y, Z, rlat, rlon, rh);
    // The way back starts from the reference X, Y, Z and not from xyz, so an error in _llh2xyz can
    // neither hide nor cause one in _xyz2llh.
    geo_vector in{X, Y, Z};
    geo_llh out{};
    ASSERT_EQ(_xyz2llh(&in, &out, 1e-12), 1);
    EXPECT_NEAR(out.latitude, deg(rlat), kAngleTol);
    EXPECT_NEAR(angle_diff(out.longitude, deg(rlon)), 0.0, kAngleTol);
    EXPECT_NEAR(out.height, rh, kMetreTol);
  };
  for (double lat : kLatitudes)
    for (double lon : kLongitudes)
      for (double h : kHeights) {
        if (lat == 0.0 && lon == 0.0 && h == 0.0)
          continue; // the unset triple
        SCOPED_TRACE(testing::Message() << lat << " " << lon << " " << h);
        check(lat, lon, h);
      }
  for (const geo_llh &c : kSiteCentres)
    for (const geo_llh &p : site_points(c, 11, 200)) {
      SCOPED_TRACE(testing::Message() << todeg(p.latitude) << " " << todeg(p.longitude));
      check(todeg(p.latitude), todeg(p.longitude), p.height);
    }
}

TEST(GeodesyOracle, LocalFrameAgainstGeographicLib) {
  auto check = [](const geo_llh &o, const geo_llh &t) {
    // The reference frame has its origin at o, height included, so a target at o itself would give
    // three zeros.
    LocalCartesian frame(todeg(o.latitude), todeg(o.longitude), o.height, Geocentric::WGS84());
    double east, north, up;
    // GeographicLib returns east before north, while geo_nee holds the northing first; the
    // comparisons below pair them by name.
    frame.Forward(todeg(t.latitude), todeg(t.longitude), t.height, east, north, up);
    geo_vector vo{}, vt{};
    ASSERT_EQ(_llh2xyz(&o, &vo), 1);
    ASSERT_EQ(_llh2xyz(&t, &vt), 1);
    geo_nee nez{};
    ASSERT_EQ(_xyz2nez(&vo, &vt, &nez), 1);
    EXPECT_NEAR(nez.northing, north, kMetreTol);
    EXPECT_NEAR(nez.easting, east, kMetreTol);
    EXPECT_NEAR(nez.elevation, up, kMetreTol);
  };
  // Site scale, around each centre.
  for (const geo_llh &c : kSiteCentres)
    for (const geo_llh &t : site_points(c, 23, 200))
      check(c, t);
  // Across the globe: origins on the grid, targets a few hundred kilometres away.
  for (double lat : kLatitudes)
    for (double lon : kLongitudes) {
      geo_llh o{deg(lat), deg(lon), 100.0};
      // The clamp keeps the target from passing over the pole: 89.9 + 2.5 = 92.4 becomes 89.
      // Longitudes may run below -180, as -179.5 - 3 does, which is harmless because they enter
      // through periodic functions.
      geo_llh t{deg(std::clamp(lat + 2.5, -89.0, 89.0)), deg(lon - 3.0), 900.0};
      SCOPED_TRACE(testing::Message() << lat << " " << lon);
      check(o, t);
    }
}

TEST(GeodesyOracle, CurvatureRadiiAgainstGeographicLib) {
  const Ellipsoid &ell = Ellipsoid::WGS84();
  // 2.5 is exact in binary, so the sum picks up no rounding and the loop ends on exactly 90; both
  // poles and the equator are among the 73 latitudes.
  for (double lat = -90.0; lat <= 90.0; lat += 2.5) {
    SCOPED_TRACE(lat);
    double m, n;
    _wgs84curvature(deg(lat), m, n);
    EXPECT_NEAR(m, ell.MeridionalCurvatureRadius(lat), kMetreTol);
    EXPECT_NEAR(n, ell.TransverseCurvatureRadius(lat), kMetreTol);
  }
}

TEST(GeodesyOracle, VincentyDirectAgainstGeographicLib) {
  const Geodesic &geod = Geodesic::WGS84();
  const double lats[] = {-85.0, -60.0, -37.95, -10.0, 0.0, 0.5, 30.0, 47.4, 60.0, 85.0};
  const double azimuths[] = {0.0, 30.0, 89.0, 90.0, 135.0, 180.0, 200.0, 270.0, 306.87};
  // Up to 5000 km the agreement is within the angle tolerance. Further out the semi-minor axis
  // of the direct formula (the literal 6356752.3142 m, 4.5e-5 m short of a(1 - f)) shows: it
  // stretches the line by 7e-12 of its length, 1.1e-11 rad after 10,000 km.
  struct Band {
    // Line lengths in metres; tol below is in radians.
    std::vector<double> distances;
    double tol;
  };
  // At 15,000 km the stretch is about 1.05e-4 m, or 1.6e-11 rad, which exceeds kAngleTol but fits
  // 2.5e-11. At 5000 km it is about 5.5e-12 rad, so the first band can keep the tighter limit.
  const Band bands[] = {
      {{0.5, 10.0, 250.0, 5000.0, 54972.271, 250e3, 1000e3, 5000e3}, kAngleTol},
      {{10000e3, 15000e3}, 2.5 * kAngleTol},
  };
  for (const Band &band : bands)
    for (double s : band.distances)
      for (double lat : lats)
        for (double az : azimuths) {
          SCOPED_TRACE(testing::Message() << lat << " az " << az << " s " << s);
          double lat2, lon2, az2;
          // One start longitude is enough: the ellipsoid is a surface of revolution, so another
          // start would merely shift lon2.
          geod.Direct(lat, 20.0, az, s, lat2, lon2, az2);
          geo_llh end{};
          double azEnd = 0.0;
          geo_vincenty_direct(geo_llh{deg(lat), deg(20.0), 0.0}, deg(az), s, azEnd, end);
          EXPECT_NEAR(end.latitude, deg(lat2), band.tol);
          // Longitude and azimuth scaled by the parallel's radius, so that both are compared
          // as positions on the ground (a longitude difference near a pole is a short way).
          EXPECT_NEAR(angle_diff(end.longitude, deg(lon2)) * std::cos(deg(lat2)), 0.0, band.tol);
          // Near a pole the meridians converge, so a small shift in longitude turns the azimuth by
          // nearly the same angle; hence the same scaling.
          EXPECT_NEAR(angle_diff(azEnd, deg(az2)) * std::cos(deg(lat2)), 0.0, band.tol);
        }
}

TEST(GeodesyOracle, PolarStereographicAgainstGeographicLib) {
  for (double k0 : {1.0, 0.994}) {
    PolarStereographic ups(Constants::WGS84_a(), Constants::WGS84_f(), k0);
    CGeoEllipsoid ell(6378137.0, kWgs84F);
    for (bool north : {true, false}) {
      // The false origin is zero because PolarStereographic adds none of its own. The region is
      // asserted next, since otherwise the comparison could pass through a different set of
      // formulas.
      CGeoStereographic proj(geo_llh{north ? kPi / 2 : -kPi / 2, 0.0, 0.0}, geo_nee{0.0, 0.0, 0.0}, k0, ell);
      ASSERT_EQ(proj.Region(), north ? CGeoStereographic::stereo_NorthPolar : CGeoStereographic::stereo_SouthPolar);
      for (double alat = 60.0; alat <= 90.0; alat += 2.5)
        for (double lon : kLongitudes) {
          double lat = north ? alat : -alat;
          SCOPED_TRACE(testing::Message() << k0 << " " << lat << " " << lon);
          double x, y;
          ups.Forward(north, lat, lon, x, y);
          geo_nee grid{};
          proj.Forward(geo_llh{deg(lat), deg(lon), 0.0}, grid);
          EXPECT_NEAR(grid.easting, x, kMetreTol);
          EXPECT_NEAR(grid.northing, y, kMetreTol);

          double rlat, rlon;
          ups.Reverse(north, x, y, rlat, rlon);
          geo_llh back{};
          // x is the easting and y the northing, so they change places for geo_nee.
          proj.Reverse(geo_nee{y, x, 0.0}, back);
          EXPECT_NEAR(back.latitude, deg(rlat), kAngleTol);
          // At the pole itself the grid point is the origin and each longitude maps to it, so
          // there is no longitude to recover.
          if (alat < 90.0) {
            EXPECT_NEAR(angle_diff(back.longitude, deg(rlon)) * std::cos(back.latitude), 0.0, kAngleTol);
          }
        }
    }
  }
}

// A PROJ operation for one +proj=stere definition.
class ProjStere {
public:
  // proj_create returns null for a definition it cannot use. Callers must check ok() before
  // transforming.
  explicit ProjStere(const std::string &definition) {
    m_ctx = proj_context_create();
    m_pj = proj_create(m_ctx, definition.c_str());
  }
  ~ProjStere() {
    if (m_pj)
      proj_destroy(m_pj);
    // The context goes last because the operation was created in it.
    proj_context_destroy(m_ctx);
  }
  // A copy would hold the same two pointers and destroy them a second time.
  ProjStere(const ProjStere &) = delete;
  ProjStere &operator=(const ProjStere &) = delete;
  bool ok() const { return m_pj != nullptr; }
  // Radians in, metres (easting, northing) out.
  void forward(double lat, double lon, double &east, double &north) const {
    // PROJ takes longitude before latitude, the reverse of this method's parameters. A failed
    // transform returns infinite coordinates, which fail the comparison with a finite result.
    PJ_COORD c = proj_coord(lon, lat, 0.0, 0.0);
    c = proj_trans(m_pj, PJ_FWD, c);
    east = c.xy.x;
    north = c.xy.y;
  }
  void inverse(double east, double north, double &lat, double &lon) const {
    PJ_COORD c = proj_coord(east, north, 0.0, 0.0);
    c = proj_trans(m_pj, PJ_INV, c);
    lon = c.lp.lam;
    lat = c.lp.phi;
  }

private:
  PJ_CONTEXT *m_ctx = nullptr;
  PJ *m_pj = nullptr;
};

// Angles arrive in radians and are written in degrees, as PROJ definitions expect. Seventeen
// significant digits carry a double through text unchanged, so even an origin of 1e-8 degrees
// survives. x_0 is the easting, so e0 is passed before n0. snprintf cuts silently at the buffer
// size, so a longer definition needs a larger buf.
std::string stere_definition(double lat0, double lon0, double k0, double n0, double e0, const char *ellipsoid) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "+proj=stere +lat_0=%.17g +lon_0=%.17g +k_0=%.17g +x_0=%.17g +y_0=%.17g %s",
                todeg(lat0), todeg(lon0), k0, e0, n0, ellipsoid);
  return buf;
}

// Checks both directions at one point. The inverse of each library starts from PROJ's grid
// position, so forward differences do not carry over.
void compare_with_proj(const CGeoStereographic &ours, const ProjStere &proj, const geo_llh &p) {
  double east, north;
  proj.forward(p.latitude, p.longitude, east, north);
  geo_nee grid{};
  ours.Forward(p, grid);
  EXPECT_NEAR(grid.northing, north, kMetreTol);
  EXPECT_NEAR(grid.easting, east, kMetreTol);

  double lat, lon;
  proj.inverse(east, north, lat, lon);
  geo_llh back{};
  ours.Reverse(geo_nee{north, east, p.height}, back);
  EXPECT_NEAR(back.latitude, lat, kAngleTol);
  EXPECT_NEAR(angle_diff(back.longitude, lon), 0.0, kAngleTol);
  // And both return the input.
  EXPECT_NEAR(back.latitude, p.latitude, kAngleTol);
  // Longitude is not scaled by the cosine here, which is stricter towards the poles: at 89 degrees
  // 1e-11 rad is about a micrometre on the ground.
  EXPECT_NEAR(angle_diff(back.longitude, p.longitude), 0.0, kAngleTol);
}

TEST(GeodesyOracle, ObliqueStereographicAgainstProj) {
  CGeoEllipsoid wgs84(6378137.0, kWgs84F);
  // Site-sized neighbourhoods with false origins and scales, as a calibration sets them up.
  unsigned seed = 5;
  for (const geo_llh &c : kSiteCentres) {
    for (double k0 : {1.0, 0.9996, 1.0002}) {
      // The two false origins differ, so exchanging northing and easting would show as an error of
      // kilometres.
      const double n0 = 5000.0, e0 = 20000.0;
      CGeoStereographic ours(c, geo_nee{n0, e0, 0.0}, k0, wgs84);
      ProjStere proj(stere_definition(c.latitude, c.longitude, k0, n0, e0, "+ellps=WGS84"));
      ASSERT_TRUE(proj.ok());
      // The seed advances for each centre and scale, from 6 to 20, so no two combinations share a
      // point set.
      for (const geo_llh &p : site_points(c, ++seed, 100)) {
        SCOPED_TRACE(testing::Message() << todeg(c.latitude) << " k0 " << k0);
        compare_with_proj(ours, proj, p);
      }
    }
  }
  // Across the globe: origins on a grid, points up to 15 degrees away.
  for (double lat0 : {-70.0, -45.0, -20.0, 0.0, 1e-8, 15.0, 40.0, 66.0, 88.0}) {
    geo_llh origin{deg(lat0), deg(-100.0), 0.0};
    CGeoStereographic ours(origin, geo_nee{0.0, 0.0, 0.0}, 0.9999, wgs84);
    // Just an origin latitude of exactly zero counts as equatorial; 1e-8 degrees, about a
    // millimetre from the equator, must already be oblique.
    EXPECT_EQ(ours.Region(), lat0 == 0.0 ? CGeoStereographic::stereo_Equatorial
                                                         : CGeoStereographic::stereo_Oblique);
    ProjStere proj(stere_definition(origin.latitude, origin.longitude, 0.9999, 0.0, 0.0, "+ellps=WGS84"));
    ASSERT_TRUE(proj.ok());
    for (double dlat = -15.0; dlat <= 15.0; dlat += 5.0)
      for (double dlon = -15.0; dlon <= 15.0; dlon += 5.0) {
        // For the origin at 88 degrees, offsets of 5, 10 and 15 all end at 89. With both offsets
        // zero the point is the projection centre itself, so zero distance is covered too.
        double lat = std::clamp(lat0 + dlat, -89.0, 89.0);
        SCOPED_TRACE(testing::Message() << lat0 << " : " << lat << " " << dlon);
        compare_with_proj(ours, proj, geo_llh{deg(lat), deg(-100.0 + dlon), 0.0});
      }
  }
}

TEST(GeodesyOracle, SnyderExampleAgainstProj) {
  // Snyder's ellipsoidal example on Clarke 1866.
  CGeoEllipsoid clarke(6378206.4, 1.0 / 294.978698214);
  geo_llh origin{deg(40.0), deg(-100.0), 0.0};
  CGeoStereographic ours(origin, geo_nee{0.0, 0.0, 0.0}, 0.9999, clarke);
  // PROJ's rf is the inverse flattening, whereas CGeoEllipsoid is given the flattening. A second
  // ellipsoid would reveal WGS84 constants fixed inside the projection.
  ProjStere proj(stere_definition(origin.latitude, origin.longitude, 0.9999, 0.0, 0.0,
                                  "+a=6378206.4 +rf=294.978698214"));
  ASSERT_TRUE(proj.ok());
  compare_with_proj(ours, proj, geo_llh{deg(30.0), deg(-90.0), 0.0});
}

} // namespace
