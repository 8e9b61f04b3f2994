/*
 * Answers elevations, intersections and sections on whatever surface a holder has attached, by
 * forwarding each call to an evaluator made for that kind of surface. Set creates the evaluator,
 * and Reset deletes it. The setters store their value and then pass it to the evaluator if there
 * is one. Set itself passes on just the offset and the interval, so the constructor with settings
 * and the assignment call Set first and the other setters after it. The tilted-axis and
 * closest-in-section intersections are worked out here, from the evaluator's vertical
 * intersections and sections.
 */
#include "anysurface/CGeoSurfaceIterator.h"

#include <cmath>
#include <mutex>

#include "anysurface/CGeoSurface.h"
#include "anysurface/SurfaceKinds.h"
#include "foundation/GeoConstants.h"
#include "foundation/RememberedValues.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "platform/ByteIO.h"
#include "surfaces/CGeoSection.h"

namespace {

constexpr const WCHAR *kLastOffset = u"Last surface offset";
// The tilted-axis intersection stops after this many steps even when it has not converged.
constexpr int kMaxAxisSteps = 20;

using Guard = std::lock_guard<CCriticalSection>;

} // namespace

CGeoSurfaceIterator::CGeoSurfaceIterator() { Reset(); }

CGeoSurfaceIterator::CGeoSurfaceIterator(CGeoSurface *surface, double offset, uint32_t interval, double tolerance,
                                         bool extrapolate, bool isolatedOnly) {
  Reset();
  // Must come before the setters below: with no evaluator yet, the tolerance and the two switches
  // would be stored but would not reach the one that Set creates.
  Set(surface);
  SetAdditionalOffset(offset);
  SetReassessmentInterval(interval);
  SetCalculationTolerance(tolerance);
  EnableExtrapolationBeyondSurfaceExtents(extrapolate);
  EnableIsolatedSurfaceRegionOnly(isolatedOnly);
}

CGeoSurfaceIterator::CGeoSurfaceIterator(const CGeoSurfaceIterator &other) { operator=(other); }

CGeoSurfaceIterator::CGeoSurfaceIterator(const CString &key) : m_regKey(key) {
  if (m_regKey.IsEmpty()) return;
  BYTE bytes[8] = {};
  DWORD size = sizeof bytes;
  // Only a whole 8-byte value holding a finite number is taken.
  if (!_readRememberedValue(m_regKey, kLastOffset, bytes, size) || size != sizeof bytes) return;
  const double offset = platform::ByteReader(bytes, sizeof bytes).F64();
  // Written straight to the member, as there is no evaluator yet to pass it to. Infinity or NaN
  // leaves the offset at 0.0.
  if (std::isfinite(offset)) m_offset = offset;
}

// The offset survives Reset, so it can still be stored afterwards. A copy takes the key along and
// stores its offset too: of several iterators on one key, the last destroyed decides the value
// that stays.
CGeoSurfaceIterator::~CGeoSurfaceIterator() {
  Reset();
  if (m_regKey.IsEmpty()) return;
  platform::ByteWriter value;
  value.F64(AdditionalOffset());
  _storeRememberedValue(m_regKey, kLastOffset, value.Data(), static_cast<DWORD>(value.Size()));
}

CGeoSurfaceIterator &CGeoSurfaceIterator::operator=(const CGeoSurfaceIterator &other) {
  if (this == &other) return *this;
  // Held over the whole assignment, so that no evaluation on another thread meets the new surface
  // with the old tolerance or switches. The calls below take it again, which a re-entrant lock
  // allows.
  Guard lock(m_evalLock);
  // The source's settings, read under its own locks.
  CString key;
  CGeoSurface *surface;
  uint32_t interval;
  double tolerance;
  bool extrapolate, isolatedOnly;
  {
    Guard source(other.m_evalLock);
    key = other.m_regKey;
    surface = other.m_surface;
    interval = other.m_interval;
    tolerance = other.m_tolerance;
    extrapolate = other.m_extrapolate;
    isolatedOnly = other.m_isolatedOnly;
  }
  const double offset = other.AdditionalOffset();
  m_regKey = key;
  Set(surface);
  SetAdditionalOffset(offset);
  SetReassessmentInterval(interval);
  SetCalculationTolerance(tolerance);
  EnableExtrapolationBeyondSurfaceExtents(extrapolate);
  EnableIsolatedSurfaceRegionOnly(isolatedOnly);
  return *this;
}

