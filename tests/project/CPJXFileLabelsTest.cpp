// Text labels of the project and the label query.
#include <gtest/gtest.h>

#include <memory>

#include "geometry/CTextLabelSegments.h"
#include "project/CPJXFile.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

std::vector<uint32_t> Found(const CPJXLabelSelection &s, int layer) {
  const CGeoQuadTreeSelection *sel = s[layer];
  std::vector<uint32_t> out(sel->GetIndices().begin(), sel->GetIndices().end());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CPJXFileLabels, AddingStrokesTheCutText) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 3, nullptr, nullptr);
  const CString longText(u'A', 70);
  const geo_nee at{100, 200, 5};
  ASSERT_EQ(p.AddLabel(longText, l, at, 2, 0.5, 0, 7), 0);
  EXPECT_EQ(Text(p.LabelText(l, 0)), std::u16string(64, u'A'));
  const CTextLabelSegments expected(CString(u'A', 64), at, 2, 0.5);
  ASSERT_EQ(p.LabelSegmentCount(l, 0), expected.SegmentCount());
  for (uint16_t i = 0; i < p.LabelSegmentCount(l, 0); ++i) {
    EXPECT_EQ(p.LabelSegmentX(l, 0, i), expected.Segments()[i].x);
    EXPECT_EQ(p.LabelSegmentY(l, 0, i), expected.Segments()[i].y);
    EXPECT_EQ(p.LabelSegmentType(l, 0, i), expected.Segments()[i].type);
  }
  EXPECT_EQ(p.LabelHeight(l, 0), 2);
  EXPECT_FLOAT_EQ(static_cast<float>(p.LabelRotation(l, 0)), 0.5f);
  // Nothing drawable: no strokes.
  ASSERT_EQ(p.AddLabel(u"  ?!", l, at, 2, 0, 0, 0), 1);
  EXPECT_EQ(p.LabelSegmentCount(l, 1), 0);
  EXPECT_EQ(p.LabelSegments(l, 1), nullptr);
  // Not in view until the host says so.
  EXPECT_EQ(p.LabelInView(l, 0), 0);
  EXPECT_EQ(p.LabelClip(l, 0)->inView, 255);
  p.SetLabelInView(l, 0, 1);
  EXPECT_EQ(p.LabelInView(l, 0), 1);
  // Colours.
  EXPECT_EQ(p.LabelColor(l, 0), p.LayerColor(l));
  p.LabelSetColorIdx(l, 0, 9);
  EXPECT_EQ(p.LabelColor(l, 0), p.GetColorPalette()[9]);
  p.LabelClearColor(l, 0);
  EXPECT_FALSE(p.LabelIsColorSet(l, 0));
  EXPECT_EQ(p.AddLabel(u"x", 5, at, 1, 0, 0, 0), 0xFFFF);
  EXPECT_EQ(p.NumberOfLabels(0xFFFE), 2);
}

// A project whose label records the test may look at.
struct LabelsPeek : CPJXFile {
  size_t Capacity(uint16_t l) { return LayerAt(l).labels.capacity(); }
};

