// Unsymmetric vertical curves through the main entry into the road files, read back: each is two
// parabolas with a common tangent, on its own and beside other curves, at the profile's ends, in
// a profile given in pieces; and profiles given in many pieces, joined in one pass with a text of
// bounded size. Curves of either kind that reach back past the PVI before them, have no length
// that is a number, or stand at the profile's last PVI; two elements at one station (a step); the
// texts on overlapping curves and on a profile beyond or within the road's stations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "PluginHostTest.h"
#include "TempFolder.h"
#include "designimport/CXMLtoQX7R.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"

namespace {

// What the host is told in texts.
struct CurveTexts : CIECallback {
  std::vector<std::string> texts;
  void operator()(CIEMessageDefs *m) override {
    if (m->kind == eMsgText && !m->text.IsEmpty()) texts.push_back(m->text.ToUtf8());
  }
  // The texts on a profile's elements.
  std::vector<std::string> OnElements() const {
    std::vector<std::string> found;
    for (const std::string &t : texts)
      if (t.find("vertical") != std::string::npos && t.find("at station") != std::string::npos) found.push_back(t);
    return found;
  }
  // The texts that hold `part`.
  std::vector<std::string> With(const std::string &part) const {
    std::vector<std::string> found;
    for (const std::string &t : texts)
      if (t.find(part) != std::string::npos) found.push_back(t);
    return found;
  }
};

// A design of one alignment "A", a line due north from (0, 0) of `length` in the design's units
// (metres, else feet), holding the ProfAligns given in one Profile.
std::string CurvesDesign(const std::string &profAligns, double length = 300, bool feet = false) {
  char line[160];
  std::snprintf(line, sizeof line,
                "<Alignment name=\"A\" staStart=\"0\" length=\"%.3f\"><CoordGeom><Line><Start>0 0</Start>"
                "<End>%.3f 0</End></Line></CoordGeom>",
                length, length);
  return std::string("<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
                     "version=\"1.2\"><Units>") +
         (feet ? "<Imperial linearUnit=\"foot\" areaUnit=\"squareFoot\" volumeUnit=\"cubicYard\" "
               : "<Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" ") +
         "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units><Alignments>" + line +
         "<Profile name=\"Profiles\">" + profAligns + "</Profile></Alignment></Alignments></LandXML>\n";
}

std::string ProfAlign(const std::string &elements) { return "<ProfAlign name=\"P\">" + elements + "</ProfAlign>"; }

std::string Pvi(double station, double elevation) {
  char text[96];
  std::snprintf(text, sizeof text, "<PVI>%.6f %.6f</PVI>", station, elevation);
  return text;
}

std::string Unsym(double station, double elevation, double lengthIn, double lengthOut) {
  char text[160];
  std::snprintf(text, sizeof text, "<UnsymParaCurve lengthIn=\"%g\" lengthOut=\"%g\">%.6f %.6f</UnsymParaCurve>",
                lengthIn, lengthOut, station, elevation);
  return text;
}

class UnsymmetricCurves : public PluginHostTest {
protected:
  // Converts the design into a fresh folder and reads its road back; false where either fails.
  // `file` names the road's file.
  bool ConvertAndRead(const std::string &xml, CurveTexts *told, const char *file = "design_A_P.rwx") {
    out = std::make_unique<TempFolder>();
    WriteAll(design.File("design.xml"), xml);
    CXMLtoQX7R entry;
    const std::u16string folder = out->Wide() + u"/";
    if (entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), folder.c_str(), told) != 2) return false;
    road = std::make_unique<CGeoRoad>();
    georoad_Error error = georoad_NoError;
    return road->Read(out->WideFile(file).c_str(), &error) == 1;
  }
  double Height(double station) {
    CGeoRoadIterator iterator(road.get());
    double elevation = geo_null, grade = geo_null;
    iterator.VerticalCurveDeltas(station, elevation, grade);
    return elevation;
  }
  void ExpectHeights(const std::vector<std::pair<double, double>> &heights, double unit = 1) {
    for (const auto &[station, height] : heights) EXPECT_NEAR(height * unit, Height(station * unit), 1e-9) << station;
  }

  TempFolder design;
  std::unique_ptr<TempFolder> out;
  std::unique_ptr<CGeoRoad> road;
};

// PVIs 0/10, 100/20 (lengthIn 40, lengthOut 60) and 200/10: grades +0.1 and -0.1. The curve is a
// parabola from 60 (16.0, +0.1) to 100 and one from 100 to 160 (14.0, -0.1), with the common
// tangent from (80, 18) to (130, 17), -0.02: by hand 16 + 0.1 u - 0.0015 u^2 from 60, and
// 17.6 - 0.02 w - w^2 / 1500 from 100. The same mirrored into a sag, turned end for end (lengthIn
// 60, lengthOut 40) and in feet; the road of straight grades would give 10.0 at 160.
TEST_F(UnsymmetricCurves, TheCurveIsTwoParabolasWithACommonTangent) {
  const std::vector<std::pair<double, double>> crest = {{0, 10},      {50, 15},      {60, 16},     {65, 16.4625},
                                                        {90, 17.65},  {100, 17.6},   {130, 16.4},  {160, 14},
                                                        {180, 12},    {200, 10}};
  std::vector<std::pair<double, double>> sag, turned;
  for (const auto &[s, h] : crest) sag.push_back({s, 30 - h}), turned.push_back({200 - s, h});
  const struct {
    const char *what;
    std::string profile;
    std::vector<std::pair<double, double>> heights;
    bool feet;
  } cases[] = {
      {"crest", Pvi(0, 10) + Unsym(100, 20, 40, 60) + Pvi(200, 10), crest, false},
      {"sag", Pvi(0, 20) + Unsym(100, 10, 40, 60) + Pvi(200, 20), sag, false},
      {"turned end for end", Pvi(0, 10) + Unsym(100, 20, 60, 40) + Pvi(200, 10), turned, false},
      {"in feet", Pvi(0, 10) + Unsym(100, 20, 40, 60) + Pvi(200, 10), crest, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(c.profile), 200, c.feet), &told));
    ExpectHeights(c.heights, c.feet ? 0.3048 : 1);
    // Two parabolas in the curve's place, nothing said of it.
    EXPECT_EQ(4, road->NumberVerticalElements());
    EXPECT_EQ(std::vector<std::string>{}, told.OnElements()) << ::testing::PrintToString(told.texts);
  }
}

