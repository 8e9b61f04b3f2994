// Evaluates a road (CGeoRoad) at plan positions: the station, offset, azimuth, grade and
// elevation difference of a point; the point at a station and offset; the profile at a station;
// the cross-section template of a side at any station; the design elevation under a point and the
// surface's slopes; cross-sections along a plan line; the road's 3-D centreline; the road turned
// into a TIN. It may instead evaluate the TIN of the road's isolated region.
//
// Conventions: stations are absolute metres along the alignment; offsets are horizontal and
// positive to the right of increasing station; azimuths are grid azimuths in radians in
// [0, 2 pi); grades and slopes are angles; a signed radius is positive on a clockwise curve,
// negative on a counter-clockwise one, 2e100 on a straight. Every output of a query starts
// unset (geo_null) and stays so when the query cannot answer.
//
// The iterator keeps its current horizontal and vertical element between calls, so that a
// machine moving along the road is evaluated by short walks from the last element; a full search
// runs when there is none or the reassessment interval has run out. Positions it keeps in the
// road's lists are indices, checked against the road's changes before use. It does not own its
// road, which must outlive the binding; its evaluations hold the road's lock, and one thread uses
// an iterator at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/CGeoLine.h"
#include "geometry/GeoTypes.h"
#include "roads/CGeoRoad2DDrawingCache.h"
#include "roads/CGeoTemplate.h"
#include "roads/RoadSide.h"

class CGeoPoint;
class CGeoPointArray;
class CGeoPolyLine;
class CGeoRoad;
class CRoadElementIndex;
class CGeoSection;
class CGeoTIN;
class CGeoTINIterator;
struct geotin_Triangle;
class CGeoTemplateApplication;

// The result of IntersectionHorizontal.
enum georoad_HorizontalIntersectionError : int32_t {
  georoad_HorizNoPosition = 0,    // the point has no station, offset, elevation difference, azimuth or grade
  georoad_HorizNoSurface = 1,     // the template has no surface at the point's height, or no element there
  georoad_HorizOutsideRoad = 2,   // the station lies outside the templated stations
  georoad_HorizFound = 3,         // found; the result points are written
};

// A section that CGeoRoadIterator::SampleInterval took: its station and its points across the
// road, the centreline point first.
struct georoad_SampledRow {
  double station = 0;
  std::vector<geo_nee> points;
};

// What CGeoRoadIterator::SampleInterval does beyond its interval's steps.
// A kink of the alignment: the station where element `element` ends and the next one leaves
// at another azimuth, and the turn there (radians, positive to the right).
struct georoad_Kink {
  double station = 0;
  double turn = 0;
  int element = 0;
};

struct georoad_SampleOptions {
  // The stretch of the interval sampled (geo_null: from its start, to the next application).
  double from = geo_null, to = geo_null;
  // When positive, more sections between two where the road between them lies farther than
  // this from the triangles that join them cell by cell.
  double departure = 0;
  // When given, receives the sections.
  std::vector<georoad_SampledRow> *rows = nullptr;
  // The surface's points only: curbs and named points, which lie where they are placed and not
  // on the surface the road's elevations come from, give no points.
  bool surfaceOnly = false;
  // The points of a section more than the tolerance apart (a TIN merges points within it): a
  // point closer to the one before it takes its place, or, where the road rises or drops
  // there, the rise is drawn as a strip one and a half tolerances wide.
  bool separated = false;
  // When positive, no two sections of a side lie closer than this (a TIN merges points within
  // its tolerance: a section a hair's breadth after another, where the road steps between
  // them, would lose its points to the other's): a section that would is left out, and the
  // first of an interval moves to this far after the last before it. `previous` carries the
  // station of a side's last section from one interval to the next (geo_null: none yet).
  double spacing = 0;
  double *previous = nullptr;
  // The alignment's kinks (for a TIN): inside a kink a section ends where the road answers
  // from the other stretch; outside it, the sections at the kink fan out about the bend point.
  const std::vector<georoad_Kink> *kinks = nullptr;
};

