// The road (alignment) as a surface: kind 2 of the surface kinds, stored in the road file
// ("Varnel RWX", extension "RWX"). A road is a horizontal alignment of lines, arcs and
// transition spirals stationed from a point of beginning, a vertical profile of vertical
// intersection points and vertical curves, the cross-section templates of the road and their
// applications along each side, and an optional TIN of an isolated region of the road. The
// surface holder, the surface iterator and the project handle it like any other surface; the
// road iterator (CGeoRoadIterator) evaluates it.
//
// Units: stations, coordinates, lengths and elevations in metres; azimuths are grid azimuths
// in radians clockwise from north; grades are angles (the arc tangent of rise over run). geo_null
// (2e-308, compared exactly) marks an unset value. Stations are absolute (the road's start
// station included).
//
// Locking: every operation that reads or changes the road holds the surface lock of the base
// (re-entrant) for its whole duration, unless it says otherwise. The plain member accessors and
// the read-only views (HorzItems, VertItems, ...) take no lock: a caller that needs a consistent
// series of them brackets them with Lock and Unlock.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/BlockFile.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoTypes.h"
#include "roads/CGeoTemplate.h"
#include "roads/CGeoTemplateApplication.h"
#include "roads/NameIndex.h"
#include "roads/RoadElements.h"
#include "roads/RoadSide.h"
#include "surfaces/CGeoSurfaceImpl.h"

class CGeo7PTrans;
class CGeoPolyLine;
class CGeoTIN;
class CRoadElementIndex;

enum georoad_Error : int32_t {
  georoad_NoError = 0,
  georoad_BadFile = 2,       // the file cannot be opened, is not a road file, or its chains cannot be read
  georoad_CannotCreate = 3,  // the file cannot be created or written
  georoad_NoMemory = 4,      // memory ran out: reading or writing the file, or making an element added
  georoad_BadVertical = 5,   // a vertical element out of order or of an unknown type
};

// The answer of one of the road's adds (AddHorizontal, AddVertical, InsertVertical, ...), given
// the error it left, for a caller that must not go on without the element: true where the road
// took it, false where the element does not fit there; std::bad_alloc where the library's heap
// had no room for it (error 4), so that memory that ran out is never taken for a misfit.
inline bool georoad_Added(int added, georoad_Error error) {
  if (!added && error == georoad_NoMemory) throw std::bad_alloc();
  return added != 0;
}

// The header of a road file (348 bytes): the block container's header with 20 directory entries
// of 6 bytes at 96 and the description at 218.
using rwxdef_FileHeader = blockfile::Header;
const blockfile::HeaderLayout &georoad_HeaderLayout();
// Reads and checks the header of an open road file; 1 when it is one.
int georoad_ReadHeader(blockfile::Reader &file, rwxdef_FileHeader &header);
// floor(major x 100 + minor + 0.1) / 100: a written file has 2.02.
double georoad_Version(const rwxdef_FileHeader &header);

// The stored name (at most 32 units, into a buffer of at least 33) and description (at most
// 64, into a buffer of at least 65) of a road file; 1 on success, 0 when the file cannot be
// opened or is not a road file (the buffers are then left as they were).
int georoad_GetInternalName(const WCHAR *path, WCHAR *name, WCHAR *description);

// One horizontal element of a road.
struct georoad_HorzItem {
  georoad_HorzElementType type = georoad_Line;
  georoad_Owned<georoad_HorzElement> element;
  double startStation = 0;
  geo_nee startCoords{0, 0, 0};
  double startAzimuth = geo_null;
};

// A step of the profile (two heights at one station, as a tunnel's shaft gives them) is two points
// at most this far apart: the design conversion lays the second this far on, so that the road
// carries the step over that run. The grade between them is no grade of the road: beyond the
// profile the road runs the grade beside the step (CGeoRoadIterator::VerticalCurveDeltas).
inline constexpr double georoad_VertStepRun = 0.001;