// A layer's labels grow by a factor (20,000 labels enlarge the list a few dozen times at most,
// where steps of 100 would take 200); purging keeps the others in order.
TEST(CPJXFileLabels, GrowthByAFactorAndPurging) {
  LabelsPeek p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  int growths = 0;
  size_t capacity = p.Capacity(l);
  for (int i = 0; i < 101; ++i) {
    p.AddLabel(u"T", l, geo_nee{double(i), 0, 0}, 1, 0, 0, 0);
    growths += p.Capacity(l) != capacity;
    capacity = p.Capacity(l);
  }
  LabelsPeek many;
  const uint16_t m = many.CreateNewLayer(u"M", 0, nullptr, nullptr);
  for (int i = 0; i < 20000; ++i) {
    many.AddLabel(u"T", m, geo_nee{double(i), 0, 0}, 1, 0, 0, 0);
    growths += many.Capacity(m) != capacity;
    capacity = many.Capacity(m);
  }
  EXPECT_LE(growths, 40);
  p.SelectLabel(l, 50);
  p.SelectLabel(l, 50);
  p.SelectLabel(l, 60);
  EXPECT_EQ(p.TotalNumberSelectedLabels(), 2);
  p.DeleteLabel(l, 10);
  p.DeleteLabel(l, 50);
  EXPECT_EQ(p.NumberOfLabels(l), 101);
  p.PurgeDeletedLabels();
  ASSERT_EQ(p.NumberOfLabels(l), 99);
  EXPECT_EQ(p.LabelNEZ(l, 10).northing, 11);
  // The selection follows: label 50 is gone, 60 is now 58.
  const CPJXSelectionSet *s = p.Selection(pjxfile_CurrentSelection);
  ASSERT_EQ(s->NumberOfLabels(), 1);
  EXPECT_EQ(s->m_labelIndices[0], 58);
  // The quadtree holds exactly the remaining labels.
  CPJXLabelSelection query;
  p.QueryLabelsUpdate(yaqt::CRect(-1, 1000, 1, -1), &query, false);
  std::vector<uint32_t> all(99);
  for (uint32_t i = 0; i < 99; ++i) all[i] = i;
  EXPECT_EQ(Found(query, l), all);
  p.DeleteSelectedLabels();
  EXPECT_EQ(p.TotalNumberSelectedLabels(), 0);
  EXPECT_EQ(p.LabelFlags(l, 58), pjxfile_LabelDeleted);
  p.DeleteLabels(l, true);
  EXPECT_EQ(p.NumberOfLabels(l), 0);
}

TEST(CPJXFileLabels, CopyingFromLineworkAndProjects) {
  FakeLinework file;
  file.layers.resize(2);
  file.layers[0].name = u"Empty";
  file.layers[1].name = u"Curbs";
  file.layers[1].colorIdx = 4;
  file.layers[1].labels = {{u"K1", {1, 2, 0}, 1.5f, 0, 0, true, 8}, {u"gone", {1, 2, 0}, 1, 0, 0x2}, {u"K2", {3, 4, 0}}};
  CPJXFile p;
  p.CreateNewLayer(u"Other", 0, nullptr, nullptr);
  EXPECT_EQ(p.CopyLIXLabels(file, nullptr), 1);
  ASSERT_EQ(p.NumberOfLayers(), 2);
  EXPECT_EQ(Text(p.LayerName(1)), u"Curbs");
  EXPECT_EQ(p.LayerColorIdx(1), 4);
  ASSERT_EQ(p.NumberOfLabels(1), 2);
  EXPECT_EQ(Text(p.LabelText(1, 0)), u"K1");
  EXPECT_EQ(p.LabelFlags(1, 0), pjxfile_LabelColorSet);
  EXPECT_EQ(p.LabelColorIdx(1, 0), 8);
  EXPECT_EQ(p.LabelHeight(1, 0), 1.5);
  EXPECT_EQ(Text(p.LabelText(1, 1)), u"K2");

  // From another project: everything not deleted, or the selection; the source's marks go.
  CPJXFile q;
  q.CreateNewLayer(u"Curbs", 0, nullptr, nullptr);
  p.SelectLabel(1, 1);
  q.CopySelectedLabels(p, nullptr);
  ASSERT_EQ(q.NumberOfLabels(0), 1);
  EXPECT_EQ(Text(q.LabelText(0, 0)), u"K2");
  EXPECT_EQ(p.LabelFlags(1, 1) & pjxfile_LabelSelected, 0);
  EXPECT_EQ(p.TotalNumberSelectedLabels(), 1); // the source's list stays as it is
  p.DeleteLabel(1, 0);
  q.CopyLabels(p, nullptr);
  EXPECT_EQ(q.NumberOfLabels(0), 2);
  // A project copying its own labels doubles them.
  q.CopyLabels(q, nullptr);
  EXPECT_EQ(q.NumberOfLabels(0), 4);
}