// The grades either side of a curve run PVI to PVI, also where the neighbour is itself a curve:
// two unsymmetric curves in a row (100/10, 40 and 20 m; 150/5, 20 and 40 m, between 0/0 and
// 250/0: grades +0.1, -0.1, -0.05) keep the straight grade between them (7.5 at 125), and each
// its own parabolas (worked by hand as above). A length of 0 leaves a plain PVI; a curve at the
// profile's first or last PVI, without a grade on that side, and one that reaches back past the
// PVI before it, are laid as their PVI, and a text names each.
TEST_F(UnsymmetricCurves, NeighboursEndsAndLengthsOfNothing) {
  const struct {
    const char *what;
    std::string profile;
    std::vector<std::pair<double, double>> heights;
    std::string text; // the start of the one text on the profile's vertical elements; empty: none
  } cases[] = {
      {"two in a row", Pvi(0, 0) + Unsym(100, 10, 40, 20) + Unsym(150, 5, 20, 40) + Pvi(250, 0),
       {{50, 5}, {90, 8.25}, {125, 7.5}, {135, 6.5 + 0.025 / 1.2}, {190, 3}, {250, 0}},
       ""},
      {"next to a symmetric curve",
       Pvi(0, 0) + Unsym(100, 10, 40, 20) + "<ParaCurve length=\"20\">150 5</ParaCurve>" + Pvi(250, 0),
       {{90, 8.25}, {125, 7.5}, {140, 6}, {150, 5.125}, {160, 4.5}},
       ""},
      {"no length in", Pvi(0, 10) + Unsym(100, 20, 0, 60) + Pvi(200, 10), {{90, 19}, {100, 20}, {130, 17}}, ""},
      {"no length at all", Pvi(0, 10) + Unsym(100, 20, 0, 0) + Pvi(200, 10), {{90, 19}, {100, 20}, {110, 19}}, ""},
      {"first", Unsym(0, 10, 20, 20) + Pvi(100, 20) + Pvi(200, 10), {{0, 10}, {10, 11}, {100, 20}},
       "The unsymmetric vertical curve at station 0.000 m of profile \"P\" of alignment \"A\" is the profile's first "
       "element"},
      {"last", Pvi(0, 10) + Pvi(100, 20) + Unsym(200, 10, 20, 20), {{190, 11}, {200, 10}},
       "The unsymmetric vertical curve at station 200.000 m of profile \"P\" of alignment \"A\" is the profile's last "
       "element"},
      {"reaching back past the PVI before it", Pvi(0, 10) + Unsym(100, 20, 120, 60) + Pvi(200, 10),
       {{50, 15}, {100, 20}, {150, 15}},
       "The unsymmetric vertical curve at station 100.000 m of profile \"P\" of alignment \"A\" reaches past"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(c.profile), 250), &told));
    ExpectHeights(c.heights);
    const std::vector<std::string> texts = told.OnElements();
    if (c.text.empty()) {
      EXPECT_EQ(std::vector<std::string>{}, texts);
    } else {
      ASSERT_EQ(1u, texts.size()) << ::testing::PrintToString(told.texts);
      EXPECT_EQ(c.text, texts[0].substr(0, c.text.size())) << texts[0];
    }
  }
}

// A profile given in pieces with an unsymmetric curve in one of them: where the pieces meet on
// one point the curve is laid whole; where another piece takes over inside the curve (70 to 80)
// the curve is cut there, and the profile before it resumes at 80 on the curve's own parabola
// (17.65 at 90); where a piece takes over inside its second parabola (at 130) the profile holds
// the curve to 1 mm before it. In whichever order the pieces come.
TEST_F(UnsymmetricCurves, ACurveInAProfileOfPieces) {
  const std::string curve = ProfAlign(Pvi(0, 10) + Unsym(100, 20, 40, 60) + Pvi(200, 10));
  const auto second = [](double w) { return 17.6 - 0.02 * w - w * w / 1500; };
  const struct {
    const char *what;
    std::string other;
    std::vector<std::pair<double, double>> heights;
  } cases[] = {
      {"meeting on one point", ProfAlign(Pvi(200, 10) + Pvi(300, 20)),
       {{65, 16.4625}, {90, 17.65}, {100, 17.6}, {130, 16.4}, {160, 14}, {250, 15}}},
      {"taking over inside the first parabola", ProfAlign(Pvi(70, 40) + Pvi(80, 41)),
       {{65, 16.4625}, {69.998, 16 + 0.1 * 9.998 - 0.0015 * 9.998 * 9.998}, {75, 40.5}, {80, 17.4}, {90, 17.65},
        {100, 17.6}, {130, 16.4}, {160, 14}, {200, 10}}},
      {"taking over inside the second parabola", ProfAlign(Pvi(130, 40) + Pvi(300, 57)),
       {{90, 17.65}, {110, second(10)}, {129.998, second(29.998)}, {130, 40}, {200, 47}}},
  };
  for (const auto &c : cases)
    for (bool falling : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (falling ? ", in falling order" : ""));
      CurveTexts told;
      ASSERT_TRUE(ConvertAndRead(CurvesDesign(falling ? c.other + curve : curve + c.other), &told));
      ExpectHeights(c.heights);
      EXPECT_EQ(1u, told.With("is given in 2 pieces").size()) << ::testing::PrintToString(told.texts);
    }
}

