// Merging, joining and offsetting polylines, and alignments from line-work.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "tests/project/ProjectTestSupport.h"

namespace {


std::vector<std::array<double, 3>> Vertices(CPJXFile &p, uint16_t layer, uint16_t pline) {
  std::vector<std::array<double, 3>> out;
  for (uint16_t v = 0; v < p.PLineVCount(layer, pline); ++v)
    out.push_back({p.PLineNEZ(layer, pline, v).northing, p.PLineNEZ(layer, pline, v).easting, p.PLineBulge(layer, pline, v)});
  return out;
}

void ExpectVertices(CPJXFile &p, uint16_t layer, uint16_t pline, const std::vector<std::array<double, 3>> &expected,
                    double tol = 1e-9) {
  const auto got = Vertices(p, layer, pline);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[i][c], expected[i][c], tol) << i << " " << c;
}

TEST(CPJXFileMerge, TheWorkedExample) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  AddPLine(p, l, {{0, 0, 0}, {10, 0, 0}});
  AddPLine(p, l, {{20, 0, 0}, {10, 0.0004, 0}});
  EXPECT_EQ(p.MergePLines(l, {0, 1}, 0.0001), 0xFFFF);
  EXPECT_EQ(p.NumberOfPLines(l, 1), 2);
  const uint16_t merged = p.MergePLines(l, {0, 1}, 0.001);
  ASSERT_EQ(merged, p.NumberOfPLines(l, 0) - 1);
  ASSERT_EQ(p.NumberOfPLines(l, 1), 1);
  ExpectVertices(p, l, merged, {{0, 0, 0}, {10, 0.0002, 0}, {20, 0, 0}}, 1e-12);
  EXPECT_EQ(p.PLineFlags(l, merged), 0);
}

TEST(CPJXFileMerge, ReversedPolylinesTurnTheirArcs) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  AddPLine(p, l, {{0, 0, 0}, {0, 10, 0}});
  // Starts where the chain starts: goes to the front, reversed.
  AddPLine(p, l, {{0, 0, 0.5}, {-10, -10, 0.25}, {-20, -10, 0}});
  const uint16_t merged = p.MergePLines(l, {0, 1}, 0.001);
  ExpectVertices(p, l, merged, {{-20, -10, -0.25}, {-10, -10, -0.5}, {0, 0, 0}, {0, 10, 0}});
}

TEST(CPJXFileMerge, ListsThatNameNoPolylineAreRefused) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  AddPLine(p, l, {{0, 0, 0}, {10, 0, 0}});
  AddPLine(p, l, {{10, 0, 0}, {20, 0, 0}});
  AddPLine(p, l, {{20, 0, 0}, {30, 0, 0}});
  p.DeletePLine(l, 2);
  for (const std::vector<uint16_t> &list : std::vector<std::vector<uint16_t>>{{0, 0}, {0, 7}, {0, 2}, {}, {0, 1, 2, 3}}) {
    EXPECT_EQ(p.MergePLines(l, list, 0.001), 0xFFFF);
    EXPECT_EQ(p.NumberOfPLines(l, 1), 3);
  }
  EXPECT_EQ(p.MergePLines(5, {0, 1}, 0.001), 0xFFFF);
}

TEST(CPJXFileOffset, StraightLinesAndMitredCorners) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t north = AddPLine(p, l, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  p.OffsetPLine(l, north, 1, 0.5);
  ExpectVertices(p, l, north, {{0, 1, 0}, {10, 1, 0}, {20, 1, 0}});
  EXPECT_DOUBLE_EQ(p.PLineNEZ(l, north, 1).elevation, 0.5);
  p.OffsetPLine(l, north, -2, 0);
  ExpectVertices(p, l, north, {{0, -1, 0}, {10, -1, 0}, {20, -1, 0}});
  // North then east: the right side is the inside of the corner, a mitre at (9, 1) (the lines
  // are met 1e10 m out, which costs some micrometres).
  const uint16_t corner = AddPLine(p, l, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  p.OffsetPLine(l, corner, 1, 0);
  ExpectVertices(p, l, corner, {{0, 1, 0}, {9, 1, 0}, {9, 10, 0}}, 1e-5);
  EXPECT_DOUBLE_EQ(p.PLineMaxEasting(l), 10);
}

// Line-work converted from plan-only points has vertices without elevation: an offset or a move
// keeps them without one, and the others move up from their own elevation.
TEST(CPJXFileOffset, AVertexWithoutElevationKeepsNone) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t mixed = p.CreateNewPLine(l, 1, 0, 0);
  for (const geo_nee &at : {geo_nee{0, 0, 10}, geo_nee{10, 0, geo_null}, geo_nee{20, 0, 12}, geo_nee{20, 10, geo_null}})
    p.AddPLineVertex(l, mixed, at, 0);
  p.OffsetPLine(l, mixed, 1, 0.5);
  p.MovePolyline(l, mixed, 0, 0, 0.25);
  const double expected[] = {10.75, geo_null, 12.75, geo_null};
  for (uint16_t v = 0; v < 4; ++v) {
    const double z = p.PLineNEZ(l, mixed, v).elevation;
    if (geo_is_null(expected[v])) EXPECT_TRUE(geo_is_null(z)) << v << ": " << z;
    else EXPECT_DOUBLE_EQ(z, expected[v]) << v;
  }
}

