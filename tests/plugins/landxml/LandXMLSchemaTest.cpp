// The design read as the format's schema gives it: curves placed by their PI, optional values
// given as NaN read as absent, the units' defaults, and a part that cannot be read or placed
// refused alone, with a text that names it, while the design's other parts are read.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "LandXMLTestSupport.h"
#include "imex/CIEData.h"

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;

std::vector<std::string> MessagesOf(const ReadOutcome &o) {
  std::vector<std::string> texts;
  for (int i = 0; i < o.data->GetNumberOfMessages(); ++i) texts.push_back(o.data->GetMessageAt(i).ToUtf8());
  return texts;
}

const CIEHorizontalAlignment *AlignmentNamed(const ReadOutcome &o, const std::u16string &name) {
  const CIEAlignmentPartsDictionary *parts = o.data->GetAlignmentPartsDictionary();
  for (int i = 0; i < parts->GetNumberOfElements(eIEPartHorizontal); ++i)
    if (parts->GetHorizontalAlignmentAt(i)->GetName().str() == name) return parts->GetHorizontalAlignmentAt(i);
  return nullptr;
}

std::string Alignment(const std::string &name, const std::string &coordGeom, const std::string &more = "") {
  return "<Alignment name=\"" + name + "\" staStart=\"0\"><CoordGeom>" + coordGeom + "</CoordGeom>" + more +
         "</Alignment>";
}

const std::string kDegrees = "<Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\" directionUnit=\"decimal "
                             "degrees\"/>";

// A line due north from (0, 0): an alignment that needs nothing else.
const std::string kGood = Alignment("Good", "<Line><Start>0 0</Start><End>100 0</End></Line>");

// A curve given by its PI and what places it around the PI, as the first element of an
// alignment. Directions clockwise from north (the curves' turns tell the convention): a curve of
// radius 100 turning clockwise from north to east about the PI (1000, 1000) has the tangent
// length 100, starts at (900, 1000), ends at (1000, 1100) and has its centre at (900, 1100).
// Each form gives the start, centre and end point, the radius and the angle, and the alignment
// starts at the curve's start.
TEST(LandXMLPlacement, ACurveGivenByItsPIGetsItsPoints) {
  struct Case {
    const char *what;
    std::string curve;
    double start[2], centre[2], end[2], radius, angle; // angle in degrees
  } cases[] = {
      {"radius and both directions", "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\"><PI>1000 1000</PI></Curve>",
       {900, 1000}, {900, 1100}, {1000, 1100}, 100, 90},
      {"the start direction and the angle",
       "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" delta=\"90\"><PI>1000 1000 0.0</PI></Curve>",
       {900, 1000}, {900, 1100}, {1000, 1100}, 100, 90},
      // One direction alone tells no convention: the format's own, counter-clockwise from north.
      {"the end direction and the length",
       "<Curve rot=\"cw\" radius=\"100\" dirEnd=\"270\" length=\"157.0796327\"><PI>1000 1000</PI></Curve>",
       {900, 1000}, {900, 1100}, {1000, 1100}, 100, 90},
      // Counter-clockwise from north to west: the centre lies to the left.
      {"turning counter-clockwise", "<Curve rot=\"ccw\" radius=\"100\" dirStart=\"0\" dirEnd=\"270\"><PI>1000 1000</PI></Curve>",
       {900, 1000}, {900, 900}, {1000, 900}, 100, 90},
      // A 60 degree turn of radius 50: the tangent length is 50 tan 30.
      {"a smaller turn", "<Curve rot=\"cw\" radius=\"50\" dirStart=\"0\" dirEnd=\"60\"><PI>0 0</PI></Curve>",
       {-50 * std::tan(std::numbers::pi / 6), 0},
       {-50 * std::tan(std::numbers::pi / 6), 50},
       {50 * std::tan(std::numbers::pi / 6) * 0.5, 50 * std::tan(std::numbers::pi / 6) * std::sqrt(3.0) / 2},
       50, 60},
      {"start, PI and end, without the centre",
       "<Curve rot=\"cw\"><Start>900 1000</Start><PI>1000 1000</PI><End>1000 1100</End></Curve>",
       {900, 1000}, {900, 1100}, {1000, 1100}, 100, 90},
      {"start and PI with the radius", "<Curve rot=\"cw\" radius=\"100\"><Start>900 1000</Start><PI>1000 1000</PI></Curve>",
       {900, 1000}, {900, 1100}, {1000, 1100}, 100, 90},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(Design("<Alignments>" + Alignment("A", c.curve) + "</Alignments>", kDegrees));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    const CIEHorizontalAlignment *a = AlignmentNamed(o, u"A");
    ASSERT_TRUE(a && a->GetNumberOfSegments() == 1);
    const CIESegment *curve = a->GetSegmentAt(0);
    const struct {
      int position;
      const double *expected;
    } points[] = {{CIECurve::eStart, c.start}, {CIECurve::eCentre, c.centre}, {CIECurve::eEnd, c.end}};
    for (const auto &p : points) {
      SCOPED_TRACE(p.position);
      ASSERT_TRUE(curve->GetPosition(p.position).IsDefined());
      EXPECT_NEAR(p.expected[0], curve->GetPosition(p.position).north, 1e-6);
      EXPECT_NEAR(p.expected[1], curve->GetPosition(p.position).east, 1e-6);
    }
    EXPECT_NEAR(c.radius, std::fabs(curve->GetDataValue(CIECurve::eRadius)), 1e-6);
    EXPECT_NEAR(c.angle, curve->GetDataValue(CIECurve::eCentralAngle), 1e-6);
    ASSERT_NE(nullptr, a->GetStartPoint());
    EXPECT_NEAR(c.start[0], a->GetStartPoint()->GetStation().GetNorth(), 1e-6);
    EXPECT_NEAR(c.start[1], a->GetStartPoint()->GetStation().GetEast(), 1e-6);
  }
}

// Where the design leaves out the tangent between two curves given by their PI, a line joins
// them; lines before the first element with a start point take their place back from it.
TEST(LandXMLPlacement, TangentsBetweenCurvesByTheirPIAndLinesBeforeThem) {
  const std::string curves =
      "<Line dir=\"0\" length=\"100\"/>"
      "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\"><PI>1000 1000</PI></Curve>"
      "<Curve rot=\"ccw\" radius=\"50\" dirStart=\"90\" dirEnd=\"0\"><PI>1000 1350</PI></Curve>";
  ReadOutcome o = ReadDesignText(Design("<Alignments>" + Alignment("A", curves) + "</Alignments>", kDegrees));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const CIEHorizontalAlignment *a = AlignmentNamed(o, u"A");
  ASSERT_TRUE(a);
  // The line ends where the first curve starts; a line from the first curve's end (1000, 1100)
  // to the second's start (1000, 1300).
  const struct {
    int kind;
    double start[2], end[2];
  } expected[] = {{eIESegmentLine, {800, 1000}, {900, 1000}},
                  {eIESegmentCurve, {900, 1000}, {1000, 1100}},
                  {eIESegmentLine, {1000, 1100}, {1000, 1300}},
                  {eIESegmentCurve, {1000, 1300}, {1050, 1350}}};
  ASSERT_EQ(4, a->GetNumberOfSegments());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CIESegment *s = a->GetSegmentAt(i);
    EXPECT_EQ(expected[i].kind, s->GetKind());
    const int end = s->GetKind() == eIESegmentLine ? int(CIELine2D::eEnd) : int(CIECurve::eEnd);
    EXPECT_NEAR(expected[i].start[0], s->GetPosition(0).north, 1e-6);
    EXPECT_NEAR(expected[i].start[1], s->GetPosition(0).east, 1e-6);
    EXPECT_NEAR(expected[i].end[0], s->GetPosition(end).north, 1e-6);
    EXPECT_NEAR(expected[i].end[1], s->GetPosition(end).east, 1e-6);
  }
  EXPECT_NEAR(200, a->GetSegmentAt(2)->GetDataValue(CIELine2D::eLength), 1e-6);
  ASSERT_NE(nullptr, a->GetStartPoint());
  EXPECT_NEAR(800, a->GetStartPoint()->GetStation().GetNorth(), 1e-6);
}

