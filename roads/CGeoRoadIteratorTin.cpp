// The road turned into a TIN: cross-sections where the road's shape changes (element ends,
// kinks, vertical curves, the applications), their centreline and feature points joined into
// chains (the centreline a breakline, the features held-back segments), triangulated over the
// convex hull, and the triangles off the road removed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoTIN.h"

using vrx_util::AutoCriticalSection;

namespace {

// The most steps of one sampling loop (a station loop, the spacing of a vertical curve or of a
// spiral); a run that would take more ends there.
constexpr int kMaxSteps = 10000000;

// The progress of one GenerateTin run: a report continues only when the callback answers 1;
// the run's end reports 100 whatever the answer.
class ProgressReport {
public:
  ProgressReport(int (*callback)(void *, double), void *user) : m_callback(callback), m_user(user) {}
  ~ProgressReport() {
    if (m_callback) m_callback(m_user, 100);
  }
  bool Report(double percent) { return !m_callback || m_callback(m_user, percent) == 1; }

private:
  int (*m_callback)(void *, double);
  void *m_user;
};

bool Known(const geo_nee &p) {
  return !geo_is_null(p.northing) && !geo_is_null(p.easting) && !geo_is_null(p.elevation);
}

// Sorts a working list by station (stable) and drops every application equal to the one kept
// before it.
void SortAndMerge(std::vector<CGeoTemplateApplication> &list) {
  std::stable_sort(list.begin(), list.end());
  std::vector<CGeoTemplateApplication> kept;
  for (const CGeoTemplateApplication &a : list)
    if (kept.empty() || !(kept.back() == a)) kept.push_back(a);
  list.swap(kept);
}

} // namespace

int CGeoRoadIterator::AddDummyTemplateApps(double station, double tolerance, std::vector<CGeoTemplate> &templates,
                                           std::vector<CGeoTemplateApplication> &left,
                                           std::vector<CGeoTemplateApplication> &right) {
  if (!m_road) return 0;
  AutoCriticalSection lock(m_road->GetLock());
  for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
    CGeoTemplate t;
    CalcTemplate(side, station, &t);
    if (t.NumberElements() == 0) continue;
    CString name;
    name.Format(side == geodef_LeftSide ? u"%s_%0.2f_left" : u"%s_%0.2f_right", t.Name(), station);
    t.SetName(name);
    templates.push_back(t);
    (side == geodef_LeftSide ? left : right).emplace_back(station, side, name, -1, tolerance);
  }
  return 1;
}

void CGeoRoadIterator::ElementEnds(double threshold, double probe, const std::function<bool(const ElementEnd &)> &visit) {
  const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
  for (size_t i = 0; i < items.size(); ++i) {
    georoad_HorzElement &e = *items[i].element;
    ElementEnd end;
    end.start = items[i].startStation;
    end.station = end.start + e.Length();
    end.last = i + 1 == items.size();
    if (!end.last) {
      const double azimuth = e.EndAzimuth(), radius = e.EndRadius();
      const double angle = geo_grid_divergence(items[i + 1].startAzimuth, azimuth);
      // A junction of two elements of one kind that continue each other smoothly: no break.
      end.smooth = items[i + 1].type == items[i].type && angle < threshold &&
                   std::fabs(RadiusAtStation(end.station + probe) - radius) < threshold;
      end.kink = !end.smooth && angle > threshold;
    }
    if (!visit(end)) return;
  }
}

