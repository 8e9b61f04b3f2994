// The spatial index of a road's plan lines: one item per line segment, filed in the
// rectangle quadtree, so that the road drawing finds the segments in a window quickly.
#pragma once

#include "geometry/CQuadTree.h"
#include "roads/CGeoRoad2DLine.h"

// One segment of a road plan line: from clip point `index` to clip point `index + 1`. The edge
// refers to its line without owning it.
class CGeoRoadEdge {
public:
  CGeoRoadEdge(CGeoRoad2DLine *line, int index) : m_line(line), m_index(index) {}
  CGeoRoadEdge(const CGeoRoadEdge &) = default;
  CGeoRoadEdge &operator=(const CGeoRoadEdge &) = default;

  const CGeoRoad2DLine *road() const { return m_line; }
  int index() const { return m_index; }

  // The segment's end points; std::out_of_range when the line no longer has them.
  const CGeoClipPt &start() const { return m_line->m_points.at(static_cast<size_t>(m_index)); }
  const CGeoClipPt &end() const { return m_line->m_points.at(static_cast<size_t>(m_index) + 1); }

  // The plan rectangle of the segment.
  void MBR(yaqt::CRect &rect) const {
    const CGeoClipPt &a = start();
    const CGeoClipPt &b = end();
    rect.left = std::min(a.m_easting, b.m_easting);
    rect.right = std::max(a.m_easting, b.m_easting);
    rect.top = std::max(a.m_northing, b.m_northing);
    rect.bottom = std::min(a.m_northing, b.m_northing);
  }

private:
  CGeoRoad2DLine *m_line;
  int32_t m_index;
};

// The segment index of a road's plan lines. A line must be removed with DeleteRoad (or the
// tree reset) before the line is destroyed or its points change.
class CRoadQTree : public yaqt::CQuadTree<CGeoRoadEdge, 256> {
public:
  // Files one edge for each segment of the line, in order; a line of fewer than two points
  // adds nothing.
  void InsertRoad(CGeoRoad2DLine *line);
  // Removes and deletes every edge of the line and marks the selections out of date. Nodes stay
  // in place; a tree without a root is left as it is.
  void DeleteRoad(CGeoRoad2DLine *line);
};
