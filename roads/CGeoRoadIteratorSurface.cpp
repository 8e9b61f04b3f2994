// The road iterator's design surface: the template of a side at a station, the design elevation
// and slopes under a point, the horizontal projection onto the template, the crossings of plan
// lines with template edges and the centreline, cross-sections, and the isolated region.
#include <algorithm>
#include <cmath>

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPointArray.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"

using vrx_util::AutoCriticalSection;

namespace {

// A section line within this angle (pi/18, 10 degrees) of perpendicular to the alignment takes
// the fast path.
constexpr double kPerpendicular = 0.17453292519943295;
// The most passes of the search for a template edge.
constexpr int kTransitionPasses = 11;
// The code of a section's end point, in its user value.
constexpr uint32_t kSectionEnd = 0x10000000u;
constexpr int32_t kNoElement = geotemp_None;

// Switches a flag for a scope and puts it back.
class FlagScope {
public:
  FlagScope(bool &flag, bool value) : m_flag(flag), m_saved(flag) { flag = value; }
  ~FlagScope() { m_flag = m_saved; }

private:
  bool &m_flag;
  bool m_saved;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Templates at a station

size_t &CGeoRoadIterator::Cursor(geodef_RoadSide side) {
  // The side lists are rebuilt on every change of the applications: positions kept from before
  // start again from the front.
  if (m_cursorGeneration != m_road->ApplicationsGeneration()) {
    m_cursorGeneration = m_road->ApplicationsGeneration();
    m_leftCursor = m_rightCursor = 0;
  }
  size_t &c = side == geodef_LeftSide ? m_leftCursor : m_rightCursor;
  if (c >= m_road->SideApplications(side).size()) c = 0;
  return c;
}

CGeoRoadIterator::TemplateSource CGeoRoadIterator::LocateTemplate(geodef_RoadSide side, double station) {
  TemplateSource source;
  const geodef_RoadSide s = side == geodef_LeftSide ? geodef_LeftSide : geodef_RightSide;
  std::vector<CGeoTemplateApplication> &list = m_road->SideApplications(s);
  if (list.empty()) return source;
  if (std::isnan(station)) return source;
  size_t &c = Cursor(s);
  const double tol = m_tolerance;
  // The cursor ends on the last application that starts no more than one tolerance after the
  // station (else on the first), wherever it stood before: the answer depends on the station
  // alone, and within a tolerance of an application's station it is that application's own
  // template, never the template before it interpolated up to it.
  while (c > 0 && list[c].Station() - tol > station) --c;
  while (c + 1 < list.size() && list[c + 1].Station() - tol <= station) ++c;
  const std::vector<CGeoTemplate> &templates = m_road->Templates();
  const CGeoTemplateApplication &a = list[c];
  // The interval from the application on: its templates and how the first blends into the
  // next, kept by the road.
  const CGeoRoad::TemplateInterval &interval = m_road->Interval(s, c);
  const int ti = interval.from;
  if (ti < 0) return source;
  // Within a tolerance of the application's station (which lies at most one tolerance after
  // the station, unless the station comes before the first application).
  const bool atApplication = station - a.Station() < tol;
  const bool last = c + 1 == list.size();
  if (station < a.Station() - tol || (last && (list.size() == 1 || !atApplication))) {
    // Before the first application or after the last (a side with a single application has no
    // extent of its own): the template runs on only when extrapolating.
    if (m_extrapolate) source.from = &templates[ti];
    return source;
  }
  if (atApplication) {
    source.from = &templates[ti];
    return source;
  }
  const CGeoTemplateApplication &next = list[c + 1];
  const int ni = interval.to;
  if (ni < 0) return source;
  const double span = next.Station() - a.Station();
  source.from = &templates[ti];
  source.to = &templates[ni];
  source.plan = &interval.plan;
  source.ratio = span > 0 ? (station - a.Station()) / span : 0.0;
  return source;
}

void CGeoRoadIterator::CalcTemplate(geodef_RoadSide side, double station, CGeoTemplate *result) {
  if (!m_road || !result) return;
  AutoCriticalSection lock(m_road->GetLock());
  result->Reset();
  result->SetName(CString());
  const TemplateSource source = LocateTemplate(side, station);
  if (!source.from) return;
  if (!source.to) {
    *result = *source.from;
    return;
  }
  source.from->Interpolate(source.to, *source.plan, source.ratio, result);
  result->SetName(source.from->Name());
}

void CGeoRoadIterator::CalcTemplates(geodef_RoadSide side, double station, std::vector<CGeoTemplate> *result) {
  if (!m_road || !result) return;
  AutoCriticalSection lock(m_road->GetLock());
  const geodef_RoadSide s = side == geodef_LeftSide ? geodef_LeftSide : geodef_RightSide;
  std::vector<CGeoTemplateApplication> &list = m_road->SideApplications(s);
  if (list.empty()) return;
  size_t &c = Cursor(s);
  c = 0;
  if (!(list[0].Station() >= station)) {
    while (c + 1 < list.size() && list[c + 1].Station() <= station) {
      ++c;
      if (list[c].Station() == station) break;
    }
  }
  const std::vector<CGeoTemplate> &templates = m_road->Templates();
  CGeoTemplateApplication &a = list[c];
  const int ti = a.TemplateIndex(m_road);
  if (ti < 0) return;
  // The application's template and those of every later one at the same station.
  auto appendAt = [&] {
    result->push_back(templates[ti]);
    for (size_t k = c + 1; k < list.size() && list[k].Station() == a.Station(); ++k) {
      const int tk = list[k].TemplateIndex(m_road);
      if (tk >= 0) result->push_back(templates[tk]);
    }
  };
  if (station < a.Station()) {
    if (m_extrapolate) appendAt();
    return;
  }
  if (station == a.Station()) {
    appendAt();
    return;
  }
  if (c + 1 == list.size()) return;
  CGeoTemplateApplication &next = list[c + 1];
  const CGeoRoad::TemplateInterval &interval = m_road->Interval(s, c);
  const int ni = interval.to;
  if (ni < 0) return;
  const double span = next.Station() - a.Station();
  const double ratio = station - a.Station() < m_tolerance || !(span > 0) ? 0.0 : (station - a.Station()) / span;
  CGeoTemplate t;
  templates[ti].Interpolate(&templates[ni], interval.plan, ratio, &t);
  t.SetName(templates[ti].Name());
  result->push_back(t);
}

// ---------------------------------------------------------------------------------------------
// Design points

double CGeoRoadIterator::Elevation(CGeoPoint &point) {
  if (!m_isolatedOnly) {
    // The road's own design: the height under the point, without the result point made.
    DesignPoint under;
    return DesignUnder(point, under) ? point.Elevation() - under.d : geo_null;
  }
  CGeoPoint result;
  double along, across;
  Intersection(point, geo_null, result, along, across);
  return result.Elevation();
}

bool CGeoRoadIterator::DesignUnder(CGeoPoint &point, DesignPoint &under) {
  if (!point.Ok3DGrid() || !m_road) return false;
  double station, offset, dz;
  double &alignment = under.alignment, &grade = under.grade;
  CenterlineDeltas(point, station, offset, dz, alignment, grade, nullptr);
  if (geo_is_null(station) || geo_is_null(offset) || geo_is_null(dz) || geo_is_null(alignment) || geo_is_null(grade))
    return false;
  AutoCriticalSection lock(m_road->GetLock());
  if (m_isolatedOnly) {
    if (CGeoTINIterator *region = IsolatedIterator()) {
      under.region = region;
      return true;
    }
  }
  const double tol = m_tolerance;
  if (!m_extrapolate) {
    const double first = m_road->FirstTemplatedStation(geodef_BothSides);
    const double last = m_road->LastTemplatedStation(geodef_BothSides);
    if ((!geo_is_null(last) && station > last + tol) || (!geo_is_null(first) && station < first - tol)) return false;
  }
  under.side = offset >= 0 ? geodef_RightSide : geodef_LeftSide;
  const TemplateSource source = LocateTemplate(under.side, station);
  if (!source.from) return false;
  const double out = std::fabs(offset);
  double &d = under.d, &across = under.across;
  // An application's template as it is; between two, the blend worked out only as far as the
  // offset where that answers, else made whole.
  const CGeoTemplate *t = source.from;
  if (source.to) {
    if (source.from->BlendDeltas(*source.to, *source.plan, source.ratio, out, dz, d, across, tol)) {
      t = nullptr;
    } else {
      source.from->Interpolate(source.to, *source.plan, source.ratio, &m_scratch);
      t = &m_scratch;
    }
  }
  if (t && t->OnSideSlope(out)) {
    if (m_excludeSideSlopes) return false;
    // The side slope is measured from the profile without the additional offset.
    const double dzs = dz + m_offset;
    const int cut = t->VOffsetShoulder() <= dzs ? 1 : 0;
    int inDitch = 0;
    double slope = geo_null, angle, catchOffset;
    t->SlopeDeltas(out, dzs, cut, inDitch, d, slope, angle, catchOffset);
    // The slope's rise outward: a cut slope rises, a fill slope falls by its angle.
    if (!geo_is_null(slope)) across = cut ? slope : -slope;
  } else if (t) {
    t->TemplateDeltas(out, dz, d, across, tol);
  }
  return !geo_is_null(d) && !geo_is_null(across);
}

void CGeoRoadIterator::Intersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong,
                                    double &slopeAcross) {
  result = point;
  result.SetGrid(geo_null, geo_null, geo_null);
  slopeAlong = slopeAcross = geo_null;
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  DesignPoint under;
  if (!DesignUnder(point, under)) return;
  if (under.region) {
    under.region->FastIntersection(point, azimuth, result, slopeAlong, slopeAcross);
    return;
  }
  result.SetGrid(point.Northing(), point.Easting(), point.Elevation() - under.d);
  if (geo_is_null(azimuth)) return;

  // The plane through the design point rising tan(grade) along the alignment and tan(across)
  // outward on the side: z = z0 + a dN + b dE.
  const double alignment = under.alignment;
  const double outward =
      geo_normalised_bearing(alignment + (under.side == geodef_LeftSide ? -geo_half_pi : geo_half_pi));
  const double c1 = std::cos(alignment), s1 = std::sin(alignment), c2 = std::cos(outward), s2 = std::sin(outward);
  const double r1 = std::tan(under.grade), r2 = std::tan(under.across);
  const double det = c1 * s2 - s1 * c2;
  const double a = (r1 * s2 - s1 * r2) / det, b = (c1 * r2 - r1 * c2) / det;
  slopeAlong = std::atan(a * std::cos(azimuth) + b * std::sin(azimuth));
  slopeAcross = std::atan(a * std::cos(azimuth + geo_half_pi) + b * std::sin(azimuth + geo_half_pi));
}

georoad_HorizontalIntersectionError CGeoRoadIterator::IntersectionHorizontal(CGeoPoint &point, CGeoPoint &projected,
                                                                             CGeoPoint &elementStart, bool rightSide,
                                                                             double *elementStartElevation) {
  projected = point;
  elementStart.SetGrid(geo_null, geo_null, geo_null);
  if (!m_road) return georoad_HorizNoPosition;
  double station, offset, dz, azimuth, grade;
  CenterlineDeltas(point, station, offset, dz, azimuth, grade, nullptr);
  if (geo_is_null(station) || geo_is_null(offset) || geo_is_null(dz) || geo_is_null(azimuth) || geo_is_null(grade))
    return georoad_HorizNoPosition;
  AutoCriticalSection lock(m_road->GetLock());
  const double first = m_road->Min3DStationing(geodef_BothSides), last = m_road->Max3DStationing(geodef_BothSides);
  if (!m_extrapolate && ((!geo_is_null(last) && station > last) || (!geo_is_null(first) && station < first)))
    return georoad_HorizOutsideRoad;
  const geodef_RoadSide side = rightSide || offset > 0 ? geodef_RightSide : geodef_LeftSide;
  CalcTemplate(side, station, &m_scratch);
  double dOffset, angle;
  m_scratch.TemplateDeltasHorizontal(std::fabs(offset), dz, dOffset, angle, m_tolerance);
  if (geo_is_null(dOffset) || geo_is_null(angle)) return georoad_HorizNoSurface;
  const double at = offset >= 0 ? offset - dOffset : offset + dOffset;
  double a;
  CGeoPoint p;
  CenterlinePoint(station, at, 0, p, a, nullptr, nullptr);
  projected.SetGrid(p.Northing(), p.Easting(), point.Elevation());
  const int i = m_scratch.GetElementIndexAtHOffset(std::fabs(at));
  if (i < 0) return georoad_HorizNoSurface;
  geotemp_ElementType type;
  double startH, startV, dH, dV, elementAngle;
  m_scratch.GetElement(i, type, startH, startV, dH, dV, elementAngle, nullptr);
  if (elementStartElevation) *elementStartElevation = point.Elevation() - dz + startV;
  CenterlinePoint(station, side == geodef_RightSide ? startH : -startH, startV, elementStart, a, nullptr, nullptr);
  return georoad_HorizFound;
}

int CGeoRoadIterator::CheckPointOnRoadWay(double station, double offset) {
  if (!m_road) return 0;
  AutoCriticalSection lock(m_road->GetLock());
  CGeoTemplate t;
  CalcTemplate(offset >= 0 ? geodef_RightSide : geodef_LeftSide, station, &t);
  if (t.NumberElements() == 0) return 0;
  return std::fabs(offset) <= t.HOffsetShoulder() ? 1 : 0;
}

int CGeoRoadIterator::FindTemplateTransitionPoint(CGeoLine &line, int code, CGeoPoint &point) {
  if (!m_road) return 0;
  AutoCriticalSection lock(m_road->GetLock());
  bool found = false;
  {
    FlagScope extrapolate(m_extrapolate, true);
    const double tol = m_tolerance;
    // Points at elevation 0, so that they have all three coordinates.
    CGeoPoint a(line.StartPt().Northing(), line.StartPt().Easting(), 0);
    CGeoPoint b(line.EndPt().Northing(), line.EndPt().Easting(), 0);
    // The offset of the element's outer edge (0 for the centreline) at a station; unset when the
    // template there has no such element or it has no extent.
    auto target = [&](double station) {
      if (code == 0) return 0.0;
      CGeoTemplate t;
      CalcTemplate(code > 0 ? geodef_RightSide : geodef_LeftSide, station, &t);
      geotemp_ElementType type;
      double h, v, dh, dv, angle;
      if (!t.GetElement(std::abs(code) - 1, type, h, v, dh, dv, angle, nullptr)) return geo_null;
      if (std::fabs(dh) < tol && std::fabs(dv) < tol) return geo_null;
      return code > 0 ? h + dh : -(h + dh);
    };
    for (int pass = 0; pass < kTransitionPasses && !found; ++pass) {
      double sa, oa, sb, ob, dz, az, g;
      CenterlineDeltas(a, sa, oa, dz, az, g, nullptr);
      CenterlineDeltas(b, sb, ob, dz, az, g, nullptr);
      const double T = target(sa);
      if (geo_is_null(T) || geo_is_null(oa) || geo_is_null(ob)) break;
      const double da = oa - T, db = ob - T;
      if (std::fabs(da) < tol) {
        point.SetGrid(a.Northing(), a.Easting(), 0);
        found = true;
      } else if (std::fabs(db) < tol) {
        point.SetGrid(b.Northing(), b.Easting(), 0);
        found = true;
      } else if ((da < 0) == (db < 0)) {
        break; // both on one side of the edge
      } else {
        CGeoLine ab(a, b);
        CGeoPoint trial;
        ab.GridHorzPoint(std::fabs(da) * ab.GridHDistance() / (std::fabs(da) + std::fabs(db)), trial);
        trial.SetGrid(trial.Northing(), trial.Easting(), 0);
        double st, ot;
        CenterlineDeltas(trial, st, ot, dz, az, g, nullptr);
        const double Tt = target(st);
        if (geo_is_null(ot) || geo_is_null(Tt)) break;
        // Keep the half of the line in which the edge lies.
        if ((ot - Tt < 0) != (da < 0)) b = a;
        a = trial;
      }
    }
  }
  if (!found) return 0;
  const double elevation = Elevation(point);
  if (geo_is_null(elevation)) return 0;
  point.SetGrid(point.Northing(), point.Easting(), elevation);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Sections

void CGeoRoadIterator::Section(CGeoSection &section) {
  if (!m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  if (m_isolatedOnly) {
    if (CGeoTINIterator *region = IsolatedIterator()) {
      region->FastSection(section);
      return;
    }
  }
  const geo_nee start = section.Start(), end = section.End();
  CGeoLine line(start, end);
  geo_nee middle;
  geo_grid_centroid(start, end, middle);
  CGeoPoint mid(middle);
  double S, offset, dz, A, grade;
  CenterlineDeltas(mid, S, offset, dz, A, grade, nullptr);

  std::vector<georoad_SectionPoint> records;
  auto add = [&](CGeoPoint &p, int32_t code, int32_t type, const CString &name) {
    records.push_back({line.GridStation(p), p.Elevation(), code, type, name});
  };
  const geodef_RoadSide sides[2] = {geodef_LeftSide, geodef_RightSide};
  if (!geo_is_null(S) && !geo_is_null(A) && std::fabs(line.GridDivergence(A) - geo_half_pi) < kPerpendicular) {
    CGeoPoint C;
    CenterlinePoint(S, 0, 0, C, A, nullptr, nullptr);
    add(C, 0, kNoElement, u"CL###");
    for (const geodef_RoadSide side : sides) {
      CGeoTemplate t;
      CalcTemplate(side, S, &t);
      const double outward = geo_normalised_bearing(A + (side == geodef_LeftSide ? -geo_half_pi : geo_half_pi));
      for (int i = 0; i < t.NumberElements(); ++i) {
        if (t.GetElementType(i) == geotemp_SideSlope) continue;
        geo_nee p;
        geo_grid_follow3(C.Grid(), outward, t.ElementHOffsetCL(i), t.ElementVOffsetCL(i), p);
        CGeoPoint q(p);
        CString name;
        t.GetElementFeatureName(i, name);
        add(q, side == geodef_LeftSide ? -(i + 1) : i + 1, t.GetElementType(i), name);
      }
    }
  } else {
    CGeoPoint p;
    if (FindTemplateTransitionPoint(line, 0, p)) add(p, 0, kNoElement, u"CL###");
    for (const geodef_RoadSide side : sides) {
      CGeoTemplate t;
      CalcTemplate(side, S, &t);
      for (int i = 0; i < t.NumberElements(); ++i) {
        if (t.GetElementType(i) == geotemp_SideSlope) continue;
        const int code = side == geodef_LeftSide ? -(i + 1) : i + 1;
        if (!FindTemplateTransitionPoint(line, code, p)) continue;
        CString name;
        t.GetElementFeatureName(i, name);
        add(p, code, t.GetElementType(i), name);
      }
    }
    std::stable_sort(records.begin(), records.end());
    // Where the line crosses the road's ends: beyond the outermost points of each side.
    FlagScope extrapolate(m_extrapolate, true);
    for (size_t k = 0; k < m_endLines.size() && k < 4; ++k) {
      CGeoLine across = m_endLines[k];
      double distance;
      CGeoPoint q;
      if (!line.Intersection(across, distance, q, m_tolerance)) continue;
      q.SetGrid(q.Northing(), q.Easting(), 0);
      const double z = Elevation(q);
      if (geo_is_null(z)) continue;
      q.SetGrid(q.Northing(), q.Easting(), z);
      if (k < 2) {
        const int32_t code = records.empty() ? -1 : records.front().code - 1;
        records.insert(records.begin(), {line.GridStation(q), z, code, kNoElement, CString()});
      } else {
        const int32_t code = records.empty() ? 1 : records.back().code + 1;
        records.push_back({line.GridStation(q), z, code, kNoElement, CString()});
      }
    }
  }

  std::stable_sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  if (records.size() >= 2 && records.back().offset < records.front().offset) std::reverse(records.begin(), records.end());

  CGeoPoint from(start);
  section.Start().elevation = geo_is_null(start.elevation) ? geo_null : Elevation(from);
  const double length = line.GridHDistance();
  bool first = true;
  for (const georoad_SectionPoint &r : records) {
    if (!(r.offset < length)) break;
    const geosect_SegmentType type = first && geo_is_null(section.Start().elevation) ? geosect_Gap : geosect_OnSurface;
    first = false;
    section.AddSegment(r.offset, r.elevation, static_cast<uint32_t>(r.code), r.name, type, geo_null, 0.0001, false);
  }
  CGeoPoint to(end);
  const double z = geo_is_null(end.elevation) ? geo_null : Elevation(to);
  if (!geo_is_null(z)) {
    section.End().elevation = z;
    section.AddSegment(length, z, kSectionEnd, u"", geosect_OnSurface, geo_null, 0.0001, false);
  }
}

void CGeoRoadIterator::CenterlineIntersects(CGeoLine &line, CGeoPointArray &points) {
  points.RemoveAll();
  if (!m_road || m_centreline.size() < 2) return;
  AutoCriticalSection lock(m_road->GetLock());
  for (size_t i = 0; i + 1 < m_centreline.size(); ++i) {
    if (!geo_lines_cross(line.StartPt().Grid(), line.EndPt().Grid(), m_centreline[i], m_centreline[i + 1])) continue;
    CGeoLine segment(m_centreline[i], m_centreline[i + 1]);
    double distance;
    CGeoPoint crossing;
    if (line.Intersection(segment, distance, crossing, m_tolerance)) points.Add(crossing);
  }
}

// ---------------------------------------------------------------------------------------------
// The isolated region

void CGeoRoadIterator::EnableIsolatedSurfaceRegionOnly(bool on) {
  m_isolatedOnly = on;
  m_isolated.reset();
  if (!on || !m_road) return;
  AutoCriticalSection lock(m_road->GetLock());
  if (!m_road->SurfaceIsIsolated()) return;
  m_isolated = std::make_unique<CGeoTINIterator>(m_road->GetIsolatedRegion(), m_offset);
  m_isolated->EnableIsolatedSurfaceRegionOnly(true);
  m_isolated->ExtendGradeBeyondTriangulatedRegion(m_extendGrade);
  m_isolationGeneration = m_road->IsolationGeneration();
}

void CGeoRoadIterator::ExtendGradeBeyondIsolatedRegion(bool on) {
  m_extendGrade = on;
  if (m_isolated) m_isolated->ExtendGradeBeyondTriangulatedRegion(on);
}

CGeoTINIterator *CGeoRoadIterator::IsolatedIterator() {
  // The road's region may have been dropped or made anew since: the evaluator of a TIN the road
  // no longer has goes, and one for the region it has now is made.
  if (m_isolated && m_isolationGeneration != m_road->IsolationGeneration()) m_isolated.reset();
  if (!m_isolated && m_road->SurfaceIsIsolated()) EnableIsolatedSurfaceRegionOnly(true);
  return m_isolated.get();
}
