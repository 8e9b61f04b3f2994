// The coordinate records every geometric computation works on (foundation/GeoCoordinates.h)
// and the small enumerations and records of the geometry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/GeoConstants.h"
#include "foundation/GeoCoordinates.h"

// The turning sense of a horizontal curve.
enum geodef_Direction : int32_t {
  geodef_Left = 0,  // counter-clockwise: centre to the left, azimuth decreasing
  geodef_Right = 1, // clockwise: centre to the right, azimuth increasing
};
