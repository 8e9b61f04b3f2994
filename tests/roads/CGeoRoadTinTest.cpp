// The TIN made from a road: the shared roads that once ended the process in the mesh
// generator, and the road it follows, the applied template's own at every section; random roads
// with sections at different stations on the two sides and vertical faces; both builders
// against the road's own elevation where the sections agree, where they differ and where a
// template marks points off its surface; GenerateTin around alignment kinks and where one side
// starts after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/CGeoPoint.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "roads/CGeoTemplate.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"
#include "tests/roads/RandomRoads.h"
#include "tests/roads/RoadFixtures.h"
#include "tests/roads/TemplateOutlines.h"

namespace {

using namespace roadfixtures;

// How far a TIN lies from its road, over random positions across the road (within `margin` of
// no edge of its surface) at random stations: the largest difference between the TIN's elevation and the
// road's, where the road has one. Within `band` across a position the road's elevations span a
// range (a vertical face): the TIN may lie anywhere in it. A position on the road that the TIN
// does not cover counts as infinitely far.
struct TinDeparture {
  double worst = 0, station = 0, offset = 0; // the largest difference and where
  int samples = 0;
};

// The road as a TIN holds it (not beyond its applications, without side slopes), the TIN, a
// random source, and the count of one position where the road's heights span [low, high].
struct Measuring {
  Measuring(CGeoRoad &road, CGeoTIN &tin, unsigned seed) : it(&road), surface(&tin, 0), rng(seed) {
    it.EnableExtrapolationBeyondRoadExtents(false);
    it.ExcludeSideSlopes(true);
  }
  void Count(CGeoPoint &at, double low, double high, double station, double offset, TinDeparture &d) {
    ++d.samples;
    const double onTin = surface.Elevation(at);
    const double off = geo_is_null(onTin) ? INFINITY : onTin < low ? low - onTin : onTin > high ? onTin - high : 0;
    if (off > d.worst) d = TinDeparture{off, station, offset, d.samples};
  }
  CGeoRoadIterator it;
  CGeoTINIterator surface;
  std::mt19937_64 rng;
  std::uniform_real_distribution<double> U{0, 1};
};

TinDeparture MeasureTin(CGeoRoad &road, CGeoTIN &tin, unsigned seed, int count, double margin = 0.02, double band = 0,
                        const std::function<bool(geodef_RoadSide, double)> &skip = {}) {
  Measuring m(road, tin, seed);
  CGeoRoadIterator &it = m.it;
  std::mt19937_64 &rng = m.rng;
  std::uniform_real_distribution<double> &U = m.U;
  TinDeparture d;
  const double from = road.StartStationHorizontal(), to = road.EndStationHorizontal();
  for (int k = 0; k < count; ++k) {
    const double station = from + (to - from) * U(rng);
    const geodef_RoadSide side = U(rng) < 0.5 ? geodef_LeftSide : geodef_RightSide;
    if (skip && skip(side, station)) continue;
    CGeoTemplate t;
    it.CalcTemplate(side, station, &t);
    const double width = t.HOffsetShoulder() - margin;
    if (!(width > margin)) continue;
    const double offset = (side == geodef_LeftSide ? -1 : 1) * (margin + (width - margin) * U(rng));
    CGeoPoint at;
    double azimuth = 0, radius = 0;
    it.CenterlinePoint(station, offset, 0, at, azimuth, &radius, nullptr);
    const double z = it.Elevation(at);
    if (geo_is_null(z)) continue;
    // Not within the margin of an edge of the road's surface (its sides, a step's gap).
    double low = z, high = z;
    bool edge = false;
    for (double across : {-margin, -0.75 * margin, -0.5 * margin, -0.25 * margin, 0.25 * margin, 0.5 * margin,
                          0.75 * margin, margin, -band, band}) {
      if (across == 0) continue;
      CGeoPoint near;
      it.CenterlinePoint(station, offset + across, 0, near, azimuth, &radius, nullptr);
      const double zz = it.Elevation(near);
      edge = edge || geo_is_null(zz);
      if (geo_is_null(zz) || std::fabs(across) != band) continue;
      low = std::min(low, zz);
      high = std::max(high, zz);
    }
    if (edge) continue;
    m.Count(at, low, high, station, offset, d);
  }
  return d;
}

// How far a TIN lies from its road at random plan positions within `radius` of a plan point
// (a bend point): where the road has an elevation there and on every side within `margin`. Within
// `band` of a position the road's heights span a range (a face, the step where the road changes
// from one stretch to the other inside a kink): the TIN may lie anywhere in it. A position that
// the TIN does not cover counts as infinitely far.
TinDeparture MeasureAround(CGeoRoad &road, CGeoTIN &tin, const geo_nee &centre, double radius, unsigned seed,
                           int count, double margin = 0.02, double band = 0.01) {
  Measuring m(road, tin, seed);
  TinDeparture d;
  const auto height = [&](double n, double e) {
    CGeoPoint p(n, e, 100.0);
    return m.it.Elevation(p);
  };
  for (int k = 0; k < count; ++k) {
    const double r = radius * std::sqrt(m.U(m.rng)), a = 2 * geo_pi * m.U(m.rng);
    const double n = centre.northing + r * std::cos(a), e = centre.easting + r * std::sin(a);
    const double z = height(n, e);
    if (geo_is_null(z)) continue;
    double low = z, high = z;
    bool edge = false;
    for (int j = 0; j < 16 && !edge; ++j) {
      const double w = j * geo_pi / 8, reach = j % 2 ? band : margin;
      const double zz = height(n + reach * std::cos(w), e + reach * std::sin(w));
      edge = geo_is_null(zz);
      if (!edge && j % 2) {
        low = std::min(low, zz);
        high = std::max(high, zz);
      }
    }
    if (edge) continue;
    CGeoPoint at(n, e, z);
    m.Count(at, low, high, n - centre.northing, e - centre.easting, d);
  }
  return d;
}

// The stations where the road steps within `spacing` (the TIN's closest sections): from each
// application that the next one of its side follows within it, the spacing on.
std::function<bool(geodef_RoadSide, double)> StepsWithin(CGeoRoad &road, double spacing) {
  return [&road, spacing](geodef_RoadSide side, double station) {
    const std::vector<CGeoTemplateApplication> &list = road.SideApplications(side);
    for (size_t q = 1; q < list.size(); ++q)
      if (list[q].Station() - list[q - 1].Station() < spacing && station >= list[q - 1].Station() &&
          station <= list[q - 1].Station() + spacing)
        return true;
    return false;
  };
}

std::string RoadFile(const char *name) { return std::string(MC_ROAD_DATA) + "/" + name; }

bool ReadRoad(const std::string &path, CGeoRoad &road) {
  const std::u16string wide = platform::Utf8ToUtf16(path);
  georoad_Error error{};
  return road.Read(reinterpret_cast<const WCHAR *>(wide.c_str()), &error) != 0;
}

// The two roads that ended the process inside the mesh generator (the centre line from both
// sides as two overlapping chains, chains of elements above one another): each becomes a TIN,
// at a fixed interval too, and lies within the tolerance of its road (a face aside). The one
// with faces and steps has named points off its surface, which the TIN once took as points of
// the surface (up to 0.8 m off the road).
TEST(RoadTin, SharedRoadsThatEndedTheProcessMakeTheirTin) {
  if (!std::filesystem::exists(RoadFile("vertical-faces.rwx")))
    GTEST_SKIP() << "no shared road files at " << MC_ROAD_DATA;
  // Across a face the TIN may lie anywhere within the band of heights the road spans.
  for (const auto &[name, band] :
       {std::pair{"two-sides-centre-line.rwx", 0.0}, std::pair{"vertical-faces.rwx", 0.01}}) {
    SCOPED_TRACE(name);
    CGeoRoad road;
    ASSERT_TRUE(ReadRoad(RoadFile(name), road));
    CGeoRoadIterator it(&road);
    CGeoTIN tin;
    ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
    EXPECT_GT(tin.NumberOfActiveTriangles(), 0u);
    const TinDeparture d = MeasureTin(road, tin, 11, 3000, 0.02, band);
    EXPECT_GT(d.samples, 2000);
    EXPECT_LE(d.worst, 0.005) << "at station " << d.station << ", offset " << d.offset;
    CGeoTIN fixed;
    it.GenerateTinFixedInterval(&fixed, 1.0, nullptr, nullptr);
    EXPECT_GT(fixed.NumberOfActiveTriangles(), 0u);
  }
}

// At every section of the shared road with vertical faces and steps the road is the applied
// template's own: its section has the template's outline, in its order, and its elevations are
// the profile's plus the template's surface (none where a step leaves a gap), asked by a walk
// that comes to the station from below, one that comes from above, 1 mm and 1e-6 m away (within
// the calculation tolerance: the template itself), and a fresh iterator at the station. Before,
// a face at the centre line that the next template has as a sloping distance left a gap over
// the lane up to that template's section, where it has a surface.
TEST(RoadTin, SharedRoadIsTheAppliedTemplateAtEverySection) {
  using namespace templateoutlines;
  if (!std::filesystem::exists(RoadFile("vertical-faces.rwx")))
    GTEST_SKIP() << "no shared road files at " << MC_ROAD_DATA;
  CGeoRoad road;
  ASSERT_TRUE(ReadRoad(RoadFile("vertical-faces.rwx"), road));
  int compared = 0;
  for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
    const double first = road.Min3DStationing(side), last = road.Max3DStationing(side);
    const std::vector<CGeoTemplateApplication> list = road.SideApplications(side);
    const double sign = side == geodef_LeftSide ? -1 : 1;
    const auto check = [&](CGeoRoadIterator &it, size_t q, double station, double away) {
      if (station < first || station > last) return;
      const int index = road.GetTemplateIndex(list[q].TemplateName().GetString());
      ASSERT_GE(index, 0);
      const CGeoTemplate &T = road.Templates()[static_cast<size_t>(index)];
      SCOPED_TRACE(testing::Message() << "side " << side << ", station " << list[q].Station() << " + "
                                      << station - list[q].Station());
      // 1 mm from the station the template's points have moved by about a millimetre at most
      // (none moves farther over its interval than the interval is long): its corners lie
      // within 2 mm of the applied template's, its surface within 1 mm.
      const double within = away < it.CalculationTolerance() ? 1e-9 : 0.002;
      CGeoTemplate section;
      it.CalcTemplate(side, station, &section);
      EXPECT_LT(PathDistance(section, T, within), within);
      double profile = geo_null, grade = geo_null;
      it.VerticalCurveDeltas(station, profile, grade);
      for (double h = 0.05; h < T.HOffsetShoulder(); h += 0.1) {
        // Not where an element of the template ends (an edge, a face, a gap's end).
        bool nearEnd = false;
        for (int n = 0; n < T.NumberElements(); ++n)
          nearEnd = nearEnd || std::fabs(T.ElementHOffsetCL(n) - h) < within;
        if (nearEnd) continue;
        CGeoPoint at;
        double azimuth = 0, radius = 0;
        it.CenterlinePoint(station, sign * h, 0, at, azimuth, &radius, nullptr);
        at.SetGrid(at.Northing(), at.Easting(), profile);
        const double z = it.Elevation(at), height = SurfaceHeight(T, h);
        ASSERT_EQ(geo_is_null(z), geo_is_null(height)) << "at offset " << h;
        if (!geo_is_null(z)) {
          EXPECT_NEAR(z, profile + height, 0.5 * within) << "at offset " << h;
        }
        ++compared;
      }
    };
    CGeoRoadIterator rising(&road), falling(&road);
    for (size_t q = 0; q < list.size(); ++q)
      for (double away : {1e-3, 1e-6}) check(rising, q, list[q].Station() - away, away);
    for (size_t q = list.size(); q-- > 0;)
      for (double away : {1e-3, 1e-6}) check(falling, q, list[q].Station() + away, away);
    for (size_t q = 0; q < list.size(); ++q) {
      CGeoRoadIterator fresh(&road);
      check(fresh, q, list[q].Station(), 0);
    }
  }
  EXPECT_GT(compared, 1000);
}

