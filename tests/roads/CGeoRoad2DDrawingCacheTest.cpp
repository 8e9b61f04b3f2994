// The road's plan drawing: centreline and key points, station ticks and section lines, vertical
// key points, feature lines, and the segment indexes with their selections.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoad2DDrawingCache.h"
#include "roads/CGeoRoadIterator.h"
#include "tests/roads/RoadFixtures.h"

namespace {

using namespace roadfixtures;

// Reaches 1e9 in each direction, far beyond the roads built here, so a selection made with it
// takes in every segment.
const yaqt::CRect kEverywhere(-1e9, 1e9, 1e9, -1e9);

// Reduces the points to their type numbers in stored order, so one comparison checks kinds, count
// and order together.
std::vector<int> Kinds(const std::vector<CGeoRoad2DStationPt> &points) {
  std::vector<int> kinds;
  for (const CGeoRoad2DStationPt &p : points) kinds.push_back(p.m_type);
  return kinds;
}

// The elements are chosen for their joints: line, arc and spiral meet in different pairings, and
// two lines and two arcs also follow each other directly. The vertical alignment adds one parabola
// between plain points.
TEST(RoadDrawingCache, KeyPointsOfTheAlignment) {
  CGeoRoad road;
  AddLine(road, 100, 0.0);
  AddArc(road, 300, 50, geodef_Right);
  AddLine(road, 50);
  AddLine(road, 50);
  AddEntrySpiral(road, 300, 40, geodef_Right);
  AddArc(road, 300, 30, geodef_Right);
  AddArc(road, 300, 30, geodef_Right);
  AddExitSpiral(road, 300, 40, geodef_Right);
  AddEntrySpiral(road, 200, 40, geodef_Left);
  AddArc(road, 200, 30, geodef_Left);
  AddExitSpiral(road, 200, 40, geodef_Left);
  AddLine(road, 50);
  road.AddVertical(georoad_VertPoint, 0, 10, 0, nullptr);
  road.AddVertical(georoad_VertParabola, 150, 12, 60, nullptr);
  road.AddVertical(georoad_VertPoint, 300, 11, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 500, 13, 0, nullptr);
  CGeoRoad2DDrawingCache cache;
  // The third argument turns on station ticks and section lines, the fourth feature lines. With
  // both off only the centreline and the key points remain, which the last checks of this test
  // confirm.
  cache.Set(&road, 0.01, false, false);
  EXPECT_EQ(Kinds(cache.m_horizontalPoints), (std::vector<int>{0, 1, 2, 4, 3, 8, 7, 9, 6, 8, 9, 5, 10}));
  EXPECT_EQ(cache.m_horizontalPoints.back().m_station, road.EndStationHorizontal());
  // The key points lie on the centreline's vertices.
  const std::vector<CGeoClipPt> &cl = cache.m_lines.at(0).m_points;
  EXPECT_EQ(cache.m_lines[0].m_name, u"CL###");
  EXPECT_EQ(cache.m_lines[0].m_number, 0);
  for (const CGeoRoad2DStationPt &p : cache.m_horizontalPoints) {
    bool onLine = false;
    // Compared without a tolerance: a key point must have exactly the coordinates of a centreline
    // vertex, not merely lie near one.
    for (const CGeoClipPt &v : cl) onLine |= v.m_northing == p.m_position.m_northing && v.m_easting == p.m_position.m_easting;
    EXPECT_TRUE(onLine) << p.m_station;
  }
  // The first and last intersection points have no symbol; the curve has three.
  EXPECT_EQ(Kinds(cache.m_verticalPoints), (std::vector<int>{12, 11, 13, 11}));
  // The parabola of length 60 is centred on station 150, so it starts at 150 - 60 / 2 = 120.
  EXPECT_NEAR(cache.m_verticalPoints[0].m_station, 120, 1e-9);
  EXPECT_TRUE(cache.m_stationTicks.empty());
  EXPECT_TRUE(cache.m_sectionLines.empty());
  EXPECT_EQ(cache.m_lines.size(), 1u);
}

TEST(RoadDrawingCache, StraightsGiveTheirEndsAndCurvesAPointPerChord) {
  CGeoRoad road;
  AddLine(road, 100, 0.0);
  AddArc(road, 100, 10, geodef_Right);
  // The tolerance whose chord step on a radius of 100 is 4 m.
  const double t = (200 - std::sqrt(200.0 * 200.0 - 64)) / 2;
  // The expected stations below rest on this step of 4, so the test stops here if the helper gives
  // another value.
  ASSERT_NEAR(geo_arc_to_chord(100, t), 4, 1e-9);
  CGeoRoad2DDrawingCache cache;
  cache.Set(&road, t, false, false);
  CGeoRoadIterator it(&road);
  std::vector<double> stations;
  for (const CGeoClipPt &p : cache.m_lines.at(0).m_points) {
    CGeoPoint q(p.m_northing, p.m_easting, 0);
    // Drawing points are read as plan coordinates only, so the iterator projects each one back
    // onto the road to find its station.
    stations.push_back(it.Station(q));
  }
  ASSERT_EQ(stations.size(), 5u);
  // The straight gives 0 and 100. The arc, 10 long, goes on in steps of 4 to 104 and 108, and its
  // last, shorter chord ends at 110. The joint at 100 appears once.
  const double expected[] = {0, 100, 104, 108, 110};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(stations[i], expected[i], 1e-6) << i;
  // A tolerance that is not positive leaves the cache empty (and never loops).
  cache.Set(&road, 0, true, true);
  // The cache was filled by the call before, so this also shows that Set drops old content when it
  // is given nothing to draw.
  EXPECT_TRUE(cache.m_lines.empty());
  cache.Set(nullptr, 0.01, true, true);
  EXPECT_TRUE(cache.m_lines.empty());
}

TEST(RoadDrawingCache, TicksAndSectionLines) {
  CGeoRoad road;
  // The road starts at station 35 with a tick interval of 20 and, being 200 long, ends at 235.
  road.SetPOBInfo(35, 0, 0, 20, false);
  AddLine(road, 200, 0.0);
  road.AddVertical(georoad_VertPoint, 35, 10, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 235, 10, 0, nullptr);
  const CGeoTemplate lane = LaneTemplate(), verge = VergeTemplate();
  road.AddTemplate(&lane);
  road.AddTemplate(&verge);
  road.AddTemplateApplication(u"Lane", 50, geodef_RightSide);
  road.AddTemplateApplication(u"Lane", 150, geodef_RightSide);
  road.AddTemplateApplication(u"Verge", 50, geodef_LeftSide);
  road.AddTemplateApplication(u"Verge", 150, geodef_LeftSide);
  CGeoRoad2DDrawingCache cache;
  cache.Set(&road, 0.01, true, false);
  std::vector<double> ticks;
  for (const CGeoRoad2DStationPt &p : cache.m_stationTicks) ticks.push_back(p.m_station);
  // Ticks fall on multiples of 20, not at 20, 40 and so on from the start: the first after 35 is
  // 40, the last before 235 is 220.
  EXPECT_EQ(ticks, (std::vector<double>{40, 60, 80, 100, 120, 140, 160, 180, 200, 220}));
  // Ticks 60 to 140 lie on the templated stretch: a line each side, as wide as the template.
  ASSERT_EQ(cache.m_sectionLines.size(), 10u);
  // Lines come in pairs per tick, left side first: i / 2 is the tick and i % 2 the side. For i = 5
  // that is tick 60 + 20 * 2 = 100, at northing 100 - 35 = 65, on the right with the width of the
  // lane.
  for (size_t i = 0; i < cache.m_sectionLines.size(); ++i) {
    const CGeoRoad2DLine &l = cache.m_sectionLines[i];
    EXPECT_EQ(l.m_name, u"CL###");
    EXPECT_EQ(l.m_side, geodef_BothSides);
    EXPECT_EQ(l.m_color, 0xFFFFFFu);
    ASSERT_EQ(l.m_points.size(), 2u);
    EXPECT_NEAR(l.m_points[0].m_northing, 60 + 20 * (i / 2) - 35, 1e-9);
    const double width = i % 2 ? lane.HOffsetShoulder() : -verge.HOffsetShoulder();
    // The road runs straight north, so the offset shows up purely as a difference in easting,
    // negative on the left.
    EXPECT_NEAR(l.m_points[1].m_easting - l.m_points[0].m_easting, width, 1e-9);
  }

  // A negative start checks the rounding: the first multiple of 20 above -35 is -20. Truncating
  // the division and then adding one step, which gives 40 for a start of 35, would give 0 here.
  road.SetPOBInfo(-35, 0, 0, 20, false);
  cache.Set(&road, 0.01, true, false);
  ASSERT_FALSE(cache.m_stationTicks.empty());
  EXPECT_EQ(cache.m_stationTicks[0].m_station, -20);
}

TEST(RoadDrawingCache, FeatureLinesSelectionsAndCopies) {
  CGeoRoad road;
  FullRoad(road);
  // Held by pointer so that the source can be destroyed before its copy is used.
  auto cache = std::make_unique<CGeoRoad2DDrawingCache>();
  cache->Set(&road, 0.01, true, true);
  std::set<int> numbers;
  for (size_t i = 1; i < cache->m_lines.size(); ++i) {
    const CGeoRoad2DLine &l = cache->m_lines[i];
    EXPECT_GE(l.m_points.size(), 2u);
    EXPECT_EQ(l.m_color, 0xFFFFu);
    // The sign of the number gives the side: negative is left, positive right.
    EXPECT_EQ(l.m_side, l.m_number < 0 ? geodef_LeftSide : geodef_RightSide);
    numbers.insert(l.m_number);
    if (l.m_number == 3) {
      EXPECT_EQ(l.m_name, u"Verge");
    }
    // On the left the sections between "Lane" and "Verge" carry the elements of both, the step
    // of "Verge" third.
    if (l.m_number == -3) {
      EXPECT_TRUE(l.m_name == u"Verge" || l.m_name == u"Step") << l.m_name.ToUtf8();
    }
  }
  EXPECT_TRUE(numbers.count(-3) && numbers.count(3) && numbers.count(1) && numbers.count(-1));
  // Every feature point lies at its element's offset from the centreline.
  CGeoRoadIterator it(&road);
  for (size_t i = 1; i < cache->m_lines.size(); ++i)
    for (const CGeoClipPt &p : cache->m_lines[i].m_points) {
      CGeoPoint q(p.m_northing, p.m_easting, 0);
      double station, offset, dz, azimuth, grade;
      it.CenterlineDeltas(q, station, offset, dz, azimuth, grade, nullptr);
      // Only the side is compared: a point left of the centreline has a negative offset, which
      // must agree with the sign of its line's number.
      EXPECT_EQ(offset < 0, cache->m_lines[i].m_number < 0);
    }

  EXPECT_TRUE(cache->UpdateFeatureSelection(kEverywhere, 0, false));
  size_t segments = 0;
  // A line of n points has n - 1 segments; the centreline's segments are counted too, since they
  // can be selected as well.
  for (const CGeoRoad2DLine &l : cache->m_lines) segments += l.m_points.size() - 1;
  EXPECT_EQ(cache->m_lineSelection.size(), segments);
  const yaqt::CRect nowhere(1e8, 1e8 + 1, 1e8 + 1, 1e8);
  // With the last argument false, a rectangle that hits nothing returns false and leaves the
  // earlier selection as it was. The same rectangle with true, below, empties the selection and
  // returns true.
  EXPECT_FALSE(cache->UpdateFeatureSelection(nowhere, 0, false));
  EXPECT_EQ(cache->m_lineSelection.size(), segments);
  EXPECT_TRUE(cache->UpdateFeatureSelection(nowhere, 0, true));
  EXPECT_EQ(cache->m_lineSelection.size(), 0u);
  EXPECT_TRUE(cache->UpdateSectionSelection(kEverywhere, 0, false));
  // Each section line has just two points, so there is one selected segment per line.
  EXPECT_EQ(cache->m_sectionSelection.size(), cache->m_sectionLines.size());

  // A copy keeps its own indexes over its own lines when the source is gone.
  CGeoRoad2DDrawingCache copy(*cache);
  // Saved before the reset, because the source's lines are gone afterwards.
  const size_t lines = cache->m_lines.size();
  cache.reset();
  ASSERT_EQ(copy.m_lines.size(), lines);
  EXPECT_TRUE(copy.UpdateFeatureSelection(kEverywhere, 0, false));
  EXPECT_EQ(copy.m_lineSelection.size(), segments);
  for (const CGeoRoadEdge *edge : copy.m_lineSelection) {
    // Each selected edge must point into the copy's own line array. Edges copied over with their
    // old pointers would refer to the destroyed source and fall outside this range.
    EXPECT_GE(edge->road(), copy.m_lines.data());
    EXPECT_LT(edge->road(), copy.m_lines.data() + copy.m_lines.size());
  }
  // The iterator's own cache is emptied when it is bound.
  CGeoRoadIterator bound(&road);
  bound.DrawingCache() = copy;
  EXPECT_EQ(bound.DrawingCache().m_lines.size(), lines);
  // Binding again, even to the same road, empties the drawing, so a cache must be assigned after
  // Set, not before.
  bound.Set(&road);
  EXPECT_TRUE(bound.DrawingCache().m_lines.empty());
}

TEST(RoadDrawingCache, FeatureLinesBreakAtAKink) {
  CGeoRoad road;
  AddLine(road, 100, 0.0);
  // The second line starts where the first ends but heads off at 0.3 instead of 0, with no arc
  // between, so the kink is at station 100. Lines offset to the left, the outer side, leave a gap
  // there.
  CGeoLine turned(road.EndPtHorizontal(), 0.3, 100, 0);
  road.AddHorizontal(georoad_Line, &turned);
  road.AddVertical(georoad_VertPoint, 0, 10, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 200, 10, 0, nullptr);
  CGeoTemplate t;
  t.SetName(u"T");
  t.AddElement(Element(geotemp_SlopeAndWidth, 0, 4, 0, u"Edge"));
  road.AddTemplate(&t);
  road.AddTemplateApplication(u"T", 0, geodef_LeftSide);
  // The template is applied at both ends of the road, so a break in the middle comes from the kink
  // and not from the end of a template.
  road.AddTemplateApplication(u"T", 200, geodef_LeftSide);
  CGeoRoad2DDrawingCache cache;
  const double tol = 0.01;
  cache.Set(&road, tol, false, true);
  CGeoRoadIterator it(&road);
  it.ForceStationReassessment(0);
  // On the outside of the bend: no feature line covers the stretch from the kink to 2 tolerances after it.
  for (size_t i = 1; i < cache.m_lines.size(); ++i) {
    const std::vector<CGeoClipPt> &pts = cache.m_lines[i].m_points;
    CGeoPoint a(pts.front().m_northing, pts.front().m_easting, 0), b(pts.back().m_northing, pts.back().m_easting, 0);
    const double sa = it.Station(a), sb = it.Station(b);
    // Fails for a line that starts before 100 + tol and ends after it. Runs of 0 to 100 or 100.02
    // to 200 pass; one of 0 to 200 does not. The first point is taken as the start, so the points
    // must run with rising station.
    EXPECT_FALSE(sa < 100 + tol && sb > 100 + tol) << sa << " " << sb;
  }
  // The centreline and at least one feature line on each side of the kink. An unbroken edge would
  // give only 2, and with no feature lines the loop above would check nothing.
  EXPECT_GE(cache.m_lines.size(), 3u);
}

} // namespace
