// The vertical profile of a surface along a straight plan line: the plan start and end points
// (with the profile's elevations at both ends) and the ordered profile points that a surface
// iterator adds while it walks the line. Offsets (stations) are horizontal distances in metres
// from the start along the line; grades are vertical angles in radians, positive rising
// towards the end; geo_null marks an unknown value.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/GeoTypes.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"

class CGeoLine;
class CGeoPoint;

// Whether the piece of profile that ends at a point lies on the surface.
enum geosect_SegmentType : int32_t {
  geosect_OnSurface = 0, // from the previous point (or the start) to this point: on the surface
  geosect_Gap = 1,       // the surface is interrupted before this point; it begins a new piece
};

// One profile point. The host reaches the records through CGeoSection::Segments().
struct geosect_Segment {
  double offset;            // along the line from the start
  double elevation;
  uint32_t user;            // the filler's value (edge flags, 0x10000000 at the line's end, ...)
  WCHAR name[33];           // at most 32 units, always terminated
  geosect_SegmentType type;
};

class CGeoSection {
public:
  // Start and end unknown, azimuth and length 0, no name, no points.
  CGeoSection();
  CGeoSection(const geo_nee &start, const geo_nee &end);
  CGeoSection(CGeoPoint &start, CGeoPoint &end);
  CGeoSection(const CGeoSection &other) = default;
  CGeoSection &operator=(const CGeoSection &other) = default;
  virtual ~CGeoSection() = default;

  // Empties the profile and sets the line (elevations included), the surface's name, the
  // azimuth and the plan length.
  void Set(const geo_nee &start, const geo_nee &end, const WCHAR *surfaceName = nullptr);
  // The same with the grid forms of the points.
  void Set(CGeoPoint &start, CGeoPoint &end, const WCHAR *surfaceName = nullptr);

  // The line's ends; fillers write the profile's end elevations through them.
  geo_nee &Start() { return m_start; }
  geo_nee &End() { return m_end; }
  const geo_nee &Start() const { return m_start; }
  const geo_nee &End() const { return m_end; }
  double Azimuth() const { return m_azimuth; }
  double Length() const { return m_length; }
  const CString &SurfaceName() const { return m_surfaceName; }
  int NumberOfSegments() const { return static_cast<int>(m_segments.size()); }

  // Per-point accessors; n must lie in [0, NumberOfSegments()).
  geosect_SegmentType NthSegmentType(int n) const { return m_segments[n].type; }
  double NthStation(int n) const { return m_segments[n].offset; }
  double NthElevation(int n) const { return m_segments[n].elevation; }
  uint32_t NthUserDWORD(int n) const { return m_segments[n].user; }
  const WCHAR *NthName(int n) const { return m_segments[n].name; }
  std::vector<geosect_Segment> &Segments() { return m_segments; }
  const std::vector<geosect_Segment> &Segments() const { return m_segments; }

  // Adds a profile point; 1 when the offset lies on the line (within the tolerance), else 0
  // and nothing changes.
  //   - An offset within the tolerance before 0 or after the length is moved onto the line.
  //   - With `replace`, an on-surface point within the tolerance of an existing point takes
  //     its place (a gap point there changes nothing); without it, both are kept.
  //   - A point before all others sets the start elevation: extrapolated back along `grade`
  //     (the point's own elevation when the grade is unknown) for an on-surface point,
  //     unknown for a gap point. A gap point between two existing points is not inserted.
  //   - An on-surface point exactly at the length sets the end elevation.
  int AddSegment(double offset, double elevation, uint32_t user, const WCHAR *name, geosect_SegmentType type,
                 double grade, double tolerance, bool replace);

  // The plan position of point n with the point's elevation; 0 when there is no point n.
  int GetNthSegmentPoint(int n, geo_nee &out) const;
  // The grade of the piece that ends at point n (from point n - 1, or from the start);
  // unknown for a gap point, a missing point or an unknown elevation; +-pi/2 when the piece
  // is shorter than 0.0001 m in plan.
  double NthSegmentGrade(int n) const;
  // The profile's elevation at an offset, interpolated across gap points between the points
  // on either side; unknown outside the line, beyond the last point, or where an elevation it
  // would interpolate from is unknown.
  double Elevation(double offset) const;
  // The profile's grade at an offset; unknown in a gap and where Elevation is unknown.
  double Grade(double offset) const;
  // The plan point at an offset along the line (also beyond its ends), with the profile's
  // elevation there.
  void StationPt(double offset, geo_nee &out) const;
  void StationPt(double offset, CGeoPoint &out) const;
  // The offset of the profile's point closest to (offset, elevation) in the profile plane,
  // measured along the pieces of the profile between gaps; geo_null when there is none.
  double CalcClosestPoint(double offset, double elevation) const;

  // Sets `line` to the least-squares line through the start and every profile point (the
  // profile is first subdivided at 1 m steps, which adds points to it); the line is left as it
  // was when the points do not determine one.
  void BestLineThruProfile(CGeoLine *line);
  // The same with the slope fixed (rise per metre).
  void BestLineThruProfile(CGeoLine *line, double slope);

  // Thins the profile: of two neighbouring points with the same user value and name whose
  // pieces differ in grade by less than the tolerance the first is removed, as is the first
  // of two gap points in a row; trailing gap points are removed.
  void Consolidate(double tolerance);
  // Moves the profile up by dz (unknown elevations stay unknown).
  void Raise(double dz);
  // Makes this section the part [from, to] of source, offsets counted from `from`; nothing
  // happens unless 0 <= from < to <= source's length.
  void CopyPartial(const CGeoSection &source, double from, double to);

protected:
  // Adds points at `step` intervals (see the source for the exact pattern).
  void SubdivideSection(double step);

private:
  CString m_surfaceName;
  geo_nee m_start;
  geo_nee m_end;
  double m_azimuth;
  double m_length;
  std::vector<geosect_Segment> m_segments;
};