// A template of horizontal and vertical distances (dh, dv, name) from the centre line out.
struct Distance {
  double dh, dv;
  const char16_t *name;
};
CGeoTemplate DistancesTemplate(const char16_t *name, const std::vector<Distance> &elements) {
  CGeoTemplate t;
  t.SetName(name);
  for (const Distance &e : elements) t.AddElement(Element(geotemp_HorzVert, e.dh, e.dv, 0, e.name));
  return t;
}

// A straight road with a parabolic crest, one template (a lane, the face of a kerb, a path, a
// slope) applied at different stations on the two sides: its sections agree.
void AgreeingRoad(CGeoRoad &road) {
  AddLine(road, 60, 0.3);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertParabola, 30, 101.2, 30, nullptr);
  road.AddVertical(georoad_VertPoint, 60, 100.3, 0, nullptr);
  const CGeoTemplate lane =
      DistancesTemplate(u"Lane", {{3.5, -0.07, u"EP"}, {0, 0.15, u"Kerb"}, {1.5, 0.03, u"Path"}, {2, -1, u"Slope"}});
  road.AddTemplate(&lane);
  for (double station : {0.0, 17.0, 60.0}) road.AddTemplateApplication(u"Lane", station, geodef_LeftSide);
  for (double station : {0.0, 33.0, 60.0}) road.AddTemplateApplication(u"Lane", station, geodef_RightSide);
}

// The agreeing road with marks off its surface, as designs give them: a curb placed above the
// kerb's top, listed first, and a named point for a pipe under the lane, listed among the
// distances. The road's surface does not pass through them.
void MarkedRoad(CGeoRoad &road) {
  AgreeingRoad(road);
  CGeoTemplate lane;
  road.GetNthTemplate(0, &lane);
  lane.InsertElement(0, Element(geotemp_Curb, 3.6, 0.3, 0.1, u"Curb"));
  lane.InsertElement(2, Element(geotemp_NamedPoint, 2.0, -1.2, 0, u"Pipe"));
  road.SetNthTemplate(0, &lane);
}

// A straight road whose middle section carries a ditch the others do not, and whose far section
// reaches farther out: the surface between them is warped.
void DitchingRoad(CGeoRoad &road) {
  AddLine(road, 50, 1.0);
  road.AddVertical(georoad_VertPoint, 0, 50, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 50, 50.75, 0, nullptr);
  const CGeoTemplate plain =
      DistancesTemplate(u"Plain", {{3.5, -0.07, u"EP"}, {1.5, -0.05, u"Shoulder"}, {3, -1.48, u"Toe"}});
  const CGeoTemplate ditch = DistancesTemplate(u"Ditch", {{3.5, -0.07, u"EP"},
                                                          {1.5, -0.05, u"Shoulder"},
                                                          {0.8, -0.58, u"DitchIn"},
                                                          {0.6, 0, u"DitchOut"},
                                                          {2.1, 1.1, u"Toe"}});
  const CGeoTemplate wide =
      DistancesTemplate(u"Wide", {{3.5, -0.07, u"EP"}, {1.5, -0.05, u"Shoulder"}, {4, -1.88, u"Toe"}});
  for (const CGeoTemplate *t : {&plain, &ditch, &wide}) road.AddTemplate(t);
  road.AddTemplateApplication(u"Plain", 0, geodef_BothSides);
  road.AddTemplateApplication(u"Ditch", 25, geodef_LeftSide);
  road.AddTemplateApplication(u"Ditch", 30, geodef_RightSide);
  road.AddTemplateApplication(u"Wide", 50, geodef_BothSides);
}

// A road on an arc of radius 80 whose lane widens from 3.5 to 5 m at 20.05 and narrows again,
// a verge beyond it: each strip between two sections is a plane, and the edges bend at 20.05.
void WideningRoad(CGeoRoad &road) {
  AddArc(road, 80, 40, geodef_Right, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 40, 100.4, 0, nullptr);
  for (const auto &[name, width] : {std::pair{u"Narrow", 3.5}, std::pair{u"Wide", 5.0}}) {
    CGeoTemplate t;
    t.SetName(name);
    t.AddElement(Element(geotemp_SlopeAndWidth, -0.02, width, 0, u"EP"));
    t.AddElement(Element(geotemp_SlopeAndWidth, -0.25, 3.0, 0, u"Verge"));
    road.AddTemplate(&t);
  }
  road.AddTemplateApplication(u"Narrow", 0, geodef_BothSides);
  road.AddTemplateApplication(u"Wide", 20.05, geodef_BothSides);
  road.AddTemplateApplication(u"Narrow", 40, geodef_BothSides);
}

// A random road: a line, an arc and a line; a profile with a parabola; on each side templates
// applied at stations of their own, each a lane, perhaps the face of a kerb (a step or a
// vertical distance), a path, a verge and perhaps a ditch, so that neighbouring templates
// differ in their elements and widths.
void RandomRoad(CGeoRoad &road, std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> U(0, 1);
  const auto in = [&](double low, double high) { return low + (high - low) * U(rng); };
  road.SetPOBInfo(0, 1000, 2000, 20, false);
  AddLine(road, in(20, 50), in(0, 6.28));
  AddArc(road, in(40, 400), in(15, 50), U(rng) < 0.5 ? geodef_Left : geodef_Right);
  AddLine(road, in(10, 40));
  const double length = road.EndStationHorizontal();
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertParabola, length / 2, 100 + in(-1.5, 1.5), in(5, length / 2), nullptr);
  road.AddVertical(georoad_VertPoint, length, 100 + in(-1.5, 1.5), 0, nullptr);
  int made = 0;
  for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
    std::vector<double> stations = {0, length};
    for (int k = 0, n = 1 + static_cast<int>(3 * U(rng)); k < n; ++k) stations.push_back(in(0.1, 0.9) * length);
    std::sort(stations.begin(), stations.end());
    for (double station : stations) {
      CGeoTemplate t;
      const CString name = CString::FromUtf8("T" + std::to_string(made++));
      t.SetName(name);
      t.AddElement(Element(geotemp_SlopeAndWidth, in(-0.04, 0.02), in(2.5, 4.5), 0, u"EP"));
      if (U(rng) < 0.6)
        t.AddElement(Element(U(rng) < 0.5 ? geotemp_Step : geotemp_HorzVert, 0, in(0.08, 0.2) * (U(rng) < 0.8 ? 1 : -1),
                             0, u"Kerb"));
      t.AddElement(Element(geotemp_HorzVert, in(0.3, 2), in(-0.05, 0.05), 0, u"Path"));
      t.AddElement(Element(geotemp_SlopeAndWidth, in(-0.5, 0.3), in(1, 3), 0, u"Verge"));
      if (U(rng) < 0.5) {
        t.AddElement(Element(geotemp_HorzVert, in(0.3, 1), in(-0.8, -0.2), 0, u"DitchIn"));
        t.AddElement(Element(geotemp_HorzVert, in(0.3, 1), 0, 0, u"DitchBottom"));
        t.AddElement(Element(geotemp_HorzVert, in(0.5, 1.5), in(0.2, 1.0), 0, u"DitchOut"));
      }
      road.AddTemplate(&t);
      road.AddTemplateApplication(name, station, side);
    }
  }
}

// Random roads with sections at different stations on the two sides and vertical faces: the
// TIN is made (no overlapping chains reach the mesh generator), within its tolerance of the road
// (a face aside), and the fixed interval's TIN is made too.
TEST(RoadTin, RandomRoadsWithFacesAndSectionsApart) {
  std::mt19937_64 rng(66);
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    CGeoRoad road;
    RandomRoad(road, rng);
    CGeoRoadIterator it(&road);
    CGeoTIN tin;
    ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
    const TinDeparture d = MeasureTin(road, tin, 41 + k, 400, 0.02, 0.01);
    EXPECT_GT(d.samples, 200);
    EXPECT_LE(d.worst, 0.005) << "at station " << d.station << ", offset " << d.offset;
    CGeoTIN fixed;
    it.GenerateTinFixedInterval(&fixed, 2.0, nullptr, nullptr);
    EXPECT_GT(fixed.NumberOfActiveTriangles(), 0u);
  }
}

// Random roads as the road's property tests make them (tests/roads/RandomRoads.h): spirals,
// chains of partial spirals and compound curves, coordinates in the millions, steep grades, a
// profile that may end in a curve; templates with faces, steps (gaps), folds, curbs, named
// points and side slopes, neighbouring ones alike or completely different, some applied a hair's
// breadth after the one before. GenerateTin covers every position where the road has a surface
// and lies within its tolerance of it (within the band of heights across a face), but where
// the road itself steps between two applications of a side less than one and a half tolerances
// apart (the TIN's closest sections, which it must keep apart to hold both): there the TIN draws
// the step over one and a half tolerances after the first. Those stations alone are passed over.
// Before, such roads gave departures of up to a metre and positions on the road without TIN:
// boundary rings dropped where they touched, sections running on past a side slope's start
// where the outline folded back, the centre point at the profile beside a narrow centre gap, and
// too few stations where the elements holding the surface changed order.
TEST(RoadTin, RandomRoadsWithSpiralsFarCoordinatesAndChangingTemplates) {
  const double tolerance = 0.005, spacing = 1.5 * tolerance;
  randomroads::RoadOptions options;
  options.kinks = false;
  options.mostBends = 1;
  randomroads::Random r(68);
  int measured = 0, spirals = 0, far = 0, unlike = 0;
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    CGeoRoad road;
    randomroads::RandomRoad(r, road, options);
    // What the roads cover: spirals, coordinates in the millions, a template unlike the one
    // before it (none of its elements' kinds in the same order).
    for (const georoad_HorzItem &item : road.HorzItems())
      spirals += item.type == georoad_EntrySpiral || item.type == georoad_ExitSpiral;
    far += std::fabs(road.HorzItems().front().startCoords.northing) > 1e6;
    for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
      std::vector<CGeoTemplateApplication> list = road.SideApplications(side);
      for (size_t q = 1; q < list.size(); ++q) {
        const CGeoTemplate &a = road.Templates()[static_cast<size_t>(list[q - 1].TemplateIndex(&road))];
        const CGeoTemplate &b = road.Templates()[static_cast<size_t>(list[q].TemplateIndex(&road))];
        bool same = a.NumberElements() > 0 && b.NumberElements() > 0;
        for (int n = 0; same && n < std::min(a.NumberElements(), b.NumberElements()); ++n)
          same = a.GetElementType(n) == b.GetElementType(n);
        unlike += !same;
      }
    }
    CGeoRoadIterator it(&road);
    CGeoTIN tin;
    ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, tolerance, nullptr, nullptr));
    const TinDeparture d = MeasureTin(road, tin, 70 + k, 400, 0.02, 0.01, StepsWithin(road, spacing));
    measured += d.samples;
    EXPECT_LE(d.worst, tolerance) << "at station " << d.station << ", offset " << d.offset;
  }
  EXPECT_GT(measured, 1200);
  EXPECT_GT(spirals, 0);
  EXPECT_GT(far, 0);
  EXPECT_GT(unlike, 0);
}