// A profile given in 50,000 pieces that meet on one point each, zigzagging 1 m up and down every
// metre, and one of 20,000 pieces each inside the one before (piece k, level at k, from k to
// 40,000 - k): one road of the design's heights, and one text on the pieces that names the first
// few and counts the rest.
TEST_F(UnsymmetricCurves, ManyPiecesAreJoinedIntoOneProfile) {
  constexpr int kMeeting = 50000, kNested = 20000;
  std::string meeting, nested;
  for (int k = 0; k < kMeeting; ++k) meeting += ProfAlign(Pvi(k, 10 + k % 2) + Pvi(k + 1, 10 + (k + 1) % 2));
  for (int k = 0; k < kNested; ++k) nested += ProfAlign(Pvi(k, k) + Pvi(2 * kNested - k, k));
  const struct {
    const char *what;
    std::string profile;
    double length;
    int pieces;
    std::vector<std::pair<double, double>> heights;
  } cases[] = {
      {"meeting", meeting, kMeeting, kMeeting, {{0, 10}, {0.5, 10.5}, {1, 11}, {12345.25, 10.75}, {kMeeting, 10}}},
      {"nested", nested, 2 * kNested, kNested,
       {{0.5, 0}, {1.5, 1}, {9999.5, 9999}, {kNested - 0.5, kNested - 1}, {kNested + 0.5, kNested - 1},
        {2 * kNested - 1.5, 1}, {2 * kNested - 0.5, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(CurvesDesign(c.profile, c.length), &told));
    ExpectHeights(c.heights);
    const std::vector<std::string> texts = told.With("pieces");
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(0u, texts[0].find("alignment \"A\": profile \"P\" is given in " + std::to_string(c.pieces) +
                                " pieces, from 0.000 m to "))
        << texts[0].substr(0, 200);
    EXPECT_NE(std::string::npos, texts[0].find(" more")) << texts[0].substr(0, 2000);
    EXPECT_LT(texts[0].size(), 2000u) << texts[0].substr(0, 2000);
  }
}

// Random level pieces of one profile, each at a height of its own, in random order: wherever one
// piece alone or several cover a station (more than 2 mm from every piece's ends), the road takes
// the height of the covering piece that starts last, as the later piece takes over from its first
// station and the earlier resumes after it.
TEST_F(UnsymmetricCurves, RandomPiecesTakeOverByTheirStart) {
  std::mt19937 random(83);
  std::uniform_real_distribution<double> start(0, 1000), length(0.5, 200), station(0, 1200);
  struct Piece {
    double from, to, height;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<Piece> pieces;
    for (int k = 0; k < 300; ++k) {
      const double from = std::round(start(random) * 1000) / 1000;
      pieces.push_back({from, from + std::round(length(random) * 1000) / 1000, static_cast<double>(k)});
    }
    std::string profile;
    for (const Piece &p : pieces) profile += ProfAlign(Pvi(p.from, p.height) + Pvi(p.to, p.height));
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(CurvesDesign(profile, 1200), &told));
    int checked = 0;
    for (int k = 0; k < 3000; ++k) {
      const double x = station(random);
      const Piece *last = nullptr;
      bool nearEnd = false;
      for (const Piece &p : pieces) {
        nearEnd = nearEnd || std::fabs(x - p.from) < 0.002 || std::fabs(x - p.to) < 0.002;
        if (p.from <= x && x <= p.to && (!last || p.from > last->from)) last = &p;
      }
      if (!last || nearEnd) continue;
      ++checked;
      EXPECT_NEAR(last->height, Height(x), 1e-9) << x;
    }
    EXPECT_GT(checked, 1000);
  }
}

// The vertical curves of either kind, through the main entry into the road file.
class VerticalCurves : public UnsymmetricCurves {};

// A curve whose start lies before the PVI before it: by a rounding (0.12 mm, past the road's own
// 0.1 mm, as a 3-decimal export rounds a length; 1 mm; 4 mm of an unsymmetric curve's length in)
// it is laid from that PVI, shortened by as much; by 20 m it is laid as its PVI; a curve at the
// profile's first PVI is laid as its PVI. Each says so, and no PVI is lost. PVIs 0/10, 50/20 and
// 200/10: grades +0.2 and -1/15. The curve of 100 m from 0 by hand: 10 + 0.2 x - x^2 / 750
// (16.667 at 50, where before the curve and its PVI were left out and the road read 10.000). The
// unsymmetric one of 50 and 40 m: PVIs of its halves 25/15 and 70/18.667, the common tangent
// 11/135 between them, 15 + 25 x 11/135 = 17.037 at 50; 20 - 40/15 = 17.333 at 90.
TEST_F(VerticalCurves, ACurveReachingBackPastThePVIBeforeItKeepsItsPVI) {
  const std::vector<std::pair<double, double>> curve = {{0, 10}, {25, 14.0 + 1.0 / 6}, {50, 16.0 + 2.0 / 3},
                                                        {100, 16.0 + 2.0 / 3}, {150, 13.0 + 1.0 / 3}};
  const std::vector<std::pair<double, double>> kink = {{25, 15}, {50, 20}, {100, 16.0 + 2.0 / 3}, {200, 10}};
  const std::string from = "The vertical curve at station 50.000 m of profile \"P\" of alignment \"A\" reaches past "
                           "the PVI before it (at station 0.000 m) by ";
  const struct {
    const char *what;
    std::string curve;
    std::vector<std::pair<double, double>> heights;
    std::string text; // the one text on the profile's elements
  } cases[] = {
      {"a parabola 2 mm long", "<ParaCurve length=\"100.002\">50 20</ParaCurve>", curve,
       from + "1.000 mm, a rounding: it is laid from that PVI, 2.000 mm shorter"},
      {"a circular curve 2 mm long", "<CircCurve length=\"100.002\" radius=\"-375\">50 20</CircCurve>", curve,
       from + "1.000 mm, a rounding: it is laid from that PVI, 2.000 mm shorter"},
      {"a circular curve 0.24 mm long", "<CircCurve length=\"100.00024\" radius=\"-375\">50 20</CircCurve>", curve,
       from + "0.120 mm, a rounding: it is laid from that PVI, 0.240 mm shorter"},
      {"an unsymmetric curve 4 mm long in", "<UnsymParaCurve lengthIn=\"50.004\" lengthOut=\"40\">50 20</UnsymParaCurve>",
       {{0, 10}, {50, 15 + 25 * 11.0 / 135}, {90, 17.0 + 1.0 / 3}, {200, 10}},
       "The unsymmetric vertical curve at station 50.000 m of profile \"P\" of alignment \"A\" reaches past the PVI "
       "before it (at station 0.000 m) by 4.000 mm, a rounding: it is laid from that PVI, 4.000 mm shorter"},
      {"a parabola 20 m back", "<ParaCurve length=\"140\">50 20</ParaCurve>", kink,
       from + "20.000 m, more than a rounding: it is laid as its PVI"},
      {"a circular curve 1.1 cm back", "<CircCurve length=\"100.022\" radius=\"-375\">50 20</CircCurve>", kink,
       from + "0.011 m, more than a rounding: it is laid as its PVI"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(Pvi(0, 10) + c.curve + Pvi(200, 10)), 200), &told));
    ExpectHeights(c.heights);
    EXPECT_EQ(std::vector<std::string>{c.text}, told.OnElements()) << ::testing::PrintToString(told.texts);
  }
  // At the profile's first PVI, without a grade before it (before, left out as out of station
  // order); one of length 0 there is its PVI as designed.
  for (const char *length : {"20", "0"}) {
    SCOPED_TRACE(length);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(
        CurvesDesign(ProfAlign("<ParaCurve length=\"" + std::string(length) + "\">0 10</ParaCurve>" + Pvi(50, 20) +
                               Pvi(200, 10)),
                     200),
        &told));
    ExpectHeights({{0, 10}, {25, 15}, {50, 20}});
    EXPECT_EQ(3, road->NumberVerticalElements());
    const std::vector<std::string> first = {"The vertical curve at station 0.000 m of profile \"P\" of alignment \"A\" "
                                            "is the profile's first element: without a grade before it, it is laid as "
                                            "its PVI"};
    EXPECT_EQ(length == std::string("0") ? std::vector<std::string>{} : first, told.OnElements());
  }
}