// A curve of radius 500 turning 60 degrees clockwise from north about the PI (1500, 1000), at
// station 1200 (its tangent length 500 tan 30 = 288.675: it starts at (1211.325, 1000)), as the
// first element of an alignment from station 1000 that leaves out the 200 m of tangent before
// it. The road keeps the design's stations: it starts with that tangent, laid back along the
// curve's start direction or from the alignment's Start where that lies on it; an element that
// starts on the alignment's Start at another station gives the alignment its own station; a
// Start that no tangent can join to the curve refuses the alignment. Without the alignment's
// station nothing is laid (the conversion starts the road at the curve's station), nor where the
// tangent would be longer than any road (10,000 km); ten times the curve and more is laid.
TEST(LandXMLPlacement, TheTangentLeftOutBeforeTheFirstCurveKeepsTheDesignsStations) {
  const double curveStart = 1500 - 500 * std::tan(std::numbers::pi / 6);
  const std::string curve = "<CoordGeom><Curve rot=\"cw\" radius=\"500\" dirStart=\"0\" dirEnd=\"60\" "
                            "staStart=\"1200\" length=\"523.5988\"><PI>1500 1000</PI></Curve></CoordGeom>";
  const std::string named = "its first element, the curve at station 1200.000 m (PI N 1500.000 E 1000.000),";
  struct Case {
    const char *what;
    std::string alignment;
    double startStation;
    std::vector<double> starts; // the northing of each element's start (all on easting 1000)
    std::string text;
  } cases[] = {
      {"no Start", "<Alignment name=\"R\" staStart=\"1000\">" + curve + "</Alignment>", 1000,
       {curveStart - 200, curveStart},
       "alignment \"R\": " + named +
           " starts 200.000 m after the alignment's start station 1000.000 m: the road starts with the tangent the "
           "design leaves out before it, laid back along the element's start direction"},
      {"a Start on the tangent", "<Alignment name=\"R\" staStart=\"1000\"><Start>1011.3249 1000</Start>" + curve +
                                     "</Alignment>",
       1000, {1011.3249, curveStart},
       "alignment \"R\": " + named +
           " starts 200.000 m from the alignment's Start: the road starts with a line from the Start, the tangent the "
           "design leaves out before it"},
      {"a Start at the curve's start", "<Alignment name=\"R\" staStart=\"1000\"><Start>1211.3249 1000</Start>" + curve +
                                           "</Alignment>",
       1200, {curveStart},
       "alignment \"R\": " + named +
           " starts on the alignment's Start at another station than the alignment's 1000.000 m: the road starts at "
           "the element's station"},
      {"a Start beside the tangent", "<Alignment name=\"R\" staStart=\"1000\"><Start>1011.3249 1010</Start>" + curve +
                                         "</Alignment>",
       0, {},
       "alignment \"R\" is not converted: no tangent joins the alignment's Start and the curve at station 1200.000 m "
       "(PI N 1500.000 E 1000.000): a line between them would turn 2.862 degrees off their direction"},
      {"a Start half way", "<Alignment name=\"R\" staStart=\"1000\"><Start>1111.3249 1000</Start>" + curve +
                               "</Alignment>",
       0, {},
       "alignment \"R\" is not converted: no tangent joins the alignment's Start and the curve at station 1200.000 m "
       "(PI N 1500.000 E 1000.000): a line between them would be 100.000 m long where their stations leave 200.000 m"},
      {"no station of the alignment", "<Alignment name=\"R\">" + curve + "</Alignment>", 0, {curveStart}, ""},
      // Ten times the curve's 523.599 m before it, and 10,000 km: laid.
      {"a tangent ten times the elements", "<Alignment name=\"R\" staStart=\"-4036\">" + curve + "</Alignment>",
       -4036, {curveStart - 5236, curveStart},
       "alignment \"R\": " + named +
           " starts 5236.000 m after the alignment's start station -4036.000 m: the road starts with the tangent the "
           "design leaves out before it, laid back along the element's start direction"},
      {"a tangent of 10,000 km", "<Alignment name=\"R\" staStart=\"-9998800\">" + curve + "</Alignment>", -9998800,
       {curveStart - 1e7, curveStart},
       "alignment \"R\": " + named +
           " starts 10000000.000 m after the alignment's start station -9998800.000 m: the road starts with the "
           "tangent the design leaves out before it, laid back along the element's start direction"},
      // Longer than any road: a station that disagrees with the curve.
      {"a tangent 1 m longer than 10,000 km", "<Alignment name=\"R\" staStart=\"-9998801\">" + curve + "</Alignment>",
       1200, {curveStart},
       "alignment \"R\": " + named +
           " starts 10000001.000 m after the alignment's start station -9998801.000 m, a tangent before it longer "
           "than any road (more than 10000000.000 m): the road starts at the element's station"},
      {"a station of -1e15", "<Alignment name=\"R\" staStart=\"-1e15\">" + curve + "</Alignment>", 1200,
       {curveStart},
       "alignment \"R\": " + named +
           " starts 1e+15 m after the alignment's start station -1e+15 m, a tangent before it longer than any road "
           "(more than 10000000.000 m): the road starts at the element's station"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(Design("<Alignments>" + c.alignment + kGood + "</Alignments>", kDegrees));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(MessagesOf(o), c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text});
    const CIEHorizontalAlignment *a = AlignmentNamed(o, u"R");
    if (c.starts.empty()) {
      EXPECT_EQ(nullptr, a);
      continue;
    }
    ASSERT_TRUE(a);
    EXPECT_NEAR(c.startStation, a->GetStartStation(), 1e-9);
    ASSERT_EQ(static_cast<int>(c.starts.size()), a->GetNumberOfSegments());
    // (The design's Start is rounded to 0.1 mm.)
    ASSERT_NE(nullptr, a->GetStartPoint());
    EXPECT_NEAR(c.starts.front(), a->GetStartPoint()->GetStation().GetNorth(), 1e-4);
    for (size_t k = 0; k < c.starts.size(); ++k) {
      SCOPED_TRACE(k);
      const CIESegment *s = a->GetSegmentAt(static_cast<int>(k));
      EXPECT_NEAR(c.starts[k], s->GetPosition(0).north, 1e-4);
      EXPECT_NEAR(1000, s->GetPosition(0).east, 1e-6);
    }
    if (c.starts.size() == 2) {
      const CIESegment *line = a->GetSegmentAt(0);
      EXPECT_EQ(eIESegmentLine, line->GetKind());
      EXPECT_NEAR(curveStart, line->GetPosition(CIELine2D::eEnd).north, 1e-6);
      EXPECT_NEAR(c.startStation, line->GetDataValue(CIELine2D::eStartStation), 1e-9);
    }
  }
}