TEST(CPJXFileLabels, MovingTheSelectionToAnotherLayer) {
  CPJXFile p;
  const uint16_t a = p.CreateNewLayer(u"A", 0, nullptr, nullptr);
  const uint16_t b = p.CreateNewLayer(u"B", 0, nullptr, nullptr);
  p.AddLabel(u"a0", a, geo_nee{0, 0, 0}, 1, 0, 0, 0);
  p.AddLabel(u"a1", a, geo_nee{0, 0, 0}, 1, 0, 0, 0);
  p.AddLabel(u"b0", b, geo_nee{0, 0, 0}, 1, 0, 0, 0);
  p.SelectLabel(a, 1);
  p.SelectLabel(b, 0);
  p.ChangeLayerSelectedLabels(b, nullptr);
  ASSERT_EQ(p.NumberOfLabels(a), 1);
  ASSERT_EQ(p.NumberOfLabels(b), 2);
  EXPECT_EQ(Text(p.LabelText(b, 1)), u"a1");
  // The label already on the target stays, its mark with it; the lists are empty.
  EXPECT_EQ(p.LabelFlags(b, 0) & pjxfile_LabelSelected, pjxfile_LabelSelected);
  EXPECT_EQ(p.TotalNumberSelectedLabels(), 0);
}

TEST(CPJXFileLabels, QueriesRefreshOnlyWhatChanged) {
  CPJXFile p;
  const uint16_t a = p.CreateNewLayer(u"A", 0, nullptr, nullptr);
  const uint16_t b = p.CreateNewLayer(u"B", 0, nullptr, nullptr);
  p.AddLabel(u"1", a, geo_nee{10, 10, 0}, 1, 0, 0, 0);
  p.AddLabel(u"2", a, geo_nee{50, 50, 0}, 1, 0, 0, 0);
  p.AddLabel(u"3", b, geo_nee{50, 50, 0}, 1, 0, 0, 0);
  CPJXLabelSelection query;
  EXPECT_FALSE(query.IsValid());
  const yaqt::CRect west(0, 20, 20, 0), east(40, 60, 60, 40);
  p.QueryLabelsUpdate(west, &query, false);
  ASSERT_EQ(query.GetNumLayers(), 2);
  EXPECT_TRUE(query.IsValid());
  EXPECT_EQ(Found(query, a), std::vector<uint32_t>{0});
  EXPECT_TRUE(Found(query, b).empty());
  // Nothing changed: a query of another window searches no layer again.
  p.QueryLabelsUpdate(east, &query, false);
  EXPECT_EQ(Found(query, a), std::vector<uint32_t>{0});
  // Forced, or with the layer changed, the layer is searched again.
  p.QueryLabelsUpdate(east, &query, true);
  EXPECT_EQ(Found(query, a), std::vector<uint32_t>{1});
  EXPECT_EQ(Found(query, b), std::vector<uint32_t>{0});
  p.AddLabel(u"4", b, geo_nee{55, 55, 0}, 1, 0, 0, 0);
  p.QueryLabelsUpdate(east, &query, false);
  EXPECT_EQ(Found(query, b), (std::vector<uint32_t>{0, 1}));
  // A new layer starts the selection anew, one per layer.
  p.CreateNewLayer(u"C", 0, nullptr, nullptr);
  EXPECT_FALSE(query.IsValid());
  p.QueryLabelsUpdate(west, &query, false);
  EXPECT_EQ(query.GetNumLayers(), 3);
  EXPECT_EQ(Found(query, a), std::vector<uint32_t>{0});
  // Copies own their per-layer selections.
  {
    CPJXLabelSelection copy(query);
    EXPECT_EQ(Found(copy, a), std::vector<uint32_t>{0});
  }
  EXPECT_EQ(Found(query, a), std::vector<uint32_t>{0});
}

// The host may delete its selection before the project, or the project first.
TEST(CPJXFileLabels, SelectionsAndProjectsOutliveEachOtherSafely) {
  auto p = std::make_unique<CPJXFile>();
  p->CreateNewLayer(u"A", 0, nullptr, nullptr);
  p->AddLabel(u"1", 0, geo_nee{10, 10, 0}, 1, 0, 0, 0);
  {
    CPJXLabelSelection gone;
    p->QueryLabelsUpdate(yaqt::CRect(0, 20, 20, 0), &gone, false);
  }
  p->CreateNewLayer(u"B", 0, nullptr, nullptr); // would mark the deleted selection
  auto kept = std::make_unique<CPJXLabelSelection>();
  p->QueryLabelsUpdate(yaqt::CRect(0, 20, 20, 0), kept.get(), false);
  p.reset();
  EXPECT_EQ(kept->GetNumLayers(), 2);
  kept.reset();
}

} // namespace