// The same random roads with bends without a curve (after a line or an arc, up to 0.6 rad),
// and up to three bends: GenerateTin lies within its tolerance of the road along it and all
// around each kink, inside the bend (where the road answers from the stretch a position lies
// nearer to) and in the wedge outside it. Before, the TIN lay up to 0.42 m off there.
TEST(RoadTin, RandomRoadsWithKinks) {
  const double tolerance = 0.005, spacing = 1.5 * tolerance;
  randomroads::Random r(68);
  int roads = 0, kinks = 0, measured = 0;
  // The first four roads drawn that have a kink.
  for (int k = 0; roads < 4 && k < 40; ++k) {
    SCOPED_TRACE(k);
    CGeoRoad road;
    randomroads::RandomRoad(r, road);
    const std::vector<georoad_HorzItem> &items = road.HorzItems();
    std::vector<size_t> bends;
    for (size_t i = 1; i < items.size(); ++i)
      if (geo_grid_divergence(items[i].element->StartAzimuth(), items[i - 1].element->EndAzimuth()) > 0.001)
        bends.push_back(i);
    if (bends.empty()) continue;
    ++roads;
    kinks += static_cast<int>(bends.size());
    CGeoRoadIterator it(&road);
    CGeoTIN tin;
    ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, tolerance, nullptr, nullptr));
    const TinDeparture d = MeasureTin(road, tin, 90 + k, 300, 0.02, 0.01, StepsWithin(road, spacing));
    measured += d.samples;
    EXPECT_LE(d.worst, tolerance) << "at station " << d.station << ", offset " << d.offset;
    for (const size_t i : bends) {
      const TinDeparture around = MeasureAround(road, tin, items[i].startCoords, 15.0, 100 + k, 300);
      measured += around.samples;
      EXPECT_LE(around.worst, tolerance) << "at " << around.station << " north, " << around.offset
                                         << " east of the kink at " << items[i].startStation;
    }
  }
  EXPECT_EQ(roads, 4);
  EXPECT_GE(kinks, 4);
  EXPECT_GT(measured, 1000);
}

// GenerateTin (tolerance 5 mm) lies within its tolerance of the road at `count` random positions
// but those `skip` passes over, of which more than `least` are measured.
void ExpectWithinTolerance(CGeoRoad &road, unsigned seed, int count, int least,
                           const std::function<bool(geodef_RoadSide, double)> &skip) {
  CGeoRoadIterator it(&road);
  CGeoTIN tin;
  ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
  const TinDeparture d = MeasureTin(road, tin, seed, count, 0.02, 0.01, skip);
  EXPECT_GT(d.samples, least);
  EXPECT_LE(d.worst, 0.005) << "at station " << d.station << ", offset " << d.offset;
}

// The n-th random road drawn from seed 68 (counting from 1), with kinks or without.
void RandomRoadDrawn(CGeoRoad &road, int n, bool kinks) {
  randomroads::RoadOptions options;
  options.kinks = kinks;
  randomroads::Random r(68);
  for (int k = 0; k < n; ++k) {
    road.Reset();
    randomroads::RandomRoad(r, road, options);
  }
}

// The n-th random road without kinks drawn from seed 68 (counting from 1).
void RandomRoadWithoutKinks(CGeoRoad &road, int n) { RandomRoadDrawn(road, n, false); }

// GenerateTin (5 mm) lies within its tolerance of the road within 0.3 m of the centreline point
// at each of the stations (more than `least` positions measured around each).
void ExpectTinAroundTheCentreLine(CGeoRoad &road, std::initializer_list<double> stations, unsigned seed, int least) {
  CGeoRoadIterator it(&road);
  CGeoTIN tin;
  ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
  for (const double station : stations) {
    CGeoPoint centre;
    double azimuth = 0, radius = 0;
    it.CenterlinePoint(station, 0, 0, centre, azimuth, &radius, nullptr);
    const TinDeparture d = MeasureAround(road, tin, centre.Grid(), 0.3, seed, 4000);
    EXPECT_GT(d.samples, least);
    EXPECT_LE(d.worst, 0.005) << "at " << d.station << " north, " << d.offset << " east of station " << station;
  }
}

// One of the random roads without kinks (the fortieth drawn from seed 68): both sides start
// with a step at the centre line, the right side 5.7 m after the left. The road's centre line has
// the left side's height before the right side starts and the right side's after it; the TIN
// changes from one to the other within two tolerances there. Before, it changed between a
// section of the left side a metre before and the right side's first, and lay up to 0.5 m off.
TEST(RoadTin, CentreLineWhereOneSideStartsLater) {
  CGeoRoad road;
  RandomRoadWithoutKinks(road, 40);
  const double start = road.Min3DStationing(geodef_RightSide);
  ASSERT_NEAR(start - road.Min3DStationing(geodef_LeftSide), 5.7, 0.05);
  // Within 3 m of the right side's start, but not within two tolerances after the left side's
  // last section before it.
  ExpectWithinTolerance(road, 3, 20000, 100, [start](geodef_RoadSide, double station) {
    return std::fabs(station - start) > 3 || (station < start && station > start - 0.0101);
  });
}

// One of the random roads without kinks (the thirty-ninth drawn from seed 68), on an arc: at
// an application the right side's outline starts with a step at the centre line and folds back
// across it, so that the road beside the centre line is the folded element's, 0.87 m above the
// profile. Before, a side's chain of the points it holds on the centre line ran straight from
// one of its sections to the next, cut across the other side's sections between them within a
// millimetre of the curving centre line, and the mesh joined them there at that chain's
// heights: the TIN lay up to 0.35 m off over the metre after the application.
TEST(RoadTin, ChainsOnTheCentreLineDoNotCutAcrossTheOtherSide) {
  CGeoRoad road;
  RandomRoadWithoutKinks(road, 39);
  const std::vector<CGeoTemplateApplication> &right = road.SideApplications(geodef_RightSide);
  const auto folded = std::find_if(right.begin(), right.end(), [](const CGeoTemplateApplication &a) {
    return std::fabs(a.Station() - 84975.82) < 0.001;
  });
  ASSERT_NE(folded, right.end());
  const double at = folded->Station();
  ExpectWithinTolerance(road, 7, 200000, 150, [at](geodef_RoadSide side, double station) {
    return side != geodef_RightSide || station < at + 0.01 || station > at + 2;
  });
}

// One of the random roads drawn from seed 68 with the default options (the 146th), on a curve:
// a side's outline folds back at the centre line, so that the first points of its sections lie
// on the centre line, and the sections added between two where only some cells depart keep
// those points (their run of cells starts there) but not the centreline point itself. The
// centre line's chain goes through each of those sections' centreline points. Before, it ran
// straight from the sections around them, 2.4 m apart, within a millimetre of the curving centre
// line, and the mesh joined the added sections' points to that chord at its heights, which lay up
// to 0.21 m from the road's there (the height of the centre line changes between the sections
// where the side that gives it does): the TIN lay 1.3 cm and 0.10 m off within 30 cm of the
// centre line at the two stations below.
TEST(RoadTin, TheCentreLineRunsThroughSectionsThatKeepSomeCellsOnly) {
  CGeoRoad road;
  RandomRoadDrawn(road, 146, true);
  ExpectTinAroundTheCentreLine(road, {322.5, 326.66}, 13, 3000);
}

// One of the random roads drawn from seed 68 with the default options (the 140th), where the
// right side's outline goes back behind the centre line: its section where its last element
// stops holding the surface has its centreline point at the right side's height, and the left
// side's section 4.5 mm later, where the right side has no surface at the centre line any more,
// at the left side's height, 3.15 m above, with no strip beside it. The TIN merges the two
// points (they lie within its merging distance); the left side's section keeps its own height
// one and a half tolerances out along it, and its surface is drawn from there. Before, the
// section ran from the right side's height at the centre line across the left side's first
// cell, and the TIN lay up to 2.8 m off over that cell's 2.8 m width.
TEST(RoadTin, ASectionWhoseCentrelinePointMergedKeepsItsHeightBesideIt) {
  CGeoRoad road;
  RandomRoadDrawn(road, 140, true);
  ExpectTinAroundTheCentreLine(road, {966.2, 966.414, 966.6}, 17, 1500);
}

// One of the random roads without kinks (the fourth drawn from seed 68): in places both sides
// start with a step a few millimetres wide, so that the road has no surface at the centre line
// itself, and the TIN draws that gap as the strip that joins the centreline points to the
// sides' first points. The strip's slivers have their centroids in the gap; before, they were
// trimmed as off the road and positions beside the centre line lay in no triangle. Every
// position within two tolerances of the centre line where the road has a surface (not within a
// millimetre of its edge) is covered.
TEST(RoadTin, TheStripOverAGapAtTheCentreLineIsKept) {
  CGeoRoad road;
  RandomRoadWithoutKinks(road, 4);
  CGeoRoadIterator it(&road);
  CGeoTIN tin;
  ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
  Measuring m(road, tin, 11);
  int asked = 0, uncovered = 0;
  double where = 0, across = 0;
  const double from = road.StartStationHorizontal(), to = road.EndStationHorizontal();
  for (int k = 0; k < 20000; ++k) {
    const double station = from + (to - from) * m.U(m.rng), offset = 0.01 * (2 * m.U(m.rng) - 1);
    CGeoPoint at;
    double azimuth = 0, radius = 0;
    m.it.CenterlinePoint(station, offset, 0, at, azimuth, &radius, nullptr);
    // (Not within a millimetre of an edge of the road's surface.)
    bool edge = false;
    for (const double d : {-0.001, 0.0, 0.001}) {
      CGeoPoint near;
      m.it.CenterlinePoint(station, offset + d, 0, near, azimuth, &radius, nullptr);
      edge = edge || geo_is_null(m.it.Elevation(near));
    }
    if (edge) continue;
    ++asked;
    if (geo_is_null(m.surface.Elevation(at)) && uncovered++ == 0) {
      where = station;
      across = offset;
    }
  }
  EXPECT_GT(asked, 10000);
  EXPECT_EQ(uncovered, 0) << "first at station " << where << ", offset " << across;
}

// A straight road of `length` at `azimuth`, rising 1 cm a metre, with template `t` applied at its
// start and its end on one side.
void StraightRoad(CGeoRoad &road, double length, double azimuth, const CGeoTemplate &t, geodef_RoadSide side) {
  AddLine(road, length, azimuth);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, length, 100 + 0.01 * length, 0, nullptr);
  road.AddTemplate(&t);
  road.AddTemplateApplication(t.Name(), 0, side);
  road.AddTemplateApplication(t.Name(), length, side);
}

