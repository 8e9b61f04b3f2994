// Templates and their applications on a road: the side lists, the look-ups by name, the cached
// template indices, the reduction of applications and templates, and subgrade templates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "tests/roads/RoadFixtures.h"

namespace {

using roadfixtures::Element;
using roadfixtures::Stations;

CGeoTemplate Named(const char16_t *name, double width, double angle = 0.0) {
  CGeoTemplate t;
  t.SetName(name);
  t.AddElement(Element(geotemp_SlopeAndWidth, angle, width, 0, u"Edge"));
  return t;
}

TEST(RoadApplications, SideListsAreSortedWithoutRepeats) {
  CGeoRoad road;
  road.AddTemplateApplication(u"T", 100, geodef_LeftSide);
  road.AddTemplateApplication(u"T", 50, geodef_BothSides);
  road.AddTemplateApplication(u"T", 100.00005, geodef_LeftSide);
  EXPECT_EQ(road.NumberTemplateApplications(), 3);
  EXPECT_EQ(Stations(road.LeftApplications()), (std::vector<double>{50, 100}));
  EXPECT_EQ(Stations(road.RightApplications()), (std::vector<double>{50}));
  EXPECT_EQ(road.RightApplications()[0].Side(), geodef_BothSides);

  // The same name and station on sides 1 and 3 are different applications.
  CGeoRoad sides;
  sides.AddTemplateApplication(u"T", 10, geodef_LeftSide);
  sides.AddTemplateApplication(u"T", 10, geodef_BothSides);
  EXPECT_EQ(sides.LeftApplications().size(), 2u);

  CString name;
  double station = 0;
  geodef_RoadSide side = geodef_LeftSide;
  EXPECT_EQ(road.GetNthTemplateApplication(3, name, station, side, nullptr), 0);
  EXPECT_EQ(road.SetNthTemplateApplication(-1, u"X", 0, geodef_LeftSide), 0);
  ASSERT_EQ(road.SetNthTemplateApplication(1, u"U", 75, geodef_RightSide), 1);
  EXPECT_EQ(Stations(road.LeftApplications()), (std::vector<double>{100}));
  EXPECT_EQ(Stations(road.RightApplications()), (std::vector<double>{75}));
  ASSERT_EQ(road.GetNthTemplateApplication(1, name, station, side, nullptr), 1);
  EXPECT_EQ(name, CString(u"U"));
  ASSERT_EQ(road.DeleteNthTemplateApplication(0), 1);
  EXPECT_EQ(road.NumberTemplateApplications(), 2);
  road.DeleteAllTemplateApplications();
  EXPECT_TRUE(road.LeftApplications().empty());
}

TEST(RoadApplications, NamesAreMatchedExactlyOrIgnoringCase) {
  CGeoRoad road;
  const CGeoTemplate t = Named(u"T", 3);
  road.AddTemplate(&t);
  road.AddTemplateApplication(u"T", 0, geodef_BothSides);
  EXPECT_EQ(road.GetFirstTemplateApplicationIndex(u"T", geodef_LeftSide), 0);
  EXPECT_EQ(road.GetFirstTemplateApplicationIndex(u"t", geodef_LeftSide), -1);
  EXPECT_EQ(road.GetTemplateIndex(u"t"), 0);
  EXPECT_EQ(road.GetTemplateIndex(u"U"), -1);
  EXPECT_EQ(road.TemplateAppliedToThisSideOnly(u"T", geodef_LeftSide), 0);
  EXPECT_EQ(road.TemplateAppliedToThisSideOnly(u"Nothing", geodef_LeftSide), 1);
  road.AddTemplateApplication(u"t", 5, geodef_RightSide);
  CString name;
  double station = 0;
  geodef_RoadSide side;
  int index = -5;
  ASSERT_EQ(road.GetNthTemplateApplication(1, name, station, side, &index), 1);
  EXPECT_EQ(index, 0);
}

// A cached index never outlives a change of the templates: it follows the template by name, and
// an application whose template is gone gets -1 instead of a position past the end.
TEST(RoadApplications, CachedTemplateIndicesFollowTheTemplates) {
  CGeoRoad road;
  const CGeoTemplate a = Named(u"A", 1), b = Named(u"B", 2);
  road.AddTemplate(&a);
  road.AddTemplate(&b);
  road.AddTemplateApplication(u"B", 0, geodef_LeftSide);
  CString name;
  double station;
  geodef_RoadSide side;
  int index = -1;
  road.GetNthTemplateApplication(0, name, station, side, &index);
  EXPECT_EQ(index, 1);
  road.DeleteNthTemplate(0);
  road.GetNthTemplateApplication(0, name, station, side, &index);
  EXPECT_EQ(index, 0);
  const CGeoTemplate renamed = Named(u"C", 2);
  road.SetNthTemplate(0, &renamed);
  road.GetNthTemplateApplication(0, name, station, side, &index);
  EXPECT_EQ(index, -1);
  road.DeleteAllTemplates();
  road.AddTemplate(&a);
  road.GetNthTemplateApplication(0, name, station, side, &index);
  EXPECT_EQ(index, -1);

  // The same for a copy that a caller keeps apart from the road.
  road.AddTemplate(&b);
  CGeoTemplateApplication kept;
  road.GetNthTemplateApplication(0, kept);
  EXPECT_EQ(kept.TemplateIndex(&road), 1);
  road.DeleteNthTemplate(0);
  EXPECT_EQ(kept.TemplateIndex(&road), 0);
  road.DeleteNthTemplate(0);
  EXPECT_EQ(kept.TemplateIndex(&road), -1);
}

// What the road keeps of an interval between two applications (their templates, how one blends
// into the other) and its index of the templates' names follow every change of the applications
// and the templates: after each change, an iterator that asked before answers as one on a copy
// of the road, which keeps nothing yet, and every name is found where a search finds it.
TEST(RoadApplications, WhatTheRoadKeepsFollowsItsChanges) {
  CGeoRoad road;
  roadfixtures::AddLine(road, 200, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, 200, 100, 0, nullptr);
  CGeoTemplate a = Named(u"A", 3), b = Named(u"B", 5, -0.02), ditch = Named(u"Ditch", 4);
  b.AddElement(Element(geotemp_HorzVert, 1, -0.5, 0, u"Toe"));
  ditch.AddElement(Element(geotemp_HorzVert, 0.5, -1, 0, u"In"));
  ditch.AddElement(Element(geotemp_HorzVert, 0.5, 0, 0, u"Out"));
  for (const CGeoTemplate *t : {&a, &b}) road.AddTemplate(t);
  road.AddTemplateApplication(u"A", 0, geodef_LeftSide);
  road.AddTemplateApplication(u"B", 100, geodef_LeftSide);
  road.AddTemplateApplication(u"Missing", 200, geodef_LeftSide);

  const CGeoTemplate wider = Named(u"B", 7, 0.01), lower = Named(u"b", 5, -0.1);
  CGeoRoad other;
  roadfixtures::AddLine(other, 200, 0.0);
  const CGeoTemplate ditchNamedA = [&] {
    CGeoTemplate t = ditch;
    t.SetName(u"A");
    return t;
  }();
  other.AddTemplate(&ditchNamedA);
  other.AddTemplate(&b);
  other.AddTemplateApplication(u"A", 0, geodef_LeftSide);
  other.AddTemplateApplication(u"B", 100, geodef_LeftSide);

  const struct Change {
    const char *what;
    std::function<void()> apply;
  } changes[] = {
      {"a template replaced under its name", [&] { road.SetNthTemplate(1, &wider); }},
      {"a template renamed in another case", [&] { road.SetNthTemplate(1, &lower); }},
      {"the template a missing name names added",
       [&] {
         CGeoTemplate missing = ditch;
         missing.SetName(u"MISSING");
         road.AddTemplate(&missing);
       }},
      {"an application added between", [&] { road.AddTemplateApplication(u"Ditch", 50, geodef_LeftSide); }},
      {"a template added that it names", [&] { road.AddTemplate(&ditch); }},
      {"an application moved", [&] { road.SetNthTemplateApplication(3, u"Ditch", 150, geodef_LeftSide); }},
      {"the first template deleted", [&] { road.DeleteNthTemplate(0); }},
      {"an application deleted", [&] { road.DeleteNthTemplateApplication(0); }},
      {"unused templates removed", [&] { road.RemoveUnusedTemplates(); }},
      {"redundant applications removed", [&] { road.RemoveRedundantTemplateApps(); }},
      {"the road assigned another", [&] { road = other; }},
      {"the road reset and built again",
       [&] {
         road.Reset();
         roadfixtures::AddLine(road, 200, 0.0);
         road.AddTemplate(&b);
         road.AddTemplate(&a);
         road.AddTemplateApplication(u"A", 0, geodef_LeftSide);
         road.AddTemplateApplication(u"B", 100, geodef_LeftSide);
       }},
  };
  auto ends = [](const CGeoTemplate &t) {
    std::vector<double> e;
    for (int n = 0; n < t.NumberElements(); ++n) {
      e.push_back(t.ElementHOffsetCL(n));
      e.push_back(t.ElementVOffsetCL(n));
    }
    return e;
  };
  CGeoRoadIterator kept(&road);
  for (const Change &change : changes) {
    SCOPED_TRACE(change.what);
    for (double station : {40.0, 60.0, 120.0, 180.0}) {
      CGeoTemplate t;
      kept.CalcTemplate(geodef_LeftSide, station, &t);
    }
    change.apply();
    CGeoRoad copy(road);
    CGeoRoadIterator fresh(&copy);
    for (double station : {40.0, 60.0, 120.0, 180.0}) {
      SCOPED_TRACE(station);
      CGeoTemplate t, expected;
      kept.CalcTemplate(geodef_LeftSide, station, &t);
      fresh.CalcTemplate(geodef_LeftSide, station, &expected);
      EXPECT_EQ(t.Name(), expected.Name());
      EXPECT_EQ(ends(t), ends(expected));
    }
    for (const char16_t *name : {u"A", u"a", u"B", u"b", u"Ditch", u"DITCH", u"Missing", u"None"}) {
      int first = -1;
      for (int i = 0; i < road.NumberTemplates() && first < 0; ++i)
        if (platform::WideCompareNoCase(road.Templates()[i].Name().view(), name) == 0) first = i;
      EXPECT_EQ(road.GetTemplateIndex(name), first) << CString(name).ToUtf8();
    }
  }
}

// The index of the names finds the first template of a name, ignoring case, among thousands (its
// table grown many times), also where names differ only in case, in letters beyond ASCII or by a
// letter whose lower case is ASCII (the Kelvin sign's is "k"), and as templates come and go.
TEST(RoadApplications, TheFirstTemplateOfANameAmongMany) {
  CGeoRoad road;
  std::vector<std::u16string> names;
  for (int i = 0; i < 1500; ++i) {
    std::u16string name = u"T" + std::u16string(CString::FromUtf8(std::to_string(i)).view());
    if (i % 7 == 3) name = u"t" + name.substr(1); // a later template of the same name in another case
    if (i % 11 == 0) name += u"Ä";
    if (i % 13 == 0) name += u"ä";
    if (i % 17 == 0) name += u"K";
    if (i % 19 == 0) name += u"k";
    names.push_back(name);
  }
  for (int i = 0; i < 1500; ++i) names.push_back(names[static_cast<size_t>(i * 7 % 1500)]); // each name again
  const auto linear = [&road](std::u16string_view name) {
    for (int i = 0; i < road.NumberTemplates(); ++i)
      if (platform::WideCompareNoCase(road.Templates()[i].Name().view(), name) == 0) return i;
    return -1;
  };
  const auto check = [&] {
    for (size_t i = 0; i < names.size(); i += 3) {
      const std::u16string &name = names[i];
      for (std::u16string asked : {name, std::u16string(CString(name).MakeUpper().view()),
                                   std::u16string(CString(name).MakeLower().view())}) {
        ASSERT_EQ(road.GetTemplateIndex(asked.c_str()), linear(asked)) << CString(asked).ToUtf8();
      }
    }
  };
  for (size_t i = 0; i < names.size(); ++i) {
    road.AddTemplate(Named(names[i].c_str(), 1.0 + i));
    if (i == 100) check(); // the index made, then extended by the templates added after
  }
  check();
  road.DeleteNthTemplate(5);
  road.DeleteNthTemplate(0);
  check();
  EXPECT_EQ(road.GetTemplateIndex(u"no such template"), -1);
}

// A road keeps its templates' elements in a pool of its own: whatever is done to the road's
// templates, each reads back as given, and a template or road copied from it outlives it.
TEST(RoadApplications, TemplatesKeepTheirElementsWhateverIsDoneToTheRoad) {
  const auto record = [](int template_, int element) {
    return Element(element % 3 == 2 ? geotemp_Step : geotemp_HorzVert, 0.5 + element, 0.01 * template_ - element, 0,
                   element % 2 ? u"Odd" : u"Even");
  };
  const auto made = [&](int t, int elements) {
    std::vector<rwxdef_TemplateElement> records;
    for (int e = 0; e < elements; ++e) records.push_back(record(t, e));
    return records;
  };
  const auto expect = [&](const CGeoTemplate &templ, int t, int elements) {
    ASSERT_EQ(templ.NumberElements(), elements);
    for (int e = 0; e < elements; ++e) {
      rwxdef_TemplateElement r;
      templ.GetElement(e, r);
      const rwxdef_TemplateElement x = record(t, e);
      EXPECT_TRUE(r.type == x.type && r.Name() == x.Name() && r.value1 == x.value1 && r.value2 == x.value2);
    }
  };
  CGeoTemplate kept;
  auto road = std::make_unique<CGeoRoad>();
  road->ReserveTemplates(50, 500);
  for (int t = 0; t < 300; ++t) {
    // In place, taken over and copied, of sizes from 1 to 12 elements.
    const int n = 1 + t % 12;
    CString name = CString::FromUtf8(std::to_string(t));
    if (t % 3 == 0) road->AddTemplate(std::move(name), made(t, n));
    CGeoTemplate templ;
    templ.SetName(name);
    templ.AddElements(made(t, n));
    if (t % 3 == 1) road->AddTemplate(std::move(templ));
    if (t % 3 == 2) road->AddTemplate(&templ);
  }
  // Replaced by larger and smaller ones, deleted, copied out, the unused ones removed.
  for (int t = 0; t < 300; t += 10) {
    CGeoTemplate templ;
    templ.SetName(CString::FromUtf8(std::to_string(t)));
    templ.AddElements(made(t, 20 - t % 13));
    road->SetNthTemplate(t, &templ);
  }
  road->DeleteNthTemplate(299);
  road->GetNthTemplate(7, &kept);
  for (int t = 0; t < 298; t += 2) road->AddTemplateApplication(CString::FromUtf8(std::to_string(t)), t, geodef_LeftSide);
  road->RemoveUnusedTemplates();
  ASSERT_EQ(road->NumberTemplates(), 149);
  CGeoRoad copy(*road), assigned;
  assigned = *road;
  road.reset();
  for (const CGeoRoad *r : {&copy, &assigned})
    for (int i = 0; i < r->NumberTemplates(); ++i) {
      const int t = 2 * i;
      SCOPED_TRACE(t);
      expect(r->Templates()[i], t, t % 10 == 0 ? 20 - t % 13 : 1 + t % 12);
    }
  expect(kept, 7, 1 + 7 % 12);
}

TEST(RoadApplications, CurbCount) {
  CGeoRoad road;
  EXPECT_EQ(road.NumberCurbFeatures(), 0);
  CGeoTemplate t = Named(u"T", 3);
  t.AddElement(Element(geotemp_Curb, 3, 0, 0));
  t.AddElement(Element(geotemp_Curb, 4, 0, 0));
  road.AddTemplate(&t);
  road.AddTemplateApplication(u"Missing", 0, geodef_LeftSide);
  EXPECT_EQ(road.NumberCurbFeatures(), 0);
  road.SetNthTemplateApplication(0, u"t", 0, geodef_LeftSide);
  EXPECT_EQ(road.NumberCurbFeatures(), 2);
}

TEST(RoadApplications, ReductionDropsWhatInterpolationGives) {
  CGeoRoad road;
  const CGeoTemplate a = Named(u"A", 3), b = Named(u"B", 4), c = Named(u"C", 5), odd = Named(u"Odd", 9);
  for (const CGeoTemplate *t : {&a, &b, &c, &odd}) road.AddTemplate(t);
  road.AddTemplateApplication(u"A", 0, geodef_LeftSide);
  road.AddTemplateApplication(u"B", 50, geodef_LeftSide); // halfway between 3 and 5: redundant
  road.AddTemplateApplication(u"C", 100, geodef_LeftSide);
  road.AddTemplateApplication(u"Odd", 20, geodef_RightSide);
  const std::vector<CGeoTemplateApplication> kept = road.ReduceTemplateApps();
  EXPECT_EQ(Stations(kept), (std::vector<double>{0, 100, 20}));
  EXPECT_EQ(Stations(road.LeftApplications()), (std::vector<double>{0, 100}));
  EXPECT_EQ(road.RightApplications().size(), 1u);

  // An application between others that is not their interpolation stays.
  road.AddTemplateApplication(u"Odd", 50, geodef_LeftSide);
  road.ReduceTemplateApps();
  EXPECT_EQ(Stations(road.LeftApplications()), (std::vector<double>{0, 50, 100}));

  // A point only the first has runs to the last's outline over the whole interval, so a middle
  // application without it is no interpolation of the two and stays; one with it where the
  // interpolation puts it (half way to the end of the last's 4 m edge) goes.
  CGeoRoad ditch;
  CGeoTemplate first = Named(u"First", 4), without = Named(u"Without", 4), with = Named(u"With", 4);
  first.AddElement(Element(geotemp_HorzVert, 1, -0.5, 0, u"Ditch"));
  with.AddElement(Element(geotemp_HorzVert, 0.5, -0.25, 0, u"Ditch"));
  for (const CGeoTemplate *t : {&first, &without, &with}) ditch.AddTemplate(t);
  ditch.AddTemplateApplication(u"First", 0, geodef_LeftSide);
  ditch.AddTemplateApplication(u"Without", 10, geodef_LeftSide);
  ditch.AddTemplateApplication(u"Without", 20, geodef_LeftSide);
  ditch.AddTemplateApplication(u"First", 0, geodef_RightSide);
  ditch.AddTemplateApplication(u"With", 10, geodef_RightSide);
  ditch.AddTemplateApplication(u"Without", 20, geodef_RightSide);
  ditch.ReduceTemplateApps();
  EXPECT_EQ(Stations(ditch.LeftApplications()), (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(Stations(ditch.RightApplications()), (std::vector<double>{0, 20}));

  // Templates named (exactly) by an application stay.
  road.SetNthTemplateApplication(2, u"c", 100, geodef_LeftSide);
  const std::vector<CGeoTemplate> templates = road.ReduceTemplates();
  ASSERT_EQ(templates.size(), 2u);
  EXPECT_EQ(road.NumberTemplates(), 2);
  EXPECT_EQ(road.Templates()[0].Name(), CString(u"A"));
  EXPECT_EQ(road.Templates()[1].Name(), CString(u"Odd"));
}

TEST(RoadApplications, SubgradeTemplates) {
  CGeoRoad road;
  roadfixtures::AddLine(road, 100, 0.0);
  road.AddVertical(georoad_VertPoint, 0, 0, 0, nullptr);
  EXPECT_EQ(road.SetSubgradeFeature(-0.3, 0, 0, 1, 1, 0, 0), 0); // no template yet
  CGeoTemplate lane;
  lane.SetName(u"Lane");
  lane.AddElement(Element(geotemp_SlopeAndWidth, -0.02, 4, 0, u"EOP"));
  lane.AddElement(Element(geotemp_SlopeAndWidth, -0.25, 2, 0, u"Toe"));
  road.AddTemplate(&lane);

  CGeoTemplate sub;
  ASSERT_EQ(road.CalcNewSubgradeTemplate(&sub, 0, -0.3, 0.0, 0, 0.0, geodef_RightSide), 1);
  EXPECT_EQ(sub.Name(), CString(u"Lane"));
  ASSERT_GE(sub.NumberElements(), 3);
  CString name;
  EXPECT_EQ(sub.GetElementType(0), geotemp_Step);
  sub.GetElementFeatureName(0, name);
  EXPECT_EQ(name, CString(u"vOffset"));
  EXPECT_EQ(sub.ElementVExtents(0), -0.3);
  // The level subgrade 0.3 m down meets the falling toe slope; beyond it, an unnamed 5 m.
  sub.GetElementFeatureName(1, name);
  EXPECT_EQ(name, CString(u"IP_R"));
  const double toe = 4 + (0.3 - 4 * std::tan(0.02)) / std::tan(0.25);
  EXPECT_NEAR(sub.ElementHOffsetCL(1), toe, 1e-9);
  const int last = sub.NumberElements() - 1;
  sub.GetElementFeatureName(last, name);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_NEAR(sub.ElementHExtents(last), 5, 1e-12);
  EXPECT_EQ(road.CalcNewSubgradeTemplate(&sub, 1, 0, 0, 0, 0, geodef_LeftSide), 0);

  // An application on both sides of a template used on both: the left gets a template of its
  // own and the application becomes a left one; a new right application keeps the template,
  // which (now used on the right only) is replaced by its subgrade.
  road.AddTemplateApplication(u"Lane", 0, geodef_BothSides);
  ASSERT_EQ(road.SetSubgradeFeature(-0.3, 0, 0, 1, 1, 0, 0), 1);
  ASSERT_EQ(road.NumberTemplates(), 2);
  EXPECT_EQ(road.Templates()[0].Name(), CString(u"Lane"));
  EXPECT_EQ(road.Templates()[0].GetElementType(0), geotemp_Step);
  EXPECT_EQ(road.Templates()[1].Name(), CString(u"LaneL"));
  ASSERT_EQ(road.NumberTemplateApplications(), 2);
  double station;
  geodef_RoadSide side;
  road.GetNthTemplateApplication(0, name, station, side, nullptr);
  EXPECT_EQ(name, CString(u"LaneL"));
  EXPECT_EQ(side, geodef_LeftSide);
  road.GetNthTemplateApplication(1, name, station, side, nullptr);
  EXPECT_EQ(name, CString(u"Lane"));
  EXPECT_EQ(side, geodef_RightSide);
}

} // namespace
