// The road's design surface (templates along the road, elevations, sections) and its centreline
// points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"
#include "tests/roads/RoadFixtures.h"

namespace {

using namespace roadfixtures;

// A straight road due north from (0, 0), 200 m, level at 100; "Narrow" (one 3 m lane) at 0 and
// "Wide" (one 5 m lane) at 100 on the left, "Lane" on the right at 0 and 200.
class StraightRoad : public ::testing::Test {
protected:
  void SetUp() override {
    AddLine(road, 200, 0.0);
    road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
    road.AddVertical(georoad_VertPoint, 200, 100, 0, nullptr);
    CGeoTemplate narrow, wide;
    narrow.SetName(u"Narrow");
    narrow.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 3.0, 0, u"EdgeA"));
    wide.SetName(u"Wide");
    wide.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 5.0, 0, u"EdgeA"));
    const CGeoTemplate lane = LaneTemplate();
    road.AddTemplate(&narrow);
    road.AddTemplate(&wide);
    road.AddTemplate(&lane);
    road.AddTemplateApplication(u"Narrow", 0, geodef_LeftSide);
    road.AddTemplateApplication(u"Wide", 100, geodef_LeftSide);
    road.AddTemplateApplication(u"Lane", 0, geodef_RightSide);
    road.AddTemplateApplication(u"Lane", 200, geodef_RightSide);
  }
  CGeoRoad road;
};

TEST_F(StraightRoad, TemplatesAlongTheRoad) {
  CGeoRoadIterator it(&road);
  CGeoTemplate t;
  it.CalcTemplate(geodef_LeftSide, 0, &t);
  EXPECT_EQ(t.Name(), u"Narrow");
  EXPECT_NEAR(t.HOffsetShoulder(), 3.0, 1e-9);
  it.CalcTemplate(geodef_LeftSide, 50, &t);
  EXPECT_EQ(t.Name(), u"Narrow");
  EXPECT_NEAR(t.HOffsetShoulder(), 4.0, 1e-9);
  it.CalcTemplate(geodef_LeftSide, 100, &t);
  EXPECT_NEAR(t.HOffsetShoulder(), 5.0, 1e-9);
  // After the last application: the last template only while extrapolating.
  it.CalcTemplate(geodef_LeftSide, 101, &t);
  EXPECT_EQ(t.Name(), u"Wide");
  it.EnableExtrapolationBeyondRoadExtents(false);
  it.CalcTemplate(geodef_LeftSide, 101, &t);
  EXPECT_EQ(t.Name(), u"");
  EXPECT_EQ(t.NumberElements(), 0);
  it.CalcTemplate(geodef_LeftSide, -1, &t);
  EXPECT_EQ(t.NumberElements(), 0);
  it.EnableExtrapolationBeyondRoadExtents(true);

  std::vector<CGeoTemplate> all;
  it.CalcTemplates(geodef_LeftSide, 50, &all);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_NEAR(all[0].HOffsetShoulder(), 4.0, 1e-9);
  // Stations out of order and back again: the cursor follows.
  it.CalcTemplate(geodef_LeftSide, 20, &t);
  EXPECT_NEAR(t.HOffsetShoulder(), 3.4, 1e-9);
  // A change of the road's applications is seen at once.
  road.AddTemplateApplication(u"Narrow", 200, geodef_LeftSide);
  it.CalcTemplate(geodef_LeftSide, 150, &t);
  EXPECT_NEAR(t.HOffsetShoulder(), 4.0, 1e-9);
}

