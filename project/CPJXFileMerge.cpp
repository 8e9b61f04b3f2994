// New line-work from existing polylines and points: merging polylines end to end, joining the
// selected ones, offsetting a polyline sideways, and alignments from a polyline or from the
// selected points.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <set>

#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/GeoFunctions.h"
#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"
#include "roads/CGeoRoad.h"

namespace {

// One polyline being chained.
struct pjx_pline_entry {
  uint16_t layer;
  uint16_t pline;
  int reversed;
  geo_nee first, last; // in the chained direction
  int placed;
};

// The default station interval of an alignment from line-work (ten feet).
constexpr double kDefaultInterval = 3.048;

// A vertical intersection point without a curve; a station not after the last one is refused
// by the road and ignored here (a segment of no length adds no point). Memory that ran out for it
// is thrown (std::bad_alloc), as for every element added here: the road never lacks one for it.
void AddVerticalPoint(CGeoRoad &road, double station, double elevation) {
  georoad_AddVertical(road, georoad_VertPoint, station, elevation, 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Merging and joining.

uint16_t CPJXFile::MergePLines(uint16_t layer, const std::vector<uint16_t> &plines, double tolerance) {
  if (!LayerExists(layer) || plines.empty() || LayerAt(layer).plines.size() < plines.size()) return pjxfile_None;
  Guard guard(m_lock);
  // Every listed polyline exists, is not deleted, has a vertex and is listed once.
  if (std::set<uint16_t>(plines.begin(), plines.end()).size() != plines.size()) return pjxfile_None;
  std::vector<pjx_pline_entry> chain;
  for (uint16_t k : plines) {
    if (!PLineExists(layer, k)) return pjxfile_None;
    const pjxfile_PLine &p = PLineAt(layer, k);
    if ((p.flags & pjxfile_PLineDeleted) || p.vertices.empty()) return pjxfile_None;
    chain.push_back({layer, k, 0, p.vertices.front().position, p.vertices.back().position, chain.empty()});
  }
  auto near = [&](const geo_nee &a, const geo_nee &b) { return geo_horz_dist(a, b) <= tolerance; };
  for (size_t r = 1; r < chain.size(); ++r) {
    bool found = false;
    for (size_t k = 0; k < chain.size() && !found; ++k) {
      if (chain[k].placed) continue;
      pjx_pline_entry entry = chain[k];
      size_t at;
      if (near(entry.first, chain[0].first)) {
        at = 0;
        entry.reversed = 1;
      } else if (near(entry.last, chain[0].first)) {
        at = 0;
      } else if (near(entry.first, chain[r - 1].last)) {
        at = r;
      } else if (near(entry.last, chain[r - 1].last)) {
        at = r;
        entry.reversed = 1;
      } else {
        continue;
      }
      if (entry.reversed) std::swap(entry.first, entry.last);
      entry.placed = 1;
      chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(k));
      chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), entry);
      found = true;
    }
    if (!found) return pjxfile_None;
  }
  const uint16_t merged = CreateNewPLine(layer, 0, 0, 0);
  if (merged == pjxfile_None) return merged;
  std::optional<geo_nee> end;
  for (size_t q = 0; q < chain.size(); ++q) {
    const std::vector<pjxfile_PLVertex> vertices = PLineAt(layer, chain[q].pline).vertices;
    const int n = static_cast<int>(vertices.size());
    for (int s = 0; s + 1 < n; ++s) {
      // The segment s of the record in its direction: from vertex m to m + 1, or backwards.
      const int m = chain[q].reversed ? n - 1 - s : s;
      const int next = chain[q].reversed ? m - 1 : m + 1;
      const double bulge = chain[q].reversed ? -vertices[static_cast<size_t>(next)].bulge : vertices[static_cast<size_t>(m)].bulge;
      const geo_nee &from = vertices[static_cast<size_t>(m)].position, &to = vertices[static_cast<size_t>(next)].position;
      geo_nee S = from, E = to;
      // Where two records meet, both end at the midpoint of their facing ends.
      if (s == 0 && q > 0) geo_grid_centroid(from, chain[q - 1].last, S);
      if (s == n - 2 && q + 1 < chain.size()) geo_grid_centroid(to, chain[q + 1].first, E);
      if (!nee_equal(S, E)) AddPLineVertex(layer, merged, S, bulge);
      end = E;
    }
    DeletePLine(layer, chain[q].pline);
  }
  if (end) AddPLineVertex(layer, merged, *end, 0);
  PurgeDeletedPLines();
  RecomputePLineExtents(layer);
  return static_cast<uint16_t>(NumberOfPLines(layer, 0) - 1);
}

