// The road iterator: binding, settings, and stations and offsets (a point to its station,
// offset and elevation difference; a station and offset to a point; the profile at a station).
// The design surface is in CGeoRoadIteratorSurface.cpp, the centreline in
// CGeoRoadIteratorCenterline.cpp, the TIN in CGeoRoadIteratorTin.cpp.
#include "roads/CGeoRoadIterator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "platform/Time.h"
#include "roads/CGeoRoad.h"
#include "roads/CRoadElementIndex.h"
#include "surfaces/CGeoTINIterator.h"

using vrx_util::AutoCriticalSection;

namespace {

// The most steps CenterlinePoint(line, ...) takes towards the centreline.
constexpr int kMaxCrossingSteps = 50;

// The iterator does not count its own measure as a station: the search's first answer.
constexpr double kSearchTolerance = 0.01;

// Two elements whose tangents where they meet differ by more than this (radians) bend there:
// points inside the bend lie along both, points outside it along neither.
constexpr double kBend = 1e-12;

// Whether elements k and k + 1 bend where they meet: by the turns the index keeps where there is
// one, else worked out (the same value).
bool Bends(const std::vector<georoad_HorzItem> &items, const CRoadElementIndex *index, int k) {
  return std::fabs(index ? index->Turn(k) : CRoadElementIndex::JunctionTurn(items, k)) > kBend;
}

// How far a point's local station on an element, or its offset from the centre line, may be
// wrong by the rounding of its grid coordinates alone (a few units in the last place).
double CoordinateRounding(CGeoPoint &point) {
  return 1e-12 + 1e-15 * (std::fabs(point.Northing()) + std::fabs(point.Easting()));
}

// What the search's tolerance and the rounding of a position's coordinates may make of a
// measure: how far an offset may fall short of the distance to its element.
double SearchMargin(const geo_nee &p, double tolerance) {
  return 2 * tolerance + 1e-6 + 1e-12 * (std::fabs(p.northing) + std::fabs(p.easting));
}

// Whether the road's vertical items k and k + 1 are a step of the profile: two points at most
// georoad_VertStepRun apart (and the rounding of a station's arithmetic, a nanometre).
bool IsVerticalStep(const std::vector<georoad_VertItem> &V, size_t k) {
  return V[k].type == georoad_VertPoint && V[k + 1].type == georoad_VertPoint &&
         V[k + 1].pviStation - V[k].pviStation <= georoad_VertStepRun + 1e-9;
}

// The grade the road runs beyond the profile's first PVI (`last` false) or its last: that PVI's
// grade out or in, or where the profile steps there, the grade of the element beside the step
// (over the step's run of a millimetre the grade carries its height on a thousand times over each
// metre). Unset where the profile is nothing but steps, as the grade of a profile of one PVI is.
double EndGrade(const std::vector<georoad_VertItem> &V, bool last) {
  size_t k = last ? V.size() - 1 : 0;
  if (last)
    while (k > 0 && IsVerticalStep(V, k - 1)) --k;
  else
    while (k + 1 < V.size() && IsVerticalStep(V, k)) ++k;
  return last ? V[k].gradeIn : V[k].gradeOut;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and binding

CGeoRoadIterator::CGeoRoadIterator() = default;

CGeoRoadIterator::CGeoRoadIterator(CGeoRoad *road) { Set(road); }

CGeoRoadIterator::CGeoRoadIterator(const CGeoRoadIterator &other) { CopySettings(other); }

CGeoRoadIterator &CGeoRoadIterator::operator=(const CGeoRoadIterator &other) {
  if (this != &other) CopySettings(other);
  return *this;
}

CGeoRoadIterator::~CGeoRoadIterator() = default;

void CGeoRoadIterator::CopySettings(const CGeoRoadIterator &other) {
  m_road = other.m_road;
  m_offset = other.m_offset;
  m_currentHorz = other.m_currentHorz;
  m_currentVert = other.m_currentVert;
  m_scratch = other.m_scratch;
  m_leftCursor = other.m_leftCursor;
  m_rightCursor = other.m_rightCursor;
  m_cursorGeneration = other.m_cursorGeneration;
  m_centreline = other.m_centreline;
  m_maxNorthing = other.m_maxNorthing;
  m_maxEasting = other.m_maxEasting;
  m_minNorthing = other.m_minNorthing;
  m_minEasting = other.m_minEasting;
  m_reassessmentInterval = other.m_reassessmentInterval;
  m_tickOfLastSearch = other.m_tickOfLastSearch;
  m_tolerance = other.m_tolerance;
  m_extrapolate = other.m_extrapolate;
  m_excludeSideSlopes = other.m_excludeSideSlopes;
  m_extendGrade = other.m_extendGrade;
  m_isolatedOnly = other.m_isolatedOnly;
  m_isolated.reset(other.m_isolated ? new CGeoTINIterator(*other.m_isolated) : nullptr);
  m_isolationGeneration = other.m_isolationGeneration;
  m_endLines = other.m_endLines;
  m_drawingCache = other.m_drawingCache;
}

void CGeoRoadIterator::Set(CGeoRoad *road) {
  m_road = road;
  m_currentHorz = -1;
  m_currentVert = 0;
  m_endLines.clear();
  m_centreline.clear();
  m_isolated.reset();
  m_drawingCache.Reset();
  if (!road) return;
  AutoCriticalSection lock(road->GetLock());
  m_leftCursor = m_rightCursor = 0;
  m_cursorGeneration = road->ApplicationsGeneration();
  m_isolationGeneration = road->IsolationGeneration();

  GenerateCenterlinePoints(m_centreline, 0.02, false, nullptr, nullptr);
  m_maxNorthing = m_maxEasting = geo_extent_max_seed;
  m_minNorthing = m_minEasting = geo_extent_min_seed;
  for (const geo_nee &p : m_centreline) {
    m_maxNorthing = std::max(m_maxNorthing, p.northing);
    m_maxEasting = std::max(m_maxEasting, p.easting);
    m_minNorthing = std::min(m_minNorthing, p.northing);
    m_minEasting = std::min(m_minEasting, p.easting);
  }

  // The lines across the road at the first and last templated stations of each side, in the
  // order Section expects them: left start, left end, right start, right end. A side without
  // stations gets a line without position.
  const std::pair<geodef_RoadSide, double> ends[4] = {
      {geodef_LeftSide, road->Min3DStationing(geodef_LeftSide)},
      {geodef_LeftSide, road->Max3DStationing(geodef_LeftSide)},
      {geodef_RightSide, road->Min3DStationing(geodef_RightSide)},
      {geodef_RightSide, road->Max3DStationing(geodef_RightSide)}};
  for (const auto &[side, station] : ends) {
    CGeoLine line;
    if (!geo_is_null(station)) {
      CGeoTemplate t;
      CalcTemplate(side, station, &t);
      const double width = side == geodef_LeftSide ? -t.HOffsetShoulder() : t.HOffsetShoulder();
      CGeoPoint centre, edge;
      double azimuth = geo_null;
      CenterlinePoint(station, 0, 0, centre, azimuth, nullptr, nullptr);
      CenterlinePoint(station, width, 0, edge, azimuth, nullptr, nullptr);
      line.Set(centre, edge);
    }
    m_endLines.push_back(line);
  }
  m_currentHorz = -1;
  m_currentVert = 0;
}

void CGeoRoadIterator::ForceStationReassessment(uint32_t interval) {
  m_reassessmentInterval = interval;
  if (interval == 0xFFFFFFFFu) return;
  m_currentHorz = -1;
  m_currentVert = 0;
  m_tickOfLastSearch = platform::GetTickCount();
}

void CGeoRoadIterator::ForceStation(double station) {
  m_currentHorz = -1;
  m_currentVert = 0;
  m_reassessmentInterval = 0xFFFFFFFFu;
  if (geo_is_null(station) || !m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].startStation + items[i].element->Length() > station) {
      m_currentHorz = static_cast<int>(i);
      return;
    }
  m_currentHorz = static_cast<int>(items.size()) - 1;
}

// ---------------------------------------------------------------------------------------------
// The element of a point

namespace {

// Element i's answer for a point as the search takes it: its local station and offset, and for
// a point in the wedge outside the bend at its end (beyond its end and before the next
// element's start, where the two do not share a tangent) the distance to the bend point.
// `rounding` is how far the local
// station of a point on the element's end normal may stray from 0 or the length by the
// rounding of the coordinates: a point at the junction of two elements that continue each
// other lies along both (else neither might take it, each finding it a hair beyond its end).
struct ElementAnswer {
  int element;
  double s, o;
  double toBend = geo_null;
  double rounding = 0;
};

ElementAnswer Answer(const std::vector<georoad_HorzItem> &items, const CRoadElementIndex *index, int i,
                     CGeoPoint &point, double tolerance, bool extrapolate) {
  ElementAnswer d{i, geo_null, geo_null};
  const int n = static_cast<int>(items.size());
  georoad_HorzElement &e = *items[i].element;
  const double length = e.Length();
  double azimuth = geo_null;
  e.Deltas(point, tolerance, d.s, d.o, azimuth);
  d.rounding = 1e-9 + 1e-13 * (std::fabs(point.Northing()) + std::fabs(point.Easting()));
  if (!geo_is_null(d.s) && d.s > length + d.rounding && !(extrapolate && i == n - 1) && i + 1 < n &&
      ((items[i].type == georoad_Line && items[i + 1].type == georoad_Line) || Bends(items, index, i))) {
    double next, o2, a2;
    items[i + 1].element->Deltas(point, tolerance, next, o2, a2);
    if (!geo_is_null(next) && next < 0) d.toBend = geo_horz_dist(point.Grid(), e.EndPt().Grid());
  }
  return d;
}

// The search's choice, element by element in order: the point belongs to the element with the
// smallest offset among those it lies along; before the road to the first element; beyond it
// to the last when extrapolating; in the wedge outside a bend to the bend, where the bend point
// lies nearer than any element so far.
struct ClosestOffset {
  int best = -1;
  double station = 0;
  double offset = 1e100; // the best measure so far, compared by its size

