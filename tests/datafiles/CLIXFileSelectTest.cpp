// The line-work file's selection, picking, and the copies from a project and another file.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "datafiles/CLIXFile.h"
#include "tests/TempFolder.h"
#include "tests/datafiles/LixFixtures.h"

namespace {

// Marks the polyline and all its segments as in view, as the host's drawing does.
void InView(CLIXFile &f, uint16_t l, uint16_t p) {
  f.SetPLineInView(l, p, 1);
  for (uint16_t v = 0; v < f.PLineVCount(l, p); ++v) f.SetPLineSegInView(l, p, v, 1);
}

TEST(CLIXSelection, SelectingAllVerticesButTheLastSelectsThePolyline) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  const uint16_t p = AddPolyline(f, l, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}});
  for (uint16_t v = 0; v < 3; ++v) f.SelectVertex(l, p, v);
  EXPECT_EQ(0, f.TotalNumberSelectedPLines());
  f.SelectVertex(l, p, 3);
  EXPECT_EQ(1, f.TotalNumberSelectedPLines());
  EXPECT_EQ(4, f.TotalNumberSelectedVertices());
  f.SelectVertex(l, p, 4); // the polyline is selected: nothing more
  EXPECT_EQ(4, f.TotalNumberSelectedVertices());
  f.DeselectVertex(l, p, 1);
  EXPECT_EQ((std::vector<uint16_t>{0, 2, 3}), f.Selection()->vertices);
  f.SetVertexFlag(l, p, 4, 0x0004);
  f.SetVertexFlag(l, p, 4, 0x0008);
  EXPECT_EQ(0x0008, f.PLineBulgeFlags(l, p, 4));
  f.ClearSelection();
  EXPECT_EQ(0, f.PLineFlags(l, p) & lixfile_PLineSelected);
  EXPECT_EQ(0, f.PLineBulgeFlags(l, p, 0));
}

TEST(CLIXSelection, PickingHonoursViewLayersAndToggles) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0), hidden = f.CreateNewLayer(u"h", 0);
  const uint16_t p = AddPolyline(f, l, {{0, -10, 0}, {0, 10, 0}});
  const uint16_t q = AddPolyline(f, hidden, {{0, -10, 0}, {0, 10, 0}});
  InView(f, hidden, q);
  f.SetLayerState(hidden, 0);
  geo_nee at{0, 0, 0};
  f.SelectVisiblePLine(at, 1);
  EXPECT_EQ(0, f.TotalNumberSelectedPLines()); // not in view, and the other layer is hidden
  InView(f, l, p);
  f.SelectVisiblePLine(at, 1); // the segment crosses the square
  EXPECT_EQ(1, f.TotalNumberSelectedPLines());
  f.SelectVisiblePLine(at, 1);
  EXPECT_EQ(0, f.TotalNumberSelectedPLines());
  // Near the end vertex, the segment that leads to it crosses the square first: its first
  // vertex is the one picked.
  geo_nee end{0, 10, 0};
  f.SelectVisibleVertex(end, 0.5);
  EXPECT_EQ((std::vector<uint16_t>{0}), f.Selection()->vertices);
}

TEST(CLIXSelection, AnArcIsPickedByItsSamplePoints) {
  CLIXFile f;
  const uint16_t l = f.CreateNewLayer(u"a", 0);
  // A half circle of radius 5 from (0, 0) to (0, 10) bulging north (turning left).
  const uint16_t p = AddPolyline(f, l, {{0, 0, -1.0}, {0, 10, 0}});
  InView(f, l, p);
  // The square about the arc's middle, away from both ends and from the chord.
  geo_nee top{5, 5, 0}, bottom{-5, 5, 0};
  f.SelectVisiblePLine(top, 0.5);
  f.SelectVisiblePLine(bottom, 0.5);
  EXPECT_EQ(1, f.TotalNumberSelectedPLines());
  // A square about the chord's middle meets neither the arc nor a vertex.
  f.ClearSelection();
  geo_nee middle{0, 5, 0};
  f.SelectVisiblePLine(middle, 0.5);
  EXPECT_EQ(0, f.TotalNumberSelectedPLines());
}

TEST(CLIXSelection, HidingTheSelectedLayers) {
  CLIXFile f;
  FillRichFile(f);
  f.SelectAllVisible(nullptr);
  EXPECT_EQ(f.NumberOfPLines(0), f.TotalNumberSelectedPLines()); // layer 1 is hidden
  f.HideSelectedLayers();
  EXPECT_EQ(0, f.LayerState(0) & lixfile_LayerVisible);
  EXPECT_EQ(1, f.NumberOfVisibleLayers());
  EXPECT_EQ(0, f.TotalNumberSelectedPLines());
}

