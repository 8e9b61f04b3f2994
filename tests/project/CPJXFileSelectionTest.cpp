// The project's selection sets, marks, and what deleting, purging and hiding by selection do.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "geometry/CGeoPoint.h"
#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

// Builds a calibration point that has only local coordinates; its WGS84 part is null throughout. A
// caller can pass geo_null as the northing to get a point without a complete local position, which
// the select-all test relies on.
void AddCalibrationPoint(CPJXFile &p, const WCHAR *name, double n, double e) {
  geotrans_CalibrationPoint point{};
  // The terminator is not copied. The name ends properly only because the record was zeroed above,
  // so it must be shorter than the array.
  std::copy(name, name + std::char_traits<char16_t>::length(name), point.name);
  point.local = geo_nee{n, e, 0};
  point.wgs84 = geo_llh{geo_null, geo_null, geo_null};
  p.Transformation().AddPoint(&point, nullptr);
}

// Returns the names in table order, so a test can check order as well as content.
std::vector<std::u16string> CalibrationNames(CPJXFile &p) {
  std::vector<std::u16string> names;
  for (int i = 0; i < p.Transformation().NumberOfPoints(); ++i) names.push_back(p.Transformation().NthPoint(i)->name);
  return names;
}


TEST(CPJXFileSelection, PointsInEverySet) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  p.AddNEZ(geo_nee{1, 1, 1}, l, 0, 1, 0);
  // Selecting the same point twice must leave one member in each set, so the second call may not
  // append a duplicate.
  for (auto set : {pjxfile_CurrentSelection, pjxfile_SelectionSet1, pjxfile_SelectionSet2, pjxfile_SelectionSet3}) {
    p.SelectPoint(l, 0, set);
    p.SelectPoint(l, 0, set);
    EXPECT_EQ(p.Selection(set)->NumberOfPoints(), 1);
    EXPECT_TRUE(p.PointIsSelected(l, 0, set));
  }
  // Each set has its own bit in the point's flags: 0x40 for the current selection, and 0x200000,
  // 0x400000 and 0x800000 for the stored sets. One point can therefore be in all four at once.
  EXPECT_EQ(p.PointFlags(l, 0), 0x1u | 0x40 | 0x200000 | 0x400000 | 0x800000);
  // Neither a set number outside the enumeration nor a point index past the end has any effect, so
  // the count below stays at one.
  p.SelectPoint(l, 0, static_cast<pjxfile_eSelectionSet>(7));
  p.SelectPoint(l, 9, pjxfile_CurrentSelection);
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 1u);
  p.DeselectPoint(l, 0, pjxfile_SelectionSet2);
  EXPECT_FALSE(p.PointIsSelected(l, 0, pjxfile_SelectionSet2));
  EXPECT_EQ(p.Selection(pjxfile_SelectionSet2)->NumberOfPoints(), 0);
  EXPECT_EQ(p.IsModified(), 1); // from adding the point; selecting never marks it
}

TEST(CPJXFileSelection, ClearingOneLayerOfAStoredSet) {
  CPJXFile p;
  for (int i = 0; i < 4; ++i) {
    // Every layer gets a point 0, so the members selected below differ only by their layer.
    const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
    p.AddNEZ(geo_nee{1, 1, 1}, l, 0, 1, 0);
  }
  AddCalibrationPoint(p, u"CP1", 5, 5);
  p.SelectControlPoint(0);
  p.SelectControlPoint(0);
  // There is only one calibration point, so index 4 is ignored, and the repeated index 0 counts
  // once.
  p.SelectControlPoint(4);
  EXPECT_EQ(p.TotalNumberSelectedControlPoints(), 1);
  // Layer 3 goes in first. Clearing it must then move the member of layer 0 from position 1 to
  // position 0.
  p.SelectPoint(3, 0, pjxfile_SelectionSet2);
  p.SelectPoint(0, 0, pjxfile_SelectionSet2);
  p.ClearSelection(3, pjxfile_SelectionSet2);
  const CPJXSelectionSet *set2 = p.Selection(pjxfile_SelectionSet2);
  ASSERT_EQ(set2->NumberOfPoints(), 1);
  EXPECT_EQ(set2->m_pointLayers[0], 0);
  EXPECT_FALSE(p.PointIsSelected(3, 0, pjxfile_SelectionSet2));
  // The calibration points lose their flags; the current selection still lists them.
  EXPECT_EQ(p.Transformation().NthPoint(0)->flags & geotrans_Selected, 0u);
  EXPECT_EQ(p.TotalNumberSelectedControlPoints(), 1);
  // The flag is already gone here while the count is still one, so the count comes from the member
  // list and this call is what empties it.
  p.ClearControlPointSelection();
  EXPECT_EQ(p.TotalNumberSelectedControlPoints(), 0);
}