  void Take(const ElementAnswer &d, const std::vector<georoad_HorzItem> &items, bool extrapolate) {
    const int i = d.element, n = static_cast<int>(items.size());
    if (geo_is_null(d.s)) return;
    const georoad_HorzItem &item = items[i];
    georoad_HorzElement &e = *item.element;
    const double length = e.Length(), s = d.s, o = d.o;
    auto take = [&](double at, double measure) {
      best = i;
      station = at;
      offset = measure;
    };
    if (s < -d.rounding) {
      // Before the road: only the first element stands for it.
      if (i == 0) take(item.startStation + s, std::fabs(o) < std::fabs(s) ? std::fabs(s)
                                              : item.type == georoad_EntrySpiral ? std::fabs(o)
                                                                                  : o);
    } else if (s > length + d.rounding) {
      if (extrapolate && i == n - 1) {
        if (std::fabs(offset) > std::fabs(o) && std::fabs(offset) > s - length)
          take(item.startStation + s, std::fabs(o) < s - length ? o : s - length);
      } else if (!geo_is_null(d.toBend)) {
        // In the wedge outside the bend between two elements (two lines, or any two that do not
        // share a tangent where they meet): the bend point, measured by distance, where that
        // distance beats the best measure so far. (Not wherever the point lies nearer the
        // element's axis than that measure: beyond a short line square to the road, such as one
        // that joins a curve to a next element a few centimetres aside, the axis runs through
        // the curve's inside, where the bend point lies further off than the curve itself.)
        if (std::fabs(offset) > d.toBend) take(item.startStation + length, d.toBend);
      }
    } else if (!geo_is_null(o) && std::fabs(offset) > std::fabs(o)) {
      take(item.startStation + s, o);
    }
  }

