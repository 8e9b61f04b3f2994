// A straight element between two points: a polyline segment, a road tangent, the radius line
// of an arc. Stations are plan distances from the start along the line (negative behind it),
// offsets plan distances at right angles (positive to the right of the direction of travel),
// azimuths radians clockwise from grid north, grades vertical angles rising towards the end.
//
// The derived quantities (azimuth, lengths, grade, deltas) are computed on first use and kept
// until the end points change; one that cannot be computed is kept as geo_null. The queries
// therefore are not const, and a line belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "geometry/CGeoPoint.h"

class CGeo7PTrans;

// Result bits of CGeoLine::Intersection.
inline constexpr unsigned short GEOLINE_CROSS = 1;     // the lines meet at one point (or overlap beyond an end)
inline constexpr unsigned short GEOLINE_COLLINEAR = 2; // the lines are collinear and overlap
inline constexpr unsigned short GEOLINE_TOUCH = 4;     // an end point of one lies within tol of the other

class CGeoLine {
public:
  CGeoLine();
  CGeoLine(const geo_nee &a, const geo_nee &b);
  CGeoLine(const CGeoPoint &a, const CGeoPoint &b);
  // Polar definition: see the polar Set.
  CGeoLine(const CGeoPoint &start, double azimuth, double hDistance, double grade);
  CGeoLine(const CGeoLine &) = default;
  CGeoLine &operator=(const CGeoLine &) = default;
  virtual ~CGeoLine() = default;

  void Set(const CGeoPoint &a, const CGeoPoint &b);
  // The line from start along azimuth for hDistance in plan, rising at grade (a vertical
  // angle; geo_null is taken as level for the end's elevation). A negative distance turns the
  // line round. The end is a copy of start with only its grid form set; its elevation is
  // unknown when the start's is.
  void Set(const CGeoPoint &start, double azimuth, double hDistance, double grade);
  // The same with a slope distance.
  void SetSlope(const CGeoPoint &start, double azimuth, double slopeDistance, double grade);
  // The end the polar Set gives such a line, into out (a copy of start with only its grid form
  // set), without making the line.
  static void PolarEnd(const CGeoPoint &start, double azimuth, double hDistance, double grade, CGeoPoint &out);

  CGeoPoint &StartPt() { return m_start; }
  CGeoPoint &EndPt() { return m_end; }

  bool Ok2DGrid();
  bool Ok3DGrid();

  double GridDeltaNorth();
  double GridDeltaEast();
  // Normalised azimuth start -> end.
  double GridAzimuth();
  double GridHDistance();
  // Elevation of the end minus elevation of the start.
  double GeoidVDistance();
  double GridSlopeDistance();
  // Vertical angle of the line; geo_null unless both points have a known elevation.
  double GeoidGrade();
  // Unsigned angle in [0, pi] between this line's azimuth and the given one.
  double GridDivergence(double azimuth);
  double GridDivergence(CGeoLine &other);
  // The clockwise angle turned from other's direction (or the given azimuth) to this line's, in
  // [0, 2*pi); geo_null where either is unknown.
  double GridDivergenceClockwise(double azimuth);
  double GridDivergenceClockwise(CGeoLine &other);

  double GridStation(CGeoPoint &p);
  // Positive to the right of the direction of travel.
  double GridOffset(CGeoPoint &p);
  // The plan distance and normalised azimuth from the start to p, as the line from the start to
  // p gives them, without making that line; false (both geo_null) where either has no grid
  // position.
  bool GridFromStart(CGeoPoint &p, double &distance, double &azimuth);

  // The point at a station on the line extended both ways, its elevation following the grade
  // (the start's elevation when the grade is unknown). Without a known azimuth or length the
  // result is the start.
  void GridHorzPoint(double station, CGeoPoint &out);
  void MidPt(CGeoPoint &out);
  // The point at a station and offset; the elevation changes by offset * tan(crossGrade)
  // across the line (a positive cross grade rises to the right and falls to the left). A
  // geo_null offset gives the point on the line.
  void GridHorzOffsetPoint(double station, double offset, CGeoPoint &out, double crossGrade);
  // The point at a slope distance along the line.
  void GridSlopePoint(double slopeDistance, CGeoPoint &out);
  // The crossing points of the circle of radius r1 about the start and of radius r2 about the
  // end: right lies to the right of the line, left to its left, both at the start's
  // elevation. False when the circles do not meet (one apart from or inside the other) or a
  // radius is 0; right and left are then copies of the start and the end.
  bool GridIntersectionPointFromEndpoints(double r1, double r2, CGeoPoint &right, CGeoPoint &left);
  // Where other meets this line within tol: 0 when it does not, else GEOLINE_* bits. station
  // is the station on this line and point the point there (its elevation from this line).
  unsigned short Intersection(CGeoLine &other, double &station, CGeoPoint &point, double tol);

  void GridTransform(CGeo7PTrans &t);
  void GridUntransform(CGeo7PTrans &t);

protected:
  void Reset() { m_known = 0; }

private:
  CGeoPoint m_start;
  CGeoPoint m_end;
  double m_azimuth;
  double m_hDistance;
  double m_grade;
  double m_vDistance;
  double m_deltaNorth;
  double m_deltaEast;
  uint64_t m_known;
};