// An alignment from station 1000 whose first element gives its own Start, at station 1187.55 (a
// line due north from (1187.55, 1000), or a curve of radius 500 turning clockwise from there): the
// road keeps the design's stations. Without the alignment's Start, or where no tangent joins that
// Start to the element, the road starts at the element's Start and its own station; a Start on the
// element's tangent is joined to it by that tangent, as for a curve placed by its PI. Where the
// alignment's station is the element's, there is nothing to say.
TEST(LandXMLPlacement, AFirstElementWithItsOwnStartKeepsItsStation) {
  const std::string line = "<CoordGeom><Line staStart=\"1187.55\"><Start>1187.55 1000</Start><End>1387.55 1000</End>"
                           "</Line></CoordGeom>";
  const std::string curve = "<CoordGeom><Curve rot=\"cw\" radius=\"500\" staStart=\"1187.55\"><Start>1187.55 1000"
                            "</Start><Center>1187.55 1500</Center><End>1620.562702 1250</End></Curve></CoordGeom>";
  const auto alignment = [](const std::string &station, const std::string &start, const std::string &coordGeom) {
    return "<Alignment name=\"R\"" + (station.empty() ? "" : " staStart=\"" + station + "\"") + ">" +
           (start.empty() ? "" : "<Start>" + start + "</Start>") + coordGeom + "</Alignment>";
  };
  struct Case {
    const char *what;
    std::string alignment;
    double startStation, startNorth; // the alignment's, as read (all on easting 1000)
    int segments;
    std::string text;
  } cases[] = {
      {"a line, no Start", alignment("1000", "", line), 1187.55, 1187.55, 1,
       "alignment \"R\": its first element, the line at station 1187.550 m, starts 187.550 m after the alignment's "
       "start station 1000.000 m: the road starts at the element's station"},
      {"a curve, no Start", alignment("1000", "", curve), 1187.55, 1187.55, 1,
       "alignment \"R\": its first element, the curve at station 1187.550 m, starts 187.550 m after the alignment's "
       "start station 1000.000 m: the road starts at the element's station"},
      {"an element before the alignment's station", alignment("1200", "", line), 1187.55, 1187.55, 1,
       "alignment \"R\": its first element, the line at station 1187.550 m, starts 12.450 m before the alignment's "
       "start station 1200.000 m: the road starts at the element's station"},
      {"a Start on the element's Start", alignment("1000", "1187.55 1000", curve), 1187.55, 1187.55, 1,
       "alignment \"R\": its first element, the curve at station 1187.550 m, starts on the alignment's Start at "
       "another station than the alignment's 1000.000 m: the road starts at the element's station"},
      {"a Start on the tangent", alignment("1000", "1000 1000", curve), 1000, 1000, 2,
       "alignment \"R\": its first element, the curve at station 1187.550 m, starts 187.550 m from the alignment's "
       "Start: the road starts with a line from the Start, the tangent the design leaves out before it"},
      {"a Start beside the tangent", alignment("1000", "1000 1010", line), 1187.55, 1187.55, 1,
       "alignment \"R\": its first element, the line at station 1187.550 m, starts 187.816 m from the alignment's "
       "Start, and no tangent joins them (a line between them would turn 3.052 degrees off their direction): the "
       "road starts at the element's Start and station"},
      {"the element's own station", alignment("1187.55", "", curve), 1187.55, 1187.55, 1, ""},
      {"no station of the alignment", alignment("", "", line), 0, 1187.55, 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(Design("<Alignments>" + c.alignment + kGood + "</Alignments>", kDegrees));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(MessagesOf(o), c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text});
    const CIEHorizontalAlignment *a = AlignmentNamed(o, u"R");
    ASSERT_TRUE(a);
    EXPECT_NEAR(c.startStation, a->GetStartStation(), 1e-9);
    ASSERT_NE(nullptr, a->GetStartPoint());
    EXPECT_NEAR(c.startNorth, a->GetStartPoint()->GetStation().GetNorth(), 1e-9);
    EXPECT_NEAR(1000, a->GetStartPoint()->GetStation().GetEast(), 1e-9);
    ASSERT_EQ(c.segments, a->GetNumberOfSegments());
    const CIESegment *element = a->GetSegmentAt(c.segments - 1);
    EXPECT_NEAR(1187.55, element->GetPosition(0).north, 1e-9);
    EXPECT_NEAR(1187.55, element->GetDataValue(element->GetKind() == eIESegmentLine ? int(CIELine2D::eStartStation)
                                                                                     : int(CIECurve::eStartStation)),
                1e-9);
  }
}

// A line left out between two elements, one of them a curve given by its PI, joins them only
// where it runs on in both their directions and fills the gap their stations leave; otherwise
// the alignment (or line-work feature) is refused with a text naming the two. A line of 100 m
// due north and a curve of radius 500 turning 60 degrees about a PI 50 m past the line's end
// (tangent length 288.675): the line between them would run back 238.675 m. Two curves given in
// falling stations, and a curve whose start lies beside the tangent, likewise; a curve that
// starts 5 mm before the line's end (the rounding of a design) meets it without a line, and one
// whose PI lies far enough ahead is joined.
TEST(LandXMLPlacement, ATangentLeftOutIsJoinedOnlyWhereItContinuesItsNeighbours) {
  const auto curveAt = [](double pi, double station) {
    return "<Curve rot=\"cw\" radius=\"500\" dirStart=\"0\" dirEnd=\"60\" staStart=\"" + std::to_string(station) +
           "\"><PI>" + std::to_string(pi) + " 0</PI></Curve>";
  };
  const std::string line = "<Line staStart=\"0\"><Start>0 0</Start><End>100 0</End></Line>";
  const std::string twoCurves =
      "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\" staStart=\"0\" length=\"157.0796\">"
      "<PI>1000 1000</PI></Curve><Curve rot=\"ccw\" radius=\"50\" dirStart=\"90\" dirEnd=\"0\" staStart=\"%\">"
      "<PI>% 1350</PI></Curve>";
  const auto curves = [&](const std::string &station, const std::string &north) {
    std::string s = twoCurves;
    s.replace(s.find('%'), 1, station);
    s.replace(s.find('%'), 1, north);
    return s;
  };
  const std::string refused = "alignment \"A\" is not converted: no tangent joins ";
  struct Case {
    const char *what;
    std::string coordGeom;
    int segments; // 0: refused
    std::string text;
  } cases[] = {
      {"the tangent length does not fit", line + curveAt(150, 100), 0,
       refused + "the line at station 0.000 m and the curve at station 100.000 m (PI N 150.000 E 0.000): a line "
                 "between them would run 238.675 m back against their direction"},
      {"curves in falling stations", curves("100", "1000"), 0,
       refused + "the curve at station 0.000 m (PI N 1000.000 E 1000.000) and the curve at station 100.000 m (PI "
                 "N 1000.000 E 1350.000): a line between them would be 200.000 m long where their stations run back "
                 "57.080 m"},
      {"a curve beside the tangent", curves("357.0796", "1010"), 0,
       refused + "the curve at station 0.000 m (PI N 1000.000 E 1000.000) and the curve at station 357.080 m (PI "
                 "N 1010.000 E 1350.000): a line between them would turn 2.862 degrees off their direction"},
      {"5 mm of overlap", line + curveAt(100 + 500 * std::tan(std::numbers::pi / 6) - 0.005, 100), 2, ""},
      {"room for the tangent", line + curveAt(400, 111.324865), 3, ""},
      {"curves in rising stations", curves("357.0796", "1000"), 3, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o =
        ReadDesignText(Design("<Alignments>" + Alignment("A", c.coordGeom) + kGood + "</Alignments>", kDegrees));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(MessagesOf(o), c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text});
    const CIEHorizontalAlignment *a = AlignmentNamed(o, u"A");
    if (c.segments == 0) {
      EXPECT_EQ(nullptr, a);
      continue;
    }
    ASSERT_TRUE(a);
    ASSERT_EQ(c.segments, a->GetNumberOfSegments());
    // Every element starts where the one before it ends.
    for (int k = 1; k < c.segments; ++k) {
      SCOPED_TRACE(k);
      const CIESegment *before = a->GetSegmentAt(k - 1), *s = a->GetSegmentAt(k);
      const int end = before->GetKind() == eIESegmentLine ? int(CIELine2D::eEnd) : int(CIECurve::eEnd);
      EXPECT_NEAR(before->GetPosition(end).north, s->GetPosition(0).north, 0.006);
      EXPECT_NEAR(before->GetPosition(end).east, s->GetPosition(0).east, 0.006);
    }
  }

  // Line-work is held to the same rule.
  ReadOutcome o = ReadDesignText(Design("<PlanFeatures><PlanFeature name=\"Kerb\"><CoordGeom>" + line +
                                            curveAt(150, 100) + "</CoordGeom></PlanFeature></PlanFeatures>" +
                                            "<Alignments>" + kGood + "</Alignments>",
                                        kDegrees));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(MessagesOf(o), (std::vector<std::string>{
                               "line \"Kerb\" is not converted: no tangent joins the line at station 0.000 m and the "
                               "curve at station 100.000 m (PI N 150.000 E 0.000): a line between them would run "
                               "238.675 m back against their direction"}));
  EXPECT_EQ(0, o.data->GetDatasetAt(0)->GetNumberOfCompositeLines());
}

