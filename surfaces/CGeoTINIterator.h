// Evaluates one TIN: the elevation at a plan position (with the surface's slopes along and
// across a bearing), the triangle at a position, the vertical profile along a straight line,
// and picking vertices, edges and triangles into the TIN's selections.
//
// The elevation is the plane of the triangle that holds the position, raised by an additional
// offset. The iterator remembers the triangle and the position of its last evaluation and
// walks from there across triangle edges to the next position, so that positions that move a
// little at a time cost a few steps; the walk is bounded, and when it fails the TIN's
// triangle index is searched around the position.
//
// Two switches change what counts as surface: "isolated region only" accepts only the
// triangles of the TIN's isolated region, and "extend grade" evaluates positions outside the
// triangulated region on the TIN's grade-extension TIN through a second iterator that this
// one owns.
//
// The TIN must outlive the iterator's attachment. An iterator is used by one thread at a time.
#pragma once

#include <cstdint>

#include "geometry/CGeoPoint.h"
#include "geometry/GeoTypes.h"

class CGeoTIN;
class CGeoLine;
class CGeoSection;

class CGeoTINIterator {
public:
  // One crossing of a section line with a side of a hole or region ring.
  struct PolygonIntercept {
    double station;     // along the section line
    double elevation;   // of the ring side at the crossing
    uint32_t edge;      // the TIN edge of that side
    uint32_t collinear; // 2 when the line runs along the side (robust sections only), else 0
  };

  // No TIN, offset 0, both switches off.
  CGeoTINIterator();
  CGeoTINIterator(CGeoTIN *tin, double additionalOffset);
  // Copies share the TIN; the grade-extension iterator and the intercepts are never shared
  // (they are rebuilt when next needed).
  CGeoTINIterator(const CGeoTINIterator &other);
  CGeoTINIterator &operator=(const CGeoTINIterator &other);
  virtual ~CGeoTINIterator();

  // Attaches a TIN (or none) and starts the walk at its first valid triangle.
  void Set(CGeoTIN *tin);
  CGeoTIN *GetTIN() const { return m_tin; }
  void SetAdditionalOffset(double offset) { m_offset = offset; }
  double AdditionalOffset() const { return m_offset; }
  void ExtendGradeBeyondTriangulatedRegion(bool extend) { m_extendGrade = extend; }
  bool IsGradeExtended() const { return m_extendGrade; }
  void EnableIsolatedSurfaceRegionOnly(bool enable) { m_isolatedOnly = enable; }
  bool UseIsolatedSurfaceRegionOnly() const { return m_isolatedOnly; }

  // result: the surface point under `point` (its grid form geo_null off the surface). When
  // the azimuth is not geo_null, the slopes are the surface's grade angles along the azimuth
  // and a quarter turn clockwise from it; otherwise, and off the surface, geo_null.
  void FastIntersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong, double &slopeAcross);
  // The surface elevation under the point (geo_null off the surface, or when the point's own
  // elevation is geo_null); `triangle` gets the triangle's index, or 0xFFFFFFFF.
  double Elevation(CGeoPoint &point, uint32_t *triangle = nullptr);
  // Elevation, else the elevation of a TIN point within 1e-8, else the elevation along a
  // boundary edge within 1e-8 (these two without the additional offset).
  double RobustElevation(CGeoPoint &point);
  // The index of the triangle under the point, or 0xFFFFFFFF.
  uint32_t Triangle(CGeoPoint &point);
  // True when triangle t proves that Elevation gives p (a grid position) an elevation, from
  // t's plane: p lies strictly inside t (on none of its sides) within the TIN's extents, and t
  // can be evaluated (valid, not deleted, not steep, the isolated-region switch off). The iterator is then
  // left as that Elevation leaves it (the next walk starts from t at p), so that a caller that
  // takes the proof in place of Elevation sees every later answer unchanged. False proves
  // nothing, and changes nothing: the position may still lie on the surface. Cheap: one
  // triangle and its corners are read.
  bool ProvesOnSurface(uint32_t t, const geo_nee &p);
  // Fill a section that the caller has set to its start and end points: a point where the line
  // crosses a triangle edge or a ring side, and one at its end when the end lies on the
  // surface. Nothing happens on a TIN without region rings.
  void FastSection(CGeoSection &section);
  void RobustSection(CGeoSection &section);
  // Picks the vertex within the radius, else the edge within the radius, else the triangle at
  // the position into the TIN's selections.
  void SelectEntity(geo_nee &position, double radius);
  // Selects the triangle at the position, or with `toggle` unselects it when it is selected.
  void SelectTriangle(geo_nee &position, int toggle);