TEST(CPJXFileSelection, VerticesAndPolylines) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  const uint16_t k = AddStraightPLine(p, l, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  // Two selected vertices out of four do not select the polyline, but the third one below does.
  // Passing true also marks the segment of that vertex.
  p.SelectPLineVertex(l, k, 0, false);
  p.SelectPLineVertex(l, k, 1, true);
  EXPECT_EQ(p.PLineFlags(l, k) & pjxfile_PLineSelected, 0);
  EXPECT_EQ(p.PLineVertexFlags(l, k, 1), pjxfile_VertexSelected | pjxfile_VertexSegmentSelected);
  p.SelectPLineVertex(l, k, 2, false);
  EXPECT_EQ(p.PLineFlags(l, k) & pjxfile_PLineSelected, pjxfile_PLineSelected);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  // Taking a vertex out again does not undo the selection of the polyline. Vertices 0 and 2 remain
  // as members.
  p.DeselectPLineVertex(l, k, 1);
  EXPECT_EQ(p.PLineFlags(l, k) & pjxfile_PLineSelected, pjxfile_PLineSelected);
  EXPECT_EQ(p.TotalNumberSelectedVertices(), 2);
  // Deselecting the polyline clears its vertices' marks, but keeps their members.
  p.DeselectPLine(l, k);
  EXPECT_EQ(p.PLineVertexFlags(l, k, 0), 0);
  EXPECT_EQ(p.TotalNumberSelectedVertices(), 2);
  // The project has no layer with this index, yet the members of layer l are removed, so the value
  // is not treated as an ordinary layer.
  p.ClearVertexSelection(0xFFFE, pjxfile_CurrentSelection);
  EXPECT_EQ(p.TotalNumberSelectedVertices(), 0);
  // The three exclusive marks.
  p.SetPLineVertexFlag(l, k, 3, pjxfile_VertexMark2 | pjxfile_VertexMark8);
  // A mark passed on its own replaces the exclusive marks set before it. Passed together with the
  // selected bit, as below, Mark8 does not displace Mark4 and only the selected bit is added.
  p.SetPLineVertexFlag(l, k, 3, pjxfile_VertexMark4);
  EXPECT_EQ(p.PLineVertexFlags(l, k, 3), pjxfile_VertexMark4);
  p.SetPLineVertexFlag(l, k, 3, pjxfile_VertexSelected | pjxfile_VertexMark8);
  EXPECT_EQ(p.PLineVertexFlags(l, k, 3), pjxfile_VertexMark4 | pjxfile_VertexSelected);
}