TEST_F(StraightRoad, ElevationsOnTheTemplates) {
  CGeoRoadIterator it(&road);
  // Left at 50: a 4 m lane falling 2 %.
  const double fall = 2 * std::tan(-0.02);
  CGeoPoint left(50, -2, 100);
  EXPECT_NEAR(it.Elevation(left), 100 + fall, 1e-9);
  CGeoPoint right(50, 2, 0);
  EXPECT_NEAR(it.Elevation(right), 100 + fall, 1e-9);
  it.SetAdditionalOffset(0.5);
  EXPECT_NEAR(it.Elevation(right), 100.5 + fall, 1e-9);
  it.SetAdditionalOffset(0);
  // Beyond the verge, on the side slope: cut above the end, fill below; none while excluded.
  CGeoTemplate lane;
  it.CalcTemplate(geodef_RightSide, 50, &lane);
  // Past the 1 m ditch at the foot of the cut slope.
  CGeoPoint slope(50, lane.HOffsetShoulder() + 2, 200);
  EXPECT_NEAR(it.Elevation(slope), 100 + lane.VOffsetShoulder() + std::tan(0.5), 1e-9);
  CGeoPoint low(50, lane.HOffsetShoulder() + 2, 0);
  EXPECT_NEAR(it.Elevation(low), 100 + lane.VOffsetShoulder() - 2 * std::tan(0.4), 1e-9);
  it.ExcludeSideSlopes(true);
  EXPECT_TRUE(geo_is_null(it.Elevation(slope)));
  it.ExcludeSideSlopes(false);
  // Off the left side's template: no elevation.
  CGeoPoint off(50, -10, 100);
  EXPECT_TRUE(geo_is_null(it.Elevation(off)));

  CGeoPoint design;
  double along = 0, across = 0;
  it.Intersection(right, geo_null, design, along, across);
  EXPECT_TRUE(geo_is_null(along));
  EXPECT_TRUE(geo_is_null(across));
  it.Intersection(right, 0.0, design, along, across);
  EXPECT_NEAR(along, 0, 1e-9);
  EXPECT_NEAR(across, -0.02, 1e-9);
}

TEST_F(StraightRoad, SectionsListTheFeaturePointsInOrder) {
  CGeoRoadIterator it(&road);
  auto codes = [](const CGeoSection &s) {
    std::vector<int32_t> c;
    for (int i = 0; i < s.NumberOfSegments(); ++i)
      if (s.NthUserDWORD(i) != 0x10000000u) c.push_back(static_cast<int32_t>(s.NthUserDWORD(i)));
    return c;
  };
  CGeoPoint west(50, -30, 0), east(50, 30, 0);
  CGeoSection section(west, east);
  it.Section(section);
  EXPECT_EQ(codes(section), (std::vector<int32_t>{-1, 0, 1, 2, 3}));
  for (int i = 0; i + 1 < section.NumberOfSegments(); ++i)
    EXPECT_LE(section.NthStation(i), section.NthStation(i + 1));
  EXPECT_NEAR(section.NthStation(0), 26, 1e-6);
  EXPECT_EQ(std::u16string(section.NthName(1)), u"CL###");
  EXPECT_NEAR(section.NthElevation(1), 100, 1e-9);

  CGeoSection back(east, west);
  it.Section(back);
  EXPECT_EQ(codes(back), (std::vector<int32_t>{3, 2, 1, 0, -1}));
  // 30 degrees off the perpendicular: the same features where the line crosses the elements'
  // outer edges; the curb, a marker without extent, has no edge to cross.
  const double d = 30 * std::tan(geo_pi / 6);
  CGeoPoint sw(50 - d, -30, 0), ne(50 + d, 30, 0);
  CGeoSection skew(sw, ne);
  it.Section(skew);
  EXPECT_EQ(codes(skew), (std::vector<int32_t>{-1, 0, 1, 3}));
  EXPECT_EQ(std::u16string(skew.NthName(3)), u"Verge");
}

