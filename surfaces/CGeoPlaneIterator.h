// Evaluates one design plane: the elevation at a plan position, the vertical intersection
// with the plane's slopes along and across a heading, and the cross-section profile along a
// plan line; all raised by an additional vertical offset and limited to the plane's
// perimeter. The iterator keeps a copy of the plane's equation and perimeter taken at Set:
// the plane must outlive it, and a change to the plane is seen after the next Set. No lock:
// the owner serialises its use.
#pragma once

#include <vector>

#include "geometry/GeoTypes.h"

class CGeoPlane;
class CGeoPoint;
class CGeoSection;

class CGeoPlaneIterator {
public:
  CGeoPlaneIterator();
  CGeoPlaneIterator(CGeoPlane *plane, double offset);
  CGeoPlaneIterator(const CGeoPlaneIterator &other) = default;
  CGeoPlaneIterator &operator=(const CGeoPlaneIterator &other) = default;
  virtual ~CGeoPlaneIterator() = default;

  // Binds the iterator to a plane (not owned) and takes its equation, moved up by the offset,
  // and its perimeter. A null plane only drops the binding: evaluations then answer unset.
  void Set(CGeoPlane *plane);
  // An offset below 0.0005 m in magnitude is ignored.
  void SetAdditionalOffset(double offset);
  double AdditionalOffset() const { return m_offset; }

  // The plane's elevation under the point; unset outside the perimeter, for a point without a
  // known elevation, and without a useful plane.
  double Elevation(CGeoPoint &point);
  // result: the point on the plane under `point` (grid form unset when there is none);
  // slopeAlong and slopeAcross: the plane's slope angles along the azimuth and a quarter turn
  // to its right, written only when the point was found.
  void Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong, double &slopeAcross);
  // Fills the section's profile: its start elevation, a point at each crossing of the
  // perimeter (a gap point where the line enters the plane), and the end point when the end
  // lies on the plane.
  void Section(CGeoSection &section);

private:
  // The working plane's elevation at a plan position.
  double PlaneElevation(double northing, double easting) const;
  bool InsidePerimeter(const geo_nee &p) const;

  CGeoPlane *m_plane;
  double m_offset;
  double m_A, m_B, m_C, m_D;
  bool m_useful; // the plane has a usable equation
  std::vector<geo_nee> m_vertices;
};