TEST(CPJXFileSelection, DeletingSelectedPointsOfAStoredSet) {
  CPJXFile p;
  const uint16_t l = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
  // The northing of each point equals its index, so the searches at the end can tell which record
  // moved.
  for (int i = 0; i < 4; ++i) p.AddNEZ(geo_nee{double(i), 0, 0}, l, 0, 1, 0);
  p.SelectPoint(l, 1, pjxfile_SelectionSet3);
  p.SelectPoint(l, 1, pjxfile_CurrentSelection);
  p.SelectPoint(l, 3, pjxfile_CurrentSelection);
  p.DeleteSelectedPoints(pjxfile_SelectionSet3);
  // The mask keeps the deleted bit 0x20, the current selection's 0x40 and the third set's
  // 0x800000. Deleting clears 0x40 but leaves 0x800000 although that set is now empty, so on a
  // deleted point this bit does not prove membership.
  EXPECT_EQ(p.PointFlags(l, 1) & 0x800060u, 0x800020u);
  EXPECT_EQ(p.Selection(pjxfile_SelectionSet3)->NumberOfPoints(), 0);
  ASSERT_EQ(p.TotalNumberSelectedPoints(), 1u); // the deleted point left the current selection
  // The deleted point leaves the sorted list at once, before any purge.
  EXPECT_EQ(p.SortedList()->GetSize(), 3);
  p.PurgeDeletedPoints(nullptr);
  // Purging removes record 1, so the former point 3 becomes index 2 and the selection has to be
  // renumbered with it.
  EXPECT_EQ(p.Selection(pjxfile_CurrentSelection)->m_pointIndices[0], 2u);
  CArray<uint32_t, uint32_t &> found;
  // The nearest remaining points lie 1 away, outside the radius of 0.1, so the search returns its
  // value for nothing found.
  EXPECT_EQ(p.FindClosestPoint(l, geo_nee{1, 0, 0}, 0.1, nullptr, nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(p.FindClosestPoint(l, geo_nee{3, 0, 0}, 0.1, nullptr, nullptr, 0), 2u);
}

TEST(CPJXFileSelection, DeletingSelectedPolylinesAndHidingLayers) {
  CPJXFile p;
  const uint16_t a = p.CreateNewLayer(u"A", 0, nullptr, nullptr);
  const uint16_t b = p.CreateNewLayer(u"B", 0, nullptr, nullptr);
  const uint16_t c = p.CreateNewLayer(u"C", 0, nullptr, nullptr);
  const uint16_t k = AddStraightPLine(p, a, {{0, 0}, {0, 10}, {5, 5}});
  const uint16_t other = AddStraightPLine(p, b, {{0, 0}, {3, 3}});
  p.SelectPLineVertex(a, k, 1, false);
  p.SelectPLineVertex(b, other, 0, false); // selects the two-vertex polyline
  p.SelectPLine(a, k);
  p.DeleteSelectedPLines();
  EXPECT_EQ(p.TotalNumberSelectedVertices(), 0);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 0);
  // The comparison is exact: the selected bit must be gone, not merely joined by the deleted one.
  EXPECT_EQ(p.PLineFlags(a, k), pjxfile_PLineDeleted);
  EXPECT_EQ(p.PLineVertexFlags(a, k, 0), pjxfile_VertexMark2);
  EXPECT_EQ(p.PLineVertexFlags(a, k, 2), 0);
  // The two polylines had 2 + 1 = 3 edges. They must leave the index on deletion, without waiting
  // for a purge.
  size_t edges = 0;
  p.PolyLineIndex().ForEachEdge([&](const CEdge &) { ++edges; });
  EXPECT_EQ(edges, 0u);

  p.AddNEZ(geo_nee{1, 1, 1}, c, 0, 1, 0);
  p.AddNEZ(geo_nee{1, 1, 1}, b, 0, 1, 0);
  p.SelectPoint(c, 0, pjxfile_CurrentSelection);
  // Only layer c holds a selected record, so a and b are hidden. The point on b then drops out of
  // the sorted list, which leaves one entry.
  p.HideDeselectedLayers();
  EXPECT_EQ(p.NumberOfVisibleLayers(), 1);
  EXPECT_EQ(p.LayerIsVisible(c), 1);
  EXPECT_EQ(p.SortedList()->GetSize(), 1);
  // Hiding a layer also takes its points out of the current selection.
  p.HideSelectedLayers();
  EXPECT_EQ(p.NumberOfVisibleLayers(), 0);
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 0u);
  EXPECT_EQ(p.SortedList()->GetSize(), 0);
}

