// One point of a road's 2-D drawing: a vertex of a plan line, or the position of a station
// symbol. Only plan coordinates are kept.
#pragma once

#include <cstdint>

#include "foundation/GeoConstants.h"

class CGeoClipPt {
public:
  // An unset point: both coordinates geo_null.
  CGeoClipPt() = default;
  CGeoClipPt(double northing, double easting) : m_northing(northing), m_easting(easting) {}

  double m_northing = geo_null;
  double m_easting = geo_null;
  // Two values and a code kept for the host's drawing; the library sets them when a point is
  // made and never changes them.
  int32_t m_hostValue1 = 0;
  int32_t m_hostValue2 = 0;
  uint8_t m_code = 255;
};