  // The size of offset by which an element takes the point whatever came before it (when the
  // best measure so far is larger): where it is along its length, by its offset; in the wedge
  // outside a bend, by the distance to the bend point; the first element before the road (which
  // comes first) and the last one beyond it when extrapolating, by the larger of offset and
  // distance before or beyond; infinity for any other answer.
  static double Key(const ElementAnswer &d, const std::vector<georoad_HorzItem> &items, bool extrapolate) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const int i = d.element, n = static_cast<int>(items.size());
    if (geo_is_null(d.s) || geo_is_null(d.o)) return kNone;
    if (d.s < -d.rounding) return i == 0 ? std::max(-d.s, std::fabs(d.o)) : kNone;
    const double beyond = d.s - items[i].element->Length();
    if (beyond > d.rounding) {
      if (extrapolate && i == n - 1) return std::max(beyond, std::fabs(d.o));
      return !geo_is_null(d.toBend) ? d.toBend : kNone;
    }
    return std::fabs(d.o);
  }
};

// The search over the elements near the point, or false when it cannot prove its answer to be
// the look at every element's (then nothing is written).
//
// Why the answer is the same. Of the elements that take the point where they are (along their
// length, in a wedge, the first before the road, the last beyond it: Key), let q be the first
// one with the smallest key. Every element that took the point before q did so with a measure
// above q's key (its own key), so q takes it too, in the look at every element as in the look
// at some of them. From q on the two looks agree as long as no element left out could take the
// point: one whose bound (CRoadElementIndex) is at least T takes only with a measure larger
// than T. So the answer stands when q's key is below T, every element with a bound below T has
// been looked at, and after q (before the last element) the measure stays at most T.
bool SearchNear(const CRoadElementIndex &index, const std::vector<georoad_HorzItem> &items, CGeoPoint &point,
                double tolerance, bool extrapolate, ClosestOffset &result) {
  const geo_nee &p = point.Grid();
  CRoadElementIndex::Walk walk(index, p, SearchMargin(p, tolerance));
  const int n = static_cast<int>(items.size());
  std::vector<ElementAnswer> seen;
  seen.reserve(16);
  double least = std::numeric_limits<double>::infinity(); // the least key seen
  for (;;) {
    const double T = walk.Remaining();
    if (least < T) {
      std::sort(seen.begin(), seen.end(), [](const ElementAnswer &a, const ElementAnswer &b) { return a.element < b.element; });
      ClosestOffset scan;
      bool afterQ = false, proven = true;
      for (const ElementAnswer &d : seen) {
        scan.Take(d, items, extrapolate);
        afterQ = afterQ || ClosestOffset::Key(d, items, extrapolate) == least;
        if (afterQ && d.element < n - 1 && std::fabs(scan.offset) > T) {
          proven = false;
          break;
        }
      }
      if (proven) {
        result = scan;
        return true;
      }
    }
    int i;
    if (!walk.Next(i)) break;
    seen.push_back(Answer(items, &index, i, point, tolerance, extrapolate));
    least = std::min(least, ClosestOffset::Key(seen.back(), items, extrapolate));
  }
  // Every element has been looked at.
  std::sort(seen.begin(), seen.end(), [](const ElementAnswer &a, const ElementAnswer &b) { return a.element < b.element; });
  ClosestOffset scan;
  for (const ElementAnswer &d : seen) scan.Take(d, items, extrapolate);
  result = scan;
  return true;
}

// A point beyond the end of element j and before the start of element j + 1: outside the bend
// where they meet, in the fan of the road's sections about the bend point between the two
// elements' end normals. Its station is the bend's (local station 0 on element j + 1), its
// offset the distance to the bend point on the outer side of the bend, and its azimuth square
// to the direction from the bend point, turned no further than from one element's tangent to
// the other's: each runs on continuously from either element, and neither depends on the
// element the walk came from. oj and oNext are the point's offsets on the two elements.
void OutsideBend(const std::vector<georoad_HorzItem> &items, int j, CGeoPoint &point, double oj, double oNext,
                 double &s, double &o, double &a, double &r) {
  georoad_HorzElement &e = *items[j].element, &next = *items[j + 1].element;
  const geo_nee &bend = e.EndPt().Grid(), &p = point.Grid();
  const double from = e.EndAzimuth();
  const double dn = p.northing - bend.northing, de = p.easting - bend.easting;
  // The outer side: where both offsets lie (they differ in sign only in part of the wedge
  // outside a bend sharper than a right angle, where the larger lies outside).
  const double side = oj + oNext < 0 ? -1.0 : 1.0;
  s = 0;
  o = side * std::hypot(dn, de);
  r = next.SignedRadius(0);
  const double ahead = dn * std::cos(from) + de * std::sin(from), across = de * std::cos(from) - dn * std::sin(from);
  double turn = geo_normalised_bearing(std::atan2(across, ahead) - side * geo_half_pi);
  if (turn > geo_pi) turn -= 2 * geo_pi;
  const double bendTurn = CRoadElementIndex::JunctionTurn(items, j);
  turn = std::clamp(turn, std::min(0.0, bendTurn), std::max(0.0, bendTurn));
  a = geo_normalised_bearing(from + turn);
}

// A point along element k (local station s, offset o, azimuth a, radius r): where k meets a
// neighbour at a bend, points inside the bend lie along both, and the point belongs to the one
// it lies nearer (of two as near, the earlier), as the search decides, whichever the walk
// reached first. Moves k and the answer to that element.
void InsideBend(const std::vector<georoad_HorzItem> &items, const CRoadElementIndex &index, int &k, CGeoPoint &point,
                double tol, double rounding, double &s, double &o, double &a, double &r) {
  const int n = static_cast<int>(items.size());
  // Each move takes a smaller offset, or an earlier element at the same: it ends.
  for (bool moved = true; moved;) {
    moved = false;
    for (const int j : {k - 1, k + 1}) {
      if (j < 0 || j >= n || !Bends(items, &index, std::min(j, k))) continue;
      georoad_HorzElement &e = *items[j].element;
      const double length = e.Length();
      double sj, oj, aj;
      e.Deltas(point, tol, sj, oj, aj);
      if (geo_is_null(sj) || geo_is_null(oj) || sj < -rounding || sj > length + rounding) continue;
      if (std::fabs(oj) < std::fabs(o) || (std::fabs(oj) == std::fabs(o) && j < k)) {
        k = j;
        s = sj;
        o = oj;
        a = aj;
        r = e.SignedRadius(sj);
        moved = true;
        break;
      }
    }
  }
}

// Below this many elements a look at every element costs no more than the index.
constexpr int kIndexedElements = 5;

} // namespace