TEST(CPJXFileSelection, CalibrationPointsDeletedHighestFirstAndCopied) {
  CPJXFile p;
  // The name is built from a single digit, so this works for indices up to 9 only.
  for (int i = 0; i < 8; ++i) AddCalibrationPoint(p, (u"CP" + std::u16string(1, char16_t(u'0' + i))).c_str(), i, i);
  for (int i : {5, 2, 7}) p.SelectControlPoint(i);
  CPJXFile q;
  // Three points are copied but the result is 1, so it is not a count. The copies follow the order
  // of selection, not the table order.
  EXPECT_EQ(q.CopySelectedControlPoints(p, nullptr), 1);
  EXPECT_EQ(CalibrationNames(q), (std::vector<std::u16string>{u"CP5", u"CP2", u"CP7"}));
  // Removing a point shifts those after it. In the order 5, 2, 7 only six points would be left
  // when index 7 came up, so CP7 would survive; going from the highest index down keeps the
  // remaining indices valid.
  p.DeleteSelectedControlPoints();
  EXPECT_EQ(CalibrationNames(p), (std::vector<std::u16string>{u"CP0", u"CP1", u"CP3", u"CP4", u"CP6"}));
  EXPECT_EQ(p.TotalNumberSelectedControlPoints(), 0);
}

// Select all, delete some, purge: the quadtrees, the edge index and the selection sets agree
// with the records afterwards.
TEST(CPJXFileSelection, SelectAllDeleteAndPurgeKeepTheIndexesConsistent) {
  // The fixed seed repeats the same data on every run of the same build, so a failing round can be
  // reproduced.
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> coord(0, 500);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  for (int round = 0; round < 20; ++round) {
    CPJXFile p;
    for (int l = 0; l < 3; ++l) {
      const uint16_t layer = p.CreateNewLayer(u"L", 0, nullptr, nullptr);
      // About one layer in four is hidden, so select-all must pass it over and its records mostly
      // survive the deletion.
      if (pick(4) == 0) p.SetLayerState(layer, 0);
      for (int i = 0; i < 40; ++i) p.AddNEZ(geo_nee{coord(rng), coord(rng), 0}, layer, 0, 1, 0);
      for (int i = 0; i < 15; ++i) {
        const uint16_t k = p.CreateNewPLine(layer, 1, 0, 0);
        // The bound is drawn again on every pass, so a polyline gets at least two and at most five
        // vertices, with shorter ones more likely.
        for (int v = 0; v < 2 + pick(4); ++v) p.AddPLineVertex(layer, k, geo_nee{coord(rng), coord(rng), 0}, pick(3) ? 0 : 0.3);
      }
      for (int i = 0; i < 5; ++i) p.AddLabel(u"T", layer, geo_nee{coord(rng), coord(rng), 0}, 1, 0, 0, 0);
    }
    p.SelectAllVisible(nullptr);
    p.SelectPoint(0, 3, pjxfile_SelectionSet1);
    // Deselect a random part, delete the rest, keep some members in the stored set.
    for (int i = 0; i < 30; ++i) p.DeselectPoint(static_cast<uint16_t>(pick(3)), static_cast<uint32_t>(pick(40)), pjxfile_CurrentSelection);
    for (int i = 0; i < 10; ++i) p.DeselectPLine(static_cast<uint16_t>(pick(3)), static_cast<uint16_t>(pick(15)));
    p.DeleteSelectedPoints(pjxfile_CurrentSelection);
    p.DeleteSelectedPLines();
    p.DeleteSelectedLabels();
    // Purging renumbers the records, so the selection sets and spatial indexes must follow. The
    // random indices above refer to the numbering before this point.
    p.PurgeDeletedPoints(nullptr);
    p.PurgeDeletedPLines();
    p.PurgeDeletedLabels();
    for (uint16_t l = 0; l < 3; ++l) {
      // Every remaining point is found where it lies, by exactly its own index.
      for (uint32_t i = 0; i < p.NumberOfPoints(l, 1); ++i) {
        ASSERT_EQ(p.PointFlags(l, i) & pjxfile_PtDeleted, 0u);
        // A radius of 0 accepts only the exact stored coordinates. Hidden layers are searched too.
        EXPECT_EQ(p.FindClosestPoint(l, p.PointNEZ(l, i), 0, nullptr, nullptr, 0), i);
      }
    }
    // A multiset is used so that an edge indexed twice fails the comparison.
    std::multiset<std::tuple<int, int, int>> edges, expected;
    p.PolyLineIndex().ForEachEdge([&](const CEdge &e) { edges.insert({e.Layer(), e.Polyline(), e.StartVertex()}); });
    // A polyline of n vertices has n - 1 edges: five vertices give start vertices 0 to 3. Edges of
    // hidden layers are expected as well.
    for (uint16_t l = 0; l < 3; ++l)
      for (uint16_t k = 0; k < p.NumberOfPLines(l, 1); ++k)
        for (uint16_t v = 0; v + 1 < p.PLineVCount(l, k); ++v) expected.insert({l, k, v});
    EXPECT_EQ(edges, expected);
    // No set names a record that is not there.
    for (auto set : {pjxfile_CurrentSelection, pjxfile_SelectionSet1}) {
      const CPJXSelectionSet *s = p.Selection(set);
      for (int i = 0; i < s->NumberOfPoints(); ++i)
        EXPECT_LT(s->m_pointIndices[i], p.NumberOfPoints(s->m_pointLayers[i], 1));
      for (int i = 0; i < s->NumberOfPLines(); ++i)
        EXPECT_LT(s->m_plineIndices[i], p.NumberOfPLines(s->m_plineLayers[i], 1));
    }
    // Visibility serves as a factor of 0 or 1, since the sorted list holds no points of hidden
    // layers.
    EXPECT_EQ(p.SortedList()->GetSize(), static_cast<int>(p.NumberOfPoints(0, 1) * p.LayerIsVisible(0) +
                                                           p.NumberOfPoints(1, 1) * p.LayerIsVisible(1) +
                                                           p.NumberOfPoints(2, 1) * p.LayerIsVisible(2)));
  }
}

