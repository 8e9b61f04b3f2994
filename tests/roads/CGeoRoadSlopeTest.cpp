// Slope surfaces as roads: the design surface under points, a section across it, the TIN made
// from it, the recognition of the three kinds, moving them and completing a road's sides with
// the empty template.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "geometry/CGeoPoint.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"
#include "tests/MemoryLimit.h"
#include "tests/roads/RoadFixtures.h"
#include "tests/roads/SameRoad.h"

namespace {

using namespace roadfixtures;

// The plane of a simple slope through (N 1000, E 2000, Z 50) rising north at 0.1 rad: the
// template's element rises outward on the left (north) and falls outward on the right (south).
double Plane(double northing) { return 50 + (northing - 1000) * std::tan(0.1); }

// The factory returns a raw pointer that the caller must delete, so it goes straight into a
// unique_ptr.
std::unique_ptr<CGeoRoad> SimpleSlope() {
  CGeoPoint at(1000, 2000, 50);
  return std::unique_ptr<CGeoRoad>(CGeoRoad::CreateSimpleSlopeSurface(at, 0.1, u"Pad"));
}

TEST(SlopeSurface, SimpleSlopeIsAPlaneThroughThePoint) {
  auto road = SimpleSlope();
  ASSERT_NE(road, nullptr);
  // The start must be exactly -121.146 because recognition compares without tolerance (see
  // RecognitionIsExact). The end allows for rounding. Station 0 lies at the given point, midway
  // between the two.
  EXPECT_EQ(road->StartStationHorizontal(), -121.146);
  EXPECT_NEAR(road->EndStationHorizontal(), 121.146, 1e-9);
  EXPECT_TRUE(road->IsSimpleSlope());
  EXPECT_FALSE(road->IsDualSlope());
  EXPECT_FALSE(road->IsComplexSlope());
  EXPECT_TRUE(road->Is2DSlope());

  CGeoRoadIterator it(road.get());
  // The road runs east, so easting 2050 is station 50 and northing gives the offset. Ten metres
  // north is 50 + 10 * tan(0.1) = 51.003347, and ten metres south is as far below 50.
  CGeoPoint north(1010, 2050, 0), south(990, 2050, 0), on(1000, 2050, 0);
  EXPECT_NEAR(it.Elevation(north), 51.003346, 1e-6);
  EXPECT_NEAR(it.Elevation(south), 48.996654, 1e-6);
  double station, offset, dz, azimuth, grade;
  it.CenterlineDeltas(on, station, offset, dz, azimuth, grade, nullptr);
  EXPECT_NEAR(station, 50, 1e-9);
  EXPECT_NEAR(offset, 0, 1e-9);
  // The difference is the point's elevation minus the design's: 0 - 50 = -50.
  EXPECT_NEAR(dz, -50, 1e-9);

  // A section from north to south across the whole surface: left edge, centreline, right edge.
  CGeoPoint from(1130, 2050, 0), to(870, 2050, 0);
  // The line runs south across the road, so section station s lies at northing 1130 - s. The
  // centreline at northing 1000 is therefore expected at station 130.
  CGeoSection section(from, to);
  it.Section(section);
  ASSERT_GE(section.NumberOfSegments(), 3);
  std::vector<int32_t> codes;
  // Codes are stored unsigned but mean signed numbers, negative on the left, so 0xFFFFFFFF is cast
  // back to -1. Segments marked 0x10000000 carry no such code and are passed over.
  for (int i = 0; i < section.NumberOfSegments(); ++i)
    if (section.NthUserDWORD(i) != 0x10000000u) codes.push_back(static_cast<int32_t>(section.NthUserDWORD(i)));
  EXPECT_EQ(codes, (std::vector<int32_t>{-1, 0, 1}));
  for (int i = 0; i + 1 < section.NumberOfSegments(); ++i) {
    EXPECT_LT(section.NthStation(i), section.NthStation(i + 1));
    EXPECT_NEAR(section.NthElevation(i), Plane(1130 - section.NthStation(i)), 1e-6);
  }
  EXPECT_NEAR(section.NthStation(1), 130, 1e-6);
}

TEST(SlopeSurface, TinOfTheRoadLiesOnItsPlane) {
  auto road = SimpleSlope();
  CGeoRoadIterator it(road.get());
  CGeoTIN tin;
  std::vector<double> progress;
  // A lambda without captures can be passed as a plain function, so the vector travels through the
  // user pointer. Returning 1 lets the run go on; the cancel callback further down returns 2 to
  // stop it.
  auto record = [](void *user, double p) {
    static_cast<std::vector<double> *>(user)->push_back(p);
    return 1;
  };
  ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.01, record, &progress));
  ASSERT_GT(tin.NumberOfActiveTriangles(), 0u);
  // Every TIN point is checked, whatever its easting, since the plane's height depends on northing
  // alone.
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    const geotin_Point &p = *tin.NthPoint(i);
    EXPECT_NEAR(p.elevation, Plane(p.northing), 1e-6) << i;
  }
  // At least five reports are needed before the fixed places are read: two from the front and
  // three from the back. With exactly five these do not overlap, and size() - 3 cannot wrap below
  // zero.
  ASSERT_GE(progress.size(), 5u);
  EXPECT_EQ(progress[0], 0);
  EXPECT_EQ(progress[1], 5);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  EXPECT_EQ(progress[progress.size() - 3], 75);
  EXPECT_EQ(progress[progress.size() - 2], 80);
  EXPECT_EQ(progress.back(), 100);

  // The TIN answers like the road inside it.
  CGeoRoadIterator road_it(road.get());
  CGeoTINIterator tin_it(&tin, 0);
  // The fixed seed gives the same 200 points on each run. They stay within 100 m of the centre
  // both ways, and each must get an elevation from the TIN.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> n(900, 1100), e(1900, 2100);
  for (int k = 0; k < 200; ++k) {
    CGeoPoint p(n(rng), e(rng), 0);
    const double fromTin = tin_it.Elevation(p);
    ASSERT_FALSE(geo_is_null(fromTin)) << k;
    EXPECT_NEAR(fromTin, road_it.Elevation(p), 0.001) << k;
  }

  // A cancel at 5 stops the run.
  auto cancel = [](void *, double p) { return p >= 5 ? 2 : 1; };
  EXPECT_FALSE(it.GenerateTin(&tin, geo_null, geo_null, 0.01, cancel, nullptr));
  // A tolerance that is not positive is refused.
  EXPECT_FALSE(it.GenerateTin(&tin, geo_null, geo_null, 0.0, nullptr, nullptr));
}

