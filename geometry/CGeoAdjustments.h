// The two small adjustments that end the WGS84-to-grid chain of the site calibration:
// a plane similarity (scale, rotation and shift about an origin) from projected coordinates
// to the site grid, and an inclined plane (a vertical shift plus slopes to the north and east
// about an origin) from ellipsoidal heights to site elevations. Each works on a geo_nee in
// place; a null transform leaves every point alone. Read-only after construction.
#pragma once

#include "geometry/GeoTypes.h"

class CGeoHorizontalAdjustment {
public:
  // Only the origin's northing and easting are used. A positive rotation turns points
  // clockwise about the origin.
  CGeoHorizontalAdjustment(const geo_nee &origin, double scale, double rotation, double shiftNorth, double shiftEast);
  virtual ~CGeoHorizontalAdjustment() = default;
  CGeoHorizontalAdjustment(const CGeoHorizontalAdjustment &) = default;
  CGeoHorizontalAdjustment &operator=(const CGeoHorizontalAdjustment &) = default;

  // Projected to grid; the elevation is not touched. Nothing happens to a point with a
  // geo_null northing or easting.
  void Forward(geo_nee &p) const;
  // The exact inverse of Forward. An adjustment of scale 0 has none and leaves points alone.
  void Reverse(geo_nee &p) const;

  geo_nee Origin() const { return m_origin; }
  bool IsNullTransform() const { return m_null; }
  double Scale() const { return m_scale; }
  double Rotation() const { return m_rotation; }
  double ShiftNorth() const { return m_shiftNorth; }
  double ShiftEast() const { return m_shiftEast; }

private:
  double m_scale;
  double m_rotation;
  double m_shiftNorth;
  double m_shiftEast;
  double m_revSin;     // sin(-rotation) / scale
  double m_revCos;     // cos(-rotation) / scale
  double m_fwdNorth;   // forward constants: the shifts
  double m_fwdEast;
  double m_fwdSin;     // scale sin(rotation)
  double m_fwdCos;     // scale cos(rotation)
  double m_revNorth;   // reverse constants
  double m_revEast;
  geo_nee m_origin;
  bool m_null;
};

class CGeoVerticalAdjustment {
public:
  // Only the origin's northing and easting are used; the slopes are changes of elevation per
  // metre of northing and of easting.
  CGeoVerticalAdjustment(const geo_nee &origin, double shift, double slopeNorth, double slopeEast);
  virtual ~CGeoVerticalAdjustment() = default;
  CGeoVerticalAdjustment(const CGeoVerticalAdjustment &) = default;
  CGeoVerticalAdjustment &operator=(const CGeoVerticalAdjustment &) = default;

  // Height to elevation, and back; northing and easting are not touched. Nothing happens to a
  // point with any geo_null coordinate.
  void Forward(geo_nee &p) const;
  void Reverse(geo_nee &p) const;

  geo_nee Origin() const { return m_origin; }
  bool IsNullTransform() const { return m_null; }
  double VerticalShift() const { return m_shift; }
  double SlopeNorth() const { return m_slopeNorth; }
  double SlopeEast() const { return m_slopeEast; }

private:
  geo_nee m_origin;
  double m_slopeEast;
  double m_slopeNorth;
  double m_shift;
  bool m_null;
};
