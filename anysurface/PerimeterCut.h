// The ground cut to a perimeter face by face: the pieces of each of the ground's triangles that
// lie inside the perimeter, each triangulated within its face, so that every triangle of the cut
// lies on one face of the ground and every position inside the perimeter where the ground has a
// surface is covered once. No point is merged with another: two points a fraction of a
// millimetre apart (a kerb's top and foot) stay two, each with its own height.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/GeoTypes.h"
#include "surfaces/CGeoTIN.h"

struct PerimeterCutResult {
  // The points the triangles use, each at a plan position of its own, in the order the
  // triangles first use them; elevations on the ground's faces.
  std::vector<geo_nee> points;
  // Three point indices a triangle, anticlockwise.
  std::vector<uint32_t> triangles;
  // The ground's break lines inside the perimeter, cut where it crosses them (marker 102), and
  // its held-back segments (103) between points the cut keeps.
  std::vector<geotin_LineSegment> segments;
};

// Cuts the ground to the perimeter, a closed ring of plan positions (elevations not used; at
// least three, finite and within the coordinate range). Where the perimeter crosses itself, what
// it encloses an odd number of times is inside. A corner within a rounding distance of a ground
// point is taken as that point, and one that near a side of the ground onto the side, so that no
// piece is thinner than the rounding of the coordinates. False where the perimeter bounds
// nothing (fewer than three corners not on one line); `out` may then be empty where the ground
// has nothing inside. Throws std::bad_alloc when memory runs out.
bool CutGroundToPerimeter(const CGeoTIN &ground, const std::vector<geo_nee> &perimeter, PerimeterCutResult &out);