// Left templates of differing elements at 0, 100, 200 and 300 ("Kerb" and "Ditch" have no
// partner in the template before or after them): at an application's station the road gives
// that application's own template, and every station gives the same template and design
// elevations whatever was asked before, in rising, falling and random order, as a fresh
// iterator gives them.
TEST(RoadTemplates, SameAnswerWhateverWasAskedBefore) {
  CGeoRoad road;
  AddLine(road, 300, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 300, 103, 0, nullptr);
  const struct {
    const char16_t *name;
    double station;
    std::vector<rwxdef_TemplateElement> elements;
  } applications[] = {
      {u"T0", 0, {Element(geotemp_HorzVert, 3.0, -0.06, 0, u"EP"), Element(geotemp_HorzVert, 1.0, -0.05, 0, u"SH")}},
      {u"T1",
       100,
       {Element(geotemp_HorzVert, 3.5, -0.07, 0, u"EP"), Element(geotemp_HorzVert, 0.5, 0.15, 0, u"Kerb"),
        Element(geotemp_HorzVert, 1.0, -0.05, 0, u"SH")}},
      {u"T2",
       200,
       {Element(geotemp_HorzVert, 4.0, -0.08, 0, u"EP"), Element(geotemp_HorzVert, 1.5, -0.1, 0, u"SH"),
        Element(geotemp_HorzVert, 2.0, -1.0, 0, u"Ditch")}},
      {u"T3", 300, {Element(geotemp_HorzVert, 3.0, -0.06, 0, u"EP"), Element(geotemp_HorzVert, 1.0, -0.05, 0, u"SH")}},
  };
  std::vector<double> stations;
  for (const auto &a : applications) {
    CGeoTemplate t;
    t.SetName(a.name);
    for (const rwxdef_TemplateElement &e : a.elements) t.AddElement(e);
    road.AddTemplate(&t);
    road.AddTemplateApplication(a.name, a.station, geodef_LeftSide);
    // At the station, just before and just after it (within the tolerance of 0.0001), and
    // between it and the next.
    for (double d : {0.0, -0.00005, 0.00005, 25.0, 50.0, 99.99})
      if (a.station + d >= 0 && a.station + d <= 300) stations.push_back(a.station + d);
  }
  std::sort(stations.begin(), stations.end());

  struct Answer {
    CGeoTemplate t;
    std::vector<double> elevations;
  };
  auto ask = [](CGeoRoadIterator &it, double station) {
    Answer a;
    it.CalcTemplate(geodef_LeftSide, station, &a.t);
    for (double offset : {1.0, 3.75, 4.5, 5.5, 6.0}) {
      CGeoPoint p(station, -offset, 100);
      a.elevations.push_back(it.Elevation(p));
    }
    return a;
  };
  auto expectSame = [](const Answer &a, const Answer &b) {
    EXPECT_EQ(a.t.Name().ToUtf8(), b.t.Name().ToUtf8());
    ASSERT_EQ(a.t.NumberElements(), b.t.NumberElements());
    for (int i = 0; i < a.t.NumberElements(); ++i) {
      CString an, bn;
      a.t.GetElementFeatureName(i, an);
      b.t.GetElementFeatureName(i, bn);
      EXPECT_EQ(an.ToUtf8(), bn.ToUtf8());
      EXPECT_NEAR(a.t.ElementHOffsetCL(i), b.t.ElementHOffsetCL(i), 1e-9);
      EXPECT_NEAR(a.t.ElementVOffsetCL(i), b.t.ElementVOffsetCL(i), 1e-9);
    }
    for (size_t k = 0; k < a.elevations.size(); ++k)
      if (geo_is_null(a.elevations[k]) || geo_is_null(b.elevations[k])) EXPECT_EQ(a.elevations[k], b.elevations[k]);
      else EXPECT_NEAR(a.elevations[k], b.elevations[k], 1e-9);
  };

  std::map<double, Answer> fresh;
  for (double s : stations) {
    CGeoRoadIterator it(&road);
    fresh[s] = ask(it, s);
  }
  // At (and within the tolerance of) each application's station: its own template.
  for (const auto &a : applications)
    for (double d : {0.0, -0.00005, 0.00005}) {
      if (!fresh.count(a.station + d)) continue;
      SCOPED_TRACE(a.station + d);
      Answer own;
      road.GetNthTemplate(road.GetTemplateIndex(a.name), &own.t);
      own.elevations = fresh[a.station + d].elevations;
      expectSame(fresh[a.station + d], own);
    }

  std::vector<double> rising = stations, falling(stations.rbegin(), stations.rend()), shuffled = stations;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(56));
  for (const auto &[what, order] : {std::pair{"rising", rising}, std::pair{"falling", falling},
                                     std::pair{"random", shuffled}}) {
    SCOPED_TRACE(what);
    CGeoRoadIterator it(&road);
    for (double s : order) {
      SCOPED_TRACE(s);
      expectSame(ask(it, s), fresh[s]);
    }
  }
}

