/*
 * Checks the in-memory model that imports fill and exports read: text, settings, points, datasets,
 * alignment parts, cross-sections, segments, surfaces and the CIEData that holds them together.
 * Objects are handed over as unique_ptr and then read back through the container by index, type or
 * name. A recurring rule is that a number or index out of range is answered with null, zero, false
 * or an empty value. Each test builds its own objects, and the one test that starts threads gives
 * each thread its own vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imex/CIEAlignment.h"
#include "imex/CIEData.h"
#include "imex/CVrxStringT.h"
#include "imex/TIESettings.h"

namespace {

TEST(ImexText, Utf8RoundTripAndNumbers) {
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, and "e" is one. The last character lies above U+FFFF: four bytes in UTF-8, a
  // surrogate pair in UTF-16.
  CVrxStringT s = CVrxStringT::FromUtf8("Stra\xC3\x9F" "e \xF0\x9F\x9A\xA7");
  EXPECT_EQ(u"Stra\u00DFe \U0001F6A7", s.str());
  EXPECT_EQ("Stra\xC3\x9F" "e \xF0\x9F\x9A\xA7", s.ToUtf8());
  EXPECT_TRUE(CVrxStringT(u"Novapoint Road 2.1").Contains(u"Novapoint"));
  EXPECT_EQ(-1, CVrxStringT(u"novapoint").Find(u"Novapoint")); // case-sensitive
  EXPECT_EQ(u"-12", IntToString(-12).str());
  EXPECT_EQ(u"0", IntToString(0).str());
}

TEST(ImexSettings, DataTypesAsASet) {
  TIESettings s;
  EXPECT_TRUE(s.IsEmpty());
  s.AddDataType(eIEDataLayers);
  EXPECT_TRUE(s.HasOnlyThisDataType(eIEDataLayers));
  s.AddDataType(eIEDataPoints);
  EXPECT_TRUE(s.HasDataType(eIEDataLayers));
  EXPECT_TRUE(s.HasDataType(eIEDataPoints));
  EXPECT_FALSE(s.HasOnlyThisDataType(eIEDataLayers));
  EXPECT_FALSE(s.HasDataType(eIEDataSurfaces));
  // Numbers outside 0..31 are neither taken nor found.
  s.AddDataType(32);
  s.AddDataType(-1);
  EXPECT_FALSE(s.HasDataType(32));
  EXPECT_FALSE(s.HasDataType(-1));
  s.RemoveDataType(eIEDataPoints);
  // Also shows that the refused 32 and -1 left no trace in the set.
  EXPECT_TRUE(s.HasOnlyThisDataType(eIEDataLayers));
  s.RemoveAllDataTypes();
  EXPECT_TRUE(s.IsEmpty());
  // An empty set must not pass for one that holds just type 0.
  EXPECT_FALSE(s.HasOnlyThisDataType(0));
}

// Design points are made by the million: many, freed and made again in any order and from two
// threads at once, each keeps its own values (no two share their memory).
TEST(ImexDesignPoint, ManyMadeAndFreedInAnyOrderKeepTheirValues) {
  // Every value follows from i, so a point overwritten by another gives itself away: point 7 has
  // north 7, east -7 and the name "7".
  const auto make = [](int i) {
    auto p = std::make_unique<CIEDesignPoint>(CIEStation(i, -i, 0.5 * i));
    p->SetName(IntToString(i));
    return p;
  };
  // Slot k must hold the point numbered base + k, so slot 5 with base 100000 has north 100005.
  // Freed slots are null and are skipped.
  const auto intact = [](const std::vector<std::unique_ptr<CIEDesignPoint>> &points, int base) {
    for (size_t k = 0; k < points.size(); ++k) {
      if (!points[k]) continue;
      const int i = base + static_cast<int>(k);
      if (points[k]->GetStation().GetNorth() != i || points[k]->GetStation().GetEast() != -i ||
          points[k]->GetName().str() != IntToString(i).str())
        return false;
    }
    return true;
  };
  std::vector<std::unique_ptr<CIEDesignPoint>> points;
  for (int i = 0; i < 30000; ++i) points.push_back(make(i));
  std::mt19937 rng(3);
  for (size_t k = 0; k < points.size(); k += 2) points[k].reset();
  std::vector<size_t> order(points.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  // Refills only the freed slots whose index divides by 3, that is 0, 6, 12 and so on, in shuffled
  // order. The new points thus mix with the 15000 odd ones that were never freed, while the other
  // even slots stay null.
  for (size_t k : order)
    if (!points[k] && k % 3 == 0) points[k] = make(static_cast<int>(k));
  EXPECT_TRUE(intact(points, 0));
  // Two threads make and free their own points at once.
  std::vector<std::unique_ptr<CIEDesignPoint>> a, b;
  const auto churn = [&](std::vector<std::unique_ptr<CIEDesignPoint>> &mine, int base) {
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 20000; ++i) mine.push_back(make(base + i));
      // The step grows with the round: all points are freed one by one, then every second, then
      // every third, and clear() frees what remains. This varies the order in which memory comes
      // back.
      for (size_t k = 0; k < mine.size(); k += 1 + round) mine[k].reset();
      mine.clear();
    }
    // The last batch is kept, so that there is something to check after the threads have ended.
    for (int i = 0; i < 20000; ++i) mine.push_back(make(base + i));
  };
  // std::thread copies its arguments, so std::ref is needed for the threads to fill a and b
  // themselves. The bases keep the numbers apart (0 to 29999, 100000 to 119999, 200000 to 219999),
  // so a point that strays between the vectors is noticed.
  std::thread ta(churn, std::ref(a), 100000), tb(churn, std::ref(b), 200000);
  ta.join();
  tb.join();
  EXPECT_TRUE(intact(a, 100000));
  EXPECT_TRUE(intact(b, 200000));
  // The points made before the threads started must have survived their work unchanged.
  EXPECT_TRUE(intact(points, 0));
}

TEST(ImexDataset, CountsByTypeStateAndExtras) {
  CIEDataset ds(u"design");
  ds.AddObject(std::make_unique<CIEDesignPoint>(CIEStation(1, 2, 3)));
  ds.AddObject(std::make_unique<CIEDesignPoint>(CIEStation(4, 5, 0, false), eIEObjOtherPoint));
  auto invalid = std::make_unique<CIEPolyLine>();
  invalid->SetValid(false);
  ds.AddObject(std::move(invalid));
  ds.AddCompositeLine(std::make_unique<CIEHorizontalAlignment>());
  ds.AddSurface(std::make_unique<CIESurface>(u"Top"));

  // Type -1 accepts every type. There are 3 plain objects, 2 of them valid; the composite line and
  // the surface count only when the two flags ask for them, which gives 3 and then 4.
  EXPECT_EQ(3, ds.GetNumberOfElements(-1, eIEStateAll, false, false));
  EXPECT_EQ(2, ds.GetNumberOfElements(-1, eIEStateValid, false, false));
  EXPECT_EQ(3, ds.GetNumberOfElements(-1, eIEStateValid, true, false));
  EXPECT_EQ(4, ds.GetNumberOfElements(-1, eIEStateValid, true, true));
  EXPECT_EQ(1, ds.GetNumberOfElements(eIEObjDesignPoint, eIEStateAll, false, false));
  EXPECT_EQ(0, ds.GetNumberOfElements(eIEObjPolyLine, eIEStateValid, false, false));
  // Only the three plain objects are reached by this index; the composite line and the surface do
  // not extend it.
  EXPECT_EQ(nullptr, ds.GetObjectAt(3));
  EXPECT_EQ(nullptr, ds.GetObjectAt(-1));
  const auto *p = dynamic_cast<const CIEDesignPoint *>(ds.GetObjectAt(1));
  ASSERT_NE(nullptr, p);
  EXPECT_FALSE(p->GetStation().HasElevation());
  // An elevation of 0 does not tell a missing height from a real zero, so HasElevation has to be
  // asked first.
  EXPECT_EQ(0, p->GetStation().GetElevation());
}

TEST(ImexParts, ListedByTypeWithTypedAccess) {
  CIEAlignmentPartsDictionary d;
  auto h = std::make_unique<CIEHorizontalAlignment>();
  h->SetName(u"Main");
  d.AddAlignmentPart(std::move(h));
  auto v = std::make_unique<CIEVerticalAlignment>();
  v->SetName(u"Design(Main)");
  d.AddAlignmentPart(std::move(v));
  d.AddAlignmentPart(std::make_unique<CIECrossSectionSet>());
  d.AddAlignmentPart(std::make_unique<CIECrossSectionSet>());

  EXPECT_EQ(1, d.GetNumberOfElements(eIEPartHorizontal));
  EXPECT_EQ(1, d.GetNumberOfElements(eIEPartVertical));
  EXPECT_EQ(2, d.GetNumberOfElements(eIEPartCrossSection));
  EXPECT_EQ(0, d.GetNumberOfElements(3));
  EXPECT_EQ(u"Main", d.GetHorizontalAlignmentAt(0)->GetName().str());
  EXPECT_EQ(u"Design(Main)", d.GetAlignmentPartAt(eIEPartVertical, 0)->GetName().str());
  // The index counts within one type: 1 is past the end for vertical alignments although the
  // dictionary holds four parts.
  EXPECT_EQ(nullptr, d.GetVerticalAlignmentAt(1));
  EXPECT_EQ(nullptr, d.GetAlignmentPartAt(7, 0));
  EXPECT_NE(nullptr, d.GetCrossSectionSetAt(1));
}

// A set keeps its sides in lists and its names and codes in one text buffer: each side reads back
// as added, however many come after it, and outside the set a side has nothing.
TEST(ImexCrossSectionSet, SidesAndTextsReadBackAsAdded) {
  CIECrossSectionSet set;
  const int32_t surface = set.AddText(u"Top"), edge = set.AddText(u"EP"), empty = set.AddText(u"");
  const int sections = 5000; // enough for the lists to grow several times
  // Sides come in left and right pairs that share a station through the integer division: i = 6
  // and i = 7 give L6 and R7, both at 30. Side i has i % 4 + 1 points, so L6 has three, coded
  // none, "EP" and empty.
  for (int i = 0; i < sections; ++i) {
    const std::u16string name = (i % 2 ? u"R" : u"L") + std::u16string(1, u'0' + i % 10);
    std::vector<CIECrossSectionPoint> points;
    for (int k = 0; k <= i % 4; ++k) points.push_back({k * 1.5, 100.0 + i, k == 1 ? edge : k == 2 ? empty : kIENoText});
    set.AddCrossSection(10.0 * (i / 2), i % 2 == 1, surface, set.AddText(name), points);
  }
  ASSERT_EQ(sections, set.GetNumberOfCrossSections());
  // Each four sides hold 1 + 2 + 3 + 4 = 10 points, so 5000 sides hold 12500. The formula is exact
  // only while the number of sections is a multiple of 4.
  EXPECT_EQ(size_t{(1 + 2 + 3 + 4) * sections / 4}, set.GetNumberOfPoints());
  // The first four cover each possible point count and were added before the lists grew; the
  // others lie in the middle and at the end.
  for (int i : {0, 1, 2, 3, 1234, sections - 1}) {
    SCOPED_TRACE(i);
    const CIECrossSection x = set.GetCrossSectionAt(i);
    EXPECT_EQ(10.0 * (i / 2), x.station);
    EXPECT_EQ(i % 2 == 1, x.rightSide);
    EXPECT_EQ(u"Top", x.name);
    EXPECT_EQ((i % 2 ? u"R" : u"L") + std::u16string(1, u'0' + i % 10), x.templateName);
    ASSERT_EQ(size_t(i % 4 + 1), x.points.size());
    for (size_t k = 0; k < x.points.size(); ++k) {
      EXPECT_EQ(k * 1.5, x.points[k].offset);
      EXPECT_EQ(100.0 + i, x.points[k].elevation);
      // A point without a code and one with an empty code read back alike.
      EXPECT_EQ(k == 1 ? u"EP" : u"", set.GetText(x.points[k].code));
    }
  }
  for (int outside : {-1, sections}) {
    const CIECrossSection x = set.GetCrossSectionAt(outside);
    EXPECT_TRUE(x.points.empty() && x.name.empty() && x.templateName.empty());
  }
  EXPECT_EQ(u"", set.GetText(kIENoText));
  EXPECT_EQ(u"", set.GetText(1 << 30));
  set.ReleaseSections();
  EXPECT_EQ(0, set.GetNumberOfCrossSections());
  EXPECT_EQ(0u, set.GetNumberOfPoints());
}

TEST(ImexSegments, NumberedValuesOutsideTheTableAreZero) {
  CIESpiral s;
  s.SetDataValue(CIESpiral::eSpiralType, CIESpiral::eClothoid);
  s.SetDataValue(8, 5);
  s.SetPosition(CIESpiral::eEnd, CIEPosition2D(10, 20));
  s.SetPosition(9, CIEPosition2D(1, 1));
  EXPECT_EQ(eIESegmentSpiral, s.GetKind());
  // Reading by plain number pins the values behind the names: eSpiralType is 7 and eClothoid is 1.
  EXPECT_EQ(1, s.GetDataValue(7));
  EXPECT_EQ(0, s.GetDataValue(8));
  EXPECT_EQ(0, s.GetDataValue(-1));
  EXPECT_TRUE(s.GetPosition(1).IsDefined());
  EXPECT_EQ(20, s.GetPosition(1).east);
  // A position inside the table that was never set is undefined, just like number 9, whose setting
  // was ignored.
  EXPECT_FALSE(s.GetPosition(0).IsDefined());
  EXPECT_FALSE(s.GetPosition(9).IsDefined());
}

TEST(ImexSurface, TrianglesMustNameThreeDifferentPositions) {
  CIESurface s(u"Top");
  for (int i = 0; i < 3; ++i) s.AddPosition(CIEPosition3D{double(i), 0, 1});
  // The three positions lie on one line, yet the triangle is taken: the check concerns the corner
  // numbers, not the area.
  EXPECT_TRUE(s.AddTriangle(0, 1, 2));
  EXPECT_FALSE(s.AddTriangle(0, 1, 3));
  EXPECT_FALSE(s.AddTriangle(0, 0, 2));
  // As a signed number this would be -1 and pass a plain "less than the count" test.
  EXPECT_FALSE(s.AddTriangle(0xFFFFFFFFu, 1, 2));
  EXPECT_EQ(1, s.GetNumberOfTriangles());
  EXPECT_EQ(2u, s.GetTriangleAt(0)->corner[2]);
  EXPECT_EQ(nullptr, s.GetTriangleAt(1));
  EXPECT_EQ(nullptr, s.GetPositionAt(3));
}

TEST(ImexData, DictionariesJobInfoAndDatasets) {
  TIESettings settings;
  settings.AddDataType(eIEDataPoints);
  CIEData data(settings);
  EXPECT_TRUE(data.GetSettings().HasOnlyThisDataType(eIEDataPoints));
  // These two dictionaries exist from the start, whereas the data dictionary and the localization
  // are null until attached, so callers must test for them.
  ASSERT_NE(nullptr, data.GetDrawDictionary());
  ASSERT_NE(nullptr, data.GetAlignmentPartsDictionary());
  EXPECT_EQ(nullptr, data.GetDataDictionary());
  EXPECT_EQ(nullptr, data.GetLocalization());
  EXPECT_EQ(nullptr, data.GetDatasetAt(0));
  data.AttachIEDataDictionary(std::make_unique<CIEDataDictionary>());
  data.AttachIELocalization(std::make_unique<CIELocalization>());
  EXPECT_NE(nullptr, data.GetDataDictionary());
  EXPECT_NE(nullptr, data.GetLocalization());

  TIEJobInfo info = data.GetCopyOfJobInfo();
  EXPECT_EQ(eIEDistMetre, info.GetDistUnits());
  EXPECT_EQ(eIEAngleDegrees, info.GetAngleUnits());
  info.SetDistUnits(eIEDistUSSurveyFoot);
  info.SetApplication(u"Novapoint");
  EXPECT_EQ(eIEDistMetre, data.GetCopyOfJobInfo().GetDistUnits()); // a copy
  // Changes to the job info take effect only once the copy is handed back.
  data.SetJobInfo(info);
  EXPECT_EQ(eIEDistUSSurveyFoot, data.GetCopyOfJobInfo().GetDistUnits());
  EXPECT_EQ(u"Novapoint", data.GetCopyOfJobInfo().GetApplication().str());

  auto layer = std::make_unique<CIELayer>(u"Kerb");
  layer->SetLineProperties(std::make_unique<CIEDrawProperties>(0x0000FF));
  data.GetDrawDictionary()->AddLayer(std::move(layer));
  const CIELayer *l = data.GetDrawDictionary()->FindLayer(u"Kerb");
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(0x0000FFu, l->GetDrawProperties(eIEDrawLine)->GetColor());
  // Only line properties were set, and asking for another kind gives null rather than a default.
  EXPECT_EQ(nullptr, l->GetDrawProperties(eIEDrawPoint));
  EXPECT_EQ(nullptr, data.GetDrawDictionary()->FindLayer(u"kerb"));
}

} // namespace