// A curve given by its PI and both its directions turns as the directions give (they keep it on
// the tangents through its PI) where its length or angle gives another turn, and one text per
// alignment names each curve that its directions end more than 1 cm from where its length or
// angle ends it. Radius 100 from north to east: 90 degrees, 157.0796 m; a length of 157.2 m
// ends it 2 x 100 x sin((1.572 - pi/2) / 2) = 0.120 m away, an angle of 90.5 degrees 0.873 m.
TEST(LandXMLPlacement, ACurveByItsPITurnsByItsDirectionsOverItsLength) {
  const auto curve = [](const std::string &more, const std::string &pi) {
    return "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\"" + more + "><PI>" + pi + "</PI></Curve>";
  };
  // From north to east about (1000, 1000), back to north about (1000, 1300), to east about
  // (1300, 1300), joined by lines of 100 m.
  const std::string coordGeom = curve(" length=\"157.2\"", "1000 1000") +
                                "<Curve rot=\"ccw\" radius=\"100\" dirStart=\"90\" dirEnd=\"0\" delta=\"90.5\">"
                                "<PI>1000 1300</PI></Curve>" +
                                curve(" staStart=\"800\" length=\"157.085\"", "1300 1300");
  ReadOutcome o = ReadDesignText(Design("<Alignments>" + Alignment("A", coordGeom) + "</Alignments>", kDegrees));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(MessagesOf(o),
            (std::vector<std::string>{
                "alignment \"A\": curves given by their PI turn as their two directions give, where their length or "
                "angle gives another turn: the curve with its PI at N 1000.000 E 1000.000 ends 0.120 m from where "
                "its length ends it, the curve with its PI at N 1000.000 E 1300.000 ends 0.873 m from where its angle "
                "ends it"}));
  const CIEHorizontalAlignment *a = AlignmentNamed(o, u"A");
  ASSERT_TRUE(a);
  for (int k = 0; k < a->GetNumberOfSegments(); ++k)
    if (a->GetSegmentAt(k)->GetKind() == eIESegmentCurve) {
      EXPECT_NEAR(90, a->GetSegmentAt(k)->GetDataValue(CIECurve::eCentralAngle), 1e-9) << k;
    }
}

