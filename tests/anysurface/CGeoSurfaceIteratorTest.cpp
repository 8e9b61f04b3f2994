// The surface iterator: settings and their passing on, dispatch to the kind's evaluator, the
// tilted-axis and closest-in-section intersections, and the remembered offset.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>
#include <vector>

#include "anysurface/CGeoSurface.h"
#include "anysurface/CGeoSurfaceIterator.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "platform/Registry.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoPlaneIterator.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

using namespace platform;

constexpr const WCHAR *kIteratorKey = u"Software\\Tests\\SurfaceIterator";

// A plane through (N 500, E 500, Z 50) rising `grade` (rise per metre) towards grid north,
// over a square 1000 m across.
CGeoPlane *Plane(double grade) {
  auto *plane = new CGeoPlane;
  if (grade == 0) plane->SetFlatPlane({500, 500, 50});
  else plane->SetSlopingPlane({500, 500, 50}, 0.0, std::atan(grade), 0.0);
  const geo_nee v[4] = {{0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0}};
  plane->SetPerimeter(CGeoPolyLine(v, 4, true));
  return plane;
}

TEST(CGeoSurfaceIterator, FreshIteratorAndDetaching) {
  CGeoSurfaceIterator it;
  EXPECT_EQ(it.SurfaceType(), geosurf_None);
  EXPECT_EQ(it.Surface(), nullptr);
  EXPECT_EQ(it.Child(), nullptr);
  EXPECT_EQ(it.CalculationTolerance(), 0.001);
  EXPECT_EQ(it.ReassessmentInterval(), 0xFFFFFFFFu);
  EXPECT_EQ(it.AdditionalOffset(), 0.0);
  EXPECT_FALSE(it.UsesIsolatedSurfaceRegionOnly());
  CGeoPoint p(500, 500, 0);
  EXPECT_TRUE(geo_is_null(it.Elevation(p)));
  EXPECT_TRUE(geo_is_null(it.FastElevation(p)));
  CGeoPoint result(1, 2, 3);
  double along = 4, across = 5;
  it.Intersection(p, 0.0, result, along, across);
  EXPECT_EQ(result.Northing(), 1);
  EXPECT_EQ(along, 4);
  CGeoPoint p2(600, 600, 0);
  EXPECT_FALSE(it.IntersectionHorizontal(p, p2, result, false, nullptr));

  CGeoSurface holder(Plane(0), geosurf_Plane);
  it.Set(&holder);
  EXPECT_EQ(it.SurfaceType(), geosurf_Plane);
  it.Set(nullptr);
  EXPECT_EQ(it.SurfaceType(), geosurf_None);
  EXPECT_EQ(it.Child(), nullptr);
}

TEST(CGeoSurfaceIterator, PlaneElevationWithTheOffset) {
  CGeoSurface holder(Plane(0.02), geosurf_Plane);
  CGeoSurfaceIterator it;
  it.SetAdditionalOffset(0.3);
  it.Set(&holder);
  ASSERT_NE(it.Child(), nullptr);
  CGeoPoint p(510, 500, 0); // 10 m north of the reference point: 50.2
  EXPECT_NEAR(it.Elevation(p), 50.5, 1e-9);
  EXPECT_NEAR(it.FastElevation(p), 50.5, 1e-9);
  it.SetAdditionalOffset(-0.2);
  EXPECT_NEAR(it.Elevation(p), 50.0, 1e-9);
  CGeoPoint outside(-10, 500, 0);
  EXPECT_TRUE(geo_is_null(it.Elevation(outside)));

  CGeoPoint result;
  double along = 0, across = 0;
  it.Intersection(p, 0.0, result, along, across);
  EXPECT_NEAR(result.Elevation(), 50.0, 1e-9);
  EXPECT_NEAR(along, std::atan(0.02), 1e-9);
  EXPECT_NEAR(across, 0.0, 1e-9);

  // The section along the plane, consolidated: no more than its end points.
  CGeoSection section(geo_nee{100, 500, 0}, geo_nee{200, 500, 0});
  it.Section(section, 0.001);
  ASSERT_GE(section.NumberOfSegments(), 1);
  EXPECT_NEAR(section.Elevation(100), 43.8, 1e-6); // 50 - 300 x 0.02 - 0.2
}