// ---------------------------------------------------------------------------------------------
// Attaching

void CGeoSurfaceIterator::DeleteEvaluator() {
  // Runs under the evaluation lock that Reset holds. Clearing the pointer makes a second Reset
  // harmless and is what the forwarding methods test.
  delete m_evaluator;
  m_evaluator = nullptr;
}

void CGeoSurfaceIterator::Reset() {
  Guard lock(m_evalLock);
  DeleteEvaluator();
  m_surface = nullptr;
  m_kind = geosurf_None;
}

void CGeoSurfaceIterator::Set(CGeoSurface *surface) {
  Guard lock(m_evalLock);
  Reset();
  m_surface = surface;
  // A snapshot: if the holder later takes a surface of another kind, this value and the evaluator
  // stay as they are until the next Set.
  m_kind = surface ? surface->Type() : geosurf_None;
  if (!surface) return;
  // The kind's own evaluator, with the offset and the reassessment interval.
  const geosurf_Kind *kind = geosurf_FindKind(m_kind);
  CGeoSurfaceImpl *child = surface->Child();
  // The holder stays remembered here, so Surface still returns it, while evaluations behave as if
  // detached.
  if (!kind || !child) return;
  m_evaluator = kind->iterator(*child);
  if (!m_evaluator) return;
  m_evaluator->SetAdditionalOffset(AdditionalOffset());
  m_evaluator->SetReassessmentInterval(m_interval);
}

CGeoSurface *CGeoSurfaceIterator::Surface() const {
  Guard lock(m_evalLock);
  return m_surface;
}

geosurf_SurfaceType CGeoSurfaceIterator::SurfaceType() const {
  Guard lock(m_evalLock);
  return m_kind;
}

void *CGeoSurfaceIterator::Child() const {
  Guard lock(m_evalLock);
  return m_evaluator ? m_evaluator->Child() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Settings

void CGeoSurfaceIterator::SetAdditionalOffset(double offset) {
  Guard lock(m_evalLock);
  {
    // The offset lock is taken inside the evaluation lock, here and in Set. Taking them the other
    // way round elsewhere could deadlock. It is released before the evaluator is called, so a
    // reader of the offset waits only for the assignment.
    Guard offsetLock(m_offsetLock);
    m_offset = offset;
  }
  if (m_evaluator) m_evaluator->SetAdditionalOffset(offset);
}

double CGeoSurfaceIterator::AdditionalOffset() const {
  Guard lock(m_offsetLock);
  return m_offset;
}

void CGeoSurfaceIterator::SetReassessmentInterval(uint32_t interval) {
  Guard lock(m_evalLock);
  m_interval = interval;
  if (m_evaluator) m_evaluator->SetReassessmentInterval(interval);
}

void CGeoSurfaceIterator::SetCalculationTolerance(double tolerance) {
  Guard lock(m_evalLock);
  m_tolerance = tolerance;
  if (m_evaluator) m_evaluator->SetCalculationTolerance(tolerance);
}

void CGeoSurfaceIterator::EnableExtrapolationBeyondSurfaceExtents(bool on) {
  Guard lock(m_evalLock);
  m_extrapolate = on;
  if (m_evaluator) m_evaluator->EnableExtrapolation(on);
}

void CGeoSurfaceIterator::EnableIsolatedSurfaceRegionOnly(bool on) {
  Guard lock(m_evalLock);
  m_isolatedOnly = on;
  if (m_evaluator) m_evaluator->EnableIsolatedRegionOnly(on);
}

// ---------------------------------------------------------------------------------------------
// Evaluations

double CGeoSurfaceIterator::Elevation(CGeoPoint &point) {
  Guard lock(m_evalLock);
  return m_evaluator ? m_evaluator->Elevation(point) : geo_null;
}

double CGeoSurfaceIterator::FastElevation(CGeoPoint &point) {
  Guard lock(m_evalLock);
  return m_evaluator ? m_evaluator->FastElevation(point) : geo_null;
}

// Takes no lock itself: its callers, all in the long form of Intersection, already hold the
// evaluation lock.
void CGeoSurfaceIterator::Vertical(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong,
                                   double &slopeAcross) {
  if (m_evaluator) m_evaluator->Intersection(point, azimuth, result, slopeAlong, slopeAcross);
}

void CGeoSurfaceIterator::Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong,
                                       double &slopeAcross) {
  Intersection(point, azimuth, 0.0, 0.0, result, slopeAlong, slopeAcross, geosurf_Vertical);
}