// A curve whose length is missing or not a number ("NaN", "abc", "", and either length of an
// unsymmetric curve) is laid as its PVI, and a text names it. An infinite length ("INF", or a
// number beyond the doubles, "1e400") refuses the alignment, and the reader says it is not finite.
TEST_F(VerticalCurves, ALengthThatIsNoNumberLaysTheCurveAsItsPVI) {
  const std::string symmetric = "The vertical curve at station 50.000 m of profile \"P\" of alignment \"A\" has no "
                                "length to lay (none given, or not a number): it is laid as its PVI";
  const std::string unsymmetric = "The unsymmetric vertical curve at station 50.000 m of profile \"P\" of alignment "
                                  "\"A\" has no length in or out to lay (none given, or not a number): it is laid as "
                                  "its PVI";
  const struct {
    std::string curve, text;
  } cases[] = {
      {"<ParaCurve>50 20</ParaCurve>", symmetric},
      {"<ParaCurve length=\"NaN\">50 20</ParaCurve>", symmetric},
      {"<ParaCurve length=\" NaN \">50 20</ParaCurve>", symmetric},
      {"<CircCurve length=\"abc\" radius=\"-375\">50 20</CircCurve>", symmetric},
      {"<CircCurve length=\"\" radius=\"-375\">50 20</CircCurve>", symmetric},
      {"<UnsymParaCurve lengthIn=\"NaN\" lengthOut=\"40\">50 20</UnsymParaCurve>", unsymmetric},
      {"<UnsymParaCurve lengthIn=\"40\" lengthOut=\"abc\">50 20</UnsymParaCurve>", unsymmetric},
      {"<UnsymParaCurve lengthIn=\"40\">50 20</UnsymParaCurve>", unsymmetric},
      {"<UnsymParaCurve lengthIn=\"\" lengthOut=\"\">50 20</UnsymParaCurve>", unsymmetric},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.curve);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(Pvi(0, 10) + c.curve + Pvi(200, 10)), 200), &told));
    ExpectHeights({{25, 15}, {50, 20}, {100, 16.0 + 2.0 / 3}, {200, 10}});
    EXPECT_EQ(std::vector<std::string>{c.text}, told.OnElements()) << ::testing::PrintToString(told.texts);
  }
  const struct {
    std::string curve, text;
  } infinite[] = {
      {"<ParaCurve length=\"INF\">50 20</ParaCurve>", "length is not finite: \"INF\""},
      {"<ParaCurve length=\"1e400\">50 20</ParaCurve>", "length is not finite: \"1e400\""},
      {"<CircCurve length=\"-1E+400\" radius=\"-375\">50 20</CircCurve>", "length is not finite: \"-1E+400\""},
      {"<UnsymParaCurve lengthIn=\"40\" lengthOut=\"1e400\">50 20</UnsymParaCurve>",
       "lengthOut is not finite: \"1e400\""},
  };
  for (const auto &c : infinite) {
    SCOPED_TRACE(c.curve);
    CurveTexts told;
    EXPECT_FALSE(ConvertAndRead(CurvesDesign(ProfAlign(Pvi(0, 10) + c.curve + Pvi(200, 10)), 200), &told));
    EXPECT_EQ(1u, told.With(c.text).size()) << ::testing::PrintToString(told.texts);
  }
}

// Two vertical elements at one station, as a tunnel's shaft gives them: PVIs 0/100, 200/90,
// 200/-10 and 800/-20, the second at 200 laid 1 mm on, so that the road carries the step (before,
// it was left out, and the road ran from 90 at 200 to -20 at 800: 80.83 at 250). Circular curves
// of 20 m at the step, which has no grade across it, are laid as their PVIs; of length 0 they are
// their PVIs as designed. In feet, as the real design (920.45 ft, a fall of 1,135 ft), the step is
// laid 1 mm on as well. A PVI given twice at one height is left out, with a text that says so.
TEST_F(VerticalCurves, AStepKeepsBothElementsAtItsStation) {
  const auto circ = [](double station, double elevation, double length) {
    char text[160];
    std::snprintf(text, sizeof text, "<CircCurve length=\"%g\" radius=\"500\">%.7f %.6f</CircCurve>", length,
                  station, elevation);
    return std::string(text);
  };
  const std::string step = "The profile \"P\" of alignment \"A\" has two vertical elements at station 200.000 m: "
                           "the profile steps down by 100.000 m there, over 1 mm";
  // The design's heights after the step, from -10 at 200 to -20 at 800 (within 2e-5 of the road's
  // from 200.001).
  const auto after = [](double station) { return -10 - (station - 200) / 60; };
  const std::vector<std::pair<double, double>> stepped = {
      {150, 92.5}, {200, 90}, {250, after(250)}, {400, after(400)}, {600, after(600)}};
  const struct {
    const char *what;
    std::string profile;
    std::string text; // empty: none
    std::vector<std::pair<double, double>> heights;
  } cases[] = {
      {"PVIs", Pvi(0, 100) + Pvi(200, 90) + Pvi(200, -10) + Pvi(800, -20), step, stepped},
      {"circular curves of 20 m", Pvi(0, 100) + circ(200, 90, 20) + circ(200, -10, 20) + Pvi(800, -20),
       step + "; the vertical curves beside the step have no grade across it and are laid as their PVIs",
       {{150, 92.5}, {195, 90.25}, {200, 90}, {205, after(205)}, {250, after(250)}, {600, after(600)}}},
      {"circular curves of length 0", Pvi(0, 100) + circ(200, 90, 0) + circ(200, -10, 0) + Pvi(800, -20), step,
       stepped},
      {"given twice", Pvi(0, 100) + Pvi(200, 90) + Pvi(200, 90) + Pvi(800, -20),
       "The vertical element at station 200.000 m of profile \"P\" of alignment \"A\" is given twice (at the station "
       "and height of the one before it) and is left out",
       {{150, 92.5}, {200, 90}, {250, 90 - 50 * 110.0 / 600}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(c.profile), 800), &told));
    for (const auto &[station, height] : c.heights) EXPECT_NEAR(height, Height(station), 2e-5) << station;
    EXPECT_EQ(c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text}, told.OnElements())
        << ::testing::PrintToString(told.texts);
  }
  // In feet: the step at 920.45 ft (280.553 m), 1 mm on in metres.
  CurveTexts told;
  ASSERT_TRUE(ConvertAndRead(
      CurvesDesign(ProfAlign(Pvi(0, 1500) + Pvi(920.45, 1400) + Pvi(920.45, 265) + Pvi(3000, 200)), 3000, true), &told));
  const double foot = 0.3048, shaft = 920.45 * foot;
  EXPECT_NEAR(1400 * foot, Height(shaft), 1e-9);
  EXPECT_NEAR(265 * foot, Height(shaft + 0.001), 1e-6);
  // 1 mm on, the road's grade lies 0.03 mm below the design's.
  EXPECT_NEAR((265 - 65 * 100 / 2079.55) * foot, Height(shaft + 100 * foot), 5e-5);
  EXPECT_EQ(std::vector<std::string>{"The profile \"P\" of alignment \"A\" has two vertical elements at station "
                                     "280.553 m: the profile steps down by 345.948 m there, over 1 mm"},
            told.OnElements());
}