FakeProject ProjectWithArcs() {
  FakeProject pj;
  FakeProject::Layer roads{u"Roads", 4, {}, {}};
  FakeProject::PLine deleted;
  deleted.flags = 0x0002;
  deleted.vertices = {{{0, 0, 0}, 0, 0}, {{0, 1, 0}, 0, 0}};
  FakeProject::PLine open;
  open.flags = 0x0014;
  open.vertices = {{{100, 200, 1}, 0.5, 0x10}, {{100, 220, 2}, -0.25, 0x10}, {{120, 230, 3}, 0, 0x10}};
  FakeProject::PLine closed;
  closed.flags = 0x0001;
  closed.colorSet = true;
  closed.color = 99;
  closed.vertices = {{{0, 0, 0}, 0, 0}, {{0, 10, 0}, 0, 0}, {{10, 10, 0}, 1.0, 0}};
  roads.plines = {deleted, open, closed};
  FakeProject::Label label;
  label.text = u"Road A";
  label.p = geo_nee{50, 60, 0};
  label.height = 2;
  label.colorSet = true;
  label.color = 8;
  label.segments = {{60, 50, 0}, {61, 52, 1}};
  roads.labels = {label};
  pj.layers = {FakeProject::Layer{u"Empty", 2, {}, {}}, roads};
  return pj;
}

TEST(CLIXCopy, ProjectPolylinesWithArcsSurviveTheFile) {
  FakeProject pj = ProjectWithArcs();
  CLIXFile f;
  ASSERT_EQ(1, f.CopyPJXPLines(pj, nullptr, 0xFFFF, 0xFFFE));
  ASSERT_EQ(1, f.NumberOfLayers()); // the empty project layer is not made
  EXPECT_EQ(std::u16string(u"Roads"), f.LayerName(0));
  EXPECT_EQ(4, f.LayerColorIdx(0));
  ASSERT_EQ(2, f.NumberOfPLines(0)); // the live ones, wherever they stand
  EXPECT_EQ(0x0014, f.PLineFlags(0, 0));
  EXPECT_EQ(lixfile_PLineClosed | lixfile_ColorSet, f.PLineFlags(0, 1));
  EXPECT_EQ(99, f.PLineColorIdx(0, 1));
  EXPECT_TRUE(std::isinf(f.PLineBulgeRadius(0, 0, 2))); // the project's straight radius
  EXPECT_EQ(0, f.PLineBulgeFlags(0, 0, 0));

  TempFolder folder;
  lixfile_Error e = lixfile_NoError;
  ASSERT_EQ(1, f.Write(folder.WideFile("p.lix").c_str(), &e));
  CLIXFile back;
  ASSERT_EQ(1, back.Read(folder.WideFile("p.lix").c_str(), &e));
  const FakeProject::Layer &roads = pj.layers[1];
  for (uint16_t p = 0; p < 2; ++p) {
    const FakeProject::PLine &src = roads.plines[p + 1];
    EXPECT_EQ(src.flags & 0x0007, back.PLineFlags(0, p) & 0x0007);
    ASSERT_EQ(src.vertices.size(), back.PLineVCount(0, p));
    for (uint16_t v = 0; v < src.vertices.size(); ++v) {
      SCOPED_TRACE(testing::Message() << p << "/" << v);
      EXPECT_NEAR(src.vertices[v].p.northing, back.PLineNEZ(0, p, v).northing, 1e-4);
      EXPECT_NEAR(src.vertices[v].p.easting, back.PLineNEZ(0, p, v).easting, 1e-4);
      EXPECT_NEAR(src.vertices[v].p.elevation, back.PLineNEZ(0, p, v).elevation, 1e-5);
      EXPECT_NEAR(src.vertices[v].bulge, back.PLineBulge(0, p, v), 1e-6);
      EXPECT_NEAR(pj.PLineBulgeAngle(1, p + 1, v), back.PLineBulgeAngle(0, p, v), 1e-6);
      if (src.vertices[v].bulge != 0) {
        EXPECT_NEAR(pj.PLineBulgeRadius(1, p + 1, v), back.PLineBulgeRadius(0, p, v), 1e-4);
      }
    }
  }
}

