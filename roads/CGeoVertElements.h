// The elements of a road's vertical profile as the user enters them: a vertical intersection
// point (PVI), and at a PVI a symmetric parabolic or a circular vertical curve. Each holds only
// what was given (station, elevation and, for a curve, its horizontal length centred on the
// PVI); the road derives grades, ends and curve coefficients from them (CGeoRoad).
//
// Stations, elevations and lengths in metres. The default objects hold geo_null until Set.
#pragma once

#include "foundation/GeoConstants.h"

class CGeoVertPoint {
public:
  CGeoVertPoint() = default;
  CGeoVertPoint(const CGeoVertPoint &) = default;
  CGeoVertPoint &operator=(const CGeoVertPoint &) = default;
  virtual ~CGeoVertPoint() = default;

  void Set(double station, double elevation) {
    m_station = station;
    m_elevation = elevation;
  }
  double Station() const { return m_station; }
  double Elevation() const { return m_elevation; }

private:
  double m_station = geo_null;
  double m_elevation = geo_null;
};

// A symmetric parabola through the PVI's tangents; its length is horizontal.
//
// The statics take the grades in whatever measure the caller uses (g1 coming into the PVI, g2
// going out) and do not guard against g1 == g2: equal grades have an infinite K.
class CGeoVertSymParabola {
public:
  CGeoVertSymParabola() = default;
  CGeoVertSymParabola(const CGeoVertSymParabola &) = default;
  CGeoVertSymParabola &operator=(const CGeoVertSymParabola &) = default;
  virtual ~CGeoVertSymParabola() = default;

  void Set(double station, double elevation, double length) {
    m_station = station;
    m_elevation = elevation;
    m_length = length;
  }
  double StationPVI() const { return m_station; }
  double ElevationPVI() const { return m_elevation; }
  double CurveLength() const { return m_length; }

  // The curve length k (g1 - g2) of the K value k.
  static double GetParabolaLength(double k, double g1, double g2) { return k * (g1 - g2); }
  // The distance k (g1 - g2)^2 / 8 between the PVI and the middle of the curve of length k (g1 - g2).
  static double GetPVIElevation(double k, double g1, double g2) { return k * (g1 - g2) * (g1 - g2) / 8.0; }
  // The K value 2 length / (g1 - g2).
  static double GetKvConstant(double length, double g1, double g2) { return 2.0 * length / (g1 - g2); }
  // 800 e / (g1 - g2)^2: one hundred times the k that GetPVIElevation turns back into e.
  static double GetKvConstantByElevation(double e, double g1, double g2) {
    return 100.0 * 8.0 * e / ((g1 - g2) * (g1 - g2));
  }

private:
  double m_station = geo_null;
  double m_elevation = geo_null;
  double m_length = geo_null;
};

// A circular arc through the PVI's tangents; its length is the horizontal distance between the
// two tangent points.
class CGeoVertCircular {
public:
  CGeoVertCircular() = default;
  CGeoVertCircular(const CGeoVertCircular &) = default;
  CGeoVertCircular &operator=(const CGeoVertCircular &) = default;
  virtual ~CGeoVertCircular() = default;

  void Set(double station, double elevation, double length) {
    m_station = station;
    m_elevation = elevation;
    m_length = length;
  }
  double StationPVI() const { return m_station; }
  double ElevationPVI() const { return m_elevation; }
  double CurveLength() const { return m_length; }

private:
  double m_station = geo_null;
  double m_elevation = geo_null;
  double m_length = geo_null;
};
