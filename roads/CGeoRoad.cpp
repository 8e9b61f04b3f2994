// The road model: identity and copying, the horizontal alignment (its chaining and stationing),
// the extents along the road and the isolated region. The profile is in CGeoRoadProfile.cpp, the
// templates and their applications in CGeoRoadTemplates.cpp, the file in CGeoRoadFile.cpp.
#include "roads/CGeoRoad.h"

#include <cmath>
#include <new>

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/SetError.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoadIterator.h"
#include "roads/CRoadElementIndex.h"
#include "surfaces/CGeoTIN.h"

using vrx_util::AutoCriticalSection;

namespace {

// Start stations and coordinates closer than this (metres) count as unchanged.
constexpr double kPobTolerance = 0.0005;
// The smallest station interval a road accepts, in the units of its stations.
constexpr double kMinimumInterval = 0.1;

// Zero, negative and too small intervals become the minimum: 0.05 gives 0.1. Written this way
// round, the comparison sends a NaN there too.
double ClampInterval(double interval) { return interval > kMinimumInterval ? interval : kMinimumInterval; }

// Has static lifetime, so HorzElementStartCoords can return a reference to it for an index out of
// range.
const geo_nee kNoCoordinates{geo_null, geo_null, geo_null};

// The road's object of a plan element: null for a type outside 0..3 or no element, and null with
// error 4 where the library's heap has no room for it (which its allocation answers with null).
georoad_Owned<georoad_HorzElement> NewPlanElement(georoad_HorzElementType type, const void *element,
                                                  georoad_Error *error) {
  georoad_Owned<georoad_HorzElement> made(georoad_HorzElement::New(type, element));
  if (!made && element && type >= georoad_Line && type <= georoad_ExitSpiral) SetError(error, georoad_NoMemory);
  return made;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and copying

CGeoRoad::CGeoRoad() {
  ResetName();
  ResetDescription();
  Reset();
}

// Only the source is locked, as no other thread can know the new road yet. The modified flag is
// taken over last, so a copy of an unmodified road counts as unmodified, whereas assignment marks
// its target as modified.
CGeoRoad::CGeoRoad(const CGeoRoad &other) : CGeoSurfaceImpl() {
  AutoCriticalSection source(other.GetLock());
  CGeoSurfaceImpl::operator=(other);
  CopyFrom(other);
  m_modified = other.m_modified;
}

CGeoRoad &CGeoRoad::operator=(const CGeoRoad &other) {
  // Needed for more than speed: CopyFrom drops this road's isolated region before it reads the
  // other's, so a self-assignment would lose it.
  if (this == &other) return *this;
  CGeoSurfacePairLock both(*this, other);
  CGeoSurfaceImpl::operator=(other);
  CopyFrom(other);
  m_modified = 1;
  return *this;
}

CGeoRoad::~CGeoRoad() { Reset(); }

// Expects the caller to hold the locks and to copy the base class and set m_modified itself. The
// end values are copied along with the elements, so nothing has to be recomputed.
void CGeoRoad::CopyFrom(const CGeoRoad &other) {
  m_startStation = other.m_startStation;
  m_startAzimuth = other.m_startAzimuth;
  m_startPoint = other.m_startPoint;
  m_stationInterval = other.m_stationInterval;
  m_horz = other.m_horz;
  m_vert = other.m_vert;
  m_applications = other.m_applications;
  m_left = other.m_left;
  m_right = other.m_right;
  m_templates = other.m_templates;
  m_endStation = other.m_endStation;
  m_endPoint = other.m_endPoint;
  m_endAzimuth = other.m_endAzimuth;
  m_vertStartStation = other.m_vertStartStation;
  m_vertEndStation = other.m_vertEndStation;
  // Counted up instead of copied: the other road's count could repeat a value this road has
  // already had.
  ++m_applicationsGeneration;
  TemplatesChanged();
  HorizontalChanged();
  DropIsolatedRegion();
  if (other.m_isolatedRegion) {
    // The copy gets a TIN of its own, because each road deletes its region in DropIsolatedRegion;
    // a shared one would be deleted twice.
    m_isolatedRegion = new CGeoTIN;
    *m_isolatedRegion = *other.m_isolatedRegion;
  }
}

// Empties the road and restores its defaults, but leaves the name and description, which only the
// constructor resets here. The destructor relies on it to free the isolated region.
void CGeoRoad::Reset() {
  AutoCriticalSection lock(GetLock());
  m_horz.clear();
  m_vert.clear();
  m_applications.clear();
  m_left.clear();
  m_right.clear();
  m_templates.clear();
  m_startStation = 0;
  m_startAzimuth = geo_null;
  m_startPoint.SetGrid(0, 0, 0);
  m_stationInterval = 15.24;
  m_endStation = 0;
  m_endPoint.SetGrid(0, 0, 0);
  m_endAzimuth = geo_null;
  m_vertStartStation = m_vertEndStation = geo_null;
  m_modified = 0;
  ++m_applicationsGeneration;
  TemplatesChanged();
  HorizontalChanged();
  DropIsolatedRegion();
}

// Judged by the template applications alone; a road with just an alignment and a profile answers
// 0.
int CGeoRoad::IsAUsefulSurface() const {
  AutoCriticalSection lock(GetLock());
  return m_applications.empty() ? 0 : 1;
}

int CGeoRoad::HasTemplatedStretch() const {
  AutoCriticalSection lock(GetLock());
  return TemplatedStretch() ? 1 : 0;
}

// Does nothing unless the road has both an alignment and a profile. The plan keeps its coordinates
// whatever else the transformation holds.
void CGeoRoad::GridTransform(CGeo7PTrans &transformation) {
  AutoCriticalSection lock(GetLock());
  if (m_horz.empty() || m_vert.empty()) return;
  // Only the profile moves: by the transformation's vertical shift.
  const double dz = transformation.ShiftZ();
  for (georoad_VertItem &item : m_vert)
    item.element->Set(item.element->Station(), item.element->Elevation() + dz, item.element->Length());
  // The elements were changed behind the profile's back, so its derived values are brought up to
  // date before the applications and then the templates are cleaned up. Applications go first,
  // since removing one can leave a template unused.
  UpdateVerticalElements(0);
  RemoveRedundantTemplateApps();
  RemoveUnusedTemplates();
  m_modified = 1;
}

// ---------------------------------------------------------------------------------------------
// Point of beginning

void CGeoRoad::SetStationInterval(double interval) {
  AutoCriticalSection lock(GetLock());
  m_stationInterval = ClampInterval(interval);
  m_modified = 1;
}

// Changes of the start station and of the start point are handled separately, so moving one does
// not recompute the other. A station going from 1000 to 1000.0003 is below the tolerance and is
// ignored. With shiftProfile the profile moves by the same amount as the alignment.
void CGeoRoad::SetPOBInfo(double startStation, double northing, double easting, double stationInterval,
                          bool shiftProfile) {
  AutoCriticalSection lock(GetLock());
  m_stationInterval = ClampInterval(stationInterval);
  if (geo_is_null(m_startStation) || std::fabs(startStation - m_startStation) >= kPobTolerance) {
    // Taken before the start station is overwritten, as the profile shift needs the difference.
    const double delta = startStation - m_startStation;
    m_startStation = startStation;
    UpdateStationing(0);
    if (shiftProfile) OffsetStationingVertical(delta, 0);
  }
  if (!m_startPoint.Ok2DGrid() || std::fabs(northing - m_startPoint.Northing()) >= kPobTolerance ||
      std::fabs(easting - m_startPoint.Easting()) >= kPobTolerance) {
    // The point of beginning is a plan position only, so its elevation is cleared.
    m_startPoint.SetGrid(northing, easting, geo_null);
    // Without tangency every element keeps its own azimuth, so the alignment is shifted to the new
    // point without being turned.
    UpdateHorizontalElements(0, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Stationing and chaining

void CGeoRoad::UpdateStationing(int from) {
  // SetPOBInfo and SetNthHorizontal call this with the lock already held, so the lock must let the
  // same thread enter again.
  AutoCriticalSection lock(GetLock());
  const int n = NumberHorizontalElements();
  // An index out of range means the whole alignment. Without elements the loops do not run and the
  // road's end falls back to its start.
  if (from < 0 || from >= n) from = 0;
  double s = from == 0 ? m_startStation : m_horz[from].startStation;
  // Stations are the running sum of lengths: from 1000, elements of 100 and 50 start at 1000 and
  // 1100 and the road ends at 1150. Coordinates are not touched.
  for (int i = from; i < n; ++i) {
    m_horz[i].startStation = s;
    s += m_horz[i].element->Length();
  }
  m_endStation = s;
  m_modified = 1;
  HorizontalChanged();
}

// Chains the elements from the given one on, each starting where the one before ends. With
// keepTangency each is also turned to the end azimuth of its predecessor; otherwise it keeps its
// own azimuth and a kink may remain. The first element handled takes its start from the road's
// start values or, for a later index, from its stored item, so those must be right beforehand.
void CGeoRoad::UpdateHorizontalElements(int from, int keepTangency) {
  AutoCriticalSection lock(GetLock());
  const int n = NumberHorizontalElements();
  if (from < 0 || from >= n) from = 0;
  double a = m_startAzimuth, s = m_startStation;
  CGeoPoint p = m_startPoint;
  if (from > 0) {
    a = m_horz[from].startAzimuth;
    s = m_horz[from].startStation;
    p.SetGrid(m_horz[from].startCoords);
  }
  for (int i = from; i < n; ++i) {
    georoad_HorzItem &item = m_horz[i];
    georoad_HorzElement &e = *item.element;
    if (!keepTangency) a = e.StartAzimuth();
    item.startAzimuth = a;
    item.startStation = s;
    // The item's start is recorded before p moves on to the end of this element.
    p.GetGrid(item.startCoords);
    e.MoveTo(p, a);
    p = e.EndPt();
    s += e.Length();
    a = e.EndAzimuth();
  }
  m_endAzimuth = a;
  m_endPoint = p;
  m_endStation = s;
  m_modified = 1;
  HorizontalChanged();
}

// ---------------------------------------------------------------------------------------------
// Horizontal elements

georoad_HorzElementType CGeoRoad::NthHorizontalType(unsigned n) const {
  AutoCriticalSection lock(GetLock());
  return n < m_horz.size() ? m_horz[n].type : georoad_NoHorizontal;
}

// The type must match the stored one because the element is written through an untyped pointer:
// the caller's object has to be of the kind CopyTo fills. On 0 no output is changed. A null
// element asks for the position only.
int CGeoRoad::GetNthHorizontal(unsigned n, georoad_HorzElementType type, double &startStation, CGeoPoint &startPoint,
                               double &startAzimuth, void *element) const {
  AutoCriticalSection lock(GetLock());
  if (n >= m_horz.size() || m_horz[n].type != type) return 0;
  const georoad_HorzItem &item = m_horz[n];
  startStation = item.startStation;
  startAzimuth = item.startAzimuth;
  startPoint.SetGrid(item.startCoords);
  if (element) item.element->CopyTo(element);
  return 1;
}

// Takes no lock and returns a reference into the list, which is valid only until elements are
// added, inserted or removed.
const geo_nee &CGeoRoad::HorzElementStartCoords(int n) const {
  if (n < 0 || n >= NumberHorizontalElements()) return kNoCoordinates;
  return m_horz[n].startCoords;
}

double CGeoRoad::HorzElementStartStation(unsigned n) const {
  AutoCriticalSection lock(GetLock());
  return n < m_horz.size() ? m_horz[n].startStation : geo_null;
}

double CGeoRoad::HorzElementStartAzimuth(unsigned n) const {
  AutoCriticalSection lock(GetLock());
  return n < m_horz.size() ? m_horz[n].startAzimuth : geo_null;
}

// Computed from the start and the length; in a chained alignment it equals the start station of
// the next element.
double CGeoRoad::HorzElementEndStation(unsigned n) const {
  AutoCriticalSection lock(GetLock());
  return n < m_horz.size() ? m_horz[n].startStation + m_horz[n].element->Length() : geo_null;
}

// A type out of range or a null element reaches AppendHorizontal as a null object and gives 0
// without an error code; only lack of memory sets one.
int CGeoRoad::AddHorizontal(georoad_HorzElementType type, const void *element, georoad_Error *error) {
  return AppendHorizontal(NewPlanElement(type, element, error));
}

// Lays the element at the road's current end with its own start azimuth, so tangency to the last
// element is up to the caller. Takes ownership of the object. ReverseHorizontal uses it as well,
// with elements it has made itself.
int CGeoRoad::AppendHorizontal(georoad_Owned<georoad_HorzElement> copy) {
  AutoCriticalSection lock(GetLock());
  if (!copy) return 0;
  const double own = copy->StartAzimuth();
  georoad_HorzItem item;
  item.type = copy->Type();
  item.startStation = m_endStation;
  m_endPoint.GetGrid(item.startCoords);
  item.startAzimuth = own;
  copy->MoveTo(m_endPoint, own);
  item.element = std::move(copy);
  // Listed before the road's end moves on: memory that runs out there leaves the road as it was.
  m_horz.push_back(std::move(item));
  // The pointer was moved into the list, so the element is reached through the list from here on.
  georoad_HorzElement &laid = *m_horz.back().element;
  // The first element defines the road's start azimuth, which UpdateHorizontalElements uses when
  // it starts from element 0.
  if (m_horz.size() == 1) m_startAzimuth = own;
  m_endStation += laid.Length();
  m_endPoint = laid.EndPt();
  m_endAzimuth = laid.EndAzimuth();
  m_modified = 1;
  HorizontalChanged();
  return 1;
}

// Puts the element before the existing element n, so it cannot append: n equal to the number of
// elements gives 0. The copy is made before the list is touched, and a failure there leaves the
// road unchanged.
int CGeoRoad::InsertHorizontal(unsigned n, georoad_HorzElementType type, const void *element, int keepTangency,
                               georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  if (n >= m_horz.size()) return 0;
  georoad_Owned<georoad_HorzElement> copy = NewPlanElement(type, element, error);
  if (!copy) return 0;
  georoad_HorzItem item;
  item.type = type;
  item.startStation = m_horz[n].startStation;
  item.startCoords = m_horz[n].startCoords;
  item.startAzimuth = copy->StartAzimuth();
  item.element = std::move(copy);
  m_horz.insert(m_horz.begin() + n, std::move(item));
  // Must precede the update, which for element 0 reads the road's start azimuth and not the
  // item's.
  if (n == 0) m_startAzimuth = m_horz.front().startAzimuth;
  m_modified = 1;
  HorizontalChanged();
  // The new element keeps its own azimuth even with keepTangency; the ones after it are moved
  // along and, if asked, turned to follow it.
  UpdateHorizontalElements(static_cast<int>(n), keepTangency);
  return 1;
}

// Replaces the element but keeps its start station and coordinates. Its azimuth comes from the new
// element, and everything after it is laid out again, since length and end point may differ.
int CGeoRoad::SetNthHorizontal(unsigned n, georoad_HorzElementType type, const void *element, int keepTangency,
                               georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  if (n >= m_horz.size()) return 0;
  georoad_Owned<georoad_HorzElement> copy = NewPlanElement(type, element, error);
  if (!copy) return 0;
  georoad_HorzItem &item = m_horz[n];
  item.type = type;
  item.startAzimuth = copy->StartAzimuth();
  if (n == 0) m_startAzimuth = item.startAzimuth;
  item.element = std::move(copy);
  HorizontalChanged();
  UpdateStationing(static_cast<int>(n));
  UpdateHorizontalElements(static_cast<int>(n), keepTangency);
  return 1;
}

// The elements after the gap are pulled back to the end of the one before it. If the first is
// deleted, the next moves to the road's start point but keeps its own azimuth.
int CGeoRoad::DeleteNthHorizontal(unsigned n, int keepTangency) {
  AutoCriticalSection lock(GetLock());
  if (n >= m_horz.size()) return 0;
  m_horz.erase(m_horz.begin() + n);
  HorizontalChanged();
  if (n == 0 && !m_horz.empty()) m_startAzimuth = m_horz.front().startAzimuth;
  // Starts one element early because n may now lie past the end: after deleting number 2 of three
  // elements, index 2 would be out of range and restart the whole chain, while index 1 suffices to
  // renew the road's end.
  UpdateHorizontalElements(n > 0 ? static_cast<int>(n) - 1 : 0, keepTangency);
  return 1;
}

// Takes over the alignment with its start and end values; profile, templates and station interval
// stay. A null source or the road itself counts as success without any change.
int CGeoRoad::CopyHorizontal(CGeoRoad *source) {
  if (!source || source == this) return 1;
  CGeoSurfacePairLock both(*this, *source);
  m_horz = source->m_horz;
  HorizontalChanged();
  // An empty source gives the same start and end values as Reset, whatever the source's own were.
  if (m_horz.empty()) {
    m_startStation = m_endStation = 0;
    m_startAzimuth = m_endAzimuth = geo_null;
    m_startPoint.SetGrid(0, 0, 0);
    m_endPoint.SetGrid(0, 0, 0);
  } else {
    m_startStation = source->m_startStation;
    m_endStation = source->m_endStation;
    m_startAzimuth = source->m_startAzimuth;
    m_endAzimuth = source->m_endAzimuth;
    m_startPoint = source->m_startPoint;
    m_endPoint = source->m_endPoint;
  }
  m_modified = 1;
  return 1;
}

// Builds the result in a temporary road by appending the reversed elements from last to first,
// then copies it over in one step. From station 1000, a line of 100 followed by an arc of 50
// becomes the arc at 1000 and the line at 1050, still ending at 1150.
void CGeoRoad::ReverseHorizontal() {
  AutoCriticalSection lock(GetLock());
  // The reversed alignment starts at the old end point and keeps the old start station.
  CGeoRoad reversed;
  reversed.m_startStation = m_startStation;
  // AppendHorizontal lays elements at the road's end, so the end must equal the new start before
  // the first one is added.
  reversed.m_endStation = m_startStation;
  reversed.m_stationInterval = m_stationInterval;
  reversed.m_startPoint.SetGrid(m_endPoint.Northing(), m_endPoint.Easting(), geo_null);
  reversed.m_endPoint = reversed.m_startPoint;
  for (size_t i = m_horz.size(); i-- > 0;)
    if (!reversed.AppendHorizontal(georoad_Owned<georoad_HorzElement>(m_horz[i].element->Reversed())))
      return; // memory exhausted: the alignment stays as it was
  CopyHorizontal(&reversed);
}

// Suggests the element to add next from the usual sequence line, entry spiral, arc, exit spiral,
// line. Position and azimuth are those of the road's end. Radius and direction are passed on from
// an entry spiral to its arc and from an arc to its exit spiral; in other cases the radius is null
// and the direction right.
void CGeoRoad::NextLikelyHorizontal(georoad_HorzElementType &type, double &station, CGeoPoint &point,
                                    double &azimuth, double &radius, geodef_Direction &direction) {
  AutoCriticalSection lock(GetLock());
  station = m_endStation;
  azimuth = m_endAzimuth;
  point = m_endPoint;
  type = georoad_Line;
  radius = geo_null;
  direction = geodef_Right;
  if (m_horz.empty()) return;
  georoad_HorzElement &last = *m_horz.back().element;
  switch (m_horz.back().type) {
  case georoad_Line: type = georoad_EntrySpiral; break;
  case georoad_Arc:
    type = georoad_ExitSpiral;
    radius = last.Radius();
    direction = last.Direction();
    break;
  case georoad_EntrySpiral:
    type = georoad_Arc;
    radius = last.Radius();
    direction = last.Direction();
    break;
  default: break;
  }
}

// Gives the start of element n and suggests a line in every case. An index out of range leaves all
// outputs as they were.
void CGeoRoad::PreviousLikelyHorizontal(unsigned n, georoad_HorzElementType &type, double &station, CGeoPoint &point,
                                        double &azimuth, double &radius, geodef_Direction &direction) {
  AutoCriticalSection lock(GetLock());
  if (n >= m_horz.size()) return;
  station = m_horz[n].startStation;
  azimuth = m_horz[n].startAzimuth;
  point.SetGrid(m_horz[n].startCoords);
  type = georoad_Line;
  radius = geo_null;
  direction = geodef_Right;
}

// ---------------------------------------------------------------------------------------------
// Extents along the road

double CGeoRoad::FirstCLStation() const {
  // The centreline has elevations only where alignment and profile overlap: with a plan from 0 to
  // 500 and a profile from 100 to 600 it runs from 100 to 500.
  return m_vert.empty() ? geo_null : std::max(m_startStation, m_vertStartStation);
}

double CGeoRoad::LastCLStation() const { return m_vert.empty() ? geo_null : std::min(m_endStation, m_vertEndStation); }

double CGeoRoad::Min3DCLStationing() const {
  AutoCriticalSection lock(GetLock());
  return FirstCLStation();
}

double CGeoRoad::Max3DCLStationing() const {
  AutoCriticalSection lock(GetLock());
  return LastCLStation();
}

double CGeoRoad::Min3DStationing(geodef_RoadSide side) const {
  AutoCriticalSection lock(GetLock());
  return FirstTemplatedStation(side);
}

double CGeoRoad::Max3DStationing(geodef_RoadSide side) const {
  AutoCriticalSection lock(GetLock());
  return LastTemplatedStation(side);
}

// The smallest first station of the sides asked for, but not before the centreline starts. Front
// and back are taken as the extremes, so both lists must be in station order. With the left side
// from 50, the right from 30 and the centreline from 40, both sides together start at 40.
double CGeoRoad::FirstTemplatedStation(geodef_RoadSide side) const {
  if (!TemplatedStretch()) return geo_null;
  double m = geo_null;
  if ((side == geodef_LeftSide || side == geodef_BothSides) && !m_left.empty()) m = m_left.front().Station();
  if ((side == geodef_RightSide || side == geodef_BothSides) && !m_right.empty() &&
      (geo_is_null(m) || m > m_right.front().Station()))
    m = m_right.front().Station();
  // A side without applications has no stations; the centreline limits only a side that has.
  const double cl = FirstCLStation();
  if (!geo_is_null(m) && !geo_is_null(cl) && cl > m) m = cl;
  return m;
}

// Mirrors FirstTemplatedStation: the larger last station of the sides asked for, cut back to the
// end of the centreline.
double CGeoRoad::LastTemplatedStation(geodef_RoadSide side) const {
  double m = geo_null;
  if ((side == geodef_LeftSide || side == geodef_BothSides) && !m_left.empty()) m = m_left.back().Station();
  if ((side == geodef_RightSide || side == geodef_BothSides) && !m_right.empty() &&
      (geo_is_null(m) || m < m_right.back().Station()))
    m = m_right.back().Station();
  const double cl = LastCLStation();
  if (!geo_is_null(m) && !geo_is_null(cl) && cl < m) m = cl;
  return m;
}

// ---------------------------------------------------------------------------------------------
// Isolated region

void CGeoRoad::DropIsolatedRegion() {
  if (!m_isolatedRegion) return;
  m_isolatedRegion->StopSurfaceIsolation();
  delete m_isolatedRegion;
  m_isolatedRegion = nullptr;
  // Reached only when a region was really dropped; making one in IsolateSurfaceRegion counts as
  // well, so replacing a region raises the count twice.
  ++m_isolationGeneration;
}

void CGeoRoad::StopSurfaceIsolation() {
  AutoCriticalSection lock(GetLock());
  DropIsolatedRegion();
}

// Finds the station of the point, turns that stretch of road into a TIN and lets the TIN do the
// isolating. The earlier region is dropped first and is gone even if this call fails.
bool CGeoRoad::IsolateSurfaceRegion(const geo_nee &point, double maxDeflection, double extensionWidth,
                                    double stationWindow, double extensionGrade) {
  AutoCriticalSection lock(GetLock());
  StopSurfaceIsolation();
  CGeoRoadIterator iterator(this);
  iterator.ForceStationReassessment(0);
  iterator.EnableExtrapolationBeyondRoadExtents(true);
  CGeoPoint at(point);
  const double s = iterator.Station(at);
  const double first = Min3DStationing(geodef_BothSides), last = Max3DStationing(geodef_BothSides);
  // A point off the templated stretch (or a road without one) has no region.
  if (geo_is_null(s) || geo_is_null(first) || geo_is_null(last) || first > s || last < s) return false;
  double from = geo_null, to = geo_null;
  // A window of 50 around station 250 gives 200 to 300; without a window both limits stay null.
  if (!geo_is_null(stationWindow)) {
    from = s - stationWindow;
    to = s + stationWindow;
  }
  // The road owns this TIN until DropIsolatedRegion deletes it. It stays even if the isolation
  // below does not succeed.
  m_isolatedRegion = new (std::nothrow) CGeoTIN;
  if (!m_isolatedRegion) return false;
  ++m_isolationGeneration;
  iterator.GenerateTin(m_isolatedRegion, from, to, 0.005, nullptr, nullptr);
  m_isolatedRegion->IsolateSurfaceRegion(point, maxDeflection, extensionWidth, stationWindow, extensionGrade);
  return m_isolatedRegion->SurfaceIsIsolated();
}

// A TIN can be present without an isolated region in it, so both are asked.
bool CGeoRoad::SurfaceIsIsolated() const { return m_isolatedRegion && m_isolatedRegion->SurfaceIsIsolated(); }

bool CGeoRoad::GetIsolatedRegionPolygon(CGeoPolyLine &polygon) const {
  return m_isolatedRegion && m_isolatedRegion->GetIsolatedRegionPolygon(polygon);
}

CGeoTIN *CGeoRoad::GetGradeExtensionFromIsolatedRegion() const {
  // Null without a region; otherwise the answer of the region's TIN.
  return m_isolatedRegion ? m_isolatedRegion->GetGradeExtensionFromIsolatedRegion() : nullptr;
}
