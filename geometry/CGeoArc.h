// A circular horizontal curve: the arc element of an alignment and the reference circle of
// the transition spirals. It is defined by its ends, radius, central angle and turning
// direction; by its start, entry azimuth, radius, length, direction and grade; or by three
// points on it. What was not given is derived on first use and kept (geo_null when it cannot
// be derived) until the arc is set again, so the getters are not const.
//
// Lengths and stations are plan distances along the arc from its start, offsets positive to
// the right of the direction of travel. geodef_Right turns clockwise (centre to the right).
// Points on the arc carry the start's elevation; the grade is reported but not applied.
#pragma once

#include <cstdint>

#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"

class CGeoArc {
public:
  CGeoArc();
  CGeoArc(const CGeoPoint &start, const CGeoPoint &end, double radius, double angle, geodef_Direction dir);
  CGeoArc(const CGeoPoint &start, double azimuth, double radius, double length, geodef_Direction dir, double grade);
  // The arc from p1 to p2 through p3. Three points on one line (or two equal points) define no
  // circle: the arc is then left empty.
  CGeoArc(const CGeoPoint &p1, const CGeoPoint &p2, const CGeoPoint &p3);
  CGeoArc(const CGeoArc &) = default;
  CGeoArc &operator=(const CGeoArc &) = default;
  virtual ~CGeoArc() = default;

  void Set(const CGeoPoint &start, const CGeoPoint &end, double radius, double angle, geodef_Direction dir);
  void Set(const CGeoPoint &start, double azimuth, double radius, double length, geodef_Direction dir, double grade);

  CGeoPoint &StartPt() { return m_start; }
  CGeoPoint &EndPt();
  // The radius line from the centre (its start) to the start of the arc.
  CGeoLine &CentreToStart();
  CGeoPoint &CentrePt() { return CentreToStart().StartPt(); }
  double Radius();
  double GridArcLength();
  // Central angle (deflection) of the arc.
  double Angle();
  geodef_Direction Direction();
  double Grade();
  double EntryAzimuth();
  // Tangent azimuth at a length along the arc.
  double GridAzimuth(double length);

  bool Ok2DGrid();
  bool Ok3DGrid();

  // The point at a length along the arc (negative lengths run back from the start); out is
  // left unchanged when the arc has no usable radius or centre.
  void GridHorzPoint(double length, CGeoPoint &out);
  void GridHorzOffsetPoint(double length, double offset, CGeoPoint &out);
  // Only out's grid form is set.
  void GridHorzPointByAngle(double angle, CGeoPoint &out);
  // Station, offset and tangent azimuth of p. Points up to half the rest of the circle beyond
  // the end count as ahead, the others as behind the start (negative station).
  void GridDeltas(CGeoPoint &p, double &station, double &offset, double &azimuth);

private:
  CGeoPoint m_start;
  CGeoPoint m_end;
  CGeoLine m_centreToStart;
  double m_radius;
  double m_azimuth;
  double m_length;
  double m_angle;
  double m_grade;
  geodef_Direction m_direction;
  uint64_t m_known;
};
