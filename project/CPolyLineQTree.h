// The project's polyline edge index: one CEdge per segment of every polyline that is not
// deleted, filed by its plan rectangle (arcs included) in the rectangle quadtree, so that the
// host finds the segments in a window quickly and selection by area tests only the segments
// near it. The index measures its edges against the project that owns it.
#pragma once

#include "geometry/CQuadTree.h"
#include "project/CEdge.h"

class CPJXFile;

class CPolyLineQTree : public yaqt::CQuadTree<CEdge, 256> {
public:
  // An empty index over the project's polylines.
  explicit CPolyLineQTree(CPJXFile *project);
  // A copy of the edges, measured against the same project until SetProject.
  CPolyLineQTree(const CPolyLineQTree &other) = default;
  CPolyLineQTree &operator=(const CPolyLineQTree &other) = default;

  void SetProject(CPJXFile *project);
  CPJXFile *Project() const { return m_project; }

  // The edges (i, i + 1) of the polyline, and the closing edge (n - 1, 0) when it is closed
  // (the edge (0, 0) for a closed polyline of one vertex); nothing without vertices.
  void InsertPolyline(int layer, int polyline);
  // One edge, filed under the rectangle measured from the project's vertices.
  void InsertEdge(int layer, int polyline, int start, int end);
  // Remove and delete the matching edges (nodes stay as they are); the registered selections
  // become out of date.
  void DeletePolyline(int layer, int polyline);
  void DeleteEdge(int layer, int polyline, int start);
  void DeleteLayer(int layer);
  // The edges of layers above `layer` move down by one layer.
  void UpdateLayerIndex(int layer);

  // Calls fn(const CEdge &) for every edge.
  template <class Fn>
  void ForEachEdge(Fn fn) {
    ForEachItem([&](CEdge &edge) { fn(static_cast<const CEdge &>(edge)); });
  }

private:
  template <class Pred>
  void Remove(Pred pred) {
    if (!HasRoot()) return;
    RemoveItemsIf(pred);
    InvalidateSelections();
  }

  CPJXFile *m_project;
};
