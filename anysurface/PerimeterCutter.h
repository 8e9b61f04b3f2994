// The state and the steps of the ground's cut to a perimeter (anysurface/PerimeterCut.h), shared
// by the files that define the steps: PerimeterCut.cpp, the cut as a whole (the ground's faces,
// where the perimeter's corners lie, its loops turned, the rings, the face each piece of a ring
// lies in, and the result); PerimeterCutGrid.cpp, the grid of crossings (the perimeter's sides in
// a grid of cells, where the perimeter crosses itself and the ground's sides, whether a position
// lies inside it); and PerimeterCutFace.cpp, the cut of one face (its polygons inside the
// perimeter, each cut into triangles by its ears, PerimeterCutEars.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "anysurface/PerimeterCut.h"
#include "anysurface/PerimeterCutEars.h"
#include "anysurface/PerimeterCutGrid.h"
#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"
#include "geometry/GeoTypes.h"
#include "surfaces/CGeoTIN.h"

namespace perimetercut {

inline constexpr uint32_t kNone = geo_no_index;

// A corner within kCornerToPoint tolerances of a ground point is that point.
inline constexpr double kCornerToPoint = 4;

inline double Length(const geo_nee &a, const geo_nee &b) {
  return std::hypot(b.easting - a.easting, b.northing - a.northing);
}
// Where the projection of p falls along a -> b (a != b): 0 at a, 1 at b.
inline double Along(const geo_nee &a, const geo_nee &b, const geo_nee &p) {
  const double dE = b.easting - a.easting, dN = b.northing - a.northing;
  return ((p.easting - a.easting) * dE + (p.northing - a.northing) * dN) / (dE * dE + dN * dN);
}
// The point at t along a -> b, its elevation on the straight line between theirs.
inline geo_nee Lerp(const geo_nee &a, const geo_nee &b, double t) {
  return geo_nee{a.northing + t * (b.northing - a.northing), a.easting + t * (b.easting - a.easting),
                 a.elevation + t * (b.elevation - a.elevation)};
}

// ---------------------------------------------------------------------------------------------
// Where a position lies on the ground.

enum class At : uint8_t { Off, GroundPoint, Side, Face };
struct Location {
  At at = At::Off;
  uint32_t id = kNone; // the ground point, the side or the face
};

// A triangle of the ground, anticlockwise; side k runs from v[k] to v[k + 1].
struct Face {
  uint32_t v[3];
  uint32_t side[3];
};
// A side of the ground's triangles, from a to b, with the triangles on it and the points the
// perimeter cuts it at: breaks[first .. first + count), in order from a.
struct Side {
  uint32_t a, b;
  uint32_t face[2] = {kNone, kNone};
  uint32_t first = 0, count = 0;
  bool breakLine = false;
};
struct Break {
  double t;
  uint32_t point;
  bool operator<(const Break &o) const { return t < o.t || (t == o.t && point < o.point); }
};

// A corner of the perimeter's loops: the side from it runs to `next`.
struct Corner {
  geo_nee at;
  Location loc;
  uint32_t point = kNone; // the cut's point there; none off the ground
  uint32_t next = kNone;
  uint32_t loop = 0;
  bool gone = false;
};
// A point on a perimeter side (the side from corner `side`), at s along it.
struct OnSide {
  uint32_t side;
  double s;
  uint32_t point;
  Location loc;
};
struct RingPoint {
  uint32_t point;
  Location loc;
};

// ---------------------------------------------------------------------------------------------
// The cut.

class Cutter {
public:
  Cutter(const CGeoTIN &ground, PerimeterCutResult &out) : m_ground(ground), m_out(out) {}

  bool Run(const std::vector<geo_nee> &perimeter);

private:
  geo_nee GroundAt(uint32_t g) const { return geotin_Position(*m_ground.NthPoint(g)); }
  uint32_t NewPoint(const geo_nee &at) {
    if (m_points.size() >= kNone - 1) throw std::bad_alloc();
    m_points.push_back(at);
    return static_cast<uint32_t>(m_points.size() - 1);
  }
  uint32_t Alias(uint32_t p) const { return p < m_alias.size() && m_alias[p] != kNone ? m_alias[p] : p; }
  uint32_t GroundPoint(uint32_t g) {
    if (m_groundPoint[g] == kNone) m_groundPoint[g] = NewPoint(GroundAt(g));
    return m_groundPoint[g];
  }
  double FaceElevation(const Face &f, const geo_nee &p) const {
    const geo_nee a = GroundAt(f.v[0]), b = GroundAt(f.v[1]), c = GroundAt(f.v[2]);
    const double d = geo_plan_turn(a, b, c);
    return a.elevation + geo_plan_turn(a, p, c) / d * (b.elevation - a.elevation) +
           geo_plan_turn(a, b, p) / d * (c.elevation - a.elevation);
  }
  bool Forward(const Face &f, int k) const { return m_sides[f.side[k]].a == f.v[k]; }