// A corridor whose cut section carries a ditch its fill sections do not, built as the design
// conversion builds its templates (a step at the centre line, then distances, each point named
// by its code or, uncoded, by its index): due north from (0, 0), 40 m, the profile 100 rising
// 1 %; at 0 and 40 the fill (ETW 3.5, Hinge 5, Daylight 9), at 20 the cut (ETW 3.5, an uncoded
// point at 5, Ditch_In 6 and Ditch_Out 6.5 half a metre deep, Hinge_Cut 7, Daylight 9), both
// sides alike. Heights are above the profile.
struct SectionPoint {
  const char16_t *code;
  double offset, height;
};
const std::vector<SectionPoint> kFill = {{u"ETW", 3.5, -0.07}, {u"Hinge", 5, -0.15}, {u"Daylight", 9, -2.15}};
const std::vector<SectionPoint> kCut = {{u"ETW", 3.5, -0.07},      {nullptr, 5, -0.15},
                                        {u"Ditch_In", 6, -0.65},   {u"Ditch_Out", 6.5, -0.65},
                                        {u"Hinge_Cut", 7, -0.4},   {u"Daylight", 9, 0.6}};
double DitchProfile(double station) { return 100 + 0.01 * station; }

void DitchRoad(CGeoRoad &road) {
  AddLine(road, 40, 0.0);
  road.AddVertical(georoad_VertPoint, 0, DitchProfile(0), 0, nullptr);
  road.AddVertical(georoad_VertPoint, 40, DitchProfile(40), 0, nullptr);
  for (const auto &[name, points] : {std::pair{u"Fill", kFill}, std::pair{u"Cut", kCut}})
    for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
      CGeoTemplate t;
      t.SetName(CString(name) + (side == geodef_LeftSide ? u"L" : u"R"));
      t.AddElement(Element(geotemp_Step, 0, 0, 0, u"CL"));
      double h = 0, v = 0;
      for (size_t j = 0; j < points.size(); ++j) {
        const SectionPoint &p = points[j];
        const CString index = CString::FromUtf8(std::to_string(side == geodef_LeftSide ? -int(j + 2) : int(j + 1)));
        t.AddElement(Element(geotemp_HorzVert, p.offset - h, p.height - v, 0, p.code ? p.code : index.GetString()));
        h = p.offset;
        v = p.height;
      }
      road.AddTemplate(&t);
    }
  for (const auto &[name, station] : {std::pair{u"Fill", 0.0}, std::pair{u"Cut", 20.0}, std::pair{u"Fill", 40.0}}) {
    road.AddTemplateApplication(CString(name) + u"L", station, geodef_LeftSide);
    road.AddTemplateApplication(CString(name) + u"R", station, geodef_RightSide);
  }
}

