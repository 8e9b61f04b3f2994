// Transition spirals (clothoids) of a horizontal alignment: the curvature changes linearly with
// the distance along the element. An entry spiral leads from a tangent (or a large circle of
// radius R2) into a circular curve of radius R; an exit spiral leads from a curve of radius R
// back to a tangent (or to a circle of radius R2). A second radius of 2e100 means a full
// spiral, which begins (entry) or ends (exit) on a tangent; any other is a partial spiral.
//
// Stations run from the start point; offsets are positive to the right of the direction of
// travel; azimuths are normalised grid bearings. Points carry the start's elevation. Beyond
// its ends an alignment continues on the tangent or circle it joins there.
//
// A spiral whose radius or second radius is 0, whose two radii are equal, or whose length is
// 0 (or any of these unknown) has no clothoid: its end point, azimuths, radii at stations,
// points and deltas are all geo_null. Nothing else is reported: a failed result is geo_null.
// The getters fill caches, so they are not const and a spiral belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "geometry/CGeoPoint.h"

// What the entry and exit spirals share; only the two classes below are used.
class CGeoSpiralBase {
public:
  virtual ~CGeoSpiralBase() = default;

  double Length();
  double EntryAzimuth();
  double ExitAzimuth();
  double Radius();
  double Radius2();
  geodef_Direction Direction();

  double RadiusAtStation(double station);
  // Tangent azimuth at a station (not clamped to the spiral: it follows the clothoid on).
  double GridAzimuth(double station);

  CGeoPoint &StartPt();
  CGeoPoint &EndPt();

  // The point of the alignment at a station, on the clothoid to the rounding of doubles; a
  // full spiral's series must converge at the tolerance (else the point is geo_null).
  void GridHorzPoint(double station, double tolerance, CGeoPoint &point);
  // Station, offset and tangent azimuth of point, searched from the estimate station in at
  // most 20 steps to the tolerance, then taken to the foot of the point's normal to the
  // rounding of doubles, so that the answer does not depend on the estimate; the offset is 0
  // for a point within the tolerance of the alignment. All three geo_null when the search
  // does not settle.
  void GridDeltas(CGeoPoint &point, double station, double tolerance, double &outStation, double &outOffset,
                  double &outAzimuth);
  // Station, offset and tangent azimuth of point on the alignment without an estimate: the
  // normals at the spiral's ends divide the plane. A point ahead of the start's normal and not
  // ahead of the end's lies along the spiral, at the foot of its normal (the offset 0 within
  // the tolerance); one behind the start's normal lies before the start, one ahead of the end's
  // beyond the end, on the tangent or circle there (at most half a turn round it); one that is
  // both (far inside the turn, past where the two normals cross) belongs to the end it lies
  // nearer. So a point far from the spiral is never taken round a circle, and a point lies
  // along at most one of two elements that meet on a tangent. The same answer to the last bit
  // however often it is asked; all three geo_null only for a spiral without clothoid or a
  // point without position.
  void GridDeltas(CGeoPoint &point, double tolerance, double &outStation, double &outOffset, double &outAzimuth);

  // The end point of the spiral that Set lays with these values (an exit spiral's where `exit`), as
  // EndPt gives it to the last bit, without keeping the spiral or running the entry spiral's
  // self-check (TestSpiral, some twenty times the cost of the end point): for a search that lays the
  // spiral at one length after another.
  static CGeoPoint LaidEnd(bool exit, const CGeoPoint &start, double azimuth, geodef_Direction direction,
                           double radius, double length, double radius2);

  // 1 when the clothoid's series converge over the whole length, else 0.
  int ValidateSpiral();
  // Exercises the spiral's operations once; the results are discarded.
  void TestSpiral();
  void TraceSpiral() {}

protected:
  explicit CGeoSpiralBase(bool exit);
  CGeoSpiralBase(const CGeoSpiralBase &) = default;
  CGeoSpiralBase &operator=(const CGeoSpiralBase &) = default;

