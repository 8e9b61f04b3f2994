// Slope surfaces: a pad with one cross fall (simple), with a fall in two directions (dual), or
// a cross-section swept along a short line (complex), built as ordinary roads: a line due east
// through the operator's point, two PVIs and one template a side applied at both ends. The
// half-length of the line tells the kinds apart. Also the completion of a road's sides with an
// empty template.
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

#include "foundation/CriticalSectionWrapper.h"
#include "geometry/CGeoLine.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"

using vrx_util::AutoCriticalSection;

namespace {

// Half-lengths of the line: compared exactly by the recognition.
constexpr double kComplexHalf = 120.146;
constexpr double kSimpleHalf = 121.146;
constexpr double kDualHalf = 122.146;
constexpr double kEast = 1.5707963267948966;
constexpr double kInterval = 100.0;

const WCHAR *const kZeroName = u"zErO_tEmPlAtE_zErO";

// The names of a simple or dual surface's templates: the texts of the host's string resources
// 20467 (left) and 20466 (right).
struct SlopeNames {
  std::mutex lock;
  CString left = u"Left";
  CString right = u"Right";
};
SlopeNames &Names() {
  static SlopeNames names;
  return names;
}

// A new road through the point: the line and its two PVIs at the given elevations; null when it
// cannot be made (a new road refuses none of the three but where memory runs out).
std::unique_ptr<CGeoRoad> NewSlopeRoad(CGeoPoint &point, double half, const CString &name, double startElevation,
                                       double endElevation) {
  std::unique_ptr<CGeoRoad> road(new (std::nothrow) CGeoRoad);
  if (!road) return nullptr;
  road->SetName(name);
  road->SetPOBInfo(-half, point.Northing(), point.Easting() - half, kInterval, false);
  CGeoLine line(road->StartPtHorizontal(), kEast, 2 * half, 0.0);
  if (!road->AddHorizontal(georoad_Line, &line) ||
      !road->AddVertical(georoad_VertPoint, -half, startElevation, 0, nullptr) ||
      !road->AddVertical(georoad_VertPoint, half, endElevation, 0, nullptr))
    return nullptr;
  return road;
}

// One template a side: the template added and applied at both ends of the 3-D centreline.
void ApplyAtBothEnds(CGeoRoad &road, const CGeoTemplate &t, geodef_RoadSide side) {
  road.AddTemplate(&t);
  road.AddTemplateApplication(t.Name(), road.Min3DCLStationing(), side);
  road.AddTemplateApplication(t.Name(), road.Max3DCLStationing(), side);
}

CGeoTemplate OneWidth(const CString &name, double angle, double width) {
  CGeoTemplate t;
  t.SetName(name);
  const geotemp_TwoValues values{angle, width};
  t.AddElement(geotemp_SlopeAndWidth, &values);
  return t;
}

// A plane through the point rising outward at `crossSlope` on both sides (the right template
// falls to the right, the left rises to the left: one plane) and along the line at `grade`; null
// where memory runs out.
CGeoRoad *PlaneSurface(CGeoPoint &point, double crossSlope, double grade, double half, const CString &name) try {
  const double rise = std::tan(grade) * half;
  const double z = point.Elevation();
  std::unique_ptr<CGeoRoad> road = NewSlopeRoad(point, half, name, z - rise, z + rise);
  if (!road) return nullptr;
  CString left, right;
  {
    std::lock_guard<std::mutex> guard(Names().lock);
    left = Names().left;
    right = Names().right;
  }
  ApplyAtBothEnds(*road, OneWidth(left, crossSlope, half), geodef_LeftSide);
  ApplyAtBothEnds(*road, OneWidth(right, -crossSlope, half), geodef_RightSide);
  return road.release();
} catch (const std::bad_alloc &) {
  return nullptr;
}

} // namespace

void CGeoRoad::SetSlopeTemplateNames(const CString &left, const CString &right) {
  std::lock_guard<std::mutex> guard(Names().lock);
  Names().left = left;
  Names().right = right;
}

CGeoRoad *CGeoRoad::CreateSimpleSlopeSurface(CGeoPoint &point, double slope, CString name) {
  return PlaneSurface(point, slope, 0.0, kSimpleHalf, name);
}