// The section's own outline at its station, and between two sections each point on the straight
// line between its places in them (a ditch point that one has grows from the place as far along
// the other's outline): no step at a section, whatever was asked before.
TEST(RoadTemplates, APointOnlyOneSectionHasGrowsOutOfTheOther) {
  CGeoRoad road;
  DitchRoad(road);
  std::vector<double> offsets;
  for (int k = -180; k <= 180; ++k) offsets.push_back(0.05 * k);
  struct Query {
    double station, offset;
  };
  std::vector<Query> queries;
  for (double s : {0.0, 20.0, 40.0})
    for (double d : {-0.0005, 0.0, 0.0005})
      if (s + d >= 0 && s + d <= 40)
        for (double o : offsets) queries.push_back({s + d, o});
  for (double o : {6.25, -6.25, 8.0, 9.0}) queries.push_back({10, o});
  auto key = [](const Query &q) { return std::pair{q.station, q.offset}; };
  std::map<std::pair<double, double>, double> fresh;
  for (const Query &q : queries) {
    CGeoRoadIterator it(&road);
    CGeoPoint p(q.station, q.offset, 0);
    fresh[key(q)] = it.Elevation(p);
  }
  auto z = [&fresh](double station, double offset) { return fresh.at({station, offset}); };

  // At each section its own outline, and within 1 cm of it 0.5 mm before and after.
  auto outline = [](const std::vector<SectionPoint> &points, double offset) {
    double h = 0, v = 0, o = std::fabs(offset);
    for (const SectionPoint &p : points) {
      if (o <= p.offset) return v + (o - h) / (p.offset - h) * (p.height - v);
      h = p.offset;
      v = p.height;
    }
    return geo_null;
  };
  for (double s : {0.0, 20.0, 40.0})
    for (double o : offsets) {
      SCOPED_TRACE(std::to_string(s) + " " + std::to_string(o));
      const double at = z(s, o);
      ASSERT_FALSE(geo_is_null(at));
      EXPECT_NEAR(at, DitchProfile(s) + outline(s == 20 ? kCut : kFill, o), 1e-9);
      for (double d : {-0.0005, 0.0005})
        if (s + d >= 0 && s + d <= 40) {
          EXPECT_NEAR(z(s + d, o), at, 0.01);
        }
    }
  // Half way from the fill to the cut each ditch point lies half way between its place in the
  // cut and the place as far along the fill's slope from the hinge (5, -0.15) to the daylight
  // (9, -2.15) as it lies along the cut's outline from its point at 5 to the daylight (lengths
  // sqrt 1.25, 0.5, sqrt 0.3125 and sqrt 5): Ditch_In at 0.253343 of the way, (6.006687,
  // -0.653343); Ditch_Out at 0.366642, (6.483284, -0.766642); Hinge_Cut at 0.493313, (6.986627,
  // -0.768313); the daylight at (9, -0.775). At 6.25 between the ditch's two points, at 8
  // between the hinge and the daylight.
  for (double side : {-1.0, 1.0}) EXPECT_NEAR(z(10, side * 6.25), DitchProfile(10) - 0.711185, 1e-6);
  EXPECT_NEAR(z(10, 8.0), DitchProfile(10) - 0.771679, 1e-6);
  EXPECT_NEAR(z(10, 9.0), DitchProfile(10) - 0.775, 1e-9);

  std::vector<Query> rising = queries;
  std::stable_sort(rising.begin(), rising.end(), [](const Query &a, const Query &b) { return a.station < b.station; });
  std::vector<Query> falling(rising.rbegin(), rising.rend()), shuffled = queries;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(62));
  for (const auto &[what, order] : {std::pair{"rising", rising}, std::pair{"falling", falling},
                                     std::pair{"random", shuffled}}) {
    SCOPED_TRACE(what);
    CGeoRoadIterator it(&road);
    for (const Query &q : order) {
      CGeoPoint p(q.station, q.offset, 0);
      EXPECT_EQ(it.Elevation(p), fresh[key(q)]) << q.station << " " << q.offset;
    }
  }
}

// The TIN of that road: every point on the road, and the chain of each ditch point starting
// from its place on the fill's outline (see above) at 0 and 40 and reaching the ditch at 20.
TEST(RoadTemplates, TinOfAPointOnlyOneSectionHas) {
  CGeoRoad road;
  DitchRoad(road);
  CGeoRoadIterator it(&road);
  CGeoTIN tin;
  ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.001, nullptr, nullptr));
  CGeoRoadIterator fresh(&road);
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    const geotin_Point &p = *tin.NthPoint(i);
    CGeoPoint at(p.northing, p.easting, 0);
    EXPECT_NEAR(p.elevation, fresh.Elevation(at), 1e-6) << p.northing << " " << p.easting;
  }
  auto has = [&tin](double station, double offset, double height) {
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
      const geotin_Point &p = *tin.NthPoint(i);
      if (std::fabs(p.northing - station) < 1e-6 && std::fabs(p.easting - offset) < 1e-5 &&
          std::fabs(p.elevation - DitchProfile(station) - height) < 1e-5)
        return true;
    }
    return false;
  };
  for (double side : {-1.0, 1.0})
    for (const auto &[station, offset, height] :
         {std::tuple{0.0, 6.013373, -0.656687}, std::tuple{0.0, 6.466567, -0.883284},
          std::tuple{0.0, 6.973254, -1.136627}, std::tuple{40.0, 6.013373, -0.656687}, std::tuple{20.0, 6.0, -0.65},
          std::tuple{20.0, 6.5, -0.65}, std::tuple{20.0, 7.0, -0.4}})
      EXPECT_TRUE(has(station, side * offset, height)) << station << " " << side * offset;
}