// One vertical element of a road and what the road derives from it. A point's start and end
// are its own station and elevation; a curve's start station is its PVI station - L/2, and its
// end station, end elevation, grade-out and coefficients are set only once an element follows
// it. The curve's elevation at x metres past its start is k0 x^2 + k1 x + k2 for a parabola; a
// circular curve has k0 = its radius R (positive in a sag), k1 = R' sin m, k2 = R' cos m with
// R' = R / cos((grade-out - grade-in) / 2) and m the mean grade. The reach is the furthest
// station that this element or any before it covers (their end stations; a curve that is still
// last counts to its PVI station): where a design's curve reaches past the start of the elements
// after it, the profile follows that curve to its end, whatever station was asked before.
struct georoad_VertItem {
  georoad_VertElementType type = georoad_VertPoint;
  georoad_Owned<georoad_VertElement> element;
  double pviStation = geo_null;
  double pviElevation = geo_null;
  double startStation = geo_null;
  double endStation = geo_null;
  double startElevation = geo_null;
  double endElevation = geo_null;
  double gradeIn = geo_null;
  double gradeOut = geo_null;
  double k0 = geo_null;
  double k1 = geo_null;
  double k2 = geo_null;
  double reach = geo_null;
};

class CGeoRoad : public CGeoSurfaceImpl {
public:
  // An empty road, ready for Read.
  CGeoRoad();
  // An independent road equal to the source, with a lock of its own.
  CGeoRoad(const CGeoRoad &other);
  // Copies the whole road and its identity; the target keeps its own lock. Assigning a road to
  // itself changes nothing.
  CGeoRoad &operator=(const CGeoRoad &other);
  ~CGeoRoad() override;

  geosurf_SurfaceType GetSurfaceType() const override { return geosurf_Road; }
  const WCHAR *GetFileExtension() const override { return u"RWX"; }
  // The empty road: start station 0, interval 15.24, no elements, templates or applications, no
  // isolated region; the modified flag cleared.
  void Reset() override;
  // Moves the road's elevations by the transformation's vertical shift (the horizontal
  // alignment and the point of beginning are not moved); nothing unless the road has both
  // horizontal and vertical elements.
  void GridTransform(CGeo7PTrans &transformation) override;
  // 1 when the road has at least one template application.
  int IsAUsefulSurface() const override;
  // Called on a non-const road: 1 only when a side holds more than one application, so that
  // templates can be interpolated along it (the same as HasTemplatedStretch).
  int IsAUsefulSurface() { return HasTemplatedStretch(); }
  int HasTemplatedStretch() const;

  int IsModified() const { return m_modified; }
  void SetModifiedFlag(int modified) { m_modified = modified; }

  // ---- Point of beginning and station interval
  // Stores the interval (at least 0.1). A start station 0.0005 or more from the current one
  // restations the alignment (and, with shiftProfile, shifts the profile by the difference); a
  // start point 0.0005 or more away in northing or easting moves the alignment there.
  void SetPOBInfo(double startStation, double northing, double easting, double stationInterval, bool shiftProfile);
  void SetStationInterval(double interval);
  double StationInterval() const { return m_stationInterval; }
  double StartStationHorizontal() const { return m_startStation; }
  double StartAzimuthHorizontal() const { return m_startAzimuth; }
  CGeoPoint &StartPtHorizontal() { return m_startPoint; }
  double EndStationHorizontal() const { return m_endStation; }
  CGeoPoint &EndPtHorizontal() { return m_endPoint; }
  double EndAzimuthHorizontal() const { return m_endAzimuth; }
  double StartStationVertical() const { return m_vertStartStation; }
  double EndStationVertical() const { return m_vertEndStation; }

