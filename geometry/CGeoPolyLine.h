// A polyline (open) or polygon (closed: the last vertex joins the first, which is not
// repeated) of CGeoPoint vertices. Segment i runs from vertex i to vertex (i + 1) mod n; an
// open polyline has n - 1 segments, a closed one n. Every segment is handled as a CGeoLine, so
// stations, offsets and elevations along a segment follow the line: offsets are positive to
// the right of the direction of travel, elevations follow the segment's grade.
//
// The plan length is cached with the extents of the point array and recomputed when a vertex
// may have changed.
#pragma once

#include <vector>

#include "geometry/CGeoLine.h"
#include "geometry/CGeoPointArray.h"

class CGeoPolyLine : public CGeoPointArray {
public:
  // Cross slope asked per new vertex by Offset: the index of the source vertex, that vertex,
  // the plan direction in which the new point lies from it, the caller's pointer; returns a
  // cross-slope angle (radians, positive rising away from the polyline).
  using CrossSlopeFn = double (*)(int vertexIndex, CGeoPoint &vertex, double azimuth, void *user);

  CGeoPolyLine();
  CGeoPolyLine(const geo_nee *v, int n, bool closed);
  CGeoPolyLine(const std::vector<geo_nee> &v, bool closed);
  CGeoPolyLine(const CGeoPolyLine &other);
  CGeoPolyLine &operator=(const CGeoPolyLine &other);
  // The points, as an open polyline.
  CGeoPolyLine &operator=(const std::vector<CGeoPoint> &points);

  // Removes all points; open; length 0.
  void Reset();
  void Set(const geo_nee *v, int n, int closed);
  void Close(int closed) { m_closed = closed; m_dirty = true; }
  int IsClosed() const { return m_closed; }

  // Plan length, the closing segment included when closed.
  double Length();
  // Plan area of the polygon; geo_null when open or with fewer than 3 vertices.
  double ClosedArea();
  // The extents of the points, then the length.
  void RecomputeExtents() override;
  void GridTransform(CGeo7PTrans &t) override;

  // The nearest point of the polyline to p in plan; out is left unchanged when that point has
  // no elevation.
  void ClosestPointOnPolyline(CGeoPoint &p, CGeoPoint &out);
  // Where line meets the polyline: the OR of CGeoLine::Intersection's result codes (0 when
  // nothing meets), and out = the meeting points in order along line. A point at a vertex
  // shared by two segments is reported once.
  unsigned short Intersection(CGeoLine &line, CGeoPointArray &out, double tol);
  // The vertices in reverse order; the closed flag is kept.
  void Reverse();
  // 1 and the part of the polyline from p1 to p2 in out (forward, past the first vertex of a
  // polygon when p2 comes before p1); 0 when p1 or p2 is not within tol of the polyline.
  int FindPartial(CGeoPoint &p1, CGeoPoint &p2, CGeoPolyLine &out, double tol);
  // 0 for an open polyline; otherwise 1 when p lies inside (within tol of an edge when tol is
  // not 0).
  int IsInside(CGeoPoint &p, double tol);
  // 1 when a vertex of either polygon lies inside the other (edges that cross with no vertex
  // inside do not count); 0 when this polyline is open.
  int PolygonsOverlap(CGeoPolyLine *other, double tol);
  // Adds points every step along each segment (none when step is not positive).
  void Densify(double step);
  // Attaches line to either end of an open polyline, or closes it when the line joins both
  // ends; 1 when attached. Ends match within 0.001 in space, so both points need elevations.
  int AddSegment(CGeoLine &line);
  // The point at a plan distance along the polyline; all geo_null outside [0, Length()]. The
  // station Length() itself gives the last vertex (the first vertex of a polygon).
  void GridHorzPoint(double station, CGeoPoint &out);

  // Replaces the vertices by the outline at a signed plan distance (positive to the right).
  // arcStep is the angular step of round joins on the outer side of bends; geo_null (or a
  // step that is not positive) gives mitre joins everywhere. The new vertices' elevations
  // rise by their distance from the polyline times tan(cross slope), the slope taken from fn
  // when given, else crossAngle (geo_null: level). Loops at tight inner bends are left in.
  void Offset(double offset, double arcStep, CrossSlopeFn fn, void *user, double crossAngle);
  // Offsets a closed polygon of more than 2 vertices inwards by |distance|, whatever its
  // orientation; the cross slope comes only from fn (else level).
  void DeflatePolygon(double distance, double arcStep, CrossSlopeFn fn, void *user);
  // Offsets a closed polygon of more than 2 vertices outwards by |distance|.
  void InflatePolygon(double distance, double arcStep, CrossSlopeFn fn, void *user, double crossAngle);
  // Cuts off the loops where a segment crosses one of the 98 segments before it (not the
  // closing segment of a polygon).
  void RemoveLoops();
  // 1 and this polyline = the union outline of the polygons a and b when they share a run of
  // at least two vertices (within 0.001 in plan); else 0 and this polyline unchanged. a or b
  // may be this polyline itself.
  int MergePolygons(const CGeoPolyLine &a, const CGeoPolyLine &b);

private:
  int SegmentCount() const;
  // The segment from vertex i to vertex (i + 1) mod n.
  CGeoLine Segment(int i);
  CGeoPoint &Vertex(int i) { return std::vector<CGeoPoint>::operator[](static_cast<size_t>(i)); }

  int m_closed;
  double m_length;
};
