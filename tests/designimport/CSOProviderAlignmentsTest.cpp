#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "designimport/CSOProvider.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "DesignAlignments.h"
#include "MathConstants.h"
#include "TempFolder.h"

namespace {

struct SummaryRecorder : CIECallback {
  std::vector<CIEMessageDefs> messages;
  void operator()(CIEMessageDefs *m) override { messages.push_back(*m); }
  // The messages as short texts: "1:44" status, "6:44 0-2" range, "2@3" position, the text of a
  // text message, "16" an error text follows.
  std::vector<std::string> Summary() const {
    std::vector<std::string> out;
    for (const CIEMessageDefs &m : messages) {
      if (m.kind == eMsgPosition) out.push_back("2@" + std::to_string(m.position));
      else if (m.kind == eMsgRange)
        out.push_back("6:" + std::to_string(m.code) + " " + std::to_string(m.rangeLow) + "-" +
                      std::to_string(m.rangeHigh));
      else if (m.kind == eMsgText) out.push_back(m.text.ToUtf8());
      else if (m.kind == eMsgStatus) out.push_back("1:" + std::to_string(m.code));
      else out.push_back(std::to_string(m.kind));
    }
    return out;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const CIEMessageDefs &m : messages)
      if (m.kind == eMsgText) out.push_back(m.text.ToUtf8());
    return out;
  }
};

// ---- Building the import's alignment parts

std::unique_ptr<CIESegment> LineBetween(double n0, double e0, double n1, double e1) {
  auto s = std::make_unique<CIELine2D>();
  s->SetPosition(CIELine2D::eStart, CIEPosition2D(n0, e0));
  s->SetPosition(CIELine2D::eEnd, CIEPosition2D(n1, e1));
  s->SetDataValue(CIELine2D::eLength, std::hypot(n1 - n0, e1 - e0));
  return s;
}

// "Main": from N1000 E2000 at station 100, 100 m due east, then a quarter circle of radius 200
// turning clockwise (centre N800 E2100) to N800 E2300, heading south.
std::unique_ptr<CIEHorizontalAlignment> Horizontal(const char16_t *name) {
  auto h = std::make_unique<CIEHorizontalAlignment>();
  h->SetName(name);
  h->SetStartStation(100);
  h->SetStartPoint(std::make_unique<CIEDesignPoint>(CIEStation(1000, 2000, 0)));
  h->AddSegment(LineBetween(1000, 2000, 1000, 2100));
  auto curve = std::make_unique<CIECurve>();
  curve->SetDataValue(CIECurve::eRadius, 200);
  curve->SetDataValue(CIECurve::eLength, 100 * kPi);
  curve->SetAzToPrevEl(true);
  h->AddSegment(std::move(curve));
  return h;
}

// PVIs at 100 (50.0), 300 (54.0, a parabola of 100 m) and 500 (50.0): grades +2 % and -2 %.
// Horizontal's alignment runs on 14.159 m past it (the text on a profile over only part of it,
// PartOfTheRoad, names that).
std::unique_ptr<CIEVerticalAlignment> Profile(const char16_t *name) {
  auto v = std::make_unique<CIEVerticalAlignment>();
  v->SetName(name);
  const struct {
    int type;
    double station, elevation, length;
  } elements[] = {{0, 100, 50, 0}, {1, 300, 54, 100}, {0, 500, 50, 0}};
  for (const auto &e : elements) {
    auto element = std::make_unique<CIEVerticalElement>(e.type);
    element->SetDataValue(CIEVerticalElement::eStation, e.station);
    element->SetDataValue(CIEVerticalElement::eElevation, e.elevation);
    element->SetDataValue(CIEVerticalElement::eCurveLength, e.length);
    v->AddVerticalElement(std::move(element));
  }
  return v;
}

// At station 150 (profile 51.0) each side: the centre line at 51.1, a point 3.5 m out at 51.03.
// With rightStart the right side starts that far out, at 51.06, instead of on the centre line.
std::unique_ptr<CIECrossSectionSet> Sections(const char16_t *name, double rightStart = 0) {
  auto set = std::make_unique<CIECrossSectionSet>();
  set->SetName(name);
  const int32_t ep = set->AddText(u"EP");
  for (bool right : {false, true}) {
    const std::vector<CIECrossSectionPoint> points = {
        right && rightStart > 0 ? CIECrossSectionPoint{rightStart, 51.06} : CIECrossSectionPoint{0, 51.1},
        {3.5, 51.03, right ? ep : kIENoText}};
    set->AddCrossSection(150, right, kIENoText, set->AddText(right ? u"R150" : u"L150"), points);
  }
  return set;
}

// The text on the profile Profile gives, named `name`, of Horizontal's alignment "Main".
std::string PartOfTheRoad(const std::string &name) {
  return "The profile \"" + name +
         "\" of alignment \"Main\" runs from station 100.000 m to 500.000 m, over only part of the road's stations "
         "(100.000 m to 514.159 m): the road runs its last grade on 14.159 m to its end";
}

class AlignmentConversion : public ::testing::Test {
protected:
  AlignmentConversion() {
    settings.m_formatCode = 18;
    for (int t : {5, 6, 7}) settings.m_settings.AddDataType(t);
  }
  std::vector<std::string> RoadNames() const {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < project.NumberOfAlignments(); ++i) names.push_back(project.Alignment(i)->Name().ToUtf8());
    return names;
  }
  CPJXFile project;
  TIEJobOptions job;
  TIECommonDefinitions settings;
  SummaryRecorder callback;
  CSOProvider provider{&project, &job, &settings, nullptr, &callback};
  CIEAlignmentPartsDictionary parts;
};

TEST_F(AlignmentConversion, OneRoadFromAlignmentProfileAndCrossSections) {
  parts.AddAlignmentPart(Horizontal(u"Main"));
  parts.AddAlignmentPart(Profile(u"Design(Main)"));
  parts.AddAlignmentPart(Sections(u"Finish(Main)"));
  EXPECT_EQ(provider.ImportAlignments(&parts), 17);
  EXPECT_EQ(callback.Summary(), (std::vector<std::string>{
                                    "1:44", "6:44 0-2", "2@0", "2@2", "1 horizontal alignment imported.",      //
                                    "1:45", "6:45 0-2", PartOfTheRoad("Design"), "2@0", "2@2",                  //
                                    "1 vertical alignment imported.",                                          //
                                    "1:46", "6:46 0-3", "2@0", "2@1", "2@3", "1:38", "1 x-section set imported.", //
                                }));

  ASSERT_EQ(project.NumberOfAlignments(), 1);
  CGeoRoad *road = project.Alignment(0);
  EXPECT_EQ(road->Name(), CString(u"Main_Design_Finish"));
  // The alignment, queried along the road.
  EXPECT_EQ(road->StartStationHorizontal(), 100);
  EXPECT_NEAR(road->EndStationHorizontal(), 200 + 100 * kPi, 1e-6);
  CGeoRoadIterator iterator(road);
  // Stations on the line (+2 % grade), half way round the arc (past the parabola, which spans
  // 250 to 350: -2 % from the PVI at 300) and at the end (the -2 % grade continued past 500).
  const double middle = 200 + 50 * kPi, end = 200 + 100 * kPi, r = 100 * std::sqrt(2.0);
  const struct Expected {
    double station, n, e, azimuth, elevation;
  } along[] = {
      {150, 1000, 2050, kPi / 2, 51.0},
      {middle, 800 + r, 2100 + r, 3 * kPi / 4, 54 - 0.02 * (middle - 300)},
      {end, 800, 2300, kPi, 50 - 0.02 * (end - 500)},
  };
  for (const Expected &x : along) {
    SCOPED_TRACE(x.station);
    CGeoPoint point;
    double azimuth;
    iterator.CenterlinePoint(x.station, 0, 0, point, azimuth, nullptr, nullptr);
    EXPECT_NEAR(point.Northing(), x.n, 1e-6);
    EXPECT_NEAR(point.Easting(), x.e, 1e-6);
    EXPECT_NEAR(azimuth, x.azimuth, 1e-9);
    double elevation, grade;
    iterator.VerticalCurveDeltas(x.station, elevation, grade);
    EXPECT_NEAR(elevation, x.elevation, 1e-9);
  }
  double elevation, grade;
  iterator.VerticalCurveDeltas(300, elevation, grade); // the parabola's middle: 0.5 m below the PVI
  EXPECT_NEAR(elevation, 53.5, 1e-9);

  // The templates: from the centre line 0.1 m above the profile out to 3.5 m, 0.07 m down.
  ASSERT_EQ(road->NumberTemplates(), 2);
  ASSERT_EQ(road->NumberTemplateApplications(), 2);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    CString name;
    double station;
    geodef_RoadSide applied;
    ASSERT_TRUE(road->GetNthTemplateApplication(side, name, station, applied, nullptr));
    EXPECT_EQ(station, 150);
    const CGeoTemplate &t = road->Templates()[road->GetTemplateIndex(name)];
    EXPECT_EQ(t.Name(), CString(applied == geodef_LeftSide ? u"L150" : u"R150"));
    ASSERT_EQ(t.NumberElements(), 2);
    EXPECT_EQ(t.GetElementType(0), geotemp_Step);
    EXPECT_EQ(t.GetElementType(1), geotemp_HorzVert);
    EXPECT_EQ(t.Elements()[1].m_record.Name(), std::u16string_view(applied == geodef_LeftSide ? u"-2" : u"EP"));
    EXPECT_NEAR(t.HOffsetShoulder(), 3.5, 1e-12);
    EXPECT_NEAR(t.VOffsetShoulder(), 0.03, 1e-12);
  }
}