  // ---- Horizontal elements (n from 0; `element` points to an object of the type's class:
  // CGeoLine, CGeoArc, CGeoEntrySpiral or CGeoExitSpiral). The caller's object is only read.
  int NumberHorizontalElements() const { return static_cast<int>(m_horz.size()); }
  // georoad_NoHorizontal (6) past the end.
  georoad_HorzElementType NthHorizontalType(unsigned n) const;
  // 0 when n is past the end or the element is not of `type`; else its start and a copy of it.
  int GetNthHorizontal(unsigned n, georoad_HorzElementType type, double &startStation, CGeoPoint &startPoint,
                       double &startAzimuth, void *element) const;
  // The start coordinates of element n (all geo_null when n names none).
  const geo_nee &HorzElementStartCoords(int n) const;
  // geo_null when n is past the end.
  double HorzElementStartStation(unsigned n) const;
  double HorzElementStartAzimuth(unsigned n) const;
  double HorzElementEndStation(unsigned n) const;
  // Appends a copy of the element, moved to the end of the road with its own azimuth; 0 for a
  // type outside 0..3 or no element, and 0 with error 4 (georoad_NoMemory) where the library's
  // heap has no room for the copy: the road is then unchanged, and the element is no misfit. The
  // error is untouched otherwise.
  int AddHorizontal(georoad_HorzElementType type, const void *element, georoad_Error *error = nullptr);
  // Before element n (which must exist); keepTangency turns the followers to continue
  // tangentially, else they keep their own directions and are only moved. 0 as AddHorizontal
  // (and when n names no element).
  int InsertHorizontal(unsigned n, georoad_HorzElementType type, const void *element, int keepTangency,
                       georoad_Error *error = nullptr);
  int SetNthHorizontal(unsigned n, georoad_HorzElementType type, const void *element, int keepTangency,
                       georoad_Error *error = nullptr);
  int DeleteNthHorizontal(unsigned n, int keepTangency);
  // The source's alignment replaces this one's (the interval and the profile stay). Copying a
  // road from itself changes nothing.
  int CopyHorizontal(CGeoRoad *source);
  // The alignment run backwards from its end point, stationed from the same start station.
  void ReverseHorizontal();
  // Suggestions for the element a user adds next, and for the one before element n.
  void NextLikelyHorizontal(georoad_HorzElementType &type, double &station, CGeoPoint &point, double &azimuth,
                            double &radius, geodef_Direction &direction);
  void PreviousLikelyHorizontal(unsigned n, georoad_HorzElementType &type, double &station, CGeoPoint &point,
                                double &azimuth, double &radius, geodef_Direction &direction);

  // ---- Vertical profile (stations and elevations of the PVIs; lengths of curves)
  int NumberVerticalElements() const { return static_cast<int>(m_vert.size()); }
  // georoad_NoVertical (3) past the end.
  georoad_VertElementType NthVerticalType(unsigned n) const;
  // geo_null when n names no element.
  double NthPVIStation(int n) const;
  double NthPVIElevation(int n) const;
  // 0 when n is past the end or the element is not of `type`; else the PVI's station and
  // elevation, and (geo_null where the type has none) the grades in and out, for a curve its
  // start and end stations and length, and for a parabola its coefficient k2 as curveStartElevation.
  int GetNthVertical(unsigned n, georoad_VertElementType type, double &station, double &elevation,
                     double &curveStartElevation, double &gradeIn, double &gradeOut, double &startStation,
                     double &endStation, double &length) const;
  // Appends an element; refused with error 5 (result 0, nothing changed) when it is not in
  // station order after the last element (a curve may start up to 0.0001 before the previous
  // end; after a curve that is still last, whose end is not known yet, any element beyond the
  // curve's intersection point is in order), when a curve would be first, or for an unknown
  // type; 0 with error 4 (georoad_NoMemory, nothing changed) where the library's heap has no room
  // for the element.
  int AddVertical(georoad_VertElementType type, double station, double elevation, double length,
                  georoad_Error *error);
  // Before element n / in place of element n; refused with error 5 unless the element lies
  // strictly between its neighbours, and a curve is never first; error 4 as AddVertical. 0
  // (error untouched) when n names no element.
  int InsertVertical(unsigned n, georoad_VertElementType type, double station, double elevation, double length,
                     georoad_Error *error);
  int SetNthVertical(unsigned n, georoad_VertElementType type, double station, double elevation, double length,
                     georoad_Error *error);
  int DeleteNthVertical(unsigned n);
  // The source's profile replaces this one's; from itself nothing changes.
  int CopyVertical(CGeoRoad *source);
  void NextLikelyVertical(georoad_VertElementType &type, double &station);
  // The radius of a curve of the given length between two grades (2e100 when the grades differ
  // by less than 0.0002; geo_null for a type without a radius or a circle that cannot be formed),
  // and the length of a curve of the given K value (parabola) or radius (circle).
  static double VerticalCurveRadius(georoad_VertElementType type, double g1, double g2, double length);
  static double VerticalCurveLength(georoad_VertElementType type, double g1, double g2, double kOrRadius);