TEST(CPJXFileOffset, ArcsAreReRadiusedOrStraightened) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  // A clockwise half circle of radius 2 in the middle: offset 3 to the right would turn it
  // inside out, so it becomes straight.
  const uint16_t k = AddPLine(p, l, {{0, -10, 0}, {0, 0, -1}, {0, 4, 0}, {0, 14, 0}});
  p.OffsetPLine(l, k, 3, 0);
  ASSERT_EQ(p.PLineVCount(l, k), 4);
  EXPECT_EQ(p.PLineBulge(l, k, 1), 0);
  // A counter-clockwise quarter circle of radius 10 offset to its right (outwards): radius 11,
  // the same angle.
  const double b = std::tan(M_PI / 8);
  const uint16_t q = AddPLine(p, l, {{0, 0, b}, {10, 10, 0}});
  CGeoArc before;
  ASSERT_TRUE(p.GetPLineBulgeArc(l, q, 0, before));
  p.OffsetPLine(l, q, 1, 0);
  CGeoArc after;
  ASSERT_TRUE(p.GetPLineBulgeArc(l, q, 0, after));
  EXPECT_NEAR(after.Radius(), 11, 1e-9);
  EXPECT_NEAR(p.PLineBulge(l, q, 0), b, 1e-12);
  EXPECT_NEAR(after.CentrePt().Northing(), before.CentrePt().Northing(), 1e-9);
  EXPECT_NEAR(after.CentrePt().Easting(), before.CentrePt().Easting(), 1e-9);
  // Too few vertices: nothing.
  const uint16_t single = AddPLine(p, l, {{0, 0, 0}});
  p.OffsetPLine(l, single, 1, 0);
  EXPECT_EQ(p.PLineNEZ(l, single, 0).easting, 0);
}

// The road's centreline at a station, as its own iterator evaluates it.
geo_nee RoadPoint(CGeoRoad &road, double station) {
  CGeoRoadIterator it(&road);
  CGeoPoint point;
  double azimuth = 0;
  it.CenterlinePoint(station, 0, 0, point, azimuth, nullptr, nullptr);
  return point.Grid();
}

void ExpectNear(const geo_nee &got, const geo_nee &expected, double tol = 1e-6) {
  EXPECT_NEAR(got.northing, expected.northing, tol);
  EXPECT_NEAR(got.easting, expected.easting, tol);
  EXPECT_NEAR(got.elevation, expected.elevation, tol);
}

TEST(CPJXFileAlignments, APolylineOfLinesAndArcsBecomesTheRoadItTraces) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  // (northing, easting, elevation): a half circle of radius 5 turning left from (0,0) to
  // (0,10) (bulge 1), a line 20 north, a repeated vertex (no length) and a line 10 east.
  const uint16_t k = p.CreateNewPLine(l, 1, 0, 0);
  p.AddPLineVertex(l, k, geo_nee{0, 0, 100}, 1);
  p.AddPLineVertex(l, k, geo_nee{0, 10, 101}, 0);
  p.AddPLineVertex(l, k, geo_nee{20, 10, 103}, 0);
  p.AddPLineVertex(l, k, geo_nee{20, 10, 103}, 0);
  p.AddPLineVertex(l, k, geo_nee{20, 20, 104}, 0);
  CGeoRoad road;
  p.ConvertPolylineToRoad(l, k, &road, geo_null);
  EXPECT_EQ(road.StationInterval(), 3.048);
  EXPECT_EQ(road.StartStationHorizontal(), 0);
  ASSERT_EQ(road.NumberHorizontalElements(), 4);
  EXPECT_EQ(road.NthHorizontalType(0), georoad_Arc);
  for (unsigned n : {1u, 2u, 3u}) EXPECT_EQ(road.NthHorizontalType(n), georoad_Line);
  const double half = 5 * M_PI;
  const double stations[] = {0, half, half + 20, half + 20, half + 30};
  for (unsigned n = 0; n < 4; ++n) EXPECT_NEAR(road.HorzElementStartStation(n), stations[n], 1e-9) << n;
  EXPECT_NEAR(road.EndStationHorizontal(), half + 30, 1e-9);
  // One vertical point per vertex; the second at station half + 20 is refused and ignored.
  ASSERT_EQ(road.NumberVerticalElements(), 4);
  const double elevations[] = {100, 101, 103, 104};
  const double vStations[] = {0, half, half + 20, half + 30};
  for (int n = 0; n < 4; ++n) {
    EXPECT_NEAR(road.NthPVIStation(n), vStations[n], 1e-9) << n;
    EXPECT_EQ(road.NthPVIElevation(n), elevations[n]) << n;
  }
  // The centreline passes through every vertex at its station and elevation; the arc's middle
  // lies 5 south of the chord (a left turn heading east starts southwards), at the profile's
  // elevation halfway between 100 and 101.
  ExpectNear(RoadPoint(road, 0), {0, 0, 100});
  ExpectNear(RoadPoint(road, half / 2), {-5, 5, 100.5});
  ExpectNear(RoadPoint(road, half), {0, 10, 101});
  ExpectNear(RoadPoint(road, half + 20), {20, 10, 103});
  ExpectNear(RoadPoint(road, half + 30), {20, 20, 104});

  // A given interval is kept; a closed polyline gets its closing segment.
  p.ClosePLine(l, k);
  CGeoRoad ring;
  p.ConvertPolylineToRoad(l, k, &ring, 10);
  EXPECT_EQ(ring.StationInterval(), 10);
  ASSERT_EQ(ring.NumberHorizontalElements(), 5);
  ExpectNear(RoadPoint(ring, ring.EndStationHorizontal()), {0, 0, 100});
}