  void SetSpiral(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius, double length,
                 double radius2);

private:
  bool Partial() const;
  bool Usable() const;
  // The clothoid's point at arc length l from the end where the spiral's clothoid starts (the
  // start of an entry spiral, the end of an exit spiral), in that end's tangent frame: x along
  // the tangent, y towards the inside of the turn. False when the series do not converge.
  bool ClothoidDeltas(double l, double tolerance, double &x, double &y);
  // The alignment at station s, relative to the start point: the spiral, and beyond its ends
  // the circle or tangent it joins there. Northing and easting differences, tangent azimuth
  // and curvature (1/m, positive turning right). False when the spiral has no clothoid, no
  // start point or the series do not converge at the tolerance.
  bool Along(double s, double tolerance, double &dn, double &de, double &azimuth, double &curvature);
  // Where p (relative to the start point) lies from the alignment's point at station s: ahead
  // of its normal and across it (right positive), with the tangent azimuth and curvature there.
  // False where the alignment has no point.
  bool Across(double pn, double pe, double s, double tolerance, double &ahead, double &across, double &azimuth,
              double &curvature);
  // The alignment at a station (relative to the start point): its point, tangent azimuth (turned
  // by `turn`) with its cosine and sine, curvature, and on the clothoid (`local`) the curvature's
  // change a metre.
  struct Frame {
    double s = 0, dn = 0, de = 0, azimuth = 0, cos = 1, sin = 0, curvature = 0, rate = 0;
    double turn = 0; // how far the tangent has turned from `azimuth` (a frame taken from another)
    bool local = false;
    double Azimuth() const;
    // Where p (relative to the start point) lies ahead of the normal here and across it.
    void Measure(double pn, double pe, double &ahead, double &across) const {
      const double vn = pn - dn, ve = pe - de;
      ahead = vn * cos + ve * sin;
      across = ve * cos - vn * sin;
    }
  };
  // The frame at station s by the clothoid's series (Along); false where Along has none.
  bool FrameAt(double s, double tolerance, Frame &f);
  // The frame at station s from `base` on the same clothoid, by its expansion about base's
  // station to the rounding of doubles within a centimetre (to micrometres over half a spiral);
  // false where s lies more than `reach` from it, or either is not on the clothoid.
  bool FrameNear(const Frame &base, double s, Frame &f, double reach) const;
  // Where Foot starts for p (relative to the grid): the foot of p's normal on the alignment's
  // expansion about the spiral's middle (kept once worked out), else the middle. It depends on
  // the spiral and p alone.
  double FootEstimate(const geo_nee &p);
  // How small a step of the station is the rounding of doubles at station s, `across` off.
  double StepRounding(double s, double across) const;
  // Newton's steps from station `from` to the foot of the normal through p, to the rounding of
  // doubles: the station, offset (0 within the tolerance) and azimuth there. False, leaving
  // them, where the steps find no foot.
  bool Foot(const geo_nee &p, double tolerance, double from, double &station, double &offset, double &azimuth);
  // The foot of the normal through p near `station` (found to the tolerance), the same whatever
  // the search started from; the answer is left where no foot is found.
  void Refine(const geo_nee &p, double tolerance, double &station, double &offset, double &azimuth);
  // The end point relative to the start point, from the end offsets along and across the
  // tangent they are measured on (the entry azimuth, or the exit azimuth of an exit spiral);
  // false without them. Not the end point itself: that carries the rounding of its grid
  // coordinates, which would put a step into the alignment where the clothoid meets the circle
  // or tangent beyond it.
  bool EndFromStart(double &dn, double &de);
  // The foot of the normal through p (relative to the start point) between stations lo and hi,
  // where p lies ahead of the normal at lo and not ahead of the one at hi: Newton's steps kept
  // within the bracket, halving it where a step would leave it. False where the alignment has
  // no point.
  bool BracketedFoot(double pn, double pe, double tolerance, double lo, double hi, double &station, double &offset,
                     double &azimuth);
  // p (relative to the start point) on the tangent or circle before the start (beyond false)
  // or beyond the end: the station along it, at most half a turn round a circle.
  void Extension(bool beyond, double pn, double pe, double &station, double &offset, double &azimuth);
  // from + x along azimuth, then + y along azimuth + pi/2; the elevation is from's.
  static void Legs(CGeoPoint &from, double azimuth, double x, double y, CGeoPoint &out);
  void ArcDeltas(CGeoPoint &from, double azimuth, double radius, geodef_Direction dir, CGeoPoint &p, double &station,
                 double &offset, double &azimuth2);

  bool m_exit;
  double m_radius;
  double m_radius2;
  double m_length;
  double m_entryAzimuth;
  double m_exitAzimuth;
  double m_k; // clothoid constant 2 R Lt; geo_null when the spiral has no clothoid
  double m_x;
  double m_y;
  geodef_Direction m_direction;
  CGeoPoint m_start;
  CGeoPoint m_end;
  uint64_t m_known;
  // Partial spiral: the clothoid at its R2 end (geo_null for a full spiral).
  double m_x0;
  double m_y0;
  double m_l0;
  double m_theta0;
  double m_deltaTheta;
  double m_h; // change of 100/radius per metre
  double m_cosTheta0;
  double m_sinTheta0;
  // The cosines and sines of the entry and exit azimuths and the end point relative to the start
  // (EndFromStart), worked out once: every point and every step of a search along the spiral
  // needs them.
  double m_cosEntry;
  double m_sinEntry;
  double m_cosExit;
  double m_sinExit;
  double m_endNorth;
  double m_endEast;
  // The alignment at the middle of the spiral, the start of every search of a foot along it.
  Frame m_middle;
};

class CGeoEntrySpiral : public CGeoSpiralBase {
public:
  CGeoEntrySpiral();
  CGeoEntrySpiral(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius, double length,
                  double radius2);
  CGeoEntrySpiral(const CGeoEntrySpiral &) = default;
  CGeoEntrySpiral &operator=(const CGeoEntrySpiral &) = default;

  // The argument order is radius before length.
  void Set(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius, double length,
           double radius2);
};

class CGeoExitSpiral : public CGeoSpiralBase {
public:
  CGeoExitSpiral();
  CGeoExitSpiral(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius, double length,
                 double radius2);
  CGeoExitSpiral(const CGeoExitSpiral &) = default;
  CGeoExitSpiral &operator=(const CGeoExitSpiral &) = default;

  void Set(const CGeoPoint &start, double azimuth, geodef_Direction direction, double radius, double length,
           double radius2);
};