void CGeoRoadIterator::SampleInterval(const CGeoTemplate &T, const CGeoTemplate &next, double startStation,
                                      double nextStation, double end, double direction, double tolerance,
                                      double interval, std::vector<geo_nee> &centre,
                                      std::vector<std::vector<geo_nee>> &features) {
  const double tol = m_tolerance;
  const bool hasNext = !geo_is_null(nextStation);
  centre.clear();
  features.assign(static_cast<size_t>(T.NumberElements()), {});
  // The chain of each element of `next` that T has no partner for, after T's own: such an
  // element grows out of T's outline over the interval.
  constexpr size_t kNoChain = static_cast<size_t>(-1);
  std::vector<size_t> grown(static_cast<size_t>(next.NumberElements()), kNoChain);
  CGeoTemplate scratch;
  std::vector<int> sources;
  double E = startStation;
  for (int steps = 0; steps < kMaxSteps; ++steps) {
    if (end < E) E = end;
    if (hasNext && nextStation < E) E = nextStation;
    double ratio = 0;
    if (hasNext && E - startStation >= tol && nextStation > startStation)
      ratio = (E - startStation) / (nextStation - startStation);
    if (hasNext && next.NumberElements() > 0) {
      // At every ratio, 0 included, the same elements: T's and those only `next` has.
      T.Blend(next, ratio, scratch, &sources);
    } else {
      T.Interpolate(&next, ratio, &scratch);
      sources.resize(static_cast<size_t>(scratch.NumberElements()));
      for (size_t n = 0; n < sources.size(); ++n) sources[n] = static_cast<int>(n);
    }

    CGeoPoint cp;
    double azimuth = geo_null, radius = geo_null;
    CenterlinePoint(E, 0, 0, cp, azimuth, &radius, nullptr);
    // A road without a profile still has its plan (the drawing's feature lines); the TIN takes
    // only points with elevations.
    if (cp.Ok2DGrid()) {
      centre.push_back(cp.Grid());
      const bool level = !geo_is_null(cp.Elevation());
      CGeoLine across(cp, geo_normalised_bearing(azimuth + direction), 1000.0, 0.0);
      // Feature points: each element of the interpolated template on the chain of the element
      // it comes from, each at least one tolerance outward of the one before it, so that points
      // above one another (a curb's face) stay apart.
      double reference = -1.0;
      for (int n = 0; n < scratch.NumberElements(); ++n) {
        const int source = sources[static_cast<size_t>(n)];
        size_t chain = static_cast<size_t>(source);
        if (source < 0) {
          size_t &slot = grown[static_cast<size_t>(-source - 1)];
          if (slot == kNoChain) {
            slot = features.size();
            features.emplace_back();
          }
          chain = slot;
        }
        double h = geo_null, v = geo_null;
        scratch.FeatureOffsets(n, h, v);
        if (geo_is_null(h) || geo_is_null(v)) continue;
        if (h - reference < tol) h += tol;
        reference = h;
        CGeoPoint fp;
        across.GridHorzPoint(h, fp);
        features[chain].push_back(geo_nee{fp.Northing(), fp.Easting(), level ? cp.Elevation() + v : geo_null});
      }
    }

    if ((hasNext && nextStation == E) || end == E) break;
    double step;
    if (interval > 0) {
      step = interval;
    } else if (radius == geo_straight_radius) {
      step = (hasNext ? nextStation : end) - E + tol;
    } else {
      step = tol;
      const std::vector<georoad_HorzItem> &items = m_road->HorzItems();
      const int current = CurrentHorizontalElement();
      if (current >= 0 && current < static_cast<int>(items.size()) && items[current].type == georoad_EntrySpiral) {
        // The spacing that suits the spiral's sharpest part between E and its end.
        const double s1 = current + 1 < static_cast<int>(items.size()) ? items[current + 1].startStation
                                                                       : m_road->EndStationHorizontal();
        double q = s1 - tol;
        for (int k = 0; k < kMaxSteps && E + step < q; ++k) {
          q -= step;
          step = std::max(geo_arc_to_chord(std::fabs(RadiusAtStation(q)), tolerance), tol);
          if (!(step == step)) step = tol;
        }
      } else {
        step = geo_arc_to_chord(std::fabs(radius), tolerance);
      }
    }
    // A step that is not a positive number (an unset or vanishing radius) would never get
    // anywhere: the tolerance is the smallest step.
    if (!(step >= tol) || geo_is_null(step)) step = tol;
    E += step;
  }
}

