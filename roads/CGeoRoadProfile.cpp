// The road's vertical profile: its elements in station order, their checks, and the values the
// road derives from them (ends, grades, curve coefficients).
#include <cmath>

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/SetError.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoVertElements.h"

using vrx_util::AutoCriticalSection;

namespace {

// A curve may start this much (metres) before the previous element ends when it is appended.
constexpr double kAppendTolerance = 0.0001;

// A profile item holding a new element of the type (no element for an unknown type, or where the
// library's heap has no room for it).
georoad_VertItem NewVertItem(georoad_VertElementType type, double station, double elevation, double length) {
  georoad_VertItem item;
  item.type = type;
  item.element = georoad_Owned<georoad_VertElement>(georoad_VertElement::New(type, station, elevation, length));
  return item;
}

bool IsCurve(georoad_VertElementType type) { return type == georoad_VertParabola || type == georoad_VertCircular; }

// The reach of an item (georoad_VertItem): the furthest of the reach before it and its own end (a
// curve that is still last: its PVI station).
double Reach(const georoad_VertItem *before, const georoad_VertItem &item) {
  const double own = geo_is_null(item.endStation) ? item.pviStation : item.endStation;
  return before && before->reach > own ? before->reach : own;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The curve formulas

double CGeoRoad::VerticalCurveRadius(georoad_VertElementType type, double g1, double g2, double length) {
  const double d = g2 - g1;
  switch (type) {
  case georoad_VertParabola:
    if (std::fabs(d) < 0.0002) return geo_straight_radius;
    return CGeoVertSymParabola::GetKvConstant(length, g1, g2);
  case georoad_VertCircular: {
    if (std::fabs(d) < 0.0002) return geo_straight_radius;
    const double m = (g1 + g2) / 2.0;
    if (std::fabs(std::cos(m)) > 0.002 && std::fabs(std::sin(d / 2.0)) > 0.0001)
      return (length / std::cos(m)) / (2.0 * std::sin(d / 2.0));
    return geo_null;
  }
  default: return geo_null;
  }
}

double CGeoRoad::VerticalCurveLength(georoad_VertElementType type, double g1, double g2, double kOrRadius) {
  switch (type) {
  case georoad_VertParabola: return CGeoVertSymParabola::GetParabolaLength(kOrRadius, g1, g2);
  case georoad_VertCircular: return 2.0 * kOrRadius * std::sin((g2 - g1) / 2.0);
  default: return geo_null;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading the profile

georoad_VertElementType CGeoRoad::NthVerticalType(unsigned n) const {
  AutoCriticalSection lock(GetLock());
  return n < m_vert.size() ? m_vert[n].type : georoad_NoVertical;
}

double CGeoRoad::NthPVIStation(int n) const {
  return n >= 0 && n < NumberVerticalElements() ? m_vert[n].pviStation : geo_null;
}

double CGeoRoad::NthPVIElevation(int n) const {
  return n >= 0 && n < NumberVerticalElements() ? m_vert[n].pviElevation : geo_null;
}

int CGeoRoad::GetNthVertical(unsigned n, georoad_VertElementType type, double &station, double &elevation,
                             double &curveStartElevation, double &gradeIn, double &gradeOut, double &startStation,
                             double &endStation, double &length) const {
  AutoCriticalSection lock(GetLock());
  if (n >= m_vert.size() || m_vert[n].type != type) return 0;
  const georoad_VertItem &item = m_vert[n];
  station = item.pviStation;
  elevation = item.pviElevation;
  curveStartElevation = gradeIn = gradeOut = startStation = endStation = length = geo_null;
  if (type == georoad_VertPoint) {
    if (n > 0) gradeIn = item.gradeIn;
    if (n + 1 < m_vert.size()) gradeOut = item.gradeOut;
    return 1;
  }
  gradeIn = item.gradeIn;
  gradeOut = item.gradeOut;
  startStation = item.startStation;
  endStation = item.endStation;
  length = item.element->Length();
  if (type == georoad_VertParabola) curveStartElevation = item.k2;
  return 1;
}

void CGeoRoad::NextLikelyVertical(georoad_VertElementType &type, double &station) {
  AutoCriticalSection lock(GetLock());
  if (m_vert.empty()) {
    type = georoad_VertPoint;
    station = geo_null;
    return;
  }
  type = m_vert.back().type == georoad_VertCircular ? georoad_VertCircular : georoad_VertParabola;
}

// ---------------------------------------------------------------------------------------------
// Editing the profile

int CGeoRoad::AddVertical(georoad_VertElementType type, double station, double elevation, double length,
                          georoad_Error *error) {
  return AppendVertical(type, station, elevation, length, true, error);
}

int CGeoRoad::AppendVertical(georoad_VertElementType type, double station, double elevation, double length,
                             bool strict, georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  bool accepted = false;
  // E: where the last element ends. A curve that is still last has no end yet (its end depends
  // on the grade to the element after it), so any element may follow it, also one that meets
  // its end exactly, as exports end a last curve on the last intersection point. A strict add
  // takes no element at or before that curve's own intersection point, which would turn the
  // profile back on itself; a stored file's profile is read as it stands. An element after the
  // curve may so start before the curve's end (a design's overlapping curves): both are kept,
  // each curve over its station +- L/2, and the profile follows the curve to its end (the reach
  // of georoad_VertItem).
  double end = geo_null;
  double curvePvi = geo_null;
  if (!m_vert.empty()) {
    const georoad_VertItem &last = m_vert.back();
    end = last.endStation;
    if (strict && geo_is_null(end) && IsCurve(last.type)) curvePvi = last.pviStation;
  }
  const bool beyondCurve = geo_is_null(curvePvi) || station > curvePvi;
  if (type == georoad_VertPoint) {
    accepted = m_vert.empty() || (geo_is_null(end) ? beyondCurve : end < station);
  } else if (IsCurve(type)) {
    accepted = !m_vert.empty() && (geo_is_null(end) ? beyondCurve : station - length / 2.0 - end >= -kAppendTolerance);
  }
  if (!accepted) {
    SetError(error, georoad_BadVertical);
    return 0;
  }
  georoad_VertItem item = NewVertItem(type, station, elevation, length);
  if (!item.element) {
    SetError(error, georoad_NoMemory);
    return 0;
  }
  m_vert.push_back(std::move(item));
  UpdateVerticalElements(NumberVerticalElements() - 1);
  return 1;
}

bool CGeoRoad::FitsBetween(int previous, int next, georoad_VertElementType type, double station,
                           double length) const {
  const georoad_VertItem *p = previous >= 0 ? &m_vert[previous] : nullptr;
  const georoad_VertItem *n = next >= 0 && next < NumberVerticalElements() ? &m_vert[next] : nullptr;
  if (type == georoad_VertPoint) {
    if (n && n->startStation <= station) return false;
    if (p && p->endStation >= station) return false;
    return true;
  }
  if (!IsCurve(type) || !p) return false; // a profile never starts with a curve
  if (n && station + length / 2.0 >= n->startStation) return false;
  if (station - length / 2.0 <= p->endStation) return false;
  return true;
}

int CGeoRoad::SetNthVertical(unsigned n, georoad_VertElementType type, double station, double elevation,
                             double length, georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  if (n >= m_vert.size()) return 0;
  const int i = static_cast<int>(n);
  if (!FitsBetween(i - 1, i + 1, type, station, length)) {
    SetError(error, georoad_BadVertical);
    return 0;
  }
  georoad_Owned<georoad_VertElement> element(georoad_VertElement::New(type, station, elevation, length));
  if (!element) {
    SetError(error, georoad_NoMemory);
    return 0;
  }
  m_vert[n].type = type;
  m_vert[n].element = std::move(element);
  UpdateVerticalElements(i);
  return 1;
}

int CGeoRoad::InsertVertical(unsigned n, georoad_VertElementType type, double station, double elevation,
                             double length, georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  if (n >= m_vert.size()) return 0;
  const int i = static_cast<int>(n);
  if (!FitsBetween(i - 1, i, type, station, length)) {
    SetError(error, georoad_BadVertical);
    return 0;
  }
  georoad_VertItem item = NewVertItem(type, station, elevation, length);
  if (!item.element) {
    SetError(error, georoad_NoMemory);
    return 0;
  }
  m_vert.insert(m_vert.begin() + n, std::move(item));
  UpdateVerticalElements(i);
  return 1;
}

int CGeoRoad::DeleteNthVertical(unsigned n) {
  AutoCriticalSection lock(GetLock());
  if (n >= m_vert.size()) return 0;
  m_vert.erase(m_vert.begin() + n);
  UpdateVerticalElements(n > 0 ? static_cast<int>(n) - 1 : 0);
  return 1;
}

int CGeoRoad::CopyVertical(CGeoRoad *source) {
  if (!source || source == this) return 1;
  CGeoSurfacePairLock both(*this, *source);
  m_vert = source->m_vert;
  m_vertStartStation = source->m_vert.empty() ? geo_null : source->m_vertStartStation;
  m_vertEndStation = source->m_vert.empty() ? geo_null : source->m_vertEndStation;
  m_modified = 1;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The derived values

void CGeoRoad::OffsetStationingVertical(double delta, int from) {
  AutoCriticalSection lock(GetLock());
  if (geo_is_null(delta)) return;
  if (from < 0) from = 0;
  // The element objects move, and everything derived from them follows: a later recomputation
  // keeps the shift, and every curve keeps its length.
  for (int i = from; i < NumberVerticalElements(); ++i) {
    georoad_VertElement &e = *m_vert[i].element;
    e.Set(e.Station() + delta, e.Elevation(), e.Length());
  }
  UpdateVerticalElements(from);
}

void CGeoRoad::UpdateVerticalElements(int from) {
  AutoCriticalSection lock(GetLock());
  const int count = NumberVerticalElements();
  if (from < 0) from = 0;
  if (count == 0) m_vertStartStation = m_vertEndStation = geo_null;
  for (int i = from; i < count; ++i) {
    georoad_VertItem &item = m_vert[i];
    const double S = item.element->Station(), Z = item.element->Elevation();
    item.pviStation = S;
    item.pviElevation = Z;
    item.startElevation = Z;
    item.gradeIn = item.gradeOut = geo_null;
    item.k0 = item.k1 = item.k2 = geo_null;
    if (IsCurve(item.type)) {
      item.startStation = S - item.element->Length() / 2.0;
      item.endStation = item.endElevation = geo_null;
    } else {
      item.startStation = item.endStation = S;
      item.endElevation = Z;
    }
    if (i == 0) m_vertStartStation = S;
    if (i == count - 1) m_vertEndStation = S;
    if (i == 0) {
      item.reach = Reach(nullptr, item);
      continue;
    }

    georoad_VertItem &p = m_vert[i - 1];
    const double ds = S - p.pviStation, dz = Z - p.pviElevation;
    // Grades of (nearly) coincident PVIs are +-pi, whose tangent is about 0.
    item.gradeIn = ds >= 0.0001 ? std::atan(dz / ds) : (dz > 0 ? geo_pi : -geo_pi);
    p.gradeOut = item.gradeIn;
    item.startElevation = p.pviElevation + std::tan(item.gradeIn) * (item.startStation - p.pviStation);
    if (!IsCurve(p.type)) {
      item.reach = Reach(&p, item);
      continue;
    }

    const double L = p.element->Length();
    p.endStation = p.pviStation + L / 2.0;
    p.endElevation = p.pviElevation + std::tan(p.gradeOut) * (L / 2.0);
    p.reach = Reach(i >= 2 ? &m_vert[i - 2] : nullptr, p);
    item.reach = Reach(&p, item);
    p.k0 = p.k1 = p.k2 = geo_null;
    if (!(L > 0)) continue; // a curve without length has no curve to evaluate
    const double gIn = geo_is_null(p.gradeIn) ? 0.0 : p.gradeIn;
    if (p.type == georoad_VertParabola) {
      p.k0 = (std::tan(p.gradeOut) - std::tan(gIn)) / (2.0 * L);
      p.k1 = std::tan(gIn);
      p.k2 = p.pviElevation - std::tan(gIn) * L / 2.0;
    } else {
      p.k0 = VerticalCurveRadius(georoad_VertCircular, gIn, p.gradeOut, L);
      if (!geo_is_null(p.k0) && p.k0 != geo_straight_radius) {
        const double r = p.k0 / std::cos((p.gradeOut - gIn) / 2.0);
        const double m = (gIn + p.gradeOut) / 2.0;
        p.k1 = r * std::sin(m);
        p.k2 = r * std::cos(m);
      }
    }
  }
  m_modified = 1;
}