TEST(CPJXFileAlignments, RefusedInputsLeaveTheRoadAlone) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t empty = p.CreateNewPLine(l, 1, 0, 0);
  CGeoRoad road;
  p.ConvertPolylineToRoad(l, empty, &road, geo_null);  // no vertices
  p.ConvertPolylineToRoad(l, 7, &road, geo_null);      // no such polyline
  p.ConvertPolylineToRoad(9, 0, &road, geo_null);      // no such layer
  p.ConvertPolylineToRoad(l, empty, nullptr, geo_null); // no road
  EXPECT_EQ(road.NumberHorizontalElements(), 0);
  EXPECT_EQ(road.NumberVerticalElements(), 0);
  EXPECT_FALSE(road.IsModified());
  // Nothing selected: an empty road of the caller's own.
  std::unique_ptr<CGeoRoad> none(p.CreateAlignmentFromSelectedPoints());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->NumberHorizontalElements(), 0);
  EXPECT_EQ(none->NumberVerticalElements(), 0);
}

TEST(CPJXFileAlignments, SelectedPointsGiveLinesThroughThemInSelectionOrder) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  p.AddNEZ(geo_nee{0, 0, 1}, l, 0, 1, 0);
  p.AddNEZ(geo_nee{40, 30, 3}, l, 0, 1, 0);
  p.AddNEZ(geo_nee{0, 30, 2}, l, 0, 1, 0);
  for (uint32_t i : {0u, 2u, 1u}) p.SelectPoint(l, i, pjxfile_CurrentSelection);
  std::unique_ptr<CGeoRoad> road(p.CreateAlignmentFromSelectedPoints());
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(p.NumberOfAlignments(), 0); // the caller's, not the project's
  EXPECT_EQ(road->StationInterval(), 3.048);
  ASSERT_EQ(road->NumberHorizontalElements(), 2);
  ASSERT_EQ(road->NumberVerticalElements(), 3);
  const geo_nee through[] = {{0, 0, 1}, {0, 30, 2}, {40, 30, 3}};
  const double stations[] = {0, 30, 70};
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(road->NthPVIStation(n), stations[n]);
    ExpectNear(RoadPoint(*road, stations[n]), through[n]);
  }
  ExpectNear(RoadPoint(*road, 50), {20, 30, 2.5});
}

TEST(CPJXFileJoin, TheSelectedPolylinesJoinTheFirst) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t first = AddPLine(p, l, {{0, 0, 0.5}, {0, 10, 0}});
  const uint16_t ring = AddPLine(p, l, {{10, 10, 0}, {10, 20, 0}, {20, 20, 0.3}}, true);
  p.SelectPLine(l, first);
  p.SelectPLine(l, ring);
  EXPECT_EQ(p.JoinSelectedPLines(), first);
  ExpectVertices(p, l, first, {{0, 0, 0.5}, {0, 10, 0}, {10, 10, 0}, {10, 20, 0}, {20, 20, 0.3}, {10, 10, 0}});
  EXPECT_EQ(p.PLineFlags(l, ring) & pjxfile_PLineDeleted, pjxfile_PLineDeleted);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  EXPECT_EQ(p.PLineFlags(l, first) & pjxfile_PLineSelected, pjxfile_PLineSelected);
}

} // namespace