bool CGeoRoadIterator::GenerateTin(CGeoTIN *tin, double startStation, double endStation, double tolerance,
                                   int (*callback)(void *, double), void *user) {
  ProgressReport progress(callback, user);
  if (!progress.Report(0)) return false;
  if (!m_road || !tin) return false;
  tin->Reset();
  AutoCriticalSection lock(m_road->GetLock());
  if (!m_road->HasTemplatedStretch()) return false;
  // Every sampling step and the merging of points need a positive tolerance.
  if (!(tolerance > 0) || geo_is_null(tolerance)) return false;
  m_extrapolate = false;
  m_excludeSideSlopes = true;
  m_tolerance = tolerance;
  ForceStationReassessment(0);

  // The stations of each side; a side without applications has none and is not built.
  double first[3] = {geo_null, geo_null, geo_null}, last[3] = {geo_null, geo_null, geo_null};
  bool any = false;
  double from = geo_null, to = geo_null;
  for (const geodef_RoadSide s : {geodef_LeftSide, geodef_RightSide}) {
    const double m = m_road->Min3DStationing(s), M = m_road->Max3DStationing(s);
    if (geo_is_null(m) || geo_is_null(M)) continue;
    first[s] = geo_is_null(startStation) ? m : std::max(startStation, m);
    last[s] = geo_is_null(endStation) ? M : std::min(endStation, M);
    from = any ? std::min(from, first[s]) : first[s];
    to = any ? std::max(to, last[s]) : last[s];
    any = true;
  }
  if (!any) return false;

  // The working applications: each side's within [from, to], their templates copied.
  std::vector<CGeoTemplate> templates;
  std::vector<CGeoTemplateApplication> lists[3];
  for (const geodef_RoadSide s : {geodef_LeftSide, geodef_RightSide}) {
    if (geo_is_null(first[s])) continue;
    for (const CGeoTemplateApplication &a : m_road->SideApplications(s)) {
      if (a.Station() < from || a.Station() > to) continue;
      CGeoTemplateApplication copy = a;
      copy.SetCalcTolerance(tolerance);
      const int ti = copy.TemplateIndex(m_road);
      if (ti >= 0) {
        templates.push_back(m_road->Templates()[ti]);
        copy.TemplateIndex(templates, true);
      } else {
        copy.ForgetTemplateIndex();
      }
      lists[s].push_back(copy);
    }
  }
  auto dummies = [&](double station) {
    AddDummyTemplateApps(station, tolerance, templates, lists[geodef_LeftSide], lists[geodef_RightSide]);
  };

  // Sections where the alignment breaks: at kinks, and just after every element's end.
  ElementEnds(0.0005, m_tolerance, [&](const ElementEnd &e) {
    if (to < e.start) return false;
    if (from > e.station) return true;
    if (to < e.station) return false;
    if (e.smooth) return true;
    if (e.kink) dummies(e.station);
    dummies(e.station + m_tolerance);
    return true;
  });

  // Sections along the vertical curves, and at the PVIs between them.
  for (int j = 0; j < m_road->NumberVerticalElements(); ++j) {
    const georoad_VertItem &v = m_road->VertItems()[j];
    if (v.type == georoad_VertPoint) {
      if (v.pviStation < from) continue;
      if (v.pviStation > to) break;
      dummies(v.pviStation);
      continue;
    }
    if (geo_is_null(v.endStation) || from > v.endStation) continue;
    if (to < v.startStation) break;
    const double R = CGeoRoad::VerticalCurveRadius(v.type, v.gradeIn, v.gradeOut, v.element->Length());
    if (geo_is_null(R) || R == geo_straight_radius) {
      dummies(v.pviStation);
      continue;
    }
    const double c = geo_arc_to_chord(std::fabs(R), tolerance);
    dummies(v.startStation);
    for (int k = 1; c > 0 && !geo_is_null(c) && k < kMaxSteps && v.startStation + k * c < v.endStation; ++k)
      dummies(v.startStation + k * c);
    dummies(v.endStation);
  }
  dummies(from);
  dummies(to);
  if (!progress.Report(5)) return false;

  for (auto &list : lists) SortAndMerge(list);
  const size_t count = lists[geodef_LeftSide].size() + lists[geodef_RightSide].size();
  const double step = count ? 70.0 / static_cast<double>(count) : 0.0;
  double percent = 5;
  if (!AddSections(*tin, templates, lists, last, tolerance, 0.0, [&] { return progress.Report(percent += step); }))
    return false;

  if (!progress.Report(75)) return false;
  geotin_Error error = geotin_ErrorNone;
  const bool triangulated = tin->Triangulate(0x42, 0, 0, &error) != 0;
  if (!progress.Report(80)) return false;
  TrimTriangles(*tin, true);
  return triangulated;
}

