// Evaluates a z-grid as a surface: the elevation at a point by interpolation between cell
// centres (bilinear with four known corners, the plane through the other three with one
// missing, nothing with two or more missing), the elevation and slopes along a direction, and
// the cross-section profile along a plan line.
//
// The iterator does not own its grid, which must outlive its use, and takes no lock of its
// own: each elevation lookup locks the grid briefly.
#pragma once

#include "geometry/GeoTypes.h"

class CGeoPoint;
class CGeoSection;
class CGeoZGrid;

class CGeoZGridIterator {
public:
  CGeoZGridIterator() = default;
  CGeoZGridIterator(CGeoZGrid *grid, double offset) : m_grid(grid), m_offset(offset) {}
  CGeoZGridIterator(const CGeoZGridIterator &) = default;
  CGeoZGridIterator &operator=(const CGeoZGridIterator &) = default;
  virtual ~CGeoZGridIterator() = default;

  void Set(CGeoZGrid *grid) { m_grid = grid; }
  void SetAdditionalOffset(double offset) { m_offset = offset; }
  double AdditionalOffset() const { return m_offset; }

  // The elevation (plus the additional offset) at the point; geo_null outside the grid's
  // perimeter, outside the cell pairs that can be evaluated, or with fewer than three known
  // corners around it.
  double Elevation(CGeoPoint &point);
  // Non-zero, and the grid point nearest to the point (a fraction of 0.5 rounds up), when the
  // point lies inside the perimeter.
  int FindNearestGridPoint(CGeoPoint &point, int &column, int &row);
  // result: the point with the surface's elevation (its position unset where there is none);
  // slopeAlong and slopeAcross: the slope angles along the azimuth and at right angles to it
  // (untouched where there is no elevation).
  void Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong, double &slopeAcross);
  // The profile along the section's line: a point at every cell-centre line it crosses, and a
  // gap point where the surface stops.
  void Section(CGeoSection &section);

protected:
  // The elevation at grid coordinates (x, y), no perimeter test.
  double Elevation(double x, double y);

private:
  // Steps 1 to 7 of the evaluation: the interpolated elevation (no offset) and the cell
  // gradient per grid unit along the column and row axes.
  double Interpolate(double x, double y, double *gx, double *gy);

  CGeoZGrid *m_grid = nullptr;
  double m_offset = 0.0;
};