  bool SplitIntoLoops(const std::vector<geo_nee> &ring);
  void FindFaces();
  // (Folded into FindFaces, its one caller: a call for each side of each face would cost some 3 %
  // of the cut.)
  [[gnu::always_inline]] inline uint32_t SideOf(uint32_t a, uint32_t b, uint32_t edge, uint32_t face);
  void LocateCorners();
  bool OrientLoops();
  void IndexPerimeter();
  template <typename Visit> void SidesNear(const geo_nee &a, const geo_nee &b, Visit &&visit);
  bool InsidePerimeter(const geo_nee &p, uint32_t skipLoop) const;
  void CutSide(uint32_t side, const std::vector<uint32_t> &cornersOn);
  void MakeRings();
  const std::vector<uint32_t> &FacesAt(const Location &loc, std::vector<uint32_t> &scratch) const;
  uint32_t CommonSide(const Location &x, const Location &y) const;
  double SideParameter(const Location &x, uint32_t side, uint32_t point) const;
  uint32_t Owner(const RingPoint &x, const RingPoint &y);
  geo_nee Centroid(const Face &f) const {
    const geo_nee a = GroundAt(f.v[0]), b = GroundAt(f.v[1]), c = GroundAt(f.v[2]);
    return geo_nee{a.northing + ((b.northing - a.northing) + (c.northing - a.northing)) / 3,
                   a.easting + ((b.easting - a.easting) + (c.easting - a.easting)) / 3, 0};
  }
  void FloodFaces(const std::vector<std::pair<uint32_t, uint32_t>> &byFace);
  void CutFace(uint32_t f, const uint32_t *pieces, const uint32_t *piecesEnd);
  bool FacePolygons(uint32_t f, const uint32_t *pieces, const uint32_t *piecesEnd);
  void Output();

  uint32_t NextPiece(uint32_t i) const { return i + 1 == m_loopEnd[m_pieceLoop[i]] ? m_loopStart[m_pieceLoop[i]] : i + 1; }
  uint32_t PrevPiece(uint32_t i) const { return i == m_loopStart[m_pieceLoop[i]] ? m_loopEnd[m_pieceLoop[i]] - 1 : i - 1; }

  const CGeoTIN &m_ground;
  PerimeterCutResult &m_out;
  double m_tol = 0;
  geo_nee m_lo{}, m_hi{};

  std::vector<geo_nee> m_points;       // the cut's points
  std::vector<uint32_t> m_alias;       // a point made one with an earlier: that one
  std::vector<uint32_t> m_groundPoint; // ground point -> point, none until used
  std::vector<Corner> m_corners;
  uint32_t m_loops = 0;

  std::vector<Face> m_faces;
  std::vector<Side> m_sides;
  std::vector<uint32_t> m_sideOfEdge;
  std::unordered_map<uint64_t, uint32_t> m_sideOfPair; // sides of triangles without a usable edge
  std::vector<Break> m_breaks;

  CellGrid m_grid; // the perimeter's sides
  std::vector<uint32_t> m_seen;
  uint32_t m_stamp = 0;

  std::vector<OnSide> m_on;
  // The rings, loop after loop: ring point i and the piece from it to the next of its loop.
  std::vector<RingPoint> m_ring;
  std::vector<uint32_t> m_loopStart, m_loopEnd, m_pieceLoop, m_owner;
  // The faces at each ground point that a ring runs through: m_fan[m_fanStart[slot] ..).
  std::vector<uint32_t> m_fanSlot, m_fanStart, m_fan;

  std::vector<uint32_t> m_facesX, m_facesY; // Owner's
  // Per face: whether a face that no ring piece lies in lies inside (1) or outside (0); 2 for
  // the others.
  std::vector<uint8_t> m_inside;
  std::vector<uint32_t> m_cycle;
  std::vector<std::pair<uint32_t, uint32_t>> m_cyclePositions; // (point, position), by point
  std::vector<std::vector<uint32_t>> m_polygons;
  EarCutter m_ears;
  std::vector<uint32_t> m_triangles;
};

} // namespace perimetercut
