// The WGS84-to-grid chain of a site calibration (stereographic projection at the site, a
// rotation about the vertical through the projection's origin, the horizontal and the vertical
// adjustment) and its reverse return their input for random site-sized positions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoAdjustments.h"
#include "geometry/CGeoStereographic.h"
#include "tests/geometry/GeoTestSupport.h"

namespace {

struct Chain {
  CGeoStereographic projection;
  CGeo7PTrans rotation;
  CGeoHorizontalAdjustment horizontal;
  CGeoVerticalAdjustment vertical;

  void Forward(const geo_llh &in, geo_nee &out) {
    projection.Forward(in, out);
    rotation.Transform(out);
    horizontal.Forward(out);
    vertical.Forward(out);
  }
  void Reverse(const geo_nee &in, geo_llh &out) {
    geo_nee p = in;
    vertical.Reverse(p);
    horizontal.Reverse(p);
    rotation.Untransform(p);
    projection.Reverse(p, out);
  }
};

struct GridSite {
  const char *name;
  double lat, lon; // degrees
  double rotation, scale, shiftNorth, shiftEast, verticalShift, slopeNorth, slopeEast;
};

const GridSite kSites[] = {
    {"central Europe", 47.4, 8.55, 0.5, 1.0002, 1234.5, -987.25, 12.3, 1e-5, -2e-5},
    {"southern hemisphere", -33.87, 151.2, -1.3, 0.99985, -50000.0, 300000.0, -25.0, -3e-6, 4e-6},
    {"equator", 0.01, -78.5, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    {"high north", 78.2, 15.6, 3.0, 1.00001, 7.5, 8.5, 0.25, 0.0, 1e-4},
};

TEST(GridChain, ForwardAndReverseReturnTheInput) {
  const CGeoEllipsoid wgs84(6378137.0, 1.0 / 298.257223563);
  unsigned seed = 100;
  for (const GridSite &s : kSites) {
    SCOPED_TRACE(s.name);
    geo_llh centre{deg(s.lat), deg(s.lon), 0.0};
    geo_nee origin{0.0, 0.0, 0.0};
    Chain chain{CGeoStereographic(centre, origin, 1.0, wgs84), CGeo7PTrans(origin, s.rotation),
                CGeoHorizontalAdjustment(geo_nee{150.0, -220.0, 0.0}, s.scale, 0.001, s.shiftNorth, s.shiftEast),
                CGeoVerticalAdjustment(geo_nee{-310.0, 95.0, 0.0}, s.verticalShift, s.slopeNorth, s.slopeEast)};

    std::mt19937_64 rng(++seed);
    std::uniform_real_distribution<double> d(-0.045, 0.045), h(-60.0, 2500.0), g(-5000.0, 5000.0);
    for (int i = 0; i < 500; ++i) {
      // WGS84 -> grid -> WGS84.
      geo_llh in{centre.latitude + deg(d(rng)), centre.longitude + deg(d(rng) / std::cos(centre.latitude)), h(rng)};
      geo_nee grid{};
      chain.Forward(in, grid);
      geo_llh back{};
      chain.Reverse(grid, back);
      EXPECT_NEAR(back.latitude, in.latitude, 1e-11);
      EXPECT_NEAR(back.longitude, in.longitude, 1e-11);
      EXPECT_NEAR(back.height, in.height, 1e-6);

      // Grid -> WGS84 -> grid. The projection's reverse stops once the latitude changes by
      // less than 1e-10 rad, which leaves up to about 1e-12 rad in it: micrometres in plan.
      geo_nee p{s.shiftNorth + g(rng), s.shiftEast + g(rng), h(rng)};
      geo_llh wgs{};
      chain.Reverse(p, wgs);
      geo_nee again{};
      chain.Forward(wgs, again);
      EXPECT_NEAR(again.northing, p.northing, 1e-5);
      EXPECT_NEAR(again.easting, p.easting, 1e-5);
      EXPECT_NEAR(again.elevation, p.elevation, 1e-6);
    }
  }
}

} // namespace
