/*
 * Tests the balancing of design surfaces against ground TINs: a design is shifted or fitted until
 * cut minus ratio times fill plus an extra volume is near zero. The ground is a synthetic box of
 * points whose elevation comes from a function, so results can be checked against its known shape
 * or against an imbalance computed afresh. Plane and TIN designs are updated in place, so the
 * tests read the answer from the object they passed in and the volumes from the calculator.
 * Failure cases return 0, and several tests check that the calculator holds no surface afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "platform/Progress.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoPlaneIterator.h"
#include "tests/anysurface/CutFillTestSupport.h"

namespace {

// Counts the builds: each sets the control's range.
class BuildCounter : public CProgressCtrl {
public:
  void SetRange32(int lower, int upper) override {
    ++builds;
    CProgressCtrl::SetRange32(lower, upper);
  }
  int builds = 0;
};

// The TIN is on the heap because the CGeoSurface that receives it takes it over; TINs on the stack
// must be detached from their holder instead.
CGeoTIN *NewTIN() { return new CGeoTIN; }

// Takes easting first, whereas CGeoPoint and geo_nee take northing first; the swap happens here.
double PlaneAt(CGeoPlane &plane, double easting, double northing) {
  CGeoPlaneIterator it(&plane, 0.0);
  CGeoPoint at(northing, easting, 0);
  return it.Elevation(at);
}

// The wave of up to 1.5 on top of a gentle trend means that no plane can match this ground
// exactly, so both cut and fill remain after balancing.
double Wavy(double e, double n) { return 40 + 0.02 * e - 0.01 * n + 1.5 * std::sin(e / 9) * std::cos(n / 7); }

// The imbalance of a plane over a TIN, built afresh.
double Imbalance(CGeoPlane &plane, CGeoSurface &ground, double ratio, double extra) {
  // Works on a copy because the perimeter is cleared, which makes the volumes cover the whole
  // ground and leaves the caller's plane as it was.
  CGeoPlane copy(plane);
  copy.Perimeter().Reset();
  CGeoSurface design(&copy, geosurf_Plane);
  CGeoCutFillTIN cf;
  const int ok = cf.SetSurfaces(&design, &ground, nullptr, 0);
  // The copy lives on the stack, so the holder has to let go of it before it is destroyed.
  design.Set(nullptr, geosurf_None);
  return ok ? cf.CutVolume() - ratio * cf.FillVolume() + extra : geo_null;
}

} // namespace

TEST(CGeoCutFillTINPlanes, FixedPlaneRisesByTheImbalanceOverTheArea) {
  // A level plane at 9 over flat ground at 10: 100 of cut over 100 of area, so the first pass
  // raises it by 1 and the second finds the balance.
  CGeoSurface ground(NewTIN(), geosurf_TIN);
  BoxTIN(*static_cast<CGeoTIN *>(ground.Child()), 0, 0, 10, 10, 5, 1, [](double, double) { return 10.0; });
  CGeoPlane plane;
  plane.SetFlatPlane(geo_nee{5, 5, 9});
  // This triangle is smaller than the ground. It is there to show that balancing hands the
  // perimeter back with its three points.
  plane.SetPerimeter(CGeoPolyLine({{1, 1, 9}, {1, 4, 9}, {4, 4, 9}}, true));
  CGeoCutFillTIN cf;
  BuildCounter progress;
  ASSERT_EQ(cf.FixedPlane(&plane, &ground, 1, 1e-6, 0, &progress, 0), 1);
  // One build measures the cut of 100 and one confirms the balance at 10; a third would mean that
  // the first correction was not exact.
  EXPECT_EQ(progress.builds, 2);
  EXPECT_EQ(plane.Method(), geoplane_Flat);
  EXPECT_NEAR(plane.Elevation(), 10, 1e-12);
  EXPECT_NEAR(cf.CutVolume(), 0, 1e-9);
  EXPECT_NEAR(cf.FillVolume(), 0, 1e-9);
  EXPECT_EQ(plane.Perimeter().GetSize(), 3);
  EXPECT_EQ(cf.DesignSurface(), nullptr);
  EXPECT_EQ(cf.ExistingSurface(), nullptr);
}

// Only the elevation may change: the orientation and both falls must come back as they were set,
// whatever the ratio and extra volume.
TEST(CGeoCutFillTINPlanes, FixedPlaneBalancesASlopingPlaneWithRatioAndExtraVolume) {
  CGeoSurface ground(NewTIN(), geosurf_TIN);
  auto *tin = static_cast<CGeoTIN *>(ground.Child());
  BoxTIN(*tin, 0, 0, 60, 40, 80, 2, Wavy);
  const double area = tin->Area();
  struct Case {
    double ratio, extra;
  };
  double neutral = geo_null;
  // The case with ratio 1 and no extra has to come first, since the next one compares its
  // elevation with the neutral one stored here.
  for (const Case c : {Case{1, 0}, Case{1, 40}, Case{1.3, 0}, Case{0.8, -25}}) {
    SCOPED_TRACE(c.ratio);
    SCOPED_TRACE(c.extra);
    CGeoPlane plane;
    plane.SetSlopingPlane(geo_nee{20, 30, 35}, 0.4, 0.015, -0.02);
    CGeoCutFillTIN cf;
    ASSERT_EQ(cf.FixedPlane(&plane, &ground, c.ratio, 1e-6, c.extra, nullptr, 1), 1);
    EXPECT_NEAR(Imbalance(plane, ground, c.ratio, c.extra), 0, 1e-5);
    EXPECT_DOUBLE_EQ(plane.MainfallOrientation(), 0.4);
    EXPECT_DOUBLE_EQ(plane.Mainfall(), 0.015);
    EXPECT_DOUBLE_EQ(plane.Crossfall(), -0.02);
    if (c.ratio == 1 && c.extra == 0) neutral = plane.Elevation();
    // With ratio 1 the plane that leaves x more fill than cut lies x / area higher.
    if (c.ratio == 1 && c.extra != 0) {
      // Balance means cut - fill + 40 = 0, so fill exceeds cut by 40. Over a box of 60 by 40 that
      // lifts the plane by 40 / 2400, about 0.0167.
      EXPECT_NEAR(plane.Elevation() - neutral, c.extra / area, 1e-9);
    }
  }
}

TEST(CGeoCutFillTINPlanes, BalancingFailsWithoutGroundAreaOrBalance) {
  CGeoSurface ground(NewTIN(), geosurf_TIN), bare(NewTIN(), geosurf_TIN), planeHolder(new CGeoPlane, geosurf_Plane);
  BoxTIN(*static_cast<CGeoTIN *>(ground.Child()), 0, 0, 10, 10, 5, 1, Wavy);
  const std::vector<geo_nee> points = {{0, 0, 1}, {0, 5, 1}, {5, 5, 1}};
  // Points alone are added, with no triangulation, so this TIN has elevations but no area to
  // divide an imbalance by.
  static_cast<CGeoTIN *>(bare.Child())->AddPoints(3, points.data(), nullptr, geotin_PointInUse);
  CGeoPlane plane;
  plane.SetFlatPlane(geo_nee{0, 0, 3});
  CGeoCutFillTIN cf;
  EXPECT_EQ(cf.FixedPlane(nullptr, &ground, 1, 1, 0, nullptr, 0), 0);
  // The ground must be a TIN; a holder with a plane in it is refused.
  EXPECT_EQ(cf.FixedPlane(&plane, &planeHolder, 1, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(cf.FixedPlane(&plane, &bare, 1, 1, 0, nullptr, 0), 0); // no triangles: no area
  // Checked before the next call, because the rejected calls must leave the plane alone while real
  // passes may move it.
  EXPECT_EQ(plane.Elevation(), 3);
  // No tolerance is ever met: the passes end, bounded, without balance.
  BuildCounter progress;
  EXPECT_EQ(cf.FixedPlane(&plane, &ground, 1, 0, 0, &progress, 0), 0);
  // Pins the cap on passes, so a change to that limit has to be made here and in the FixedTIN
  // check below.
  EXPECT_EQ(progress.builds, 53);
  EXPECT_EQ(cf.DesignSurface(), nullptr);

  CGeoTIN design;
  BoxTIN(design, 0, 0, 10, 10, 5, 3, [](double, double) { return 2.0; });
  // The counter adds up over calls, so it is cleared to count this run alone.
  progress.builds = 0;
  EXPECT_EQ(cf.FixedTIN(&design, &ground, 1, 0, 0, &progress), 0);
  EXPECT_EQ(progress.builds, 53);
  EXPECT_EQ(cf.FixedTIN(&design, &bare, 1, 1, 0, nullptr), 0);
  // The calculator cannot serve as its own design.
  EXPECT_EQ(cf.FixedTIN(&cf, &ground, 1, 1, 0, nullptr), 0);
  EXPECT_EQ(cf.ExistingSurface(), nullptr);
}

TEST(CGeoCutFillTINPlanes, FixedTINMovesTheDesignInPlace) {
  CGeoSurface ground(NewTIN(), geosurf_TIN);
  BoxTIN(*static_cast<CGeoTIN *>(ground.Child()), 0, 0, 30, 30, 40, 4, Wavy);
  CGeoTIN design;
  // The design tops out at 31.5 while this ground stays above 38, so the start is all cut and the
  // design has to rise.
  BoxTIN(design, 5, 5, 25, 25, 20, 5, [](double e, double n) { return 30 + 0.05 * e + 0.01 * n; });
  const double before = design.MinElevation();
  CGeoCutFillTIN cf;
  ASSERT_EQ(cf.FixedTIN(&design, &ground, 1, 1e-6, 0, nullptr), 1);
  EXPECT_NEAR(cf.CutVolume(), cf.FillVolume(), 1e-6);
  EXPECT_GT(design.MinElevation(), before);
  // The design moved as a whole: its slopes are unchanged.
  const geotin_Point &p0 = *design.NthPoint(0), &p1 = *design.NthPoint(1);
  EXPECT_NEAR(p1.elevation - p0.elevation, 0.05 * (p1.easting - p0.easting) + 0.01 * (p1.northing - p0.northing), 1e-9);
}

// The planes share one balance: their imbalances must cancel in sum with the extra volume, and
// neither has to balance alone.
TEST(CGeoCutFillTINPlanes, FixedPlanesBalanceTogetherAndShareTheExtraVolume) {
  CGeoTIN tins[2];
  BoxTIN(tins[0], 0, 0, 40, 30, 30, 6, Wavy);
  BoxTIN(tins[1], 40, 0, 60, 30, 20, 7, Wavy);
  CGeoPlane planes[2];
  planes[0].SetSlopingPlane(geo_nee{15, 20, 39}, 0, 0.01, 0.02);
  planes[1].SetSlopingPlane(geo_nee{15, 50, 41}, 0, -0.01, 0.0);
  CGeoCutFillTIN cf;
  const double extra = 30, ratio = 1.2;
  ASSERT_EQ(cf.FixedPlanes(2, planes, tins, ratio, 1e-6, extra, nullptr), 1);
  // The extra volume enters once here, which is why each plane's imbalance below is taken with an
  // extra of 0.
  double total = extra;
  for (int i = 0; i < 2; ++i) {
    CGeoSurface ground(&tins[i], geosurf_TIN);
    total += Imbalance(planes[i], ground, ratio, 0);
    // The TIN belongs to the local array, so the holder is emptied before it goes out of scope.
    ground.Set(nullptr, geosurf_None);
    EXPECT_EQ(planes[i].CutFillRatio(), ratio);
  }
  EXPECT_NEAR(total, 0, 1e-5);
  const double a0 = tins[0].Area(), a1 = tins[1].Area();
  // The split follows area: boxes of 1200 and 600 would take 20 and 10 of the 30.
  EXPECT_NEAR(planes[0].ExtraImportVolume(), extra * a0 / (a0 + a1), 1e-9);
  EXPECT_NEAR(planes[1].ExtraImportVolume(), extra * a1 / (a0 + a1), 1e-9);
  EXPECT_EQ(cf.DesignSurface(), nullptr);
  CGeoTIN bare[2];
  EXPECT_EQ(cf.FixedPlanes(2, planes, bare, ratio, 1e-6, extra, nullptr), 0);
  EXPECT_EQ(cf.FixedPlanes(0, planes, tins, ratio, 1e-6, extra, nullptr), 0);
}

TEST(CGeoCutFillTINPlanes, BestFitPlaneFitsPlanarGroundExactly) {
  const double bE = 0.03, bN = -0.02;
  CGeoSurface ground(NewTIN(), geosurf_TIN);
  BoxTIN(*static_cast<CGeoTIN *>(ground.Child()), 500, 800, 560, 850, 30, 8,
         [&](double e, double n) { return 100 + bE * (e - 500) + bN * (n - 800); });
  CGeoPlane plane;
  plane.SetPerimeter(CGeoPolyLine({{800, 500, 0}, {800, 510, 0}, {810, 510, 0}}, true));
  CGeoCutFillTIN cf;
  ASSERT_EQ(cf.BestFitPlane(&plane, &ground, 1, 1e-6, 0, nullptr), 1);
  // Falls are stored as angles, so their tangents are compared with the slopes. With orientation
  // 0, crossfall carries the slope to the east and mainfall the slope to the north.
  EXPECT_NEAR(std::tan(plane.Crossfall()), bE, 1e-9);
  EXPECT_NEAR(std::tan(plane.Mainfall()), bN, 1e-9);
  EXPECT_EQ(plane.MainfallOrientation(), 0);
  // Unlike FixedPlane, the fit drops the perimeter that the plane came with.
  EXPECT_EQ(plane.Perimeter().GetSize(), 0);
  // Here the ground is 100 + 0.9 - 0.4 = 100.5.
  EXPECT_NEAR(PlaneAt(plane, 530, 820), 100 + bE * 30 + bN * 20, 1e-6);
  EXPECT_EQ(cf.DesignSurface(), nullptr);
}

TEST(CGeoCutFillTINPlanes, BestFitPlaneBalancesWavyGroundWithLessEarthworkThanTheLevelPlane) {
  CGeoSurface ground(NewTIN(), geosurf_TIN);
  BoxTIN(*static_cast<CGeoTIN *>(ground.Child()), 0, 0, 60, 40, 60, 9, Wavy);
  for (double ratio : {1.0, 1.5}) {
    SCOPED_TRACE(ratio);
    CGeoPlane plane;
    CGeoCutFillTIN cf;
    ASSERT_EQ(cf.BestFitPlane(&plane, &ground, ratio, 1e-4, 0, nullptr), 1);
    EXPECT_NEAR(cf.CutVolume() - ratio * cf.FillVolume(), 0, 1e-4);
    // Saved now because the next call on the same calculator replaces the volumes. Both totals
    // weight fill by the ratio, and both planes are balanced, so they compare like with like.
    const double best = cf.CutVolume() + ratio * cf.FillVolume();
    // A balanced level plane moves more material.
    CGeoPlane level;
    level.SetFlatPlane(geo_nee{20, 30, 40});
    ASSERT_EQ(cf.FixedPlane(&level, &ground, ratio, 1e-4, 0, nullptr, 0), 1);
    EXPECT_LT(best, cf.CutVolume() + ratio * cf.FillVolume());
  }
}

TEST(CGeoCutFillTINPlanes, BestFitPlaneThruLineContainsTheHinge) {
  const ElevationFn planar = [](double e, double n) { return 20 + 0.01 * e + 0.03 * n; };
  struct Case {
    const char *name;
    ElevationFn ground;
    double hingeLift;
  };
  const Case cases[] = {{"hinge on planar ground", planar, 0}, {"hinge above wavy ground", Wavy, 1.5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CGeoSurface ground(NewTIN(), geosurf_TIN);
    BoxTIN(*static_cast<CGeoTIN *>(ground.Child()), 0, 0, 60, 40, 40, 10, c.ground);
    // The ground functions take easting first and geo_nee northing first, hence the swapped
    // numbers. A lift of 1.5 takes the hinge off the ground, so the plane must follow the hinge
    // and not the terrain.
    const geo_nee h1{5, 10, c.ground(10, 5) + c.hingeLift}, h2{30, 50, c.ground(50, 30) + c.hingeLift};
    CGeoLine hinge(h1, h2);
    CGeoPlane plane;
    CGeoCutFillTIN cf;
    ASSERT_EQ(cf.BestFitPlaneThruLine(&plane, &ground, 0, &hinge, nullptr), 1);
    // A plane that matches both ends contains the whole line, so two points are enough.
    EXPECT_NEAR(PlaneAt(plane, h1.easting, h1.northing), h1.elevation, 1e-9);
    EXPECT_NEAR(PlaneAt(plane, h2.easting, h2.northing), h2.elevation, 1e-9);
    if (c.hingeLift == 0) {
      // With the hinge lying on planar ground, the one freedom left is the tilt about it, and the
      // best tilt recovers the ground: 20 + 0.4 + 1.05 = 21.45 here.
      EXPECT_NEAR(PlaneAt(plane, 40, 35), planar(40, 35), 1e-6);
    }
    EXPECT_EQ(cf.DesignSurface(), nullptr);
  }
  // Without elevations the line gives the plane nothing to pass through, so the call fails, as it
  // does with no line at all.
  CGeoLine noElevation(geo_nee{0, 0, geo_null}, geo_nee{1, 1, geo_null});
  CGeoSurface ground(NewTIN(), geosurf_TIN);
  BoxTIN(*static_cast<CGeoTIN *>(ground.Child()), 0, 0, 60, 40, 40, 10, Wavy);
  CGeoPlane plane;
  CGeoCutFillTIN cf;
  EXPECT_EQ(cf.BestFitPlaneThruLine(&plane, &ground, 0, &noElevation, nullptr), 0);
  EXPECT_EQ(cf.BestFitPlaneThruLine(&plane, &ground, 0, nullptr, nullptr), 0);
}

TEST(CGeoCutFillTINPlanes, BestFitPlanesMeetAtTheHinge) {
  struct Case {
    const char *name;
    ElevationFn left, right;
    bool coplanar;
  };
  const ElevationFn planar = [](double e, double n) { return 20 + 0.01 * e + 0.02 * n; };
  // In the ridge case the two grounds differ by about 2.5 at easting 50, so planes fitted
  // separately would not meet; the sine keeps the right side from being planar.
  const Case cases[] = {{"coplanar", planar, planar, true},
                        {"a ridge", [](double e, double n) { return 20 + 0.05 * e + 0.01 * n; },
                         [](double e, double n) { return 25 - 0.05 * (e - 50) + 0.01 * n + 0.1 * std::sin(n); },
                         false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CGeoTIN tins[2];
    BoxTIN(tins[0], 0, 0, 50, 40, 30, 11, c.left);
    BoxTIN(tins[1], 50, 0, 100, 40, 30, 12, c.right);
    CGeoPlane planes[2];
    // The line gives the position of the hinge, and 0 and 1 are the indices of the planes that
    // meet there. Its elevation of 0 does not bind them: the coplanar case expects 20.5 at its
    // start.
    geocutfill_HingeLines hinge{CGeoLine(geo_nee{0, 50, 0}, geo_nee{40, 50, 0}), 0, 1};
    CGeoCutFillTIN cf;
    ASSERT_EQ(cf.BestFitPlanes(2, planes, tins, &hinge, 1, 1e-6, 0, nullptr), 1);
    for (const auto &at : {std::pair<double, double>{50, 0}, {50, 40}, {50, 17}})
      EXPECT_NEAR(PlaneAt(planes[0], at.first, at.second), PlaneAt(planes[1], at.first, at.second), 1e-9);
    if (c.coplanar) {
      // The points lie on both sides of the hinge, so each plane is also checked beyond its own
      // TIN.
      for (const auto &at : {std::pair<double, double>{0, 0}, {100, 40}, {70, 10}}) {
        EXPECT_NEAR(PlaneAt(planes[0], at.first, at.second), planar(at.first, at.second), 1e-9);
        EXPECT_NEAR(PlaneAt(planes[1], at.first, at.second), planar(at.first, at.second), 1e-9);
      }
    }
    // Index 2 is out of range for two planes, so the call must be refused.
    geocutfill_HingeLines bad{hinge.hingeLine, 0, 2};
    EXPECT_EQ(cf.BestFitPlanes(2, planes, tins, &bad, 1, 1e-6, 0, nullptr), 0);
  }
}
