// The road's 3-D centreline: points at every element end and along curves at a chord
// tolerance, with the stations of the vertical geometry on request; and whether a polygon
// crosses the centreline.
#include <cmath>
#include <deque>

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPointArray.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"

using vrx_util::AutoCriticalSection;

namespace {

void Report(int (*callback)(void *, double), void *user, double percent) {
  if (callback) callback(user, percent);
}

// The most chord steps along one curve: a curve of endless length (or a vanishing chord) ends
// there instead of filling memory.
constexpr int kMaxSteps = 1000000;

// The spacing along a curve of the radius for the chord tolerance; 0 where there is none (a
// straight, an unset radius or tolerance, or a tolerance that gives no positive chord).
double Chord(double radius, double tolerance) {
  const double c = geo_arc_to_chord(radius, tolerance);
  return geo_is_null(c) || !(c > 0) ? 0.0 : c;
}

} // namespace

void CGeoRoadIterator::GenerateCenterlinePoints(std::vector<geo_nee> &points, double tolerance, bool withVertical,
                                                int (*callback)(void *, double), void *user) {
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  points.clear();
  Report(callback, user, 0);

  // The stations of the vertical geometry, in order.
  std::deque<double> vertical;
  if (withVertical) {
    const std::vector<georoad_VertItem> &V = m_road->VertItems();
    for (size_t i = 0; i < V.size(); ++i) {
      const georoad_VertItem &v = V[i];
      if (v.type == georoad_VertPoint) {
        vertical.push_back(v.pviStation);
      } else {
        const double R = CGeoRoad::VerticalCurveRadius(v.type, v.gradeIn, v.gradeOut, v.element->Length());
        if (geo_is_null(R) || R == geo_straight_radius || geo_is_null(v.endStation)) {
          vertical.push_back(v.pviStation);
        } else {
          const double c = Chord(std::fabs(R), tolerance);
          vertical.push_back(v.startStation);
          for (int k = 1; c > 0 && k <= kMaxSteps && v.startStation + k * c < v.endStation; ++k)
            vertical.push_back(v.startStation + k * c);
          vertical.push_back(v.endStation);
        }
      }
      Report(callback, user, 30.0 * static_cast<double>(i) / static_cast<double>(V.size()));
    }
    while (!vertical.empty() && vertical.back() > m_road->EndStationHorizontal()) vertical.pop_back();
    while (!vertical.empty() && vertical.front() < m_road->StartStationHorizontal()) vertical.pop_front();
  }
  const bool useVertical = !vertical.empty();
  const double from = useVertical ? m_road->Min3DCLStationing() : m_road->StartStationHorizontal();
  const double to = useVertical ? m_road->Max3DCLStationing() : m_road->EndStationHorizontal();

  auto pointAt = [&](double station) {
    CGeoPoint p;
    double azimuth;
    CenterlinePoint(station, 0, 0, p, azimuth, nullptr, nullptr);
    points.push_back(p.Grid());
  };
  auto emit = [&](double x) {
    if (from <= x && x <= to) pointAt(x);
  };
  auto flush = [&](double x) {
    while (!vertical.empty() && vertical.front() <= x) {
      pointAt(vertical.front());
      vertical.pop_front();
    }
  };
  pointAt(from);
  const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
  const size_t n = items.size();
  for (size_t i = 0; i < n; ++i) {
    const georoad_HorzItem &item = items[i];
    const double s0 = item.startStation;
    if (s0 > to) break;
    georoad_HorzElement &e = *item.element;
    const double length = e.Length();
    const double c = item.type == georoad_Line ? 0.0 : Chord(e.Radius(), tolerance);
    if (c > 0) {
      if (item.type == georoad_EntrySpiral) {
        // Laid out from the sharp end, taken in increasing order.
        std::vector<double> stations;
        for (int k = 1; k <= kMaxSteps && length - k * c > 0; ++k) stations.push_back(s0 + length - k * c);
        for (size_t k = stations.size(); k-- > 0;) {
          flush(stations[k]);
          emit(stations[k]);
        }
      } else {
        for (int k = 1; k <= kMaxSteps && k * c < length; ++k) {
          flush(s0 + k * c);
          emit(s0 + k * c);
        }
      }
    }
    flush(s0 + length);
    emit(s0 + length);
    Report(callback, user,
           useVertical ? 30.0 + 70.0 * static_cast<double>(i) / static_cast<double>(n)
                       : 100.0 * static_cast<double>(i) / static_cast<double>(n));
  }
}

void CGeoRoadIterator::GenerateCenterlinePoints(CGeoPointArray &points, double tolerance, bool withVertical,
                                                int (*callback)(void *, double), void *user) {
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  points.RemoveAll();
  std::vector<geo_nee> v;
  GenerateCenterlinePoints(v, tolerance, withVertical, callback, user);
  for (const geo_nee &p : v) points.Add(CGeoPoint(p));
}

bool CGeoRoadIterator::CenterlineWithinPoly(CGeoPolyLine &polygon, double *dz) {
  const int n = polygon.GetSize();
  if (!m_road || n == 0) return false;
  AutoCriticalSection lock(m_road->GetLock());
  std::vector<double> S(n), O(n);
  for (int k = 0; k < n; ++k) {
    double d, azimuth, grade;
    CenterlineDeltas(polygon[k], S[k], O[k], d, azimuth, grade, nullptr);
  }
  bool found = false;
  if (dz) *dz = geo_null;
  const double first = m_road->StartStationHorizontal(), last = m_road->EndStationHorizontal();
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    if (S[i] < first && S[j] < first) continue;
    if (S[i] > last && S[j] > last) continue;
    if (geo_is_null(O[i]) || geo_is_null(O[j]) || geo_is_null(S[i]) || geo_is_null(S[j])) continue;
    // The edge crosses the centreline when its ends lie strictly on opposite sides of it.
    if (!((O[i] < 0 && O[j] > 0) || (O[i] > 0 && O[j] < 0))) continue;
    found = true;
    if (!dz) return true;
    const double t = std::fabs(O[i]) / (std::fabs(O[i]) + std::fabs(O[j]));
    const double station = S[i] + (S[j] - S[i]) * t;
    CGeoPoint C;
    double azimuth;
    CenterlinePoint(station, 0, 0, C, azimuth, nullptr, nullptr);
    const double zi = polygon[i].Elevation(), zj = polygon[j].Elevation();
    if (geo_is_null(C.Elevation())) continue;
    const double d = zi + (zj - zi) * t - C.Elevation();
    if (geo_is_null(*dz) || std::fabs(d) < std::fabs(*dz)) *dz = d;
  }
  return found;
}
