// Designs in the forms that civil design packages export, through the main entry into the data
// files, each read back: the road surface at every top point of every cross section, roads of
// alignments whose names begin alike, and the elevations of a kerb line through its curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DesignConversionTest.h"
#include "TempFolder.h"
#include "datafiles/CLIXFile.h"
#include "designimport/CXMLtoQX7R.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoSpiral.h"
#include "platform/Format.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "tests/roads/RoadPositions.h"

namespace {

constexpr double kFoot = 0.3048;

// The profile of every alignment here, in feet: its intersection points at stations 0, 100 and
// 200 are at base, base + 1 and base + 0.5 (straight grades, no vertical curves).
double Profile(double base, double station) {
  return station <= 100 ? base + station / 100 : base + 1 - 0.005 * (station - 100);
}
const double kStations[] = {0, 50, 100, 150, 200};

// The top of the pavement and the curb right of the centre line (the pavement mirrored to the
// left), as heights above the profile in feet: a corridor section of a real export.
struct TopPoint {
  const char *code;
  double offset, dz;
};
const TopPoint kPave[] = {{"Crown", 0, 0}, {"ETW", 12, -0.24}};
const TopPoint kCurb[] = {{"Flange", 12, -0.24}, {"Flowline_Gutter", 13.5, -0.33}, {"Top_Curb", 13.5417, 0.42},
                          {"Back_Curb", 14.0417, 0.42}};

// How a design writes its cross sections: closed areas of DesignCrossSectSurf (heights above
// the profile or absolute), or point lists of proposed CrossSectSurf beside the existing ground.
enum class Form { Areas, PointLists };

struct Corridor {
  std::string name, profile;
  double east = 2000; // the alignment runs due north from N 5000 along this easting, 200 ft
  double base = 77;   // the profile's start
  Form form = Form::Areas;
  bool relative = true;
};

std::string AlignmentXml(const Corridor &c) {
  auto pnt = [](const char *code, double offset, double h) {
    return std::string("<CrossSectPnt code=\"") + code + "\">" + Number(offset) + " " + Number(h) + "</CrossSectPnt>";
  };
  std::string x = "<Alignment name=\"" + c.name + "\" staStart=\"0\" length=\"200\"><CoordGeom><Line><Start>5000 " +
                  Number(c.east) + "</Start><End>5200 " + Number(c.east) + "</End></Line></CoordGeom>";
  x += "<Profile name=\"Profiles\"><ProfAlign name=\"" + c.profile + "\"><PVI>0 " + Number(c.base) + "</PVI><PVI>100 " +
       Number(c.base + 1) + "</PVI><PVI>200 " + Number(c.base + 0.5) + "</PVI></ProfAlign></Profile><CrossSects>";
  for (double s : kStations) {
    const double p = Profile(c.base, s);
    auto h = [&](double dz) { return c.form == Form::Areas && c.relative ? dz : p + dz; };
    x += "<CrossSect sta=\"" + Number(s) + "\">";
    if (c.form == Form::Areas) {
      // Each layer outlined: its top from the centre outwards, then its bottom back.
      x += "<DesignCrossSectSurf name=\"Pave1\" side=\"left\" closedArea=\"true\">" + pnt("Crown", 0, h(0)) +
           pnt("ETW", -12, h(-0.24)) + pnt("ETW_SubBase", -11.999, h(-0.91)) + pnt("Crown_SubBase", 0, h(-0.67)) +
           pnt("Crown", 0, h(0)) + "</DesignCrossSectSurf>";
      x += "<DesignCrossSectSurf name=\"Pave1\" side=\"right\" closedArea=\"true\" area=\"8.039785\">" +
           pnt("Crown", 0, h(0)) + pnt("ETW", 12, h(-0.24)) + pnt("ETW_SubBase", 11.999, h(-0.91)) +
           pnt("Crown_SubBase", 0, h(-0.67)) + pnt("Crown", 0, h(0)) + "</DesignCrossSectSurf>";
      x += "<DesignCrossSectSurf name=\"Curb\" side=\"right\" closedArea=\"true\">";
      for (const TopPoint &t : kCurb) x += pnt(t.code, t.offset, h(t.dz));
      x += pnt("Back_Curb_Bottom", 14.0417, h(-1.08)) + pnt("Flange_Bottom", 12, h(-1.08)) + "</DesignCrossSectSurf>";
    } else {
      x += "<CrossSectSurf name=\"EG\" state=\"existing\"><PntList2D>-40 " + Number(p - 3) + " 40 " + Number(p - 3) +
           "</PntList2D></CrossSectSurf>";
      x += "<CrossSectSurf name=\"Pave1\" state=\"proposed\"><PntList2D>-12 " + Number(h(-0.24)) + " 0 " +
           Number(h(0)) + " 12 " + Number(h(-0.24)) + "</PntList2D></CrossSectSurf>";
      x += "<CrossSectSurf name=\"Curb\"><PntList2D>";
      for (const TopPoint &t : kCurb) x += Number(t.offset) + " " + Number(h(t.dz)) + " ";
      x += "</PntList2D></CrossSectSurf>";
    }
    x += "</CrossSect>";
  }
  return x + "</CrossSects></Alignment>";
}

std::string DesignXml(const std::string &content) {
  return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units><Imperial linearUnit=\"foot\" areaUnit=\"squareFoot\" volumeUnit=\"cubicYard\" "
         "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units>"
         "<Application name=\"Tests\"/>" +
         content + "</LandXML>\n";
}

// Cross sections of the top points right of the centre line, at heights above a profile that
// rises 1 % from 100 m at station 0, mirrored to the left, as one DesignCrossSectSurf "Top" each:
// the design of alignment "C" due north from (N 5000, E 2000) with profile "P". `code` gives
// the code a point takes on a side (-1 left, 1 right; "" for none), false leaves it out there.
struct SectionPoint {
  const char *code;
  double offset, dz;
};
struct CrossSection {
  double station;
  std::vector<SectionPoint> points;
};
double SectionsProfile(double station) { return 100 + 0.01 * station; }
std::string SectionsDesign(double length, const std::vector<CrossSection> &sections,
                           const std::function<bool(int, const SectionPoint &, std::string &)> &code) {
  std::string x = "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
                  "version=\"1.2\"><Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" "
                  "volumeUnit=\"cubicMeter\" angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/>"
                  "</Units><Alignments><Alignment name=\"C\" staStart=\"0\" length=\"" +
                  Number(length) + "\"><CoordGeom><Line><Start>5000 2000</Start><End>" + Number(5000 + length) +
                  " 2000</End></Line></CoordGeom><Profile><ProfAlign name=\"P\"><PVI>0 100</PVI><PVI>" +
                  Number(length) + " " + Number(SectionsProfile(length)) + "</PVI></ProfAlign></Profile><CrossSects>";
  for (const CrossSection &c : sections) {
    x += "<CrossSect sta=\"" + Number(c.station) + "\"><DesignCrossSectSurf name=\"Top\">";
    for (int side : {-1, 1})
      for (const SectionPoint &p : c.points) {
        std::string name = p.code;
        if ((side < 0 && p.offset == 0) || !code(side, p, name)) continue;
        x += "<CrossSectPnt" + (name.empty() ? std::string() : " code=\"" + name + "\"") + ">" +
             Number(side * p.offset) + " " + Number(SectionsProfile(c.station) + p.dz) + "</CrossSectPnt>";
      }
    x += "</DesignCrossSectSurf></CrossSect>";
  }
  return x + "</CrossSects></Alignment></Alignments></LandXML>\n";
}

class DesignForms : public DesignConversionTest {
protected:
  // Converts a design of a Plan's form (below) through the main entry, its alignment's length the
  // reference's and its profile rising from 10 at station 0 to 20 at 2000, and reads its road back.
  template <class P> void ConvertPlan(const P &plan, CGeoRoad &road, HostTexts &told) {
    char alignment[120];
    snprintf(alignment, sizeof alignment, "<Alignment name=\"A\" staStart=\"0\" length=\"%.6f\">",
             plan.reference.EndStationHorizontal());
    ASSERT_EQ(2, Convert(MetricDesign(alignment, plan.xml,
                                      "<Profile><ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>2000 20</PVI></ProfAlign>"
                                      "</Profile>"),
                         &told));
    georoad_Error error = georoad_NoError;
    ASSERT_EQ(1, road.Read(out->WideFile("design_A_P.rwx").c_str(), &error)) << error;
  }

