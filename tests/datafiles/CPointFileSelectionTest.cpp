// The point file's selection and its copies from another point file, from a project (through a
// small stand-in of the project's points) and of a whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CPointFileTestSupport.h"
#include "FileBytes.h"
#include "datafiles/CPointFile.h"
#include "datafiles/CPointFileProject.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPoint.h"

namespace {

// Returns AddPoint's own result, which other tests here expect to be 1 on success and 0 for a
// layer that does not exist. Every point gets elevation 1.0, the number a later lift of 2.5 does
// not depend on, since that test uses project points.
int AddSelectable(CPointFile &f, uint16_t l, double n, double e, int32_t number = pnxfile_NoNumber, const char16_t *desc = u"") {
  CGeoPoint point(n, e, 1.0);
  return f.AddPoint(number, CString(desc), point, l, pnxfile_PointNEZ | pnxfile_PointAttribute, 1000, 0);
}

// Keeps the point indices in selection order and drops their layers, so points with the same index
// in two layers look alike. A test using it must give the points it wants to tell apart different
// indices.
std::vector<uint32_t> SelectedPoints(const CPointFile &f) {
  std::vector<uint32_t> points;
  for (INT_PTR i = 0; i < f.Selection()->points.GetSize(); ++i) points.push_back(f.Selection()->points[i]);
  return points;
}

// A project's layers and points as the copies read them.
class FakeProject : public CPointFileProject {
public:
  struct Point {
    geo_nee position;
    uint32_t flags;
    std::u16string name, code;
    int colour; // -1: none of its own
  };
  struct Layer {
    std::u16string name;
    uint8_t colour;
    uint16_t state;
    std::u16string nextName, lastDescriptor;
    std::vector<Point> points;
  };
  std::vector<Layer> layers;
  // Pairs of layer and point index. Their order is the order in which a copy meets the points, so
  // it matters to the expected results.
  std::vector<std::pair<uint16_t, uint32_t>> selection;

