// Classification of a plan vector into the quarters of the compass.
#pragma once

#include "project/pjxfile_PLVertex.h"

// The quarter of the plan vector held in the vertex's northing N and easting E, counted
// clockwise from north-east: 0 when E >= 0 and N >= 0, 1 when E >= 0 and N < 0, 2 when both
// are negative, 3 when E < 0 and N >= 0. A zero component counts as positive. The caller puts
// the vector (for example a vertex position minus an arc centre) into the vertex.
inline int geo_quadrant(const pjxfile_PLVertex &vertex) {
  const bool east = vertex.position.easting >= 0;
  const bool north = vertex.position.northing >= 0;
  if (east) return north ? 0 : 1;
  return north ? 3 : 2;
}