// An alignment whose first element has no place is refused with a text that names it and the
// element; the alignment beside it, and the design's points, are read.
TEST(LandXMLPlacement, AnElementWithoutAPlaceRefusesItsAlignmentAlone) {
  struct Case {
    const char *what;
    std::string coordGeom;
    std::string text;
  } cases[] = {
      {"a line by its direction and length", "<Line dir=\"10\" length=\"50\" staStart=\"100\"/>",
       "alignment \"Lost\" is not converted: its first element, a line at station 100.000 m, gives no start point, "
       "and the alignment no Start"},
      {"a curve without a PI", "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\"/>",
       "alignment \"Lost\" is not converted: its first element, a curve, gives no start point (nor a PI), and the "
       "alignment no Start"},
      // A curve that gives its PI is named by what it lacks to be placed about it.
      {"a curve by its PI without directions", "<Curve rot=\"cw\" radius=\"100\"><PI>0 0</PI></Curve>",
       "alignment \"Lost\" is not converted: its first element, a curve, gives no start point, and the alignment no "
       "Start; its PI does not place it: it gives neither its start nor its end direction"},
      {"a curve by its PI without a radius", "<Curve rot=\"cw\" dirStart=\"0\" dirEnd=\"90\"><PI>0 0</PI></Curve>",
       "alignment \"Lost\" is not converted: its first element, a curve, gives no start point, and the alignment no "
       "Start; its PI does not place it: it gives no radius above 0 (nor a length and an angle)"},
      {"a curve by its PI without a rotation",
       "<Curve radius=\"100\" dirStart=\"0\" dirEnd=\"90\"><PI>0 0</PI></Curve>",
       "alignment \"Lost\" is not converted: its first element, a curve, gives no start point, and the alignment no "
       "Start; its PI does not place it: it gives no rotation"},
      {"a curve by its PI and one direction without an angle",
       "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\"><PI>0 0</PI></Curve>",
       "alignment \"Lost\" is not converted: its first element, a curve, gives no start point, and the alignment no "
       "Start; its PI does not place it: it gives one direction, and no angle (nor a length) that turns it by more "
       "than 0 and less than half a circle"},
      {"a curve by its PI turning half a circle",
       "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"180\"><PI>0 0</PI></Curve>",
       "alignment \"Lost\" is not converted: its first element, a curve, gives no start point, and the alignment no "
       "Start; its PI does not place it: its directions (read counter-clockwise from north) turn it by 180.000 "
       "degrees, where a curve about its PI turns by more than 0 and less than half a circle"},
      {"a line from a start without a direction", "<Line length=\"50\"><Start>0 0</Start></Line>",
       "alignment \"Lost\" is not converted: its first element, a line, gives no start direction"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(Design("<CgPoints><CgPoint name=\"p\">1 2 3</CgPoint></CgPoints><Alignments>" +
                                              Alignment("Lost", c.coordGeom,
                                                        "<Profile><ProfAlign name=\"P\"><PVI>0 1</PVI><PVI>50 2</PVI>"
                                                        "</ProfAlign></Profile><CrossSects><CrossSect sta=\"0\">"
                                                        "<DesignCrossSectSurf name=\"Top\"><CrossSectPnt>0 1"
                                                        "</CrossSectPnt></DesignCrossSectSurf></CrossSect></CrossSects>") +
                                              kGood + "</Alignments>",
                                          kDegrees));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(MessagesOf(o), (std::vector<std::string>{c.text}));
    const CIEAlignmentPartsDictionary *parts = o.data->GetAlignmentPartsDictionary();
    EXPECT_EQ(1, parts->GetNumberOfElements(eIEPartHorizontal));
    // The refused alignment's profile and cross sections go with it.
    EXPECT_EQ(0, parts->GetNumberOfElements(eIEPartVertical));
    EXPECT_EQ(0, parts->GetNumberOfElements(eIEPartCrossSection));
    EXPECT_TRUE(o.layers.empty());
    EXPECT_NE(nullptr, AlignmentNamed(o, u"Good"));
    EXPECT_EQ(1, o.data->GetDatasetAt(0)->GetNumberOfElements(-1, eIEStateAll, true, true));
  }
}

// A curve after the first that gives its PI and no start point, and that its PI does not place,
// is laid on from the road's end along its own direction, and named by what it lacks: here the
// design's directions read clockwise from north (a line heading east whose dir says 90, a curve
// about its PI turning south from it), in which the second curve turns by three quarters of a circle.
TEST(LandXMLPlacement, ACurveItsPIDoesNotPlaceIsNamed) {
  ReadOutcome o = ReadDesignText(
      Design("<Alignments>" +
                 Alignment("R", "<Line dir=\"90\"><Start>0 0</Start><End>0 100</End></Line>"
                                "<Curve rot=\"cw\" radius=\"100\" dirStart=\"90\" dirEnd=\"180\"><PI>0 200</PI></Curve>"
                                "<Curve rot=\"cw\" radius=\"100\" dirStart=\"180\" dirEnd=\"90\" length=\"20\">"
                                "<PI>-200 300</PI></Curve>") +
                 "</Alignments>",
             kDegrees));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(MessagesOf(o),
            (std::vector<std::string>{
                "alignment \"R\": curves given by their PI that it does not place are laid on from the road's end "
                "along their own direction: the curve with its PI at N -200.000 E 300.000 (its directions (read "
                "clockwise from north) turn it by 270.000 degrees, where a curve about its PI turns by more than 0 and "
                "less than half a circle)"}));
  const CIEHorizontalAlignment *a = AlignmentNamed(o, u"R");
  ASSERT_TRUE(a);
  EXPECT_EQ(3, a->GetNumberOfSegments());
}

// An alignment's length only ends the road with the tangent a design leaves out after a last curve
// placed by its PI, wherever a road can hold it (not longer than 10,000 km, nor ending beyond the
// coordinates the library keeps). One that is not a finite number, or below 0, is named, and the
// alignment converted without that tangent (the alignment beside it too); one that runs more than
// 1 cm past the elements where no tangent is laid is named, as is one more than 1 cm short of
// them. Here a line of 100 m and a quarter circle of radius 100 m about the PI (200, 0): the
// elements end at 257.080. The elements' end is judged on the design's stations: a gap between two
// lines (N 0 to 100 and N 150 to 250) that the design's stations do not count (the second line's
// station is the first's end) is no length past the alignment's 200 m, where one they count
// (staStart="150") is; and after such a gap a last curve placed by its PI still ends with the
// tangent the design leaves out after it (N 150 to 200, then the quarter circle about (300, 0), which
// ends at the design's 307.080: 22.920 m of tangent to 330, where the gap counted put the elements
// 27.080 m past it).
TEST(LandXMLPlacement, ALengthThatPlacesNoTangentIsNamed) {
  const std::string line = "<Line><Start>0 0</Start><End>100 0</End></Line>";
  const std::string curve = "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\"><PI>200 0</PI></Curve>";
  const auto afterGap = [](const char *station, const char *end) {
    return "<Line><Start>0 0</Start><End>100 0</End></Line><Line" + std::string(station) +
           "><Start>150 0</Start><End>" + end + " 0</End></Line>";
  };
  const std::string piAfterGap = "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\"><PI>300 0</PI></Curve>";
  const auto unread = [](const std::string &text) {
    return "alignment \"R\": its length \"" + text + "\" is not a finite number: the road ends where its elements end";
  };
  struct Case {
    const char *what;
    std::string length, coordGeom;
    int segments;
    std::string text;
  } cases[] = {
      {"INF", "INF", line + curve, 2, unread("INF")},
      {"-INF", "-INF", line + curve, 2, unread("-INF")},
      {"NaN", "NaN", line + curve, 2, unread("NaN")},
      {"a word", "abc", line + curve, 2, unread("abc")},
      {"empty", "", line + curve, 2, unread("")},
      {"beyond a double", "1e999", line + curve, 2, unread("1e999")},
      {"a tangent laid", "300", line + curve, 3,
       "alignment \"R\": its last element, the curve with its PI at N 200.000 E 0.000, ends 42.920 m before the "
       "alignment's end station 300.000 m: the road ends with the tangent the design leaves out after it, laid along "
       "the element's end direction"},
      {"past a line", "182.49", line, 1,
       "alignment \"R\": its elements end at station 100.000 m, 82.490 m before the alignment's end station 182.490 "
       "m: the road ends where its elements end"},
      {"within 1 cm of a line", "100.009", line, 1, ""},
      {"a tangent ten times the elements", "2828", line + curve, 3,
       "alignment \"R\": its last element, the curve with its PI at N 200.000 E 0.000, ends 2570.920 m before the "
       "alignment's end station 2828.000 m: the road ends with the tangent the design leaves out after it, laid along "
       "the element's end direction"},
      // The elements end at 100 + 50 pi = 257.0796 m: a tangent of 9,999,999.9994 m is laid, one of
      // 10,000,000.0104 m is longer than any road.
      {"a tangent of 10,000 km", "10000257.079", line + curve, 3,
       "alignment \"R\": its last element, the curve with its PI at N 200.000 E 0.000, ends 9999999.999 m before "
       "the alignment's end station 10000257.079 m: the road ends with the tangent the design leaves out after it, "
       "laid along the element's end direction"},
      {"a tangent 1 cm longer than 10,000 km", "10000257.09", line + curve, 2,
       "alignment \"R\": its elements end at station 257.080 m, 10000000.010 m before the alignment's end station "
       "10000257.090 m, a tangent after its last element longer than any road (more than 10000000.000 m): the road "
       "ends where its elements end"},
      {"1e15", "1e15", line + curve, 2,
       "alignment \"R\": its elements end at station 257.080 m, 1e+15 m before the alignment's end station 1e+15 m, "
       "a tangent after its last element longer than any road (more than 10000000.000 m): the road ends where its "
       "elements end"},
      {"1e48", "1e48", line + curve, 2,
       "alignment \"R\": its elements end at station 257.080 m, 1e+48 m before the alignment's end station 1e+48 m, "
       "a tangent after its last element longer than any road (more than 10000000.000 m): the road ends where its "
       "elements end"},
      // 1.7 km east from 1,000 m short of the coordinates the library keeps.
      {"a tangent beyond the coordinates kept", "2000",
       "<Line><Start>0 999999999000</Start><End>100 999999999000</End></Line><Curve rot=\"cw\" radius=\"100\" "
       "dirStart=\"0\" dirEnd=\"90\"><PI>200 999999999000</PI></Curve>",
       2,
       "alignment \"R\": its elements end at station 257.080 m, 1742.920 m before the alignment's end station "
       "2000.000 m, a tangent after its last element that would end beyond the coordinates a road keeps (1e+12 m): "
       "the road ends where its elements end"},
      {"short of the elements", "200", line + curve, 2,
       "alignment \"R\": its elements end at station 257.080 m, 57.080 m past the alignment's end station 200.000 m: "
       "the road ends where its elements end"},
      {"below 0", "-100", line + curve, 2,
       "alignment \"R\": its length -100.000 m is below 0: the road ends where its elements end"},
      {"a gap the stations do not count", "200", afterGap("", "250"), 2, ""},
      {"a gap at the stations before it", "200", afterGap(" staStart=\"100\"", "250"), 2, ""},
      {"a gap the stations count", "200", afterGap(" staStart=\"150\"", "250"), 2,
       "alignment \"R\": its elements end at station 250.000 m, 50.000 m past the alignment's end station 200.000 m: "
       "the road ends where its elements end"},
      {"a tangent after a gap the stations do not count", "330", afterGap("", "200") + piAfterGap, 4,
       "alignment \"R\": its last element, the curve with its PI at N 300.000 E 0.000, ends 22.920 m before the "
       "alignment's end station 330.000 m: the road ends with the tangent the design leaves out after it, laid along "
       "the element's end direction"},
      {"no tangent after a gap the stations count", "330", afterGap(" staStart=\"150\"", "200") + piAfterGap, 3,
       "alignment \"R\": its elements end at station 357.080 m, 27.080 m past the alignment's end station 330.000 m: "
       "the road ends where its elements end"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReadOutcome o = ReadDesignText(Design("<Alignments><Alignment name=\"R\" staStart=\"0\" length=\"" + c.length +
                                              "\"><CoordGeom>" + c.coordGeom + "</CoordGeom></Alignment>" + kGood +
                                              "</Alignments>",
                                          kDegrees));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    EXPECT_EQ(MessagesOf(o), c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text});
    const CIEHorizontalAlignment *a = AlignmentNamed(o, u"R");
    ASSERT_TRUE(a);
    EXPECT_EQ(c.segments, a->GetNumberOfSegments());
    EXPECT_NE(nullptr, AlignmentNamed(o, u"Good"));
  }
}

// A value that cannot be read spoils only its part: a point, a surface, a line-work feature or an
// alignment (with its profiles and cross sections) is refused with a text that names it, in the
// design's order; the rest is read. A design whose every part is refused fails, for all their
// reasons.
TEST(LandXMLParts, APartThatCannotBeReadIsRefusedAlone) {
  const std::string surface = [] {
    std::string s = "<Surfaces><Surface name=\"Broken\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 0</P>"
                    "<P id=\"2\">0 1 0</P></Pnts><Faces><F>1 2 9</F></Faces></Definition></Surface>";
    s += "<Surface name=\"Top\"><Definition surfType=\"TIN\"><Pnts><P id=\"1\">0 0 0</P><P id=\"2\">0 1 0</P>"
         "<P id=\"3\">1 1 0</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface></Surfaces>";
    return s;
  }();
  const std::string design = Design(
      "<CgPoints><CgPoint name=\"a\">1 2 3</CgPoint><CgPoint name=\"b\">1 x 3</CgPoint><CgPoint name=\"c\">1 <i/>2"
      "</CgPoint><CgPoint name=\"d\">4 5</CgPoint></CgPoints>" +
          surface +
          "<PlanFeatures><PlanFeature name=\"Kerb\"><CoordGeom><Line><Start>0 0</Start><End>0 9</End></Line>"
          "</CoordGeom></PlanFeature><PlanFeature name=\"Fence\"><CoordGeom><Line><Start pntRef=\"b\"/><End>0 9</End>"
          "</Line></CoordGeom></PlanFeature></PlanFeatures><Alignments>" +
          Alignment("Spoilt", "<Curve rot=\"sideways\" radius=\"10\" length=\"5\"><Start>0 0</Start></Curve>",
                    "<Profile><ProfAlign name=\"P\"><PVI>0 1</PVI></ProfAlign></Profile>") +
          kGood +
          Alignment("Sections", "<Line><Start>0 0</Start><End>10 0</End></Line>",
                    "<CrossSects><CrossSect><DesignCrossSectSurf name=\"T\"/></CrossSect></CrossSects>") +
          "</Alignments>",
      kDegrees);
  ReadOutcome o = ReadDesignText(design);
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(MessagesOf(o),
            (std::vector<std::string>{
                "surface \"Broken\" is not converted: a face refers to the missing surface point 9",
                "2 points are not converted (the first, point \"b\": wrong number in a point: \"x\")",
                "line \"Fence\" is not converted: a reference to the missing point \"b\"",
                "alignment \"Spoilt\" is not converted: unknown rotation \"sideways\"",
                "alignment \"Sections\" is not converted: a cross section without its station",
            }));
  const CIEDataset *dataset = o.data->GetDatasetAt(0);
  EXPECT_EQ(1, dataset->GetNumberOfSurfaces());
  EXPECT_EQ(u"Top", dataset->GetSurfaceAt(0)->GetName().str());
  EXPECT_EQ(1, dataset->GetNumberOfCompositeLines());
  const CIEAlignmentPartsDictionary *parts = o.data->GetAlignmentPartsDictionary();
  EXPECT_EQ(1, parts->GetNumberOfElements(eIEPartHorizontal));
  EXPECT_EQ(0, parts->GetNumberOfElements(eIEPartVertical));
  EXPECT_EQ(0, parts->GetNumberOfElements(eIEPartCrossSection));

  // Nothing else: the read fails for the reasons of all its parts, and fills nothing.
  o = ReadDesignText(Design("<CgPoints><CgPoint name=\"b\">1 x 3</CgPoint></CgPoints><Alignments>" +
                                Alignment("Spoilt", "<Curve rot=\"sideways\"/>") + "</Alignments>",
                            kDegrees));
  EXPECT_EQ(eIEMalformed, o.result);
  EXPECT_EQ("point \"b\" is not converted: wrong number in a point: \"x\"; alignment \"Spoilt\" is not converted: "
            "unknown rotation \"sideways\"",
            o.error);
  EXPECT_EQ(MessagesOf(o), (std::vector<std::string>{o.error}));
  EXPECT_EQ(0, o.data->GetNumberOfDatasets());
}

// A point list of an IrregularLine that is not whole points, or does not read, and a Chain of a
// point the design does not have refuse their feature or alignment alone.
TEST(LandXMLParts, PointListThatCannotBeReadRefusesItsPart) {
  const auto feature = [](const std::string &name, const std::string &coordGeom) {
    return "<PlanFeature name=\"" + name + "\"><CoordGeom>" + coordGeom + "</CoordGeom></PlanFeature>";
  };
  const std::string design = Design(
      "<CgPoints><CgPoint name=\"a\">1 2 3</CgPoint></CgPoints><PlanFeatures>" +
          feature("Kerb", "<IrregularLine><PntList2D>0 0 0 9</PntList2D></IrregularLine>") +
          feature("Odd", "<IrregularLine><PntList2D>0 0 5</PntList2D></IrregularLine>") +
          feature("Flat", "<IrregularLine><PntList3D>0 0 1 5 5</PntList3D></IrregularLine>") +
          feature("Word", "<IrregularLine><PntList2D>0 x</PntList2D></IrregularLine>") +
          feature("Missing", "<Chain>a zz</Chain>") + "</PlanFeatures><Alignments>" +
          Alignment("Odd", "<IrregularLine><PntList2D>0 0 10</PntList2D></IrregularLine>") + kGood +
          "</Alignments>",
      kDegrees);
  ReadOutcome o = ReadDesignText(design);
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  const std::string odd = "is not converted: a count of numbers in the PntList2D of an IrregularLine that is not "
                          "a multiple of 2";
  EXPECT_EQ(MessagesOf(o),
            (std::vector<std::string>{
                "line \"Odd\" " + odd,
                "line \"Flat\" is not converted: a count of numbers in the PntList3D of an IrregularLine that is "
                "not a multiple of 3",
                "line \"Word\" is not converted: wrong number in the point list of an IrregularLine: \"x\"",
                "line \"Missing\" is not converted: a reference to the missing point \"zz\"",
                "alignment \"Odd\" " + odd,
            }));
  const CIEDataset *dataset = o.data->GetDatasetAt(0);
  ASSERT_EQ(1, dataset->GetNumberOfCompositeLines());
  EXPECT_EQ(1, dataset->GetCompositeLineAt(0)->GetNumberOfSegments());
  EXPECT_NE(nullptr, AlignmentNamed(o, u"Good"));
  EXPECT_EQ(nullptr, AlignmentNamed(o, u"Odd"));
}

// An optional value given as NaN (a number type's "not a number") is absent, and a number may
// have blanks around it, as the schema's number types allow (a surface point's id too): the
// station equation's back station falls back to its internal one, a line's start station to the
// running one, a curve's angle to its length, a point's elevation to none. A required value given
// so is missing.
TEST(LandXMLSchemaValues, NaNIsAnAbsentValue) {
  const std::string design = Design(
      "<CgPoints><CgPoint name=\"p\">10 20 NaN</CgPoint></CgPoints><Surfaces><Surface name=\"S\"><Definition "
      "surfType=\"TIN\"><Pnts><P id=\" 1 \">0 0 0</P><P id=\"2\">0 1 0</P><P id=\"3\">1 1 0</P></Pnts><Faces>"
      "<F>1 2 3</F></Faces></Definition></Surface></Surfaces><Alignments>" +
          Alignment("A",
                    "<Line staStart=\"NaN\" dir=\" 0 \" length=\" 10 \"><Start>0 0</Start></Line>"
                    "<Curve rot=\"cw\" radius=\"100\" delta=\"NaN\" length=\"50\" dirStart=\"NaN\"/>",
                    "<StaEquation staBack=\"NaN\" staAhead=\"-698.486\" staInternal=\" -698.486 \"/>") +
          Alignment("B", "<Spiral length=\"NaN\" radiusStart=\"INF\" radiusEnd=\"100\" rot=\"cw\"><Start>0 0</Start>"
                         "</Spiral>") +
          "</Alignments>",
      kDegrees);
  ReadOutcome o = ReadDesignText(design);
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  // (The equation's absent staBack contradicts nothing.)
  EXPECT_EQ(MessagesOf(o), (std::vector<std::string>{"alignment \"A\": its 1 station equation is not converted; the "
                                                     "road's stations are the design's internal stations",
                                                     "alignment \"B\" is not converted: a spiral without a length "
                                                     "above 0"}));
  const auto *point = dynamic_cast<const CIEDesignPoint *>(o.data->GetDatasetAt(0)->GetObjectAt(0));
  ASSERT_NE(nullptr, point);
  EXPECT_FALSE(point->GetStation().HasElevation());
  EXPECT_EQ(1, o.data->GetDatasetAt(0)->GetNumberOfSurfaces());
  const CIEHorizontalAlignment *a = AlignmentNamed(o, u"A");
  ASSERT_TRUE(a && a->GetNumberOfSegments() == 2);
  ASSERT_EQ(1, a->GetNumberOfStationEquations());
  EXPECT_EQ(-698.486, a->GetStationEquationAt(0)->backStation);
  EXPECT_EQ(-698.486, a->GetStationEquationAt(0)->aheadStation);
  EXPECT_EQ(0, a->GetSegmentAt(0)->GetDataValue(CIELine2D::eStartStation));
  EXPECT_EQ(10, a->GetSegmentAt(0)->GetDataValue(CIELine2D::eLength));
  EXPECT_EQ(10, a->GetSegmentAt(1)->GetDataValue(CIECurve::eStartStation));
  EXPECT_NEAR(0.5 * 180 / std::numbers::pi, a->GetSegmentAt(1)->GetDataValue(CIECurve::eCentralAngle), 1e-9);
  EXPECT_TRUE(a->GetSegmentAt(1)->IsAzToPrevEl()); // no start direction of its own: it continues the line
}

// Where <Metric> or <Imperial> leaves out the angular or the direction unit, it is radians, the
// format's default; a design without <Units> keeps decimal degrees.
TEST(LandXMLSchemaValues, AnglesAndDirectionsDefaultToRadians) {
  const std::string alignment =
      "<Alignments>" +
      Alignment("A", "<Line dir=\"0.5\" length=\"10\"><Start>0 0</Start></Line><Curve rot=\"cw\" radius=\"100\" "
                     "delta=\"0.25\"/>") +
      "</Alignments>";
  const double degrees = 180 / std::numbers::pi;
  struct Case {
    const char *units;
    double azimuth, angle; // in the job's degrees
  } cases[] = {
      {"<Metric linearUnit=\"meter\"/>", 360 - 0.5 * degrees, 0.25 * degrees},
      {"<Imperial linearUnit=\"foot\"/>", 360 - 0.5 * degrees, 0.25 * degrees},
      {"<Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\"/>", 360 - 0.5 * degrees, 0.25},
      {"<Metric linearUnit=\"meter\" directionUnit=\"decimal degrees\"/>", 360 - 0.5, 0.25 * degrees},
      {"", 360 - 0.5, 0.25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.units);
    ReadOutcome o = ReadDesignText(Design(alignment, c.units));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    const CIEHorizontalAlignment *a = AlignmentNamed(o, u"A");
    ASSERT_TRUE(a && a->GetNumberOfSegments() == 2);
    EXPECT_NEAR(c.azimuth, a->GetSegmentAt(0)->GetDataValue(CIELine2D::eAzimuth), 1e-9);
    EXPECT_NEAR(c.angle, a->GetSegmentAt(1)->GetDataValue(CIECurve::eCentralAngle), 1e-9);
  }
}

// Units that give more than one set (Metric and Imperial, or one twice) are read in the last set,
// lengths and directions alike, and a text says which set is taken and that the others are left.
TEST(LandXMLSchemaValues, OfSeveralSetsOfUnitsTheLastIsTakenAndSaid) {
  constexpr double kFoot = 0.3048, kSurveyFoot = 1200.0 / 3937.0;
  const struct {
    const char *units;
    double factor;   // metres per design unit
    double azimuth;  // of a line given by its direction, 30 in the directions' unit
    std::vector<std::string> texts;
  } cases[] = {
      {"<Metric linearUnit=\"meter\" directionUnit=\"decimal degrees\"/><Imperial linearUnit=\"foot\" "
       "directionUnit=\"grads\"/>",
       kFoot, 360 - 27,
       {"the design's Units hold Metric (linear unit \"meter\") and Imperial (linear unit \"foot\"): the last, "
        "Imperial, is taken and Metric is left"}},
      {"<Imperial/><Metric linearUnit=\"millimeter\" directionUnit=\"decimal degrees\"/>", 0.001, 330,
       {"the design's Units hold Imperial (linear unit \"foot\") and Metric (linear unit \"millimeter\"): the last, "
        "Metric, is taken and Imperial is left"}},
      {"<Metric linearUnit=\"kilometer\"/><Metric linearUnit=\"meter\" directionUnit=\"decimal degrees\"/>", 1, 330,
       {"the design's Units hold Metric (linear unit \"kilometer\") and Metric (linear unit \"meter\"): the last, "
        "Metric, is taken and the other is left"}},
      {"<Imperial/><Metric/><Imperial linearUnit=\"USSurveyFoot\" directionUnit=\"decimal degrees\"/>", kSurveyFoot,
       330,
       {"the design's Units hold 3 sets of units: the last, Imperial (linear unit \"USSurveyFoot\"), is taken and the "
        "2 others are left"}},
      {"<Imperial linearUnit=\"foot\" directionUnit=\"decimal degrees\"/>", kFoot, 330, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.units);
    ReadOutcome o = ReadDesignText(Design("<Alignments><Alignment name=\"A\"><CoordGeom><Line dir=\"30\" "
                                          "length=\"10\"><Start>0 0</Start></Line></CoordGeom></Alignment></Alignments>",
                                          c.units));
    ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
    const CIEHorizontalAlignment *a = AlignmentNamed(o, u"A");
    ASSERT_TRUE(a && a->GetNumberOfSegments() == 1);
    const CIESegment *line = a->GetSegmentAt(0);
    EXPECT_NEAR(10 * c.factor, line->GetDataValue(CIELine2D::eLength), 1e-12);
    EXPECT_NEAR(c.azimuth, line->GetDataValue(CIELine2D::eAzimuth), 1e-9);
    EXPECT_EQ(c.texts, MessagesOf(o));
  }
}

// A cant, which the conversion does not take, is named in one text per alignment that has one;
// a refused alignment's cant is not named again.
TEST(LandXMLSchemaValues, CantIsNamedPerAlignment) {
  const std::string cant = "<Cant name=\"1\" gauge=\"1.524\"><CantStation station=\"0\" appliedCant=\"0\" "
                           "curvature=\"cw\"/><CantStation station=\"50\" appliedCant=\"0.15\" curvature=\"cw\"/></Cant>";
  ReadOutcome o = ReadDesignText(
      Design("<Alignments>" + Alignment("Up", "<Line><Start>0 0</Start><End>100 0</End></Line>", cant) + kGood +
                 Alignment("Down", "<Line><Start>0 5</Start><End>100 5</End></Line>", cant + cant) +
                 Alignment("Lost", "<Line dir=\"0\" length=\"5\"/>", cant) + "</Alignments>",
             kDegrees));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(MessagesOf(o), (std::vector<std::string>{
                               "the cant of alignment \"Up\" is not converted",
                               "the cant of alignment \"Down\" is not converted",
                               "alignment \"Lost\" is not converted: its first element, a line, gives no start point, "
                               "and the alignment no Start",
                           }));
}

// A superelevation, which the conversion does not take either, is named as the cant is: one text
// per alignment that has one (after its cant's), none for a refused alignment.
TEST(LandXMLSchemaValues, SuperelevationIsNamedAsTheCantIs) {
  const std::string cant = "<Cant name=\"1\" gauge=\"1.524\"><CantStation station=\"0\" appliedCant=\"0\" "
                           "curvature=\"cw\"/></Cant>";
  const std::string superelevation = "<Superelevation staStart=\"0\" staEnd=\"100\"><BeginRunoutSta>0</BeginRunoutSta>"
                                     "<FullSuperSta>50</FullSuperSta><FullSuperelev>4</FullSuperelev></Superelevation>";
  ReadOutcome o = ReadDesignText(Design(
      "<Alignments>" + Alignment("Up", "<Line><Start>0 0</Start><End>100 0</End></Line>", superelevation) + kGood +
          Alignment("Down", "<Line><Start>0 5</Start><End>100 5</End></Line>", superelevation + cant + superelevation) +
          Alignment("Lost", "<Line dir=\"0\" length=\"5\"/>", superelevation) + "</Alignments>",
      kDegrees));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(MessagesOf(o), (std::vector<std::string>{
                               "the superelevation of alignment \"Up\" is not converted",
                               "the cant of alignment \"Down\" is not converted",
                               "the superelevation of alignment \"Down\" is not converted",
                               "alignment \"Lost\" is not converted: its first element, a line, gives no start point, "
                               "and the alignment no Start",
                           }));
}

// Station equations are read and not converted: one text per alignment that has any, naming
// those whose staBack is not the station the alignment stands at there. "E" (in the design's
// order): at internal 1000 from 1000 on to 1500 ahead; at 1800, 300 m after an equation at 1500
// counting down from 3000, it stands at 2700 as its staBack says; the equation at 1500 stands at
// 1500 + 500 = 2000, where it says 2002.5. An equation without staBack says nothing of it.
TEST(LandXMLSchemaValues, StationEquationsAreNamedPerAlignment) {
  const auto equation = [](const char *internal, const char *back, const char *ahead, const char *increment) {
    return std::string("<StaEquation staInternal=\"") + internal + "\"" +
           (*back ? std::string(" staBack=\"") + back + "\"" : std::string()) + " staAhead=\"" + ahead +
           "\" staIncrement=\"" + increment + "\"/>";
  };
  const std::string line = "<Line><Start>0 0</Start><End>2000 0</End></Line>";
  ReadOutcome o = ReadDesignText(
      Design("<Alignments>" +
                 Alignment("E", line,
                           equation("1000", "1000", "1500", "increasing") +
                               equation("1800", "2700", "2700", "increasing") +
                               equation("1500", "2002.5", "3000", "decreasing")) +
                 Alignment("One", line, equation("500", "", "900", "increasing")) + kGood + "</Alignments>",
             kDegrees));
  ASSERT_EQ(eIESuccessWithContent, o.result) << o.error;
  EXPECT_EQ(MessagesOf(o), (std::vector<std::string>{
                               "alignment \"E\": its 3 station equations are not converted; the road's stations are "
                               "the design's internal stations; station equation 3 gives staBack 2002.500 m where the "
                               "alignment stands at 2000.000 m",
                               "alignment \"One\": its 1 station equation is not converted; the road's stations are "
                               "the design's internal stations",
                           }));
  ASSERT_TRUE(AlignmentNamed(o, u"E"));
  EXPECT_EQ(3, AlignmentNamed(o, u"E")->GetNumberOfStationEquations());
}

} // namespace