void CGeoSurfaceIterator::Intersection(CGeoPoint &point, double azimuth, double tiltX, double tiltY,
                                       CGeoPoint &result, double &slopeAlong, double &slopeAcross,
                                       geosurf_IntersectionType type) {
  Guard lock(m_evalLock);
  // Without this, the tilted-axis loop would test a result that nothing had written.
  if (!Child()) return;

  if (type == geosurf_ClosestInSection) {
    if (geo_is_null(azimuth)) return;
    // A level line along the azimuth, and the section from 10 m behind the point to 10 m
    // ahead of it.
    CGeoLine line(point, azimuth, 100.0, 0.0);
    CGeoPoint start, end;
    line.GridHorzPoint(-10.0, start);
    line.GridHorzPoint(10.0, end);
    CGeoSection section(start, end);
    // The unset tolerance skips Consolidate, so the search below sees the section just as the
    // evaluator filled it.
    Section(section, geo_null);
    // The section starts 10 m behind the point, so the point itself stands at offset 10. A
    // returned offset of 12.5 lies 2.5 m ahead of it.
    const double offset = section.CalcClosestPoint(10.0, point.Elevation());
    if (geo_is_null(offset)) return;
    section.StationPt(offset, result);
    CGeoPoint discarded;
    // Called for the two slopes alone; its point is thrown away so that result keeps the position
    // found in the section.
    Vertical(result, azimuth, discarded, slopeAlong, slopeAcross);
    return;
  }

  if (type == geosurf_AlongAxis) {
    if (geo_is_null(azimuth) || geo_is_null(tiltX) || geo_is_null(tiltY)) return;
    CGeo7PTrans rotation(geo_nee{0, 0, 0}, -tiltX, tiltY, azimuth, 0, 0, 0, 1, 0, 0);
    // A copy is moved, so the caller's point stays where it was.
    CGeoPoint current(point);
    // Each step measures the gap to the surface at the current plan position and moves that far
    // along the axis. Over a level surface 10 m below, with an axis 10 degrees off the vertical, a
    // step of 10 descends 9.848, leaving gaps of 0.152, then 0.0023, then 0.00004, which is under
    // the default tolerance of 0.001.
    for (int step = 0; step < kMaxAxisSteps; ++step) {
      Vertical(current, azimuth, result, slopeAlong, slopeAcross);
      // The axis has left the surface: result keeps its unset elevation, which tells the caller
      // that no meeting point was found.
      if (geo_is_null(result.Elevation())) break;
      const double d = CGeoLine(current, result).GridSlopeDistance();
      // Tested before moving, so result is the surface point at the current position. The
      // comparison is strict: with a tolerance of 0 it does not stop the loop even at a gap of 0,
      // and all the steps are run.
      if (geo_is_null(d) || m_tolerance > d) break;
      // Along the tilted axis by the distance, downwards when the surface lies below.
      geo_vector v{0, 0, result.Elevation() < current.Elevation() ? -d : d};
      rotation.RotateVector(v);
      // The rotated vector has x to the east and y to the north, hence the crossed order against
      // SetGrid's northing and easting.
      current.SetGrid(current.Northing() + v.y, current.Easting() + v.x, current.Elevation() + v.z);
    }
    return;
  }

  // Also reached by any type value not handled above. Unlike those types, this one passes an unset
  // azimuth on to the evaluator.
  Vertical(point, azimuth, result, slopeAlong, slopeAcross);
}

void CGeoSurfaceIterator::Section(CGeoSection &section, double tolerance) {
  Guard lock(m_evalLock);
  if (!m_evaluator) return;
  m_evaluator->Section(section);
  if (!geo_is_null(tolerance)) section.Consolidate(tolerance);
}

bool CGeoSurfaceIterator::IntersectionHorizontal(CGeoPoint &p1, CGeoPoint &p2, CGeoPoint &p3, bool flag,
                                                 double *value) {
  Guard lock(m_evalLock);
  // Without an evaluator the answer is false, and p3 and value are left untouched.
  return m_evaluator && m_evaluator->IntersectionHorizontal(p1, p2, p3, flag, value);
}

void CGeoSurfaceIterator::SelectEntity(geo_nee &position, double radius) {
  Guard lock(m_evalLock);
  if (m_evaluator) m_evaluator->SelectEntity(position, radius);
}
