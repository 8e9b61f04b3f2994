/*
 * Builds one selection of points, polylines, vertices, labels and a control point, then clears,
 * removes and renumbers members and checks what is left. The set keeps parallel arrays, with a
 * member's layer and its indices at the same position, and two helpers zip them into lists. Those
 * lists compare element by element, so the checks cover order as well as content.
 */
#include "project/CPJXSelectionSet.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using Points = std::vector<std::pair<uint16_t, uint32_t>>;
using SetVertices = std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>;

Points PointsOf(const CPJXSelectionSet &s) {
  Points out;
  for (int i = 0; i < s.NumberOfPoints(); ++i) out.emplace_back(s.m_pointLayers[i], s.m_pointIndices[i]);
  return out;
}

SetVertices VerticesOf(const CPJXSelectionSet &s) {
  SetVertices out;
  for (int i = 0; i < s.NumberOfVertices(); ++i) out.emplace_back(s.m_vertexLayers[i], s.m_vertexPlines[i], s.m_vertexIndices[i]);
  return out;
}

CPJXSelectionSet Filled() {
  CPJXSelectionSet s;
  s.m_controlPoints.Add(4);
  for (auto [l, p] : Points{{0, 5}, {1, 2}, {0, 7}, {2, 1}}) s.AddPoint(l, p);
  s.AddPLine(0, 3);
  s.AddPLine(1, 0);
  s.AddVertex(1, 0, 2);
  s.AddVertex(0, 3, 1);
  s.AddLabel(2, 9);
  return s;
}

TEST(CPJXSelectionSet, ClearingByLayerKeepsTheOthersInOrder) {
  CPJXSelectionSet s = Filled();
  // Control point 4 belongs to no layer, so it outlasts this call and goes with the clear() that
  // takes no layer.
  s.clear(0);
  EXPECT_EQ(PointsOf(s), (Points{{1, 2}, {2, 1}}));
  EXPECT_EQ(s.NumberOfPLines(), 1);
  EXPECT_EQ(VerticesOf(s), (SetVertices{{1, 0, 2}}));
  EXPECT_EQ(s.NumberOfLabels(), 1);
  EXPECT_EQ(s.m_controlPoints.GetSize(), 1);
  // 0xFFFE covers every layer: the two points left are on layers 1 and 2, and both go.
  s.clearpoints(0xFFFE);
  EXPECT_EQ(s.NumberOfPoints(), 0);
  s.clear();
  EXPECT_EQ(s.m_controlPoints.GetSize(), 0);
  EXPECT_EQ(s.NumberOfPLines() + s.NumberOfVertices() + s.NumberOfLabels(), 0);
}

TEST(CPJXSelectionSet, RemovingTheFirstEqualMember) {
  CPJXSelectionSet s = Filled();
  s.AddPoint(0, 5);
  EXPECT_TRUE(s.RemovePoint(0, 5));
  // The second {0, 5} was appended at the end; the removal took the front one and kept the order
  // of the rest.
  EXPECT_EQ(PointsOf(s), (Points{{1, 2}, {0, 7}, {2, 1}, {0, 5}}));
  EXPECT_FALSE(s.RemovePoint(3, 3));
  EXPECT_TRUE(s.RemoveVertex(0, 3, 1));
  EXPECT_FALSE(s.RemoveVertex(0, 3, 1));
  EXPECT_TRUE(s.RemoveControlPoint(4));
  EXPECT_FALSE(s.RemovePLine(1, 3));
}

TEST(CPJXSelectionSet, FollowingDeletedLayersAndRenumbering) {
  CPJXSelectionSet s = Filled();
  s.RemoveLayer(1);
  // The point of layer 1 goes and layer 2 moves down by one, so {2, 1} becomes {1, 1}.
  EXPECT_EQ(PointsOf(s), (Points{{0, 5}, {0, 7}, {1, 1}}));
  EXPECT_EQ(VerticesOf(s), (SetVertices{{0, 3, 1}}));
  EXPECT_EQ(s.m_labelLayers[0], 1);

  // Points 5 and 7 of layer 0: 5 removed, 7 becomes 4; an index past the table goes too.
  s.AddPoint(0, 40);
  std::vector<uint32_t> map(8, 0xFFFFFFFF);
  map[7] = 4;
  s.RenumberPoints(0, map);
  EXPECT_EQ(PointsOf(s), (Points{{0, 4}, {1, 1}}));

  // Polylines renumber their vertex members too.
  s.RenumberPLines(0, std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 1});
  // Entry 3 of the table is 1, so polyline 3 becomes 1 while the vertex index stays as it was.
  EXPECT_EQ(VerticesOf(s), (SetVertices{{0, 1, 1}}));
  s.RenumberVertices(0, 1, std::vector<uint16_t>{0, 0xFFFF});
  EXPECT_TRUE(VerticesOf(s).empty());
  s.RenumberLabels(1, std::vector<uint16_t>(9, 0));
  EXPECT_EQ(s.NumberOfLabels(), 0); // label 9 lay past the table
}

} // namespace
