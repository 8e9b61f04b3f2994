// What a finished TIN derives or loses: contour lines, surface points on a grid, north-south
// sections, the deletion of points and triangles, the rebuild of the boundary rings and the
// compaction that removes deleted triangles for good.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/vlAllocator.h"
#include "foundation/vlAllocatorPtr.h"
#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/Progress.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"
#include "surfaces/TinRing.h"

namespace {

constexpr uint32_t kNone = geo_no_index;
constexpr uint32_t kContourSegmentBytes = 4096; // 170 points or 341 segments a segment
constexpr uint32_t kWorkingSegmentBytes = 0x8000;

using PositionBuffer = vrx_lib::vlDynamicSegmentedBuffer<uint32_t, 16, 16>;
using EdgeContourBuffer = vrx_lib::vlDynamicSegmentedBuffer<CGeoTIN::EdgeContours>;

// rows x columns of a progress range, as an int.
int ProgressRange(double rows, double columns) {
  // The 0.0 stands first in std::max so that a NaN extent also ends as 0: the comparison 0.0 < NaN
  // is false and the first argument is returned.
  const double r = std::max(0.0, std::trunc(rows)), c = std::max(0.0, std::trunc(columns));
  const double n = r * c;
  // The product is formed as a double, so a huge grid is capped at INT_MAX here and cannot
  // overflow an int.
  return n < INT_MAX ? static_cast<int>(n) : INT_MAX;
}

void Step(CProgressCtrl *progress) {
  if (progress) progress->SetPos(progress->GetPos() + 1);
}

// Renumbers the points of the segments through `point`; a segment whose point is gone (none)
// goes too. Returns the number kept.
template <class Map> uint32_t RenumberSegments(geotin_LineSegment *segments, uint32_t count, const Map &point) {
  uint32_t kept = 0;
  for (uint32_t k = 0; k < count; ++k) {
    geotin_LineSegment seg = segments[k];
    seg.firstPoint = point(seg.firstPoint);
    seg.secondPoint = point(seg.secondPoint);
    // Works in place: kept never runs ahead of k, so a write cannot hit a segment that is still to
    // be read. The order of the kept segments stays the same.
    if (seg.firstPoint != kNone && seg.secondPoint != kNone) segments[kept++] = seg;
  }
  return kept;
}

// Renumbers a list of indices through `to`, dropping those that are gone (none).
template <class Map> void RenumberList(vrx_lib::vlVector<uint32_t> &list, const Map &to) {
  // Compacts in place. `to` is called twice for a kept entry, so it must give the same answer both
  // times and must not depend on the list.
  size_t n = 0;
  for (uint32_t x : list)
    if (to(x) != kNone) list[n++] = to(x);
  list.resize(n);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Contours.

short CGeoTIN::GetNextContourIndex(double elevation) const {
  // Written as a negated >= so that a NaN elevation also gives 0, the same answer as for an
  // elevation below the base.
  if (!(elevation >= m_contourBase)) return 0;
  // Counts the levels from the base up to and including the elevation. With base 10, interval 0.5
  // and elevation 11.2, trunc(2.4) + 1 = 3, for the levels 10, 10.5 and 11. Too large a count is
  // held at SHRT_MAX.
  const double k = std::trunc((elevation - m_contourBase) / m_contourInterval) + 1;
  return k < SHRT_MAX ? static_cast<short>(k) : SHRT_MAX;
}

uint32_t CGeoTIN::NumberOfContourPoints() const { return m_contourPoints ? m_contourPoints->GetCount() : 0; }

uint32_t CGeoTIN::NumberOfContourSegments() const { return m_contourSegments ? m_contourSegments->GetCount() : 0; }

// Interpolates the crossings of one edge with the contour levels, adds them to m_contourPoints and
// leaves their positions, lowest level first, in contours.points. The caller must have set
// contours.count to 0. False means that storage or the 16-bit count gave out and the whole build
// must stop; an edge without crossings returns true with a count of 0.
bool CGeoTIN::ExtractContourPoints(geotin_Edge &edge, EdgeContours &contours, PositionBuffer *positions) {
  // DeleteTriangles sets the flags to 0 once an edge has lost its last triangle, so such an edge
  // yields no points.
  if (edge.flags == 0) return true;
  const geotin_Point &a = m_points[edge.firstPoint], &b = m_points[edge.secondPoint];
  if (!(a.flags & geotin_PointInUse) || !(b.flags & geotin_PointInUse)) return true;
  // A level edge has no single crossing point, and its gradient of zero would become the divisor
  // further down.
  if (std::fabs(a.elevation - b.elevation) < 1e-8) return true;
  const geo_nee low = geotin_Position(a.elevation < b.elevation ? a : b),
                high = geotin_Position(a.elevation < b.elevation ? b : a);
  // The lowest level at or above the lower end. With base 10, interval 0.5 and a low end at 10.7,
  // ceil(1.4) = 2 gives 11.0. The formula also works below the base, where the quotient is
  // negative.
  const double first = std::ceil((low.elevation - m_contourBase) / m_contourInterval) * m_contourInterval + m_contourBase;
  // One for the first level if it lies on the edge, plus the whole intervals above it. From 11.0
  // to a high end at 12.2 that is 1 + trunc(2.4) = 3: levels 11, 11.5 and 12. An edge from 10.7 to
  // 10.9 gives 0 + trunc(-0.2) = 0.
  const double n = (low.elevation <= first && first <= high.elevation ? 1 : 0) +
                   std::trunc((high.elevation - first) / m_contourInterval);
  if (!(n >= 1)) return true;
  // The count is a 16-bit field whose all-ones value means "not computed".
  if (n >= 0xFFFF) return false;
  const uint32_t levels = static_cast<uint32_t>(n);
  // The positions are read back as a plain array through contours.points, so the run has to be
  // contiguous and `positions` has to outlive the EdgeContours that point into it.
  uint32_t *run = positions->Append(levels, true);
  if (!run) return false;
  contours.points = run;
  const double bearing = geo_grid_bearing(low, high);
  // Height gained per unit of horizontal distance. Since the edge is followed from its lower end,
  // (z - low.elevation) / t is the horizontal distance to the crossing: 0.3 of height at a slope
  // of 0.1 lies 3 along.
  const double t = std::tan(geo_gradient(low, high));
  for (uint32_t k = 0; k < levels; ++k) {
    const double z = first + k * m_contourInterval;
    uint32_t position;
    geotin_contourPoint *point = m_contourPoints->Append(1, true, &position);
    if (!point) return false;
    geo_nee on;
    geo_grid_follow(low, bearing, (z - low.elevation) / t, 0, on);
    *point = geotin_contourPoint{on.northing, on.easting, z};
    run[k] = position;
    ++contours.count;
  }
  return true;
}

// Computes each edge's crossings at most once, then joins equal levels on two edges of a triangle
// into segments, and finally enters these in the quadtree. Nothing happens when interval and
// offset are unchanged and no rebuild is flagged, so callers that changed the surface must set
// m_contoursNeedRebuilding first.
void CGeoTIN::BuildContours(double interval, double offset) {
  if (!m_contourBuildingAllowed) return;
  if (!m_contoursNeedRebuilding && interval == m_contourInterval && offset == m_contourOffset) return;
  if (!m_numTriangles || !m_triangles || !m_edges || !m_points || !(interval >= 0.001)) return;
  m_contourInterval = interval;
  m_contourOffset = offset;
  // The quadtree refers to contour segments by their position in m_contourSegments, so its entries
  // must go before that buffer is deleted.
  m_tinQuadTree->RemoveContourSegments();
  m_tinQuadTree->InvalidateSelections();
  delete m_contourPoints;
  delete m_contourSegments;
  m_contourPoints = new (std::nothrow) ContourPointBuffer(kContourSegmentBytes, vrx_lib::vlAllocatorPtr());
  m_contourSegments = new (std::nothrow) ContourSegmentBuffer(kContourSegmentBytes, vrx_lib::vlAllocatorPtr());

  bool ok = m_contourPoints && m_contourSegments;
  {
    // The working lists share one private heap, dropped with them.
    vrx_lib::vlAllocatorPtr heap(new (std::nothrow) vrx_lib::vlWinHeapAllocator(0));
    // Both lists are declared after the heap handle and are therefore destroyed before it.
    PositionBuffer positions(kWorkingSegmentBytes, heap);
    EdgeContourBuffer perEdge(kWorkingSegmentBytes, heap);
    ok = ok && !heap.IsEmpty();
    // One entry per edge, in edge order, so that perEdge[e] belongs to m_edges[e].
    for (uint32_t e = 0; ok && e < m_numEdges; ++e) ok = perEdge.AppendOne() != nullptr;
    // With a lowest elevation of 10.7, interval 0.5 and offset 0 the base is 10.5. An offset can
    // lift the base above the lowest point; ExtractContourPoints still finds the levels below it.
    m_contourBase = std::floor(m_minElevation / interval) * interval + offset;

    // Returns the crossings of edge e, computing them on first use. Two triangles that share an
    // edge thus get the same point positions, which lets their segments join. A null return means
    // that the extraction failed.
    const auto edgeContours = [&](uint32_t e) -> EdgeContours * {
      EdgeContours &c = perEdge[e];
      if (c.count == 0xFFFF) {
        // The count must leave its "not computed" value before the extraction, which increments it
        // point by point.
        c.count = 0;
        if (!ExtractContourPoints(m_edges[e], c, &positions)) return nullptr;
      }
      return &c;
    };
    for (uint32_t i = 0; ok && i < m_numTriangles; ++i) {
      const geotin_Triangle &t = m_triangles[i];
      // Deleted triangles are skipped although they stay until the compaction: their edges
      // may still be shared with live triangles.
      if ((t.flags & geotin_TriangleDeleted) || t.vertex[0] == kNone) continue;
      if (t.vertex[0] == t.vertex[1] && t.vertex[1] == t.vertex[2]) continue;
      if (t.edge[0] == kNone || t.edge[1] == kNone || t.edge[2] == kNone) continue;
      // Edge 0 is compared with edges 1 and 2, then edge 1 with edge 2, which covers the three
      // pairs. A level that crosses edges 0 and 2 finds nothing on edge 1 and its partner on edge
      // 2.
      for (int k = 0; ok && k < 2; ++k) {
        const EdgeContours *ck = edgeContours(t.edge[k]);
        if (!ck) {
          ok = false;
          break;
        }
        for (uint16_t j = 0; ok && j < ck->count; ++j) {
          const uint32_t P = ck->points[j];
          // This reference stays in use while edgeContours may append further points, so it relies
          // on the buffer not moving elements it already holds.
          const geotin_contourPoint &p = m_contourPoints->At(P);
          for (int l = k + 1; l < 3; ++l) {
            const EdgeContours *cl = edgeContours(t.edge[l]);
            if (!cl) {
              ok = false;
              break;
            }
            bool matched = false;
            for (uint16_t q = 0; q < cl->count; ++q) {
              const uint32_t Q = cl->points[q];
              const geotin_contourPoint &o = m_contourPoints->At(Q);
              // Each edge counts its levels from its own first one, so equal levels may differ in
              // their last digits. The tolerance is far below the smallest interval allowed,
              // 0.001, and cannot confuse neighbouring levels.
              if (!(std::fabs(p.elevation - o.elevation) < 1e-6)) continue;
              // The same level at the same position: a level through a shared vertex.
              if (std::fabs(p.northing - o.northing) < 1e-6 && std::fabs(p.easting - o.easting) < 1e-6) continue;
              geotin_contourSegment *s = m_contourSegments->AppendOne();
              if (!s) {
                ok = false;
                break;
              }
              *s = geotin_contourSegment{P, Q, i};
              matched = true;
              break;
            }
            // After a match the remaining edge is not tried, so a point of edge k starts at most
            // one segment in this triangle.
            if (matched || !ok) break;
          }
        }
      }
    }
  }
  // A partial result is not kept: with both pointers null the counts read as 0 and no segment has
  // reached the quadtree yet.
  if (!ok) {
    delete m_contourPoints;
    delete m_contourSegments;
    m_contourPoints = nullptr;
    m_contourSegments = nullptr;
    return;
  }
  for (auto it = m_contourSegments->Begin(); !(it == m_contourSegments->End()); ++it)
    m_tinQuadTree->AddContourSegment(it.Position());
  m_contoursNeedRebuilding = 0;
}

// ---------------------------------------------------------------------------------------------
// Grid points and sections.

void CGeoTIN::BuildGrid(double spacing, CProgressCtrl *progress) {
  // The old points stay only if the spacing is the same and no rebuild is flagged. Otherwise they
  // are dropped before the spacing is checked, so a spacing below 0.001 or NaN leaves an empty
  // grid.
  if (!m_gridPointsNeedRebuilding && spacing == m_gridSpacing) return;
  delete[] m_gridPoints;
  m_gridPoints = nullptr;
  m_numGridPoints = 0;
  if (!(spacing >= 0.001)) return;
  m_gridSpacing = spacing;
  CGeoTINIterator it(this, 0);
  if (progress) {
    progress->SetRange32(0, ProgressRange((m_maxNorthing - m_minNorthing) / spacing, (m_maxEasting - m_minEasting) / spacing));
    progress->SetPos(0);
  }
  // The number of grid nodes that lie on the surface is known only after sampling, so they are
  // gathered here and then copied into an array of the exact size.
  std::vector<geo_nee> found;
  try {
    for (uint64_t i = 0;; ++i) {
      // Multiplied afresh from the index, not summed, so rounding errors do not build up across a
      // wide surface.
      const double E = m_minEasting + i * spacing;
      if (!(E <= m_maxEasting)) break;
      const double length = m_maxNorthing - m_minNorthing;
      for (uint64_t j = 0;; ++j) {
        const double d = j * spacing;
        if (!(d <= length)) break;
        CGeoPoint p(m_minNorthing + d, E, 0);
        const double z = it.Elevation(p);
        // A null elevation means that the surface gives no height here; the node is left out, but
        // still counts as progress.
        if (!geo_is_null(z)) {
          found.push_back(geo_nee{m_minNorthing + d, E, z});
        }
        Step(progress);
      }
    }
    if (!found.empty()) {
      m_gridPoints = new geo_nee[found.size()];
      std::copy(found.begin(), found.end(), m_gridPoints);
      m_numGridPoints = static_cast<uint32_t>(found.size());
    }
  } catch (const std::bad_alloc &) {
    return;
  }
  m_gridPointsNeedRebuilding = 0;
}

void CGeoTIN::BuildSections(double spacing, CProgressCtrl *progress) {
  if (!m_sectionsNeedRebuilding && spacing == m_sectionSpacing) return;
  m_sections.clear();
  if (!(spacing >= 0.001)) return;
  m_sectionSpacing = spacing;
  CGeoTINIterator it(this, 0);
  if (progress) {
    // Both ends count: a width of 10 at spacing 3 gives floor(3.33) + 1 = 4 sections, at 0, 3, 6
    // and 9.
    const double n = m_maxEasting >= m_minEasting ? std::floor((m_maxEasting - m_minEasting) / spacing) + 1 : 0;
    progress->SetRange32(0, n < INT_MAX ? static_cast<int>(n) : INT_MAX);
    progress->SetPos(0);
  }
  try {
    for (uint64_t i = 0;; ++i) {
      const double E = m_minEasting + i * spacing;
      if (!(E <= m_maxEasting)) break;
      CGeoSection section;
      section.Set(geo_nee{m_minNorthing, E, 0}, geo_nee{m_maxNorthing, E, 0}, u"");
      it.RobustSection(section);
      m_sections.push_back(section);
      Step(progress);
    }
  } catch (const std::bad_alloc &) {
    return;
  }
  m_sectionsNeedRebuilding = 0;
}

// Samples a rotated grid by turning a copy of the TIN by -rotation about the origin, so that the
// grid runs along the axes, and then turning each point found back. Points are appended to `out`,
// which is not cleared first; if memory runs out, those already added remain.
void CGeoTIN::CalcPointsOnGrid(CGeoPoint &origin, double rotation, double spacing, std::vector<geo_nee> &out,
                               CProgressCtrl *progress) {
  if (!(spacing >= 0.001) || !m_numPoints) return;
  const geo_nee o = origin.Grid();
  if (geo_is_null(o.northing) || geo_is_null(o.easting)) return;
  CGeoTIN copy(*this);
  // A copy with a different number of points is taken as a failed copy, and nothing is sampled.
  if (copy.m_numPoints != m_numPoints) return;
  CGeo7PTrans trans(o, 0, 0, -rotation, 0, 0, 0, 1, 0, 0);
  copy.GridTransform(trans);
  // Whole steps from the origin to the lower limits, so that the grid passes through the origin.
  // With origin 100, minimum 92.5 and spacing 2, trunc(3.75) = 3 and the rows start at 94. An
  // origin of 90 gives -1 and a start at 92, less than one step outside.
  const double rows = std::trunc((o.northing - copy.m_minNorthing) / spacing),
               cols = std::trunc((o.easting - copy.m_minEasting) / spacing);
  const double N0 = o.northing - rows * spacing, E0 = o.easting - cols * spacing;
  CGeoTINIterator it(&copy, 0);
  if (progress) {
    progress->SetPos(0);
    progress->SetRange32(0, ProgressRange((copy.m_maxNorthing - copy.m_minNorthing) / spacing,
                                          (copy.m_maxEasting - copy.m_minEasting) / spacing));
  }
  try {
    for (uint64_t i = 0;; ++i) {
      const double E = E0 + i * spacing;
      if (!(E <= copy.m_maxEasting)) break;
      for (uint64_t j = 0;; ++j) {
        const double d = j * spacing;
        if (!(N0 + d <= copy.m_maxNorthing)) break;
        CGeoPoint p(N0 + d, E, 0);
        const double z = it.Elevation(p);
        if (!geo_is_null(z)) {
          geo_nee q{N0 + d, E, z};
          trans.Untransform(q);
          out.push_back(q);
        }
        Step(progress);
      }
    }
  } catch (const std::bad_alloc &) {
  }
}

// ---------------------------------------------------------------------------------------------
// Deletions.

void CGeoTIN::DeletePoints(CArray<uint32_t, uint32_t &> &indices) {
  // While there are triangles the points are only flagged and every index stays valid. Without
  // triangles they are removed here, together with points flagged by earlier calls.
  if (!m_points) return;
  bool any = false;
  for (INT_PTR k = 0; k < indices.GetSize(); ++k) {
    const uint32_t i = indices[k];
    if (i >= m_numPoints) continue; // never written outside the array
    m_points[i].flags |= geotin_PointDeleted;
    any = true;
  }
  if (!any || m_numTriangles) return;
  // Without triangles the points go at once; everything that names a point is renumbered.
  std::vector<uint32_t> renumber;
  try {
    renumber.assign(m_numPoints, kNone);
  } catch (const std::bad_alloc &) {
    return;
  }
  uint32_t kept = 0, removedActive = 0;
  for (uint32_t i = 0; i < m_numPoints; ++i) {
    if (m_points[i].flags & geotin_PointDeleted) {
      ++removedActive;
      continue;
    }
    renumber[i] = kept;
    // Kept points move down over the gaps. If points 1 and 3 of five are deleted, renumber becomes
    // 0, none, 1, none, 2.
    m_points[kept++] = m_points[i];
  }
  m_numPoints = kept;
  m_numActivePoints = m_numActivePoints > removedActive ? m_numActivePoints - removedActive : 0;
  ReSizePointBuffer(m_numPoints);
  // An index outside the old array, geo_no_index included, maps to none instead of reading past
  // the table.
  const auto mapped = [&](uint32_t p) { return p < renumber.size() ? renumber[p] : kNone; };
  m_numSegments = RenumberSegments(m_segments, m_numSegments, mapped);
  m_ringIndex->Invalidate();
  // Pass 0 handles the holes, pass 1 the regions.
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0, n = pass ? m_numRegions : m_numHoles; i < n; ++i) {
      geotin_Polygon &g = pass ? m_regions[i] : m_holes[i];
      bool broken = false;
      // The renumbering of a ring stops at the first lost point. The half-renumbered ring does no
      // harm because it is freed just below.
      for (uint32_t k = 0; k < g.ringSize && g.ringPoints; ++k)
        broken = broken || (g.ringPoints[k] = mapped(g.ringPoints[k])) == kNone;
      if (broken) {
        // A ring that lost a point is no ring; the seed stays.
        TinRing::Free(g);
      }
    }
  RenumberList(m_selectedPoints, mapped);
  DeferPointIndex();
  MaxMinNEE();
  SetRebuildFlags();
  m_modified = 1;
}

// Only flags the triangles and corrects area, count and edges; the records keep their places, and
// indices held elsewhere stay valid, until ApplyTriangleDeletions.
void CGeoTIN::DeleteTriangles(vrx_lib::vlVector<uint32_t> &indices) {
  if (!m_triangles) return;
  bool any = false;
  for (uint32_t i : indices) {
    if (i >= m_numTriangles) continue;
    geotin_Triangle &t = m_triangles[i];
    // Lets the list name a triangle more than once: its area and its count are taken off only the
    // first time.
    if ((t.flags & geotin_TriangleDeleted) || t.vertex[0] == kNone) continue;
    t.flags = static_cast<uint16_t>((t.flags & ~(geotin_TriangleDeleted | geotin_TriangleSelected)) | geotin_TriangleDeleted);
    m_area -= geo_triangle_area(geotin_Position(m_points[t.vertex[0]]), geotin_Position(m_points[t.vertex[1]]),
                                geotin_Position(m_points[t.vertex[2]]));
    if (m_numActiveTriangles) --m_numActiveTriangles;
    for (uint32_t e : t.edge) {
      if (e == kNone || !m_edges) continue;
      geotin_Edge &edge = m_edges[e];
      // The boundary test has to come first. In the other order an interior edge would become a
      // boundary edge and be cleared at once, although its second triangle still stands.
      if (edge.flags & geotin_EdgeBoundary) edge.flags = 0;
      if (edge.flags & geotin_EdgeInterior)
        edge.flags = static_cast<uint16_t>((edge.flags & ~geotin_EdgeInterior) | geotin_EdgeBoundary);
    }
    any = true;
  }
  if (!any) return;
  // The tree is rebuilt before the contours because BuildContours enters its segments in it.
  RebuildTinQuadTree();
  // Interval and offset are passed unchanged, so without this flag BuildContours would return at
  // once.
  m_contoursNeedRebuilding = 1;
  BuildContours(m_contourInterval, m_contourOffset);
  m_modified = 1;
  m_centroid = geo_nee{geo_null, geo_null, geo_null};
}

void CGeoTIN::DeleteTrianglesWithLongSides(double maximum) {
  if (!m_edges || !m_points) return;
  vrx_lib::vlVector<uint32_t> list;
  try {
    for (uint32_t e = 0; e < m_numEdges; ++e) {
      const geotin_Edge &edge = m_edges[e];
      // Compares horizontal lengths, so a steep edge counts by its plan length. A NaN maximum
      // selects nothing.
      if (!(geo_horz_dist(geotin_Position(m_points[edge.firstPoint]), geotin_Position(m_points[edge.secondPoint])) >
            maximum))
        continue;
      // Triangles on both sides of a long edge go. One with three long sides is listed three
      // times, which DeleteTriangles allows for.
      if (edge.firstTriangle != kNone) list.push_back(edge.firstTriangle);
      if (edge.secondTriangle != kNone) list.push_back(edge.secondTriangle);
    }
  } catch (const std::bad_alloc &) {
    return;
  }
  DeleteTriangles(list);
}

void CGeoTIN::UpdateAllBoundaries() {
  uint32_t kept = 0;
  // Hole and region segments are dropped because they are derived from the rings about to be
  // rebuilt; all others are kept in order. If the ring build fails, the dropped ones are not
  // restored.
  for (uint32_t s = 0; s < m_numSegments; ++s)
    if (m_segments[s].marker != geotin_MarkerHole && m_segments[s].marker != geotin_MarkerRegion)
      m_segments[kept++] = m_segments[s];
  m_numSegments = kept;
  if (BuildHolesAndRegions(nullptr)) BuildHoleAndRegionSegments();
}

// Marks what the remaining triangles use, gives it new consecutive numbers, moves the records down
// and then renumbers everything that refers to them. A point or edge that no remaining triangle
// uses is removed as well, whether flagged or not. Indices held by callers are invalid afterwards.
void CGeoTIN::ApplyTriangleDeletions() {
  if (!m_numTriangles || !m_triangles || m_numTriangles == m_numActiveTriangles) return;
  const uint32_t P = m_numPoints, E = m_numEdges, T = m_numTriangles;
  // One table: points, then edges, then triangles; the new index of each kept record.
  std::vector<uint32_t> table;
  try {
    // size_t{P} makes the sum wider than 32 bits where size_t is. If the allocation fails, nothing
    // has been changed yet and the deleted triangles simply stay flagged.
    table.assign(size_t{P} + E + T, kNone);
  } catch (const std::bad_alloc &) {
    return;
  }
  // With 4 points, 5 edges and 2 triangles, the edge part starts at entry 4 and the triangle part
  // at entry 9.
  uint32_t *newPoint = table.data(), *newEdge = newPoint + P, *newTriangle = newEdge + E;
  for (uint32_t t = 0; t < T; ++t) {
    const geotin_Triangle &tri = m_triangles[t];
    if ((tri.flags & geotin_TriangleDeleted) || tri.vertex[0] == kNone) continue;
    // Here 0 only means "in use"; the loops below replace it with the real number.
    newTriangle[t] = 0;
    for (uint32_t v : tri.vertex) newPoint[v] = 0;
    for (uint32_t e : tri.edge)
      if (e != kNone) newEdge[e] = 0;
  }
  uint32_t keptPoints = 0, keptEdges = 0, keptTriangles = 0;
  // Each entry is tested once, before it is written, so the first record's real number 0 is not
  // mistaken for a mark. Marks 0, none, 0 become 0, none, 1.
  for (uint32_t i = 0; i < P; ++i)
    if (newPoint[i] == 0) newPoint[i] = keptPoints++;
  for (uint32_t i = 0; i < E; ++i)
    if (newEdge[i] == 0) newEdge[i] = keptEdges++;
  for (uint32_t i = 0; i < T; ++i)
    if (newTriangle[i] == 0) newTriangle[i] = keptTriangles++;
  const auto point = [&](uint32_t p) { return p < P ? newPoint[p] : kNone; };
  const auto edgeOf = [&](uint32_t e) { return e < E ? newEdge[e] : kNone; };
  const auto triangle = [&](uint32_t t) { return t < T ? newTriangle[t] : kNone; };

  // Records move only downwards, in index order.
  for (uint32_t i = 0; i < P; ++i)
    if (newPoint[i] != kNone) m_points[newPoint[i]] = m_points[i];
  if (m_edges)
    for (uint32_t i = 0; i < E; ++i) {
      if (newEdge[i] == kNone) continue;
      geotin_Edge e = m_edges[i];
      e.firstPoint = point(e.firstPoint);
      e.secondPoint = point(e.secondPoint);
      e.firstTriangle = triangle(e.firstTriangle);
      e.secondTriangle = triangle(e.secondTriangle);
      // An edge kept for one triangle must hold it as firstTriangle. If edge 3 to 7 loses its
      // first triangle, it becomes 7 to 3 with the former second triangle as its first.
      if (e.firstTriangle == kNone && e.secondTriangle != kNone) {
        // The surviving triangle becomes the edge's first, and the edge takes its direction.
        std::swap(e.firstTriangle, e.secondTriangle);
        std::swap(e.firstPoint, e.secondPoint);
      }
      m_edges[newEdge[i]] = e;
    }
  for (uint32_t i = 0; i < T; ++i) {
    if (newTriangle[i] == kNone) continue;
    geotin_Triangle t = m_triangles[i];
    for (int k = 0; k < 3; ++k) {
      t.vertex[k] = point(t.vertex[k]);
      t.edge[k] = edgeOf(t.edge[k]);
    }
    m_triangles[newTriangle[i]] = t;
  }
  // Whatever names a point, an edge or a triangle follows: breaklines and held-back segments
  // (a segment whose point is gone goes too), the selections and the isolation state.
  m_numSegments = RenumberSegments(m_segments, m_numSegments, point);
  RenumberList(m_selectedPoints, point);
  RenumberList(m_selectedEdges, edgeOf);
  RenumberList(m_selectedTriangles, triangle);
  RenumberList(m_isolatedTriangles, triangle);
  RenumberList(m_outlinePoints, point);
  try {
    // The new sets are built aside and swapped in when complete, so a failed allocation cannot
    // leave old and new numbers mixed.
    std::set<uint32_t> edges;
    for (uint32_t e : m_isolatedEdges)
      if (edgeOf(e) != kNone) edges.insert(edgeOf(e));
    m_isolatedEdges.swap(edges);
    std::map<uint32_t, uint32_t> outline;
    for (const auto &[p, t] : m_outlineTriangles)
      if (point(p) != kNone && triangle(t) != kNone) outline.emplace(point(p), triangle(t));
    m_outlineTriangles.swap(outline);
  } catch (const std::bad_alloc &) {
    // The old contents still use the old numbering and could name the wrong records, so they are
    // emptied.
    m_isolatedEdges.clear();
    m_outlineTriangles.clear();
  }

  m_numPoints = m_numActivePoints = keptPoints;
  m_numEdges = keptEdges;
  m_numTriangles = m_numActiveTriangles = keptTriangles;
  // The buffers are resized only after the moves, since kept records may come from beyond the new
  // end.
  ReSizePointBuffer(keptPoints);
  ReSizeEdgeBuffer(keptEdges);
  ReSizeTriangleBuffer(keptTriangles);
  DeferPointIndex();
  MaxMinNEE();
  UpdateAllBoundaries();
  RebuildTinQuadTree();
  m_contoursNeedRebuilding = 1;
  BuildContours(m_contourInterval, m_contourOffset);
  SetRebuildFlags();
  m_modified = 1;
  m_centroid = geo_nee{geo_null, geo_null, geo_null};
  assert(IndicesValid());
}