// One point of a cross-section while it is built: its offset along the section line, its design
// elevation, its code (0 centreline, -(i + 1) element i of the left template, i + 1 of the right,
// end-line points beyond the outermost codes), the element's type (29 for the centreline and end
// lines) and its name. Equal when every field is equal (names with case); ordered by code.
struct georoad_SectionPoint {
  double offset;
  double elevation;
  int32_t code;
  int32_t type;
  CString name;
  bool operator==(const georoad_SectionPoint &o) const {
    return offset == o.offset && elevation == o.elevation && code == o.code && type == o.type && name == o.name;
  }
  bool operator<(const georoad_SectionPoint &o) const { return code < o.code; }
};

class CGeoRoadIterator {
public:
  // No road; offset 0, tolerance 0.0001 m, reassessment never, extrapolation on, side slopes
  // included, the isolated-region switches off.
  CGeoRoadIterator();
  // The same settings, bound to the road.
  explicit CGeoRoadIterator(CGeoRoad *road);
  // Every member and switch; the isolated-region evaluator is the copy's own.
  CGeoRoadIterator(const CGeoRoadIterator &other);
  CGeoRoadIterator &operator=(const CGeoRoadIterator &other);
  virtual ~CGeoRoadIterator();

  // Binds the road: computes its centreline at a 0.02 m chord, its plan extents and the lines
  // across the road at the first and last templated stations of each side.
  void Set(CGeoRoad *road);
  CGeoRoad *Surface() const { return m_road; }

  // ---- Settings
  void SetAdditionalOffset(double offset) { m_offset = offset; }
  double AdditionalOffset() const { return m_offset; }
  // The interval in milliseconds after which the current element is found again by a full
  // search; 0xFFFFFFFF: never. Any other value also forgets the current element now.
  void ForceStationReassessment(uint32_t interval);
  uint32_t ReassessmentInterval() const { return m_reassessmentInterval; }
  void SetCalculationTolerance(double tolerance) { m_tolerance = tolerance; }
  double CalculationTolerance() const { return m_tolerance; }
  // Evaluation before the start and after the end of the road, on the first or last element
  // extended.
  void EnableExtrapolationBeyondRoadExtents(bool on) { m_extrapolate = on; }
  bool IsExtrapolationBeyondRoadExtentsEnabled() const { return m_extrapolate; }
  // Points on a template's side slope have no design elevation while this is set (the TIN
  // generation sets it).
  void ExcludeSideSlopes(bool on) { m_excludeSideSlopes = on; }
  bool SideSlopesExcluded() const { return m_excludeSideSlopes; }
  // Evaluate the TIN of the road's isolated region instead of the road.
  void EnableIsolatedSurfaceRegionOnly(bool on);
  bool UseIsolatedSurfaceRegionOnly() const { return m_isolatedOnly; }
  void ExtendGradeBeyondIsolatedRegion(bool on);

  // ---- What Set computed
  double MaxNorthing() const { return m_maxNorthing; }
  double MaxEasting() const { return m_maxEasting; }
  double MinNorthing() const { return m_minNorthing; }
  double MinEasting() const { return m_minEasting; }
  const std::vector<geo_nee> &CenterlinePoints() const { return m_centreline; }
  const std::vector<CGeoLine> &EndLines() const { return m_endLines; }
  int CurrentHorizontalElement() const { return m_currentHorz; }
  // The road's plan drawing, filled by the host (CGeoRoad2DDrawingCache::Set); emptied by Set.
  CGeoRoad2DDrawingCache &DrawingCache() { return m_drawingCache; }
  const CGeoRoad2DDrawingCache &DrawingCache() const { return m_drawingCache; }
  int CurrentVerticalElement() const { return m_currentVert; }