// The right side starts with a wall 0.9 m high at the centre line, applied 40 m apart; the
// left side starts with a face, or a step's gap 4 mm wide, whose height grows from 0.3 m below
// the road to 0.3 m above it and is half a millimetre above it at an application of the left
// side between, or with a lane from the road's height. The centreline point has the wall's
// height at every section where the left side starts with a face or a gap (the left side draws
// it as a strip), and the road's beside a lane (the right side draws the wall as a strip).
// Before, the left side's section where its face was level with the road gave the point the
// road's height, the wall's foot, between the right side's sections, which have no strip beside
// the wall: the right side's triangles reached down to it from 13 m and 27 m away, 0.55 m off
// the road at its lane.
TEST(RoadTin, TheCentreLineKeepsTheWallsHeightWhereTheOtherSidesFacePassesTheRoads) {
  const struct {
    const char *what;
    geotemp_ElementType start; // the left side's first element (none: the lane alone)
    double width;
  } lefts[] = {{"a face", geotemp_HorzVert, 0.0}, {"a step's gap", geotemp_Step, 0.004}, {"a lane", geotemp_None, 0.0}};
  for (const auto &left : lefts) {
    SCOPED_TRACE(left.what);
    CGeoRoad road;
    StraightRoad(road, 40, 0.3, DistancesTemplate(u"Wall", {{0, 0.9, u"Top"}, {3, -0.06, u"Edge"}}), geodef_RightSide);
    for (const auto &[name, station, height] :
         {std::tuple{u"Below", 0.0, -0.3}, std::tuple{u"Level", 13.1, 0.0005}, std::tuple{u"Above", 40.0, 0.3}}) {
      CGeoTemplate t;
      t.SetName(name);
      if (left.start != geotemp_None) t.AddElement(Element(left.start, left.width, height, 0, u"Foot"));
      t.AddElement(Element(geotemp_HorzVert, 3, -0.06, 0, u"Edge"));
      road.AddTemplate(&t);
      road.AddTemplateApplication(name, station, geodef_LeftSide);
    }
    CGeoTIN tin;
    ASSERT_TRUE(CGeoRoadIterator(&road).GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
    const TinDeparture d = MeasureTin(road, tin, 3, 4000, 0.02, 0.01);
    EXPECT_GT(d.samples, 3000);
    EXPECT_LE(d.worst, 0.005) << "at station " << d.station << ", offset " << d.offset;
  }
}

// GenerateTin lies within its tolerance of the road everywhere (a kerb's face aside, which the
// mesh draws as a strip one and a half tolerances wide), also where the surface between two
// sections is warped and where the road's edges bend at a section (it samples more stations
// there); before, it took only the sections on a straight and lay up to half a metre off. A
// curb and a named point off the surface give it no points (before, it ran through them).
TEST(RoadTin, GenerateTinLiesWithinItsTolerance) {
  const struct {
    const char *what;
    void (*build)(CGeoRoad &);
    double band;
  } roads[] = {
      {"sections agree", AgreeingRoad, 0.01},
      {"a ditch grows", DitchingRoad, 0},
      {"edges bend", WideningRoad, 0},
      {"marks off the surface", MarkedRoad, 0.01}};
  for (const auto &r : roads) {
    SCOPED_TRACE(r.what);
    CGeoRoad road;
    r.build(road);
    CGeoRoadIterator it(&road);
    CGeoTIN tin;
    ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
    const TinDeparture d = MeasureTin(road, tin, 21, 4000, 0.02, r.band);
    EXPECT_GT(d.samples, 3000);
    EXPECT_LE(d.worst, 0.005) << "at station " << d.station << ", offset " << d.offset;
  }
}

// A corridor as the design conversion builds one: `sections` cross sections a side 3.048 m
// apart, due north, each a step at the centre line and then a distance to each point: a lane
// (ETW), a shoulder (Hinge) and a slope to the daylight point; the lane's width and the
// daylight's height vary from section to section unless `alike`, and with `ditch` every other
// section has a ditch (two points more between the hinge and the daylight) that those between
// do not have.
void Corridor(CGeoRoad &road, int sections, bool alike, bool ditch) {
  const double spacing = 3.048, length = spacing * (sections - 1);
  AddLine(road, length, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, length, 101, 0, nullptr);
  for (int k = 0; k < sections; ++k) {
    const double w = alike ? 3.5 : 3.5 + 0.5 * std::sin(k / 7.0), d = alike ? -0.2 : -0.2 + 0.3 * std::sin(k / 5.0);
    std::vector<Distance> points = {{w, -0.02 * w, u"ETW"}, {1.5, -0.1 + 0.02 * w, u"Hinge"}};
    if (ditch && k % 2 == 0) {
      points.push_back({1, -0.8, u"Ditch"});
      points.push_back({0.5, 0, u"DitchOut"});
      points.push_back({2, d + 0.9, u"Daylight"});
    } else {
      points.push_back({3.5, d + 0.1, u"Daylight"});
    }
    for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
      const CString name = CString::FromUtf8((side == geodef_LeftSide ? "L" : "R") + std::to_string(k));
      CGeoTemplate t = DistancesTemplate(name.GetString(), points);
      t.InsertElement(0, Element(geotemp_Step, 0, 0, 0, u"CL"));
      road.AddTemplate(&t);
      road.AddTemplateApplication(name, k * spacing, side);
    }
  }
}

// The plan offsets of a TIN's points from the road's centre line.
std::vector<double> PointOffsets(CGeoRoad &road, const CGeoTIN &tin) {
  CGeoRoadIterator it(&road);
  std::vector<double> offsets;
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    CGeoPoint p(tin.NthPoint(i)->northing, tin.NthPoint(i)->easting, tin.NthPoint(i)->elevation);
    double station = geo_null, offset = geo_null, dz = geo_null, azimuth = geo_null, grade = geo_null;
    it.CenterlineDeltas(p, station, offset, dz, azimuth, grade, nullptr);
    offsets.push_back(offset);
  }
  return offsets;
}

// Where a corridor's sections pair and each strip between two of them is a plane, the TIN holds
// the sections' points and no more (the centreline point and three points a side at each), as
// it did before every chain and section was a breakline. Where a ditch grows and goes between
// the sections, the sections added to follow it keep their points on the ditch's chains and
// the cells beside them, not on the lane: the lane (within 2.9 m of the centre line) holds the
// centreline points of the corridor's own sections only, and the TIN lies within its 1 cm.
// Before, each added section was whole (some 176 points a side between two sections at 1 cm,
// against 50 now, in the benchmark's corridor of 1,000 sections).
TEST(RoadTin, SectionsAddedWhereTheRoadDepartsKeepOnlyTheCellsThatDepart) {
  const int sections = 21;
  {
    CGeoRoad road;
    Corridor(road, sections, true, false);
    CGeoTIN tin;
    ASSERT_TRUE(CGeoRoadIterator(&road).GenerateTin(&tin, geo_null, geo_null, 0.01, nullptr, nullptr));
    EXPECT_EQ(tin.NumberOfPoints(), 7u * sections);
  }
  CGeoRoad road;
  Corridor(road, sections, false, true);
  CGeoTIN tin;
  ASSERT_TRUE(CGeoRoadIterator(&road).GenerateTin(&tin, geo_null, geo_null, 0.01, nullptr, nullptr));
  const std::vector<double> offsets = PointOffsets(road, tin);
  EXPECT_EQ(std::count_if(offsets.begin(), offsets.end(), [](double h) { return std::fabs(h) < 2.9; }), sections);
  EXPECT_GT(tin.NumberOfPoints(), 7u * sections); // the ditch is followed
  const TinDeparture d = MeasureTin(road, tin, 17, 4000, 0.02, 0.01);
  EXPECT_GT(d.samples, 3000);
  EXPECT_LE(d.worst, 0.01) << "at station " << d.station << ", offset " << d.offset;
}

// A road that bends without a curve: a line (after an arc, perhaps) and a line that leaves it at
// an angle, on a grade of 10 %, with templates that widen and change their slopes along it.
// Inside the bend the two stretches overlap in plan and the road answers each position from the
// stretch it lies nearer to: its surface steps where the two are as near (by the grade over the
// stations between them). Outside the bend it answers the wedge between the two stretches'
// sections at the bend's station, turned about the bend point.
void KinkedRoad(CGeoRoad &road, double turn, bool arc) {
  road.SetPOBInfo(0, 1000, 2000, 20, false);
  if (arc) AddArc(road, 200, 25, turn > 0 ? geodef_Right : geodef_Left, 0.3);
  else AddLine(road, 25, 0.3);
  CGeoLine next(road.EndPtHorizontal(), geo_normalised_bearing(road.EndAzimuthHorizontal() + turn), 25, 0.0);
  road.AddHorizontal(georoad_Line, &next);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 50, 105, 0, nullptr);
  for (const auto &[name, lane, verge] : {std::tuple{u"Start", 3.5, -0.25}, std::tuple{u"End", 6.0, 0.3}}) {
    CGeoTemplate t;
    t.SetName(name);
    t.AddElement(Element(geotemp_SlopeAndWidth, -0.02, lane, 0, u"EP"));
    t.AddElement(Element(geotemp_HorzVert, 0, 0.15, 0, u"Kerb"));
    t.AddElement(Element(geotemp_SlopeAndWidth, verge, 4.0, 0, u"Verge"));
    road.AddTemplate(&t);
  }
  road.AddTemplateApplication(u"Start", 0, geodef_BothSides);
  road.AddTemplateApplication(u"End", 50, geodef_BothSides);
}