  // ---- The element of a point (the road iterator's full search)
  // The station of the point on the element that it lies closest to (measured by offset; a point
  // before the road belongs to the first element, after it to the last when extrapolating, in
  // the wedge outside a bend to the bend, measured by the distance to the bend point, where no
  // element before lies as near); geo_null when no element takes it.
  // `offset` receives the measure that decided, `element` (when given) the element or -1;
  // `tolerance` is the spirals' search tolerance. The answer is that of a look at every element
  // in order; a plan index of the elements (made at the first search after a change of the
  // alignment) lets the search look only at those near the point.
  double FindStationWithClosestOffset(CGeoPoint &point, double &offset, double tolerance, bool extrapolate,
                                      int *element);
  // The same by a look at every element in order, without the index.
  double FindStationWithClosestOffsetExhaustively(CGeoPoint &point, double &offset, double tolerance,
                                                  bool extrapolate, int *element);

  // ---- Extents along the road (geo_null when there is nothing to answer from)
  double Min3DCLStationing() const;
  double Max3DCLStationing() const;
  // The stations between which a side (3: either) is templated, limited to the 3-D centreline;
  // geo_null for a side without applications. Min3DStationing also needs a side with more than
  // one application (HasTemplatedStretch).
  double Min3DStationing(geodef_RoadSide side) const;
  double Max3DStationing(geodef_RoadSide side) const;

  // ---- Isolated region: a TIN of the road around a point, owned by the road
  bool IsolateSurfaceRegion(const geo_nee &point, double maxDeflection, double extensionWidth, double stationWindow,
                            double extensionGrade);
  void StopSurfaceIsolation();
  CGeoTIN *GetIsolatedRegion() const { return m_isolatedRegion; }
  bool SurfaceIsIsolated() const;
  bool GetIsolatedRegionPolygon(CGeoPolyLine &polygon) const;
  CGeoTIN *GetGradeExtensionFromIsolatedRegion() const;
  // Changes whenever the isolated region is made or dropped, so that evaluators of the region
  // can tell that the TIN they were given is gone.
  uint32_t IsolationGeneration() const { return m_isolationGeneration; }