TEST(CLIXCopy, SelectedPolylinesAndLabelsFromTheProject) {
  FakeProject pj = ProjectWithArcs();
  pj.selectedPLines = {{1, 2}};
  pj.selectedLabels = {{1, 0}};
  CLIXFile f;
  f.CreateNewLayer(u"Roads", 11);
  f.CopyEmptyLayers(pj);
  ASSERT_EQ(2, f.NumberOfLayers());
  EXPECT_EQ(std::u16string(u"Empty"), f.LayerName(1));
  f.CopySelectedPLines(pj, nullptr);
  ASSERT_EQ(1, f.NumberOfPLines(0));
  EXPECT_EQ(11, f.LayerColorIdx(0)); // the existing layer keeps its colour
  EXPECT_NEAR(1.0, f.PLineBulge(0, 0, 2), 1e-6);
  f.CopySelectedLabels(pj, nullptr);
  ASSERT_EQ(1, f.NumberOfLabels(0));
  EXPECT_EQ(std::u16string(u"Road A"), f.LabelText(0, 0));
  EXPECT_EQ(lixfile_ColorSet, f.LabelFlags(0, 0));
  EXPECT_EQ(8, f.LabelColorIdx(0, 0));
  ASSERT_EQ(2, f.LabelSegmentCount(0, 0)); // the project's own strokes
  EXPECT_EQ(61.0, f.LabelSegmentX(0, 0, 1));
  f.CopyPJXLabels(pj, nullptr, 1, 0xFFFE);
  EXPECT_EQ(1, f.NumberOfLabels(1));
}

TEST(CLIXCopy, NoRoomForTheTargetLayerSkipsTheItems) {
  FakeProject pj = ProjectWithArcs();
  pj.selectedPLines = {{1, 1}};
  pj.selectedLabels = {{1, 0}};
  CLIXFile f;
  for (int i = 0; i < 400; ++i) f.CreateNewLayer(CString(u"L" + std::u16string(1, char16_t(0x100 + i))), 0);
  EXPECT_EQ(1, f.CopyPJXPLines(pj, nullptr, 0xFFFF, 0xFFFE));
  EXPECT_EQ(1, f.CopySelectedPLines(pj, nullptr));
  EXPECT_EQ(1, f.CopySelectedLabels(pj, nullptr));
  EXPECT_EQ(1, f.CopyPJXLabels(pj, nullptr, 0xFFFF, 0xFFFE));
  EXPECT_EQ(0u, f.TotalPLines32());
  EXPECT_EQ(0u, f.TotalLabels32());
}

TEST(CLIXCopy, FromAnotherFileAndWhole) {
  CLIXFile a;
  FillRichFile(a);
  a.SelectPLine(0, 1);
  a.SelectVertex(0, 0, 1);
  CLIXFile b;
  b.CopySelectedPLines(a, nullptr);
  ASSERT_EQ(1, b.NumberOfLayers());
  EXPECT_EQ(std::u16string(u"Kerbs"), b.LayerName(0));
  ASSERT_EQ(1, b.NumberOfPLines(0));
  EXPECT_EQ(lixfile_PLineClosed, b.PLineFlags(0, 0));
  EXPECT_EQ(a.PLineBulge(0, 1, 2), b.PLineBulge(0, 0, 2));

  CLIXFile c;
  c = a;
  EXPECT_EQ(a.NumberOfLayers(), c.NumberOfLayers());
  EXPECT_EQ(a.TotalNumberOfVertices(), c.TotalNumberOfVertices());
  EXPECT_EQ(1, c.TotalNumberSelectedPLines());
  EXPECT_EQ(0, c.TotalNumberSelectedVertices());
  EXPECT_EQ(0, c.PLineBulgeFlags(0, 0, 1));
  EXPECT_EQ(a.LabelSegmentCount(0, 0), c.LabelSegmentCount(0, 0));
  EXPECT_EQ(1, c.IsModified());
  // Deep: editing the copy leaves the original alone.
  c.DeletePLine(0, 0);
  EXPECT_EQ(3, c.NumberOfPLines(0));
  EXPECT_EQ(4, a.NumberOfPLines(0));
  // Into itself: the copy lands in the same layer, after the polylines it was copied from.
  a.CopySelectedPLines(a, nullptr);
  ASSERT_EQ(5, a.NumberOfPLines(0));
  EXPECT_EQ(a.PLineBulge(0, 1, 2), a.PLineBulge(0, 4, 2));
}

} // namespace