// GenerateTin follows the road around a bend without a curve: inside it each stretch's
// surface ends where the road changes to the other stretch (the TIN draws the step between
// them as a strip one and a half tolerances wide), outside it the surface turns about the bend
// point. Before, the sections of the two stretches crossed inside the bend, the mesh dropped
// them, and the TIN lay up to 0.4 m off over several times the overlap's width.
TEST(RoadTin, GenerateTinFollowsTheRoadAroundAKink) {
  const struct {
    double turn;
    bool arc;
  } bends[] = {{0.5, false}, {-0.35, false}, {0.05, false}, {-0.6, true}};
  for (const auto &b : bends) {
    SCOPED_TRACE(testing::Message() << "turn " << b.turn << (b.arc ? " after an arc" : ""));
    CGeoRoad road;
    KinkedRoad(road, b.turn, b.arc);
    CGeoRoadIterator it(&road);
    CGeoTIN tin;
    ASSERT_TRUE(it.GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
    const geo_nee bend = road.HorzItems()[1].startCoords;
    const TinDeparture around = MeasureAround(road, tin, bend, 12.0, 5, 4000);
    EXPECT_GT(around.samples, 2500);
    EXPECT_LE(around.worst, 0.005) << "at " << around.station << " north, " << around.offset << " east of the bend";
    const TinDeparture along = MeasureTin(road, tin, 6, 2000, 0.02, 0.01);
    EXPECT_GT(along.samples, 1500);
    EXPECT_LE(along.worst, 0.005) << "at station " << along.station << ", offset " << along.offset;
  }
}

// Inside a slight bend (an eighth of a degree to under one degree, after a line or an arc) the
// line where the road changes stretch runs almost along the sections, and two neighbouring
// sections of a stretch, three tolerances apart, end metres apart along it: the chain of their
// ends takes a point where it crosses each corner of the sections (the lane's edge, the kerb's
// face), so that the TIN on both sides of the line follows the road along it. Before, the chain
// and the strip across the line ran straight over the face from one section's end to the next,
// and the TIN lay up to 0.14 m off within a few millimetres of the line.
TEST(RoadTin, TheStripInsideASlightKinkFollowsTheCornersAlongTheLine) {
  const struct {
    double turn;
    bool arc;
  } bends[] = {{0.002, false}, {-0.005, true}, {0.012, false}, {-0.008, true}};
  for (const auto &b : bends) {
    SCOPED_TRACE(testing::Message() << "turn " << b.turn << (b.arc ? " after an arc" : ""));
    CGeoRoad road;
    KinkedRoad(road, b.turn, b.arc);
    CGeoTIN tin;
    ASSERT_TRUE(CGeoRoadIterator(&road).GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
    // Around the line, every 10 cm from the centre line out to past the verge's edge.
    const georoad_HorzItem &after = road.HorzItems()[1];
    const double inward = after.startAzimuth - 0.5 * b.turn + (b.turn > 0 ? geo_half_pi : -geo_half_pi);
    TinDeparture worst;
    int samples = 0;
    for (double h = 0.3; h < 9.5; h += 0.1) {
      const geo_nee on{after.startCoords.northing + h * std::cos(inward), after.startCoords.easting + h * std::sin(inward),
                       0.0};
      const TinDeparture d = MeasureAround(road, tin, on, 0.02, 3, 60);
      samples += d.samples;
      if (d.worst > worst.worst) worst = TinDeparture{d.worst, h, d.offset, 0};
    }
    EXPECT_GT(samples, 4000);
    EXPECT_LE(worst.worst, 0.005) << "at " << worst.station << " m in from the bend point";
  }
}

// GenerateTinFixedInterval lies within the chord of its interval: on the crest, the chord's
// sag below the vertical curve (interval squared over eight times the curve's radius); where
// the strips between sections are planes, at most the sag of the chord across the arc times the
// verge's slope, at any interval, also one that does not fall on the section where the edges
// bend (before, its triangles spanned the rows there and lay 3 mm off at a quarter metre);
// where the surface is warped, a departure that falls with the interval.
TEST(RoadTin, FixedIntervalLiesWithinTheChordOfItsInterval) {
  const auto build = [](void (*make)(CGeoRoad &), double interval, double band) {
    CGeoRoad road;
    make(road);
    CGeoRoadIterator it(&road);
    CGeoTIN tin;
    it.GenerateTinFixedInterval(&tin, interval, nullptr, nullptr);
    EXPECT_GT(tin.NumberOfActiveTriangles(), 0u);
    return MeasureTin(road, tin, 31, 3000, 0.02, band);
  };
  // The crest: grades +4 % and -3 % over 30 m, radius 30 / 0.07.
  for (double interval : {0.5, 1.0, 3.0}) {
    SCOPED_TRACE(interval);
    const TinDeparture d = build(AgreeingRoad, interval, 0.01);
    EXPECT_LE(d.worst, interval * interval / (8 * 30 / 0.07) + 0.001) << d.station << " " << d.offset;
  }
  for (double interval : {0.25, 0.3, 1.0, 2.0}) {
    SCOPED_TRACE(interval);
    const double reach = 88.0 / 80.0 * interval;
    const TinDeparture d = build(WideningRoad, interval, 0);
    EXPECT_LE(d.worst, 0.25 * reach * reach / (8 * 88) + 0.0005) << d.station << " " << d.offset;
  }
  const TinDeparture coarse = build(DitchingRoad, 1.0, 0), fine = build(DitchingRoad, 0.25, 0);
  EXPECT_LE(fine.worst, 0.35 * coarse.worst);
  EXPECT_LE(fine.worst, 0.01) << fine.station << " " << fine.offset;
}

// GenerateTinFixedInterval treats kinks as GenerateTin does (the sections of each stretch end
// along the line where the road changes stretch, the section at the kink turns about the bend
// point outside it): around the bend it lies as close to the road as the same road without the
// bend does at that interval (the chord of the interval across a warped surface). Before, its
// sections crossed inside the bend and it lay up to 0.6 m off there, or left positions
// uncovered; and where a kerb's face met that line between two sections, 0.12 m.
TEST(RoadTin, FixedIntervalFollowsTheRoadAroundAKink) {
  const struct {
    double turn;
    bool arc;
  } bends[] = {{0.5, false}, {-0.35, false}, {0.05, false}, {-0.6, true}};
  for (const double interval : {0.25, 1.0}) {
    CGeoRoad straight;
    KinkedRoad(straight, 0.0, false);
    CGeoTIN plain;
    CGeoRoadIterator(&straight).GenerateTinFixedInterval(&plain, interval, nullptr, nullptr);
    const double chord = MeasureTin(straight, plain, 6, 2000, 0.02, 0.01).worst;
    for (const auto &b : bends) {
      SCOPED_TRACE(testing::Message() << "turn " << b.turn << (b.arc ? " after an arc" : "") << ", interval "
                                      << interval);
      CGeoRoad road;
      KinkedRoad(road, b.turn, b.arc);
      CGeoRoadIterator it(&road);
      CGeoTIN tin;
      it.GenerateTinFixedInterval(&tin, interval, nullptr, nullptr);
      const geo_nee bend = road.HorzItems()[1].startCoords;
      const TinDeparture around = MeasureAround(road, tin, bend, 12.0, 5, 4000);
      EXPECT_GT(around.samples, 2500);
      EXPECT_LE(around.worst, chord + 0.0005)
          << "at " << around.station << " north, " << around.offset << " east of the bend";
      const TinDeparture along = MeasureTin(road, tin, 6, 2000, 0.02, 0.01);
      EXPECT_LE(along.worst, chord + 0.0005) << "at station " << along.station << ", offset " << along.offset;
    }
  }
}

// How far a TIN lies from its road at the plan positions of a square grid `step` apart over the
// TIN's extent: at each position where the road has an elevation, the TIN's elevation against
// the road's, but where the TIN lies beyond `limit` at an edge of the road's surface (the road
// has no elevation `margin` away). A position that the TIN does not cover counts as infinitely
// far. Only positions `within` asks for, where it is given.
struct GridDeparture {
  double worst = 0, northing = 0, easting = 0; // the largest difference and where
  int positions = 0, over = 0;                 // positions compared, and those beyond `limit`
};

GridDeparture MeasureGrid(CGeoRoad &road, CGeoTIN &tin, double step, double limit, double margin = 0.02,
                          const std::function<bool(double, double)> &within = {}) {
  Measuring m(road, tin, 0);
  double n0 = INFINITY, n1 = -INFINITY, e0 = INFINITY, e1 = -INFINITY;
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    n0 = std::min(n0, tin.NthPoint(i)->northing);
    n1 = std::max(n1, tin.NthPoint(i)->northing);
    e0 = std::min(e0, tin.NthPoint(i)->easting);
    e1 = std::max(e1, tin.NthPoint(i)->easting);
  }
  const auto height = [&](double n, double e) {
    CGeoPoint p(n, e, 0.0);
    return m.it.Elevation(p);
  };
  GridDeparture d;
  for (double n = n0; n <= n1; n += step)
    for (double e = e0; e <= e1; e += step) {
      if (within && !within(n, e)) continue;
      const double z = height(n, e);
      if (geo_is_null(z)) continue;
      CGeoPoint at(n, e, z);
      const double onTin = m.surface.Elevation(at);
      const double off = geo_is_null(onTin) ? INFINITY : std::fabs(onTin - z);
      // (An edge is looked for only where the TIN lies beyond the limit.)
      if (off > limit && (geo_is_null(height(n + margin, e)) || geo_is_null(height(n - margin, e)) ||
                          geo_is_null(height(n, e + margin)) || geo_is_null(height(n, e - margin))))
        continue;
      ++d.positions;
      if (off > limit) ++d.over;
      if (off > d.worst) {
        d.worst = off;
        d.northing = n;
        d.easting = e;
      }
    }
  return d;
}

// Makes the road's TIN at `tolerance` into `tin` and expects it within that tolerance of the
// road at more than `positions` positions of a grid `step` apart (those `within` asks for).
void ExpectTinOnGrid(CGeoRoad &road, CGeoTIN &tin, double tolerance, double step, int positions,
                     const std::function<bool(double, double)> &within = {}) {
  ASSERT_TRUE(CGeoRoadIterator(&road).GenerateTin(&tin, geo_null, geo_null, tolerance, nullptr, nullptr));
  const GridDeparture d = MeasureGrid(road, tin, step, tolerance, 0.02, within);
  EXPECT_GT(d.positions, positions);
  EXPECT_LE(d.worst, tolerance) << "at N " << d.northing << ", E " << d.easting << "; " << d.over << " of "
                                << d.positions << " positions over";
}

// An outline that folds back between two applications: on the left an element beyond a step's
// gap that the gap overtakes 5.1 m into the 50 m between them, on the right an outline that
// comes out from behind the centre line 7.1 m in. The road's surface beside that element ends
// (or begins) on a line across the road between the TIN's sections, where the triangles joining
// them lie off the road and are trimmed away; before, the TIN had no triangle over the wedge of
// road there (on the left 0.29 m wide at its section, on the right the tip of the surface up to
// the first section that had it). A section where the element stops or starts holding the
// surface ends the wedge, and the TIN covers every position of a 2 cm grid over it; also where
// the lane before the gap is drawn as 70 elements, so that the one overtaken is the 72nd.
TEST(RoadTin, AnOutlineThatFoldsBackBetweenSectionsKeepsItsWedge) {
  const auto afterManyLanes = [](std::vector<rwxdef_TemplateElement> tail) {
    std::vector<rwxdef_TemplateElement> elements;
    for (int k = 0; k < 70; ++k) elements.push_back(Element(geotemp_HorzVert, 3.0 / 70, -0.06 / 70));
    elements.insert(elements.end(), tail.begin() + 1, tail.end());
    return elements;
  };
  const struct {
    const char *what;
    geodef_RoadSide side;
    std::vector<rwxdef_TemplateElement> open, folded;
    double from, to; // the grid's offsets (left negative), off the strip along the centre line
    double until;    // and its stations
  } cases[] = {
      {"overtaken beyond a step's gap",
       geodef_LeftSide,
       {Element(geotemp_HorzVert, 3.0, -0.06, 0, u"Lane"), Element(geotemp_Step, 0.5, 0.0, 0, u"Gap"),
        Element(geotemp_HorzVert, 0.4, 0.1, 0, u"Berm")},
       {Element(geotemp_HorzVert, 3.0, -0.06, 0, u"Lane"), Element(geotemp_Step, 1.5, 0.0, 0, u"Gap"),
        Element(geotemp_HorzVert, -3.5, 0.1, 0, u"Berm")},
       -4.0, -2.9, 8},
      {"overtaken beyond a step's gap, past the template's 64th element",
       geodef_LeftSide,
       afterManyLanes({Element(geotemp_HorzVert, 3.0, -0.06, 0, u"Lane"), Element(geotemp_Step, 0.5, 0.0, 0, u"Gap"),
                       Element(geotemp_HorzVert, 0.4, 0.1, 0, u"Berm")}),
       afterManyLanes({Element(geotemp_HorzVert, 3.0, -0.06, 0, u"Lane"), Element(geotemp_Step, 1.5, 0.0, 0, u"Gap"),
                       Element(geotemp_HorzVert, -3.5, 0.1, 0, u"Berm")}),
       -4.0, -2.9, 8},
      {"out from behind the centre line",
       geodef_RightSide,
       {Element(geotemp_HorzVert, -1.5459, 0.3455), Element(geotemp_Step, 0, -0.1317),
        Element(geotemp_SlopeAndWidth, -0.0054, 0.6267)},
       {Element(geotemp_Step, 0, 0.4860), Element(geotemp_SlopeAndWidth, 0.0355, 3.8653),
        Element(geotemp_HorzVert, -1.2731, 0.5060), Element(geotemp_SlopeAndWidth, -0.0224, 0.7213)},
       0.015, 3.1, 14},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CGeoRoad road;
    StraightRoad(road, 50, 0.0, DistancesTemplate(u"Plain", {{3.0, -0.06, u"Lane"}}),
                 c.side == geodef_LeftSide ? geodef_RightSide : geodef_LeftSide);
    for (const auto &[name, elements, station] : {std::tuple{u"Open", &c.open, 0.0}, std::tuple{u"Folded", &c.folded, 50.0}}) {
      CGeoTemplate t;
      t.SetName(name);
      for (const rwxdef_TemplateElement &e : *elements) t.AddElement(e);
      road.AddTemplate(&t);
      road.AddTemplateApplication(name, station, c.side);
    }
    CGeoTIN tin;
    ExpectTinOnGrid(road, tin, 0.005, 0.01, 2000,
                    [&](double n, double e) { return n < c.until && e > c.from && e < c.to; });
  }
}

// A cell that changes its shape between two sections of a straight road over a flat profile:
// the left side's last cell, narrow at one section and wide at the other, or wide at both; the
// rest of the road alike at both. The road between the sections is no plane there, and the TIN
// adds points until it keeps its tolerance, at every position of a dense grid: a point in the
// cell's middle, joined to its four corners, where the road departs from those four triangles
// by less than the tolerance everywhere (close to a narrow end too, where the road's cross fall
// turns within centimetres) and the mesh joins that point to the four corners; else sections.
// Before, the middle point was taken after looks at a quarter, half and three quarters of the
// way and at the quarter marks across only, and where the mesh joined two corners across the
// cell instead: the TIN lay 9.4, 9.5, 5.7, 10 and 6 mm off five of the roads below. Sections
// were added where the road departed from the cell's triangles at the sections' points and half
// way between them, not where the diagonal crosses the section: the road of a wide slope, 6.3 mm.
TEST(RoadTin, CellsThatChangeShapeKeepTheToleranceOnADenseGrid) {
  const struct {
    const char *what;
    double length;
    std::vector<Distance> first, second;
  } cells[] = {
      {"narrow to wide", 7.62,
       {{7.329, 0.128, u"Lane"}, {0.031, 0.016, u"Daylight"}},
       {{7.329, 0.128, u"Lane"}, {5.584, -1.396, u"Daylight"}}},
      {"wide to narrow", 7.62,
       {{7.329, 0.128, u"Lane"}, {5.584, -1.396, u"Daylight"}},
       {{7.329, 0.128, u"Lane"}, {0.031, 0.016, u"Daylight"}}},
      {"narrow to wide, rising", 7.62,
       {{2.0, 0.1, u"Lane"}, {0.03, 0.016, u"Daylight"}},
       {{2.0, 0.1, u"Lane"}, {6.0, 0.3, u"Daylight"}}},
      {"narrow to wide, a wide slope", 7.62,
       {{2.0, 0.1, u"Lane"}, {0.3, 0.016, u"Daylight"}},
       {{2.0, 0.1, u"Lane"}, {12.0, 0.3, u"Daylight"}}},
      {"both wide, widening", 5.0,
       {{1.0, -0.02, u"Kerb"}, {1.0, 0.0, u"Deck"}},
       {{1.0, -0.02, u"Kerb"}, {12.0, 0.2, u"Deck"}}},
      {"both wide, narrowing", 5.0,
       {{1.0, -0.02, u"Kerb"}, {12.0, 0.2, u"Deck"}},
       {{1.0, -0.02, u"Kerb"}, {2.0, 0.0, u"Deck"}}},
      {"both wide, a little narrower", 4.3,
       {{0.6, -0.01, u"Kerb"}, {19.2, -0.35, u"Deck"}},
       {{0.6, -0.01, u"Kerb"}, {10.4, 0.25, u"Deck"}}},
      {"narrow and steep to wide", 3.048,
       {{3.5, -0.07, u"Lane"}, {0.3, -1.0, u"Outer"}},
       {{3.5, -0.07, u"Lane"}, {12.0, 1.5, u"Outer"}}},
      {"wide to narrow and steep", 3.048,
       {{3.5, -0.07, u"Lane"}, {12.0, 1.5, u"Outer"}},
       {{3.5, -0.07, u"Lane"}, {0.3, -1.0, u"Outer"}}},
  };
  for (const auto &c : cells) {
    SCOPED_TRACE(c.what);
    CGeoRoad road;
    AddLine(road, c.length, 0.0);
    road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
    road.AddVertical(georoad_VertPoint, c.length, 100, 0, nullptr);
    const CGeoTemplate first = DistancesTemplate(u"First", c.first), second = DistancesTemplate(u"Second", c.second);
    const CGeoTemplate lane = DistancesTemplate(u"Lane", {{3.5, -0.07, u"EP"}});
    for (const CGeoTemplate *t : {&first, &second, &lane}) road.AddTemplate(t);
    road.AddTemplateApplication(u"First", 0, geodef_LeftSide);
    road.AddTemplateApplication(u"Second", c.length, geodef_LeftSide);
    road.AddTemplateApplication(u"Lane", 0, geodef_RightSide);
    road.AddTemplateApplication(u"Lane", c.length, geodef_RightSide);
    CGeoTIN tin;
    ExpectTinOnGrid(road, tin, 0.005, 0.04, 20000);
  }
}

// Whether offset h (outward) of template t lies within three tolerances of a face (two
// neighbouring points of its outline less than one and a quarter tolerances apart across and more
// than a quarter tolerance apart in height) or of an element folded back behind one before it:
// where the TIN draws the road as a strip and may lie anywhere in the heights it spans.
bool NearAFace(const CGeoTemplate &t, double h, double tol) {
  double lastH = 0, lastV = 0, reach = 0;
  for (int n = 0; n < t.NumberElements(); ++n) {
    const geotemp_ElementType type = t.GetElementType(n);
    if (type != geotemp_SlopeAndWidth && type != geotemp_HorzVert && type != geotemp_Step) continue;
    double fh = geo_null, fv = geo_null;
    t.FeatureOffsets(n, fh, fv);
    if (geo_is_null(fh) || geo_is_null(fv)) continue;
    const bool face = (fh - lastH < 1.25 * tol && std::fabs(fv - lastV) > 0.25 * tol) || fh < reach;
    if (face && h > std::min(fh, lastH) - 3 * tol && h < std::max({fh, lastH, reach}) + 3 * tol) return true;
    reach = std::max(reach, fh);
    lastH = fh;
    lastV = fv;
  }
  return false;
}

// A road's sections given as (offset, height) across the whole road, left offsets negative,
// heights absolute: each side's template from the centre line out, as distances.
void ApplySection(CGeoRoad &road, double station, double profile, const std::vector<std::pair<double, double>> &across,
                  const char *name) {
  for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
    const double way = side == geodef_LeftSide ? -1 : 1;
    std::vector<std::pair<double, double>> out = {{0.0, profile}};
    for (const auto &[h, z] : across)
      if (way * h > 0) out.emplace_back(way * h, z);
    std::sort(out.begin(), out.end());
    CGeoTemplate t;
    t.SetName(CString::FromUtf8(std::string(side == geodef_LeftSide ? "L" : "R") + name));
    t.AddElement(Element(geotemp_Step, 0, 0, 0, u"CL"));
    for (size_t k = 1; k < out.size(); ++k) {
      // (Named as the design conversion numbers a section's points.)
      const int n = side == geodef_LeftSide ? -static_cast<int>(k + 1) : static_cast<int>(k);
      const CString number = CString::FromUtf8(std::to_string(n));
      t.AddElement(Element(geotemp_HorzVert, out[k].first - out[k - 1].first, out[k].second - out[k - 1].second, 0,
                           number.GetString()));
    }
    road.AddTemplate(&t);
    road.AddTemplateApplication(t.Name(), station, side);
  }
}