TEST(CGeoSurfaceIterator, TinElevationSlopesAndSections) {
  // Two triangles over the square 0..20 of the plane Z = 10 + 0.1 E + 0.2 N.
  auto *tin = new CGeoTIN;
  const std::vector<geo_nee> corners =
      Corners({{0, 0, 10}, {20, 0, 12}, {20, 20, 16}, {0, 0, 10}, {20, 20, 16}, {0, 20, 14}});
  ASSERT_EQ(tin->CreateTriangles(2, corners.data(), 0.001, nullptr), 1);
  CGeoSurface holder(tin, geosurf_TIN);
  CGeoSurfaceIterator it(&holder, 0.5, 0xFFFFFFFFu, 0.001, true, true);
  auto *evaluator = static_cast<CGeoTINIterator *>(it.Child());
  ASSERT_NE(evaluator, nullptr);
  EXPECT_TRUE(evaluator->IsGradeExtended());
  EXPECT_TRUE(evaluator->UseIsolatedSurfaceRegionOnly());
  it.EnableIsolatedSurfaceRegionOnly(false);
  EXPECT_FALSE(evaluator->UseIsolatedSurfaceRegionOnly());

  CGeoPoint p(5, 15, 0); // N 5, E 15: 10 + 1.5 + 1 = 12.5
  EXPECT_NEAR(it.Elevation(p), 13.0, 1e-9);
  EXPECT_NEAR(it.FastElevation(p), 13.0, 1e-9);
  CGeoPoint result;
  double along = 0, across = 0;
  it.Intersection(p, M_PI / 2, result, along, across); // along east, across south
  EXPECT_NEAR(result.Elevation(), 13.0, 1e-9);
  EXPECT_NEAR(along, std::atan(0.1), 1e-9);
  EXPECT_NEAR(across, std::atan(-0.2), 1e-9);
  CGeoPoint off(50, 50, 0);
  EXPECT_TRUE(geo_is_null(it.Elevation(off)));

  CGeoSection section(geo_nee{10, -5, 0}, geo_nee{10, 25, 0});
  it.Section(section, geo_null);
  EXPECT_GE(section.NumberOfSegments(), 2);
  EXPECT_NEAR(section.Elevation(15), 13.5, 1e-6); // E 10, N 10: 10 + 1 + 2, and the offset

  geo_nee pick{5, 15, 0};
  it.SelectEntity(pick, 0.1);
  EXPECT_EQ(tin->SelectedTriangles().size(), 1u);
}

TEST(CGeoSurfaceIterator, SettingsReachTheEvaluatorOnlyThroughTheSetters) {
  CGeoSurface holder(new CGeoRoad, geosurf_Road);
  CGeoSurfaceIterator it;
  it.SetCalculationTolerance(0.05);
  it.EnableIsolatedSurfaceRegionOnly(true);
  it.EnableExtrapolationBeyondSurfaceExtents(false);
  it.Set(&holder);
  auto *road = static_cast<CGeoRoadIterator *>(it.Child());
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->CalculationTolerance(), 0.0001);
  EXPECT_FALSE(road->UseIsolatedSurfaceRegionOnly());
  // Bound to the holder's road, the evaluator has no extrapolation until the switch is set.
  EXPECT_FALSE(road->IsExtrapolationBeyondRoadExtentsEnabled());
  it.EnableExtrapolationBeyondSurfaceExtents(true);
  EXPECT_TRUE(road->IsExtrapolationBeyondRoadExtentsEnabled());
  it.EnableIsolatedSurfaceRegionOnly(true);
  EXPECT_TRUE(road->UseIsolatedSurfaceRegionOnly());

  CGeoSurfaceIterator all(&holder, 0.7, 250, 0.02, false, true);
  road = static_cast<CGeoRoadIterator *>(all.Child());
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->AdditionalOffset(), 0.7);
  EXPECT_EQ(road->CalculationTolerance(), 0.02);
  EXPECT_FALSE(road->IsExtrapolationBeyondRoadExtentsEnabled());
  EXPECT_TRUE(road->UseIsolatedSurfaceRegionOnly());

  // A copy has an evaluator of its own with the same settings.
  CGeoSurfaceIterator copy(all);
  EXPECT_EQ(copy.Surface(), &holder);
  EXPECT_NE(copy.Child(), all.Child());
  road = static_cast<CGeoRoadIterator *>(copy.Child());
  EXPECT_EQ(road->AdditionalOffset(), 0.7);
  EXPECT_EQ(road->CalculationTolerance(), 0.02);
  EXPECT_EQ(copy.ReassessmentInterval(), 250u);
  EXPECT_TRUE(copy.UsesIsolatedSurfaceRegionOnly());
}