  // ---- Stations and offsets
  // Pins the current element to the one holding the station (the first whose end lies beyond
  // it) and stops reassessment, so that later evaluations walk from there.
  void ForceStation(double station);
  double Station(CGeoPoint &point);
  // Station, offset, point elevation minus profile elevation, azimuth of the alignment, profile
  // grade and (when radius is given) the signed radius of a point with all three coordinates.
  // The answer is a fresh search's (FindStationWithClosestOffset), found by a short walk from the
  // element of the last position where no other stretch of the road lies near; where the road
  // comes back beside itself, the walk keeps to the stretch it walks along as long as the point
  // lies no more than twice as far from it as from the nearest.
  void CenterlineDeltas(CGeoPoint &point, double &station, double &offset, double &dz, double &azimuth,
                        double &grade, double *radius);
  // The profile's elevation (the additional offset included) and grade at a station.
  void VerticalCurveDeltas(double station, double &elevation, double &grade);
  // The point at a station and offset at the profile elevation, moved normalOffset metres at
  // right angles to the grade line in the alignment's vertical plane.
  void CenterlinePoint(double station, double offset, double normalOffset, CGeoPoint &point, double &azimuth,
                       double *radius, double *grade);
  // Where a plan line crosses the centreline, found by iteration from a seed point (at most 50
  // steps; the outputs stay unset when the line does not reach the centreline).
  void CenterlinePoint(CGeoLine &line, CGeoPoint &seed, CGeoPoint &point, double &station, double &azimuth,
                       double *radius, double *grade);
  double RadiusAtStation(double station);

  // ---- The design surface
  // The template of a side at a station, interpolated between the applications around it.
  void CalcTemplate(geodef_RoadSide side, double station, CGeoTemplate *result);
  // Appends every template that applies to a side exactly at a station, or the interpolated one.
  void CalcTemplates(geodef_RoadSide side, double station, std::vector<CGeoTemplate> *result);
  // The design elevation at the point's plan position plus the additional offset; geo_null off
  // the road. The point needs an elevation (it decides cut or fill on side slopes).
  double Elevation(CGeoPoint &point);
  // result: the design point under `point` (unset grid coordinates when there is none); the
  // slope angles of the surface along `azimuth` and across it (unset for an unset azimuth).
  void Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong, double &slopeAcross);
  // The horizontal projection of a point onto the template surface at the point's height
  // (`projected`), and the start of the template element it meets (`elementStart`, its
  // elevation also in *elementStartElevation). rightSide forces the right template.
  georoad_HorizontalIntersectionError IntersectionHorizontal(CGeoPoint &point, CGeoPoint &projected,
                                                             CGeoPoint &elementStart, bool rightSide,
                                                             double *elementStartElevation);
  // 1 when the offset lies within the template of its side at the station.
  int CheckPointOnRoadWay(double station, double offset);
  // Where a plan line crosses the outer edge of template element |code| - 1 of the left (code
  // < 0) or right template, or the centreline (code 0), with its design elevation; 1 when found.
  int FindTemplateTransitionPoint(CGeoLine &line, int code, CGeoPoint &point);
  // The section's profile along its own start and end points: the centreline, the template
  // feature points and the road's ends, with their codes as user values.
  void Section(CGeoSection &section);
  // The crossings of a plan segment with the centreline, in centreline order.
  void CenterlineIntersects(CGeoLine &line, CGeoPointArray &points);

  // ---- The centreline
  // Points at every element end and along curves at `tolerance` (the chord's largest departure
  // from the curve), with the vertical geometry's stations when withVertical; the callback
  // receives percentages (its answer is ignored).
  void GenerateCenterlinePoints(std::vector<geo_nee> &points, double tolerance, bool withVertical,
                                int (*callback)(void *, double), void *user);
  void GenerateCenterlinePoints(CGeoPointArray &points, double tolerance, bool withVertical,
                                int (*callback)(void *, double), void *user);
  // True when an edge of the (closed) polygon crosses the centreline; dz (when given) the
  // smallest height difference of such an edge above the centreline.
  bool CenterlineWithinPoly(CGeoPolyLine &polygon, double *dz);

  // ---- The road as a TIN
  // Empties the TIN and builds the road between two stations (geo_null: the road's own limits),
  // `tolerance` being the chord tolerance on curves, the calculation tolerance and the distance
  // within which points merge. The callback receives 0, 5, ..., 75, 80 and at the end 100, and
  // stops the build by answering anything but 1. True when the TIN was triangulated; false for
  // a missing road or TIN, a road that is not useful, a tolerance that is not positive, a road
  // with no side to build, a cancel or a failed triangulation. The iterator is left with
  // extrapolation off, side slopes excluded, the tolerance and reassessment 0.
  bool GenerateTin(CGeoTIN *tin, double startStation, double endStation, double tolerance,
                   int (*callback)(void *, double), void *user);
  // The whole road at a fixed station interval (positive); no result, no cancel.
  void GenerateTinFixedInterval(CGeoTIN *tin, double interval, int (*callback)(void *, double), void *user);

