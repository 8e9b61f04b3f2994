// The rings round a surface from the sides of its boundary, given in any order and each either
// way round, with nothing else to go by: the hole and region segments of a TIN, the boundary
// pieces of a cut/fill build.
//
// A side is first cut where a point of another lies on it (a 2 m cell's side passing the
// corner between two 1 m cells), so that rings touching there can part. A plan position lies
// on the surface when a ray from it crosses the sides an odd number of times, whatever rings
// the sides came in: so each side is turned to run with the surface on its left, by the
// crossings from a point on it; a side that another lies along (the two sides of a slit) keeps
// the way it was given, the only sign of which side of the slit it bounds. The sides are then
// walked into rings round what is not surface: at a point where several go on, the walk takes
// the one that turns least away from the surface. Each ring goes round the outside of a piece of
// surface (pieces that touch at their corners going round together), or round a gap that the
// surface closes in (one piece or several touching at their corners). A ring that runs
// anticlockwise holds surface just inside it: a region; one that runs clockwise holds a gap: a
// hole. So every gap the surface closes in gets a hole of its own, whatever the order and
// direction of the sides and however the rings were first cut where they touch. A ring without
// area (the two sides of a slit), the two rings either side of a crack all round a piece of
// surface, and a hole with no room inside it off the surface are dropped.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/GeoTypes.h"

struct geotin_Point;

struct SurfaceRing {
  std::vector<uint32_t> points; // in walking order: anticlockwise round a region, clockwise round a hole
  bool hole = false;
  bool closed = true; // false: a chain that ended where no side went on (kept only when asked)
};

// The rings of the sides (point index pairs); sides that name a point at or beyond `count`,
// join a point to itself or repeat an earlier side in either direction are left out. With
// `keepOpen`, a chain that ends where no side goes on (sides that do not close) is kept as a
// ring closed from its last point to its first, told region or hole as a closed ring is; else it
// is dropped. Throws std::bad_alloc when memory runs out.
// With `surfaceLeft`, every side already runs with the surface on its left (the boundary edges
// of a TIN, each the way its triangle runs along it) and is not turned by counting crossings.
// Each ring starts at a side from which the point `seedOffset` metres off its middle towards the
// inside of the ring lies inside it and on its side of the surface, where one of its sides
// gives one (SurfaceRingSeed).
std::vector<SurfaceRing> SurfaceRings(const std::vector<std::pair<uint32_t, uint32_t>> &sides,
                                      const geotin_Point *points, uint32_t count, double seedOffset,
                                      bool keepOpen = false, bool surfaceLeft = false);

// The point `offset` metres to the right (negative: left) of the middle of a->b, at right
// angles to a->b, at the middle's elevation.
geo_nee SideOffsetPoint(const geo_nee &a, const geo_nee &b, double offset);

// Whether a ring (`size` point indices, closed, either way round) leaves room for a seed that
// lies `room` metres inside it: the point `room` off the middle of one of its sides towards its
// inside, inside the ring (the way to it from the side meets no other side) and at least
// `room` / 2 from each of its sides. Every side is tried, so that a wide hole whose ring runs
// mostly along a slit has room off the few sides of its wide part; for a ring of many sides the
// sides near a point are found in a grid of cells, so that the work grows with the sides.
// Throws std::bad_alloc.
bool RingHasSeedRoom(const uint32_t *ring, uint32_t size, const geotin_Point *points, double room);

// The point `offset` metres off the middle of a ring's first side, towards the inside of the
// ring: a ring of SurfaceRings' seed, with the offset it was made for.
geo_nee SurfaceRingSeed(const SurfaceRing &ring, const geotin_Point *points, double offset);
