/*
 * Applies a plane similarity to northing and easting and an inclined plane to elevation, each with
 * its inverse. The horizontal constructor works out the constants of both directions once, so
 * Forward and Reverse use the same formula with different constants.
 */
#include "geometry/CGeoAdjustments.h"

#include <cmath>

CGeoHorizontalAdjustment::CGeoHorizontalAdjustment(const geo_nee &origin, double scale, double rotation,
                                                   double shiftNorth, double shiftEast)
    : m_scale(scale), m_rotation(rotation), m_shiftNorth(shiftNorth), m_shiftEast(shiftEast), m_revSin(0.0),
      m_revCos(0.0), m_fwdNorth(shiftNorth), m_fwdEast(shiftEast), m_fwdSin(scale * std::sin(rotation)),
      m_fwdCos(scale * std::cos(rotation)), m_revNorth(0.0), m_revEast(0.0), m_origin(origin) {
  // The shift is turned back and divided by the scale because Reverse adds its constants after
  // rotating. With scale 2, no rotation, origin 0 and a north shift of 10, northing 5 becomes 20,
  // and 20 / 2 - 10 / 2 is 5 again.
  if (scale != 0.0) {
    double s = std::sin(rotation), c = std::cos(rotation);
    m_revSin = std::sin(-rotation) / scale;
    m_revCos = std::cos(-rotation) / scale;
    m_revNorth = -(c * shiftNorth + s * shiftEast) / scale;
    m_revEast = -(c * shiftEast - s * shiftNorth) / scale;
  }
  m_null = scale == 1.0 && rotation == 0.0 && shiftNorth == 0.0 && shiftEast == 0.0;
}

void CGeoHorizontalAdjustment::Forward(geo_nee &p) const {
  if (m_null || geo_is_null(p.northing) || geo_is_null(p.easting))
    return;
  // Both differences are taken before p changes, since each new coordinate needs both old ones.
  double dN = p.northing - m_origin.northing;
  double dE = p.easting - m_origin.easting;
  p.northing = m_origin.northing + m_fwdCos * dN - m_fwdSin * dE + m_fwdNorth;
  p.easting = m_origin.easting + m_fwdSin * dN + m_fwdCos * dE + m_fwdEast;
}

void CGeoHorizontalAdjustment::Reverse(geo_nee &p) const {
  // A scale of 0 collapses every point onto the origin plus the shift: nothing to invert.
  if (m_null || m_scale == 0.0 || geo_is_null(p.northing) || geo_is_null(p.easting))
    return;
  double dN = p.northing - m_origin.northing;
  double dE = p.easting - m_origin.easting;
  // revSin = -sin(rotation) / scale and revCos = cos(rotation) / scale.
  p.northing = m_origin.northing + m_revCos * dN - m_revSin * dE + m_revNorth;
  p.easting = m_origin.easting + m_revSin * dN + m_revCos * dE + m_revEast;
}

CGeoVerticalAdjustment::CGeoVerticalAdjustment(const geo_nee &origin, double shift, double slopeNorth,
                                               double slopeEast)
    : m_origin(origin), m_slopeEast(slopeEast), m_slopeNorth(slopeNorth), m_shift(shift),
      m_null(shift == 0.0 && slopeNorth == 0.0 && slopeEast == 0.0) {}

void CGeoVerticalAdjustment::Forward(geo_nee &p) const {
  if (m_null || geo_is_null(p.northing) || geo_is_null(p.easting) || geo_is_null(p.elevation))
    return;
  // With a shift of 0.5 and a north slope of 0.001, a point 200 m north of the origin rises by 0.5
  // + 0.2 = 0.7.
  p.elevation = p.elevation + m_shift + (p.northing - m_origin.northing) * m_slopeNorth +
                (p.easting - m_origin.easting) * m_slopeEast;
}

// Undoes Forward only while p has the northing and easting it had there, because the slope terms
// are computed from them again.
void CGeoVerticalAdjustment::Reverse(geo_nee &p) const {
  if (m_null || geo_is_null(p.northing) || geo_is_null(p.easting) || geo_is_null(p.elevation))
    return;
  p.elevation = p.elevation - m_shift - (p.northing - m_origin.northing) * m_slopeNorth -
                (p.easting - m_origin.easting) * m_slopeEast;
}