  // ---- Template applications and templates (n from 0; n outside the list gives 0)
  int NumberTemplateApplications() const { return static_cast<int>(m_applications.size()); }
  int NumberTemplates() const { return static_cast<int>(m_templates.size()); }
  int AddTemplateApplication(CString name, double station, geodef_RoadSide side);
  int AddTemplateApplication(const CGeoTemplateApplication &application);
  int AddTemplateApplications(const std::vector<CGeoTemplateApplication> &applications);
  int AddTemplateApplications(std::vector<CGeoTemplateApplication> &&applications);
  // templateIndex (when given) receives the application's template index, looked up and cached.
  int GetNthTemplateApplication(int n, CString &name, double &station, geodef_RoadSide &side, int *templateIndex);
  int GetNthTemplateApplication(int n, CGeoTemplateApplication &application) const;
  int SetNthTemplateApplication(int n, CString name, double station, geodef_RoadSide side);
  int SetNthTemplateApplication(int n, const CGeoTemplateApplication &application);
  int DeleteNthTemplateApplication(int n);
  void DeleteAllTemplateApplications();
  // The first application named exactly `name` on `side` or on both sides; -1 when none.
  int GetFirstTemplateApplicationIndex(const CString &name, geodef_RoadSide side) const;
  // 0 when an application named exactly `name` lies on another side (both sides included).
  int TemplateAppliedToThisSideOnly(const CString &name, geodef_RoadSide side) const;
  int AddTemplate(const CGeoTemplate *templ);
  // The same, taking the template over.
  int AddTemplate(CGeoTemplate &&templ);
  // Adds a template of the name and the element records (made in place).
  int AddTemplate(CString name, const std::vector<rwxdef_TemplateElement> &records);
  // Room for that many templates more, with that many elements in all.
  void ReserveTemplates(size_t more, size_t elements);
  int GetNthTemplate(int n, CGeoTemplate *out) const;
  int SetNthTemplate(int n, const CGeoTemplate *templ);
  int DeleteNthTemplate(int n);
  void DeleteAllTemplates();
  // The first template named `name` ignoring case; -1 when none.
  int GetTemplateIndex(const WCHAR *name) const;
  // The curbs of the first application's template.
  int NumberCurbFeatures();
  // Drops applications that their neighbours' interpolation reproduces; the road keeps the rest,
  // which are also returned.
  std::vector<CGeoTemplateApplication> ReduceTemplateApps();
  // Keeps only the templates that an application names (exactly); returned as well.
  std::vector<CGeoTemplate> ReduceTemplates();
  // The same two without the copy of what is kept.
  void RemoveRedundantTemplateApps();
  void RemoveUnusedTemplates();
  // Derives subgrade templates for every application from the design templates.
  int SetSubgradeFeature(double verticalOffset, double leftValue, double rightValue, int leftToTemplateEnd,
                         int rightToTemplateEnd, double extension, int followTemplate);
  // Appends to `result` the subgrade of template `templateIndex`.
  int CalcNewSubgradeTemplate(CGeoTemplate *result, int templateIndex, double verticalOffset, double angle,
                              int toTemplateEnd, double extension, geodef_RoadSide side);

  // ---- Slope surfaces: roads of one line due east through a point (station 0 on it), two PVIs
  // and one template a side applied at both ends; the caller owns the new road (null where memory
  // runs out for it, and nothing is left behind). Simple: a plane rising outward at `slope` (the
  // angle of the templates) on the left and falling on the right; dual: the same with a profile
  // at `grade`; complex: the given templates (cleaned, renamed "L" and "R"; either may be null or
  // empty).
  static CGeoRoad *CreateSimpleSlopeSurface(CGeoPoint &point, double slope, CString name);
  static CGeoRoad *CreateDualSlopeSurface(CGeoPoint &point, double crossSlope, double grade, CString name);
  static CGeoRoad *CreateComplexSlopeSurface(CGeoPoint &point, CGeoTemplate *left, CGeoTemplate *right,
                                             CString name);
  // The source road's templates at the station (side 1: its left stays left; else swapped).
  static CGeoRoad *CreateComplexSlopeSurfaceFromRoad(CGeoRoad *source, CGeoPoint &point, geodef_RoadSide side,
                                                     double station, CString name);
  // Keeps only widths and distances: steps become distances; side slopes, names, curbs and
  // named points go.
  static void ValidateComplexSlopeElements(CGeoTemplate *templ);
  // The names of a simple or dual surface's left and right templates (the host's texts; "Left"
  // and "Right" until it gives them).
  static void SetSlopeTemplateNames(const CString &left, const CString &right);
  bool IsSimpleSlope() const;
  bool IsDualSlope() const;
  bool IsComplexSlope() const;
  bool Is2DSlope() const;
  // Moves a slope surface so that its station 0 lies on the point (a dual one keeps its grade);
  // any other road is left as it is.
  void UpdatePointOnSlopeSurface(CGeoPoint &point);
  // Exchanges the sides of a complex surface; false for any other road.
  bool SwapSidesOfSlopeSurface();
  // Covers the stretches where a side has no template (while the other has) with the empty
  // template "zErO_tEmPlAtE_zErO"; false for a road without applications.
  bool AddZeroTemplates();

