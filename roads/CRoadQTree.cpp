/*
 * Files a road line as one heap-made edge per segment, and removes edges by comparing line
 * pointers.
 */
#include "roads/CRoadQTree.h"

void CRoadQTree::InsertRoad(CGeoRoad2DLine *line) {
  if (!line) return;
  const size_t n = line->m_points.size();
  // Written as i + 1 < n because n - 1 would wrap for an empty line.
  for (size_t i = 0; i + 1 < n; ++i) {
    auto *edge = new CGeoRoadEdge(line, static_cast<int>(i));
    yaqt::CRect rect;
    edge->MBR(rect);
    Insert(edge, rect);
  }
}

void CRoadQTree::DeleteRoad(CGeoRoad2DLine *line) {
  if (!HasRoot()) return;
  RemoveItemsIf([line](const CGeoRoadEdge &edge) { return edge.road() == line; });
  InvalidateSelections();
}