  // Expects the road file's surface at each top point of the corridor's sections on the given
  // side(s) to be the design height: the profile plus the point's height above it.
  void ExpectSurface(const std::string &file, const Corridor &c, const TopPoint *points, size_t count, bool left) {
    SCOPED_TRACE(file);
    CGeoRoad road;
    georoad_Error error = georoad_NoError;
    ASSERT_EQ(1, road.Read(out->WideFile(file).c_str(), &error)) << error;
    CGeoRoadIterator iterator(&road);
    for (double s : kStations)
      for (size_t k = 0; k < count; ++k)
        for (int side : {1, -1}) {
          if (side < 0 && !left) continue;
          SCOPED_TRACE(std::to_string(static_cast<int>(s)) + " " + points[k].code + (side < 0 ? " left" : " right"));
          const double expected = (Profile(c.base, s) + points[k].dz) * kFoot;
          // The road heads north: right of it is east.
          CGeoPoint at((5000 + s) * kFoot, (c.east + side * points[k].offset) * kFoot, expected);
          EXPECT_NEAR(iterator.Elevation(at), expected, 1e-6);
        }
  }
};

// Heights above the profile or absolute, in either form, with the profile high above 0 or near
// it: every road surface passes through the design's top points.
TEST_F(DesignForms, CrossSectionHeightsRelativeOrAbsolute) {
  const struct Case {
    const char *what;
    Form form;
    bool relative;
    double base;
  } cases[] = {
      {"areas, heights above a profile of about 77 ft", Form::Areas, true, 77},
      {"areas, absolute heights", Form::Areas, false, 77},
      {"areas, heights above a profile near 0", Form::Areas, true, 0.3},
      {"areas, absolute heights on a profile near 0", Form::Areas, false, 0.3},
      {"point lists of proposed surfaces", Form::PointLists, false, 77},
      {"point lists on a profile near 0", Form::PointLists, false, 0.3},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Corridor c{"Corridor", "FG"};
    c.form = k.form;
    c.relative = k.relative;
    c.base = k.base;
    ASSERT_EQ(2, Convert(DesignXml("<Alignments>" + AlignmentXml(c) + "</Alignments>")));
    EXPECT_TRUE(out->Entries().count("design_Corridor_FG_Pave1.rwx"));
    EXPECT_TRUE(out->Entries().count("design_Corridor_FG_Curb.rwx"));
    ExpectSurface("design_Corridor_FG_Pave1.rwx", c, kPave, std::size(kPave), true);
    ExpectSurface("design_Corridor_FG_Curb.rwx", c, kCurb, std::size(kCurb), false);
  }
}

// Profiles named "FG (1)" and "FG (2)" of the alignments A1 and A10: each road gets its own
// profile and its own cross sections, and none of the other's.
TEST_F(DesignForms, AlignmentsWhoseNamesBeginAlike) {
  Corridor a1{"A1", "FG (1)", 2000, 77}, a10{"A10", "FG (2)", 3000, 90};
  ASSERT_EQ(2, Convert(DesignXml("<Alignments>" + AlignmentXml(a1) + AlignmentXml(a10) + "</Alignments>")));
  std::set<std::string> roads;
  for (const std::string &f : out->Entries())
    if (f.ends_with(".rwx")) roads.insert(f);
  EXPECT_EQ(roads, (std::set<std::string>{"design_A1_FG [1]_Pave1.rwx", "design_A1_FG [1]_Curb.rwx",
                                          "design_A10_FG [2]_Pave1.rwx", "design_A10_FG [2]_Curb.rwx"}));
  ExpectSurface("design_A1_FG [1]_Pave1.rwx", a1, kPave, std::size(kPave), true);
  ExpectSurface("design_A10_FG [2]_Pave1.rwx", a10, kPave, std::size(kPave), true);
  ExpectSurface("design_A10_FG [2]_Curb.rwx", a10, kCurb, std::size(kCurb), false);
}

// Sections that code a point at one station and leave it uncoded at the next (the conversion
// names it by its index), as exports do: between them the road follows the design's corridor,
// each point running straight from its place in one section to its place in the next, and at a
// section's own station it is that section's shape (with the ditch point only that section
// has), asked in rising and in falling stations alike.
TEST_F(DesignForms, SectionsCodedDifferentlyKeepTheirShape) {
  // The left side mirrors the right with the codes of the hinge swapped.
  using Point = SectionPoint;
  const CrossSection sections[] = {
      {0, {{"Crown", 0, 0}, {"ETW", 3.5, -0.07}, {"Hinge", 5, -0.1}, {"Daylight", 8, -1.6}}},
      {100, {{"Crown", 0, 0}, {"ETW", 3.5, -0.07}, {"", 5.5, -0.12}, {"Daylight", 9, -2}, {"Ditch", 10, -2}}},
      {200, {{"Crown", 0, 0}, {"ETW", 3.6, -0.08}, {"Hinge", 5, -0.1}, {"Daylight", 8, -1.6}}},
  };
  auto profile = SectionsProfile;
  const std::string x =
      SectionsDesign(200, {std::begin(sections), std::end(sections)}, [](int side, const Point &, std::string &code) {
        if (side < 0 && code == "Ditch") return false; // the ditch is on the right only
        // The hinge is coded where the other side's is not.
        if (side < 0) code = code.empty() ? "Hinge" : code == "Hinge" ? "" : code;
        return true;
      });
  ASSERT_EQ(2, Convert(x));
  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(1, road.Read(out->WideFile("design_C_P_Top.rwx").c_str(), &error)) << error;

  std::vector<double> rising;
  for (double s = 0; s <= 200; s += 12.5) rising.push_back(s);
  const std::vector<double> falling(rising.rbegin(), rising.rend());
  CGeoRoadIterator iterator(&road);
  for (const auto &[what, order] : {std::pair{"rising", rising}, std::pair{"falling", falling}}) {
    SCOPED_TRACE(what);
    for (double s : order) {
      // At a section's station its own points; between two sections the points both have, each
      // on the straight line between its places in the two.
      std::vector<Point> expected;
      const size_t k = s < 100 ? 0 : 1;
      const CrossSection &a = sections[k], &b = sections[k + 1];
      if (s == a.station || s == b.station) {
        expected = s == a.station ? a.points : b.points;
      } else {
        const double t = (s - a.station) / (b.station - a.station);
        for (size_t i = 0; i < std::min(a.points.size(), b.points.size()); ++i)
          expected.push_back({b.points[i].code, a.points[i].offset + t * (b.points[i].offset - a.points[i].offset),
                              a.points[i].dz + t * (b.points[i].dz - a.points[i].dz)});
      }
      for (const Point &p : expected)
        for (int side : {-1, 1}) {
          if (side < 0 && std::string(p.code) == "Ditch") continue;
          SCOPED_TRACE(std::to_string(s) + " " + std::to_string(side * p.offset));
          CGeoPoint at(5000 + s, 2000 + side * p.offset, 0);
          EXPECT_NEAR(iterator.Elevation(at), profile(s) + p.dz, 1e-6);
        }
    }
  }
}

// A cut section whose ditch its fill neighbours do not have, as a real corridor exports them:
// the road has the cut's ditch at its station, no step there within a millimetre of station,
// and half way from a fill section the ditch half grown out of the fill's slope.
TEST_F(DesignForms, ADitchOnlyTheCutSectionHasGrowsOutOfTheFill) {
  const std::vector<SectionPoint> fill = {
      {"CL", 0, 0}, {"ETW", 3.5, -0.07}, {"Hinge", 5, -0.15}, {"Daylight", 9, -2.15}};
  const std::vector<SectionPoint> cut = {{"CL", 0, 0},           {"ETW", 3.5, -0.07},       {"", 5, -0.15},
                                         {"Ditch_In", 6, -0.65}, {"Ditch_Out", 6.5, -0.65}, {"Hinge_Cut", 7, -0.4},
                                         {"Daylight", 9, 0.6}};
  auto profile = SectionsProfile;
  const std::string x = SectionsDesign(40, {{0, fill}, {20, cut}, {40, fill}},
                                       [](int, const SectionPoint &, std::string &) { return true; });
  ASSERT_EQ(2, Convert(x));
  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(1, road.Read(out->WideFile("design_C_P_Top.rwx").c_str(), &error)) << error;
  CGeoRoadIterator iterator(&road);
  auto z = [&iterator](double station, double offset) {
    CGeoPoint at(5000 + station, 2000 + offset, 0);
    return iterator.Elevation(at);
  };
  for (int k = -90; k <= 90; ++k) {
    const double o = 0.1 * k;
    SCOPED_TRACE(o);
    const double at = z(20, o);
    ASSERT_FALSE(geo_is_null(at));
    EXPECT_NEAR(z(19.9995, o), at, 0.01);
    EXPECT_NEAR(z(20.0005, o), at, 0.01);
  }
  EXPECT_NEAR(z(20, 6.25), profile(20) - 0.65, 1e-6);
  // Half way, between the ditch's points (6.006687, -0.653343) and (6.483284, -0.766642), each
  // half way from its place in the cut to the place as far along the fill's slope.
  EXPECT_NEAR(z(10, 6.25), profile(10) - 0.711185, 1e-6);
  EXPECT_NEAR(z(30, -6.25), profile(30) - 0.711185, 1e-6);
}

TEST_F(DesignForms, KerbLineKeepsItsElevationThroughCurves) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
      "<PlanFeatures><PlanFeature name=\"Kerb\"><CoordGeom>"
      "<Line><Start>0 0 100</Start><End>0 10 100</End></Line>"
      "<Curve rot=\"ccw\" radius=\"10\"><Start>0 10 100</Start><Center>10 10 100</Center><End>10 20 100</End></Curve>"
      "<Line><Start>10 20 100</Start><End>20 20 100</End></Line>"
      "</CoordGeom></PlanFeature></PlanFeatures></LandXML>\n";
  ASSERT_EQ(2, Convert(xml));
  CLIXFile lines;
  lixfile_Error error = lixfile_NoError;
  ASSERT_EQ(1, lines.Read(out->WideFile("design.lix").c_str(), &error));
  const uint16_t kerb = lines.NamedLayerIndex(u"Kerb");
  ASSERT_NE(0xFFFF, kerb);
  ASSERT_EQ(4, lines.PLineVCount(kerb, 0));
  for (uint16_t v = 0; v < 4; ++v) EXPECT_EQ(100, lines.PLineNEZ(kerb, 0, v).elevation) << v;
}