  // ---- Read-only views for the road's evaluators (no lock: hold the road's lock around their use)
  const std::vector<georoad_HorzItem> &HorzItems() const { return m_horz; }
  const std::vector<georoad_VertItem> &VertItems() const { return m_vert; }
  const std::vector<CGeoTemplateApplication> &Applications() const { return m_applications; }
  // The applications of sides 1 and 3 (left) and 2 and 3 (right), sorted by station.
  const std::vector<CGeoTemplateApplication> &LeftApplications() const { return m_left; }
  const std::vector<CGeoTemplateApplication> &RightApplications() const { return m_right; }
  // The side lists' entries are read and their template indices cached by the evaluators.
  std::vector<CGeoTemplateApplication> &SideApplications(geodef_RoadSide side) {
    return side == geodef_LeftSide ? m_left : m_right;
  }
  const std::vector<CGeoTemplate> &Templates() const { return m_templates; }
  // Min3DStationing and Max3DStationing.
  double FirstTemplatedStation(geodef_RoadSide side) const;
  double LastTemplatedStation(geodef_RoadSide side) const;
  // Changes whenever the side lists are rebuilt, so that positions kept in them can be checked.
  uint32_t ApplicationsGeneration() const { return m_applicationsGeneration; }
  // What depends only on the two templates of the interval between applications c and c + 1 of
  // a side's list (c must name an application of the list): their template indices (-1 where
  // the road has no template of the name, and for `to` when c is the list's last) and, where
  // both have one, how the first blends into the second. Made at the first request after a
  // change of the applications or the templates, and kept; for the road's evaluators, under
  // the road's lock (it takes none).
  struct TemplateInterval {
    int from = -1, to = -1;
    CGeoTemplateBlendPlan plan;
  };
  const TemplateInterval &Interval(geodef_RoadSide side, size_t c);
  // The plan index of the horizontal elements as they are (made again after a change of the
  // alignment); for the road's evaluators, under the road's lock (it takes none).
  CRoadElementIndex &ElementIndex();

  // ---- The road file
  // Replaces the road by the file's content; 1 on success. On failure (error 2, or 4 when
  // memory ran out) the road is left empty.
  int Read(const WCHAR *path, georoad_Error *error);
  // Writes the road file; 1 on success (the road's file path is then `path` and its modified
  // flag cleared). On failure (error 3, or 4 when memory ran out) the file and the road are
  // left as they were before, and no temporary file is left beside the file.
  int Write(const WCHAR *path, georoad_Error *error);

protected:
  // The road's record chains, for the road file and the project file, which embeds them: the
  // sections are appended at the writer's end and one entry per section written is added to
  // `header`'s directory from entry `count` on; `count` returns the entries used.
  int WriteElements(blockfile::Writer &out, rwxdef_FileHeader &header, unsigned short &count);
  // Adds what the chains named by the header's directory hold (the road is not reset first).
  int ReadElements(blockfile::Reader &in, const rwxdef_FileHeader &header);
  friend class CPJXFile;

  void UpdateStationing(int from);
  void UpdateHorizontalElements(int from, int keepTangency);
  void OffsetStationingVertical(double delta, int from);
  void UpdateVerticalElements(int from);

private:
  void CopyFrom(const CGeoRoad &other);
  // Appends an element object made for the road (AddHorizontal's work); 0 for none.
  int AppendHorizontal(georoad_Owned<georoad_HorzElement> element);
  // The checks of SetNthVertical / InsertVertical against the elements before and after.
  bool FitsBetween(int previous, int next, georoad_VertElementType type, double station, double length) const;
  // Appends an element; strict adds keep a last curve's intersection point before the new
  // element, the reader's take the profile as stored. 0 with error 5 for an element refused, 0
  // with error 4 when the element's object cannot be had (memory).
  int AppendVertical(georoad_VertElementType type, double station, double elevation, double length, bool strict,
                     georoad_Error *error);
  void RebuildSideLists();
  // HasTemplatedStretch, Min3DCLStationing and Max3DCLStationing without taking the lock.
  bool TemplatedStretch() const { return m_left.size() > 1 || m_right.size() > 1; }
  double FirstCLStation() const;
  double LastCLStation() const;
  // The alignment has changed: the element index is out of date.
  void HorizontalChanged() { ++m_horizontalGeneration; }
  // The half-length of the slope surface this road is (exactly), 0 for any other road.
  double SlopeHalfLength() const;
  // The template vector has changed: the applications' cached indices, the names' index and
  // the intervals' plans are out of date (TemplatesChanged: the last two).
  void ForgetTemplateIndices();
  void TemplatesChanged();
  void DropIsolatedRegion();