TEST(CGeoSurfaceIterator, TiltedAxisOnAPlane) {
  CGeoSurface holder(Plane(0), geosurf_Plane);
  CGeoSurfaceIterator it(&holder, 0.0, 0xFFFFFFFFu, 0.001, false, false);
  CGeoPoint point(500, 500, 60);
  CGeoPoint result;
  double along = 9, across = 9;
  // Upright: the point below on the plane.
  it.Intersection(point, 0.4, 0.0, 0.0, result, along, across, geosurf_AlongAxis);
  EXPECT_DOUBLE_EQ(result.Northing(), 500);
  EXPECT_DOUBLE_EQ(result.Easting(), 500);
  EXPECT_DOUBLE_EQ(result.Elevation(), 50);
  EXPECT_NEAR(along, 0, 1e-12);

  // Tilted by 0.3 rad: the axis meets the level plane 10 tan(0.3) m away in plan.
  for (auto [tiltX, tiltY] : {std::pair{0.3, 0.0}, std::pair{0.0, 0.3}}) {
    it.Intersection(point, 0.4, tiltX, tiltY, result, along, across, geosurf_AlongAxis);
    EXPECT_NEAR(std::hypot(result.Northing() - 500, result.Easting() - 500), 10 * std::tan(0.3), 1e-3);
    EXPECT_NEAR(result.Elevation(), 50, 1e-12);
  }

  // Unset inputs leave the outputs alone.
  CGeoPoint untouched(1, 2, 3);
  along = across = 7;
  it.Intersection(point, geo_null, 0.0, 0.0, untouched, along, across, geosurf_AlongAxis);
  it.Intersection(point, 0.0, geo_null, 0.0, untouched, along, across, geosurf_AlongAxis);
  it.Intersection(point, geo_null, 0.0, 0.0, untouched, along, across, geosurf_ClosestInSection);
  EXPECT_EQ(untouched.Northing(), 1);
  EXPECT_EQ(untouched.Elevation(), 3);
  EXPECT_EQ(along, 7);
}

TEST(CGeoSurfaceIterator, ClosestInSection) {
  // A plane rising 1 m per metre northwards; from 10 m above it the closest point of the
  // section along north lies 5 m ahead and 5 m up.
  CGeoSurface holder(Plane(1.0), geosurf_Plane);
  CGeoSurfaceIterator it(&holder, 0.0, 0xFFFFFFFFu, 0.001, false, false);
  CGeoPoint point(500, 500, 60);
  CGeoPoint result;
  double along = 0, across = 0;
  it.Intersection(point, 0.0, 0.0, 0.0, result, along, across, geosurf_ClosestInSection);
  EXPECT_NEAR(result.Northing(), 505, 1e-6);
  EXPECT_NEAR(result.Easting(), 500, 1e-6);
  EXPECT_NEAR(result.Elevation(), 55, 1e-6);
  EXPECT_NEAR(along, M_PI / 4, 1e-9);
}

TEST(CGeoSurfaceIterator, OffsetIsRememberedInTheRegistry) {
  RegistrySetInMemory(true);
  auto value = []() {
    HKEY key = nullptr;
    std::vector<BYTE> bytes(64);
    DWORD size = static_cast<DWORD>(bytes.size());
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kIteratorKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::vector<BYTE>{};
    const LONG rc = RegQueryValueExW(key, u"Last surface offset", nullptr, nullptr, bytes.data(), &size);
    RegCloseKey(key);
    bytes.resize(rc == ERROR_SUCCESS ? size : 0);
    return bytes;
  };
  {
    CGeoSurfaceIterator it{CString(kIteratorKey)};
    EXPECT_EQ(it.AdditionalOffset(), 0.0);
    it.SetAdditionalOffset(-1.25); // never attached: stored all the same
  }
  std::vector<BYTE> expected(8);
  uint64_t bits = std::bit_cast<uint64_t>(-1.25);
  for (int i = 0; i < 8; ++i, bits >>= 8) expected[i] = static_cast<BYTE>(bits & 0xFF);
  EXPECT_EQ(value(), expected);
  {
    CGeoSurfaceIterator it{CString(kIteratorKey)};
    EXPECT_EQ(it.AdditionalOffset(), -1.25);
  }
  // A value of another size is not taken.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kIteratorKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const BYTE four[4] = {1, 2, 3, 4};
  RegSetValueExW(key, u"Last surface offset", 0, REG_BINARY, four, 4);
  RegCloseKey(key);
  CGeoSurfaceIterator it{CString(kIteratorKey)};
  EXPECT_EQ(it.AdditionalOffset(), 0.0);
}

TEST(CGeoSurfaceIterator, SettersAndSetOnTwoThreads) {
  // Set on one thread while another changes the settings: the evaluator is never used after
  // it was deleted (the sanitizers watch this).
  CGeoSurface road(new CGeoRoad, geosurf_Road);
  CGeoSurface plane(Plane(0), geosurf_Plane);
  CGeoSurfaceIterator it;
  std::thread attach([&] {
    for (int i = 0; i < 2000; ++i) it.Set(i % 2 ? &road : &plane);
  });
  for (int i = 0; i < 2000; ++i) {
    it.SetCalculationTolerance(0.001 * (i % 7 + 1));
    it.EnableExtrapolationBeyondSurfaceExtents(i % 2);
    it.EnableIsolatedSurfaceRegionOnly(i % 3 == 0);
    it.SetReassessmentInterval(i);
    it.SetAdditionalOffset(i * 0.001);
    geo_nee position{500, 500, 0};
    it.SelectEntity(position, 1.0);
  }
  attach.join();
  it.Reset();
}

} // namespace