CGeoRoad *CGeoRoad::CreateDualSlopeSurface(CGeoPoint &point, double crossSlope, double grade, CString name) {
  return PlaneSurface(point, crossSlope, grade, kDualHalf, name);
}

CGeoRoad *CGeoRoad::CreateComplexSlopeSurface(CGeoPoint &point, CGeoTemplate *left, CGeoTemplate *right,
                                              CString name) try {
  const double z = point.Elevation();
  std::unique_ptr<CGeoRoad> road = NewSlopeRoad(point, kComplexHalf, name, z, z);
  if (!road) return nullptr;
  const std::pair<CGeoTemplate *, geodef_RoadSide> sides[2] = {{left, geodef_LeftSide}, {right, geodef_RightSide}};
  for (const auto &[t, side] : sides) {
    if (!t || t->NumberElements() == 0) continue;
    ValidateComplexSlopeElements(t);
    t->SetName(side == geodef_LeftSide ? u"L" : u"R");
    ApplyAtBothEnds(*road, *t, side);
  }
  return road.release();
} catch (const std::bad_alloc &) {
  return nullptr;
}

CGeoRoad *CGeoRoad::CreateComplexSlopeSurfaceFromRoad(CGeoRoad *source, CGeoPoint &point, geodef_RoadSide side,
                                                      double station, CString name) {
  if (!source) return nullptr;
  CGeoTemplate left, right;
  {
    AutoCriticalSection lock(source->GetLock());
    if (!source->HasTemplatedStretch()) return nullptr;
    CGeoRoadIterator iterator(source);
    iterator.CalcTemplate(geodef_LeftSide, station, &left);
    iterator.CalcTemplate(geodef_RightSide, station, &right);
  }
  if (side != geodef_LeftSide) std::swap(left, right);
  return CreateComplexSlopeSurface(point, &left, &right, name);
}

void CGeoRoad::ValidateComplexSlopeElements(CGeoTemplate *t) {
  if (!t) return;
  CGeoTemplate clean;
  clean.SetName(t->Name());
  for (const CGeoTemplateElement &e : t->Elements()) {
    rwxdef_TemplateElement r = e.m_record;
    switch (r.type) {
    case geotemp_Step: r.type = geotemp_HorzVert; break;
    case geotemp_SideSlope:
    case geotemp_FeatureName:
    case geotemp_Curb:
    case geotemp_NamedPoint: continue;
    default: break;
    }
    clean.AddElement(r);
  }
  *t = clean;
}

// ---------------------------------------------------------------------------------------------
// Recognition and editing

double CGeoRoad::SlopeHalfLength() const {
  AutoCriticalSection lock(GetLock());
  if (m_vert.size() != 2 || m_vert[0].type != georoad_VertPoint || m_vert[1].type != georoad_VertPoint) return 0;
  if (m_startAzimuth != kEast) return 0;
  for (const double half : {kComplexHalf, kSimpleHalf, kDualHalf})
    if (m_startStation == -half && m_endStation == half) return half;
  return 0;
}

bool CGeoRoad::IsSimpleSlope() const { return SlopeHalfLength() == kSimpleHalf; }
bool CGeoRoad::IsDualSlope() const { return SlopeHalfLength() == kDualHalf; }
bool CGeoRoad::IsComplexSlope() const { return SlopeHalfLength() == kComplexHalf; }
bool CGeoRoad::Is2DSlope() const { return SlopeHalfLength() != 0; }

void CGeoRoad::UpdatePointOnSlopeSurface(CGeoPoint &point) {
  AutoCriticalSection lock(GetLock());
  const double half = SlopeHalfLength();
  if (half == 0) return;
  SetPOBInfo(-half, point.Northing(), point.Easting() - half, kInterval, false);
  const double z = point.Elevation();
  const double d = half == kDualHalf ? (m_vert[1].pviElevation - m_vert[0].pviElevation) / 2.0 : 0.0;
  for (unsigned i = 0; i < 2; ++i) {
    const georoad_VertItem &v = m_vert[i];
    SetNthVertical(i, v.type, v.pviStation, i == 0 ? z - d : z + d, v.element->Length(), nullptr);
  }
  m_modified = 1;
}