  // Point of beginning and the end of the alignment.
  double m_startStation = 0;
  double m_startAzimuth = geo_null;
  CGeoPoint m_startPoint;
  double m_stationInterval = 15.24;
  std::vector<georoad_HorzItem> m_horz;
  std::vector<georoad_VertItem> m_vert;
  std::vector<CGeoTemplateApplication> m_applications;
  std::vector<CGeoTemplateApplication> m_left;
  std::vector<CGeoTemplateApplication> m_right;
  // The templates' elements (made before the templates, which give theirs back to it).
  TemplateElementPool m_templatePool;
  std::vector<CGeoTemplate> m_templates;
  double m_endStation = 0;
  CGeoPoint m_endPoint;
  double m_endAzimuth = geo_null;
  double m_vertStartStation = geo_null;
  double m_vertEndStation = geo_null;
  int m_modified = 0;
  CGeoTIN *m_isolatedRegion = nullptr;
  uint32_t m_applicationsGeneration = 0;
  uint32_t m_isolationGeneration = 0;
  // Changes with every change of the template vector.
  uint32_t m_templatesGeneration = 0;
  // The position of the first template of each name, by the name in lower case (GetTemplateIndex),
  // made at the first look-up after a change of the templates and extended by AddTemplate.
  // Template i's name, for the names' index.
  struct TemplateNameOf {
    const CGeoRoad *road;
    std::u16string_view operator()(int i) const;
  };
  mutable NameIndex<NoCaseNameHash, NoCaseNameEqual> m_templateNames;
  mutable bool m_templateNamesMade = false;
  // The intervals of the left and the right list (Interval), for the generations of the
  // applications and the templates in m_intervalsMadeFor.
  std::vector<std::unique_ptr<TemplateInterval>> m_intervals[2];
  uint64_t m_intervalsMadeFor = ~uint64_t{0};
  // The plan index of the horizontal elements for FindStationWithClosestOffset, made when first
  // needed and made again when the generation it was made for is not the road's.
  std::unique_ptr<CRoadElementIndex> m_elementIndex;
  uint32_t m_horizontalGeneration = 0;
};

// The road's adds for a caller that must not go on without the element (georoad_Added): true
// where the road took it, false where it does not fit there, std::bad_alloc where the library's
// heap had no room for it.
inline bool georoad_AddHorizontal(CGeoRoad &road, georoad_HorzElementType type, const void *element) {
  georoad_Error error = georoad_NoError;
  const int added = road.AddHorizontal(type, element, &error);
  return georoad_Added(added, error);
}
// Element n made anew (SetNthHorizontal, the followers moved, not turned), as the adds.
inline bool georoad_SetHorizontal(CGeoRoad &road, unsigned n, georoad_HorzElementType type, const void *element) {
  georoad_Error error = georoad_NoError;
  const int set = road.SetNthHorizontal(n, type, element, 0, &error);
  return georoad_Added(set, error);
}
inline bool georoad_AddVertical(CGeoRoad &road, georoad_VertElementType type, double station, double elevation,
                                double length) {
  georoad_Error error = georoad_NoError;
  const int added = road.AddVertical(type, station, elevation, length, &error);
  return georoad_Added(added, error);
}