protected:
  // The triangle of the fan around `vertex` (a vertex of `triangle`) that holds the direction
  // `bearing` from it; 0xFFFFFFFF when there is none.
  uint32_t FindNextTriangle(uint32_t triangle, uint32_t vertex, double bearing);
  // Every crossing of the line with a hole or region ring side, into the intercepts.
  void BuildPolygonIntercepts(CGeoLine &line);
  // Restarts the walk at the first triangle when the TIN's triangle storage has changed.
  void ValidateState();
  // The next walk starts at triangle t (a live one), from its centroid: a walk's line must
  // begin inside the triangle it starts from.
  void StartAt(uint32_t t);
  // The centroid of triangle t (a valid one), its elevation the mean of its corners'.
  geo_nee Centroid(uint32_t t) const;

  // The plane elevation of triangle t at a plan position, with the offset; geo_null for a
  // triangle that cannot be evaluated.
  double PlaneElevation(uint32_t t, double northing, double easting) const;
  // True when t is valid, passes the isolated-region filter and its plane can be evaluated.
  bool Usable(uint32_t t) const;
  bool Contains(uint32_t t, const geo_nee &p, double tolerance) const;
  // True when p lies inside triangle t and on none of its sides.
  bool StrictlyInside(uint32_t t, const geo_nee &p) const;
  // The triangle under p by the walk from the current triangle, then the index; 0xFFFFFFFF.
  uint32_t Locate(const geo_nee &p);
  // The walk: from a triangle near p on a long jump (`jumped`), else from the current one;
  // `strictly` and `exit` as for Walk. `jumped` also where the walk did not follow the line
  // from the last position and found p on a side.
  uint32_t WalkTo(const geo_nee &p, bool &jumped, bool &strictly, uint32_t *exit = nullptr);
  // The first usable triangle of the index holding p.
  uint32_t SearchIndex(const geo_nee &p);
  // The first usable triangle holding p on the walk from triangle t along the line from
  // `from` (inside t) to p; 0xFFFFFFFF where the walk leaves the TIN or goes round. With
  // `strictly`, whether p lies inside the triangle found and on none of its sides. With `exit`,
  // where the walk leaves the TIN, the triangle it leaves from (else 0xFFFFFFFF).
  // With `steps`, the number of triangles it visited.
  uint32_t Walk(uint32_t t, const geo_nee &from, const geo_nee &p, bool *strictly = nullptr,
                uint32_t *exit = nullptr, uint64_t *steps = nullptr) const;
  // The triangle whose plane gives the elevation at p (not null, inside the TIN's extents or
  // not), or 0xFFFFFFFF; `extension` is set when the grade extension evaluates p instead.
  uint32_t Evaluating(const geo_nee &p, bool &extension);
  // Keeps the grade-extension iterator in step with the TIN and the settings.
  void UpdateGradeExtension();
  void FreeIntercepts();
  bool AppendIntercept(const PolygonIntercept &intercept);

  CGeoTIN *m_tin = nullptr;
  double m_offset = 0;
  uint32_t m_current = 0xFFFFFFFF; // the triangle where the next walk starts
  CGeoPoint m_lastPoint;
  bool m_extendGrade = false;
  bool m_isolatedOnly = false;
  CGeoTINIterator *m_gradeExtension = nullptr;
  PolygonIntercept *m_intercepts = nullptr;
  uint32_t m_numIntercepts = 0;
  uint32_t m_interceptCapacity = 0;
  uint32_t m_token = 0xFFFFFFFF;
};
