// A vertex of a project polyline.
#pragma once

#include <cstdint>

#include "geometry/GeoTypes.h"

struct pjxfile_PLVertex {
  // Plan position and elevation of the vertex.
  geo_nee position;
  // Tangent of a quarter of the included angle of the arc that starts at this vertex, signed by
  // the turning sense (positive counter-clockwise); 0 for a straight segment.
  double bulge;
  // 0x10: the segment that starts at this vertex is in view.
  uint16_t flags;
};
