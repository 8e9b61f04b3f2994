/*
 * Turns a road into plan polylines and symbol points that a host can draw, and indexes the
 * polylines for searches by view. Set does the computing in one pass under the road's lock:
 * centreline and junctions, then ticks and section lines, vertical key points and feature lines,
 * and last the two indexes. The indexes are filled with the addresses of the lines held here, so
 * every path that replaces the lines empties the indexes first and refills them afterwards. The
 * Update methods then search those indexes into selections that the host reads.
 */
#include "roads/CGeoRoad2DDrawingCache.h"

#include <algorithm>
#include <cmath>

#include "foundation/CriticalSectionWrapper.h"
#include "geometry/CGeoPoint.h"
#include "geometry/GeoFunctions.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "roads/RoadElements.h"

using vrx_util::AutoCriticalSection;

namespace {

// The most points one chord loop places on an element.
constexpr int kMaxChordPoints = 10000000;

// The template of the stretches that get no feature lines (from a kink on).
const WCHAR *const kNullTemplate = u"_null_$";

// The kind of the junction from an element of one type to the next.
georoad_2DStationType JunctionKind(georoad_HorzElementType from, georoad_HorzElementType to) {
  const bool toSpiral = to == georoad_EntrySpiral || to == georoad_ExitSpiral;
  // Picks by the type of the element after the junction; a type that is no line, arc or spiral
  // gives a tick. From an arc to an entry spiral, for example, the result is georoad_2DArcSpiral.
  auto pick = [&](georoad_2DStationType line, georoad_2DStationType arc, georoad_2DStationType spiral) {
    return to == georoad_Line ? line : to == georoad_Arc ? arc : toSpiral ? spiral : georoad_2DTick;
  };
  switch (from) {
  case georoad_Line:
    return pick(georoad_2DLineLine, georoad_2DLineArc, georoad_2DLineSpiral);
  case georoad_Arc:
    return pick(georoad_2DArcLine, georoad_2DArcArc, georoad_2DArcSpiral);
  case georoad_EntrySpiral:
  case georoad_ExitSpiral:
    return pick(georoad_2DSpiralLine, georoad_2DSpiralArc, georoad_2DSpiralSpiral);
  default:
    return georoad_2DTick;
  }
}

// A chord that a loop can advance by.
bool Usable(double chord) { return chord > 0 && !geo_is_null(chord) && std::isfinite(chord); }

} // namespace

// The indexes are not copied, because those of the other cache were filled with the addresses of
// its own lines.
CGeoRoad2DDrawingCache::CGeoRoad2DDrawingCache(const CGeoRoad2DDrawingCache &other)
    : m_lines(other.m_lines), m_sectionLines(other.m_sectionLines), m_stationTicks(other.m_stationTicks),
      m_horizontalPoints(other.m_horizontalPoints), m_verticalPoints(other.m_verticalPoints) {
  BuildTrees();
}

CGeoRoad2DDrawingCache &CGeoRoad2DDrawingCache::operator=(const CGeoRoad2DDrawingCache &other) {
  if (this == &other) return *this;
  // The indexes let go of the old lines before the lines change.
  m_lineTree.Reset();
  m_sectionTree.Reset();
  m_lines = other.m_lines;
  m_sectionLines = other.m_sectionLines;
  m_stationTicks = other.m_stationTicks;
  m_horizontalPoints = other.m_horizontalPoints;
  m_verticalPoints = other.m_verticalPoints;
  BuildTrees();
  return *this;
}

CGeoRoad2DDrawingCache::~CGeoRoad2DDrawingCache() {
  m_lineTree.Reset();
  m_sectionTree.Reset();
}

bool CGeoRoad2DDrawingCache::OnCacheLoadingProgress(double) { return true; }

// The indexes are emptied before the lines, so that they never refer to lines that are gone.
void CGeoRoad2DDrawingCache::Reset() {
  m_lineTree.Reset();
  m_sectionTree.Reset();
  m_lines.clear();
  m_sectionLines.clear();
  m_stationTicks.clear();
  m_horizontalPoints.clear();
  m_verticalPoints.clear();
}