double CGeoRoad::FindStationWithClosestOffset(CGeoPoint &point, double &offset, double tolerance, bool extrapolate,
                                              int *element) {
  AutoCriticalSection lock(GetLock());
  const int n = NumberHorizontalElements();
  if (n < kIndexedElements || !point.Ok2DGrid() || !(tolerance >= 0) || !std::isfinite(tolerance) ||
      !std::isfinite(point.Northing()) || !std::isfinite(point.Easting()))
    return FindStationWithClosestOffsetExhaustively(point, offset, tolerance, extrapolate, element);
  ClosestOffset result;
  SearchNear(ElementIndex(), m_horz, point, tolerance, extrapolate, result);
  offset = result.offset;
  if (element) *element = result.best;
  return result.best == -1 ? geo_null : result.station;
}

CRoadElementIndex &CGeoRoad::ElementIndex() {
  if (!m_elementIndex || m_elementIndex->Generation() != m_horizontalGeneration ||
      m_elementIndex->NumberOfElements() != NumberHorizontalElements())
    m_elementIndex = std::make_unique<CRoadElementIndex>(m_horz, m_horizontalGeneration);
  return *m_elementIndex;
}

double CGeoRoad::FindStationWithClosestOffsetExhaustively(CGeoPoint &point, double &offset, double tolerance,
                                                          bool extrapolate, int *element) {
  AutoCriticalSection lock(GetLock());
  ClosestOffset result;
  for (int i = 0; i < NumberHorizontalElements(); ++i)
    result.Take(Answer(m_horz, nullptr, i, point, tolerance, extrapolate), m_horz, extrapolate);
  offset = result.offset;
  if (element) *element = result.best;
  return result.best == -1 ? geo_null : result.station;
}

