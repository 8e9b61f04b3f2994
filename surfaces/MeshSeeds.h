// The hole and region seeds of a mesh generator run that the generator can look for safely.
//
// The generator finds the triangle of each seed by a walk that starts from a triangle near the
// seed, turned so that the seed lies ahead of one of its sides. Where the seed lies outside the
// convex hull of the run's points, the side it lies ahead of may be a side of the hull: the walk
// then starts in the space outside the mesh, whose vertices are null, and reads through them
// (a region seed 5 micrometres outside the hull, beside points micrometres apart on it, ended
// the process so). A seed there lies on no triangle, and the generator gives such a seed no
// effect where it finds it; so it is left out of the run first, and the mesh is the same. (Only
// a later seed exactly on a side or a point may then be found on another triangle at it: the
// generator draws the walks' starts at random, and a search fewer draws fewer.)
//
// "Outside" is decided exactly: a seed on the hull's boundary, or inside it by any margin, is
// kept (the walk never starts outside the mesh for it); a seed beyond it by any margin goes, as
// does one that is not finite (the generator passes over it). The turns are exact wherever no
// product of coordinate differences (or of their rounding errors) overflows or comes below
// 1e-290, the limits of the generator's own exact arithmetic.
#pragma once

#include <cstddef>
#include <vector>

namespace meshseeds {

// The sign of the turn a -> b -> c: 1 anticlockwise (c left of a -> b), -1 clockwise, 0 on one
// line; exact (within the limits above). Rounded arithmetic decides it where that is sure, the
// sum of the exact products of the coordinates' exact differences where it is not.
int Turn(double ax, double ay, double bx, double by, double cx, double cy);

// The convex hull of a run's points (x, y of each), for the question whether a seed lies
// outside it. The constructor looks at each point once, for the points farthest in eight
// directions: a seed clearly inside their polygon lies inside the hull. Of another seed, the
// first few asked are told by the directions to every point (outside where they all lie within
// less than a half turn: one pass, nothing kept); after that the hull is built once, from the
// points not clearly inside the polygon, and each seed told by its sides. A hull without area
// (fewer than three points not on one line, or none finite) has every seed outside: the
// generator makes no triangle then. The answers are the same whatever was asked before. Throws
// std::bad_alloc when memory runs out.
class PointHull {
public:
  PointHull(const double *xy, int points);
  // Whether the seed (x, y) lies outside the hull, or is not finite.
  bool Outside(double x, double y);

  // The seeds told by their directions before the hull is built.
  static constexpr int kSeedsBeforeHull = 8;

private:
  struct P {
    double x, y;
  };
  P At(size_t i) const { return {m_xy[2 * i], m_xy[2 * i + 1]}; }
  bool ClearlyInsideExtremes(double x, double y) const;
  bool HasArea();
  bool OutsideOfDirections(double x, double y) const;
  static bool SameWay(P s, P p, P q);
  void Build();

  const double *m_xy;
  size_t m_points;
  bool m_any = false;    // some point is finite
  P m_min{}, m_max{};    // the corners of the points' rectangle
  P m_extreme[8] = {};   // the points farthest west, south-west, south ... (anticlockwise)
  int m_area = -1;       // whether the hull has area (-1: not known yet)
  int m_asked = 0;       // seeds told by their directions
  bool m_built = false;
  std::vector<P> m_hull; // anticlockwise, no three on one line
};

} // namespace meshseeds