protected:
  // For each side with a template at the station: the template, renamed after itself and the
  // station, into `templates`, and an application of it into the side's list (appended).
  int AddDummyTemplateApps(double station, double tolerance, std::vector<CGeoTemplate> &templates,
                           std::vector<CGeoTemplateApplication> &left, std::vector<CGeoTemplateApplication> &right);

  // The end of one horizontal element as the road's samplers see it.
  struct ElementEnd {
    double start = 0;    // the element's start station
    double station = 0;  // its end station E
    bool last = false;   // the road's last element
    bool smooth = false; // the next element is of its kind and continues it (angle and radius
                         // within the threshold): no break there
    bool kink = false;   // not smooth, and the direction changes by more than the threshold
    int index = 0;       // the element's index
    double turn = 0;     // the change of direction to the next element (radians, positive right)
  };
  // Visits the elements' ends in order until `visit` answers false; the radius is compared at
  // E + probe.
  void ElementEnds(double threshold, double probe, const std::function<bool(const ElementEnd &)> &visit);
  // The centreline chain and one chain per element of T over one application interval, then one
  // per element of `next` that grows out of T's outline: sections from startStation, each with T
  // interpolated towards `next` (the next application's template, at nextStation; geo_null when
  // there is none), until the next application or `end`. A section lies across the alignment
  // towards `direction` (-pi/2 left, pi/2 right). The step is `interval` when positive, else the
  // chord at `tolerance` on curves (the rest of the interval on a straight). `options` may
  // sample part of the interval only and ask for more sections where the road departs from the
  // triangles (georoad_SampleOptions).
  void SampleInterval(const CGeoTemplate &T, const CGeoTemplate &next, double startStation, double nextStation,
                      double end, double direction, double tolerance, double interval, std::vector<geo_nee> &centre,
                      std::vector<std::vector<geo_nee>> &features,
                      const georoad_SampleOptions &options = georoad_SampleOptions());
  friend class CGeoRoad2DDrawingCache;