// A bridge road's cell between two sections: on a curve of radius 60 m to the left, the left
// side narrows from 21.7 to 12.5 m and a ditch moves from the right side to the left.
void BridgeRoad(CGeoRoad &road) {
  AddArc(road, 60, 11.1189, geodef_Left, 0.0);
  AddLine(road, 10.0);
  const double a = 125.7744, grade = (125.7163 - a) / 4.3;
  road.AddVertical(georoad_VertPoint, 0, a - 5.7 * grade, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 21.1189, a + (21.1189 - 5.7) * grade, 0, nullptr);
  ApplySection(road, 5.7, a,
               {{-21.6973, 124.9585}, {-20.1973, 125.0059}, {-19.2073, 125.1247}, {-19.1973, 125.1447},
                {12.6856, 126.2996},  {12.6956, 126.2796},  {13.6856, 126.2202},  {13.8012, 126.1023},
                {13.9437, 126.0189},  {14.1030, 125.9756},  {14.1856, 125.9702},  {14.2681, 125.9756},
                {14.4275, 126.0189},  {14.5699, 126.1023},  {14.6856, 126.2202},  {14.9296, 126.3829}},
               "5.7");
  ApplySection(road, 10.0, 125.7163,
               {{-12.4730, 125.1023}, {-12.4054, 125.0572}, {-12.2898, 124.9394}, {-12.1473, 124.8560},
                {-11.9880, 124.8127}, {-11.9054, 124.8072}, {-11.8229, 124.8127}, {-11.6635, 124.8560},
                {-11.5211, 124.9394}, {-11.4054, 125.0572}, {-10.4154, 125.1760}, {-10.4054, 125.1960},
                {7.6850, 126.1006},   {7.6950, 126.0806},   {9.1850, 125.9912},   {9.5579, 125.7425}},
               "10");
}

// A road of `sections` sections 3.048 m apart whose outer cell (beyond a lane of 3.5 m) is
// 0.3 m wide with its edge 1 m down at even sections and 12 m wide with its edge 1.5 m up at odd
// ones: a steep narrow end (73 degrees) at every other section.
void SteepEndsRoad(CGeoRoad &road, int sections) {
  const double spacing = 3.048, length = spacing * (sections - 1);
  AddLine(road, length, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, length, 100, 0, nullptr);
  for (int k = 0; k < sections; ++k) {
    const bool even = k % 2 == 0;
    const double w = even ? 0.3 : 12.0, v = even ? -1.0 : 1.5;
    ApplySection(road, k * spacing, 100, {{-3.5 - w, 99.93 + v}, {-3.5, 99.93}, {3.5, 99.93}, {3.5 + w, 99.93 + v}},
                 std::to_string(k).c_str());
  }
}

// The TIN judged as it is made: after the triangulation each triangle is looked at against the
// road across it, and where one departs the road's point goes in, until none does. A bridge
// road's cell on a curve, where the left side narrows from 21.7 to 12.5 m between two sections
// and a ditch moves from the right side to the left, at 5 mm on a 3 cm grid. And a road whose
// outer cell is 0.3 m wide and 1 m down (73 degrees) at every other section and 12 m wide and
// 1.5 m up at those between, at 1 cm: on a 2 cm grid within half a metre of its narrow ends,
// at the start, in the middle and at the end of a road of 41 sections. Before, the sections
// added between two of them could not come closer than four tolerances, and the TIN lay up to
// 53 mm off near each narrow end (1,056 of 293,777 positions of a road of three sections beyond
// 1 cm); so too in the benchmark's road of 1,000 such sections (57 mm).
TEST(RoadTin, TrianglesJudgedAsMadeKeepTheToleranceOnADenseGrid) {
  {
    SCOPED_TRACE("bridge");
    CGeoRoad road;
    BridgeRoad(road);
    CGeoTIN tin;
    ExpectTinOnGrid(road, tin, 0.005, 0.03, 100000);
  }
  SCOPED_TRACE("steep narrow ends");
  const int sections = 41;
  CGeoRoad road;
  SteepEndsRoad(road, sections);
  CGeoTIN tin;
  ExpectTinOnGrid(road, tin, 0.01, 0.02, 40000, [&](double n, double) {
    for (const int k : {0, 20, sections - 1})
      if (std::fabs(n - k * 3.048) < 0.5) return true;
    return false;
  });
  // (Its judged points went into the mesh where they fell: the TIN that took the mesh is sound.)
  EXPECT_TRUE(tin.IndicesValid());
  const TinDeparture along = MeasureTin(road, tin, 23, 4000);
  EXPECT_GT(along.samples, 3000);
  EXPECT_LE(along.worst, 0.01) << "at station " << along.station << ", offset " << along.offset;
}

} // namespace