bool CGeoRoadIterator::AddSections(CGeoTIN &tin, const std::vector<CGeoTemplate> &templates,
                                   std::vector<CGeoTemplateApplication> lists[3], const double ends[3],
                                   double tolerance, double interval, const std::function<bool()> &advance) {
  std::vector<geo_nee> centre;
  std::vector<std::vector<geo_nee>> features;
  // A chain's points into the TIN (merged within the tolerance), joined by segments of the
  // marker; a pair that merged into one point still gets its segment.
  auto chain = [&](const std::vector<geo_nee> &points, geotin_SegmentMarker marker) {
    uint32_t previous = geo_no_index;
    for (const geo_nee &p : points) {
      if (!Known(p)) continue;
      const uint32_t index = tin.AddUniquePoint(p, tolerance);
      if (index == geo_no_index) continue;
      if (previous != geo_no_index) tin.AddSegment(previous, index, marker);
      previous = index;
    }
  };
  for (const geodef_RoadSide s : {geodef_LeftSide, geodef_RightSide}) {
    std::vector<CGeoTemplateApplication> &list = lists[s];
    if (geo_is_null(ends[s])) continue;
    const double direction = s == geodef_LeftSide ? -geo_half_pi : geo_half_pi;
    for (size_t q = 0; q < list.size(); ++q) {
      const int ti = list[q].TemplateIndex(templates, false);
      if (ti < 0) continue; // no progress for an application without template
      const CGeoTemplate &T = templates[ti];
      const CGeoTemplate *T2 = &T;
      double nextStation = geo_null;
      if (q + 1 < list.size()) {
        nextStation = list[q + 1].Station();
        const int ni = list[q + 1].TemplateIndex(templates, false);
        if (ni >= 0) T2 = &templates[ni];
      }
      SampleInterval(T, *T2, list[q].Station(), nextStation, ends[s], direction, tolerance, interval, centre, features);
      chain(centre, geotin_MarkerBreakLine);
      for (const std::vector<geo_nee> &f : features) chain(f, geotin_MarkerFree);
      if (!advance()) return false;
    }
  }
  return true;
}

void CGeoRoadIterator::TrimTriangles(CGeoTIN &tin, bool apply) {
  // A triangle whose centroid has no design elevation does not lie on the road.
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle *triangle = tin.NthTriangle(t);
    if (triangle->vertex[0] == geo_no_index || (triangle->flags & geotin_TriangleDeleted)) continue;
    geo_nee c{0, 0, 0};
    for (uint32_t v : triangle->vertex) {
      const geotin_Point *p = tin.NthPoint(v);
      c.northing += p->northing / 3.0;
      c.easting += p->easting / 3.0;
      c.elevation += p->elevation / 3.0;
    }
    CGeoPoint centroid(c);
    if (geo_is_null(Elevation(centroid))) tin.SelectTriangle(t);
  }
  tin.DeleteSelectedTriangles();
  if (apply) tin.ApplyTriangleDeletions();
}

void CGeoRoadIterator::GenerateTinFixedInterval(CGeoTIN *tin, double interval, int (*callback)(void *, double),
                                                void *user) {
  if (!m_road || !tin) return;
  AutoCriticalSection lock(m_road->GetLock());
  if (!m_road->HasTemplatedStretch()) return;
  // A step that is not positive would never advance.
  if (!(interval > 0) || geo_is_null(interval)) return;
  tin->Reset();
  if (callback) callback(user, 0);
  const double tolerance = 0.001;
  m_extrapolate = false;
  m_excludeSideSlopes = true;
  m_tolerance = tolerance;
  ForceStationReassessment(0);

  std::vector<CGeoTemplate> templates = m_road->Templates();
  std::vector<CGeoTemplateApplication> lists[3] = {{}, m_road->LeftApplications(), m_road->RightApplications()};
  ElementEnds(0.0005, 0.001, [&](const ElementEnd &e) {
    if (e.smooth) return true;
    if (e.kink)
      AddDummyTemplateApps(e.station, 0.0001, templates, lists[geodef_LeftSide], lists[geodef_RightSide]);
    AddDummyTemplateApps(e.station + 0.001, 0.0001, templates, lists[geodef_LeftSide], lists[geodef_RightSide]);
    return true;
  });
  for (auto &list : lists) SortAndMerge(list);
  const size_t count = lists[geodef_LeftSide].size() + lists[geodef_RightSide].size();
  const double step = count ? 70.0 / static_cast<double>(count) : 0.0;
  double percent = 5;
  if (callback) callback(user, percent);
  const double ends[3] = {geo_null, m_road->Max3DStationing(geodef_LeftSide), m_road->Max3DStationing(geodef_RightSide)};
  AddSections(*tin, templates, lists, ends, tolerance, interval, [&] {
    if (callback) callback(user, percent += step);
    return true;
  });
  if (callback) callback(user, 75);
  geotin_Error error = geotin_ErrorNone;
  tin->Triangulate(0x42, 0, 0, &error);
  if (callback) callback(user, 80);
  TrimTriangles(*tin, false);
  if (callback) callback(user, 100);
}
