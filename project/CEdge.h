// One edge of a project polyline, the item of the project's polyline edge index (the
// rectangle quadtree of CEdge). An edge holds only indices; the index that holds it supplies
// the vertices, so that several projects can be indexed at the same time.
#pragma once

#include <cstdint>

#include "geometry/CQuadTree.h"
#include "project/pjxfile_PLVertex.h"

// Where the edges of a polyline edge index read their vertices: the project whose polylines
// the index describes.
class CPLineVertexSource {
public:
  // Copies the vertex; 0 when the layer, polyline or vertex does not exist, else 1.
  virtual int GetPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex, pjxfile_PLVertex &out) = 0;

protected:
  ~CPLineVertexSource() = default;
};

class CEdge {
public:
  CEdge() = default;
  // Keeps the low 16 bits of each index.
  CEdge(int layer, int polyline, int start, int end)
      : m_layer(static_cast<uint16_t>(layer)), m_polyline(static_cast<uint16_t>(polyline)),
        m_start(static_cast<uint16_t>(start)), m_end(static_cast<uint16_t>(end)) {}
  CEdge(const CEdge &) = default;
  CEdge &operator=(const CEdge &) = default;

  int Layer() const { return m_layer; }
  int Polyline() const { return m_polyline; }
  int StartVertex() const { return m_start; }
  // The start vertex + 1, or 0 for the closing segment of a closed polyline.
  int EndVertex() const { return m_end; }
  void SetLayer(int layer) { m_layer = static_cast<uint16_t>(layer); }

  // The plan bounding rectangle of the edge, read from the vertices of the source: the box of
  // its two vertices, widened to the circle's extreme points that an arc starting at the start
  // vertex passes. The rectangle is left unchanged when there is no source or a vertex cannot
  // be read.
  void MBR(yaqt::CRect &rect, CPLineVertexSource *source) const;

private:
  uint16_t m_layer = 0;
  uint16_t m_polyline = 0;
  uint16_t m_start = 0;
  uint16_t m_end = 0;
};

static_assert(sizeof(CEdge) == 8);

// A quadtree of edges measures them against the vertex source it is given (SetItemContext).
template <>
struct yaqt::CItemContext<CEdge> {
  using type = CPLineVertexSource;
};