TEST(SlopeSurface, OneSidedRoadStillBecomesATin) {
  // Only the right side gets templates. The line runs due north from easting 0, so no TIN point
  // may lie west of it, apart from rounding.
  CGeoRoad road;
  AddLine(road, 100, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 10, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 100, 12, 0, nullptr);
  const CGeoTemplate lane = LaneTemplate();
  road.AddTemplate(&lane);
  road.AddTemplateApplication(u"Lane", 0, geodef_RightSide);
  road.AddTemplateApplication(u"Lane", 100, geodef_RightSide);
  CGeoRoadIterator it(&road);
  CGeoTIN tin;
  ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.01, nullptr, nullptr));
  EXPECT_GT(tin.NumberOfActiveTriangles(), 0u);
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) EXPECT_GE(tin.NthPoint(i)->easting, -1e-6);
}

TEST(SlopeSurface, DualSlopeKeepsItsGradeWhenMoved) {
  CGeoPoint at(1000, 2000, 50);
  std::unique_ptr<CGeoRoad> road(CGeoRoad::CreateDualSlopeSurface(at, 0.1, 0.05, u"Dual"));
  ASSERT_NE(road, nullptr);
  EXPECT_TRUE(road->IsDualSlope());
  // This is the rise from the given point to either PVI: 122.146 * tan(0.05) = 6.112, so the PVIs
  // stand at 43.888 and 56.112.
  const double half = 122.146 * std::tan(0.05);
  ASSERT_EQ(road->NumberVerticalElements(), 2);
  EXPECT_NEAR(road->VertItems()[0].pviElevation, 50 - half, 1e-9);
  EXPECT_NEAR(road->VertItems()[1].pviElevation, 50 + half, 1e-9);
  CGeoPoint moved(500, 700, 60);
  // Moving returns nothing, so the effect is read from the road. Both PVIs shift with the new
  // elevation, to 53.888 and 66.112, which leaves the grade along the road unchanged.
  road->UpdatePointOnSlopeSurface(moved);
  EXPECT_TRUE(road->IsDualSlope());
  EXPECT_NEAR(road->VertItems()[0].pviElevation, 60 - half, 1e-9);
  EXPECT_NEAR(road->VertItems()[1].pviElevation, 60 + half, 1e-9);
  CGeoRoadIterator it(road.get());
  CGeoPoint there(500, 700, 0);
  EXPECT_NEAR(it.Elevation(there), 60, 1e-6);
  // Only complex surfaces swap their sides.
  EXPECT_FALSE(road->SwapSidesOfSlopeSurface());
}

TEST(SlopeSurface, RecognitionIsExact) {
  CGeoRoad road;
  // The start is 1 mm off the -121.146 of a real slope surface. With the length of 242.292, twice
  // 121.146, the end moves to 121.147 as well.
  road.SetPOBInfo(-121.145, 0, 0, 100, false);
  AddLine(road, 242.292, 1.5707963267948966);
  road.AddVertical(georoad_VertPoint, -121.145, 0, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 121.147, 0, 0, nullptr);
  EXPECT_FALSE(road.Is2DSlope());
}