// ---------------------------------------------------------------------------------------------
// Stations and offsets

double CGeoRoadIterator::Station(CGeoPoint &point) {
  double station, offset, dz, azimuth, grade;
  CenterlineDeltas(point, station, offset, dz, azimuth, grade, nullptr);
  return station;
}

// The walk's answer: the element it stands on, the local station, offset, azimuth and signed
// radius there; and as the search would take it: by which element (the one before at the wedge
// outside a bend), with which measure, measured from a point of that element how far from the
// position.
struct CGeoRoadIterator::WalkAnswer {
  int element = -1;
  double s = geo_null, o = geo_null, a = geo_null, r = geo_null;
  int searchElement = -1;
  double measure = 0, reach = 0;
  bool beyondEnd = false; // beyond the last element's end
};

namespace {

// Where the walk's stretch of road lies farther from the point than this many times the
// nearest stretch, the point belongs to the nearest, as a fresh search decides.
constexpr double kKeepStretch = 2;
// Two answers lie on two stretches of the road where the road between them is longer than this
// many times the way from one to the other through the point (the road has turned back).
constexpr double kTurnedBack = 2;
// A position further than this from the current element (metres: the most clearance the index
// works out, so the most at which a walk's answer there is proven) is searched for at once.
constexpr double kNewStart = CRoadElementIndex::kMostClearance;
// A walk that would step over more elements than this to the point stops, and the search
// answers instead (a machine moves a few elements at most between two positions; a position
// further on is a new start, and the search's index is then the shorter way).
constexpr int kMostSteps = 6;

} // namespace

bool CGeoRoadIterator::SearchAnew(CGeoPoint &point, uint32_t now) {
  double measure = 0;
  const double station =
      m_road->FindStationWithClosestOffset(point, measure, kSearchTolerance, m_extrapolate, &m_currentHorz);
  if (geo_is_null(station) || m_currentHorz < 0) {
    m_currentHorz = -1;
    return false;
  }
  m_tickOfLastSearch = now;
  return true;
}