// A step whose second station lies a rounding before or after the first, as a real tunnel profile
// in feet gives its shaft (972.750006 against 972.749997 ft): PVIs 0/100 and 800/-20 with
// elements at 200/90 and 200/-10, the second at 200, 3 um before it or 3 um after it, is the same
// step at 200 in each form, laid 1 mm on, with the same heights and the same text; as PVIs and as
// circular curves of 20 m (laid as their PVIs beside the step), in metres and in feet. Before, the
// curve 3 um after was taken where it lay, and the curve before ran on across the step: 90.031 at
// 205 where the design gives -10.083 (in feet likewise); the PVI 3 um after was taken without a
// word.
TEST_F(VerticalCurves, AStepARoundingEitherSideOfItsStation) {
  const auto circ = [](double station, double elevation) {
    char text[160];
    std::snprintf(text, sizeof text, "<CircCurve length=\"20\" radius=\"500\">%.6f %.6f</CircCurve>", station,
                  elevation);
    return std::string(text);
  };
  for (const bool feet : {false, true})
    for (const bool curves : {false, true}) {
      const double unit = feet ? 0.3048 : 1;
      const std::string step =
          std::string("The profile \"P\" of alignment \"A\" has two vertical elements at station ") +
          (feet ? "60.960 m: the profile steps down by 30.480 m" : "200.000 m: the profile steps down by 100.000 m") +
          " there, over 1 mm" +
          (curves ? "; the vertical curves beside the step have no grade across it and are laid as their PVIs" : "");
      std::vector<double> first; // the heights of the first form at every metre
      for (const double offset : {0.0, -0.000003, 0.000003}) {
        SCOPED_TRACE(testing::Message() << (feet ? "feet, " : "metres, ") << (curves ? "curves, " : "PVIs, ")
                                        << "the second at 200 + " << offset);
        const auto element = [&](double station, double elevation) {
          return curves ? circ(station, elevation) : Pvi(station, elevation);
        };
        CurveTexts told;
        ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(Pvi(0, 100) + element(200, 90) +
                                                          element(200 + offset, -10) + Pvi(800, -20)),
                                                800, feet),
                                   &told));
        EXPECT_EQ(std::vector<std::string>{step}, told.OnElements());
        // The design's heights: 100 - 0.05 s to the step, -10 - (s - 200) / 60 after it (the road's
        // grade from 1 mm on lies within 2e-5 of it).
        for (const double s : {150.0, 195.0, 200.0}) EXPECT_NEAR((100 - 0.05 * s) * unit, Height(s * unit), 1e-9) << s;
        for (const double s : {200.01, 205.0, 250.0, 600.0})
          EXPECT_NEAR((-10 - (s - 200) / 60) * unit, Height(s * unit), 2e-5) << s;
        std::vector<double> heights;
        for (double s = 0; s <= 800 * unit; s += 1) heights.push_back(Height(s));
        if (first.empty()) first = heights;
        ASSERT_EQ(first.size(), heights.size());
        for (size_t k = 0; k < heights.size(); ++k) EXPECT_NEAR(first[k], heights[k], 1e-9) << k;
      }
    }
}

// A profile that starts or ends with a step, on a road of 300 that runs on beyond it: the road runs
// the grade of the element beside the step, not the step's (laid over 1 mm: before, PVIs 0/10,
// 100/12, 200/14 and 200/14.5 read 25,014 m at 250, and 50/10, 50/10.5, 150/12.5 read -14,990 m at
// 20). Up and down, as PVIs and beside curves (laid as their PVIs at the step), in metres and in
// feet. By hand: the height at the profile's end PVI (after the step at the last, before it at the
// first) and the design's grade beside the step, 2 %, times the distance (within the 1 mm the step
// is laid on).
TEST_F(VerticalCurves, BeyondAStepAtTheProfilesEndsTheRoadRunsTheGradeBesideIt) {
  const auto para = [](double station, double elevation, double length) {
    char text[160];
    std::snprintf(text, sizeof text, "<ParaCurve length=\"%g\">%.6f %.6f</ParaCurve>", length, station, elevation);
    return std::string(text);
  };
  const auto circ = [](double station, double elevation) {
    char text[160];
    std::snprintf(text, sizeof text, "<CircCurve length=\"20\" radius=\"500\">%.6f %.6f</CircCurve>", station,
                  elevation);
    return std::string(text);
  };
  const struct {
    const char *what;
    std::string profile;
    double from, height; // the end PVI beyond which the road runs on: its station and height
    std::vector<double> stations;
  } cases[] = {
      {"last, PVIs, up", Pvi(0, 10) + Pvi(100, 12) + Pvi(200, 14) + Pvi(200, 14.5), 200, 14.5, {200.5, 250, 300}},
      {"last, PVIs, down", Pvi(0, 10) + Pvi(100, 12) + Pvi(200, 14) + Pvi(200, 13.5), 200, 13.5, {200.5, 250, 300}},
      {"last, curves", Pvi(0, 10) + para(100, 12, 40) + circ(200, 14) + circ(200, 14.5), 200, 14.5, {210, 250, 300}},
      {"last, an unsymmetric curve", Pvi(0, 10) + para(100, 12, 40) + para(200, 14, 20) + Unsym(200, 9, 10, 10), 200, 9,
       {210, 300}},
      {"first, PVIs, up", Pvi(50, 10) + Pvi(50, 10.5) + Pvi(150, 12.5), 50, 10, {0, 20, 49.5}},
      {"first, PVIs, down", Pvi(50, 10) + Pvi(50, 9.5) + Pvi(150, 11.5), 50, 10, {0, 20, 49.5}},
      {"first, curves", para(50, 10, 20) + para(50, 10.5, 20) + para(150, 12.5, 40) + Pvi(250, 12.5), 50, 10,
       {0, 20, 49.5}},
  };
  for (const bool feet : {false, true})
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (feet ? ", in feet" : ""));
      const double unit = feet ? 0.3048 : 1;
      CurveTexts told;
      ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(c.profile), 300, feet), &told));
      ASSERT_EQ(1u, told.With("has two vertical elements at station").size()) << ::testing::PrintToString(told.texts);
      for (const double s : c.stations)
        EXPECT_NEAR((c.height + 0.02 * (s - c.from)) * unit, Height(s * unit), 5e-5) << s;
    }
}

// A parabola of the design from the station `from` (its height there `h`) over `length`, its grade
// turning evenly from g0 to g1.
struct DesignArc {
  double from, h, g0, g1, length;
};

// The design's height at a station: the grade into its first parabola, its parabolas one after the
// other, and the grade out of its last.
double DesignHeight(const std::vector<DesignArc> &arcs, double s) {
  const DesignArc &first = arcs.front(), &last = arcs.back();
  if (s <= first.from) return first.h + first.g0 * (s - first.from);
  for (const DesignArc &a : arcs)
    if (const double u = s - a.from; u <= a.length) return a.h + a.g0 * u + (a.g1 - a.g0) / (2 * a.length) * u * u;
  return last.h + (last.g0 + last.g1) / 2 * last.length + last.g1 * (s - last.from - last.length);
}