// Expects both indexes to be empty: each caller has reset them or has just constructed them.
void CGeoRoad2DDrawingCache::BuildTrees() {
  for (CGeoRoad2DLine &line : m_lines) m_lineTree.InsertRoad(&line);
  for (CGeoRoad2DLine &line : m_sectionLines) m_sectionTree.InsertRoad(&line);
}

// A valid selection is kept even when the view or the resolution differs from that of the last
// search, so a host that has moved its view must pass force. True means that a search ran.
bool CGeoRoad2DDrawingCache::UpdateSectionSelection(const yaqt::CRect &view, double resolution, bool force) {
  if (!force && m_sectionSelection.IsValid()) return false;
  m_sectionTree.Search(view, resolution, &m_sectionSelection);
  return true;
}

bool CGeoRoad2DDrawingCache::UpdateFeatureSelection(const yaqt::CRect &view, double resolution, bool force) {
  if (!force && m_lineSelection.IsValid()) return false;
  m_lineTree.Search(view, resolution, &m_lineSelection);
  return true;
}

void CGeoRoad2DDrawingCache::Set(CGeoRoad *road, double tolerance, bool sections, bool features) {
  if (!road) return;
  // Held to the end, because the items are read by reference from the road throughout.
  AutoCriticalSection lock(road->GetLock());
  // Comes before the tolerance test, so a refused tolerance leaves an empty cache, while a null
  // road has already returned with the old content kept. The negated comparison in that test also
  // refuses NaN.
  Reset();
  // Every chord and station loop advances by the tolerance at least.
  if (!(tolerance > 0) || geo_is_null(tolerance) || !std::isfinite(tolerance)) return;

  CGeoRoadIterator it(road);
  it.SetCalculationTolerance(tolerance);
  it.EnableExtrapolationBeyondRoadExtents(false);
  // Shared with the lambda below: each call to centre passes it on to be filled, so it must be
  // read before the next call.
  double azimuth = geo_null;
  auto centre = [&](double station) {
    CGeoPoint p;
    it.CenterlinePoint(station, 0, 0, p, azimuth, nullptr, nullptr);
    return CGeoClipPt(p.Northing(), p.Easting());
  };

  // The centreline, with the horizontal key points.
  CGeoRoad2DLine line;
  const std::vector<georoad_HorzItem> &items = road->HorzItems();
  if (!items.empty()) {
    CGeoPoint &start = road->StartPtHorizontal();
    line.m_points.push_back(CGeoClipPt(start.Northing(), start.Easting()));
    m_horizontalPoints.push_back(
        CGeoRoad2DStationPt(line.m_points.back(), road->StartStationHorizontal(), georoad_2DStart));
  }
  for (size_t i = 0; i < items.size(); ++i) {
    georoad_HorzElement &e = *items[i].element;
    const double s0 = items[i].startStation, length = e.Length();
    const double c = geo_arc_to_chord(e.Radius(), tolerance);
    switch (items[i].type) {
    case georoad_Arc:
    case georoad_ExitSpiral:
      // Steps from the start of the element and stops short of its end, which is added after the
      // switch. With length 25 and chord 10 the points lie at 10 and 20, then 25; with length 20
      // the strict comparison keeps 20 from being added twice. Without a usable chord only the end
      // is added.
      if (Usable(c))
        for (int n = 1; n < kMaxChordPoints && n * c < length; ++n) line.m_points.push_back(centre(s0 + n * c));
      break;
    case georoad_EntrySpiral:
      // Laid out from the sharp end.
      if (Usable(c)) {
        int count = 0;
        while (count + 1 < kMaxChordPoints && length - (count + 1) * c > 0) ++count;
        // Counts the chords back from the end, yet adds the points in rising station order. With
        // length 25 and chord 10, count is 2 and the points lie at 5 and 15, then 25.
        for (int n = count; n >= 1; --n) line.m_points.push_back(centre(s0 + length - n * c));
      }
      break;
    default:
      break;
    }
    if (items[i].type > georoad_ExitSpiral) continue;
    line.m_points.push_back(centre(s0 + length));
    // The last element has no junction after it; its end gets the georoad_2DEnd point below.
    if (i + 1 < items.size())
      m_horizontalPoints.push_back(CGeoRoad2DStationPt(line.m_points.back(), s0 + length,
                                                       JunctionKind(items[i].type, items[i + 1].type)));
  }
  line.m_name = u"CL###";
  line.m_number = 0;
  line.m_side = geodef_BothSides;
  m_lines.push_back(line);
  // The object is used again for the section lines, which therefore carry this name, number and
  // side.
  line.m_points.clear();
  if (!items.empty()) {
    CGeoPoint &end = road->EndPtHorizontal();
    m_horizontalPoints.push_back(
        CGeoRoad2DStationPt(CGeoClipPt(end.Northing(), end.Easting()), road->EndStationHorizontal(), georoad_2DEnd));
  }

  // Station ticks and the section lines across the templated stretch.
  if (sections && !items.empty()) {
    // The lower bound of 0.1 keeps the station loop advancing when the road's interval is zero or
    // negative.
    const double interval = std::max(road->StationInterval(), 0.1);
    const double first = road->StartStationHorizontal(), last = road->EndStationHorizontal();
    const double from = road->Min3DCLStationing(), to = road->Max3DCLStationing();
    // Finds the first multiple of the interval that is not before the start. With start 103 and
    // interval 25, truncation gives 100, which is too early, so the ticks begin at 125; with start
    // -103 it gives -100, which already lies inside.
    double s0 = std::trunc(first / interval) * interval;
    if (s0 < first) s0 += interval;
    for (int64_t n = 0;; ++n) {
      // Multiplied out from n instead of summed, so rounding errors do not build up along the
      // road.
      const double s = s0 + static_cast<double>(n) * interval;
      if (s > last) break;
      const CGeoClipPt P = centre(s);
      const double a = azimuth;
      m_stationTicks.push_back(CGeoRoad2DStationPt(P, s, georoad_2DTick));
      // Outside the 3-D centreline's range, or without an azimuth, the station keeps its tick but
      // gets no section lines.
      if (geo_is_null(from) || geo_is_null(to) || s < from || s > to || geo_is_null(a)) continue;
      for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
        CGeoTemplate t;
        it.CalcTemplate(side, s, &t);
        if (t.NumberElements() == 0) continue;
        geo_nee q;
        // The bearing points to the right of the centreline, and the left side follows it by a
        // negative distance. At (N 1000, E 2000) with azimuth 0 and a shoulder offset of 5, the
        // right end is at E 2005 and the left end at E 1995.
        geo_grid_follow(geo_nee{P.m_northing, P.m_easting, 0}, geo_normalised_bearing(a + geo_half_pi),
                        (side == geodef_LeftSide ? -1 : 1) * t.HOffsetShoulder(), 0, q);
        line.m_points = {P, CGeoClipPt(q.northing, q.easting)};
        m_sectionLines.push_back(line);
      }
    }
  }

  // The vertical key points: inner intersection points, and the start, PVI and end of curves.
  const std::vector<georoad_VertItem> &vert = road->VertItems();
  for (size_t j = 0; j < vert.size(); ++j) {
    const georoad_VertItem &v = vert[j];
    if (v.type == georoad_VertPoint) {
      // Only plain points are skipped at the ends of the profile; a curve that comes first or last
      // still adds its three points.
      if (j == 0 || j + 1 == vert.size()) continue;
      m_verticalPoints.push_back(CGeoRoad2DStationPt(centre(v.pviStation), v.pviStation, georoad_2DVerticalPoint));
    } else if (v.type == georoad_VertParabola || v.type == georoad_VertCircular) {
      m_verticalPoints.push_back(
          CGeoRoad2DStationPt(centre(v.startStation), v.startStation, georoad_2DVerticalCurveStart));
      m_verticalPoints.push_back(CGeoRoad2DStationPt(centre(v.pviStation), v.pviStation, georoad_2DVerticalPoint));
      m_verticalPoints.push_back(CGeoRoad2DStationPt(centre(v.endStation), v.endStation, georoad_2DVerticalCurveEnd));
    }
  }

  // The feature lines: one piece per application interval and template element.
  if (features) {
    // Working copies: the null template and the extra applications are added to these, and the
    // road's own lists stay unchanged.
    std::vector<CGeoTemplate> templates;
    templates.reserve(road->Templates().size() + 2 * items.size() + 2);
    templates = road->Templates();
    CGeoTemplate empty;
    empty.SetName(kNullTemplate);
    templates.push_back(empty);
    // Indexed by side, so the order here must match the values of geodef_LeftSide and
    // geodef_RightSide, with slot 0 left empty.
    std::vector<CGeoTemplateApplication> lists[3] = {{}, road->LeftApplications(), road->RightApplications()};
    size_t elements = 0;
    for (const CGeoTemplate &t : road->Templates()) elements += static_cast<size_t>(t.NumberElements());
    // Only a first estimate, as a template applied several times gives more pieces. Growth beyond
    // it is harmless, because the lines are not indexed yet.
    m_lines.reserve(m_lines.size() + elements);

    const double both = road->Min3DStationing(geodef_BothSides);
    it.ElementEnds(0.0001, tolerance, [&](const CGeoRoadIterator::ElementEnd &e) {
      if (e.smooth) return true;
      if (e.kink) {
        // A gap in the feature lines from the kink on.
        if (!geo_is_null(both) && both < e.station - 2 * tolerance)
          it.AddDummyTemplateApps(e.station - 2 * tolerance, tolerance, templates, lists[geodef_LeftSide],
                                  lists[geodef_RightSide]);
        // With a tolerance of 0.01 and a kink at station 100, dummies are requested at 99.98, the
        // null template starts at 100, and dummies are requested again at 100.02. The gap lasts
        // until the next application in the list.
        lists[geodef_LeftSide].emplace_back(e.station, geodef_LeftSide, kNullTemplate, -1, 0.0001);
        lists[geodef_RightSide].emplace_back(e.station, geodef_RightSide, kNullTemplate, -1, 0.0001);
      }
      it.AddDummyTemplateApps(e.station + 2 * tolerance, tolerance, templates, lists[geodef_LeftSide],
                              lists[geodef_RightSide]);
      return true;
    });

    std::vector<geo_nee> centreChain;
    std::vector<std::vector<geo_nee>> chains;
    std::vector<CGeoRoad2DLine> pieces;
    pieces.reserve(100);
    for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
      std::vector<CGeoTemplateApplication> &list = lists[side];
      // The additions above went to the end of the lists, but the loop below takes entry q + 1 as
      // the end of the interval that starts at entry q.
      std::stable_sort(list.begin(), list.end());
      const double m = road->Min3DStationing(side), M = road->Max3DStationing(side);
      if (list.empty() || geo_is_null(m) || geo_is_null(M)) continue;
      const double direction = side == geodef_LeftSide ? -geo_half_pi : geo_half_pi;
      for (size_t q = 0; q < list.size(); ++q) {
        const int ti = list[q].TemplateIndex(templates, false);
        if (ti < 0) continue;
        const CGeoTemplate &T = templates[ti];
        // Stays the same template when there is no next application or its template is not found.
        const CGeoTemplate *next = &T;
        double nextStation = geo_null;
        if (q + 1 < list.size()) {
          nextStation = list[q + 1].Station();
          const int ni = list[q + 1].TemplateIndex(templates, false);
          if (ni >= 0) next = &templates[ni];
        }
        // An interval that starts before the side's 3-D range is left out whole, not cut to the
        // range.
        if (m > list[q].Station()) continue;
        it.SampleInterval(T, *next, list[q].Station(), nextStation, M, direction, tolerance, 0, centreChain, chains);
        for (int k = 0; k < T.NumberElements(); ++k) {
          CGeoRoad2DLine feature;
          feature.m_color = 0xFFFF;
          // Counting from 1 keeps the first element of either side, -1 or 1, apart from the
          // centreline's 0.
          feature.m_number = side == geodef_LeftSide ? -(k + 1) : k + 1;
          feature.m_side = side;
          T.GetElementFeatureName(k, feature.m_name);
          // Points with a null coordinate are dropped, so their neighbours are joined directly; a
          // piece needs two remaining points to be kept.
          for (const geo_nee &p : chains[k])
            if (!geo_is_null(p.northing) && !geo_is_null(p.easting))
              feature.m_points.push_back(CGeoClipPt(p.northing, p.easting));
          if (feature.m_points.size() > 1) pieces.push_back(std::move(feature));
        }
        for (CGeoRoad2DLine &piece : pieces) m_lines.push_back(std::move(piece));
        pieces.clear();
      }
    }
  }

  // Must stay last: adding to the vectors after this could move the lines away from the addresses
  // given to the indexes.
  BuildTrees();
}