uint16_t CPJXFile::JoinSelectedPLines() {
  if (m_selection.NumberOfPLines() == 0) return pjxfile_None;
  const uint16_t L = m_selection.m_plineLayers[0], P = m_selection.m_plineIndices[0];
  if (!PLineExists(L, P)) return pjxfile_None;
  // The closing arc of a closed polyline stays on its last vertex; the joins are straight.
  auto appendOpened = [&](uint16_t layer, uint16_t pline, bool withVertices) {
    const pjxfile_PLine copy = PLineAt(layer, pline);
    const bool closed = (copy.flags & pjxfile_PLineClosed) != 0;
    if (closed) UnclosePLine(layer, pline);
    if (withVertices)
      for (size_t v = 0; v < copy.vertices.size(); ++v)
        AddPLineVertex(L, P, copy.vertices[v].position, v + 1 < copy.vertices.size() || closed ? copy.vertices[v].bulge : 0);
    else if (closed && !copy.vertices.empty())
      PLineAt(L, P).vertices.back().bulge = copy.vertices.back().bulge; // its edge is filed anew below
    if (closed && !copy.vertices.empty()) AddPLineVertex(L, P, copy.vertices.front().position, 0);
  };
  appendOpened(L, P, false);
  const CPJXSelectionSet members = m_selection;
  for (int i = 1; i < members.NumberOfPLines(); ++i) {
    const uint16_t l = members.m_plineLayers[i], q = members.m_plineIndices[i];
    if (PLineExists(l, q) && !(l == L && q == P)) appendOpened(l, q, true);
  }
  DeselectPLine(L, P);
  DeleteSelectedPLines();
  SelectPLine(L, P);
  m_modified = 1;
  return P;
}

// ---------------------------------------------------------------------------------------------
// Offsetting.

void CPJXFile::OffsetPLine(uint16_t layer, uint16_t pline, double offset, double dZ) {
  Guard guard(m_lock);
  if (!PLineExists(layer, pline) || PLineAt(layer, pline).vertices.size() < 2) return;
  pjxfile_PLine &p = PLineAt(layer, pline);
  const bool closed = (p.flags & pjxfile_PLineClosed) != 0;
  const size_t n = p.vertices.size();
  // 1. The vertices that begin segments of some length, with the radii of their segments; an
  //    arc the offset would turn inside out becomes straight.
  std::vector<pjxfile_PLVertex> S;
  std::vector<double> R;
  for (size_t i = 0; i < n; ++i) {
    const bool lastOfOpen = !closed && i == n - 1;
    const geo_nee &next = p.vertices[(i + 1) % n].position;
    if (!lastOfOpen && geo_horz_dist(p.vertices[i].position, next) < 0.001) continue;
    S.push_back(p.vertices[i]);
    R.push_back(PLineBulgeRadius(layer, pline, static_cast<uint16_t>(i)));
    if (lastOfOpen) continue;
    CGeoArc arc;
    if (!GetPLineBulgeArc(layer, pline, static_cast<uint16_t>(i), arc)) continue;
    const double r = arc.Radius();
    const bool inverts = arc.Direction() == geodef_Right ? r < offset : offset < -r;
    if (!inverts) continue;
    if (i == 0) {
      S.pop_back();
      R.pop_back();
    } else {
      S.back().bulge = 0;
      R.back() = geo_straight_radius;
      if (i == n - 2) break;
    }
  }
  const size_t m = S.size();
  if (m < 2) return;
  // 2. The offset positions.
  std::vector<pjxfile_PLVertex> T = S;
  auto segmentEnd = [&](size_t i) { return (i + 1) % m; };
  for (size_t i = 0; i < m; ++i) {
    const size_t prev = i == 0 ? m - 1 : i - 1, next = segmentEnd(i);
    CGeoPoint at;
    CGeoArc arc;
    if (!closed && i == 0) {
      if (BulgeArc(S[0].position, S[1].position, S[0].bulge, arc))
        arc.GridHorzOffsetPoint(0, offset, at);
      else
        CGeoLine(S[0].position, S[1].position).GridHorzOffsetPoint(0, offset, at, 0);
    } else if (!closed && i == m - 1) {
      if (BulgeArc(S[prev].position, S[i].position, S[prev].bulge, arc)) {
        arc.GridHorzOffsetPoint(arc.GridArcLength(), offset, at);
      } else {
        CGeoLine line(S[prev].position, S[i].position);
        line.GridHorzOffsetPoint(line.GridHDistance(), offset, at, 0);
      }
    } else {
      CGeoLine q(S[prev].position, S[i].position), nl(S[i].position, S[next].position);
      double station = 0;
      CGeoPoint meet;
      if (q.Intersection(nl, station, meet, 0.001) & GEOLINE_COLLINEAR) {
        nl.GridHorzOffsetPoint(0, offset, at, 0);
      } else if (BulgeArc(S[prev].position, S[i].position, S[prev].bulge, arc)) {
        arc.GridHorzOffsetPoint(arc.GridArcLength(), offset, at);
      } else {
        // A mitred corner: both lines moved sideways and extended until they meet.
        CGeoPoint a1, a2, b1, b2;
        q.GridHorzOffsetPoint(-1e10, offset, a1, 0);
        q.GridHorzOffsetPoint(1e10, offset, a2, 0);
        nl.GridHorzOffsetPoint(-1e10, offset, b1, 0);
        nl.GridHorzOffsetPoint(1e10, offset, b2, 0);
        CGeoLine qo(a1, a2), no(b1, b2);
        if (!qo.Intersection(no, station, at, 0.0001)) nl.GridHorzOffsetPoint(0, offset, at, 0);
      }
    }
    // An offset is horizontal: each vertex keeps its own elevation (none stays none), raised by dZ.
    geo_nee moved = at.Grid();
    moved.elevation = S[i].position.elevation;
    if (!geo_is_null(moved.elevation)) moved.elevation += dZ;
    T[i].position = moved;
  }
  // 3. The arcs re-radiused between the offset positions: a clockwise arc lies on the right,
  //    so an offset to the right shortens its radius.
  for (size_t i = 0; i < m; ++i) {
    if (!closed && i == m - 1) {
      T[i].bulge = 0;
      continue;
    }
    const size_t next = segmentEnd(i);
    T[i].bulge = 0;
    if (S[i].bulge == 0) continue;
    const double radius = S[i].bulge < 0 ? R[i] - offset : R[i] + offset;
    if (std::fabs(radius) < 0.0005) continue;
    const double h = geo_horz_dist(T[i].position, T[next].position) / (2 * radius);
    if (std::fabs(h) < 1) T[i].bulge = std::copysign(std::tan(std::asin(std::fabs(h)) / 2), S[i].bulge);
  }
  m_edgeIndex->DeletePolyline(layer, pline);
  const size_t before = p.vertices.size();
  p.vertices = std::move(T);
  if (!(p.flags & pjxfile_PLineDeleted)) m_edgeIndex->InsertPolyline(layer, pline);
  // The vertices were rebuilt: their selection goes.
  ForEachSelectionSet([&](CPJXSelectionSet &set) { set.RenumberVertices(layer, pline, std::vector<uint16_t>(before, pjxfile_None)); });
  RecomputePLineExtents(layer);
  m_modified = 1;
}