// A point in plan, the station the road gives it and the road's profile elevation there.
struct StationAndElevation {
  double north, east, station, elevation;
};
void ExpectStationsAndElevations(CGeoRoad &road, std::initializer_list<StationAndElevation> points) {
  CGeoRoadIterator iterator(&road);
  for (const StationAndElevation &p : points) {
    SCOPED_TRACE(p.station);
    CGeoPoint at(p.north, p.east, 0);
    const double station = iterator.Station(at);
    EXPECT_NEAR(p.station, station, 1e-6);
    double elevation = geo_null, grade = geo_null;
    iterator.VerticalCurveDeltas(station, elevation, grade);
    EXPECT_NEAR(p.elevation, elevation, 1e-6);
  }
}

// A road as a free CAD package writes it: its first curve given by its PI, at station 1200 of
// an alignment from station 1000 whose first 200 m of tangent the design leaves out, under a
// profile from 10 m at 1000 to 50 m at 1400. The road keeps the design's stations: it starts
// with the tangent at 1000, and the curve starts at 1200, where the profile is at 30 m (not at
// 1000, where it would get 10 m). Radius 500 turning 60 degrees clockwise from north about the
// PI (N 1500, E 1000): the curve starts at N 1211.325 (tangent length 500 tan 30 = 288.675),
// and 100 m along it (0.2 rad) lies at N 1211.325 + 500 sin 0.2, E 1500 - 500 cos 0.2.
TEST_F(DesignForms, ACurveByItsPIAfterALeftOutTangentKeepsItsStation) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
      "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
      "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units><Alignments>"
      "<Alignment name=\"R\" staStart=\"1000\" length=\"723.5988\"><CoordGeom>"
      "<Curve rot=\"cw\" radius=\"500\" dirStart=\"0\" dirEnd=\"60\" staStart=\"1200\" length=\"523.5988\">"
      "<PI>1500 1000</PI></Curve></CoordGeom>"
      "<Profile><ProfAlign name=\"P\"><PVI>1000 10</PVI><PVI>1400 50</PVI></ProfAlign></Profile></Alignment>"
      "</Alignments></LandXML>\n";
  HostTexts told;
  ASSERT_EQ(2, Convert(xml, &told));
  EXPECT_TRUE(told.Has("alignment \"R\": its first element, the curve at station 1200.000 m (PI N 1500.000 E "
                       "1000.000), starts 200.000 m after the alignment's start station 1000.000 m: the road starts "
                       "with the tangent the design leaves out before it, laid back along the element's start "
                       "direction"));
  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(1, road.Read(out->WideFile("design_R_P.rwx").c_str(), &error)) << error;
  const double curveStart = 1500 - 500 * std::tan(std::numbers::pi / 6);
  ASSERT_EQ(2, road.NumberHorizontalElements());
  EXPECT_EQ(georoad_Line, road.NthHorizontalType(0));
  EXPECT_NEAR(1000, road.HorzElementStartStation(0), 1e-6);
  EXPECT_NEAR(curveStart - 200, road.HorzElementStartCoords(0).northing, 1e-6);
  EXPECT_EQ(georoad_Arc, road.NthHorizontalType(1));
  EXPECT_NEAR(1200, road.HorzElementStartStation(1), 1e-6);
  EXPECT_NEAR(curveStart, road.HorzElementStartCoords(1).northing, 1e-6);
  EXPECT_NEAR(1000, road.HorzElementStartCoords(1).easting, 1e-6);

  ExpectStationsAndElevations(road, {{curveStart - 100, 1000, 1100, 20},
                                     {curveStart, 1000, 1200, 30},
                                     {curveStart + 500 * std::sin(0.2), 1500 - 500 * std::cos(0.2), 1300, 40}});
}

// A first element that gives its own Start, at station 1187.55 of an alignment from station 1000,
// under a profile from 10 m at 1000 to 50 m at 1400: the road starts at the element's Start and
// its station, where the profile is at 28.755 m (10 + 40 x 187.55 / 400), not 10 m; 100 m along
// the element the road is at station 1287.55 and 38.755 m. A line due north from (1187.55, 1000),
// and a curve of radius 500 turning clockwise from there (100 m along it, 0.2 rad, it lies at N
// 1187.55 + 500 sin 0.2, E 1500 - 500 cos 0.2).
TEST_F(DesignForms, AFirstElementWithItsOwnStartKeepsItsStation) {
  const struct {
    const char *what, *element;
    double north, east; // 100 m along it
  } cases[] = {
      {"line", "<Line staStart=\"1187.55\"><Start>1187.55 1000</Start><End>1387.55 1000</End></Line>", 1287.55, 1000},
      {"curve",
       "<Curve rot=\"cw\" radius=\"500\" staStart=\"1187.55\"><Start>1187.55 1000</Start><Center>1187.55 1500"
       "</Center><End>1620.562702 1250</End></Curve>",
       1187.55 + 500 * std::sin(0.2), 1500 - 500 * std::cos(0.2)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
        "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
        "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units><Alignments>"
        "<Alignment name=\"R\" staStart=\"1000\"><CoordGeom>" +
        std::string(c.element) +
        "</CoordGeom><Profile><ProfAlign name=\"P\"><PVI>1000 10</PVI><PVI>1400 50</PVI></ProfAlign></Profile>"
        "</Alignment></Alignments></LandXML>\n";
    HostTexts told;
    ASSERT_EQ(2, Convert(xml, &told));
    EXPECT_TRUE(told.Has("alignment \"R\": its first element, the " + std::string(c.what) +
                         " at station 1187.550 m, starts 187.550 m after the alignment's start station 1000.000 m: the "
                         "road starts at the element's station"));
    CGeoRoad road;
    georoad_Error error = georoad_NoError;
    ASSERT_EQ(1, road.Read(out->WideFile("design_R_P.rwx").c_str(), &error)) << error;
    ASSERT_EQ(1, road.NumberHorizontalElements());
    EXPECT_NEAR(1187.55, road.HorzElementStartStation(0), 1e-6);
    EXPECT_NEAR(1187.55, road.HorzElementStartCoords(0).northing, 1e-6);
    EXPECT_NEAR(1000, road.HorzElementStartCoords(0).easting, 1e-6);
    ExpectStationsAndElevations(road, {{1187.55, 1000, 1187.55, 28.755}, {c.north, c.east, 1287.55, 38.755}});
  }
}

// A line of 100 m due north and a curve of radius 500 turning 60 degrees about a PI 50 m past
// the line's end: its tangent length (288.675 m) does not fit, and a line joining them would run
// back 238.675 m. That alignment is not converted, and the host is told why; the alignment beside
// it is.
TEST_F(DesignForms, ACurveByItsPIWhoseTangentDoesNotFitRefusesItsAlignment) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
      "<Units><Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/>"
      "</Units><Alignments><Alignment name=\"Back\" staStart=\"0\"><CoordGeom>"
      "<Line staStart=\"0\"><Start>0 0</Start><End>100 0</End></Line>"
      "<Curve rot=\"cw\" radius=\"500\" dirStart=\"0\" dirEnd=\"60\" staStart=\"100\"><PI>150 0</PI></Curve>"
      "</CoordGeom></Alignment>"
      "<Alignment name=\"Good\" staStart=\"0\"><CoordGeom><Line><Start>0 50</Start><End>100 50</End></Line>"
      "</CoordGeom></Alignment></Alignments></LandXML>\n";
  HostTexts told;
  ASSERT_EQ(2, Convert(xml, &told));
  EXPECT_TRUE(told.Has("alignment \"Back\" is not converted: no tangent joins the line at station 0.000 m and the "
                       "curve at station 100.000 m (PI N 150.000 E 0.000): a line between them would run 238.675 m "
                       "back against their direction"));
  std::set<std::string> roads;
  for (const std::string &f : out->Entries())
    if (f.ends_with(".rwx")) roads.insert(f);
  EXPECT_EQ(roads, (std::set<std::string>{"design_Good.rwx"}));
}

// A metric design of one alignment "A" of a line of 100 m due north from (0, 0), holding the
// ProfAligns given in one Profile.
std::string ProfileAlongALine(const std::string &profAligns) {
  return MetricDesign("<Alignment name=\"A\" staStart=\"0\" length=\"100\">",
                      "<Line><Start>0 0</Start><End>100 0</End></Line>",
                      "<Profile name=\"Profiles\">" + profAligns + "</Profile>");
}

// The road files in the folder.
std::vector<std::string> RoadFiles(const TempFolder &folder) {
  std::vector<std::string> roads;
  for (const std::string &f : folder.Entries())
    if (f.ends_with(".rwx")) roads.push_back(f);
  return roads;
}