bool CGeoRoadIterator::WalkFromCurrent(const CRoadElementIndex &index, CGeoPoint &point, uint32_t now, bool &searched,
                                       WalkAnswer &w) {
  const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
  const int n = static_cast<int>(items.size());
  const double tol = m_tolerance;
  // Walk from the current element, one way only, to the element the point lies along. The ends
  // of an element hold to the rounding of the point's coordinates, so that a point belongs to
  // one element (or, within that rounding of a junction, to either, with the same answer)
  // whatever element the walk came from.
  const double rounding = CoordinateRounding(point);
  bool movedBack = false, movedForward = false, bend = false;
  double s = geo_null, o = geo_null, a = geo_null, r = geo_null;
  double before = geo_null; // the offset on the element the walk stood on before
  for (int steps = 0;; ++steps) {
    georoad_HorzElement &e = *items[m_currentHorz].element;
    const double length = e.Length();
    e.Deltas(point, tol, s, o, a);
    if (geo_is_null(s) || (!searched && steps > kMostSteps)) {
      // An element that cannot answer (a spiral whose series do not converge there), or a point
      // far along the road: search the whole road once instead, and walk on from its answer.
      if (searched || !SearchAnew(point, now)) return false;
      searched = true;
      movedBack = movedForward = false;
      before = geo_null;
      steps = 0;
      continue;
    }
    r = e.SignedRadius(s);
    if (s < -rounding) {
      if (m_currentHorz == 0) break; // before the road
      if (movedForward) {
        // Beyond the end of the element before and before the start of this one.
        OutsideBend(items, m_currentHorz - 1, point, before, o, s, o, a, r);
        bend = true;
        break;
      }
      --m_currentHorz;
      movedBack = true;
    } else if (s > length + rounding) {
      if (m_currentHorz == n - 1) break; // beyond the road
      if (movedBack) {
        OutsideBend(items, m_currentHorz, point, o, before, s, o, a, r);
        ++m_currentHorz;
        bend = true;
        break;
      }
      ++m_currentHorz;
      movedForward = true;
    } else {
      InsideBend(items, index, m_currentHorz, point, tol, rounding, s, o, a, r);
      break;
    }
    before = o;
  }
  // On the centre line to the rounding of the coordinates: exactly on it, so that the side a
  // point of the centre line belongs to does not depend on the element that measured it.
  if (std::fabs(o) <= rounding) o = 0.0;

  w.element = w.searchElement = m_currentHorz;
  w.s = s;
  w.o = o;
  w.a = a;
  w.r = r;
  w.beyondEnd = false;
  const double length = items[m_currentHorz].element->Length();
  if (bend) {
    --w.searchElement; // the search takes the wedge by the element before, at the bend point
    w.measure = w.reach = std::fabs(o);
  } else if (s < -rounding) {
    // Before the road (on the first element): the larger of the two, from the road's start.
    w.measure = std::max(-s, std::fabs(o));
    w.reach = -s + std::fabs(o);
  } else if (s > length + rounding) {
    w.beyondEnd = true;
    w.measure = std::max(s - length, std::fabs(o));
    w.reach = s - length + std::fabs(o);
  } else {
    w.measure = w.reach = std::fabs(o);
  }
  return true;
}

// Why the search would answer as the walk did. The search takes, element by element in order,
// the answer with the least measure (Key and Threat tell when an element takes or keeps the
// point over the best so far). The walk's answer is the search element q's, measured by m from
// a point F of q at a distance `reach` from the position. An element outside q's stretch takes
// the point with no measure below its bound there, which is at least q's clearance less the
// reach (CRoadElementIndex); the elements of the stretch are looked at where their bound does
// not already rule them out. When none could take the point with a measure within m (and the
// search's tolerance), q takes it and keeps it, and a walk from q, as after a fresh search,
// answers as this one did.
bool CGeoRoadIterator::SearchWouldAnswer(CRoadElementIndex &index, CGeoPoint &point, const WalkAnswer &w) {
  if (w.beyondEnd && !m_extrapolate) return false; // the search does not take it there
  const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
  const geo_nee &p = point.Grid();
  const double margin = SearchMargin(p, kSearchTolerance);
  const double limit = w.measure + margin;
  const int q = w.searchElement;
  if (!(index.Clearance(q, items) - margin - w.reach > limit)) return false;
  int first, last;
  index.Stretch(q, first, last);
  for (int j = first; j <= last; ++j) {
    if (j == q || index.BoundAbove(j, p, margin, limit)) continue;
    const ElementAnswer d = Answer(items, &index, j, point, kSearchTolerance, m_extrapolate);
    if (!(ClosestOffset::Key(d, items, m_extrapolate) > limit)) return false;
  }
  return true;
}