// An alignment whose first element has no place (neither the alignment nor the element gives a
// start point) is not laid from the grid's origin, and one without elements (with a start point or
// without) gives no road of nothing: each is refused with a text that names it, not counted, and so
// are its profile and cross sections (which would otherwise go to the first road); one without a
// name is refused with a text that gives its place (before, without a word); the other alignment
// converts as before.
TEST_F(AlignmentConversion, AnAlignmentWithoutAPlaceOrElementsIsRefusedWithItsParts) {
  auto unnamed = Horizontal(u"Unnamed");
  unnamed->SetName(u"");
  parts.AddAlignmentPart(std::move(unnamed));
  auto lost = std::make_unique<CIEHorizontalAlignment>();
  lost->SetName(u"Lost");
  auto line = std::make_unique<CIELine2D>();
  line->SetDataValue(CIELine2D::eAzimuth, 90);
  line->SetDataValue(CIELine2D::eLength, 50);
  lost->AddSegment(std::move(line));
  parts.AddAlignmentPart(std::move(lost));
  auto empty = std::make_unique<CIEHorizontalAlignment>();
  empty->SetName(u"Empty");
  parts.AddAlignmentPart(std::move(empty));
  auto placed = std::make_unique<CIEHorizontalAlignment>();
  placed->SetName(u"Placed");
  placed->SetStartPoint(std::make_unique<CIEDesignPoint>(CIEStation(500, 600, 0)));
  parts.AddAlignmentPart(std::move(placed));
  parts.AddAlignmentPart(Horizontal(u"Main"));
  for (const char16_t *profile : {u"Design(Lost)", u"Design(Empty)", u"Design(Main)", u"Design(Placed)"})
    parts.AddAlignmentPart(Profile(profile));
  parts.AddAlignmentPart(Sections(u"Finish(Lost)"));
  parts.AddAlignmentPart(Sections(u"Finish(Empty)"));
  EXPECT_EQ(provider.ImportAlignments(&parts), 17);
  EXPECT_EQ(RoadNames(), (std::vector<std::string>{"Main_Design"}));
  EXPECT_EQ(callback.Texts(),
            (std::vector<std::string>{"The alignment 1 of the design has no name and is not converted",
                                      "The alignment \"Lost\" gives no start point for its first element and is not converted",
                                      "The alignment \"Empty\" has no elements and is not converted",
                                      "The alignment \"Placed\" has no elements and is not converted",
                                      "1 horizontal alignment imported.", PartOfTheRoad("Design"),
                                      "1 vertical alignment imported.", "No x-section sets imported."}));
  EXPECT_EQ(project.Alignment(0)->NumberHorizontalElements(), 2);
  EXPECT_EQ(project.Alignment(0)->StartPtHorizontal().Northing(), 1000);
}

// Where no alignment is converted (the design's only one has no elements, or all of them have none
// or no place), their profiles and sets go with them and the step ends with nothing imported, not
// with an error: the run goes on to the line-work and the surfaces. Before, the profiles' step
// ended with "Import vertical alignments : Error !" (-12), which ended the run.
TEST_F(AlignmentConversion, NoAlignmentConvertedLeavesItsPartsAndGoesOn) {
  for (const bool several : {false, true}) {
    SCOPED_TRACE(several ? "several alignments, all refused" : "one alignment, empty");
    CPJXFile fresh;
    CIEAlignmentPartsDictionary design;
    SummaryRecorder told;
    CSOProvider converter{&fresh, &job, &settings, nullptr, &told};
    struct Alignment {
      const char16_t *name;
      const char *text;
    };
    std::vector<Alignment> alignments = {{u"Empty", "The alignment \"Empty\" has no elements and is not converted"}};
    if (several) {
      alignments.push_back({u"Placed", "The alignment \"Placed\" has no elements and is not converted"});
      alignments.push_back(
          {u"Lost", "The alignment \"Lost\" gives no start point for its first element and is not converted"});
    }
    std::vector<std::string> expected;
    for (const Alignment &a : alignments) {
      auto h = std::make_unique<CIEHorizontalAlignment>();
      h->SetName(a.name);
      if (a.name == std::u16string_view(u"Placed"))
        h->SetStartPoint(std::make_unique<CIEDesignPoint>(CIEStation(500, 600, 0)));
      if (a.name == std::u16string_view(u"Lost")) {
        auto line = std::make_unique<CIELine2D>();
        line->SetDataValue(CIELine2D::eLength, 50);
        h->AddSegment(std::move(line));
      }
      design.AddAlignmentPart(std::move(h));
      expected.push_back(a.text);
    }
    for (const Alignment &a : alignments) {
      design.AddAlignmentPart(Profile((std::u16string(u"Design(") + a.name + u")").c_str()));
      design.AddAlignmentPart(Sections((std::u16string(u"Finish(") + a.name + u")").c_str()));
    }
    for (const char *line : {"No horizontal alignments imported.", "No vertical alignments imported.",
                             "No x-section sets imported."})
      expected.push_back(line);
    EXPECT_EQ(converter.ImportAlignments(&design), -1);
    EXPECT_EQ(told.Texts(), expected);
    EXPECT_EQ(fresh.NumberOfAlignments(), 0);
  }
}

// Elements of kinds the road has no element for (an import of another format may give them) are
// left out, and a text names each by its kind and station: in plan where the road had reached
// then, in the profile its own.
TEST_F(AlignmentConversion, ElementsOfUnknownKindsAreNamed) {
  auto h = Horizontal(u"Main");
  h->AddSegment(std::make_unique<CIESegment>(9));
  parts.AddAlignmentPart(std::move(h));
  auto v = Profile(u"Design(Main)");
  auto odd = std::make_unique<CIEVerticalElement>(8);
  odd->SetDataValue(CIEVerticalElement::eStation, 600);
  v->AddVerticalElement(std::move(odd));
  parts.AddAlignmentPart(std::move(v));
  EXPECT_EQ(provider.ImportAlignments(&parts), 17);
  EXPECT_EQ(callback.Texts(),
            (std::vector<std::string>{
                "Alignment \"Main\": elements of a kind the road has no element for are left out: kind 9 at station "
                "514.159 m",
                "1 horizontal alignment imported.",
                "The vertical element at station 600.000 m of profile \"Design\" of alignment \"Main\" is of a kind "
                "the road has no element for (8) and is left out",
                PartOfTheRoad("Design"), "1 vertical alignment imported."}));
  EXPECT_EQ(project.Alignment(0)->NumberHorizontalElements(), 2);
  EXPECT_EQ(project.Alignment(0)->NumberVerticalElements(), 3);
}

// A profile of long sections is laid as one of elements: two sections at one station step there
// (the second laid 1 mm on, the curve before it laid as its PVI), and a curve last in the profile
// is laid as its PVI; the texts say so. PVIs 100/50, 200/52 (a curve of 20 m), 200/40 and 500/44
// (a curve of 40 m): +2 % to the step, 4/299.999 after it, and on past 500.
TEST_F(AlignmentConversion, LongSectionsStepAndEndAsElementsDo) {
  parts.AddAlignmentPart(Horizontal(u"Main"));
  auto v = std::make_unique<CIEVerticalAlignment>();
  v->SetName(u"Design(Main)");
  for (const CIELongSection &section : {CIELongSection(1, 100, 50, 0), CIELongSection(0, 200, 52, 20),
                                        CIELongSection(1, 200, 40, 0), CIELongSection(0, 500, 44, 40)})
    v->AddLongSection(std::make_unique<CIELongSection>(section));
  parts.AddAlignmentPart(std::move(v));
  EXPECT_EQ(provider.ImportAlignments(&parts), 17);
  EXPECT_EQ(callback.Texts(),
            (std::vector<std::string>{
                "1 horizontal alignment imported.",
                "The profile \"Design\" of alignment \"Main\" has two vertical elements at station 200.000 m: the "
                "profile steps down by 12.000 m there, over 1 mm; the vertical curve beside the step has no grade "
                "across it and is laid as its PVI",
                "The vertical curve at station 500.000 m of profile \"Design\" of alignment \"Main\" is the "
                "profile's last element: without a grade after it, it is laid as its PVI",
                PartOfTheRoad("Design"), "1 vertical alignment imported."}));
  CGeoRoad *road = project.Alignment(0);
  ASSERT_EQ(road->NumberVerticalElements(), 4);
  CGeoRoadIterator iterator(road);
  for (auto [station, expected] : {std::pair{150.0, 51.0}, std::pair{195.0, 51.9}, std::pair{200.0, 52.0},
                                   std::pair{300.0, 40 + 4 * 99.999 / 299.999}, std::pair{490.0, 44 - 40 / 299.999},
                                   std::pair{510.0, 44 + 40 / 299.999}}) {
    double elevation = geo_null, grade = geo_null;
    iterator.VerticalCurveDeltas(station, elevation, grade);
    EXPECT_NEAR(elevation, expected, 1e-9) << station;
  }
}