// A profile given in two pieces of one name, 0 -> 10 m and 40 -> 11 m, then 60 -> 20 m and
// 100 -> 21 m, along a line of 100 m: one road, whose profile is the design's inside each piece
// and the straight grade from (40, 11) to (60, 20) across the gap (15.5 m at 50), in whichever
// order the pieces come. Pieces that are named apart stay roads of their own.
TEST_F(DesignForms, AProfileInPiecesIsOneRoad) {
  const std::string first = "<ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>40 11</PVI></ProfAlign>";
  const std::string second = "<ProfAlign name=\"P\"><PVI>60 20</PVI><PVI>100 21</PVI></ProfAlign>";
  const std::string joined = "alignment \"A\": profile \"P\" is given in 2 pieces, from 0.000 m to 40.000 m and from "
                             "60.000 m to 100.000 m: the road takes them as one profile, a straight grade across the "
                             "gap between them";
  const struct {
    const char *what;
    std::string profile;
    size_t roads;
  } cases[] = {
      {"in station order", first + second, 1},
      {"in falling order", second + first, 1},
      {"named apart", first + "<ProfAlign name=\"Q\"><PVI>60 20</PVI><PVI>100 21</PVI></ProfAlign>", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    HostTexts told;
    ASSERT_EQ(2, Convert(ProfileAlongALine(c.profile), &told));
    const std::vector<std::string> roads = RoadFiles(*out);
    EXPECT_EQ(c.roads, roads.size());
    EXPECT_EQ(c.roads == 1, told.Has(joined));
    if (c.roads != 1) continue;
    CGeoRoad road;
    georoad_Error error = georoad_NoError;
    ASSERT_EQ(1, road.Read(out->WideFile("design_A_P.rwx").c_str(), &error)) << error;
    ExpectStationsAndElevations(road, {{0, 0, 0, 10},
                                       {20, 0, 20, 10.5},
                                       {40, 0, 40, 11},
                                       {50, 0, 50, 15.5},
                                       {60, 0, 60, 20},
                                       {80, 0, 80, 20.5},
                                       {100, 0, 100, 21}});
  }
}

// Profile pieces of one name that meet (1 mm apart or less) or overlap, along a line of 100 m,
// are one road, in whichever order they come. Where they meet at one height they share one
// point; where the later piece starts at another height than the profile before it, the profile
// before holds its own heights to 1 mm before that station and steps there; where they overlap,
// the later piece takes over from its first station and the earlier resumes after it. Every
// station that one piece alone covers keeps that piece's height (worked by hand from its grades;
// in the curve, the parabola from 16 m at 30 with grades +0.2 and -0.2 over 40 m).
TEST_F(DesignForms, ProfilePiecesThatMeetOrOverlapAreOneRoad) {
  auto piece = [](const std::string &elements) { return "<ProfAlign name=\"P\">" + elements + "</ProfAlign>"; };
  const std::string meetA = piece("<PVI>0 10</PVI><PVI>40 11</PVI>");
  const std::string meetB = piece("<PVI>40 11</PVI><PVI>100 17</PVI>");
  const std::string overA = piece("<PVI>0 10</PVI><PVI>60 11</PVI>");
  const std::string overB = piece("<PVI>40 20</PVI><PVI>100 21</PVI>");
  const struct {
    const char *what;
    std::string profile, pieces, joined;
    std::vector<std::pair<double, double>> heights; // station, elevation
    int elements;                                   // the road's vertical elements; 0: not counted
  } cases[] = {
      {"meeting on one point", meetA + meetB, "from 0.000 m to 40.000 m and from 40.000 m to 100.000 m", "",
       {{0, 10}, {20, 10.5}, {40, 11}, {70, 14}, {100, 17}}, 3},
      {"meeting on one point, in falling order", meetB + meetA,
       "from 0.000 m to 40.000 m and from 40.000 m to 100.000 m", "", {{20, 10.5}, {40, 11}, {70, 14}}, 3},
      {"meeting 0.5 mm apart", meetA + piece("<PVI>40.0005 11</PVI><PVI>100 17</PVI>"),
       "from 0.000 m to 40.000 m and from 40.001 m to 100.000 m", "",
       {{20, 10 + 20 / 40.0005}, {70, 11 + 6 * 29.9995 / 59.9995}}, 3},
      {"meeting at another height", meetA + piece("<PVI>40 12</PVI><PVI>100 18</PVI>"),
       "from 0.000 m to 40.000 m and from 40.000 m to 100.000 m",
       "; at 40.000 m the profile steps from 11.000 m to 12.000 m",
       {{20, 10.5}, {39.999, 10.999975}, {40, 12}, {70, 15}}, 4},
      {"overlapping", overA + overB, "from 0.000 m to 60.000 m and from 40.000 m to 100.000 m",
       "; the piece from 40.000 m overlaps the profile before it from 40.000 m to 60.000 m: it takes over from its "
       "first station; at 40.000 m the profile steps from 10.667 m to 20.000 m",
       {{20, 10 + 20.0 / 60}, {39.999, 10 + 39.999 / 60}, {40, 20}, {50, 20 + 10.0 / 60}, {70, 20.5}}, 4},
      {"overlapping, in falling order", overB + overA, "from 0.000 m to 60.000 m and from 40.000 m to 100.000 m",
       "; the piece from 40.000 m overlaps the profile before it from 40.000 m to 60.000 m: it takes over from its "
       "first station; at 40.000 m the profile steps from 10.667 m to 20.000 m",
       {{20, 10 + 20.0 / 60}, {40, 20}, {70, 20.5}}, 4},
      {"one inside the other", piece("<PVI>0 10</PVI><PVI>100 20</PVI>") + piece("<PVI>40 50</PVI><PVI>60 51</PVI>"),
       "from 0.000 m to 100.000 m and from 40.000 m to 60.000 m",
       "; the piece from 40.000 m overlaps the profile before it from 40.000 m to 60.000 m: it takes over from its "
       "first station, and the profile before it resumes at 60.000 m; at 40.000 m the profile steps from 14.000 m to "
       "50.000 m; at 60.000 m the profile steps from 51.000 m to 16.000 m",
       {{20, 12}, {40, 50}, {50, 50.5}, {59.998, 50.9999}, {60, 16}, {80, 18}}, 6},
      {"overlapping within a curve",
       piece("<PVI>0 10</PVI><ParaCurve length=\"40\">50 20</ParaCurve><PVI>100 10</PVI>") +
           piece("<PVI>60 30</PVI><PVI>100 31</PVI>"),
       "from 0.000 m to 100.000 m and from 60.000 m to 100.000 m",
       "; the piece from 60.000 m overlaps the profile before it from 60.000 m to 100.000 m: it takes over from its "
       "first station; at 60.000 m the profile steps from 17.500 m to 30.000 m",
       {{20, 14}, {30, 16}, {40, 17.5}, {55, 17.875}, {59.9, 16 + 0.2 * 29.9 - 0.005 * 29.9 * 29.9}, {60, 30},
        {80, 30.5}},
       0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    HostTexts told;
    ASSERT_EQ(2, Convert(ProfileAlongALine(c.profile), &told));
    const std::vector<std::string> roads = RoadFiles(*out);
    EXPECT_EQ(1, roads.size());
    EXPECT_TRUE(told.Has("alignment \"A\": profile \"P\" is given in 2 pieces, " + c.pieces +
                         ": the road takes them as one profile" + c.joined))
        << ::testing::PrintToString(told.texts);
    CGeoRoad road;
    georoad_Error error = georoad_NoError;
    ASSERT_EQ(1, road.Read(out->WideFile("design_A_P.rwx").c_str(), &error)) << error;
    if (c.elements > 0) {
      EXPECT_EQ(c.elements, road.NumberVerticalElements());
    }
    CGeoRoadIterator iterator(&road);
    for (const auto &[station, height] : c.heights) {
      double elevation = geo_null, grade = geo_null;
      iterator.VerticalCurveDeltas(station, elevation, grade);
      EXPECT_NEAR(height, elevation, 1e-6) << station;
    }
  }
}

// A 10 m line due north, then a quarter circle of radius 20 m turning clockwise drawn as an
// IrregularLine of points 5 mm apart along it (6,284 pieces): the road follows it, its length the
// design's 10 + 10 pi = 41.416 m, and ends at the design's end (N 30, E 20) heading east, without
// a text about its elements.
TEST_F(DesignForms, ACurveDrawnDenselyIsFollowed) {
  const double radius = 20, step = 0.005, quarter = std::numbers::pi / 2;
  const int count = static_cast<int>(std::ceil(radius * quarter / step));
  std::string points;
  char point[64];
  for (int k = 0; k <= count; ++k) {
    const double angle = std::min(k * step / radius, quarter);
    snprintf(point, sizeof point, "%.9f %.9f ", 10 + radius * std::sin(angle), 20 - radius * std::cos(angle));
    points += point;
  }
  HostTexts told;
  ASSERT_EQ(2, Convert(MetricDesign("<Alignment name=\"D\" staStart=\"0\" length=\"41.416\">",
                                    "<Line><Start>0 0</Start><End>10 0</End></Line><IrregularLine><Start>10 0</Start>"
                                    "<End>30 20</End><PntList2D>" + points + "</PntList2D></IrregularLine>",
                                    "<Profile><ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>41.416 20</PVI></ProfAlign>"
                                    "</Profile>"),
                       &told));
  for (const std::string &text : told.texts) EXPECT_EQ(std::string::npos, text.find("\"D\"")) << text;
  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(1, road.Read(out->WideFile("design_D_P.rwx").c_str(), &error)) << error;
  EXPECT_EQ(count + 1, road.NumberHorizontalElements());
  EXPECT_NEAR(10 + radius * quarter, road.EndStationHorizontal(), 1e-4);
  EXPECT_NEAR(30, road.EndPtHorizontal().Northing(), 1e-6);
  EXPECT_NEAR(20, road.EndPtHorizontal().Easting(), 1e-6);
  EXPECT_NEAR(quarter, road.EndAzimuthHorizontal(), step / radius / 2);
}

// The issue of a free CAD package: an alignment from station 1000 of length 500 holding only a
// curve of radius 100 placed by its PI (N 1300, E 0) at station 1200, turning 90 degrees
// clockwise from north. Its tangent length is 100 tan 45 = 100: it runs from (1200, 0) to
// (1300, 100), 50 pi = 157.080 m, to station 1357.080. The design leaves out the tangents before
// and after it: the road starts with 200 m due north from (1000, 0) and ends with 1500 - 1357.080
// = 142.920 m due east, at (1300, 242.920) at station 1500. Under a profile rising 10 % from 10 m
// at 1000, a point on that last tangent (1300, 200) is at station 1357.080 + 100 and 55.708 m.
TEST_F(DesignForms, TheTangentLeftOutAfterTheLastCurveIsLaid) {
  HostTexts told;
  ASSERT_EQ(2, Convert(MetricDesign("<Alignment name=\"R\" staStart=\"1000\" length=\"500\">",
                                    "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\" staStart=\"1200\">"
                                    "<PI>1300 0</PI></Curve>",
                                    "<Profile><ProfAlign name=\"P\"><PVI>1000 10</PVI><PVI>1500 60</PVI></ProfAlign>"
                                    "</Profile>"),
                       &told));
  EXPECT_TRUE(told.Has("alignment \"R\": its last element, the curve at station 1200.000 m (PI N 1300.000 E 0.000), "
                       "ends 142.920 m before the alignment's end station 1500.000 m: the road ends with the tangent "
                       "the design leaves out after it, laid along the element's end direction"));
  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(1, road.Read(out->WideFile("design_R_P.rwx").c_str(), &error)) << error;
  ASSERT_EQ(3, road.NumberHorizontalElements());
  EXPECT_EQ(georoad_Line, road.NthHorizontalType(2));
  const double curveEnd = 1200 + 50 * std::numbers::pi;
  EXPECT_NEAR(curveEnd, road.HorzElementStartStation(2), 1e-6);
  EXPECT_NEAR(1500, road.EndStationHorizontal(), 1e-6);
  EXPECT_NEAR(1300, road.EndPtHorizontal().Northing(), 1e-6);
  EXPECT_NEAR(242.920, road.EndPtHorizontal().Easting(), 1e-3);
  EXPECT_NEAR(std::numbers::pi / 2, road.EndAzimuthHorizontal(), 1e-9);
  ExpectStationsAndElevations(road, {{1300, 200, curveEnd + 100, 10 + 0.1 * (curveEnd + 100 - 1000)}});
}

// A curve given by Start, Center and End gives no length of its own, yet is laid whole, and
// counts as laid. Here the elements add up to the alignment's length (a quarter circle of R 100,
// 100 m, a quarter circle by its PI: 414.159 m): no tangent is laid; counting the first curve as
// nothing laid a tangent of 157 m.
TEST_F(DesignForms, NoTangentIsLaidAfterACurveWithoutALengthOfItsOwn) {
  HostTexts told;
  ASSERT_EQ(2, Convert(MetricDesign("<Alignment name=\"S\" staStart=\"0\" length=\"414.159\">",
                                    "<Curve rot=\"cw\"><Start>0 0</Start><Center>0 100</Center><End>100 100</End></Curve>"
                                    "<Line><Start>100 100</Start><End>100 200</End></Line>"
                                    "<Curve rot=\"cw\" radius=\"100\" dirStart=\"90\" dirEnd=\"180\" length=\"157.0796\">"
                                    "<PI>100 300</PI></Curve>",
                                    "<Profile><ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>400 50</PVI></ProfAlign>"
                                    "</Profile>"),
                       &told));
  for (const std::string &text : told.texts)
    EXPECT_EQ(std::string::npos, text.find("the tangent the design leaves out after it")) << text;
  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(1, road.Read(out->WideFile("design_S_P.rwx").c_str(), &error)) << error;
  ASSERT_EQ(3, road.NumberHorizontalElements());
  EXPECT_NEAR(100 + 100 * std::numbers::pi, road.EndStationHorizontal(), 1e-3);
}

// The road ends at the alignment's staStart plus its length wherever the tangent after a last
// curve placed by its PI is laid: that tangent runs from where the road as laid ends, not from
// where the curves' lengths would end them (the road lays a curve about its PI by the angle of its
// directions). Each road ends along its last curve's end direction, at the point worked by hand
// from the PI, the tangent length R tan(delta / 2) and what is left of the length.
TEST_F(DesignForms, TheRoadEndsAtTheAlignmentsLength) {
  const double deg = std::numbers::pi / 180;
  struct Case {
    const char *what;
    std::string alignment, coordGeom;
    double end;                  // the station the road ends at
    double piNorth, piEast;      // the last curve's PI
    double radius, endAzimuth;   // its radius, its end direction (clockwise from north)
    double tangentAfterPI;       // from the PI to the road's end
  };
  // 45.33 degrees of radius 100 whose length says 78.816 (the directions 79.115): the line of 100
  // m, the 50 - T that joins it to the curve, the curve and the tangent make up 300 m.
  const double t45 = 100 * std::tan(45.33 / 2 * deg);
  // A quarter circle by Start, Center and End (157.080 m, no length of its own), 100 m, a quarter
  // circle by its PI (157.080 m): 414.159 m, then 185.841 m due south to 600.
  const double quarter = 50 * std::numbers::pi;
  const Case cases[] = {
      {"a curve whose length is 0.3 m short of its directions",
       "<Alignment name=\"A\" staStart=\"1000\" length=\"300\">",
       "<Line staStart=\"1000\"><Start>0 0</Start><End>100 0</End></Line><Curve rot=\"ccw\" radius=\"100\" "
       "dirStart=\"0\" dirEnd=\"45.33\" length=\"78.816\"><PI>150 0</PI></Curve>",
       1300, 150, 0, 100, -45.33 * deg, t45 + (300 - 100 - (50 - t45) - 100 * 45.33 * deg)},
      {"a curve whose length is 0.3 m past its directions",
       "<Alignment name=\"A\" staStart=\"1000\" length=\"300\">",
       "<Line staStart=\"1000\"><Start>0 0</Start><End>100 0</End></Line><Curve rot=\"ccw\" radius=\"100\" "
       "dirStart=\"0\" dirEnd=\"45.33\" length=\"79.415\"><PI>150 0</PI></Curve>",
       1300, 150, 0, 100, -45.33 * deg, t45 + (300 - 100 - (50 - t45) - 100 * 45.33 * deg)},
      {"after a curve by Start, Center and End", "<Alignment name=\"A\" staStart=\"0\" length=\"600\">",
       "<Curve rot=\"cw\"><Start>0 0</Start><Center>0 100</Center><End>100 100</End></Curve>"
       "<Line><Start>100 100</Start><End>100 200</End></Line>"
       "<Curve rot=\"cw\" radius=\"100\" dirStart=\"90\" dirEnd=\"180\" length=\"157.0796\"><PI>100 300</PI></Curve>",
       600, 100, 300, 100, std::numbers::pi, 100 + (600 - 2 * quarter - 100)},
      // Alone in the design, whose directions tell the convention only as a curve about its PI
      // turning by less than half a circle: clockwise from north, over a length 0.19 % off.
      {"a lone curve whose length is 0.19 % off its directions",
       "<Alignment name=\"A\" staStart=\"0\" length=\"500\">",
       "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\" length=\"157.38\"><PI>100 0</PI></Curve>",
       500, 100, 0, 100, std::numbers::pi / 2, 100 + (500 - quarter)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HostTexts told;
    ASSERT_EQ(2, Convert(MetricDesign(c.alignment, c.coordGeom,
                                      "<Profile><ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>2000 50</PVI></ProfAlign>"
                                      "</Profile>"),
                         &told));
    CGeoRoad road;
    georoad_Error error = georoad_NoError;
    ASSERT_EQ(1, road.Read(out->WideFile("design_A_P.rwx").c_str(), &error)) << error;
    EXPECT_NEAR(c.end, road.EndStationHorizontal(), 1e-3);
    EXPECT_NEAR(c.piNorth + c.tangentAfterPI * std::cos(c.endAzimuth), road.EndPtHorizontal().Northing(), 1e-3);
    EXPECT_NEAR(c.piEast + c.tangentAfterPI * std::sin(c.endAzimuth), road.EndPtHorizontal().Easting(), 1e-3);
    EXPECT_EQ(georoad_Line, road.NthHorizontalType(road.NumberHorizontalElements() - 1));
  }
}

// A length that would end the road with a tangent longer than any road (10,000 km) disagrees with
// its elements, and one that is not a finite number gives none: the road ends where its elements
// end (a quarter circle of radius 100 m from station 1200 after the 200 m left out before it:
// 1357.080), said in a text, and the road iterator answers along it. A length of 1e15 m ended the
// road with a line of as many; "INF" refused the design, "abc" and "" the alignment.
TEST_F(DesignForms, WhereTheLengthLaysNoTangentTheRoadEndsWithItsElements) {
  const std::string beyond =
      "a tangent after its last element longer than any road (more than 10000000.000 m): the road ends where its "
      "elements end";
  const auto unread = [](const std::string &length) {
    return "alignment \"R\": its length \"" + length +
           "\" is not a finite number: the road ends where its elements end";
  };
  const std::pair<const char *, std::string> cases[] = {
      {"1e15", beyond},       {"1e9", beyond},        {"1e46", beyond}, {"INF", unread("INF")},
      {"NaN", unread("NaN")}, {"abc", unread("abc")}, {"", unread("")},
  };
  for (const auto &[length, text] : cases) {
    SCOPED_TRACE(length);
    HostTexts told;
    ASSERT_EQ(2, Convert(MetricDesign(std::string("<Alignment name=\"R\" staStart=\"1000\" length=\"") + length +
                                          "\">",
                                      "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\" staStart=\"1200\">"
                                      "<PI>1300 0</PI></Curve>",
                                      "<Profile><ProfAlign name=\"P\"><PVI>1000 10</PVI><PVI>1500 60</PVI></ProfAlign>"
                                      "</Profile>"),
                         &told));
    bool named = false;
    for (const std::string &t : told.texts) named |= t.find(text) != std::string::npos;
    EXPECT_TRUE(named);
    CGeoRoad road;
    georoad_Error error = georoad_NoError;
    ASSERT_EQ(1, road.Read(out->WideFile("design_R_P.rwx").c_str(), &error)) << error;
    ASSERT_EQ(2, road.NumberHorizontalElements());
    const double end = 1200 + 50 * std::numbers::pi;
    EXPECT_NEAR(end, road.EndStationHorizontal(), 1e-6);
    CGeoRoadIterator it(&road);
    for (double east : {50.0, 60.0, 99.0}) {
      // On the quarter circle about (1200, 100): east of its start, north of its centre.
      const double angle = std::acos((100 - east) / 100);
      CGeoPoint p(1200 + 100 * std::sin(angle), east, 0);
      EXPECT_NEAR(1200 + 100 * angle, it.Station(p), 1e-6);
    }
  }
}

// The form a free CAD package writes: a road of 1 km from station 0 holding one curve of radius 100
// m and 20 m (0.2 rad, 11.459 degrees) placed by its PI (N 500, E 0) at station 489.966533, its
// tangent length 100 tan 0.1 = 10.0335 m. The tangents the design leaves out, 489.967 m before the
// curve and 489.967 m after it, are laid however long beside the curve: the road runs from (0, 0)
// due north to station 999.933 and ends 500 m from the PI along the curve's end direction, at
// (500 + 500 cos 0.2, 500 sin 0.2) = (990.033, 99.335). A bound of ten times the elements left the
// road its 20 m curve.
TEST_F(DesignForms, TangentsLeftOutOfAOneCurveRoadAreLaid) {
  HostTexts told;
  ASSERT_EQ(2, Convert(MetricDesign("<Alignment name=\"R\" staStart=\"0\" length=\"999.933066\">",
                                    "<Curve rot=\"cw\" radius=\"100\" length=\"20\" dirStart=\"0\" "
                                    "dirEnd=\"11.459155903\" staStart=\"489.966533\"><PI>500 0</PI></Curve>",
                                    "<Profile><ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>1000 20</PVI></ProfAlign>"
                                    "</Profile>"),
                       &told));
  CGeoRoad road;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(1, road.Read(out->WideFile("design_R_P.rwx").c_str(), &error)) << error;
  ASSERT_EQ(3, road.NumberHorizontalElements());
  EXPECT_NEAR(0, road.StartStationHorizontal(), 1e-9);
  EXPECT_NEAR(0, road.StartPtHorizontal().Northing(), 1e-6);
  EXPECT_NEAR(0, road.StartPtHorizontal().Easting(), 1e-6);
  EXPECT_NEAR(489.966533, road.HorzElementStartStation(1), 1e-5);
  EXPECT_NEAR(999.933066, road.EndStationHorizontal(), 1e-5);
  EXPECT_NEAR(500 + 500 * std::cos(0.2), road.EndPtHorizontal().Northing(), 1e-5);
  EXPECT_NEAR(500 * std::sin(0.2), road.EndPtHorizontal().Easting(), 1e-5);
  EXPECT_NEAR(990.033, road.EndPtHorizontal().Northing(), 5e-4);
  EXPECT_NEAR(99.335, road.EndPtHorizontal().Easting(), 5e-4);
  // A point on the last tangent, 250 m from the PI, at station 509.967 + 239.967.
  ExpectStationsAndElevations(road, {{500 + 250 * std::cos(0.2), 250 * std::sin(0.2), 749.933066,
                                      10 + 0.01 * 749.933066}});
}

// A design's plan built element by element from (0, 0) heading north, at once as LandXML (metres,
// points to 1e-9 m) and as the road it stands for: the reference, of the design's exact elements
// from station 0.
struct Plan {
  std::string xml;
  CGeoRoad reference;
  double heading = 0;
  size_t last = 0; // where the last element's LandXML begins

  Plan() { reference.SetPOBInfo(0, 0, 0, 15.24, false); }
  static std::string At(const char *tag, CGeoPoint p) {
    char text[100];
    snprintf(text, sizeof text, "<%s>%.9f %.9f</%s>", tag, p.Northing(), p.Easting(), tag);
    return text;
  }
  // Adds the element to the reference; its start point.
  template <class Element> CGeoPoint Add(georoad_HorzElementType type, Element &element) {
    const CGeoPoint from = reference.EndPtHorizontal();
    EXPECT_TRUE(georoad_AddHorizontal(reference, type, &element));
    heading = reference.EndAzimuthHorizontal();
    return from;
  }
  void Line(double length) {
    last = xml.size();
    CGeoLine line;
    line.Set(reference.EndPtHorizontal(), heading, length, 0.0);
    const CGeoPoint from = Add(georoad_Line, line);
    xml += "<Line>" + At("Start", from) + At("End", reference.EndPtHorizontal()) + "</Line>";
  }
  // A curve of `radius` turning by `turn` radians (clockwise above 0) whose length is `extra` longer
  // than its arc, given by the `points` named ("S" Start, "C" Center, "E" End; none: laid on from the
  // road's end along its direction, due north), and with "D" by the angle of that length (`delta`).
  void Curve(double radius, double turn, const std::string &points, double extra) {
    last = xml.size();
    CGeoArc arc;
    const geodef_Direction direction = turn > 0 ? geodef_Right : geodef_Left;
    arc.Set(reference.EndPtHorizontal(), heading, radius, radius * std::fabs(turn), direction, 0.0);
    const CGeoPoint centre = CGeoLine(reference.EndPtHorizontal(), heading + (turn > 0 ? 1 : -1) * std::numbers::pi / 2,
                                      radius, 0.0)
                                 .EndPt();
    const CGeoPoint from = Add(georoad_Arc, arc);
    char text[200];
    snprintf(text, sizeof text, "<Curve rot=\"%s\" radius=\"%.9f\" length=\"%.9f\"%s>", turn > 0 ? "cw" : "ccw", radius,
             radius * std::fabs(turn) + extra, points.empty() ? " dirStart=\"0\"" : "");
    xml += text;
    if (points.find('D') != std::string::npos)
      xml.insert(xml.size() - 1,
                 " delta=\"" + Number((std::fabs(turn) + extra / radius) * 180 / std::numbers::pi) + "\"");
    if (points.find('S') != std::string::npos) xml += At("Start", from);
    if (points.find('C') != std::string::npos) xml += At("Center", centre);
    if (points.find('E') != std::string::npos) xml += At("End", reference.EndPtHorizontal());
    xml += "</Curve>";
  }
  // A curve of `radius` turning by `turn` radians clockwise, given by its PI and its two directions
  // (clockwise from north), and by a length `extra` longer than its arc.
  void CurveByPI(double radius, double turn, double extra) {
    last = xml.size();
    CGeoArc arc;
    arc.Set(reference.EndPtHorizontal(), heading, radius, radius * turn, geodef_Right, 0.0);
    const CGeoPoint pi = CGeoLine(reference.EndPtHorizontal(), heading, radius * std::tan(turn / 2), 0.0).EndPt();
    const double before = heading * 180 / std::numbers::pi;
    Add(georoad_Arc, arc);
    char text[300];
    snprintf(text, sizeof text, "<Curve rot=\"cw\" radius=\"%.9f\" length=\"%.9f\" dirStart=\"%.9f\" dirEnd=\"%.9f\">",
             radius, radius * turn + extra, 360 - before, 360 - heading * 180 / std::numbers::pi);
    xml += text + At("PI", pi) + "</Curve>";
  }
  // A clothoid turning clockwise from a straight into `radius` over `length`, given by its Start (and
  // End, where `withEnd`) and a length `extra` longer.
  void Clothoid(double radius, double length, double extra, bool withEnd = true) {
    last = xml.size();
    CGeoEntrySpiral spiral;
    spiral.Set(reference.EndPtHorizontal(), heading, geodef_Right, radius, length, 2e100);
    const CGeoPoint from = Add(georoad_EntrySpiral, spiral);
    char text[200];
    snprintf(text, sizeof text,
             "<Spiral rot=\"cw\" length=\"%.9f\" radiusStart=\"INF\" radiusEnd=\"%.9f\" spiType=\"clothoid\">",
             length + extra, radius);
    xml += text + At("Start", from) + (withEnd ? At("End", reference.EndPtHorizontal()) : "") + "</Spiral>";
  }
  // The last element given again, as the design's next.
  void Repeat() {
    const std::string again = xml.substr(last);
    last = xml.size();
    xml += again;
  }
  // A gap: the next element starts `ahead` along the direction and `right` to the right of where the
  // last one ends; the reference joins it by a line.
  void Gap(double ahead, double right) {
    const double along = heading;
    CGeoPoint to = CGeoLine(reference.EndPtHorizontal(), along, ahead, 0.0).EndPt();
    if (right != 0) to = CGeoLine(to, along + std::numbers::pi / 2, right, 0.0).EndPt();
    CGeoLine line;
    line.Set(reference.EndPtHorizontal(), to);
    Add(georoad_Line, line);
    heading = along;
  }
};

// Elements the road lays by their own law and length (a curve by its Start and Center or by its
// radius and length, a curve by two points and a length, a clothoid turned onto its points) that
// end past the point where the design starts the next element: the road ends each of them there (at
// the point of it nearest that Start), says so, and turns nowhere; where one ends short of it, a
// line joins the gap forward. The road lies within half a tolerance of the design and the design
// within half a tolerance of the road. Every position within 8 m of the road is found at the design's
// own station and offset, to within 1 cm, through one iterator and through a fresh one (a line that
// joined such an element to the next Start ran back against the road: 153 of 2,000 positions read
// another station for the curve 2 cm over, 577 for the clothoid 5 cm over, 727 by up to 998 m for
// the three curves 3 to 4 m over; a curve by its PI turns as its directions give, whatever its
// length). The alignment's length is the design's: a text says the road ends elsewhere only where it
// does on the design's stations (the clothoid 3 m over, whose joining line runs the road's stations
// on; not a curve 2 or 20 cm short, whose joining line the design's stations do not count, and over
// which the profile moves on).
TEST_F(DesignForms, AnElementThatRunsPastTheNextStartEndsThere) {
  // 200 m due north, a curve of R 200 m turning 45 degrees clockwise given by the points named and a
  // length `extra` longer than its arc, and 200 m on.
  const auto between = [](const char *points, double extra) {
    return [=](Plan &p) { p.Line(200), p.Curve(200, std::numbers::pi / 4, points, extra), p.Line(200); };
  };
  const struct Case {
    const char *what;
    std::function<void(Plan &)> plan;
    int joins;             // the lines that join an element to the next one's Start (a gap forward)
    const char *overruns;  // what the text says of the first element that runs past, if any
    double off = 0.01;     // how far from the design's geometry a position may be read
    bool positions = true; // whether positions are read at the design's stations
  } cases[] = {
      {"a curve by Start and Center, 2 cm over", between("SC", 0.02), 0,
       "the curve at station 200.000 m runs 0.020 m past the next element's Start: ended there"},
      {"a curve by Start and Center, 20 cm over", between("SC", 0.2), 0,
       "the curve at station 200.000 m runs 0.200 m past the next element's Start: ended there"},
      {"a curve by Start and Center, 2 cm short", between("SC", -0.02), 1, nullptr},
      {"a curve by Start and Center, 20 cm short", between("SC", -0.2), 1, nullptr},
      {"a curve by its radius and length, 2 cm over", between("", 0.02), 0,
       "the curve at station 200.000 m runs 0.020 m past the next element's Start: ended there"},
      {"a curve by Start and End and a length 20 cm over", between("SE", 0.2), 0,
       "the curve at station 200.000 m would run 0.200 m past its End: laid to its End"},
      {"a clothoid turned onto its points, 5 cm over",
       [](Plan &p) { p.Line(200), p.Clothoid(200, 40, 0.05), p.Curve(200, 0.5, "SCE", 0), p.Line(100); }, 0,
       "the spiral at station 200.000 m would run 0.050 m past its End: laid to its End"},
      // Without its End, 3 m over a clothoid of 40 m: the law of 43 m does not pass through the curve's
      // Start, which lies 9.3 cm aside of its nearest point. Turned about its start onto that Start (by
      // 0.133 degrees, more than a rounding needs), the clothoid would leave the design's direction; it
      // ends at that point, and a line of 9.3 cm joins the Start, square to the road: the road keeps
      // within the design's own disagreement, and the road's stations after it run 9.6 cm on. Positions
      // beside that line are not the design's (the road's search gives a position in the wedge outside
      // the bend of a line to the bend, 1 m along).
      {"a clothoid by its Start, 3 m over",
       [](Plan &p) { p.Line(200), p.Clothoid(200, 40, 3, false), p.Curve(200, 0.5, "SCE", 0), p.Line(100); }, 1,
       "the spiral at station 200.000 m runs 2.997 m past the next element's Start: ended there (a line of 0.093 m "
       "joins it to the next element's Start)",
       0.2, false},
      // The form of a road workbench's starter design: three curves by Start, Center and End whose
      // lengths run 3.2, 3.7 and 3.9 m past their End.
      {"three curves by Start, Center and End, 3 to 4 m over",
       [](Plan &p) {
         p.Line(100), p.Curve(300, std::numbers::pi / 6, "SCE", 3.2), p.Line(150);
         p.Curve(250, -2 * std::numbers::pi / 9, "SCE", 3.7), p.Line(150);
         p.Curve(400, std::numbers::pi / 9, "SCE", 3.9), p.Line(100);
       },
       0, "the curve at station 100.000 m runs 3.200 m past the next element's Start: ended there"},
      {"a curve by its PI and directions, its length 20 cm over",
       [](Plan &p) { p.Line(200), p.CurveByPI(200, std::numbers::pi / 4, 0.2), p.Line(200); }, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Plan plan;
    c.plan(plan);
    HostTexts told;
    CGeoRoad road;
    ASSERT_NO_FATAL_FAILURE(ConvertPlan(plan, road, told));
    EXPECT_EQ(plan.reference.NumberHorizontalElements() + c.joins, road.NumberHorizontalElements());
    EXPECT_NEAR(plan.reference.EndStationHorizontal(), road.EndStationHorizontal(), c.off / 2);
    // Where the road ends within 1 cm of the alignment's end station on the design's stations, no text
    // says it ends elsewhere; where a joining line runs its stations on, the text names where it ends.
    const bool onLength =
        std::fabs(plan.reference.EndStationHorizontal() - (road.EndStationHorizontal() - MovedOn(road, 2000))) <= 0.01;
    bool said = !c.overruns, saidEnd = false;
    for (const std::string &t : told.texts) {
      said |= c.overruns && t.find(c.overruns) != std::string::npos;
      saidEnd |= t.find("its elements end at station") != std::string::npos;
    }
    EXPECT_TRUE(said) << c.overruns;
    EXPECT_EQ(!onLength, saidEnd);
    // Points and chords every 10 cm: within 10 micrometres of a radius of 200 m.
    EXPECT_LE(FarthestFrom(road, plan.reference, c.off / 2, 0.1), c.off / 2) << "the road near the design";
    EXPECT_LE(FarthestFrom(plan.reference, road, c.off / 2, 0.1), c.off / 2) << "the design near the road";
    if (!c.positions) continue;
    const Misreadings m = ReadPositions(road, plan.reference, 2000, 8, c.off);
    EXPECT_EQ(0, m.count) << "worst " << m.worst << " m; " << m.first;
  }
}

// A design of the Plan's form converted (ConvertPlan): the road read back, and the texts.
struct PlanRoad {
  CGeoRoad road;
  HostTexts told;
  // Whether a text holds `text`.
  bool Said(const std::string &text) const {
    return std::any_of(told.texts.begin(), told.texts.end(),
                       [&](const std::string &t) { return t.find(text) != std::string::npos; });
  }
};
double PlanProfile(double station) { return 10 + station / 200; }

// Full circles and whole turns, each on the design: the road has the reference's elements (a line joins
// a gap the design leaves), ends at its end station, lies on it (points and chords every 10 cm within
// 0.1 mm), reads every position within 8 m that the design's own geometry reads right at its station
// and offset, and a point worked out by hand at its station and the profile's height there; the text
// says where a length was not taken; the reader's text on the alignment's length speaks of the road.
// - A full circle of R 15 m given by its Start and End alone (one point) after 30 m heading east, south
//   or west, its length one circle or one circle over, the next Start on its End or 2 cm on: the branch
//   that lays a curve between its ends took the chord's direction, none here, and laid the circle
//   heading north (its far point, station 77.124 on the design, read 107.64 m, offset -18.5 m heading
//   east); 2 cm on, heading north, the end rule took the circle's pass by that Start as it left its own
//   start and dropped it ("runs 94.228 m past the next element's Start: ended there", the road 60 m where
//   the design's is 154.27 m). It runs on along the road's direction, whole.
// - A full circle by Start, Center and End, the next Start 2 cm on, and loops of 350 to 360.03 degrees
//   whose next Start lies 2 cm to 2.7 m past their End, 1.4 to 10 cm past their own start: dropped
//   likewise. Such an element passes that Start only when it comes round, and a line joins it.
// - A quarter turn of R 20 m by Start, Center and End after 50 m due north, its length written 2 pi R,
//   2 pi R + 4 mm or 2 pi R + 10 m over (with the angle of that length, and without), before a line of
//   50 m and as the alignment's last element: within 1 cm of the next Start, and as the last element, it
//   kept its circles (2 pi R + 4 mm: the road 257.08 m where the design's is 131.42 m; the last, 2 pi R
//   + 10 m: 217.08 m where the design's is 81.42 m). It turns at most a full circle, to its End.
TEST_F(DesignForms, FullCirclesAndWholeTurnsLieOnTheDesign) {
  constexpr double kPi = std::numbers::pi;
  struct Case {
    std::string what;
    std::function<void(Plan &)> plan;
    std::string says;     // what the text says of the curve ("" where nothing)
    double north, east;   // a point worked out by hand
    double station;       // its station
  };
  std::vector<Case> cases;
  const double r = 15, circle = 2 * kPi * r;
  for (const double heading : {kPi / 2, kPi, 1.5 * kPi})
    for (const double over : {0.0, circle})
      for (const double ahead : {0.0, 0.02}) {
        // The circle's far point: 2 R to the right of its start, half round it.
        const double n = 30 * std::cos(heading) + 2 * r * std::cos(heading + kPi / 2);
        const double e = 30 * std::sin(heading) + 2 * r * std::sin(heading + kPi / 2);
        std::string says;
        if (over > 0)
          says = "the curve at station 30.000 m would run 94.248 m past its End: laid to its End" +
                 std::string(ahead > 0 ? " (a line of 0.020 m joins it to the next element's Start)" : "");
        else if (ahead > 0)
          says = "the curve at station 30.000 m ends 0.020 m from the next element's Start (a line joins them";
        cases.push_back({"a circle by Start and End heading " + std::to_string(static_cast<int>(heading * 180 / kPi)) +
                             " degrees, " + std::to_string(over) + " m over, the next Start " +
                             std::to_string(ahead) + " m on",
                         [=](Plan &p) {
                           p.heading = heading;
                           p.Line(30), p.Curve(r, 2 * kPi, "SE", over);
                           if (ahead > 0) p.Gap(ahead, 0);
                           p.Line(30 - ahead);
                         },
                         says, n, e, 30 + kPi * r});
      }
  // Loops by Start, Center and End whose next Start lies 1.4 to 10 cm past their own start, beyond
  // their End (itself 7.9 mm before or after their start, or 2.6 cm to 2.6 m before it).
  const struct Loop {
    double degrees, gap;
  } loops[] = {{359.97, 0.02}, {360.03, 0.02}, {359.9, 0.04}, {359.0, 0.3}, {350.0, 2.7}};
  for (const Loop &l : loops) {
    char says[200];
    snprintf(says, sizeof says,
             "the curve at station 30.000 m ends %.3f m from the next element's Start (a line joins them", l.gap);
    cases.push_back({"a loop of " + std::to_string(l.degrees) + " degrees by Start, Center and End, the next Start " +
                         std::to_string(l.gap) + " m past its End",
                     [=](Plan &p) {
                       p.heading = kPi / 2;
                       p.Line(30), p.Curve(r, l.degrees * kPi / 180, "SCE", 0), p.Gap(l.gap, 0), p.Line(30);
                     },
                     says, -2 * r, 30, 30 + kPi * r});
  }
  cases.push_back({"a circle by Start, Center and End, the next Start 2 cm on",
                   [=](Plan &p) {
                     p.heading = kPi / 2;
                     p.Line(30), p.Curve(r, 2 * kPi, "SCE", 0), p.Gap(0.02, 0), p.Line(30);
                   },
                   "the curve at station 30.000 m ends 0.020 m from the next element's Start (a line joins them",
                   -2 * r, 30, 30 + kPi * r});
  const double radius = 20, whole = 2 * kPi * radius;
  for (const double over : {whole, whole + 0.004, whole + 10})
    for (const char *points : {"SCE", "SCED"})
      for (const bool last : {false, true})
        cases.push_back({std::string("a quarter turn by ") + points + ", " + std::to_string(over) + " m over" +
                             (last ? ", last" : ", before a line"),
                         [=](Plan &p) {
                           p.Line(50), p.Curve(radius, kPi / 2, points, over);
                           if (!last) p.Line(50);
                         },
                         "the curve at station 50.000 m would run " + platform::MeasureText(over) +
                             " past its End: laid to its End",
                         // Half way round: 45 degrees on from due west of its centre (N 50, E 20).
                         50 + radius * std::cos(1.75 * kPi), radius + radius * std::sin(1.75 * kPi),
                         50 + kPi * radius / 4});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Plan plan;
    c.plan(plan);
    PlanRoad laid;
    ASSERT_NO_FATAL_FAILURE(ConvertPlan(plan, laid.road, laid.told));
    CGeoRoad &road = laid.road;
    EXPECT_EQ(plan.reference.NumberHorizontalElements(), road.NumberHorizontalElements());
    EXPECT_NEAR(plan.reference.EndStationHorizontal(), road.EndStationHorizontal(), 1e-6);
    if (c.says.empty()) {
      EXPECT_FALSE(laid.Said("elements that end more than 1 cm"));
    } else {
      EXPECT_TRUE(laid.Said(c.says)) << c.says;
    }
    const bool onLength =
        std::fabs(plan.reference.EndStationHorizontal() - (road.EndStationHorizontal() - MovedOn(road, 2000))) <= 0.01;
    EXPECT_EQ(!onLength, laid.Said("its elements end at station"));
    EXPECT_LE(FarthestFrom(road, plan.reference, 1e-4, 0.1), 1e-4) << "the road near the design";
    EXPECT_LE(FarthestFrom(plan.reference, road, 1e-4, 0.1), 1e-4) << "the design near the road";
    EXPECT_EQ(0, MisreadBeyondDesign(road, plan.reference, 500));
    ExpectStationsAndElevations(road, {{c.north, c.east, c.station, PlanProfile(c.station)}});
  }
}

// An element that repeats the one before it (the same kind, Start and End): a line 0 to 100 m given
// twice, then 100 to 200 m, made a road of 400 m (the line, a line 100 m back along it, the line again,
// the last line), and every station after it stood 200 m from the design's, and the profile and the
// cross sections with it; a curve and a clothoid given twice likewise (each with a line back to its
// Start). The element given again is left out, and one text names it: the road is the design's
// geometry, ends at its end station (the reader's text on the alignment's length says nothing), reads
// every position within 8 m at its station and offset, and a point worked out by hand there, at the
// profile's height. A line given three times leaves out two, each named by its own station (before,
// both by the road's, 100.000 m).
TEST_F(DesignForms, AnElementGivenTwiceIsLeftOut) {
  constexpr double kPi = std::numbers::pi;
  const double turnEnd = 100 * std::sqrt(0.5); // the curve's End, 45 degrees round from (50, 0) about (50, 100)
  // The clothoid from straight to R 200 m over 40 m (A^2 = 8,000) ends at its series' point, heading 0.1 rad;
  // R 200 m on to 0.4 rad, then 25 m along the line.
  const double a2 = 8000, x = 40 - std::pow(40, 5) / (40 * a2 * a2) + std::pow(40, 9) / (3456 * std::pow(a2, 4));
  const double y = std::pow(40, 3) / (6 * a2) - std::pow(40, 7) / (336 * std::pow(a2, 3));
  const double cn = 50 + x + 200 * std::cos(0.1 + kPi / 2), ce = y + 200 * std::sin(0.1 + kPi / 2);
  const double ln = cn + 200 * std::cos(0.4 - kPi / 2) + 25 * std::cos(0.4);
  const double le = ce + 200 * std::sin(0.4 - kPi / 2) + 25 * std::sin(0.4);
  const struct Case {
    const char *what;
    std::function<void(Plan &)> plan;
    const char *says;
    double north, east, station; // a point worked out by hand, and its station
  } cases[] = {
      {"a line", [](Plan &p) { p.Line(100), p.Repeat(), p.Line(100); }, "the line at station 100.000 m", 150, 0, 150},
      {"a line three times", [](Plan &p) { p.Line(100), p.Repeat(), p.Repeat(), p.Line(100); },
       "the line at station 100.000 m, the line at station 200.000 m", 150, 0, 150},
      {"a curve", [](Plan &p) { p.Line(50), p.Curve(100, kPi / 4, "SCE", 0), p.Repeat(), p.Line(50); },
       "the curve at station 128.540 m", 50 + turnEnd + 25 * std::sqrt(0.5), 100 - turnEnd + 25 * std::sqrt(0.5),
       50 + 25 * kPi + 25},
      {"a clothoid",
       [](Plan &p) { p.Line(50), p.Clothoid(200, 40, 0), p.Repeat(), p.Curve(200, 0.3, "SCE", 0), p.Line(50); },
       "the spiral at station 90.000 m", ln, le, 50 + 40 + 60 + 25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Plan plan;
    c.plan(plan);
    PlanRoad laid;
    ASSERT_NO_FATAL_FAILURE(ConvertPlan(plan, laid.road, laid.told));
    CGeoRoad &road = laid.road;
    EXPECT_EQ(plan.reference.NumberHorizontalElements(), road.NumberHorizontalElements());
    EXPECT_NEAR(plan.reference.EndStationHorizontal(), road.EndStationHorizontal(), 1e-6);
    const std::string says = std::string("Alignment \"A\": elements given twice (with the kind, Start and End of the "
                                         "element before them) are left out: ") + c.says;
    EXPECT_TRUE(laid.told.Has(says)) << says;
    EXPECT_FALSE(laid.Said("its elements end at station"));
    EXPECT_FALSE(laid.Said("elements that end more than 1 cm"));
    EXPECT_LE(FarthestFrom(road, plan.reference, 1e-4, 0.1), 1e-4) << "the road near the design";
    const Misreadings m = ReadPositions(road, plan.reference, 1000, 8, 0.01);
    EXPECT_EQ(0, m.count) << "worst " << m.worst << " m; " << m.first;
    ExpectStationsAndElevations(road, {{c.north, c.east, c.station, PlanProfile(c.station)}});
  }
}

} // namespace
