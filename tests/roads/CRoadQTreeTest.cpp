#include "roads/CRoadQTree.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using Selection = yaqt::CSelection<CGeoRoadEdge, 256>;

CGeoRoad2DLine Line(std::vector<std::pair<double, double>> ne) {
  CGeoRoad2DLine line;
  for (auto [n, e] : ne) line.m_points.emplace_back(n, e);
  return line;
}

const yaqt::CRect kEverything(-1e9, 1e9, 1e9, -1e9);

TEST(CRoadQTree, EdgeRectangleAndEndPoints) {
  CGeoRoad2DLine line = Line({{10, 20}, {5, 30}});
  CGeoRoadEdge edge(&line, 0);
  yaqt::CRect r;
  edge.MBR(r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 5);
  EXPECT_EQ(edge.road(), &line);
  EXPECT_EQ(edge.end().m_easting, 30);
  CGeoRoadEdge beyond(&line, 1);
  EXPECT_EQ(beyond.start().m_northing, 5);
  EXPECT_THROW(beyond.end(), std::out_of_range);
  EXPECT_THROW(CGeoRoadEdge(&line, -1).start(), std::out_of_range);
}

TEST(CRoadQTree, InsertAndDeleteRoads) {
  CGeoRoad2DLine five = Line({{0, 0}, {0, 10}, {10, 10}, {10, 20}, {20, 20}});
  CGeoRoad2DLine single = Line({{5, 5}});
  CGeoRoad2DLine other = Line({{100, 100}, {110, 100}});
  CGeoRoad2DLine never = Line({{0, 0}, {1, 1}});
  CRoadQTree tree;
  Selection sel;
  tree.DeleteRoad(&never); // no root: nothing at all
  tree.InsertRoad(&single);
  EXPECT_EQ(tree.GetItemCount(), 0u);
  EXPECT_EQ(tree.GetRoot(), nullptr);
  tree.InsertRoad(&five);
  EXPECT_EQ(tree.GetItemCount(), 4u);
  tree.InsertRoad(&other);
  tree.Search(kEverything, 0, &sel);
  ASSERT_EQ(sel.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sel.m_results[i]->road(), &five);
    EXPECT_EQ(sel.m_results[i]->index(), i); // filed in segment order
  }
  // Deleting a line that was never filed changes no edge but invalidates.
  tree.DeleteRoad(&never);
  EXPECT_FALSE(sel.IsValid());
  tree.Search(kEverything, 0, &sel);
  EXPECT_EQ(sel.size(), 5u);

  // A copy files new edges that refer to the same lines.
  CRoadQTree copy(tree);
  tree.DeleteRoad(&five);
  EXPECT_FALSE(sel.IsValid());
  tree.Search(kEverything, 0, &sel);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel.m_results[0]->road(), &other);
  EXPECT_EQ(tree.GetItemCount(), 5u); // not lowered by removals
  EXPECT_NE(tree.GetRoot(), nullptr);
  Selection fromCopy;
  copy.Search(kEverything, 0, &fromCopy);
  ASSERT_EQ(fromCopy.size(), 5u);
  EXPECT_EQ(fromCopy.m_results[3]->road(), &five);
  EXPECT_EQ(fromCopy.m_results[3]->index(), 3);
}

TEST(CRoadQTree, ManyLinesSplitNodesAndStayFindable) {
  // Long lines of short segments, enough to split nodes several times.
  std::vector<CGeoRoad2DLine> lines(4);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 400; ++i) lines[k].m_points.emplace_back(k * 50.0 + i * 0.1, i * 2.5);
  CRoadQTree tree;
  for (CGeoRoad2DLine &l : lines) tree.InsertRoad(&l);
  Selection sel;
  tree.Search(yaqt::CRect(-1, 300, 1001, -1), 0, &sel);
  EXPECT_EQ(sel.size(), 4u * 399u);
  tree.DeleteRoad(&lines[1]);
  tree.Search(kEverything, 0, &sel);
  EXPECT_EQ(sel.size(), 3u * 399u);
  for (const CGeoRoadEdge *e : sel) EXPECT_NE(e->road(), &lines[1]);
  // A window around one segment finds it.
  const CGeoRoadEdge probe(&lines[2], 123);
  yaqt::CRect r;
  probe.MBR(r);
  tree.Search(r, 0, &sel);
  bool found = false;
  for (const CGeoRoadEdge *e : sel) found |= e->road() == &lines[2] && e->index() == 123;
  EXPECT_TRUE(found);
}

// A line whose points change while it is filed breaks the index's contract; the tree then
// reports the failed measurement when a node pushes its edges down, and stays whole.
TEST(CRoadQTree, AFailedMeasurementDuringAPushDownLosesNothing) {
  CGeoRoad2DLine changing, other;
  for (int i = 0; i < 256; ++i) changing.m_points.emplace_back(i * 0.5, 10.0 + i * 0.1);
  for (int i = 0; i < 3; ++i) other.m_points.emplace_back(i * 1.0, 20.0);
  CRoadQTree tree;
  tree.InsertRoad(&changing); // 255 edges in the root
  changing.m_points.resize(1);
  EXPECT_THROW(tree.InsertRoad(&other), std::out_of_range);
  EXPECT_FALSE(tree.GetRoot()->IsSplit());
  EXPECT_EQ(tree.GetRoot()->Items().size(), 256u);
  tree.DeleteRoad(&changing);
  tree.InsertRoad(&other);
  Selection sel;
  tree.Search(kEverything, 0, &sel);
  EXPECT_EQ(sel.size(), 3u);
}

} // namespace
