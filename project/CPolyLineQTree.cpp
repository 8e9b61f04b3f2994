/*
 * Turns the project's polylines into edges of the quadtree and keeps their layer numbers in step
 * with the project. Insertion reads vertex counts, flags and positions from the project, so the
 * polyline must already be there; deletion matches only the numbers stored in the edges.
 */
#include "project/CPolyLineQTree.h"

#include "project/CPJXFile.h"

CPolyLineQTree::CPolyLineQTree(CPJXFile *project) : m_project(nullptr) { SetProject(project); }

void CPolyLineQTree::SetProject(CPJXFile *project) {
  m_project = project;
  SetItemContext(project);
}

void CPolyLineQTree::InsertPolyline(int layer, int polyline) {
  if (!m_project) return;
  const int n = m_project->PLineVCount(static_cast<uint16_t>(layer), static_cast<uint16_t>(polyline));
  // Without this exit a closed polyline with no vertices would get the edge (-1, 0).
  if (n == 0) return;
  for (int i = 0; i + 1 < n; ++i) InsertEdge(layer, polyline, i, i + 1);
  if (m_project->PLineFlags(static_cast<uint16_t>(layer), static_cast<uint16_t>(polyline)) & pjxfile_PLineClosed)
    InsertEdge(layer, polyline, n - 1, 0);
}

void CPolyLineQTree::InsertEdge(int layer, int polyline, int start, int end) {
  CEdge *edge = new CEdge(layer, polyline, start, end);
  yaqt::CRect rect;
  edge->MBR(rect, m_project);
  Insert(edge, rect);
}

void CPolyLineQTree::DeletePolyline(int layer, int polyline) {
  Remove([&](const CEdge &e) { return e.Layer() == layer && e.Polyline() == polyline; });
}

void CPolyLineQTree::DeleteEdge(int layer, int polyline, int start) {
  Remove([&](const CEdge &e) { return e.Layer() == layer && e.Polyline() == polyline && e.StartVertex() == start; });
}

void CPolyLineQTree::DeleteLayer(int layer) {
  Remove([&](const CEdge &e) { return e.Layer() == layer; });
}

void CPolyLineQTree::UpdateLayerIndex(int layer) {
  if (!HasRoot()) return;
  ForEachItem([&](CEdge &e) {
    // The number changes but not the geometry, so the edge stays filed where it is.
    if (e.Layer() > layer) e.SetLayer(e.Layer() - 1);
  });
  InvalidateSelections();
}