// A vertical curve across a gap in the plan that the design's stations do not count: two lines
// due north, 0 to 100 and (100 + gap) to (200 + gap), of the alignment's length 200, so that the
// gap's station is 100 at both ends of the line that joins it; cross sections of heights above the
// profile (0 on the centre line, -0.1 at 5 m either side) at 40, 90, 100, 110 and 160. Every
// station of the design keeps the design's height, before the gap and after it, and the curve's
// height at 100 is held along the joining line; so do the sections. The curves: a ParaCurve of 40 m
// at 100/20 between PVIs 0/10 and 200/12 (grades 0.1 and -0.08: 15 at 50, 18 at 80, 19.1 at 100,
// 18.4 at 120); a CircCurve likewise (the road takes it as the parabola of its length); an
// UnsymParaCurve at 90/19 (30 m in, 40 m out; PVIs 0/10 and 200/10.2), whose part out the gap
// cuts (its common tangent from (75, 17.5) to (110, 17.4): -1/350); and one at 110/20 (40 m in,
// 20 m out; PVIs 0/9 and 200/11), whose part in the gap cuts (common tangent 1/30). Gaps of 0.5 m
// and 50 m, and 5 mm (a rounding: nothing moves, and the heights are the design's within the
// grade over 5 mm), in metres and in feet. Before, a curve whose PVI lay after the gap's station
// moved on whole (the ParaCurve over 50 m: 13.333 at 50, 15.333 at 80 and 16.667 at 100), and the
// part out of one whose PVI lay before it stayed where it was while the profile after it moved on.
TEST_F(VerticalCurves, ACurveAcrossAGapTheStationsDoNotCountKeepsTheDesignsHeights) {
  const double in = -1.0 / 350, up = 1.0 / 30;
  const struct {
    const char *what;
    std::string profile; // in the design's units (metres or feet alike)
    std::vector<DesignArc> arcs;
  } curves[] = {
      {"ParaCurve", Pvi(0, 10) + "<ParaCurve length=\"40\">100 20</ParaCurve>" + Pvi(200, 12),
       {{80, 18, 0.1, -0.08, 40}}},
      {"CircCurve", Pvi(0, 10) + "<CircCurve length=\"40\" radius=\"-222\">100 20</CircCurve>" + Pvi(200, 12),
       {{80, 18, 0.1, -0.08, 40}}},
      {"UnsymParaCurve cut in its part out", Pvi(0, 10) + Unsym(90, 19, 30, 40) + Pvi(200, 10.2),
       {{60, 16, 0.1, in, 30}, {90, 16 + (0.1 + in) * 15, in, -0.08, 40}}},
      {"UnsymParaCurve cut in its part in", Pvi(0, 9) + Unsym(110, 20, 40, 20) + Pvi(200, 11),
       {{70, 16, 0.1, up, 40}, {110, 16 + (0.1 + up) * 20, up, -0.1, 20}}},
  };
  const double stations[] = {0, 50, 60, 70, 80, 90, 95, 99.99, 100, 100.01, 105, 110, 120, 130, 150, 200};
  for (const bool feet : {false, true})
    for (const auto &c : curves)
      for (const double gapMetres : {0.005, 0.5, 50.0}) {
        // The gap in the design's units, as the design writes it (to 1e-6).
        const double unit = feet ? 0.3048 : 1, gap = std::round(gapMetres / unit * 1e6) / 1e6;
        SCOPED_TRACE(testing::Message() << c.what << ", a gap of " << gapMetres << " m" << (feet ? " in feet" : ""));
        char lines[256];
        std::snprintf(lines, sizeof lines,
                      "<Line><Start>0 0</Start><End>100 0</End></Line><Line><Start>%.6f 0</Start><End>%.6f 0</End>"
                      "</Line>",
                      100 + gap, 200 + gap);
        std::string sections = "<CrossSects>";
        for (const int station : {40, 90, 100, 110, 160})
          sections += "<CrossSect sta=\"" + std::to_string(station) +
                      "\"><CrossSectSurf name=\"Finish\"><PntList2D>-5 -0.1 0 0 5 -0.1</PntList2D></CrossSectSurf>"
                      "</CrossSect>";
        sections += "</CrossSects>";
        const std::string xml =
            std::string("<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
                        "version=\"1.2\"><Units>") +
            (feet ? "<Imperial linearUnit=\"foot\"" : "<Metric linearUnit=\"meter\"") +
            " angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units><Alignments>"
            "<Alignment name=\"A\" staStart=\"0\" length=\"200\"><CoordGeom>" +
            lines + "</CoordGeom><Profile name=\"Profiles\">" + ProfAlign(c.profile) + "</Profile>" + sections +
            "</Alignment></Alignments></LandXML>\n";
        CurveTexts told;
        ASSERT_TRUE(ConvertAndRead(xml, &told, "design_A_P_Finish.rwx")) << ::testing::PrintToString(told.texts);
        // Below 1 cm the gap is a rounding: the design's points after it lie that much further on,
        // on grades of at most 0.1.
        const double tolerance = gapMetres < 0.01 ? 0.1 * gapMetres + 1e-9 : 1e-9;
        CGeoRoadIterator iterator(road.get());
        for (const double s : stations) {
          // The design's points of the station: on the first line up to 100, on the second from
          // 100, and at 100 along the joining line too.
          std::vector<double> northings;
          if (s <= 100) northings.push_back(s);
          if (s == 100) northings.push_back(100 + gap / 2);
          if (s >= 100) northings.push_back(s + gap);
          const double expected = DesignHeight(c.arcs, s) * unit;
          for (const double n : northings) {
            CGeoPoint at(n * unit, 0, 0);
            double station = geo_null, offset = geo_null, dz = geo_null, azimuth = geo_null, grade = geo_null;
            iterator.CenterlineDeltas(at, station, offset, dz, azimuth, grade, nullptr);
            double height = geo_null;
            iterator.VerticalCurveDeltas(station, height, grade);
            EXPECT_NEAR(expected, height, tolerance) << "station " << s << ", N " << n;
            if (s < 50 || s > 150) continue;
            for (const double e : {-5.0, 5.0}) {
              CGeoPoint beside(n * unit, e * unit, expected);
              EXPECT_NEAR(expected - 0.1 * unit, iterator.Elevation(beside), tolerance)
                  << "station " << s << ", N " << n << ", E " << e;
            }
          }
        }
      }
}

// A gap the design's stations do not count (2 cm at station 100, or 101; lines due north, the
// alignment's length 200) inside a vertical curve that another overlaps: the curve is not cut, and
// the profile moves on over the gap as it did before curves were cut, whole, with each element at
// its PVI's road station, so that the gap's text is true ("the profile's stations after it move
// 0.020 m on"). Before, the cut was tried and, where the road refused it, given up: the profile
// stayed at the design's stations (36 mm off the design on a real road's form). The next curve
// starting inside the curve after the gap, its PVI before the cut part's or after it; the curve
// starting inside the one before; and a next PVI 0.5 mm inside the curve's end (a rounding: the
// cut is tried, the road refuses it, and the profile moves whole). The design's heights (its twin
// on one line of 200 m) hold within what moving a curve by the gap changes, 2 mm (1.6 mm at most
// here), at every metre.
TEST_F(VerticalCurves, ACurveAcrossAGapThatAnotherOverlapsMovesWhole) {
  const struct {
    const char *what;
    std::string profile;
    double gapAt;
  } cases[] = {
      {"the next curve inside, its PVI before the cut part's",
       Pvi(0, 10) + "<ParaCurve length=\"40\">100 20</ParaCurve><ParaCurve length=\"10\">108 19</ParaCurve>" +
           Pvi(200, 12),
       100},
      {"the next curve inside, its PVI after the cut part's",
       Pvi(0, 10) + "<ParaCurve length=\"40\">100 20</ParaCurve><ParaCurve length=\"40\">130 18</ParaCurve>" +
           Pvi(200, 12),
       100},
      {"the curve inside the one before",
       Pvi(0, 10) + "<ParaCurve length=\"50\">75 15</ParaCurve><ParaCurve length=\"80\">80 16</ParaCurve>" +
           Pvi(200, 12),
       101},
      {"the next PVI a rounding inside its end",
       Pvi(0, 10) + "<ParaCurve length=\"40\">100 20</ParaCurve>" + Pvi(119.9995, 18.5) + Pvi(200, 12), 119.9992},
  };
  const double gap = 0.02;
  const auto design = [](double gapAt, double gap, const std::string &profile) {
    char lines[256];
    if (gap > 0)
      std::snprintf(lines, sizeof lines,
                    "<Line><Start>0 0</Start><End>%.6f 0</End></Line><Line><Start>%.6f 0</Start><End>%.6f 0</End>"
                    "</Line>",
                    gapAt, gapAt + gap, 200 + gap);
    else
      std::snprintf(lines, sizeof lines, "<Line><Start>0 0</Start><End>200 0</End></Line>");
    return std::string("<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
                       "version=\"1.2\"><Units><Metric linearUnit=\"meter\"/></Units><Alignments>"
                       "<Alignment name=\"A\" staStart=\"0\" length=\"200\"><CoordGeom>") +
           lines + "</CoordGeom><Profile name=\"Profiles\">" + ProfAlign(profile) +
           "</Profile></Alignment></Alignments></LandXML>\n";
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(design(c.gapAt, 0, c.profile), &told));
    std::vector<double> twin;
    for (int s = 0; s <= 200; ++s) twin.push_back(Height(s));
    told = {};
    ASSERT_TRUE(ConvertAndRead(design(c.gapAt, gap, c.profile), &told));
    EXPECT_EQ(1u, told.With("a line joins them; the profile's stations after it move 0.020 m on").size())
        << ::testing::PrintToString(told.texts);
    // Moved on: the last PVI at the design's 200 lies the gap further on.
    EXPECT_NEAR(200 + gap, road->VertItems().back().pviStation, 1e-9);
    for (int s = 0; s <= 200; ++s) EXPECT_NEAR(twin[s], Height(s < c.gapAt ? s : s + gap), 0.002) << s;
  }
}

