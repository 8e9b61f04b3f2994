// The coordinate records: grid, geographic and observation triples and a plain vector. Metres
// for lengths and coordinates, radians for angles; azimuths clockwise from grid north. Any field
// may hold the unset value geo_null. They sit here, below the geometry, because the units
// settings format grid coordinates too.
#pragma once

#include <cstddef>

#include "foundation/GeoConstants.h"

// Grid (plane survey) coordinates of the site.
struct geo_nee {
  double northing;
  double easting;
  double elevation;
};

// WGS84 geographic coordinates: latitude and longitude in radians, ellipsoidal height in metres.
struct geo_llh {
  double latitude;
  double longitude;
  double height;
};

// One observation from an instrument station: grid azimuth to the target, zenith angle
// (0 straight up) and slope distance.
struct geo_hvd {
  double horizontal;
  double vertical;
  double distance;
};

// A plain three-component vector (earth-centred Cartesian coordinates, or x/y horizontal
// and z vertical for the plane vector functions).
struct geo_vector {
  double x;
  double y;
  double z;
};

static_assert(sizeof(geo_nee) == 24 && sizeof(geo_llh) == 24 && sizeof(geo_hvd) == 24 && sizeof(geo_vector) == 24);
// The data files store these triples in this field order.
static_assert(offsetof(geo_nee, easting) == 8 && offsetof(geo_nee, elevation) == 16);
static_assert(offsetof(geo_llh, longitude) == 8 && offsetof(geo_llh, height) == 16);
static_assert(offsetof(geo_hvd, vertical) == 8 && offsetof(geo_hvd, distance) == 16);
static_assert(offsetof(geo_vector, y) == 8 && offsetof(geo_vector, z) == 16);

// The largest coordinate (northing, easting or elevation, in metres, either sign) that the data
// files keep and the mesh generator is handed: far beyond any grid or geocentric coordinate (the
// earth's are below 1e7 m). The files store coordinates relative to a layer origin taken from
// the extents, so one absurd value would move the origin and ruin every other coordinate.
inline constexpr double geo_max_coordinate = 1e12;

// True when the value lies within +-geo_max_coordinate (false for NaN and infinities; the
// unset value geo_null lies within).
inline constexpr bool geo_in_coordinate_range(double v) { return v >= -geo_max_coordinate && v <= geo_max_coordinate; }
inline constexpr bool geo_in_coordinate_range(const geo_nee &p) {
  return geo_in_coordinate_range(p.northing) && geo_in_coordinate_range(p.easting) &&
         geo_in_coordinate_range(p.elevation);
}