bool CGeoRoad::SwapSidesOfSlopeSurface() {
  AutoCriticalSection lock(GetLock());
  if (!IsComplexSlope()) return false;
  std::vector<CGeoTemplateApplication> swapped;
  for (const CGeoTemplateApplication &a : m_applications)
    swapped.emplace_back(a.Station(), a.Side() == geodef_LeftSide ? geodef_RightSide : geodef_LeftSide,
                         a.TemplateName(), -1, 0.0001);
  DeleteAllTemplateApplications();
  for (const CGeoTemplateApplication &a : swapped) AddTemplateApplication(a.TemplateName(), a.Station(), a.Side());
  m_modified = 1;
  return true;
}

bool CGeoRoad::AddZeroTemplates() {
  AutoCriticalSection lock(GetLock());
  if (m_applications.empty()) return false;
  const std::vector<CGeoTemplateApplication> apps = m_applications;
  auto onSide = [](const CGeoTemplateApplication &a, geodef_RoadSide side) {
    return a.Side() == side || a.Side() == geodef_BothSides;
  };
  int leftCount = 0, rightCount = 0;
  for (const CGeoTemplateApplication &a : apps) {
    leftCount += onSide(a, geodef_LeftSide);
    rightCount += onSide(a, geodef_RightSide);
  }
  CGeoTemplate zero;
  zero.SetName(kZeroName);
  const geotemp_TwoValues nothing{0, 0};
  zero.AddElement(geotemp_HorzVert, &nothing);
  zero.SetElementFeatureName(0, kZeroName);
  AddTemplate(&zero);

  // The first application with the smallest and the first with the largest station.
  size_t first = 0, last = 0;
  for (size_t i = 1; i < apps.size(); ++i) {
    if (apps[i].Station() < apps[first].Station()) first = i;
    if (apps[i].Station() > apps[last].Station()) last = i;
  }
  const double smallest = apps[first].Station(), largest = apps[last].Station();
  auto extreme = [&](geodef_RoadSide side, bool low) {
    double s = geo_null;
    for (const CGeoTemplateApplication &a : apps)
      if (onSide(a, side) && (geo_is_null(s) || (low ? a.Station() < s : a.Station() > s))) s = a.Station();
    return s;
  };
  auto apply = [&](double station, geodef_RoadSide side) { AddTemplateApplication(kZeroName, station, side); };

  if (!leftCount || !rightCount) {
    const geodef_RoadSide empty = leftCount ? geodef_RightSide : geodef_LeftSide;
    apply(smallest, empty);
    apply(largest, empty);
    return true;
  }
  const geodef_RoadSide endSide = apps[last].Side(), startSide = apps[first].Side();
  if (endSide == geodef_LeftSide) {
    apply(extreme(geodef_RightSide, false), geodef_RightSide);
    apply(largest, geodef_RightSide);
  } else if (endSide != geodef_BothSides) {
    apply(largest, geodef_LeftSide);
    apply(extreme(geodef_LeftSide, false), geodef_LeftSide);
  }
  if (startSide == geodef_BothSides) return true;
  // The side whose applications start later is covered from the road's first station, and its
  // zero application stands in front of its own first application.
  const geodef_RoadSide late = startSide == geodef_LeftSide ? geodef_RightSide : geodef_LeftSide;
  const double s = extreme(late, true);
  apply(smallest, late);
  apply(s, late);
  std::vector<CGeoTemplateApplication> &list = late == geodef_LeftSide ? m_left : m_right;
  auto atS = std::find_if(list.begin(), list.end(), [&](const CGeoTemplateApplication &a) { return a.Station() == s; });
  if (atS == list.end() || atS->TemplateName() == kZeroName) return true;
  auto zeroAtS = std::find_if(atS, list.end(), [&](const CGeoTemplateApplication &a) {
    return a.Station() == s && a.TemplateName() == kZeroName;
  });
  if (zeroAtS == list.end()) return true;
  const CGeoTemplateApplication moved = *zeroAtS;
  const bool several = (late == geodef_LeftSide ? leftCount : rightCount) > 1;
  if (several) list.erase(zeroAtS);
  list.insert(std::find_if(list.begin(), list.end(), [&](const CGeoTemplateApplication &a) { return a.Station() == s; }),
              moved);
  ++m_applicationsGeneration;
  return true;
}