// An unsymmetric curve (10 m in, 10 m out) at 333.3/90 between PVIs 0/100 and 800/-20, followed by
// its PVI given again (a ParaCurve of 20 m 3 nm after it or before it, or a PVI at its station) or
// by a step (a PVI 0.5 mm after or before it at 120, or at 60): given again, the second is left
// out with the text that says so, and the curve takes its grade out from 800/-20, the design's
// curve (by hand: 87.643 at 343.3; before, its grade out came from the repeat, 88.809 there, and
// 3 nm before it the curve was laid as its PVI); at a step, the curve has no grade across it and is
// laid as its PVI, and the step's text names it (before, 67,425 m at 330 on a grade of 60,000 %
// taken across the step). Heights by hand: the design's grades times the distances, within the
// grade after the step times the millimetre it is laid on.
TEST_F(VerticalCurves, AnUnsymmetricCurveBesideItsPVIGivenAgainOrAStep) {
  const double gIn = -10 / 333.3, gOut = -110 / 466.7;
  // The curve's two parabolas: from 323.3 to 333.3 and on to 343.3, with the common tangent
  // between their PVIs at 328.3 and 338.3.
  const double z1 = 90 - gIn * 5, z2 = 90 + gOut * 5, common = (z2 - z1) / 10;
  const std::vector<DesignArc> curve = {{323.3, 90 - gIn * 10, gIn, common, 10},
                                        {333.3, z1 + common * 5, common, gOut, 10}};
  const std::string given = "The vertical element at station 333.300 m of profile \"P\" of alignment \"A\" is given "
                            "twice (at the station and height of the one before it) and is left out";
  const auto step = [](const char *way) {
    return std::string("The profile \"P\" of alignment \"A\" has two vertical elements at station 333.300 m: the "
                       "profile steps ") +
           way + " by 30.000 m there, over 1 mm; the vertical curve beside the step has no grade across it and is "
                 "laid as its PVI";
  };
  const struct {
    const char *what, *after;
    double height; // the height after it: 90 given again, else the step's
    std::string text;
  } cases[] = {
      {"a ParaCurve 3 nm after", "<ParaCurve length=\"20\">333.300000003 90</ParaCurve>", 90, given},
      {"a ParaCurve 3 nm before", "<ParaCurve length=\"20\">333.299999997 90</ParaCurve>", 90, given},
      {"a PVI at its station", "<PVI>333.3 90</PVI>", 90, given},
      {"a step 0.5 mm after", "<PVI>333.3005 120</PVI>", 120, step("up")},
      {"a step 0.5 mm before", "<PVI>333.2996 120</PVI>", 120, step("up")},
      {"a step down", "<PVI>333.3005 60</PVI>", 60, step("down")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(
        CurvesDesign(ProfAlign(Pvi(0, 100) + Unsym(333.3, 90, 10, 10) + c.after + Pvi(800, -20)), 800), &told));
    EXPECT_EQ(std::vector<std::string>{c.text}, told.OnElements());
    const double after = (-20 - c.height) / 466.7; // the grade after the step
    for (const double s : {0.0, 300.0, 328.3, 333.3, 338.3, 343.3, 400.0, 700.0, 800.0}) {
      if (c.height == 90)
        EXPECT_NEAR(DesignHeight(curve, s), Height(s), 1e-9) << s;
      else
        EXPECT_NEAR(s <= 333.3 ? 100 + gIn * s : c.height + after * (s - 333.3), Height(s), 1e-9 - after * 0.001)
            << s;
    }
  }
}

// A symmetric curve (a ParaCurve or CircCurve of 40 m) at the profile's last PVI has no grade after
// it and is laid as its PVI, as an unsymmetric one is, with a text: PVIs 0/10 and 100/12 before
// it at 300/15, on a road of 300 m and one of 400 m that runs on past it. Every station of the
// road has a height, on the grade of 1.5 % into the curve's PVI and on past it (before, the road
// had none from 285 to 299 m, and past the PVI where it ran on); so where its PVI is given again
// after it.
TEST_F(VerticalCurves, ACurveAtTheProfilesLastPVIIsLaidAsItsPVI) {
  const struct {
    const char *curve, *text;
  } cases[] = {
      {"<ParaCurve length=\"40\">300 15</ParaCurve>", "The vertical curve"},
      {"<CircCurve length=\"40\" radius=\"-2000\">300 15</CircCurve>", "The vertical curve"},
      {"<UnsymParaCurve lengthIn=\"20\" lengthOut=\"20\">300 15</UnsymParaCurve>", "The unsymmetric vertical curve"},
  };
  for (const auto &c : cases)
    for (double length : {300.0, 400.0}) {
      SCOPED_TRACE(std::string(c.curve) + " on a road of " + std::to_string(length));
      CurveTexts told;
      ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(Pvi(0, 10) + Pvi(100, 12) + c.curve), length), &told));
      for (double station = 0; station <= length; station += 0.5)
        ASSERT_NEAR(station <= 100 ? 10 + 0.02 * station : 12 + 0.015 * (station - 100), Height(station), 1e-9)
            << station;
      EXPECT_EQ(std::vector<std::string>{std::string(c.text) +
                                         " at station 300.000 m of profile \"P\" of alignment \"A\" is the profile's "
                                         "last element: without a grade after it, it is laid as its PVI"},
                told.OnElements());
    }
  // Followed only by its PVI given again, the curve is still the profile's last: the repeat is left
  // out, and the curve laid as its PVI (before, it was laid as a curve without a grade after it, and
  // the road had no height from 280 to 299 m).
  CurveTexts told;
  ASSERT_TRUE(ConvertAndRead(
      CurvesDesign(ProfAlign(Pvi(0, 10) + Pvi(100, 12) + "<ParaCurve length=\"40\">300 15</ParaCurve>" + Pvi(300, 15)),
                   400),
      &told));
  for (double station = 0; station <= 400; station += 0.5)
    ASSERT_NEAR(station <= 100 ? 10 + 0.02 * station : 12 + 0.015 * (station - 100), Height(station), 1e-9) << station;
  EXPECT_EQ(2u, told.OnElements().size()) << ::testing::PrintToString(told.texts);
}