TEST(CenterlinePoints, ElementEndsAndChordsOnCurves) {
  CGeoRoad line;
  AddLine(line, 100, 0.0);
  CGeoRoadIterator it(&line);
  std::vector<geo_nee> points;
  it.GenerateCenterlinePoints(points, 0.02, false, nullptr, nullptr);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[1].northing, 100, 1e-9);

  CGeoRoad arc;
  AddArc(arc, 100, 50, geodef_Right, 0.0);
  it.Set(&arc);
  it.GenerateCenterlinePoints(points, 0.02, false, nullptr, nullptr);
  const double c = geo_arc_to_chord(100, 0.02);
  const size_t inner = static_cast<size_t>(std::ceil(50 / c)) - 1;
  ASSERT_EQ(points.size(), inner + 2);
  // Every chord stays within the tolerance of the arc (centre 100 m east of the start).
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const double n = (points[i].northing + points[i + 1].northing) / 2;
    const double e = (points[i].easting + points[i + 1].easting) / 2;
    EXPECT_LE(100 - std::hypot(n, e - 100), 0.02 + 1e-9);
  }
  EXPECT_EQ(it.CenterlinePoints().size(), points.size());
}

TEST(CenterlinePoints, VerticalCurvesAddTheirStationsInOrder) {
  CGeoRoad road;
  AddLine(road, 300, 0.0);
  road.AddVertical(georoad_VertPoint, -50, 10, 0, nullptr);
  road.AddVertical(georoad_VertParabola, 150, 14, 100, nullptr);
  road.AddVertical(georoad_VertPoint, 350, 10, 0, nullptr);
  CGeoRoadIterator it(&road);
  std::vector<geo_nee> points;
  std::vector<double> progress;
  auto record = [](void *user, double p) {
    static_cast<std::vector<double> *>(user)->push_back(p);
    return 1;
  };
  it.GenerateCenterlinePoints(points, 0.02, true, record, &progress);
  ASSERT_GT(points.size(), 4u);
  EXPECT_NEAR(points.front().northing, 0, 1e-9);
  EXPECT_NEAR(points.back().northing, 300, 1e-9);
  for (size_t i = 0; i + 1 < points.size(); ++i) EXPECT_LE(points[i].northing, points[i + 1].northing);
  int onCurve = 0;
  for (const geo_nee &p : points) onCurve += p.northing >= 100 && p.northing <= 200;
  EXPECT_GT(onCurve, 2);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
}

TEST(CenterlinePoints, PolygonsAcrossTheCentreline) {
  CGeoRoad road;
  AddLine(road, 100, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 10, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 100, 10, 0, nullptr);
  CGeoRoadIterator it(&road);
  // A rectangle across the road: its south edge 1 m above, its north edge 3 m above.
  std::vector<geo_nee> across = {{40, -5, 11}, {40, 5, 11}, {60, 5, 13}, {60, -5, 13}};
  CGeoPolyLine rectangle(across, true);
  double dz = 0;
  EXPECT_TRUE(it.CenterlineWithinPoly(rectangle, &dz));
  EXPECT_NEAR(dz, 1, 1e-9);
  std::vector<geo_nee> beside = {{40, 2, 11}, {40, 5, 11}, {60, 5, 13}, {60, 2, 13}};
  CGeoPolyLine aside(beside, true);
  EXPECT_FALSE(it.CenterlineWithinPoly(aside, &dz));
  EXPECT_TRUE(geo_is_null(dz));
}

} // namespace