void CGeoRoadIterator::CenterlineDeltas(CGeoPoint &point, double &station, double &offset, double &dz,
                                        double &azimuth, double &grade, double *radius) {
  station = offset = dz = azimuth = grade = geo_null;
  if (radius) *radius = geo_null;
  if (!point.Ok3DGrid() || !m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
  const int n = static_cast<int>(items.size());
  if (n == 0) return;

  // The clock only where a reassessment interval is set: without one the tick of the last search
  // is never asked (setting an interval stamps it afresh). Answering as a fresh search, the walk
  // serves where the index proves its answer, whatever the interval.
  const bool reassess = m_reassessmentInterval != 0xFFFFFFFFu && !m_freshAnswers;
  const uint32_t now = reassess ? platform::GetTickCount() : m_tickOfLastSearch;
  if (reassess && now - m_tickOfLastSearch >= m_reassessmentInterval) m_currentHorz = -1;
  if (m_currentHorz >= n) m_currentHorz = -1; // the road lost elements since
  // A position further from the current element than any walk's answer is proven at is a new
  // start, as a fresh search answers it: the search goes first, rather than after a walk past
  // up to kMostSteps elements.
  CRoadElementIndex &index = m_road->ElementIndex();
  if (m_currentHorz >= 0 && !index.Within(m_currentHorz, point.Grid(), kNewStart))
    m_currentHorz = -1;
  bool searched = false;
  if (m_currentHorz < 0) {
    if (!SearchAnew(point, now)) return;
    searched = true;
  }
  const double tol = m_tolerance;
  const auto hasStation = [&](double at) {
    return m_extrapolate || (at >= m_road->StartStationHorizontal() - tol && at <= m_road->EndStationHorizontal() + tol);
  };
  WalkAnswer w;
  if (!WalkFromCurrent(index, point, now, searched, w)) return;
  if (!searched && !SearchWouldAnswer(index, point, w)) {
    // Another stretch of the road may lie as near: what a fresh search answers. Where the road
    // comes back beside itself (the two answers on two stretches), the walk keeps to its own
    // stretch while the point lies no more than kKeepStretch times as far from it as from the
    // search's.
    const WalkAnswer walked = w;
    const uint32_t tick = m_tickOfLastSearch;
    if (!SearchAnew(point, now)) return;
    searched = true;
    if (!WalkFromCurrent(index, point, now, searched, w)) return;
    const double kept = items[walked.element].startStation + walked.s, found = items[w.element].startStation + w.s;
    if (!m_freshAnswers && hasStation(kept) && std::fabs(kept - found) > kTurnedBack * (walked.measure + w.measure) &&
        walked.measure <= kKeepStretch * w.measure) {
      w = walked;
      m_currentHorz = w.element;
      m_tickOfLastSearch = tick;
    }
  }

  const double at = items[m_currentHorz].startStation + w.s;
  if (!hasStation(at)) return;
  station = at;
  offset = w.o;
  azimuth = w.a;
  if (radius) *radius = w.r;

  if (m_road->NumberVerticalElements() == 0) return;
  if (!m_extrapolate && (at < m_road->StartStationVertical() - tol || at > m_road->EndStationVertical() + tol))
    return;
  double elevation = geo_null;
  VerticalCurveDeltas(at, elevation, grade);
  if (!geo_is_null(elevation)) dz = point.Elevation() - elevation;
}

void CGeoRoadIterator::VerticalCurveDeltas(double station, double &elevation, double &grade) {
  elevation = grade = geo_null;
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  const std::vector<georoad_VertItem> &V = m_road->VertItems();
  const int n = static_cast<int>(V.size());
  if (n == 0 || geo_is_null(station)) return;
  const double tol = m_tolerance;
  int k = std::clamp(m_currentVert, 0, n - 1);

  // A curve's elevation and grade at the station, from its coefficients.
  auto curve = [&](const georoad_VertItem &c) {
    if (c.type == georoad_VertParabola && !geo_is_null(c.k0) && !geo_is_null(c.k1) && !geo_is_null(c.k2)) {
      const double x = station - c.startStation;
      elevation = c.k0 * x * x + c.k1 * x + c.k2;
      grade = std::atan(2.0 * c.k0 * x + c.k1);
    } else if (c.type == georoad_VertCircular && !geo_is_null(c.k0) && !geo_is_null(c.k1) && !geo_is_null(c.k2)) {
      const double x = station - c.pviStation;
      double r = std::sqrt(c.k0 * c.k0 - (x + c.k1) * (x + c.k1));
      if (c.k0 > 0) r = -r;
      elevation = c.pviElevation + c.k2 + r;
      grade = std::asin(x / c.k0) + std::atan(c.k1 / c.k2);
    } else if (c.type == georoad_VertCircular && c.k0 == geo_straight_radius) {
      // Grades that differ by less than 0.0002 rad: the curve is its two tangents (its circle,
      // some 1e100 m wide, cannot be evaluated in doubles).
      const double g = station < c.pviStation ? c.gradeIn : c.gradeOut;
      elevation = c.pviElevation + (station - c.pviStation) * std::tan(g);
      grade = g;
    }
  };

  // The walk goes back first and then only forward (an element the walk steps forward to never
  // sends it back), and k stays within the profile: at most 2n steps.
  for (int steps = 0; steps <= 2 * n; ++steps) {
    const georoad_VertItem &v = V[k];
    // A curve before this element still covers the station (a design's curve that reaches past
    // the start of the elements after it): the walk goes back to it, as a walk from the start
    // of the profile stops there, so that the answer does not depend on the station asked before.
    if (k > 0 && !geo_is_null(V[k - 1].reach) && station < V[k - 1].reach - tol) {
      --k;
      continue;
    }
    if (k == 0 && station < v.startStation - tol) {
      if (m_extrapolate) {
        grade = EndGrade(V, false);
        elevation = v.pviElevation + (station - v.pviStation) * std::tan(grade);
      }
      break;
    }
    // An element holds the stations after its start: the walk goes back from one exactly where
    // a walk from the front would not step forward to it (below), so that both stop on the same
    // element, also within a tolerance of a curve's start (where the tangent before it and the
    // curve's own formula differ a little, and a curve that is still last has none).
    if (k > 0 && !(v.startStation < station)) {
      --k;
      continue;
    }
    if (station < v.pviStation - tol) {
      curve(v);
      break;
    }
    if (!geo_is_null(v.endStation) && station < v.endStation - tol) {
      curve(v);
      break;
    }
    if (k == n - 1) {
      if (std::fabs(station - v.pviStation) < tol) {
        elevation = v.pviElevation;
        grade = v.gradeIn;
      } else if (m_extrapolate && station > v.pviStation) {
        grade = EndGrade(V, true);
        elevation = v.pviElevation + (station - v.pviStation) * std::tan(grade);
      }
      break;
    }
    if (V[k + 1].startStation < station) {
      ++k;
      continue;
    }
    // On the tangent between two elements; within the tolerance before the first PVI, on the
    // grade the road runs before the profile.
    grade = k == 0 && station < v.endStation ? EndGrade(V, false) : v.gradeOut;
    elevation = v.endElevation + (station - v.endStation) * std::tan(grade);
    break;
  }
  m_currentVert = k;
  if (!geo_is_null(elevation)) elevation += m_offset;
}

int CGeoRoadIterator::SelectElement(double station) {
  const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
  const int n = static_cast<int>(items.size());
  int k = std::clamp(m_currentHorz, 0, n - 1);
  while (k < n - 1 && items[k + 1].startStation < station) ++k;
  while (k > 0 && items[k].startStation > station) --k;
  return m_currentHorz = k;
}

void CGeoRoadIterator::CenterlinePoint(double station, double offset, double normalOffset, CGeoPoint &point,
                                       double &azimuth, double *radius, double *grade) {
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  point.SetGrid(geo_null, geo_null, geo_null);
  azimuth = geo_null;
  if (radius) *radius = geo_null;
  if (grade) *grade = geo_null;
  if (m_road->NumberHorizontalElements() == 0 || geo_is_null(station)) return;
  if (!m_extrapolate && (station < m_road->StartStationHorizontal() || station > m_road->EndStationHorizontal()))
    return;
  const georoad_HorzItem &item = m_road->HorzItems()[SelectElement(station)];
  const double s = station - item.startStation;
  CGeoPoint p;
  item.element->Point(s, m_tolerance, p);
  azimuth = item.element->Azimuth(s);
  if (radius) *radius = item.element->SignedRadius(s);
  if (!p.Ok2DGrid()) return;

  double elevation = geo_null, g = geo_null;
  VerticalCurveDeltas(station, elevation, g);
  geo_nee at = p.Grid();
  geo_grid_follow(at, geo_normalised_bearing(azimuth + geo_half_pi), offset, 0.0, at);
  at.elevation = elevation;
  if (!geo_is_null(elevation)) {
    // Across the grade line in the alignment's vertical plane.
    geo_grid_follow(at, azimuth, -normalOffset * std::sin(g), 0.0, at);
    at.elevation = elevation + normalOffset * std::cos(g);
    if (grade) *grade = g;
  }
  point.SetGrid(at);
}

void CGeoRoadIterator::CenterlinePoint(CGeoLine &line, CGeoPoint &seed, CGeoPoint &point, double &station,
                                       double &azimuth, double *radius, double *grade) {
  station = azimuth = geo_null;
  if (radius) *radius = geo_null;
  if (grade) *grade = geo_null;
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  if (m_road->NumberHorizontalElements() == 0) return;
  CGeoPoint p = seed;
  double measure = geo_straight_radius, s = geo_null, a = geo_null, r = geo_null;
  // A line that never reaches the centreline (parallel to a straight, or off the road) would
  // keep the search going: it ends after a bounded number of steps with no answer.
  for (int step = 0; std::fabs(measure) > m_tolerance; ++step) {
    if (step == kMaxCrossingSteps) return;
    line.GridHorzPoint(line.GridStation(p), p);
    double dz, g;
    CenterlineDeltas(p, s, measure, dz, a, g, &r);
    if (geo_is_null(s) || geo_is_null(measure)) return;
    CenterlinePoint(s, 0, 0, p, a, nullptr, nullptr);
  }
  double elevation = geo_null, g = geo_null;
  VerticalCurveDeltas(s, elevation, g);
  p.SetGrid(p.Northing(), p.Easting(), elevation);
  point = p;
  station = s;
  azimuth = a;
  if (grade) *grade = g;
  if (radius) *radius = r;
}

double CGeoRoadIterator::RadiusAtStation(double station) {
  if (!m_road) return geo_straight_radius;
  AutoCriticalSection lock(m_road->GetLock());
  if (m_road->NumberHorizontalElements() == 0 || geo_is_null(station)) return geo_straight_radius;
  const georoad_HorzItem &item = m_road->HorzItems()[SelectElement(station)];
  return item.element->SignedRadius(station - item.startStation);
}
