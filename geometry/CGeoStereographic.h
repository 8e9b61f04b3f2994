// A reference ellipsoid and the ellipsoidal stereographic projection (conformal-latitude form)
// centred on an origin: geographic coordinates (radians) to plane grid coordinates and back.
// Heights pass through unchanged. Both objects are read-only after construction.
#pragma once

#include <cstdint>

#include "geometry/GeoTypes.h"

class CGeoEllipsoid {
public:
  // Semi-major axis a (m) and flattening f.
  CGeoEllipsoid(double a, double f);
  virtual ~CGeoEllipsoid() = default;
  CGeoEllipsoid(const CGeoEllipsoid &) = default;
  CGeoEllipsoid &operator=(const CGeoEllipsoid &) = default;

  double Radius() const { return m_a; }
  double Flattening() const { return m_f; }
  // Eccentricity sqrt(2f - f^2).
  double E() const { return m_e; }

private:
  double m_a;
  double m_f;
  double m_e;
};

class CGeoStereographic {
public:
  enum stereo_Region : int32_t {
    stereo_NorthPolar = 0,
    stereo_SouthPolar = 1,
    stereo_Equatorial = 2,
    stereo_Oblique = 3,
  };

  // origin: latitude and longitude of the projection's centre; grid: the grid northing and
  // easting given to it; k0: the scale factor at the centre.
  CGeoStereographic(const geo_llh &origin, const geo_nee &grid, double k0, const CGeoEllipsoid &ellipsoid);
  virtual ~CGeoStereographic() = default;
  CGeoStereographic(const CGeoStereographic &) = default;
  CGeoStereographic &operator=(const CGeoStereographic &) = default;

  // Geographic to grid. A geo_null latitude or longitude gives an all-geo_null result.
  void Forward(const geo_llh &in, geo_nee &out) const;
  // Grid to geographic. A geo_null northing or easting gives an all-geo_null result.
  void Reverse(const geo_nee &in, geo_llh &out) const;

  stereo_Region Region() const { return m_region; }
  double OriginLat() const { return m_lat0; }
  double OriginLon() const { return m_lon0; }
  double OriginNorth() const { return m_north0; }
  double OriginEast() const { return m_east0; }
  double GetE() const { return m_e; }
  double GetAkm1() const { return m_akm1; }
  double GetCosX1() const { return m_cosX1; }
  double GetSinX1() const { return m_sinX1; }

protected:
  // tan((phi + pi/2) / 2) * ((1 - e sinPhi) / (1 + e sinPhi))^(e/2).
  double SS(double phi, double sinPhi) const;

private:
  double m_lat0;
  double m_lon0;
  double m_cosX1;       // cosine of the conformal latitude of the origin
  double m_sinX1;       // sine of the same
  double m_akm1;        // projection constant, multiplied by a
  double m_e;           // eccentricity
  double m_latTrueScale; // latitude of true scale of the polar aspects: always pi/2
  double m_k0;
  double m_a;
  double m_north0;
  double m_east0;
  double m_halfE;       // e / 2
  stereo_Region m_region;
};
