// A TIN's triangulation held beside it while points go in one at a time: the mesh the
// generator made (a constrained Delaunay triangulation of the convex hull, its breaklines as
// constraints), into which a point is inserted where it falls, its triangle split and the
// edges around it flipped until the mesh is again constrained Delaunay (no breakline is
// flipped). So the judging of a road's TIN adds its points without triangulating the whole
// TIN again each round; the mesh then becomes the TIN's triangulation (Store).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/GeoCoordinates.h"

class CGeoTIN;

class RoadTinMesh {
public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  // The TIN's points and triangles as the generator left them (every triangle valid, each
  // running counterclockwise in plan, or its corners on one line in floating point), the
  // sides that lie on a breakline held. False where the
  // TIN is not such a mesh (the mesh is then empty).
  bool Load(const CGeoTIN &tin);

  uint32_t Points() const { return static_cast<uint32_t>(m_points.size()); }
  const geo_nee &Point(uint32_t n) const { return m_points[n]; }
  uint32_t Triangles() const { return static_cast<uint32_t>(m_corners.size()); }
  const uint32_t *Corners(uint32_t t) const { return m_corners[t].v; }
  // Whether triangle t was made or changed by an insertion since Load, and by which: the
  // insertions since Load counted from 1 (0: none). A triangle that no later insertion changed
  // has the same corners as then.
  bool Changed(uint32_t t) const { return m_changed[t] != 0; }
  uint32_t ChangedBy(uint32_t t) const { return m_changed[t]; }

  // Inserts the point p as point number Points() (the TIN's number for it), starting the
  // search for its triangle at triangle `hint`. False where it cannot be inserted so: it lies
  // outside the mesh, on one of its edges or closer to a breakline than the TIN's
  // triangulation lets a point lie (it would split the breakline there), or the flips do not
  // end; the mesh is then still
  // a triangulation, but perhaps no longer a Delaunay one, and is not to be used further.
  bool Insert(const geo_nee &p, uint32_t hint);
  // The triangle that point p would go into (searched for from triangle `hint`); kNone where
  // Insert would refuse it before changing the mesh (outside it, on an edge, at a breakline).
  uint32_t Holder(const geo_nee &p, uint32_t hint) const;

  // The mesh as the TIN's triangulation, over the TIN's points (which must be the mesh's,
  // in its order), its breaklines the constrained sides; false where the TIN cannot take it.
  bool Store(CGeoTIN &tin) const;

private:
  struct Corners3 {
    uint32_t v[3];
  };
  // Triangle t: its corners counterclockwise, the triangle across side k (corners k and
  // k + 1; kNone on the hull), and bit k set where side k lies on a breakline.
  std::vector<geo_nee> m_points;
  std::vector<Corners3> m_corners, m_across;
  std::vector<uint8_t> m_fixed;
  std::vector<uint32_t> m_changed; // ChangedBy
  uint32_t m_insertions = 0;
  double m_separation = 0; // as the TIN's triangulation keeps between points and breaklines

  // The triangle that holds p, walking from `from`; kNone where the walk leaves the mesh or
  // does not end.
  uint32_t Locate(const geo_nee &p, uint32_t from) const;
  // Side k of triangle t now faces triangle u (where u exists, its side facing `was` too).
  void Relink(uint32_t u, uint32_t was, uint32_t now);
};