private:
  // The closest sections added between two others where the road departs from them, in
  // tolerances: two applications of a side closer than this get no section between them, so a
  // TIN draws the road's change between them as one ramp from the one's section to the other's.
  static constexpr double kFinestSections = 4.0;
  // The sections of every working application (lists and ends indexed by side) as chains of the
  // TIN, sampled more where the road departs from them by more than `departure` (when
  // positive); `advance` follows each application and stops the run by answering false.
  bool AddSections(CGeoTIN &tin, const std::vector<CGeoTemplate> &templates,
                   std::vector<CGeoTemplateApplication> lists[3], const double ends[3], double tolerance,
                   double interval, double departure, const std::function<bool()> &advance,
                   const std::vector<georoad_Kink> *kinks = nullptr);
  // The stations between `from` and `to` where a TIN needs a section because the alignment
  // breaks, each handed to `section`: at each kink and `tolerance` after every element's end
  // (a smooth junction aside), and inside each kink where the corners of the sections meet the
  // line along which the road changes from one stretch to the other. Answers the kinks.
  std::vector<georoad_Kink> AlignmentBreaks(double from, double to, double tolerance,
                                            const std::function<void(double)> &section);
  // Removes the triangles whose centroid has no design elevation (`apply`: compacts the TIN),
  // but a sliver of the strip at the centre line whose centroid lies in a gap narrower than it.
  // With `departure` positive, first JudgeTriangles; false where a triangulation fails.
  bool TrimTriangles(CGeoTIN &tin, bool apply, double departure = 0);
  // The road's elevation at q as it is, not as this iterator answers within its calculation
  // tolerance of a section (there, that section's own template).
  double ElevationAsIs(const geo_nee &q);
  // Whether the triangle of these corners is one TrimTriangles removes, given the road's
  // elevation as it is at its centroid.
  bool OffRoad(const geo_nee corners[3], double asIs);
  // The triangulated TIN against the road across each triangle: where one departs by more than
  // `departure`, the road's point where it departs most goes in where it falls, in rounds (a
  // bounded number) until none departs or the points stop helping; false where a
  // triangulation fails. `off` receives the triangles off the road, `changed` whether `off`
  // no longer holds for the TIN's triangles.
  bool JudgeTriangles(CGeoTIN &tin, double departure, std::vector<uint32_t> &off, bool &changed);
  bool InCentreStrip(const geo_nee corners[3], CGeoPoint &centroid);
  // Whether a sliver of these corners (no wider than a face's strip) runs along the road at its
  // centroid, as a face's strip does, rather than across it, as a cell between two sections a
  // strip's width apart does.
  bool AlongTheRoad(const geo_nee corners[3], const geo_nee &centroid);
  // The current horizontal element holding the station (the walk of CenterlinePoint).
  int SelectElement(double station);
  // CenterlineDeltas' parts: the full search, which makes its element the current one (false
  // when it finds none); the walk from the current element to the element the point lies along;
  // and whether the search would answer the walk's answer, proven from the elements near it.
  // `index` is the road's element index.
  struct WalkAnswer;
  bool SearchAnew(CGeoPoint &point, uint32_t now);
  bool WalkFromCurrent(const CRoadElementIndex &index, CGeoPoint &point, uint32_t now, bool &searched,
                       WalkAnswer &answer);
  bool SearchWouldAnswer(CRoadElementIndex &index, CGeoPoint &point, const WalkAnswer &answer);
  // The positions kept in the road's side lists, checked against the road's changes.
  size_t &Cursor(geodef_RoadSide side);
  // Where CalcTemplate's template of a side at a station comes from, under the road's lock:
  // none (`from` null), an application's template as it is (`to` null), or `from` interpolated
  // towards `to` by the interval's plan at `ratio`.
  struct TemplateSource {
    const CGeoTemplate *from = nullptr, *to = nullptr;
    const CGeoTemplateBlendPlan *plan = nullptr;
    double ratio = 0;
  };
  TemplateSource LocateTemplate(geodef_RoadSide side, double station);
  // The design under a point (Intersection's answer, without the result point made): the
  // point's elevation less the design's and the surface's rise outward, and the alignment's
  // azimuth and grade at its station and its side; or, when set, the isolated region that
  // answers instead. False where there is no design under the point.
  struct DesignPoint {
    double d = geo_null, across = geo_null, alignment = geo_null, grade = geo_null;
    geodef_RoadSide side = geodef_RightSide;
    CGeoTINIterator *region = nullptr;
  };
  bool DesignUnder(CGeoPoint &point, DesignPoint &under);
  // The isolated-region evaluator while the road still has the region it was made for.
  CGeoTINIterator *IsolatedIterator();
  void CopySettings(const CGeoRoadIterator &other);

  CGeoRoad *m_road = nullptr;
  double m_offset = 0.0;
  int m_currentHorz = -1;
  int m_currentVert = 0;
  CGeoTemplate m_scratch;
  size_t m_leftCursor = 0;
  size_t m_rightCursor = 0;
  uint32_t m_cursorGeneration = 0;
  std::vector<geo_nee> m_centreline;
  double m_maxNorthing = 0;
  double m_maxEasting = 0;
  double m_minNorthing = 0;
  double m_minEasting = 0;
  uint32_t m_reassessmentInterval = 0xFFFFFFFFu;
  uint32_t m_tickOfLastSearch = 0;
  // Every station and offset is a fresh search's, whatever was asked before (the road's TIN): the
  // walk from the last element answers where the element index proves that the search would, the
  // search where it does not, and the walk never keeps to its own stretch against the search.
  bool m_freshAnswers = false;
  double m_tolerance = 0.0001;
  bool m_extrapolate = true;
  bool m_excludeSideSlopes = false;
  bool m_extendGrade = false;
  bool m_isolatedOnly = false;
  std::unique_ptr<CGeoTINIterator> m_isolated;
  uint32_t m_isolationGeneration = 0;
  std::vector<CGeoLine> m_endLines;
  CGeoRoad2DDrawingCache m_drawingCache;
};