// A straight road of two alike sections 10 m apart whose left side is a lane, a face 0.1 m down
// and a cell 0.3 m wide falling 0.9 m beyond it (71 degrees): the TIN draws the face as a strip
// one and a half tolerances wide and the steep cell from the strip's outer end, which lies on
// the cell's line (the road's height there). Before, that end kept the face's foot's height, so
// that the whole cell was drawn one and a half tolerances outward: 4.1 cm off at three
// tolerances from the face, at 1 cm, all along the road.
TEST(RoadTin, ASteepCellBesideAFaceStartsWhereTheRoadIsBesideTheStrip) {
  for (const double fall : {-0.9, 0.9}) {
    SCOPED_TRACE(fall);
    CGeoRoad road;
    AddLine(road, 10.0, 0.0);
    road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
    road.AddVertical(georoad_VertPoint, 10, 100, 0, nullptr);
    const CGeoTemplate side =
        DistancesTemplate(u"Side", {{3.5, -0.07, u"Lane"}, {0.0, -0.1, u"Face"}, {0.3, fall, u"Steep"}});
    road.AddTemplate(&side);
    road.AddTemplateApplication(u"Side", 0, geodef_BothSides);
    road.AddTemplateApplication(u"Side", 10, geodef_BothSides);
    // (Not within three tolerances of the faces, where the TIN may lie anywhere in the face.)
    const double centre = road.HorzItems().front().startCoords.easting;
    CGeoTIN tin;
    ExpectTinOnGrid(road, tin, 0.01, 0.02, 12000,
                    [centre](double, double e) { return std::fabs(std::fabs(e - centre) - 3.5) > 0.03; });
  }
}

