// Where the road laid from an alignment's elements ends, as the text on the alignment's length
// gives it on the design's stations, against the road the conversion writes: elements the road lays
// by their own law and length, which end them elsewhere than their points, and transitions of every
// law and curves past half a turn, which it lays as the design does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DesignConversionTest.h"
#include "TransitionTruth.h"
#include "imex/CIEAlignment.h"
#include "imex/TransitionChain.h"
#include "roads/CGeoRoad.h"

namespace {

class LaidEndStation : public DesignConversionTest {
protected:
  // Converts an alignment "R" of the elements, its length 1 m (which the road always runs past, so
  // that the text on its length always comes), with a profile of PVIs 0/10 and 900/20; the road it
  // writes goes to `road`. The station at which the text says the alignment's elements end (below 0:
  // no such text).
  double SaidEnd(const std::string &coordGeom, CGeoRoad &road) {
    HostTexts told;
    EXPECT_EQ(2, Convert(MetricDesign("<Alignment name=\"R\" staStart=\"0\" length=\"1\">", coordGeom,
                                      "<Profile><ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>900 20</PVI></ProfAlign>"
                                      "</Profile>"),
                         &told));
    georoad_Error error = georoad_NoError;
    EXPECT_EQ(1, road.Read(out->WideFile("design_R_P.rwx").c_str(), &error)) << error;
    double said = -1;
    const std::string lead = "alignment \"R\": its elements end at station ";
    for (const std::string &t : told.texts)
      if (t.rfind(lead, 0) == 0) said = std::stod(t.substr(lead.size()));
    return said;
  }
};

// Elements the road lays by their own law and length, which end them elsewhere than their points:
// the text on the alignment's length gives the road's stations, which the road's own ends move from
// the design's. After a line of 100 m due north from (0, 0):
// - a curve by Start (100, 0), Center (100, 100) and End (200, 100) (a quarter circle) whose angle
//   says 120 degrees, or without its End and whose length says 209.440 m: laid by that angle, it
//   would run 52.360 m past the next line's Start (200, 100), and the road ends it there, a quarter
//   circle of 157.080 m, with no line joining it (a line of 51.764 m ran back from (186.603, 150));
// - a clothoid from straight to R 200 whose points are those of 50 m of it (A^2 = 10,000: x = 50 -
//   50^5 / (40 A^4) + 50^9 / (3456 A^8), y = 50^3 / (6 A^2) - 50^7 / (336 A^6)) and whose length
//   says 40 m (A^2 = 8,000): turned onto the line between its points it ends the difference of the
//   two chords short of its End, and a line takes that up.
// Then 100 m more. The alignment's length ends it 0.520 m after the elements' own lengths: the road
// ends at 100 + the element's laid length + the joining line + 100, and the text gives where that
// lies on the design's stations, which do not count the joining line (the next line's station is
// the clothoid's plus its length: the profile moves on over the line), and how far that lies from
// the alignment's end.
TEST_F(LaidEndStation, TheTextOnTheLengthGivesTheRoadsStations) {
  const double third = std::numbers::pi / 3, quarter = 50 * std::numbers::pi;
  const auto clothoid = [](double l, double a2) {
    return std::pair<double, double>(l - std::pow(l, 5) / (40 * a2 * a2) + std::pow(l, 9) / (3456 * std::pow(a2, 4)),
                                     std::pow(l, 3) / (6 * a2) - std::pow(l, 7) / (336 * std::pow(a2, 3)));
  };
  const auto [x50, y50] = clothoid(50, 10000);
  const auto [x40, y40] = clothoid(40, 8000);
  const double shortfall = std::hypot(x50, y50) - std::hypot(x40, y40);
  char spiral[400];
  snprintf(spiral, sizeof spiral,
           "<Spiral rot=\"cw\" length=\"40\" radiusStart=\"INF\" radiusEnd=\"200\" spiType=\"clothoid\">"
           "<Start>100 0</Start><End>%.9f %.9f</End></Spiral><Line><Start>%.9f %.9f</Start><End>%.9f %.9f</End></Line>",
           100 + x50, y50, 100 + x50, y50, 100 + x50 + 100 * std::cos(0.125), y50 + 100 * std::sin(0.125));
  const std::string after = "<Line><Start>200 100</Start><End>200 200</End></Line>";
  const struct {
    const char *what;
    std::string coordGeom;
    double own;         // the element's length as the design gives it
    double laid, joint; // the element's laid length and the line that joins it to the next
    double endNorth, endEast;
  } cases[] = {
      {"a curve whose angle ends it past its End",
       "<Curve rot=\"cw\" radius=\"100\" delta=\"120\"><Start>100 0</Start><Center>100 100</Center>"
       "<End>200 100</End></Curve>" + after,
       200 * third, quarter, 0, 200, 200},
      {"a curve without its End whose length ends it past the next Start",
       "<Curve rot=\"cw\" radius=\"100\" length=\"209.4395102\"><Start>100 0</Start><Center>100 100</Center>"
       "</Curve>" + after,
       200 * third, quarter, 0, 200, 200},
      {"a clothoid whose length ends it short of its End", spiral, 40, 40, shortfall,
       100 + x50 + 100 * std::cos(0.125), y50 + 100 * std::sin(0.125)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const double end = 100 + c.laid + c.joint + 100, designEnd = 100 + c.own + 100 + 0.52;
    char length[32];
    snprintf(length, sizeof length, "%.3f", designEnd);
    HostTexts told;
    ASSERT_EQ(2, Convert(MetricDesign(std::string("<Alignment name=\"R\" staStart=\"0\" length=\"") + length + "\">",
                                      "<Line><Start>0 0</Start><End>100 0</End></Line>" + c.coordGeom,
                                      "<Profile><ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>500 20</PVI></ProfAlign>"
                                      "</Profile>"),
                         &told));
    CGeoRoad road;
    georoad_Error error = georoad_NoError;
    ASSERT_EQ(1, road.Read(out->WideFile("design_R_P.rwx").c_str(), &error)) << error;
    ASSERT_EQ(c.joint > 0 ? 4 : 3, road.NumberHorizontalElements());
    EXPECT_NEAR(end, road.EndStationHorizontal(), 1e-6);
    EXPECT_NEAR(c.endNorth, road.EndPtHorizontal().Northing(), 1e-6);
    EXPECT_NEAR(c.endEast, road.EndPtHorizontal().Easting(), 1e-6);
    EXPECT_NEAR(c.joint, MovedOn(road, 500), 1e-6);
    const double elementsEnd = road.EndStationHorizontal() - c.joint, missing = std::stod(length) - elementsEnd;
    char expected[200];
    snprintf(expected, sizeof expected,
             "alignment \"R\": its elements end at station %.3f m, %.3f m %s the alignment's end station %s m: "
             "the road ends where its elements end",
             elementsEnd, std::fabs(missing), missing > 0 ? "before" : "past", length);
    EXPECT_TRUE(told.Has(expected)) << expected;
  }
}

// The text on an alignment's length and the road it speaks of agree on where the road ends,
// whatever the elements' own lengths and angles leave between their points: random roads of a line,
// a curve by Start, Center and End (its angle off its points by 0, 5 or 30 per cent either way,
// sometimes without its End), a line, a clothoid by Start and End from straight (its length off
// its points likewise), and a line, each given a length of 1 m (which the road always runs past).
// The text gives the station on the design's stations, which do not count the lines that join an
// element ended short of the next Start: mapped onto the road as the profile is (moved on over those
// lines), it is the road's end.
TEST_F(LaidEndStation, TheTextOnTheLengthAndTheRoadAgreeWhereTheRoadEnds) {
  std::mt19937 random(8302);
  const auto uniform = [&](double from, double to) { return std::uniform_real_distribution<double>(from, to)(random); };
  const double offs[] = {0, 0.05, -0.05, 0.3, -0.3};
  const auto off = [&] { return offs[std::uniform_int_distribution<int>(0, 4)(random)]; };
  const auto heading = [](double north, double east, double azimuth, double length) {
    return std::pair<double, double>(north + length * std::cos(azimuth), east + length * std::sin(azimuth));
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    char text[1200];
    std::string coordGeom = "<Line><Start>0 0</Start><End>50 0</End></Line>";
    // The curve: from (50, 0) heading north, turning by `turn` on radius r.
    const double r = uniform(50, 300), turn = uniform(10, 80) * std::numbers::pi / 180, side = round % 2 ? 1 : -1;
    // Its centre r to the side it turns to; its end turn round it.
    const double cn = 50, ce = side * r;
    const double endNorth = cn + r * std::sin(turn), endEast = ce - side * r * std::cos(turn);
    const bool withEnd = round % 3 != 0;
    snprintf(text, sizeof text, "<Curve rot=\"%s\" radius=\"%.6f\" delta=\"%.9f\"><Start>50 0</Start>"
             "<Center>%.6f %.6f</Center>%s</Curve>",
             side > 0 ? "cw" : "ccw", r, turn * (1 + off()) * 180 / std::numbers::pi, cn, ce,
             withEnd ? ("<End>" + std::to_string(endNorth) + " " + std::to_string(endEast) + "</End>").c_str() : "");
    coordGeom += text;
    const double az = side * turn;
    auto [ln, le] = heading(endNorth, endEast, az, 30);
    snprintf(text, sizeof text, "<Line><Start>%.6f %.6f</Start><End>%.6f %.6f</End></Line>", endNorth, endEast, ln, le);
    coordGeom += text;
    // The clothoid: from straight to radius r2 over l, given by the points of l and a length off it.
    const double r2 = uniform(100, 500), l = uniform(20, 60), a2 = r2 * l;
    const double x = l - std::pow(l, 5) / (40 * a2 * a2) + std::pow(l, 9) / (3456 * std::pow(a2, 4));
    const double y = (std::pow(l, 3) / (6 * a2) - std::pow(l, 7) / (336 * std::pow(a2, 3))) * side;
    const double sn = ln + x * std::cos(az) - y * std::sin(az), se = le + x * std::sin(az) + y * std::cos(az);
    snprintf(text, sizeof text,
             "<Spiral rot=\"%s\" length=\"%.6f\" radiusStart=\"INF\" radiusEnd=\"%.6f\" spiType=\"clothoid\">"
             "<Start>%.6f %.6f</Start><End>%.6f %.6f</End></Spiral>",
             side > 0 ? "cw" : "ccw", l * (1 + off()), r2, ln, le, sn, se);
    coordGeom += text;
    const auto [fn, fe] = heading(sn, se, az + side * l / (2 * r2), 20);
    snprintf(text, sizeof text, "<Line><Start>%.6f %.6f</Start><End>%.6f %.6f</End></Line>", sn, se, fn, fe);
    coordGeom += text;
    CGeoRoad road;
    const double said = SaidEnd(coordGeom, road);
    EXPECT_NEAR(road.EndStationHorizontal(), said + MovedOn(road, 900), 6e-4) << coordGeom;
  }
}

// An alignment's elements given point by point from (0, 0) heading north, in metres: the LandXML of
// each and where the design ends it (its points worked out on their own: a law of curvature walked
// by Runge-Kutta steps, TransitionTruth.h), and the design's length.
struct WalkedPlan {
  std::string xml;
  transitiontruth::Pose at;
  double length = 0;
  size_t last = 0; // where the last element's LandXML begins

  static std::string Point(const char *tag, double n, double e) {
    char text[100];
    snprintf(text, sizeof text, "<%s>%.9f %.9f</%s>", tag, n, e, tag);
    return text;
  }
  void Line(double length) {
    last = xml.size();
    const transitiontruth::Pose end{at.n + length * std::cos(at.az), at.e + length * std::sin(at.az), at.az};
    xml += "<Line>" + Point("Start", at.n, at.e) + Point("End", end.n, end.e) + "</Line>";
    at = end;
    this->length += length;
  }
  // A curve of `radius` turning `turn` radians clockwise, its length `extra` longer than its arc, by
  // its Start, Center and End.
  void Curve(double radius, double turn, double extra = 0) {
    last = xml.size();
    const double cn = at.n - radius * std::sin(at.az), ce = at.e + radius * std::cos(at.az);
    const double out = at.az - std::numbers::pi / 2 + turn;
    char text[200];
    snprintf(text, sizeof text, "<Curve rot=\"cw\" radius=\"%.9f\" length=\"%.9f\">", radius, radius * turn + extra);
    xml += text + Point("Start", at.n, at.e) + Point("Center", cn, ce);
    at = {cn + radius * std::cos(out), ce + radius * std::sin(out), at.az + turn};
    xml += Point("End", at.n, at.e) + "</Curve>";
    length += radius * turn;
  }
  // A full circle of `radius` clockwise, its length `extra` longer, by its Start and End alone (one
  // point): the road lays it on along the heading.
  void Circle(double radius, double extra = 0) {
    last = xml.size();
    char text[200];
    snprintf(text, sizeof text, "<Curve rot=\"cw\" radius=\"%.9f\" length=\"%.9f\">", radius,
             2 * std::numbers::pi * radius + extra);
    xml += text + Point("Start", at.n, at.e) + Point("End", at.n, at.e) + "</Curve>";
    length += 2 * std::numbers::pi * radius;
  }
  // The last element given again, which the road leaves out (its length counts on neither).
  void Repeat() {
    const std::string again = xml.substr(last);
    last = xml.size();
    xml += again;
  }
  // A line of `length` back along the heading, a jog of digitising noise, which the road leaves out:
  // the length the road lays is `length` shorter (and as much again where the design's points pass
  // back over it).
  void Back(double length) {
    const transitiontruth::Pose end{at.n - length * std::cos(at.az), at.e - length * std::sin(at.az), at.az};
    xml += "<Line>" + Point("Start", at.n, at.e) + Point("End", end.n, end.e) + "</Line>";
    at = end;
    this->length -= length;
  }
  // A transition of the kind (its law of curvature `fraction`) turning clockwise from radius r1 to
  // r2 (0: straight) over `length`, by its Start and End.
  void Transition(const char *kind, double (*fraction)(double), double r1, double r2, double length) {
    const double k1 = r1 > 0 ? 1 / r1 : 0, k2 = r2 > 0 ? 1 / r2 : 0;
    char text[200];
    snprintf(text, sizeof text,
             "<Spiral rot=\"cw\" length=\"%.9f\" radiusStart=\"%s\" radiusEnd=\"%s\" spiType=\"%s\">", length,
             r1 > 0 ? std::to_string(r1).c_str() : "INF", r2 > 0 ? std::to_string(r2).c_str() : "INF", kind);
    xml += text + Point("Start", at.n, at.e);
    at = transitiontruth::Walk(at, [&](double s) { return k1 + (k2 - k1) * fraction(s / length); }, length);
    xml += Point("End", at.n, at.e) + "</Spiral>";
    this->length += length;
  }
};

// The text on an alignment's length names where the road ends only where that is more than 1 cm from
// the alignment's end station, and then the road's own end station, as the road file holds it. Bloss,
// biquadratic, cosine and sinusoid transitions into an arc and out of it, which the road lays along
// their laws, are no discrepancy (a clothoid stood in for each law: "its elements end at station
// 99.989 m" of a road that ends at 100.000 m); nor are curves of more than half a turn (a cul-de-sac
// bulb of 276.7 degrees on R 27.5 ft among them) whose length runs 5 cm past the next element's
// Start on them, which the road ends there (their length was counted: "0.100 m past"). The same
// designs 0.5 m longer than their elements, and curves whose next Start lies 2 cm aside of their
// End, however the road joins it, are told as the road ends on the design's stations (a joining
// line they do not count, over which the profile moves on, taken off).
TEST_F(LaidEndStation, TheTextOnTheLengthNamesOnlyWhereTheRoadEndsElsewhere) {
  using namespace transitiontruth;
  const struct Law {
    const char *kind;
    double (*fraction)(double);
  } laws[] = {{"bloss", BlossFraction}, {"biquadratic", BiquadraticFraction}, {"cosine", CosineFraction},
              {"sinusoid", SinusoidFraction}};
  struct Case {
    std::string what;
    std::function<void(WalkedPlan &)> plan;
    bool onLength; // the road ends at the design's end station (within 1 cm)
  };
  std::vector<Case> cases;
  for (const Law &law : laws)
    cases.push_back({law.kind, [law](WalkedPlan &p) {
                       p.Line(100), p.Transition(law.kind, law.fraction, 0, 80, 90), p.Curve(80, 0.5);
                       p.Transition(law.kind, law.fraction, 80, 0, 90), p.Line(60);
                     }, true});
  const double bulb = 27.5 * 0.3048;
  for (const std::pair<double, double> &curve : {std::pair{15.0, 190.0}, {15.0, 300.0}, {15.0, 340.0}, {bulb, 276.7}})
    cases.push_back({"a curve of " + std::to_string(static_cast<int>(curve.second * 10)) +
                         " tenths of a degree, 5 cm over the next Start on it",
                     [curve](WalkedPlan &p) {
                       p.Line(50), p.Curve(curve.first, curve.second * std::numbers::pi / 180, 0.05), p.Line(30);
                     }, true});
  // A full circle 2 cm over, a loop of 359.9 degrees 5 cm over and a quarter turn 2 pi R + 10 m over:
  // before, the reader's check counted a line back to the full circle's Start and the loop's, and the
  // quarter turn's whole circle ("125.664 m past").
  const struct Turn {
    double radius, degrees, extra;
  } turns[] = {{15.6, 360.0, 0.02}, {10.0, 359.9, 0.05}, {20.0, 90.0, 40 * std::numbers::pi + 10}};
  for (const Turn &t : turns)
    cases.push_back({"a curve of R " + std::to_string(t.radius) + " m, " + std::to_string(t.degrees) + " degrees, " +
                         std::to_string(t.extra) + " m over",
                     [t](WalkedPlan &p) {
                       p.Line(50), p.Curve(t.radius, t.degrees * std::numbers::pi / 180, t.extra), p.Line(30);
                     }, true});
  // A line of 2 cm back after a long line and before lines of 4 mm, which the road leaves out: before,
  // the reader's check counted it and the lines over it again ("0.040 m past").
  cases.push_back({"a jog of 2 cm back after a long line", [](WalkedPlan &p) {
                     p.Line(100), p.Back(0.02);
                     for (int k = 0; k < 20; ++k) p.Line(0.004);
                     p.Line(50);
                   }, true});
  // A full circle by its Start and End alone heading east, one circle over or the next Start 2 cm on
  // (before, the reader laid the one circle over by its length along its own direction, "94.248 m
  // past", and dropped the circle before the Start 2 cm on, "its elements end at station 60.020 m", where
  // the road kept it), a quarter turn by Start, Center and End whose length runs 2 pi R + 4 mm past as
  // the alignment's last element, and a line and a curve given twice (before, laid and counted twice
  // with a line back to their Start: the line "200.000 m past").
  for (const double over : {0.0, 2 * std::numbers::pi * 15})
    for (const double ahead : {0.0, 0.02})
      cases.push_back({"a circle by Start and End heading east, " + std::to_string(over) + " m over, the next Start " +
                           std::to_string(ahead) + " m on",
                       [=](WalkedPlan &p) {
                         p.at.az = std::numbers::pi / 2;
                         p.Line(30), p.Circle(15, over);
                         p.at.e += ahead; // a gap the design's stations do not count
                         p.Line(30);
                       }, ahead == 0});
  cases.push_back({"a quarter turn 2 pi R + 4 mm over, last",
                   [](WalkedPlan &p) { p.Line(50), p.Curve(20, std::numbers::pi / 2, 40 * std::numbers::pi + 0.004); },
                   true});
  cases.push_back({"a line given twice", [](WalkedPlan &p) { p.Line(100), p.Repeat(), p.Line(100); }, true});
  cases.push_back({"a curve given twice",
                   [](WalkedPlan &p) { p.Line(50), p.Curve(100, std::numbers::pi / 4), p.Repeat(), p.Line(50); },
                   true});
  for (const double aside : {0.02, -0.02})
    cases.push_back({std::string("a curve of 276.7 degrees, 0.5 mm over, the next Start 2 cm ") +
                         (aside > 0 ? "outside" : "inside") + " its End",
                     [=](WalkedPlan &p) {
                       p.Line(50), p.Curve(bulb, 276.7 * std::numbers::pi / 180, 0.0005);
                       // The next line starts `aside` to the curve's outside of its End.
                       p.at.n += aside * std::cos(p.at.az - std::numbers::pi / 2);
                       p.at.e += aside * std::sin(p.at.az - std::numbers::pi / 2);
                       p.Line(30);
                     }, false});
  for (const double longer : {0.0, 0.5})
    for (const Case &c : std::vector<Case>(cases)) {
      SCOPED_TRACE(c.what + (longer > 0 ? ", the alignment 0.5 m longer" : ""));
      WalkedPlan plan;
      c.plan(plan);
      char alignment[120];
      snprintf(alignment, sizeof alignment, "<Alignment name=\"R\" staStart=\"0\" length=\"%.6f\">",
               plan.length + longer);
      HostTexts told;
      ASSERT_EQ(2, Convert(MetricDesign(alignment, plan.xml,
                                        "<Profile><ProfAlign name=\"P\"><PVI>0 10</PVI><PVI>900 20</PVI></ProfAlign>"
                                        "</Profile>"),
                           &told));
      CGeoRoad road;
      georoad_Error error = georoad_NoError;
      ASSERT_EQ(1, road.Read(out->WideFile("design_R_P.rwx").c_str(), &error)) << error;
      if (c.onLength) {
        EXPECT_NEAR(plan.length, road.EndStationHorizontal(), 0.002);
      }
      const std::string lead = "alignment \"R\": its elements end at station ";
      std::string said;
      for (const std::string &t : told.texts)
        if (t.rfind(lead, 0) == 0) said = t;
      const double elementsEnd = road.EndStationHorizontal() - MovedOn(road, 900);
      const double missing = plan.length + longer - elementsEnd;
      if (std::fabs(missing) <= 0.01) {
        EXPECT_EQ("", said);
        continue;
      }
      // "... end at station 120.500 m, 0.021 m past the alignment's end station ...": the road's end
      // station on the design's stations, to the rounding of the text's millimetres and the reader's
      // own working out.
      ASSERT_EQ(0u, said.find(lead)) << said;
      size_t next = 0;
      const double station = std::stod(said.substr(lead.size()), &next);
      EXPECT_NEAR(elementsEnd, station, 6e-4) << said;
      const char *word = missing > 0 ? " m before the alignment's end station " : " m past the alignment's end station ";
      EXPECT_NE(std::string::npos, said.find(word)) << said;
    }
}

} // namespace

namespace {

// A design's plan as lines through the points (metres, grid north and east).
std::string LinesThrough(const std::vector<std::pair<double, double>> &points) {
  std::string xml;
  for (size_t k = 1; k < points.size(); ++k)
    xml += "<Line>" + WalkedPlan::Point("Start", points[k - 1].first, points[k - 1].second) +
           WalkedPlan::Point("End", points[k].first, points[k].second) + "</Line>";
  return xml;
}

// Runs of lines of 5 mm after a line of 100 m due north, straight on or turning 30, 90 or 120 degrees
// off it, with a step back (a line of 8 mm back) or a jog (2 cm back) as their 2nd, 6th or last (12th)
// line, then a line of 1.2 cm or 30 m straight on or square to the run, and 50 m on (the alignment's
// length 1 m, so that the text always gives where the road ends). The reader laid every short line
// between its points, where the road runs a step's line on along its own direction and leaves out the
// lines it has passed: after a step back as the run's last line and a line of 1.2 cm, it turned round
// with the step, took the line for a jog and left out the 50 m after it ("its elements end at station
// 100.063 m" where the road, on a corner of 90 degrees, ends at 150.064 m); after a jog as the last line
// and 30 m square to the run, the 30 m too (100.055 m where the road ends at 180.080 m); 74 of the 96
// forms were more than 3 mm off. The text gives the road's end on the design's stations (its joining
// lines over gaps the design's stations do not count taken off) to within 3 mm: the reader does not
// follow the road's hold of each line's end on the design's station (here up to 2.5 mm, on a short line
// the hold shortens).
TEST_F(LaidEndStation, TheTextOnTheLengthCountsRunsOfShortLinesAsTheRoadLaysThem) {
  const double degree = std::numbers::pi / 180;
  for (const double turn : {0.0, 30.0, 90.0, 120.0})
    for (const double back : {0.008, 0.02})
      for (const int at : {1, 5, 11})
        for (const double line : {0.012, 30.0})
          for (const double aside : {0.0, 90.0}) {
            std::vector<std::pair<double, double>> points{{0, 0}, {100, 0}};
            const auto go = [&](double azimuth, double length) {
              points.push_back({points.back().first + length * std::cos(azimuth * degree),
                                points.back().second + length * std::sin(azimuth * degree)});
            };
            for (int k = 0; k < 12; ++k) go(turn, k == at ? -back : 0.005);
            go(turn + aside, line);
            go(turn + aside, 50);
            SCOPED_TRACE(testing::Message() << "a run turning " << turn << " degrees, " << back * 1000
                                            << " mm back at its line " << at + 1 << ", then " << line
                                            << " m turning " << aside << " degrees more");
            CGeoRoad road;
            const double said = SaidEnd(LinesThrough(points), road);
            EXPECT_NEAR(road.EndStationHorizontal() - MovedOn(road, 900), said, 0.003);
          }
}


// A transition of an offset law given by its Start and End alone, turned onto them, whose End lies
// nearer its Start than its length lays it, is told where the road ends it: within half a per cent
// of its extent by the reading of its length that ends nearer, further by the law's first reading laid
// to its End, the chain laid again by that reading. Each of the five offset laws into R 100 m, 130 m,
// its End 0.2, 1 and 2 m short, then a line of 50 m. Before, the reader and the road each took the
// reading whose search for the End's distance left the smaller rounding, and laid a fitted chain again
// by either reading: the text was 0.108 to 0.128 m from the road's end on 3 of these 15.
TEST_F(LaidEndStation, TheTextOnTheLengthLaysTransitionsByTheirEndsAsTheRoadDoes) {
  const double radius = 100, length = 130, azimuth = 0.3;
  for (const int type : {CIESpiral::eCubic, CIESpiral::eCubicParabola, CIESpiral::eJapaneseCubic,
                         CIESpiral::eSineHalfWave, CIESpiral::eBiquadraticParabola})
    for (const double over : {0.2, 1.0, 2.0}) {
      const char *kind = CIESpiral::KindName(type);
      SCOPED_TRACE(testing::Message() << kind << ", its End " << over << " m short");
      const std::optional<TransitionChain> law = LayTransition(type, 0, 1 / radius, length, std::nullopt);
      ASSERT_TRUE(law);
      const double distance = std::hypot(law->endX, law->endY) - over;
      const double en = 100 + distance * std::cos(azimuth), ee = distance * std::sin(azimuth);
      char text[600];
      snprintf(text, sizeof text,
               "<Line><Start>0 0</Start><End>100 0</End></Line>"
               "<Spiral rot=\"cw\" length=\"%.9f\" radiusStart=\"INF\" radiusEnd=\"%.9f\" spiType=\"%s\">"
               "<Start>100 0</Start><End>%.9f %.9f</End></Spiral>"
               "<Line><Start>%.9f %.9f</Start><End>%.9f %.9f</End></Line>",
               length, radius, kind, en, ee, en, ee, en + 50 * std::cos(2 * azimuth), ee + 50 * std::sin(2 * azimuth));
      CGeoRoad road;
      const double said = SaidEnd(text, road);
      EXPECT_NEAR(road.EndStationHorizontal() - MovedOn(road, 900), said, 6e-4);
    }
}

} // namespace
