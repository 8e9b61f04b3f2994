// The stereographic projection's aspects, its centre, unknown inputs and far points. Its
// values are checked against published examples and PROJ in the geodesy reference and oracle
// tests.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CGeoStereographic.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

const CGeoEllipsoid kWgs84(6378137.0, 1.0 / 298.257223563);

TEST(CGeoStereographic, Ellipsoid) {
  EXPECT_EQ(kWgs84.Radius(), 6378137.0);
  EXPECT_EQ(kWgs84.Flattening(), 1.0 / 298.257223563);
  EXPECT_NEAR(kWgs84.E() * kWgs84.E(), 0.0066943799901413165, 1e-17);
  CGeoEllipsoid sphere(6371000.0, 0.0);
  EXPECT_EQ(sphere.E(), 0.0);
}

TEST(CGeoStereographic, AspectsAndCentre) {
  struct Case {
    double lat0;
    CGeoStereographic::stereo_Region region;
  } cases[] = {
      {kPi / 4, CGeoStereographic::stereo_Oblique},
      {-0.3, CGeoStereographic::stereo_Oblique},
      {0.0, CGeoStereographic::stereo_Equatorial},
      {5e-11, CGeoStereographic::stereo_Equatorial},
      {kPi / 2, CGeoStereographic::stereo_NorthPolar},
      {kPi / 2 - 5e-11, CGeoStereographic::stereo_NorthPolar},
      {-kPi / 2, CGeoStereographic::stereo_SouthPolar},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lat0);
    geo_llh origin{c.lat0, 0.17453292519943295, 0.0};
    CGeoStereographic proj(origin, geo_nee{1000.0, 2000.0, 0.0}, 1.0, kWgs84);
    EXPECT_EQ(proj.Region(), c.region);
    EXPECT_EQ(proj.OriginLat(), c.lat0);
    EXPECT_EQ(proj.OriginNorth(), 1000.0);
    EXPECT_EQ(proj.OriginEast(), 2000.0);

    // The centre projects to the origin's grid coordinates and back. An origin within 1e-10
    // rad of the equator or a pole is taken as lying on it, so its own grid position is off
    // by up to that angle.
    geo_nee grid{};
    proj.Forward(origin, grid);
    double tol = (c.lat0 == 0.0 || std::fabs(c.lat0) == kPi / 2 || c.region == CGeoStereographic::stereo_Oblique)
                     ? 1e-9
                     : 1e-10 * 6378137.0;
    EXPECT_NEAR(grid.northing, 1000.0, tol);
    EXPECT_NEAR(grid.easting, 2000.0, tol);
    geo_llh back{};
    proj.Reverse(geo_nee{1000.0, 2000.0, 7.0}, back);
    if (c.region == CGeoStereographic::stereo_Oblique || c.region == CGeoStereographic::stereo_Equatorial) {
      EXPECT_EQ(back.latitude, c.lat0); // exactly
    } else {
      EXPECT_NEAR(back.latitude, c.lat0 > 0 ? kPi / 2 : -kPi / 2, 1e-15);
    }
    EXPECT_EQ(back.longitude, origin.longitude);
    EXPECT_EQ(back.height, 7.0);
  }
}

TEST(CGeoStereographic, EquatorialIsTheObliqueFormWithTheCentreOnTheEquator) {
  CGeoStereographic eq(geo_llh{0.0, 0.5, 0.0}, geo_nee{0.0, 0.0, 0.0}, 0.9996, kWgs84);
  EXPECT_EQ(eq.GetSinX1(), 0.0);
  EXPECT_EQ(eq.GetCosX1(), 1.0);
  EXPECT_EQ(eq.GetAkm1(), 2.0 * 0.9996 * 6378137.0);
  // A nearly equatorial oblique centre gives nearly the same grid.
  CGeoStereographic ob(geo_llh{2e-10, 0.5, 0.0}, geo_nee{0.0, 0.0, 0.0}, 0.9996, kWgs84);
  EXPECT_EQ(ob.Region(), CGeoStereographic::stereo_Oblique);
  geo_nee a{}, b{};
  eq.Forward(geo_llh{0.01, 0.52, 0.0}, a);
  ob.Forward(geo_llh{0.01, 0.52, 0.0}, b);
  EXPECT_NEAR(a.northing, b.northing, 0.01);
  EXPECT_NEAR(a.easting, b.easting, 1e-6);
  // Symmetric about the equator and the central meridian.
  geo_nee c{};
  eq.Forward(geo_llh{-0.01, 0.48, 0.0}, c);
  EXPECT_NEAR(c.northing, -a.northing, 1e-8);
  EXPECT_NEAR(c.easting, -a.easting, 1e-8);
}

TEST(CGeoStereographic, UnknownInputsGiveUnknownOutputs) {
  CGeoStereographic proj(geo_llh{0.8, 0.2, 0.0}, geo_nee{0.0, 0.0, 0.0}, 1.0, kWgs84);
  for (geo_llh in : {geo_llh{geo_null, 0.2, 5.0}, geo_llh{0.8, geo_null, 5.0}}) {
    geo_nee out{1, 2, 3};
    proj.Forward(in, out);
    EXPECT_TRUE(geo_is_null(out.northing) && geo_is_null(out.easting) && geo_is_null(out.elevation));
  }
  for (geo_nee in : {geo_nee{geo_null, 10.0, 5.0}, geo_nee{10.0, geo_null, 5.0}}) {
    geo_llh out{1, 2, 3};
    proj.Reverse(in, out);
    EXPECT_TRUE(geo_is_null(out.latitude) && geo_is_null(out.longitude) && geo_is_null(out.height));
  }
  // An unknown height passes through like any other.
  geo_nee grid{};
  proj.Forward(geo_llh{0.8001, 0.2001, geo_null}, grid);
  EXPECT_TRUE(geo_is_null(grid.elevation));
  EXPECT_FALSE(geo_is_null(grid.northing));
}

TEST(CGeoStereographic, FarPointsStillComeBack) {
  // Far from the centre the latitude iteration needs more of its steps; points a quarter of
  // the globe away still return.
  CGeoStereographic proj(geo_llh{0.7, 0.1, 0.0}, geo_nee{0.0, 0.0, 0.0}, 1.0, kWgs84);
  for (double dlat : {-1.2, -0.6, 0.3, 0.8})
    for (double dlon : {-1.5, -0.4, 0.9}) {
      geo_llh in{0.7 + dlat, 0.1 + dlon, 0.0};
      geo_nee grid{};
      proj.Forward(in, grid);
      geo_llh back{};
      proj.Reverse(grid, back);
      EXPECT_NEAR(back.latitude, in.latitude, 1e-11);
      EXPECT_NEAR(back.longitude, in.longitude, 1e-11);
    }
}

} // namespace
