// The road as a surface kind and its evaluator, while roads have no elements: the kind and
// identity behave as for every surface, and every road operation fails cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPointArray.h"
#include "platform/File.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTIN.h"
#include "tests/TempFolder.h"

TEST(CGeoRoad, KindIdentityAndCopy) {
  CGeoRoad road;
  EXPECT_EQ(road.GetSurfaceType(), geosurf_Road);
  EXPECT_EQ(std::u16string(road.GetFileExtension()), u"RWX");
  EXPECT_EQ(road.IsAUsefulSurface(), 0);
  EXPECT_EQ(road.NumberHorizontalElements(), 0);
  EXPECT_FALSE(road.StartPtHorizontal().Ok2DGrid());

  road.SetName(u"Main street");
  road.SetDescription(u"Stage 2");
  road.SetModifiedFlag(1);
  CGeoRoad copy;
  copy = road;
  EXPECT_EQ(copy.Name(), CString(u"Main street"));
  EXPECT_EQ(copy.Description(), CString(u"Stage 2"));
  EXPECT_EQ(copy.IsModified(), 1);
  // The copy's lock is its own: holding the original's does not block it from another thread.
  road.Lock();
  bool entered = false;
  std::thread([&] {
    entered = copy.GetLock().TryEnter();
    if (entered) copy.Unlock();
  }).join();
  road.Unlock();
  EXPECT_TRUE(entered);
}

TEST(CGeoRoad, FileOperationsFailWithoutTouchingTheDisk) {
  TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  const std::string existing = folder.File("existing.rwx");
  WriteAll(existing, "not a road");
  const std::u16string existing16 = folder.WideFile("existing.rwx");
  const std::u16string fresh16 = folder.WideFile("fresh.rwx");

  CGeoRoad road;
  road.SetName(u"Kept");
  georoad_Error error = georoad_NoError;
  EXPECT_EQ(road.Read(existing16.c_str(), &error), 0);
  EXPECT_EQ(error, georoad_BadFile);
  EXPECT_EQ(road.Name(), CString(u"Kept"));

  error = georoad_NoError;
  EXPECT_EQ(road.Write(fresh16.c_str(), &error), 0);
  EXPECT_EQ(error, georoad_CannotCreate);
  EXPECT_FALSE(platform::PathExists(fresh16.c_str()));
  EXPECT_EQ(road.Write(existing16.c_str(), nullptr), 0);
  EXPECT_EQ(std::filesystem::file_size(existing), 10u);
  EXPECT_TRUE(road.FilePath().IsEmpty());

  WCHAR name[33] = u"untouched";
  WCHAR description[65] = u"untouched";
  EXPECT_EQ(georoad_GetInternalName(existing16.c_str(), name, description), 0);
  EXPECT_EQ(std::u16string(name), u"untouched");
}

TEST(CGeoRoad, IsolationFindsNothing) {
  CGeoRoad road;
  EXPECT_FALSE(road.IsolateSurfaceRegion(geo_nee{0, 0, 0}, 0.1, 5, 0, geo_null));
  EXPECT_FALSE(road.SurfaceIsIsolated());
  road.StopSurfaceIsolation();
  EXPECT_FALSE(road.SurfaceIsIsolated());
}

TEST(CGeoRoadIterator, SettingsAndEmptyAnswers) {
  CGeoRoadIterator none;
  EXPECT_EQ(none.Surface(), nullptr);
  EXPECT_EQ(none.AdditionalOffset(), 0.0);
  EXPECT_EQ(none.CalculationTolerance(), 0.0001);
  EXPECT_TRUE(none.IsExtrapolationBeyondRoadExtentsEnabled());
  EXPECT_FALSE(none.UseIsolatedSurfaceRegionOnly());

  CGeoRoad road;
  CGeoRoadIterator it(&road);
  EXPECT_EQ(it.Surface(), &road);
  it.SetAdditionalOffset(0.25);
  it.SetCalculationTolerance(0.01);
  it.EnableExtrapolationBeyondRoadExtents(false);
  it.EnableIsolatedSurfaceRegionOnly(true);
  EXPECT_EQ(it.AdditionalOffset(), 0.25);
  EXPECT_EQ(it.CalculationTolerance(), 0.01);
  EXPECT_FALSE(it.IsExtrapolationBeyondRoadExtentsEnabled());
  EXPECT_TRUE(it.UseIsolatedSurfaceRegionOnly());

  CGeoPoint p(100, 200, 10);
  EXPECT_TRUE(geo_is_null(it.Elevation(p)));
  CGeoPoint result(1, 2, 3);
  double along = 7, across = 8;
  it.Intersection(p, 0.5, result, along, across);
  EXPECT_FALSE(result.Ok2DGrid());
  EXPECT_EQ(along, 7);
  EXPECT_EQ(across, 8);
  CGeoPoint p2(200, 200, 10), p3(5, 5, 5);
  EXPECT_NE(it.IntersectionHorizontal(p, p2, p3, false, nullptr), georoad_HorizFound);
  EXPECT_EQ(p3.Northing(), 5);

  CGeoSection section(geo_nee{0, 0, 0}, geo_nee{0, 10, 0});
  it.Section(section);
  EXPECT_EQ(section.NumberOfSegments(), 0);

  CGeoPointArray points;
  points.push_back(CGeoPoint(1, 1, 1));
  it.GenerateCenterlinePoints(points, 1.0, true, nullptr, nullptr);
  EXPECT_TRUE(points.empty());
}

TEST(CGeoRoadIterator, GenerateTinEmptiesTheTin) {
  CGeoTIN tin;
  const geo_nee pts[3] = {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}};
  ASSERT_EQ(tin.AddPoints(3, pts, nullptr, 0), 1);
  CGeoRoad road;
  CGeoRoadIterator it(&road);
  EXPECT_FALSE(it.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
  EXPECT_EQ(tin.NumberOfPoints(), 0u);
  EXPECT_EQ(it.CalculationTolerance(), 0.005);
  EXPECT_FALSE(it.GenerateTin(nullptr, geo_null, geo_null, 0.005, nullptr, nullptr));
  CGeoRoadIterator unbound;
  ASSERT_EQ(tin.AddPoints(3, pts, nullptr, 0), 1);
  EXPECT_FALSE(unbound.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
  EXPECT_EQ(tin.NumberOfPoints(), 3u);
}