// The text on a gap in the plan that the design's stations do not count says what moves on after
// it: alignment "A" (lines N 0 to 100 and N 150 to 250, the second at station 100) before "B" (a
// line elsewhere), with profiles and cross-section sets named for A, for B, without an alignment
// (they go to the first road, a set to every road) or for one the import has not (a profile goes
// to the first road), and only the data types asked for. Before, the text said the profile's
// stations moved on wherever there was such a gap, with a profile or without one, and never named
// the cross sections.
TEST(GapTexts, AGapTheStationsDoNotCountNamesWhatMovesOn) {
  const auto line = [](double n0, double n1, double station) {
    auto segment = LineBetween(n0, 0, n1, 0);
    segment->SetDataValue(CIELine2D::eStartStation, station);
    return segment;
  };
  const std::string gap = "Alignment \"A\": gaps of more than 1 cm that the design leaves after elements: the line at "
                          "station 0.000 m ends 50.000 m from the next element's Start (a line joins them";
  const struct {
    const char *what;
    std::vector<const char16_t *> profiles, sets;
    std::vector<int> types;
    std::string moves; // after the gap's text; empty: nothing
  } cases[] = {
      {"neither", {}, {}, {5, 6, 7}, ""},
      {"a profile", {u"P(A)"}, {}, {5, 6, 7}, "the profile's stations"},
      {"cross sections", {}, {u"S(A)"}, {5, 6, 7}, "the cross sections' stations"},
      {"both", {u"P(A)"}, {u"S(A)"}, {5, 6, 7}, "the profile's and the cross sections' stations"},
      {"both, only alignments asked for", {u"P(A)"}, {u"S(A)"}, {5}, ""},
      {"both, without cross sections asked for", {u"P(A)"}, {u"S(A)"}, {5, 6}, "the profile's stations"},
      {"both, without profiles asked for", {u"P(A)"}, {u"S(A)"}, {5, 7}, "the cross sections' stations"},
      {"both, of the alignment after it", {u"P(B)"}, {u"S(B)"}, {5, 6, 7}, ""},
      {"both, without an alignment", {u"P"}, {u"S"}, {5, 6, 7}, "the profile's and the cross sections' stations"},
      {"both, of an alignment the import has not", {u"P(C)"}, {u"S(C)"}, {5, 6, 7}, "the profile's stations"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CPJXFile project;
    TIEJobOptions job;
    TIECommonDefinitions settings;
    settings.m_formatCode = 18;
    for (int t : c.types) settings.m_settings.AddDataType(t);
    SummaryRecorder callback;
    CSOProvider provider{&project, &job, &settings, nullptr, &callback};
    CIEAlignmentPartsDictionary parts;
    auto a = std::make_unique<CIEHorizontalAlignment>();
    a->SetName(u"A");
    a->AddSegment(line(0, 100, 0));
    a->AddSegment(line(150, 250, 100));
    parts.AddAlignmentPart(std::move(a));
    auto b = std::make_unique<CIEHorizontalAlignment>();
    b->SetName(u"B");
    b->AddSegment(line(1000, 1100, 0));
    parts.AddAlignmentPart(std::move(b));
    for (const char16_t *name : c.profiles) parts.AddAlignmentPart(Profile(name));
    for (const char16_t *name : c.sets) parts.AddAlignmentPart(Sections(name));
    EXPECT_EQ(provider.ImportAlignments(&parts), 17);
    std::vector<std::string> texts;
    for (const std::string &t : callback.Texts())
      if (t.find("leaves after elements") != std::string::npos) texts.push_back(t);
    EXPECT_EQ(std::vector<std::string>{gap + (c.moves.empty() ? "" : "; " + c.moves + " after it move 50.000 m on") +
                                       ")"},
              texts);
  }
}

TEST_F(AlignmentConversion, RoadsReachTheProjectShownWithoutLayer) {
  parts.AddAlignmentPart(Horizontal(u"Main"));
  parts.AddAlignmentPart(Horizontal(u"Ramp"));
  ASSERT_EQ(provider.ImportAlignments(&parts), 17);
  ASSERT_EQ(project.Surfaces().size(), 2u);
  for (const CPJXSurface *record : project.Surfaces()) {
    EXPECT_EQ(record->m_layer, 0xFFFF);
    EXPECT_EQ(record->m_state, pjxfile_StateShown);
    EXPECT_NE(record->m_id, 0);
    EXPECT_NE(record->m_creationTime, 0u); // "now"
  }
  EXPECT_NE(project.Surfaces()[0]->m_id, project.Surfaces()[1]->m_id);
}

// Which road each profile and cross-section set goes to, and the names the roads end with.
TEST_F(AlignmentConversion, RoadNamesAfterProfilesAndCrossSectionSets) {
  struct Case {
    const char *what;
    std::vector<const char16_t *> horizontals, profiles, sets;
    std::vector<std::string> roads;
  } cases[] = {
      {"a second profile goes to a copy of the alignment", {u"Main"}, {u"Design(Main)", u"Ground(Main)"}, {},
       {"Main_Design", "Main_Ground"}},
      {"a profile without parentheses goes to the first road", {u"Main", u"Ramp"}, {u"Design", u"Top(Ramp)"}, {},
       {"Main_Design", "Ramp_Top"}},
      {"an unknown alignment goes to the first road", {u"Main", u"Ramp"}, {u"Top(Link)"}, {}, {"Main_Top", "Ramp"}},
      {"the alignment's whole name: Main is not Mainline", {u"Mainline", u"Main"}, {u"Design(Main)"}, {},
       {"Mainline", "Main_Design"}},
      {"A1 and A10 each get only their own", {u"A1", u"A10"}, {u"FG(A10)", u"FG(A1)"}, {u"Top(A10)", u"Top(A1)"},
       {"A1_FG_Top", "A10_FG_Top"}},
      {"copies keep their alignment: a set of A1 reaches A1's copy, not A10",
       {u"A1", u"A10"},
       {u"FG(A1)", u"EG(A1)"},
       {u"Top(A1)"},
       {"A1_FG_Top", "A10", "A1_EG_Top"}},
      {"a set goes to every road of its alignment", {u"Main"}, {u"Design(Main)", u"Ground(Main)"}, {u"Finish(Main)"},
       {"Main_Design_Finish", "Main_Ground_Finish"}},
      {"a second set goes to copies named as the roads were before the first",
       {u"Main"},
       {u"Design(Main)", u"Ground(Main)"},
       {u"Finish(Main)", u"Sub(Main)"},
       {"Main_Design_Finish", "Main_Ground_Finish", "Main_Design_Sub", "Main_Ground_Sub"}},
      {"a set of no road's alignment goes nowhere", {u"Main"}, {}, {u"Finish(Ramp)"}, {"Main"}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    CPJXFile p;
    CSOProvider conversion(&p, &job, &settings, nullptr, nullptr);
    CIEAlignmentPartsDictionary d;
    for (const char16_t *h : c.horizontals) d.AddAlignmentPart(Horizontal(h));
    for (const char16_t *v : c.profiles) d.AddAlignmentPart(Profile(v));
    for (const char16_t *s : c.sets) d.AddAlignmentPart(Sections(s));
    conversion.ImportAlignments(&d);
    std::vector<std::string> names;
    for (uint16_t i = 0; i < p.NumberOfAlignments(); ++i) names.push_back(p.Alignment(i)->Name().ToUtf8());
    EXPECT_EQ(names, c.roads);
  }
}

TEST_F(AlignmentConversion, CopiesCarryWhatTheRoadHad) {
  parts.AddAlignmentPart(Horizontal(u"Main"));
  parts.AddAlignmentPart(Profile(u"Design(Main)"));
  parts.AddAlignmentPart(Profile(u"Ground(Main)"));
  parts.AddAlignmentPart(Sections(u"Finish(Main)"));
  parts.AddAlignmentPart(Sections(u"Sub(Main)"));
  EXPECT_EQ(provider.ImportAlignments(&parts), 17);
  ASSERT_EQ(project.NumberOfAlignments(), 4);
  EXPECT_EQ(callback.Texts(),
            (std::vector<std::string>{"1 horizontal alignment imported.", PartOfTheRoad("Design"),
                                      PartOfTheRoad("Ground"), "2 vertical alignments imported.",
                                      "4 x-section sets imported."}));
  for (uint16_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    CGeoRoad *road = project.Alignment(i);
    EXPECT_EQ(road->StartStationHorizontal(), 100);
    EXPECT_EQ(road->NumberHorizontalElements(), 2);
    EXPECT_NEAR(road->EndPtHorizontal().Northing(), 800, 1e-6);
    EXPECT_NEAR(road->EndPtHorizontal().Easting(), 2300, 1e-6);
    EXPECT_EQ(road->NumberVerticalElements(), 3);
    EXPECT_EQ(road->NumberTemplates(), 2);
  }
}

TEST_F(AlignmentConversion, TemplateRulesFromTheSetNameTheApplicationAndTheFormat) {
  struct Case {
    const char *what;
    const char16_t *set, *application;
    int formatCode;
    double rightStart;
    // The right side's first element.
    int type;
    const char16_t *name;
    double v1, v2;
  } cases[] = {
      {"relative to the profile", u"Finish(Main)", u"", 18, 0, geotemp_Step, u"CL", 0, 51.1 - 51.0},
      {"zone: grade and width", u"Zone(Main)", u"", 18, 0, geotemp_SlopeAndWidth, u"CL", std::atan(51.1 / 100), 0},
      {"points given relative already", u"Finish(Main)", u"Novapoint 21", 18, 0, geotemp_HorzVert, u"CL", 0, 51.1},
      {"right side off the centre line", u"Finish(Main)", u"", 18, 2.0, geotemp_HorzVert, u"0", 2.0, 51.06 - 51.0},
      {"another format: the left side's centre line first", u"Finish(Main)", u"", 73, 2.0, geotemp_Step, u"CL", 0,
       51.1 - 51.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CPJXFile p;
    settings.m_formatCode = c.formatCode;
    CSOProvider conversion(&p, &job, &settings, nullptr, nullptr);
    auto data = std::make_unique<CIEData>(settings.m_settings);
    TIEJobInfo info;
    info.SetApplication(c.application);
    data->SetJobInfo(info);
    conversion.AdoptImport(std::move(data), eIESuccessWithContent);
    CIEAlignmentPartsDictionary d;
    d.AddAlignmentPart(Horizontal(u"Main"));
    d.AddAlignmentPart(Profile(u"Design(Main)"));
    d.AddAlignmentPart(Sections(c.set, c.rightStart));
    EXPECT_EQ(conversion.ImportAlignments(&d), 17);
    CGeoRoad *road = p.Alignment(0);
    const int index = road->GetTemplateIndex(u"R150");
    ASSERT_GE(index, 0);
    const rwxdef_TemplateElement &e = road->Templates()[index].Elements()[0].m_record;
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.Name(), std::u16string_view(c.name));
    EXPECT_NEAR(e.value1, c.v1, 1e-12);
    EXPECT_NEAR(e.value2, c.v2, 1e-12);
  }
}

TEST_F(AlignmentConversion, OnlyRequestedKindsAndOnlyWhatTheImportHolds) {
  parts.AddAlignmentPart(Horizontal(u"Main"));
  parts.AddAlignmentPart(Profile(u"Design(Main)"));
  settings.m_settings.RemoveAllDataTypes();
  settings.m_settings.AddDataType(5);
  settings.m_settings.AddDataType(7); // asked for, but the import holds no set
  EXPECT_EQ(provider.ImportAlignments(&parts), 17);
  EXPECT_EQ(callback.Texts(), std::vector<std::string>{"1 horizontal alignment imported."});
  EXPECT_EQ(project.Alignment(0)->NumberVerticalElements(), 0);
  // Nothing of a kind's parts converted: "No ... imported." and -1.
  CIEAlignmentPartsDictionary unnamed;
  auto nameless = Horizontal(u"");
  unnamed.AddAlignmentPart(std::move(nameless));
  callback.messages.clear();
  EXPECT_EQ(provider.ImportAlignments(&unnamed), -1);
  EXPECT_EQ(callback.Texts(), (std::vector<std::string>{"The alignment 1 of the design has no name and is not converted",
                                                         "No horizontal alignments imported."}));
  EXPECT_EQ(project.NumberOfAlignments(), 1); // no empty road for the unnamed alignment
}

TEST_F(AlignmentConversion, WithoutProjectOrSource) {
  parts.AddAlignmentPart(Horizontal(u"Main"));
  parts.AddAlignmentPart(Profile(u"Design(Main)"));
  parts.AddAlignmentPart(Sections(u"Finish(Main)"));
  CSOProvider noProject(nullptr, &job, &settings, nullptr, &callback);
  EXPECT_EQ(noProject.ImportAlignments(&parts), -12);
  EXPECT_EQ(callback.Summary(), (std::vector<std::string>{
                                    "1:44", "16", "Import horizontal alignments : Error !", //
                                    "1:45", "16", "Import vertical alignments : Error !",   //
                                    "1:46", "16", "Import x-section sets : Error !",        //
                                }));
  int counter = 0;
  EXPECT_EQ(provider.ImportAlignments(nullptr), -1);
  EXPECT_EQ(provider.ImportHorizontalAlignments(nullptr, counter), -18);
  EXPECT_EQ(provider.ImportVerticalAlignments(nullptr, counter), -18);
  EXPECT_EQ(provider.ImportCrossSectionSets(nullptr, counter), -18);
  // Profiles need a road to go to: without one they are passed over, as sets are, and nothing is
  // imported (before, the step failed, -12, and the run ended).
  EXPECT_EQ(provider.ImportVerticalAlignments(&parts, counter), -1);
  EXPECT_EQ(provider.ImportCrossSectionSets(&parts, counter), -1);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(project.NumberOfAlignments(), 0);
}

TEST_F(AlignmentConversion, StopDuringTheConversion) {
  // The host asks for the stop as soon as the conversion starts; the alignments are checked
  // every 10, so the 11th (item 10) is the last converted.
  struct Stopper : SummaryRecorder {
    CSOProvider *provider = nullptr;
    void operator()(CIEMessageDefs *m) override {
      SummaryRecorder::operator()(m);
      if (m->kind == eMsgStatus && m->code == eCodeImportStart) provider->RequestStop();
    }
  } stopper;
  CSOProvider run(&project, &job, &settings, nullptr, &stopper);
  stopper.provider = &run;
  auto data = std::make_unique<CIEData>(settings.m_settings);
  for (int i = 0; i < 12; ++i) data->GetAlignmentPartsDictionary()->AddAlignmentPart(Horizontal(u"Main"));
  run.AdoptImport(std::move(data), eIESuccessWithContent);
  run.FinishImport();
  EXPECT_EQ(project.NumberOfAlignments(), 11);
  for (const CIEMessageDefs &m : stopper.messages) EXPECT_NE(m.kind, eMsgText) << m.text.ToUtf8(); // no count
  // The run ends with the result of a stopped conversion and the stop notice.
  const std::vector<std::string> summary = stopper.Summary();
  ASSERT_GE(summary.size(), 2u);
  EXPECT_EQ(summary[summary.size() - 2], "1:36");
  EXPECT_EQ(summary.back(), "17");
}

// A real design through the plug-in: a line, a clothoid into radius 400, the arc, a clothoid out
// and a line, turning counter-clockwise. Every element of the road starts where the file's
// element starts, and the road ends where the file's last line ends.
// Reads a design through the plug-in and converts its alignments into the project.
class AlignmentFromDesignFile : public ::testing::Test {
protected:
  AlignmentFromDesignFile() {
    settings.m_formatCode = 18;
    for (int t : {5, 6, 7}) settings.m_settings.AddDataType(t);
  }
  int Convert(const std::string &path) {
    readTexts.clear();
    return ConvertDesignAlignments(path, settings, job, project, &callback, &readTexts);
  }
  // The texts the reader gave on the design last converted.
  std::vector<std::string> readTexts;
  TIECommonDefinitions settings;
  TIEJobOptions job;
  CPJXFile project;
  SummaryRecorder callback;
};

TEST_F(AlignmentFromDesignFile, ClothoidAlignmentOnTheFilesPoints) {
  const std::string file = std::string(MC_LANDXML_DATA) + "/road_cl_sample.xml";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared LandXML files at " << MC_LANDXML_DATA;
  EXPECT_EQ(Convert(std::string(MC_LANDXML_DATA) + "/road_cl_sample.xml"), 17);
  ASSERT_EQ(project.NumberOfAlignments(), 1);
  CGeoRoad *road = project.Alignment(0);
  EXPECT_EQ(road->Name(), CString(u"Main Road CL"));
  const struct {
    georoad_HorzElementType type;
    double station, n, e;
  } elements[] = {
      {georoad_Line, 0, 4500, 5000},
      {georoad_EntrySpiral, 300, 4759.807621135332, 5150},
      {georoad_Arc, 380, 4830.352784728756, 5187.652266484913},
      {georoad_ExitSpiral, 580, 5025.301075223637, 5221.839167897646},
      {georoad_Line, 660, 5104.448515045761, 5210.437586977566},
  };
  ASSERT_EQ(road->NumberHorizontalElements(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(road->NthHorizontalType(i), elements[i].type);
    EXPECT_NEAR(road->HorzElementStartStation(i), elements[i].station, 1e-9);
    EXPECT_NEAR(road->HorzElementStartCoords(i).northing, elements[i].n, 1e-6);
    EXPECT_NEAR(road->HorzElementStartCoords(i).easting, elements[i].e, 1e-6);
  }
  EXPECT_NEAR(road->EndStationHorizontal(), 960, 1e-9);
  EXPECT_NEAR(road->EndPtHorizontal().Northing(), 5399.792997353741, 1e-6);
  EXPECT_NEAR(road->EndPtHorizontal().Easting(), 5157.791250255709, 1e-6);
}

// A design whose elements do not meet: a curve (Start, Center, End, radius 300 and length 100)
// whose End lies 6.29 m from where its radius and length end it, a line that starts 5 mm from
// the end of the one before (the rounding a road takes up), one 0.25 m from it, and a last curve
// whose End lies 2 cm from where it ends. Every element starts where the design starts it (each
// gap of more than 1 cm joined by a line, the 5 mm taken up by the line after it, which ends on
// its End), keeps the design's direction, and one text names the three elements with their gaps.
// The design's stations (each element's staStart) do not count the gaps the lines join; the design
// has no profile or cross sections to move on after them, and the text says nothing of them (before,
// it said the profile's stations moved on).
TEST_F(AlignmentFromDesignFile, ElementsThatEndAwayFromTheirEndAreNamed) {
  struct P {
    double n, e;
  };
  const auto along = [](P p, double azimuth, double d) {
    return P{p.n + d * std::cos(azimuth), p.e + d * std::sin(azimuth)};
  };
  const auto text = [](const char *tag, P p) {
    char out[96];
    std::snprintf(out, sizeof out, "<%s>%.6f %.6f</%s>", tag, p.n, p.e, tag);
    return std::string(out);
  };
  const double r = 300;
  // Due north 100 m, then the curve clockwise round a centre 300 m east of its start.
  const P s1{1000, 1000}, s2 = along(s1, 0, 100), centre{s2.n, s2.e + r};
  const double angle = 100 / r + 2 * std::asin(6.29 / (2 * r)); // where the design's End lies
  const double out = 3 * kPi / 2 + angle;                       // from the centre to that End
  const P e2 = along(centre, out, r);
  const double heading = out + kPi / 2; // the tangent there
  const P e3 = along(e2, heading, 100);
  const P s4 = along(e3, heading + kPi / 2, 0.005), e4 = along(s4, heading, 100);
  const P s5 = along(e4, heading + kPi / 2, 0.25), e5 = along(s5, heading, 100);
  const P centre6 = along(e5, heading + kPi / 2, r);
  const double out6 = heading - kPi / 2 + 50 / r;
  const P e6 = along(along(centre6, out6, r), out6, 0.02); // 2 cm beyond where the curve ends
  TempFolder folder;
  std::ofstream(folder.File("gaps.xml"))
      << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
         "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units><Alignments>"
         "<Alignment name=\"Gaps\" staStart=\"0\"><CoordGeom>"
      << "<Line staStart=\"0\">" << text("Start", s1) << text("End", s2) << "</Line>"
      << "<Curve rot=\"cw\" radius=\"300\" length=\"100\" staStart=\"100\">" << text("Start", s2)
      << text("Center", centre) << text("End", e2) << "</Curve>"
      << "<Line staStart=\"200\">" << text("Start", e2) << text("End", e3) << "</Line>"
      << "<Line staStart=\"300\">" << text("Start", s4) << text("End", e4) << "</Line>"
      << "<Line staStart=\"400\">" << text("Start", s5) << text("End", e5) << "</Line>"
      << "<Curve rot=\"cw\" radius=\"300\" length=\"50\" staStart=\"500\">" << text("Start", e5)
      << text("Center", centre6) << text("End", e6) << "</Curve>"
      << "</CoordGeom></Alignment></Alignments></LandXML>\n";
  settings.m_settings.RemoveAllDataTypes();
  settings.m_settings.AddDataType(5);
  EXPECT_EQ(Convert(folder.File("gaps.xml")), 17);
  ASSERT_EQ(project.NumberOfAlignments(), 1);
  CGeoRoad &road = *project.Alignment(0);
  // The design's six elements and two joining lines.
  const struct {
    georoad_HorzElementType type;
    P start;
    double tolerance;
  } elements[] = {
      {georoad_Line, s1, 1e-6},
      {georoad_Arc, s2, 1e-6},
      {georoad_Line, along(centre, 3 * kPi / 2 + 100 / r, r), 1e-6},
      {georoad_Line, e2, 1e-6},
      {georoad_Line, s4, 0.005},
      {georoad_Line, e4, 1e-6},
      {georoad_Line, s5, 1e-6},
      {georoad_Arc, e5, 1e-6},
  };
  ASSERT_EQ(road.NumberHorizontalElements(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(road.NthHorizontalType(i), elements[i].type);
    EXPECT_NEAR(road.HorzElementStartCoords(i).northing, elements[i].start.n, elements[i].tolerance);
    EXPECT_NEAR(road.HorzElementStartCoords(i).easting, elements[i].start.e, elements[i].tolerance);
  }
  // The curve keeps the line's direction, and the lines theirs; the one 5 mm off turns by 5e-5 rad
  // to its End, and is as long as the design's.
  EXPECT_NEAR(road.HorzElementStartAzimuth(1), 0, 1e-12);
  EXPECT_NEAR(std::remainder(road.HorzElementStartAzimuth(3) - heading, 2 * kPi), 0, 1e-7);
  EXPECT_NEAR(std::remainder(road.HorzElementStartAzimuth(4) - heading, 2 * kPi), 0.00005, 1e-7);
  EXPECT_NEAR(std::remainder(road.HorzElementStartAzimuth(6) - heading, 2 * kPi), 0, 1e-7);
  EXPECT_NEAR(road.HorzElementEndStation(4), road.HorzElementStartStation(4) + 100, 1e-6);
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "Alignment \"Gaps\": elements that end more than 1 cm from where the design ends them: the curve at "
                "station 100.000 m ends 6.290 m from its End (a line of 6.290 m joins it to the next element's "
                "Start); the curve at station %.3f m ends 0.020 m from its End. Gaps of more than 1 cm that the design "
                "leaves after elements: the line at station %.3f m ends 0.250 m from the next element's Start (a line "
                "joins them)",
                road.HorzElementStartStation(7), road.HorzElementStartStation(4));
  EXPECT_EQ(callback.Texts(), (std::vector<std::string>{expected, "1 horizontal alignment imported."}));
  EXPECT_NEAR(road.HorzElementStartStation(4), 306.29, 1e-3);
}

// A gap in the plan that the design's stations do not count: lines from N 0 to N 100 and from N 150
// to N 250, the alignment's length 200, a profile from 0 to 200 (PVIs 0/100, 100/110, 200/100) and a
// cross section at station 150. A line joins the gap, and the profile and the section move on by it:
// the design's station 100 lies at both ends of the line (110 at N 100 and N 150, level between), its
// station 150 at N 200 (105, the section there), 200 at N 250 (100); before, N 150 read 105 where the
// design gives 110. The second line's staStart="100" says the same; staStart="150" counts the gap,
// and nothing moves (N 150 reads 105); nor does it over a gap of 5 mm, a rounding. Where the gap
// moves the stations on, the road ends at the design's end station, and nothing is said of the
// alignment's length; where the design's stations count it, its elements end 50 m past that.
TEST_F(AlignmentFromDesignFile, AGapTheStationsDoNotCountMovesTheProfileOn) {
  const std::string moved = "Alignment \"A\": gaps of more than 1 cm that the design leaves after elements: the line "
                            "at station 0.000 m ends 50.000 m from the next element's Start (a line joins them; the "
                            "profile's and the cross sections' stations after it move 50.000 m on)";
  const std::vector<std::pair<double, double>> movedHeights = {{50, 105}, {100, 110}, {125, 110},
                                                               {150, 110}, {200, 105}, {250, 100}};
  const std::vector<std::pair<double, double>> laidHeights = {{50, 105}, {100, 110}, {150, 105}, {200, 100}};
  const struct {
    const char *what;
    std::string second; // the second line
    std::vector<std::pair<double, double>> heights;
    double section; // the road's station of the section
    std::string text; // the text on the plan's gaps; empty: none
    std::string end;  // the text on the alignment's length; empty: none
  } cases[] = {
      {"stations by the elements' lengths", "<Line><Start>150 0</Start><End>250 0</End></Line>", movedHeights, 200,
       moved, ""},
      {"staStart 100", "<Line staStart=\"100\"><Start>150 0</Start><End>250 0</End></Line>", movedHeights, 200, moved,
       ""},
      {"staStart 150", "<Line staStart=\"150\"><Start>150 0</Start><End>250 0</End></Line>", laidHeights, 150,
       "Alignment \"A\": gaps of more than 1 cm that the design leaves after elements: the line at station 0.000 m "
       "ends 50.000 m from the next element's Start (a line joins them)",
       "alignment \"A\": its elements end at station 250.000 m, 50.000 m past the alignment's end station 200.000 m: "
       "the road ends where its elements end"},
      {"a gap of 5 mm", "<Line><Start>100.005 0</Start><End>200.005 0</End></Line>", laidHeights, 150, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    project.Reset();
    callback.messages.clear();
    TempFolder folder;
    std::ofstream(folder.File("gap.xml"))
        << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
           "<Units><Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\"/></Units><Alignments>"
           "<Alignment name=\"A\" staStart=\"0\" length=\"200\"><CoordGeom><Line><Start>0 0</Start><End>100 0</End>"
           "</Line>"
        << c.second
        << "</CoordGeom><Profile><ProfAlign name=\"P\"><PVI>0 100</PVI><PVI>100 110</PVI><PVI>200 100</PVI>"
           "</ProfAlign></Profile><CrossSects><CrossSect sta=\"150\"><CrossSectSurf name=\"Finish\"><PntList2D>"
           "-5 104 0 105 5 104</PntList2D></CrossSectSurf></CrossSect></CrossSects></Alignment></Alignments>"
           "</LandXML>\n";
    EXPECT_EQ(Convert(folder.File("gap.xml")), 17);
    ASSERT_EQ(project.NumberOfAlignments(), 1);
    CGeoRoad *road = project.Alignment(0);
    CGeoRoadIterator iterator(road);
    for (auto [station, expected] : c.heights) {
      double elevation = geo_null, grade = geo_null;
      iterator.VerticalCurveDeltas(station, elevation, grade);
      EXPECT_NEAR(elevation, expected, 1e-9) << station;
    }
    ASSERT_GT(road->NumberTemplateApplications(), 0);
    for (int k = 0; k < road->NumberTemplateApplications(); ++k) {
      CGeoTemplateApplication application;
      ASSERT_TRUE(road->GetNthTemplateApplication(k, application));
      EXPECT_NEAR(application.Station(), c.section, 1e-9);
    }
    std::vector<std::string> texts, ends;
    for (const std::string &t : callback.Texts())
      if (t.find("leaves after elements") != std::string::npos) texts.push_back(t);
    for (const std::string &t : readTexts)
      if (t.find("end station") != std::string::npos) ends.push_back(t);
    EXPECT_EQ(c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text}, texts);
    EXPECT_EQ(c.end.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.end}, ends);
  }
}

// After a gap the design's stations do not count (lines N 0 to 100 and N 150 to 200, the second at
// the station the first ends), a last curve placed by its PI (R 100 m from north to east about
// N 300 E 0: from N 200 E 0 to N 300 E 100, 157.080 m) ends at the design's station 307.080 m, and
// the alignment's length of 330 m ends the road with the tangent the design leaves out after the
// curve: 22.920 m east, to N 300 E 122.920. On the road, whose stations after the gap run 50 m ahead
// of the design's, it ends at 380, where the profile ends (PVIs 0/100, 100/110, 330/100): the
// design's station 100 reads 110 at both ends of the joining line, its 330 reads 100 at the road's
// end. Counted, the gap put the elements 27.080 m past the end station, and no tangent was laid.
TEST_F(AlignmentFromDesignFile, ATangentLeftOutAfterAGapTheStationsDoNotCountIsLaid) {
  TempFolder folder;
  std::ofstream(folder.File("tangent.xml"))
      << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units><Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/>"
         "</Units><Alignments><Alignment name=\"A\" staStart=\"0\" length=\"330\"><CoordGeom>"
         "<Line><Start>0 0</Start><End>100 0</End></Line><Line><Start>150 0</Start><End>200 0</End></Line>"
         "<Curve rot=\"cw\" radius=\"100\" dirStart=\"0\" dirEnd=\"90\"><PI>300 0</PI></Curve></CoordGeom>"
         "<Profile><ProfAlign name=\"P\"><PVI>0 100</PVI><PVI>100 110</PVI><PVI>330 100</PVI></ProfAlign></Profile>"
         "</Alignment></Alignments></LandXML>\n";
  EXPECT_EQ(Convert(folder.File("tangent.xml")), 17);
  ASSERT_EQ(project.NumberOfAlignments(), 1);
  CGeoRoad *road = project.Alignment(0);
  const georoad_HorzElementType types[] = {georoad_Line, georoad_Line, georoad_Line, georoad_Arc, georoad_Line};
  ASSERT_EQ(road->NumberHorizontalElements(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(road->NthHorizontalType(i), types[i]) << i;
  EXPECT_NEAR(road->EndStationHorizontal(), 380, 1e-6);
  EXPECT_NEAR(road->EndPtHorizontal().Northing(), 300, 1e-6);
  EXPECT_NEAR(road->EndPtHorizontal().Easting(), 280 - 50 * kPi, 1e-6);
  CGeoRoadIterator iterator(road);
  for (auto [station, expected] : {std::pair{100.0, 110.0}, {150.0, 110.0}, {380.0, 100.0}}) {
    double elevation = geo_null, grade = geo_null;
    iterator.VerticalCurveDeltas(station, elevation, grade);
    EXPECT_NEAR(elevation, expected, 1e-9) << station;
  }
  // The conversion says nothing of the profile's reach: it covers the road.
  for (const std::string &t : callback.Texts()) EXPECT_EQ(std::string::npos, t.find("part of the road")) << t;
  EXPECT_EQ(readTexts, (std::vector<std::string>{
                      "alignment \"A\": its last element, the curve with its PI at N 300.000 E 0.000, ends 22.920 m "
                      "before the alignment's end station 330.000 m: the road ends with the tangent the design leaves "
                      "out after it, laid along the element's end direction"}));
}

// Curves given by their Start and End, radius 100 and length 20 (0.2 rad), clockwise after a line
// of 100 m due north from (0, 0), without a centre: the two ends fix the curve's direction. In
// "Kink" the End lies where a curve tangent to the line would end after 60 degrees, 100 m from
// the Start at 30 degrees (N 186.603 E 50): the curve laid between its ends with its own angle
// starts half that angle (0.1 rad, 5.730 degrees) off the chord, at 24.270 degrees, meets the line
// at that angle, and ends 100 - 200 sin 0.1 = 80.033 m short of its End; the texts name both. In
// "Fits" the End is where the tangent curve of 0.2 rad ends: nothing to say.
TEST_F(AlignmentFromDesignFile, ACurveBetweenItsEndsThatMeetsTheRoadAtAnAngleIsNamed) {
  const auto alignment = [](const char *name, double angle) {
    char end[64];
    std::snprintf(end, sizeof end, "%.6f %.6f", 100 + 100 * std::sin(angle), 100 - 100 * std::cos(angle));
    return std::string("<Alignment name=\"") + name + "\" staStart=\"0\"><CoordGeom>"
           "<Line staStart=\"0\"><Start>0 0</Start><End>100 0</End></Line>"
           "<Curve rot=\"cw\" radius=\"100\" length=\"20\" staStart=\"100\"><Start>100 0</Start><End>" +
           end + "</End></Curve></CoordGeom></Alignment>";
  };
  TempFolder folder;
  std::ofstream(folder.File("kink.xml"))
      << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units><Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/>"
         "</Units><Alignments>"
      << alignment("Kink", kPi / 3) << alignment("Fits", 0.2) << "</Alignments></LandXML>\n";
  settings.m_settings.RemoveAllDataTypes();
  settings.m_settings.AddDataType(5);
  EXPECT_EQ(Convert(folder.File("kink.xml")), 17);
  EXPECT_EQ(callback.Texts(),
            (std::vector<std::string>{
                "Alignment \"Kink\": elements that end more than 1 cm from where the design ends them: the curve at "
                "station 100.000 m ends 80.033 m from its End",
                "Alignment \"Kink\": curves laid between their Start and End that meet the road at an angle: the curve "
                "at station 100.000 m meets it at 24.270 degrees",
                "2 horizontal alignments imported."}));
  ASSERT_EQ(project.NumberOfAlignments(), 2);
  // (The design's points are rounded to 1e-6 m.)
  EXPECT_NEAR(project.Alignment(0)->HorzElementStartAzimuth(1), kPi / 6 - 0.1, 1e-7);
  EXPECT_NEAR(std::remainder(project.Alignment(1)->HorzElementStartAzimuth(1), 2 * kPi), 0, 1e-7);
}

// Roads as a free CAD package writes them (feet, directions clockwise from north): curves given by
// their PI, radius and directions only, a tangent between two of them as a line of its direction
// and length, and another left out. The road starts where the design's first curve does (N 900
// E 1000 ft, 100 ft back from the PI along the start direction), each element where the design
// places it, and the left-out tangent is a line; an alignment whose first element has no place
// is not converted, and the alignment beside it is. Worked by hand: radius 100 from north to east
// about the PI (1000, 1000): from (900, 1000) to (1000, 1100); the line 200 ft east; radius 50
// from east to north about (1000, 1350): from (1000, 1300) to (1050, 1350); 50 ft north; radius
// 100 from north to east about (1200, 1350): from (1100, 1350) to (1200, 1450).
TEST_F(AlignmentFromDesignFile, CurvesGivenByTheirPIStartWhereTheDesignPlacesThem) {
  TempFolder folder;
  std::ofstream(folder.File("roads.xml"))
      << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units><Imperial linearUnit=\"foot\" areaUnit=\"squareFoot\" volumeUnit=\"cubicYard\" "
         "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units><Alignments>"
         "<Alignment name=\"Lost\" staStart=\"0\" length=\"50\"><CoordGeom><Line dir=\"90\" length=\"50\"/>"
         "</CoordGeom></Alignment>"
         "<Alignment name=\"Road 1\" staStart=\"0\" length=\"642.6991\"><CoordGeom>"
         "<Curve rot=\"cw\" length=\"157.0796\" dirStart=\"0.0000\" dirEnd=\"90.0000\" staStart=\"0.0000\" "
         "radius=\"100.0000\"><PI>1000.0000 1000.0000 0.0</PI></Curve>"
         "<Line dir=\"90.0000\" length=\"200.0000\" staStart=\"157.0796\"/>"
         "<Curve rot=\"ccw\" length=\"78.5398\" dirStart=\"90.0000\" dirEnd=\"0.0000\" staStart=\"357.0796\" "
         "radius=\"50.0000\"><PI>1000.0000 1350.0000 0.0</PI></Curve>"
         "<Curve rot=\"cw\" length=\"157.0796\" dirStart=\"0.0000\" dirEnd=\"90.0000\" staStart=\"485.6194\" "
         "radius=\"100.0000\"><PI>1200.0000 1350.0000 0.0</PI></Curve>"
         "</CoordGeom></Alignment>"
         "<Alignment name=\"Good\" staStart=\"0\" length=\"10\"><CoordGeom><Line><Start>0 0</Start><End>10 0</End>"
         "</Line></CoordGeom></Alignment></Alignments></LandXML>\n";
  settings.m_settings.RemoveAllDataTypes();
  settings.m_settings.AddDataType(5);
  EXPECT_EQ(Convert(folder.File("roads.xml")), 17);
  EXPECT_EQ(callback.Texts(), (std::vector<std::string>{"2 horizontal alignments imported."}));
  ASSERT_EQ(project.NumberOfAlignments(), 2);
  CGeoRoad *road = project.Alignment(0);
  EXPECT_EQ(road->Name(), CString(u"Road 1"));
  EXPECT_EQ(project.Alignment(1)->Name(), CString(u"Good"));
  const double ft = 0.3048;
  const struct {
    georoad_HorzElementType type;
    double station, n, e;
  } elements[] = {
      {georoad_Arc, 0, 900, 1000},
      {georoad_Line, 50 * kPi, 1000, 1100},
      {georoad_Arc, 200 + 50 * kPi, 1000, 1300},
      {georoad_Line, 200 + 75 * kPi, 1050, 1350},
      {georoad_Arc, 250 + 75 * kPi, 1100, 1350},
  };
  ASSERT_EQ(road->NumberHorizontalElements(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(road->NthHorizontalType(i), elements[i].type);
    EXPECT_NEAR(road->HorzElementStartStation(i), elements[i].station * ft, 1e-6);
    EXPECT_NEAR(road->HorzElementStartCoords(i).northing, elements[i].n * ft, 1e-6);
    EXPECT_NEAR(road->HorzElementStartCoords(i).easting, elements[i].e * ft, 1e-6);
  }
  EXPECT_NEAR(road->EndPtHorizontal().Northing(), 1200 * ft, 1e-6);
  EXPECT_NEAR(road->EndPtHorizontal().Easting(), 1450 * ft, 1e-6);
  EXPECT_NEAR(road->EndStationHorizontal(), (250 + 125 * kPi) * ft, 1e-6);
}

// The hand-written design: its profile and its cross sections of the surface "Finish" reach
// the road. At 1050 the profile (+4 % from 100.0 at 1000) is at 102.0; the left side runs from
// the centre line at 101.0 out to 3.5 m at 100.95 and 5 m at 100.9.
TEST_F(AlignmentFromDesignFile, ProfileAndCrossSections) {
  EXPECT_EQ(Convert(std::string(MC_LANDXML_FIXTURES) + "/site.xml"), 17);
  ASSERT_EQ(project.NumberOfAlignments(), 1);
  CGeoRoad *road = project.Alignment(0);
  EXPECT_EQ(road->Name(), CString(u"Main_Design_Finish"));
  EXPECT_EQ(road->NumberVerticalElements(), 4);
  const int index = road->GetTemplateIndex(u"L1050.000");
  ASSERT_GE(index, 0);
  const CGeoTemplate::ElementList &elements = road->Templates()[index].Elements();
  const struct {
    int type;
    const char16_t *name;
    double h, v;
  } expected[] = {
      {geotemp_Step, u"CL", 0, -1.0},
      {geotemp_HorzVert, u"EP", 3.5, -0.05},
      {geotemp_HorzVert, u"SH", 1.5, -0.05},
  };
  ASSERT_EQ(elements.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(elements[i].m_record.type, expected[i].type);
    EXPECT_EQ(elements[i].m_record.Name(), std::u16string_view(expected[i].name));
    EXPECT_NEAR(elements[i].m_record.value1, expected[i].h, 1e-9);
    EXPECT_NEAR(elements[i].m_record.value2, expected[i].v, 1e-9);
  }
}

// A last vertical curve that ends exactly on the last intersection point keeps that point: at
// 50, 70 and 80 the road is on the parabola from 40 (106.667) to 80 (100.0) (worked by hand:
// grades +1/6 and -1/2, curvature -1/120). A profile element the road still refuses (a point
// before the curve's own intersection point) is left out, and the host is told which station of
// which profile of which alignment, by the names the design gives them, was lost.
TEST_F(AlignmentFromDesignFile, LastCurveEndingOnTheLastPointAndRefusedElements) {
  TempFolder folder;
  std::ofstream(folder.File("profile.xml"))
      << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
         "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units><Alignments>"
         "<Alignment name=\"A\" staStart=\"0\" length=\"80\"><CoordGeom><Line><Start>0 0</Start><End>80 0</End>"
         "</Line></CoordGeom><Profile><ProfAlign name=\"P\"><PVI>0 100</PVI><ParaCurve length=\"40\">60 110"
         "</ParaCurve><PVI>80 100</PVI></ProfAlign></Profile></Alignment>"
         "<Alignment name=\"B (1)\" staStart=\"0\" length=\"80\"><CoordGeom><Line><Start>0 50</Start><End>80 50</End>"
         "</Line></CoordGeom><Profile><ProfAlign name=\"Q (2)\"><PVI>0 100</PVI><ParaCurve length=\"40\">60 110"
         "</ParaCurve><PVI>50 105</PVI><PVI>80 100</PVI></ProfAlign></Profile></Alignment>"
         "</Alignments></LandXML>\n";
  settings.m_settings.RemoveAllDataTypes();
  for (int t : {5, 6}) settings.m_settings.AddDataType(t);
  EXPECT_EQ(Convert(folder.File("profile.xml")), 17);
  ASSERT_EQ(project.NumberOfAlignments(), 2);
  for (uint16_t r = 0; r < 2; ++r) {
    CGeoRoad *road = project.Alignment(r);
    SCOPED_TRACE(road->Name().ToUtf8());
    ASSERT_EQ(road->NumberVerticalElements(), 3);
    CGeoRoadIterator iterator(road);
    for (auto [station, expected] :
         {std::pair{50.0, 107.5}, std::pair{70.0, 104.0 + 1.0 / 6}, std::pair{80.0, 100.0}}) {
      double elevation = geo_null, grade = geo_null;
      iterator.VerticalCurveDeltas(station, elevation, grade);
      EXPECT_NEAR(elevation, expected, 1e-9) << station;
    }
  }
  EXPECT_EQ(callback.Texts(),
            (std::vector<std::string>{
                "2 horizontal alignments imported.",
                "The vertical element at station 50.000 m of profile \"Q (2)\" of alignment \"B (1)\" is out of "
                "station order and is left out",
                "2 vertical alignments imported."}));
}

// A design of one alignment "A" (a line of `end` in the design's units along the easting, as long
// as the profile) with the given profile.
std::string ProfileDesign(const std::string &profile, int end = 300,
                          const std::string &units = "<Metric linearUnit=\"meter\" angularUnit=\"decimal degrees\"/>") {
  return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units>" +
         units +
         "</Units><Alignments>"
         "<Alignment name=\"A\" staStart=\"0\"><CoordGeom><Line><Start>0 0</Start><End>0 " +
         std::to_string(end) +
         "</End></Line></CoordGeom>"
         "<Profile><ProfAlign name=\"P\">" +
         profile + "</ProfAlign></Profile></Alignment></Alignments></LandXML>\n";
}

// A curve that reaches past the start of the element after it: the road keeps every element as
// the design gives it (each curve over its station +- L/2), and the host is told where, by how
// much, and where the profile steps. PVIs 0 (100), 100 (110, L 100), 120 (109, L 20) and 300
// (109): the first curve (grades +10 % and -5 %, from 50 at 105) ends at 150 at 107.5, 40 m
// past the second curve's start at 110, and the profile goes on level at 109 after it: a step
// up of 1.5 m at 150 (the 1.45 m between stations 149 and 150). In feet every length is 0.3048
// of the metric one. A curve that reaches past the profile's last point is followed to the
// profile's end. An overlap whose step is below 1 mm says nothing.
TEST_F(AlignmentFromDesignFile, CurvesReachingPastTheNextElementAreKeptAndNamed) {
  const std::string overlapping =
      "<PVI>0 100</PVI><ParaCurve length=\"100\">100 110</ParaCurve><ParaCurve length=\"20\">120 109</ParaCurve>"
      "<PVI>300 109</PVI>";
  const double foot = 0.3048;
  auto first = [](double station) { // the first curve, worked by hand
    const double x = station - 50;
    return 105 + 0.1 * x - 0.00075 * x * x;
  };
  const struct {
    const char *what;
    std::string design;
    int elements;
    std::vector<std::pair<double, double>> profile; // station, elevation
    std::string text;
  } cases[] = {
      {"metres", ProfileDesign(overlapping), 4,
       {{110, first(110)}, {140, first(140)}, {149, first(149)}, {149.99, first(149.99)}, {150, 109}, {200, 109}},
       "The vertical curve at station 100.000 m of profile \"P\" of alignment \"A\" reaches 40.000 m past the start "
       "of the next element, at station 120.000 m: the profile steps up by 1.500 m at station 150.000 m, where the "
       "curve ends"},
      {"feet", ProfileDesign(overlapping, 300, "<Imperial linearUnit=\"foot\" angularUnit=\"decimal degrees\"/>"), 4,
       {{149 * foot, first(149) * foot}, {150 * foot, 109 * foot}},
       "The vertical curve at station 30.480 m of profile \"P\" of alignment \"A\" reaches 12.192 m past the start "
       "of the next element, at station 36.576 m: the profile steps up by 0.457 m at station 45.720 m, where the "
       "curve ends"},
      {"to the profile's end",
       ProfileDesign("<PVI>0 100</PVI><ParaCurve length=\"100\">100 110</ParaCurve><PVI>120 109</PVI>", 120), 3,
       {{120, first(120)}},
       "The vertical curve at station 100.000 m of profile \"P\" of alignment \"A\" reaches 30.000 m past the start "
       "of the next element, at station 120.000 m: the profile follows the curve to the profile's end at station "
       "120.000 m"},
      // Curves at 100 (L 40) and 140 (L 40.1) on one grade of 5 % between them: the first ends
      // 0.05 m into the second, where that one is 1.6e-6 m off the grade: no step worth a word.
      {"a step below 1 mm",
       ProfileDesign("<PVI>0 100</PVI><ParaCurve length=\"40\">100 110</ParaCurve><ParaCurve length=\"40.1\">140 112"
                     "</ParaCurve><PVI>300 112</PVI>"),
       4, {{110, 108 + 0.1 * 30 - 0.05 / 80 * 30 * 30}, {200, 112}}, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    project.Reset();
    callback.messages.clear();
    TempFolder folder;
    std::ofstream(folder.File("profile.xml")) << c.design;
    settings.m_settings.RemoveAllDataTypes();
    for (int t : {5, 6}) settings.m_settings.AddDataType(t);
    EXPECT_EQ(Convert(folder.File("profile.xml")), 17);
    ASSERT_EQ(project.NumberOfAlignments(), 1);
    CGeoRoad *road = project.Alignment(0);
    EXPECT_EQ(road->NumberVerticalElements(), c.elements);
    CGeoRoadIterator iterator(road);
    for (auto [station, expected] : c.profile) {
      double elevation = geo_null, grade = geo_null;
      iterator.VerticalCurveDeltas(station, elevation, grade);
      EXPECT_NEAR(elevation, expected, 1e-9) << station;
    }
    std::vector<std::string> texts = {"1 horizontal alignment imported.", c.text, "1 vertical alignment imported."};
    if (c.text.empty()) texts.erase(texts.begin() + 1);
    EXPECT_EQ(callback.Texts(), texts);
  }
}

// A circular vertical curve's radius carries its sign, negative for a crest: the design is read,
// and each curve becomes a parabola of its length, its radius not used. PVIs 0 (100), 100 (104,
// a crest of 40 m written with radius -500), 200 (100, a sag of 40 m, radius 500) and 300 (104):
// grades +4 %, -4 %, +4 %, each curve 0.4 m off its PVI (A L / 8 = 0.08 x 40 / 8).
TEST_F(AlignmentFromDesignFile, CircularCurvesOfEitherSignAreParabolasOfTheirLength) {
  TempFolder folder;
  std::ofstream(folder.File("profile.xml"))
      << ProfileDesign("<PVI>0 100</PVI><CircCurve length=\"40\" radius=\"-500\">100 104</CircCurve>"
                       "<CircCurve length=\"40\" radius=\"500.000000\">200 100</CircCurve><PVI>300 104</PVI>");
  settings.m_settings.RemoveAllDataTypes();
  for (int t : {5, 6}) settings.m_settings.AddDataType(t);
  EXPECT_EQ(Convert(folder.File("profile.xml")), 17);
  ASSERT_EQ(project.NumberOfAlignments(), 1);
  CGeoRoad *road = project.Alignment(0);
  ASSERT_EQ(road->NumberVerticalElements(), 4);
  EXPECT_EQ(road->NthVerticalType(1), georoad_VertParabola);
  EXPECT_EQ(road->NthVerticalType(2), georoad_VertParabola);
  CGeoRoadIterator iterator(road);
  // Crest from 80 at 103.2: 103.2 + 0.04 x - 0.001 x^2; sag from 180 at 100.8: 100.8 - 0.04 x + 0.001 x^2.
  for (auto [station, expected] : {std::pair{50.0, 102.0}, std::pair{90.0, 103.5}, std::pair{100.0, 103.6},
                                   std::pair{110.0, 103.5}, std::pair{150.0, 102.0}, std::pair{190.0, 100.5},
                                   std::pair{200.0, 100.4}, std::pair{220.0, 100.8}, std::pair{250.0, 102.0}}) {
    double elevation = geo_null, grade = geo_null;
    iterator.VerticalCurveDeltas(station, elevation, grade);
    EXPECT_NEAR(elevation, expected, 1e-9) << station;
  }
  EXPECT_EQ(callback.Texts(),
            (std::vector<std::string>{"1 horizontal alignment imported.", "1 vertical alignment imported."}));
}

} // namespace