// ---------------------------------------------------------------------------------------------
// Alignments.

void CPJXFile::ConvertPolylineToRoad(uint16_t layer, uint16_t pline, CGeoRoad *road, double interval) {
  if (!road || !PLineExists(layer, pline) || PLineAt(layer, pline).vertices.empty()) return;
  // A copy: the lock is taken only by the calls that read the polyline.
  const pjxfile_PLine p = PLineAt(layer, pline);
  const geo_nee &start = p.vertices.front().position;
  road->SetPOBInfo(0, start.northing, start.easting, geo_is_null(interval) ? kDefaultInterval : interval, false);
  AddVerticalPoint(*road, 0, start.elevation);
  double station = 0;
  for (size_t v = 0; v < p.vertices.size(); ++v) {
    uint16_t end = 0;
    if (!SegmentEnd(p, static_cast<uint16_t>(v), end)) continue;
    const geo_nee &a = p.vertices[v].position, &b = p.vertices[end].position;
    CGeoArc arc;
    if (BulgeArc(a, b, p.vertices[v].bulge, arc)) {
      georoad_AddHorizontal(*road, georoad_Arc, &arc);
      station += arc.GridArcLength();
    } else {
      CGeoLine line(a, b);
      georoad_AddHorizontal(*road, georoad_Line, &line);
      station += line.GridHDistance();
    }
    AddVerticalPoint(*road, station, b.elevation);
  }
}

CGeoRoad *CPJXFile::CreateAlignmentFromSelectedPoints() {
  std::unique_ptr<CGeoRoad> road;
  try {
    road = std::make_unique<CGeoRoad>();
    Guard guard(m_lock);
    std::optional<geo_nee> previous;
    double station = 0;
    for (INT_PTR i = 0; i < m_selection.m_pointLayers.GetSize(); ++i) {
      const uint16_t l = m_selection.m_pointLayers[i];
      const uint32_t k = m_selection.m_pointIndices[i];
      if (!LayerExists(l) || k >= LayerAt(l).points.size()) continue;
      const geo_nee at = LayerAt(l).points[k].position;
      if (!previous) {
        road->SetPOBInfo(0, at.northing, at.easting, kDefaultInterval, false);
      } else {
        CGeoLine line(*previous, at);
        georoad_AddHorizontal(*road, georoad_Line, &line);
        AddVerticalPoint(*road, station, previous->elevation);
        station += line.GridHDistance();
        AddVerticalPoint(*road, station, at.elevation);
      }
      previous = at;
    }
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  return road.release();
}