TEST(SlopeSurface, ComplexSurfaceKeepsWidthsAndDistancesOnly) {
  CGeoTemplate right;
  right.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 3.5));
  right.AddElement(Element(geotemp_Step, 0.5, -0.2));
  right.AddElement(Element(geotemp_SideSlope, 0.5, 0.4, 1.0));
  CGeoPoint at(0, 0, 10);
  // A null left template is allowed and leaves the road with one template. The right one is passed
  // by pointer and rewritten in place.
  std::unique_ptr<CGeoRoad> road(CGeoRoad::CreateComplexSlopeSurface(at, nullptr, &right, u"C"));
  ASSERT_NE(road, nullptr);
  EXPECT_TRUE(road->IsComplexSlope());
  // The caller's own template has changed: the side slope is dropped, the step becomes a
  // horizontal and vertical distance, and the name becomes R. Code that needs the original must
  // keep a copy.
  ASSERT_EQ(right.NumberElements(), 2);
  EXPECT_EQ(right.Name(), u"R");
  EXPECT_EQ(right.NthElementType(0), geotemp_SlopeAndWidth);
  EXPECT_EQ(right.NthElementType(1), geotemp_HorzVert);
  ASSERT_EQ(road->NumberTemplates(), 1);
  // Swapping moves the right template to the left.
  ASSERT_TRUE(road->SwapSidesOfSlopeSurface());
  for (int i = 0; i < road->NumberTemplateApplications(); ++i) {
    CGeoTemplateApplication app;
    road->GetNthTemplateApplication(i, app);
    EXPECT_EQ(app.Side(), geodef_LeftSide);
  }
}

TEST(SlopeSurface, ZeroTemplatesCoverTheMissingSide) {
  CGeoRoad road;
  AddLine(road, 100, 0.0);
  // With no template on either side there is nothing to complete, so the call returns false and
  // adds nothing.
  EXPECT_FALSE(road.AddZeroTemplates());
  EXPECT_EQ(road.NumberTemplates(), 0);
  const CGeoTemplate lane = LaneTemplate();
  road.AddTemplate(&lane);
  // The left side has three applications, but the empty template is expected on the right only at
  // the first and last stations, 0 and 100. The one at 50 has no counterpart.
  for (double s : {0.0, 50.0, 100.0}) road.AddTemplateApplication(u"Lane", s, geodef_LeftSide);
  ASSERT_TRUE(road.AddZeroTemplates());
  EXPECT_EQ(road.NumberTemplates(), 2);
  std::vector<double> right;
  for (int i = 0; i < road.NumberTemplateApplications(); ++i) {
    CGeoTemplateApplication app;
    road.GetNthTemplateApplication(i, app);
    if (app.Side() == geodef_RightSide) {
      // The name must match in this exact mixed spelling.
      EXPECT_EQ(app.TemplateName(), u"zErO_tEmPlAtE_zErO");
      right.push_back(app.Station());
    }
  }
  EXPECT_EQ(right, (std::vector<double>{0, 100}));
}

// Memory that runs out while a slope surface is made, from each allocation on and at each
// allocation alone: the surface is whole, as with memory enough, or null (and nothing is left
// behind), never a road without its line or a PVI.
TEST(SlopeSurface, MemoryRunningOutGivesTheWholeSurfaceOrNull) {
  CGeoTemplate right;
  right.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 3.5));
  // The arguments are made before memory runs short (the name is moved in).
  CGeoTemplate side;
  CString name;
  // Each run uses up its arguments: the name is moved away and the complex surface rewrites its
  // template. Both must be refilled before every call to make, or later runs would start from
  // different input.
  const auto prepare = [&] {
    side = right;
    name = u"A surface named longer than a short string keeps";
  };
  // Only the chosen branch of the conditional is evaluated, so the name is moved just once. Kind 0
  // is simple, 1 dual and 2 complex.
  const auto make = [&](int kind) {
    CGeoPoint at(1000, 2000, 50);
    return std::unique_ptr<CGeoRoad>(kind == 0 ? CGeoRoad::CreateSimpleSlopeSurface(at, 0.1, std::move(name))
                                     : kind == 1
                                         ? CGeoRoad::CreateDualSlopeSurface(at, 0.1, 0.05, std::move(name))
                                         : CGeoRoad::CreateComplexSlopeSurface(at, nullptr, &side, std::move(name)));
  };
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    prepare();
    const std::unique_ptr<CGeoRoad> whole = make(kind);
    ASSERT_NE(whole, nullptr);
    prepare();
    // The count from a run with memory enough bounds the loop below, so that each allocation gets
    // its turn to fail. prepare stays outside the count, as it stays outside the limit.
    const uint64_t total = memlimit::CountAllocations([&] { make(kind); });
    uint64_t nulls = 0;
    // Stopping at the first failure keeps one fault from being reported again for every later
    // allocation.
    for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
      SCOPED_TRACE(at);
      for (const bool once : {false, true}) {
        std::unique_ptr<CGeoRoad> road;
        prepare();
        {
          // The inner block ends the limit before the result is examined, because the comparison
          // and its messages may need memory themselves.
          memlimit::Scope limit(at, once);
          road = make(kind);
        }
        if (!road) {
          // Null is an accepted outcome; any road that does come back must equal the one made
          // without a limit.
          ++nulls;
          continue;
        }
        EXPECT_EQ(road->Is2DSlope(), whole->Is2DSlope());
        ExpectSameRoad(*road, *whole);
      }
    }
    // At least one null shows that the limit really took effect. Without this check the test would
    // also pass if no allocation had ever failed.
    EXPECT_GT(nulls, 0u);
  }
}

} // namespace