  uint16_t NumberOfLayers() const override { return static_cast<uint16_t>(layers.size()); }
  // The pointer leads into the layer's own string, so it holds only while the project lives and
  // that string and the layers vector stay unchanged. The other text getters work the same way.
  const WCHAR *LayerName(uint16_t l) const override { return layers[l].name.c_str(); }
  uint8_t LayerColorIdx(uint16_t l) const override { return layers[l].colour; }
  uint16_t LayerState(uint16_t l) const override { return layers[l].state; }
  const WCHAR *NextPtName(uint16_t l) const override { return layers[l].nextName.c_str(); }
  const WCHAR *LastPtDescriptor(uint16_t l) const override { return layers[l].lastDescriptor.c_str(); }
  // Row r is the layer index plus r, so a copied symbol shows which project layer it came from:
  // row 3 of layer 0 is 3, row 3 of layer 2 would be 5.
  void LayerSymbol(uint16_t l, uint16_t rows[16]) const override {
    for (int r = 0; r < 16; ++r) rows[r] = static_cast<uint16_t>(l + r);
  }
  // A nonzero all also counts deleted points. In the sample project layer 0 gives 4 with it and 3
  // without, and all layers together give 5 and 4. An index past the last layer matches nothing
  // and gives 0.
  uint32_t NumberOfPoints(uint16_t l, int all) const override {
    uint32_t n = 0;
    for (size_t i = 0; i < layers.size(); ++i)
      if (l == pnxfile_AllLayers || l == i)
        for (const Point &p : layers[i].points) n += (all || !(p.flags & pnxfile_PointDeleted)) ? 1 : 0;
    return n;
  }
  const geo_nee &PointNEZ(uint16_t l, uint32_t p) const override { return layers[l].points[p].position; }
  uint32_t PointFlags(uint16_t l, uint32_t p) const override { return layers[l].points[p].flags; }
  // The low part is the point's index, so a copied creation time tells which source point was
  // read. The layer is ignored.
  FILETIME PointCreationTime(uint16_t, uint32_t p) const override { return FILETIME{p, 7}; }
  bool PointIsColorSet(uint16_t l, uint32_t p) const override { return layers[l].points[p].colour >= 0; }
  // The clamp gives 0 for a point without a colour. A bare cast of -1 would give 255, which looks
  // like a real index.
  uint8_t PointColorIdx(uint16_t l, uint32_t p) const override {
    return static_cast<uint8_t>(std::max(0, layers[l].points[p].colour));
  }
  const WCHAR *PointName(uint16_t l, uint32_t p) const override { return layers[l].points[p].name.c_str(); }
  // A point without a code gives null, not an empty string, so the copies are also run with a null
  // description. PointName gives an empty string in the same case.
  const WCHAR *PointCodeText(uint16_t l, uint32_t p) const override {
    return layers[l].points[p].code.empty() ? nullptr : layers[l].points[p].code.c_str();
  }
  uint32_t SelectedPointCount() const override { return static_cast<uint32_t>(selection.size()); }
  // There is no bounds check: i must be below SelectedPointCount, and the stored pair must name an
  // existing point.
  void SelectedPoint(uint32_t i, uint16_t &l, uint32_t &p) const override {
    l = selection[i].first;
    p = selection[i].second;
  }
};

// Each point stands for one case of the copies: a plain one, a deleted one, one carried over, one
// with a colour but no name, and one whose name is not a number. The middle layer has no points.
// Tests rely on these positions, so add new cases at the end.
FakeProject SampleProject() {
  FakeProject project;
  project.layers.push_back({u"Survey", 5, 0x0018, u"P20", u"fence", {}});
  // This reference points into the layers vector and may dangle once another layer is pushed, so
  // all of Survey's points go in before the next layer is added.
  auto &pts = project.layers.back().points;
  pts.push_back({{10, 20, 1}, 0x0001, u"17", u"Kerb", -1});
  pts.push_back({{11, 21, 1}, 0x0021, u"18", u"", -1});  // deleted
  pts.push_back({{12, 22, 1}, 0x0011, u"19", u"", -1});  // carried over from a point file
  pts.push_back({{13, 23, 1}, 0x0041, u"", u"kerb", 9}); // own colour, no name
  project.layers.push_back({u"Empty", 6, 0x0001, u"", u"", {}});
  project.layers.push_back({u"Design", 7, 0x0001, u"100", u"", {}});
  project.layers.back().points.push_back({{50, 60, 2}, 0x0001, u"X9", u"", -1});
  return project;
}

TEST(CPointFileSelectionTest, PickingByPolygonAndAroundAPoint) {
  CPointFile f;
  f.CreateNewLayer(CString(u"A"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  f.CreateNewLayer(CString(u"Hidden"), 1, pnxfile_NoNumber, nullptr, 0);
  AddSelectable(f, 0, 0, 0);
  AddSelectable(f, 0, 5, 5);
  AddSelectable(f, 0, 6, 6);
  AddSelectable(f, 1, 5, 5);
  f.DeletePoint(0, 2);

  // About 0.14 from the point at 5, 5, well within the radius of 0.5. The hidden layer's point
  // lies at the same spot but has index 0, so picking it by mistake would show up.
  geo_nee at{5.1, 4.9, 0};
  f.SelectVisiblePoint(at, 0.5);
  EXPECT_EQ(std::vector<uint32_t>{1}, SelectedPoints(f)); // not the hidden layer's point
  EXPECT_NE(0u, f.PointFlags(0, 1) & pnxfile_PointSelected);
  f.SelectVisiblePoint(at, 0.5); // a selected point is deselected
  EXPECT_TRUE(SelectedPoints(f).empty());
  EXPECT_EQ(0u, f.PointFlags(0, 1) & pnxfile_PointSelected);
  geo_nee deleted{6, 6, 0};
  // The search is centred right on the deleted point, and the nearest other point is about 1.41
  // away, so an empty selection can only mean that deleted points are passed over.
  f.SelectVisiblePoint(deleted, 0.1);
  EXPECT_TRUE(SelectedPoints(f).empty());

  // A triangle around the first two points; without toggling, selected points stay selected.
  const geo_nee triangle[3] = {{-1, -1, 0}, {-1, 20, 0}, {20, -1, 0}};
  // The long side runs where northing plus easting is 19. The deleted point has the sum 12 and the
  // hidden layer's point 10, so both lie inside and are left out for their state, not their place.
  f.SelectVisiblePointsWithinPoly(triangle, 3, 0, 0);
  EXPECT_EQ((std::vector<uint32_t>{0, 1}), SelectedPoints(f));
  f.SelectVisiblePointsWithinPoly(triangle, 3, 0, 0);
  EXPECT_EQ((std::vector<uint32_t>{0, 1}), SelectedPoints(f));
  f.DeselectPoint(0, 0);
  EXPECT_EQ(std::vector<uint32_t>{1}, SelectedPoints(f));
  EXPECT_EQ(0u, f.PointFlags(0, 0) & pnxfile_PointSelected);
}

TEST(CPointFileSelectionTest, SelectAllDeleteAndHide) {
  CPointFile f;
  f.CreateNewLayer(CString(u"A"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  f.CreateNewLayer(CString(u"Numbered"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerAutoNumber); // hidden
  f.CreateNewLayer(CString(u"Off"), 1, pnxfile_NoNumber, nullptr, 0);
  for (int i = 0; i < 3; ++i) AddSelectable(f, 0, i, i);
  AddSelectable(f, 1, 9, 9);
  AddSelectable(f, 2, 9, 9);
  f.DeletePoint(0, 0);

  // A has three points less the deleted one, which gives 2, and the numbered layer adds 1 although
  // it is hidden. The third layer has neither flag, so its point stays out.
  f.SelectAllVisible(nullptr);
  EXPECT_EQ(3u, f.TotalNumberSelectedPoints()); // A's undeleted points and the numbered layer's
  EXPECT_EQ(0u, f.PointFlags(2, 0) & pnxfile_PointSelected);
  f.SelectAllVisible(nullptr); // again: the same selection, no stale flags
  EXPECT_EQ(3u, f.TotalNumberSelectedPoints());

  f.ClearSelection();
  f.SelectPoint(0, 1);
  f.SelectPoint(0, 1); // already selected: nothing
  f.SelectPoint(0, 7); // no such point: nothing
  EXPECT_EQ(1u, f.TotalNumberSelectedPoints());
  // Deleting only marks the point and empties the selection. The point keeps its index until the
  // purge, so its flags can still be read at 1.
  f.DeleteSelectedPoints();
  EXPECT_EQ(0u, f.TotalNumberSelectedPoints());
  EXPECT_EQ(pnxfile_PointDeleted, f.PointFlags(0, 1) & (pnxfile_PointDeleted | pnxfile_PointSelected));
  // Points 0 and 1 are both marked by now, so the purge leaves only the old point 2, which moves
  // to index 0. The sorted list must then name it by that new index.
  f.PurgeDeletedPoints();
  ASSERT_EQ(1u, f.NumberOfPoints(0, 1));
  EXPECT_EQ(2, f.PointNEZ(0, 0).northing);
  ASSERT_EQ(1, f.SortedList()->GetSize());
  EXPECT_EQ(0u, f.SortedList()->CallerPointIndex(0));

  f.SelectPoint(0, 0);
  // Hiding also deselects the layer's points and takes them off the sorted list, so no selected or
  // listed point is left on a hidden layer.
  f.HideSelectedLayers();
  EXPECT_EQ(0, f.LayerState(0) & pnxfile_LayerVisible);
  EXPECT_EQ(0u, f.PointFlags(0, 0) & pnxfile_PointSelected);
  EXPECT_EQ(0, f.SortedList()->GetSize());
}

TEST(CPointFileSelectionTest, CopySelectedPointsFromAnotherFile) {
  CPointFile other;
  other.CreateNewLayer(CString(u"Survey"), 4, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  AddSelectable(other, 0, 1, 1, 100, u"Kerb");
  AddSelectable(other, 0, 2, 2, pnxfile_NoNumber, u"KERB");
  AddSelectable(other, 0, 3, 3, 7, u"");
  // Point 2 is selected before point 0 on purpose: the copy follows the selection's order, so
  // number 7 arrives at index 0 and number 100 at index 1.
  other.SelectPoint(0, 2);
  other.SelectPoint(0, 0);

  CPointFile f;
  f.CreateNewLayer(CString(u"Mine"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  // The points go to a new layer with the source layer's name and colour, after the existing one,
  // and not into the layer already there.
  ASSERT_EQ(1, f.CopySelectedPoints(other, nullptr));
  ASSERT_EQ(2, f.NumberOfLayers());
  EXPECT_EQ(std::u16string(u"Survey"), std::u16string(f.LayerName(1)));
  EXPECT_EQ(4, f.LayerColorIdx(1));
  ASSERT_EQ(2u, f.NumberOfPoints(1, 1));
  EXPECT_EQ(7, f.PointNumber(1, 0));
  EXPECT_EQ(100, f.PointNumber(1, 1));
  EXPECT_EQ(100, f.LastPtNumber(1));
  EXPECT_EQ(101, f.NextPtNumber(1));
  EXPECT_EQ(std::u16string(u"Kerb"), std::u16string(f.PointDescription(1, 1)));
  EXPECT_EQ(0u, f.PointFlags(1, 0) & pnxfile_PointSelected);
  EXPECT_EQ(255, f.PointClip(1, 0)->inView);
  EXPECT_EQ(2, f.SortedList()->GetSize());
  EXPECT_TRUE(f.IsModified());
  EXPECT_EQ(2u, other.TotalNumberSelectedPoints()); // the source keeps its selection
}

TEST(CPointFileSelectionTest, CopyPJXPointsSkipsDeletedAndCarriedOverPoints) {
  FakeProject project = SampleProject();
  CPointFile f;
  // Three of the project's five points are added, so 0, 1 and 2 done out of 5 give 0, 20 and 40.
  // Skipped points still count in the total.
  PointFileRecordingProgress progress;
  ASSERT_EQ(1, f.CopyPJXPoints(project, &progress, pnxfile_AllLayers, 0));
  ASSERT_EQ(2, f.NumberOfLayers()); // a layer without points is not copied
  EXPECT_EQ(std::u16string(u"Survey"), std::u16string(f.LayerName(0)));
  // The source layer's state 0x0018 is kept, and the copy adds the bits 0x0003 to it.
  EXPECT_EQ(0x0003 | 0x0018, f.LayerState(0));
  EXPECT_EQ(5, f.LayerColorIdx(0));
  EXPECT_EQ(uint16_t(3), f.Symbol(0)[3]);
  ASSERT_EQ(2u, f.NumberOfPoints(0, 1));
  EXPECT_EQ(17, f.PointNumber(0, 0));
  EXPECT_EQ(pnxfile_PointNEZ | pnxfile_PointAttribute, f.PointFlags(0, 0));
  EXPECT_EQ(std::u16string(u"Kerb"), std::u16string(f.PointDescription(0, 0)));
  // An empty name gives no number at all, unlike the name X9 below, which gives 0. The two cases
  // must stay apart.
  EXPECT_EQ(pnxfile_NoNumber, f.PointNumber(0, 1));
  EXPECT_TRUE(f.PointIsColorSet(0, 1));
  EXPECT_EQ(9, f.PointColorIdx(0, 1));
  EXPECT_EQ(f.PointDescription(0, 0), f.PointDescription(0, 1)); // "kerb" shares the pool entry
  EXPECT_EQ(0.0, f.PointSecondElevation(0, 0));
  EXPECT_EQ(13, f.PointNEZ(0, 1).northing);
  EXPECT_EQ(0, f.PointNumber(1, 0)); // a name that is not a number becomes 0
  // The second copied point has no number and leaves the next number as the first one set it.
  EXPECT_EQ(18, f.NextPtNumber(0)); // after 17
  // Progress before each point added, out of all the project's points (5).
  EXPECT_EQ((std::vector<int>{0, 20, 40}), progress.positions);
  EXPECT_EQ(3, f.SortedList()->GetSize());

  // With the deleted points, from one layer only.
  CPointFile g;
  // Asking for deleted points brings in 18 but not 19, as a carried-over point is skipped either
  // way. That leaves 17, 18 and the unnamed point.
  ASSERT_EQ(1, g.CopyPJXPoints(project, nullptr, 0, 1));
  ASSERT_EQ(1, g.NumberOfLayers());
  EXPECT_EQ(3u, g.NumberOfPoints(0, 1));
  EXPECT_EQ(18, g.PointNumber(0, 1));

  // The project's points start with second elevation 0, which a transformation moves along on a
  // layer that asks for it.
  f.SetLayerState(0, f.LayerState(0) | pnxfile_LayerSecondElevation);
  f.SelectPoint(0, 0);
  CGeo7PTrans up(0.0, 0.0, 2.5);
  f.TransformSelected(up, nullptr);
  EXPECT_EQ(2.5, f.PointSecondElevation(0, 0));
  EXPECT_EQ(3.5, f.PointNEZ(0, 0).elevation);
}

TEST(CPointFileSelectionTest, CopySelectedProjectPointsAndEmptyLayers) {
  FakeProject project = SampleProject();
  // The layers alternate, yet each gets a single new layer: points 3 and 0 of Survey end up
  // together, in that order.
  project.selection = {{0, 3}, {2, 0}, {0, 0}};
  CPointFile f;
  ASSERT_EQ(1, f.CopySelectedPoints(project, nullptr));
  ASSERT_EQ(2, f.NumberOfLayers());
  // Unlike CopyPJXPoints, this copy does not take over the source layer's state 0x0018, nor, as
  // checked below, the point's own colour 9.
  EXPECT_EQ(pnxfile_LayerVisible, f.LayerState(0));
  ASSERT_EQ(2u, f.NumberOfPoints(0, 1));
  EXPECT_EQ(pnxfile_PointNEZ | pnxfile_PointAttribute, f.PointFlags(0, 0)); // selected cleared
  EXPECT_EQ(0, f.PointColorIdx(0, 0));
  EXPECT_EQ(17, f.PointNumber(0, 1));
  // The low part 3 shows that index 0 holds the project's point 3.
  EXPECT_EQ(Ticks(FILETIME{3, 7}), Ticks(f.PointCreationTime(0, 0)));

  CPointFile g;
  // This layer has the name of one of the project's three. Only Survey and Empty are added, which
  // makes three layers and not four.
  g.CreateNewLayer(CString(u"Design"), 1, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  g.CopyEmptyLayers(project);
  ASSERT_EQ(3, g.NumberOfLayers());
  EXPECT_EQ(std::u16string(u"Survey"), std::u16string(g.LayerName(1)));
  EXPECT_EQ(0, g.NextPtNumber(1)); // "P20" is not a number: 0
  EXPECT_EQ(0x0018 | pnxfile_LayerAutoNumber, g.LayerState(1));
  EXPECT_EQ(std::u16string(u"fence"), std::u16string(g.LastPtDescriptor(1)));
  EXPECT_EQ(uint16_t(5), g.Symbol(1)[5]);
  EXPECT_EQ(0u, g.TotalNumberOfPoints());
}

TEST(CPointFileSelectionTest, CopiesSkipPointsWhenNoLayerCanBeMade) {
  FakeProject project = SampleProject();
  project.selection = {{0, 0}};
  CPointFile f;
  // The file is filled to its limit with names that match no project layer, so a copy can neither
  // reuse a layer nor create one.
  for (int i = 0; i < pnxfile_MaxLayers; ++i)
    f.CreateNewLayer(CString(u"L") + CString(std::u16string(1, char16_t(u'a' + i % 26))), 1, pnxfile_NoNumber,
                     nullptr, pnxfile_LayerVisible);
  // The result is 1 although no point was copied, so a caller cannot take it as proof that points
  // arrived.
  EXPECT_EQ(1, f.CopyPJXPoints(project, nullptr, pnxfile_AllLayers, 1));
  EXPECT_EQ(1, f.CopySelectedPoints(project, nullptr));
  f.CopyEmptyLayers(project);
  EXPECT_EQ(pnxfile_MaxLayers, f.NumberOfLayers());
  EXPECT_EQ(0u, f.TotalNumberOfPoints());
}

TEST(CPointFileSelectionTest, AssignmentCopiesDeeply) {
  CPointFile f;
  f.SetName(CString(u"Source"));
  f.CreateNewLayer(CString(u"A"), 2, 5, u"x", pnxfile_LayerVisible);
  f.CreateNewLayer(CString(u"B"), 3, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  for (int i = 0; i < 4; ++i) AddSelectable(f, 1, i, i, i, u"d");
  f.SelectPoint(1, 2);

  CPointFile g;
  g.CreateNewLayer(CString(u"old"), 1, 1, nullptr, 1);
  // With the flag cleared first, the check after the assignment shows that neither the assignment
  // nor the edits made to f mark g as modified.
  g.SetModifiedFlag(0);
  g = f;
  EXPECT_FALSE(g.IsModified());
  EXPECT_EQ(std::u16string(u"Source"), g.Name().str());
  ASSERT_EQ(2, g.NumberOfLayers());
  EXPECT_EQ(5, g.NextPtNumber(0));
  ASSERT_EQ(4u, g.NumberOfPoints(1, 1));
  EXPECT_EQ(std::u16string(u"d"), std::u16string(g.PointDescription(1, 3)));
  EXPECT_EQ(std::vector<uint32_t>{2}, SelectedPoints(g));
  EXPECT_EQ(4, g.SortedList()->GetSize());
  geo_nee at{3, 3, 0};
  EXPECT_EQ(3u, g.FindClosestPoint(1, at, 0.5, nullptr, nullptr, 0)); // its own quadtree over its points

  // The copy is independent of the source.
  g.DeletePoint(1, 0);
  // The purge moves g's points down by one, so the point at 3, 3 is now at index 2 there. It stays
  // at 3 in f, which shows that points and quadtree are not shared.
  g.PurgeDeletedPoints();
  EXPECT_EQ(4u, f.NumberOfPoints(1, 1));
  EXPECT_EQ(3u, f.FindClosestPoint(1, at, 0.5, nullptr, nullptr, 0));
  EXPECT_EQ(2u, g.FindClosestPoint(1, at, 0.5, nullptr, nullptr, 0));
}

} // namespace