// The text on a curve that reaches past the start of the next element names the design's
// curves by their stations, also where the conversion laid an unsymmetric one as two parabolas:
// the curve at 100 (40 m in, 90 m out: its second parabola's PVI at 145) ends at 190, 20 m into
// the one at 180; a symmetric curve at 100 (ends at 150) reaches 30 m into an unsymmetric one
// at 140 (20 m in: its first parabola's PVI at 130), where the profile steps.
TEST_F(VerticalCurves, OverlapsNameTheDesignsStations) {
  const struct {
    std::string profile, text;
  } cases[] = {
      {Pvi(0, 10) + Unsym(100, 20, 40, 90) + "<ParaCurve length=\"20\">180 18</ParaCurve>" + Pvi(300, 10),
       "The vertical curve at station 100.000 m of profile \"P\" of alignment \"A\" reaches 20.000 m past the start "
       "of the next element, at station 180.000 m: "},
      {Pvi(0, 10) + "<ParaCurve length=\"100\">100 20</ParaCurve>" + Unsym(140, 17, 20, 20) + Pvi(300, 17),
       "The vertical curve at station 100.000 m of profile \"P\" of alignment \"A\" reaches 30.000 m past the start "
       "of the next element, at station 140.000 m: "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(c.profile), 300), &told));
    const std::vector<std::string> texts = told.With("past the start of the next element");
    ASSERT_EQ(1u, texts.size()) << ::testing::PrintToString(told.texts);
    EXPECT_EQ(c.text, texts[0].substr(0, c.text.size())) << texts[0];
  }
}

// A profile that begins before the road's first station or ends past its last is named, with
// what the road does at its other end (the road of 0 to 200 m; the profile as a real export gives
// one, from 50 to 300 m, whose first grade the road runs back to 0); so is one that covers only
// part of the road's stations, whose end grades the road runs on to its ends. One that covers the
// road's stations, or misses its ends by up to 16 cm (a rounding of the design's stations and
// lengths, as 11 cm on real designs: before, all from 1 cm were named), is not; in feet the text is
// in metres.
TEST_F(VerticalCurves, AProfileBeyondTheRoadsStationsIsNamed) {
  const struct {
    const char *what;
    std::string profile;
    bool feet;
    std::string text; // empty: none
    std::vector<std::pair<double, double>> heights = {};
  } cases[] = {
      {"from 50 to 300", Pvi(50, 10) + Pvi(300, 20), false,
       "The profile \"P\" of alignment \"A\" runs from station 50.000 m to 300.000 m, beyond the road's stations "
       "(0.000 m to 200.000 m): the road runs its first grade back 50.000 m to its start; its last 100.000 m lie past "
       "the road's end",
       {{0, 8}, {200, 16}}},
      {"from -20 to 150", Pvi(-20, 10) + Pvi(150, 20), false,
       "The profile \"P\" of alignment \"A\" runs from station -20.000 m to 150.000 m, beyond the road's stations "
       "(0.000 m to 200.000 m): its first 20.000 m lie before the road's start; the road runs its last grade on 50.000 "
       "m to its end",
       {{0, 10 + 20.0 / 17}, {200, 20 + 50.0 / 17}}},
      {"wholly past the end", Pvi(250, 10) + Pvi(300, 20), false,
       "The profile \"P\" of alignment \"A\" runs from station 250.000 m to 300.000 m, beyond the road's stations "
       "(0.000 m to 200.000 m): it lies wholly past the road's end, and the road runs its first grade back over all its "
       "stations"},
      {"in feet", Pvi(0, 10) + Pvi(300, 20), true,
       "The profile \"P\" of alignment \"A\" runs from station 0.000 m to 91.440 m, beyond the road's stations "
       "(0.000 m to 60.960 m): its last 30.480 m lie past the road's end"},
      {"within", Pvi(50, 10) + Pvi(150, 20), false,
       "The profile \"P\" of alignment \"A\" runs from station 50.000 m to 150.000 m, over only part of the road's "
       "stations (0.000 m to 200.000 m): the road runs its first grade back 50.000 m to its start; the road runs its "
       "last grade on 50.000 m to its end",
       {{0, 5}, {200, 25}}},
      {"from 85 to the end", Pvi(85, 10) + Pvi(200, 20), false,
       "The profile \"P\" of alignment \"A\" runs from station 85.000 m to 200.000 m, over only part of the road's "
       "stations (0.000 m to 200.000 m): the road runs its first grade back 85.000 m to its start"},
      {"from the start to 199.83", Pvi(0, 10) + Pvi(199.83, 20), false,
       "The profile \"P\" of alignment \"A\" runs from station 0.000 m to 199.830 m, over only part of the road's "
       "stations (0.000 m to 200.000 m): the road runs its last grade on 0.170 m to its end"},
      {"from 0.17 to the end", Pvi(0.17, 10) + Pvi(200, 20), false,
       "The profile \"P\" of alignment \"A\" runs from station 0.170 m to 200.000 m, over only part of the road's "
       "stations (0.000 m to 200.000 m): the road runs its first grade back 0.170 m to its start"},
      {"from -0.17 to 200.17", Pvi(-0.17, 10) + Pvi(200.17, 20), false,
       "The profile \"P\" of alignment \"A\" runs from station -0.170 m to 200.170 m, beyond the road's stations "
       "(0.000 m to 200.000 m): its first 0.170 m lie before the road's start; its last 0.170 m lie past the road's "
       "end"},
      {"a rounding past either end", Pvi(-0.009, 10) + Pvi(200.009, 20), false, ""},
      {"a rounding short of either end", Pvi(0.009, 10) + Pvi(199.991, 20), false, ""},
      {"11 cm short of either end", Pvi(0.11, 10) + Pvi(199.89, 20), false, ""},
      {"15 cm short of either end", Pvi(0.15, 10) + Pvi(199.85, 20), false, ""},
      {"15 cm past either end", Pvi(-0.15, 10) + Pvi(200.15, 20), false, ""},
      {"in feet, 0.5 ft short of either end", Pvi(0.5, 10) + Pvi(199.5, 20), true, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CurveTexts told;
    ASSERT_TRUE(ConvertAndRead(CurvesDesign(ProfAlign(c.profile), 200, c.feet), &told));
    const std::vector<std::string> texts = told.With("the road's stations (");
    EXPECT_EQ(c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text}, texts);
    ExpectHeights(c.heights); // the end grades run on
  }
}

} // namespace