TEST(CPJXFileSelection, SelectAllTakesTheVisibleLayersAndCalibrationPoints) {
  CPJXFile p;
  const uint16_t shown = p.CreateNewLayer(u"S", 0, nullptr, nullptr);
  const uint16_t hidden = p.CreateNewLayer(u"H", 0, nullptr, nullptr);
  p.SetLayerState(hidden, 0);
  for (uint16_t l : {shown, hidden}) {
    p.AddNEZ(geo_nee{1, 1, 1}, l, 0, 1, 0);
    p.AddNEZ(geo_nee{2, 1, 1}, l, 0, 1, 0);
    AddStraightPLine(p, l, {{0, 0}, {1, 1}});
    p.AddLabel(u"x", l, geo_nee{0, 0, 0}, 1, 0, 0, 0);
  }
  p.DeletePoint(shown, 1);
  AddCalibrationPoint(p, u"A", 1, 1);
  // Without a northing this point is not taken by select-all, which is why one calibration point
  // is counted below and not two.
  AddCalibrationPoint(p, u"B", geo_null, 1);
  p.SelectAllVisible(nullptr);
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 1u);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  EXPECT_EQ(p.TotalNumberSelectedLabels(), 1);
  EXPECT_EQ(p.TotalNumberSelectedControlPoints(), 1);
  // Selecting only the polylines first drops what was selected before, so the point and the label
  // lose their selection.
  p.SelectAllVisiblePLines(nullptr);
  EXPECT_EQ(p.TotalNumberSelectedPoints(), 0u);
  EXPECT_EQ(p.TotalNumberSelectedPLines(), 1);
  EXPECT_EQ(p.LabelFlags(shown, 0) & pjxfile_LabelSelected, 0);
}

} // namespace