// Random roads (tests/roads/RandomRoads.h, seed 1, without kinks) with a steep narrow cell, 0.3
// to 0.34 m wide falling 0.7 to 0.9 m, put into two templates in five at a random place: at the
// sections whose template has one, positions within 2 cm of the section in station, across the
// whole side, against the road's own elevation, at 1 cm and at 5 mm: within the tolerance but
// where the road's own exceptions lie. Within three tolerances of a face (an element narrower
// than one and a quarter tolerances, or folded back) the TIN may lie anywhere in the heights the
// road spans over those three tolerances; not within three tolerances of the centre line; not
// over a change between close applications (two of a side closer than four tolerances, between
// which no section can be added: drawn as one ramp between their sections, or over the one and
// a half tolerances after the last of a run of applications each closer than one and a half to
// the one before). Before, a steep cell beside a face was drawn from the face's strip's end at
// the face's foot's height: up to 3.3 cm off on these roads at 1 cm. At 5 mm the random roads'
// applications a hair's breadth apart (up to 1 cm) fall 1.5 to 2 tolerances apart too, where
// the TIN draws the change between unlike templates as one ramp: 2 of these 5 roads leave the
// tolerance there, by 0.60 m on a grid of 2 mm by 5 mm and with positions in no triangle, which
// an exception that stopped at one and a half tolerances did not allow for. (A band of 1 cm across, as the other random-road tests allow,
// hides such departures: a cell this steep spans 2.6 cm of height over it.)
TEST(RoadTin, SteepNarrowCellsOfRandomRoadsKeepTheTolerance) {
  const struct {
    double tol;
    int roads, least;
  } runs[] = {{0.01, 5, 20000}, {0.005, 5, 40000}};
  for (const auto &run : runs) {
  SCOPED_TRACE(run.tol);
  const double tol = run.tol;
  randomroads::RoadOptions options;
  options.kinks = false;
  randomroads::Random r(1);
  int measured = 0, steep = 0;
  double worst = 0;
  for (int k = 0; k < run.roads; ++k) {
    SCOPED_TRACE(k);
    CGeoRoad road;
    randomroads::RandomRoad(r, road, options);
    for (int n = 0; n < road.NumberTemplates(); ++n) {
      if (!r.Chance(0.4)) continue;
      CGeoTemplate t;
      road.GetNthTemplate(n, &t);
      int end = t.NumberElements();
      while (end > 0 && t.GetElementType(end - 1) == geotemp_SideSlope) --end;
      const int at = r.Int(0, end);
      const double w = r.Uniform(0.3, 0.34), v = -r.Uniform(0.7, 0.9);
      t.InsertElement(at, Element(geotemp_HorzVert, w, v, 0, u"Steep"));
      road.SetNthTemplate(n, &t);
    }
    CGeoTIN tin;
    ASSERT_TRUE(CGeoRoadIterator(&road).GenerateTin(&tin, geo_null, geo_null, tol, nullptr, nullptr));
    Measuring m(road, tin, 0);
    const auto height = [&m](geodef_RoadSide side, double station, double h) {
      CGeoPoint at;
      double azimuth = 0, radius = 0;
      m.it.CenterlinePoint(station, (side == geodef_LeftSide ? -1 : 1) * h, 0, at, azimuth, &radius, nullptr);
      return std::pair{at, m.it.Elevation(at)};
    };
    for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
      std::vector<CGeoTemplateApplication> list = road.SideApplications(side);
      // From an application to one and a half tolerances after the next where that follows
      // within four tolerances.
      const auto overStep = [&list, tol](double station) {
        for (size_t q = 1; q < list.size(); ++q)
          if (list[q].Station() - list[q - 1].Station() < 4 * tol && station >= list[q - 1].Station() &&
              station <= list[q].Station() + 1.5 * tol)
            return true;
        return false;
      };
      // (Not the side's first and last sections: its start and end.)
      for (size_t q = 1; q + 1 < list.size(); ++q) {
        const CGeoTemplate &applied = road.Templates()[static_cast<size_t>(list[q].TemplateIndex(&road))];
        bool hasSteep = false;
        for (int n = 0; n < applied.NumberElements(); ++n) {
          rwxdef_TemplateElement e{};
          applied.GetElement(n, e);
          hasSteep = hasSteep || CString(e.name) == CString(u"Steep");
        }
        if (!hasSteep) continue;
        ++steep;
        for (double ds = -0.02; ds <= 0.02 + 1e-9; ds += 0.004) {
          const double station = list[q].Station() + ds;
          if (overStep(station)) continue;
          CGeoTemplate t;
          m.it.CalcTemplate(side, station, &t);
          for (double h = 3 * tol + 0.005; h < t.HOffsetShoulder() - 0.02; h += 0.02) {
            auto [at, z] = height(side, station, h);
            if (geo_is_null(z)) continue;
            bool edge = false;
            for (const auto &[s, o] : {std::pair{0.0, -0.02}, {0.0, 0.02}, {-0.02, 0.0}, {0.02, 0.0}})
              edge = edge || geo_is_null(height(side, station + s, h + o).second);
            if (edge) continue;
            // Within three tolerances of a face or a fold: the heights the road spans there.
            const double band = NearAFace(t, h, tol) ? 3 * tol : 0;
            double low = z, high = z;
            for (double across = -band; across <= band + 1e-9 && band > 0; across += 0.0025) {
              const double zz = height(side, station, h + across).second;
              if (geo_is_null(zz)) continue;
              low = std::min(low, zz);
              high = std::max(high, zz);
            }
            TinDeparture d;
            m.Count(at, low, high, station, h, d);
            ++measured;
            if (d.worst > worst) {
              worst = d.worst;
              EXPECT_LE(d.worst, tol) << "side " << side << ", section " << list[q].Station() << " + " << ds
                                             << ", offset " << h;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(steep, 10);
  EXPECT_GT(measured, run.least);
  }
}

// Two sections 5 m apart on a straight, flat road whose left sides have 16 and 6 elements (the
// design conversion's numbered points, paired by their numbers, the first's last ten without a
// partner, running out onto the second's outline), with an element 9 mm wide falling 0.77 m at
// the first that narrows into a face (narrower than one and a quarter tolerances) on the way; in
// the second road the second section has an element 9 mm wide falling 0.8 m of its own. At 5 mm
// the TIN lies within its tolerance of the road at every position of a 2 cm grid between them,
// but within three tolerances of a face or of the centre line. Before, a cell between the
// foot's and the top's chains narrower than two tolerances at the sections around it was taken
// for a face's strip and never refined, though the element was no face at the first of them:
// where it narrowed into a face, its foot's chain ran to the strip's end, 3 mm off the road's
// foot in plan, and the TIN lay about 5.6 and 8.4 cm off at the foot (7 and 9 positions).
TEST(RoadTin, ASteepNarrowElementBetweenUnlikeSectionsKeepsTheTolerance) {
  using Section = std::vector<std::pair<double, double>>;
  const struct {
    const char *what;
    Section first, second;
  } roads[] = {
      {"narrowing into a face",
       {{-0.561, 124.814}, {-1.175, 124.863}, {-1.586, 124.861}, {-2.351, 124.909}, {-2.721, 124.880},
        {-2.730, 124.106}, {-3.435, 124.144}, {-4.140, 124.107}, {-4.876, 124.066}, {-5.473, 124.042},
        {-6.061, 124.003}, {-6.672, 123.954}, {-6.803, 123.997}, {-7.237, 123.967}, {-7.582, 124.008},
        {3.5, 124.73}},
       {{-1.231, 124.863}, {-1.909, 124.861}, {-4.415, 124.826}, {-5.651, 124.892}, {-6.810, 124.951}, {3.5, 124.73}}},
      {"steep at both",
       {{-0.627, 124.796}, {-1.185, 124.823}, {-1.953, 124.841}, {-2.292, 124.792}, {-2.456, 124.791},
        {-3.089, 124.819}, {-3.356, 124.783}, {-4.025, 124.781}, {-4.034, 124.007}, {-4.857, 124.046},
        {-5.452, 124.060}, {-6.206, 124.086}, {-6.291, 124.123}, {-6.555, 124.169}, {-6.661, 124.147},
        {3.5, 124.73}},
       {{-2.445, 124.827}, {-3.228, 124.708}, {-4.424, 124.768}, {-4.433, 123.968}, {-5.994, 123.967}, {3.5, 124.73}}},
  };
  const double tol = 0.005;
  for (const auto &r : roads) {
    SCOPED_TRACE(r.what);
    CGeoRoad road;
    AddLine(road, 7.0, 0.0);
    road.AddVertical(georoad_VertPoint, 0, 124.8, 0, nullptr);
    road.AddVertical(georoad_VertPoint, 7, 124.8, 0, nullptr);
    ApplySection(road, 1, 124.8, r.first, "A");
    ApplySection(road, 6, 124.8, r.second, "B");
    ASSERT_EQ(road.Templates()[0].NumberElements(), 16);
    ASSERT_EQ(road.Templates()[2].NumberElements(), 6);
    const geo_nee start = road.HorzItems().front().startCoords;
    CGeoRoadIterator it(&road);
    CGeoTIN tin;
    ExpectTinOnGrid(road, tin, tol, 0.02, 100000, [&](double n, double e) {
      const double station = n - start.northing, offset = e - start.easting;
      if (station < 1.02 || station > 5.98 || std::fabs(offset) < 3 * tol) return false;
      CGeoTemplate t;
      it.CalcTemplate(offset < 0 ? geodef_LeftSide : geodef_RightSide, station, &t);
      return !NearAFace(t, std::fabs(offset), tol);
    });
  }
}

namespace {

// How far a TIN lies from its road from `before` to `after` metres (in station) about each of
// `stations`, on both sides from `out` metres out on a grid `step` apart, against the road's own
// elevation: but within three tolerances of the centre line or of a face, and within 2 cm of an
// edge of the road's surface.
GridDeparture MeasureBesideSections(CGeoRoad &road, CGeoTIN &tin, const std::vector<double> &stations, double tol,
                                    double before, double after, double out, double step) {
  Measuring m(road, tin, 0);
  const auto height = [&m](double station, double offset) {
    CGeoPoint at;
    double azimuth = 0, radius = 0;
    m.it.CenterlinePoint(station, offset, 0, at, azimuth, &radius, nullptr);
    at.SetGrid(at.Northing(), at.Easting(), 100);
    return std::pair{at, m.it.Elevation(at)};
  };
  GridDeparture d;
  for (const double section : stations)
    for (double station = section + before; station <= section + after + 1e-9; station += step)
      for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
        const double way = side == geodef_LeftSide ? -1 : 1;
        CGeoTemplate t;
        m.it.CalcTemplate(side, station, &t);
        for (double h = std::max(out, 3 * tol) + step / 2; h < t.HOffsetShoulder(); h += step) {
          auto [at, z] = height(station, way * h);
          if (geo_is_null(z) || NearAFace(t, h, tol)) continue;
          bool edge = false;
          for (const auto &[s, o] : {std::pair{0.0, -0.02}, {0.0, 0.02}, {-0.02, 0.0}, {0.02, 0.0}})
            edge = edge || geo_is_null(height(station + s, way * h + o).second);
          if (edge) continue;
          at.SetGrid(at.Northing(), at.Easting(), z);
          TinDeparture one;
          m.Count(at, z, z, station, way * h, one);
          ++d.positions;
          if (one.worst > tol) ++d.over;
          if (one.worst > d.worst) {
            d.worst = one.worst;
            d.northing = station;
            d.easting = way * h;
          }
        }
      }
  return d;
}

} // namespace

// The cell between two sections a face's strip apart (one and a half tolerances: the section
// just after an element's end, where a steep narrow cell ends) is judged as any other; only a
// sliver along the road, a face's strip, is passed over. Beside a steep narrow section the road
// changes 10 cm within 8 mm, and the TIN lies within its tolerance of it there on a dense grid:
// at a place shaped as a real road's stations 304 to 310 m, 6.8 to 8.1 m right of its centre
// line at 5 mm (a line that ends at 307 m, where the outer element is 0.3 m wide and falls 1 m,
// in a clothoid; 12 m wide and 1.5 m up 3 m before and after), and after the steep narrow
// sections of a road of lines, clothoids and an arc at 1 cm (one at each element's end).
// Before, every sliver between two sections was passed over as a face's strip, and the TIN lay
// 24.5 mm off the first road 4 mm after 307 m (1,417 positions of a millimetre grid beyond 5 mm)
// and up to 46 mm off the second (the element ends of the benchmark's road of many elements,
// 8,388 of 579,110 positions of a 2 mm grid).
TEST(RoadTin, ACellBetweenSectionsAStripApartIsJudged) {
  {
    SCOPED_TRACE("a line ending at 307 m in a clothoid, 5 mm");
    CGeoRoad road;
    road.SetPOBInfo(300, 5000, 3000, 20, false);
    AddLine(road, 7, 0.3);
    AddEntrySpiral(road, 150, 20, geodef_Right);
    road.AddVertical(georoad_VertPoint, 300, 50, 0, nullptr);
    road.AddVertical(georoad_VertPoint, 327, 50.2, 0, nullptr);
    for (const double station : {301.0, 304.0, 307.0, 310.0, 313.0}) {
      const double z = 50 + 0.2 * (station - 300) / 27;
      const bool narrow = station == 307;
      ApplySection(road, station, z,
                   {{-3.5, z - 0.07}, {3.5, z - 0.07}, {6.8, z - 0.1}, {narrow ? 7.1 : 18.8, z + (narrow ? -1.1 : 1.4)}},
                   std::to_string(static_cast<int>(station)).c_str());
    }
    CGeoTIN tin;
    ASSERT_TRUE(CGeoRoadIterator(&road).GenerateTin(&tin, geo_null, geo_null, 0.005, nullptr, nullptr));
    const GridDeparture d = MeasureBesideSections(road, tin, {307.0}, 0.005, -0.02, 0.02, 6.6, 0.001);
    EXPECT_GT(d.positions, 15000);
    EXPECT_LE(d.worst, 0.005) << "at station " << d.northing << ", offset " << d.easting << "; " << d.over
                              << " positions over";
  }
  SCOPED_TRACE("steep narrow cells on lines, clothoids and an arc, 1 cm");
  const double spacing = 3.048, element = 2 * spacing;
  CGeoRoad road;
  AddLine(road, element, 0.0);
  AddEntrySpiral(road, 300, element, geodef_Right);
  AddArc(road, 300, element, geodef_Right);
  AddExitSpiral(road, 300, element, geodef_Right);
  AddLine(road, 2 * element);
  const int sections = 13;
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, spacing * (sections - 1), 100, 0, nullptr);
  for (int k = 0; k < sections; ++k) {
    const bool even = k % 2 == 0;
    const double w = even ? 0.3 : 12.0, v = even ? -1.0 : 1.5;
    ApplySection(road, k * spacing, 100, {{-3.5 - w, 99.93 + v}, {-3.5, 99.93}, {3.5, 99.93}, {3.5 + w, 99.93 + v}},
                 std::to_string(k).c_str());
  }
  CGeoTIN tin;
  ASSERT_TRUE(CGeoRoadIterator(&road).GenerateTin(&tin, geo_null, geo_null, 0.01, nullptr, nullptr));
  // (The cells from each section to the one a strip's width after it: around a steep narrow
  // section at the ends of the arc the road's surface turns within less than a tolerance beyond
  // them, as docs/library.md tells, and the TIN lies up to 1.9 cm off 2 cm before one.)
  const GridDeparture d = MeasureBesideSections(road, tin, {element, 2 * element, 3 * element, 4 * element}, 0.01,
                                                0.0, 0.015, 3.4, 0.002);
  EXPECT_GT(d.positions, 2000);
  EXPECT_LE(d.worst, 0.01) << "at station " << d.northing << ", offset " << d.easting << "; " << d.over
                           << " positions over";
}

// Sections whose heights disagree along a tight curve, as a bridge's road gives them: an arc of
// R 15 m and 12 m turning left between lines, a section every 1.5 m given twice, the second
// 2.5 cm after the first (five tolerances of a 5 mm TIN at the centre line), their heights up
// to 30 cm apart on the inside of the arc beyond 4 m. Inside the curve the two sections draw
// together ((R - o) / R of 2.5 cm: closer than four tolerances from 3 m in), and the road's
// change between them cannot be followed: the TIN draws it as a strip, as between applications
// closer than four tolerances at the centre line, and its judging adds no point there. Outside
// those strips the TIN lies within its tolerance. Before, the judging took such a change for
// one it could follow where the two applications lay four tolerances apart at the centre line:
// it put 289 points inside the curve (1,382 points where the TIN without them has 1,050, and 1.5
// times its instructions), and left 3,178 of the strips' 27,686 positions of a grid beyond 5 mm
// where without them 4,792 were.
TEST(RoadTin, SectionsThatDisagreeInsideATightCurveAreAStrip) {
  const double tol = 0.005, gap = 0.025, length = 22;
  CGeoRoad road;
  AddLine(road, 5, 0.0);
  AddArc(road, 15, 12, geodef_Left);
  AddLine(road, 5);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, length, 100.3, 0, nullptr);
  int k = 0;
  for (double s = 0; s <= length + 1e-9; s += 1.5, ++k)
    for (int twin = 0; twin < 2; ++twin) {
      const double z0 = 100 + 0.3 * s / length;
      std::vector<std::pair<double, double>> across;
      for (const double o : {-11.0, -9.5, -8.0, -6.5, -5.0, -3.5, 3.5, 5.0}) {
        double z = z0 - 0.02 * std::fabs(o);
        if (o < -4 && s > 5 && s < 17) z += (twin ? 0.25 : -0.05) * ((k + static_cast<int>(-o)) % 3 - 1);
        across.emplace_back(o, z);
      }
      ApplySection(road, std::min(s + twin * gap, length), z0, across, std::to_string(2 * k + twin).c_str());
    }
  CGeoTIN tin;
  ASSERT_TRUE(CGeoRoadIterator(&road).GenerateTin(&tin, geo_null, geo_null, tol, nullptr, nullptr));
  Measuring m(road, tin, 0);
  // The judging's points: each lies on no section, so no other point of the TIN has its station.
  std::vector<std::pair<double, double>> stations; // (station, offset) of each point
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    CGeoPoint p(geotin_Position(*tin.NthPoint(i)));
    double s = geo_null, o = geo_null, dz = geo_null, a = geo_null, g = geo_null;
    m.it.CenterlineDeltas(p, s, o, dz, a, g, nullptr);
    stations.emplace_back(s, o);
  }
  std::sort(stations.begin(), stations.end());
  int judged = 0;
  for (size_t i = 0; i < stations.size(); ++i) {
    const bool alone = (i == 0 || stations[i].first - stations[i - 1].first > 1e-6) &&
                       (i + 1 == stations.size() || stations[i + 1].first - stations[i].first > 1e-6);
    judged += alone && stations[i].first > 5 && stations[i].first < 17 && stations[i].second < -4;
  }
  EXPECT_EQ(judged, 0);
  // Outside the strips, within the tolerance: not within three tolerances of the centre line, nor
  // from three tolerances before the first of two applications to three after the second where
  // they lie closer than four tolerances (both where the position lies).
  const std::vector<CGeoTemplateApplication> &list = road.SideApplications(geodef_LeftSide);
  GridDeparture d;
  for (double s = 5; s < 17; s += 0.04)
    for (double o = -10.98; o < -3 * tol; o += 0.05) {
      CGeoPoint at;
      double azimuth = 0, radius = 0;
      m.it.CenterlinePoint(s, o, 0, at, azimuth, &radius, nullptr);
      at.SetGrid(at.Northing(), at.Easting(), 100);
      const double z = m.it.Elevation(at);
      if (geo_is_null(z)) continue;
      const double apart = std::min(1.0, 1 - o / radius);
      bool strip = false;
      for (size_t q = 1; q < list.size() && !strip; ++q)
        strip = (list[q].Station() - list[q - 1].Station()) * apart < 4 * tol &&
                s > list[q - 1].Station() - 3 * tol / apart && s < list[q].Station() + 3 * tol / apart;
      if (strip) continue;
      at.SetGrid(at.Northing(), at.Easting(), z);
      TinDeparture one;
      m.Count(at, z, z, s, o, one);
      ++d.positions;
      d.over += one.worst > tol;
      if (one.worst > d.worst) {
        d.worst = one.worst;
        d.northing = s;
        d.easting = o;
      }
    }
  EXPECT_GT(d.positions, 25000);
  EXPECT_LE(d.worst, tol) << "at station " << d.northing << ", offset " << d.easting << "; " << d.over
                          << " positions over";
}
