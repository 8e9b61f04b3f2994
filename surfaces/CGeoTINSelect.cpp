// Selection of TIN points, edges and triangles, and the isolation of a smooth region of the
// surface around a position, with the optional grade-extension band around it.
#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/CString.h"
#include "platform/Debug.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"
#include "surfaces/RingWalk.h"
#include "surfaces/TinRing.h"

namespace {

// The arc step of the round joins of the grade-extension outline: 30 degrees.
constexpr double kExtensionArcStep = 0.5235987755982988;
// How far beyond the midpoint of a border edge the seed of a hole ring is put.
constexpr double kHoleSeedDistance = 0.00001;

// What the per-vertex cross-slope callback of the grade extension needs: a TIN iterator on
// the isolating TIN and that TIN's outline tables.
struct OutlineSlopes {
  CGeoTINIterator *iterator;
  const vrx_lib::vlVector<uint32_t> *outlinePoints;
  const std::map<uint32_t, uint32_t> *outlineTriangles;
};

// The grade of the isolated triangle at outline point `index` along the bearing of the new
// vertex; unset where the outline has no triangle for the point.
double OutlineCrossSlope(int index, CGeoPoint &, double azimuth, void *user) {
  const auto *s = static_cast<const OutlineSlopes *>(user);
  CGeoTIN *tin = s->iterator->GetTIN();
  if (!tin || index < 0 || static_cast<size_t>(index) >= s->outlinePoints->size()) return geo_null;
  const auto it = s->outlineTriangles->find((*s->outlinePoints)[static_cast<size_t>(index)]);
  if (it == s->outlineTriangles->end()) return geo_null;
  double along = geo_null, across = geo_null;
  if (!tin->TriangleFastIntersection(it->second, azimuth, along, across)) return geo_null;
  return along;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Selection

void CGeoTIN::ClearSelection() {
  for (uint32_t e : m_selectedEdges)
    if (e < m_numEdges) m_edges[e].flags &= static_cast<uint16_t>(~geotin_EdgeSelected);
  for (uint32_t p : m_selectedPoints)
    if (p < m_numPoints) m_points[p].flags &= static_cast<uint16_t>(~geotin_PointSelected);
  for (uint32_t t : m_selectedTriangles) {
    if (t >= m_numTriangles) continue;
    geotin_Triangle &tri = m_triangles[t];
    tri.flags &= static_cast<uint16_t>(~geotin_TriangleSelected);
    for (uint32_t e : tri.edge)
      if (e != geo_no_index) m_edges[e].flags &= static_cast<uint16_t>(~geotin_EdgeSelected);
  }
  m_selectedEdges.clear();
  m_selectedPoints.clear();
  m_selectedTriangles.clear();
}

int CGeoTIN::SelectTriangle(uint32_t n) {
  if (n >= m_numTriangles) return 0;
  geotin_Triangle &tri = m_triangles[n];
  if (tri.vertex[0] == geo_no_index || (tri.flags & (geotin_TriangleDeleted | geotin_TriangleSelected))) return 0;
  m_selectedTriangles.push_back(n);
  tri.flags |= geotin_TriangleSelected;
  for (uint32_t e : tri.edge)
    if (e != geo_no_index) m_edges[e].flags |= geotin_EdgeSelected;
  return 1;
}

void CGeoTIN::SelectVisibleTrisWithinPoly(const TinQuadTree::Selection &selection, const geo_nee *polygon, int count,
                                          int firstOnly) {
  const TinQuadTree::Selection::ListOfLists *lists = selection.GetSelectedTriangles();
  if (!lists || !polygon || count <= 0) return;
  for (const TinQuadTree::IndexList *list : *lists) {
    if (!list) continue;
    for (uint32_t t : *list) {
      if (t >= m_numTriangles) continue;
      const geotin_Triangle &tri = m_triangles[t];
      if (tri.flags & (geotin_TriangleDeleted | geotin_TriangleSelected)) continue;
      if (tri.vertex[0] == geo_no_index) continue;
      bool hidden = true;
      for (uint32_t e : tri.edge)
        if (e == geo_no_index || !(m_edges[e].flags & geotin_EdgeHidden)) hidden = false;
      if (hidden) continue;

      geo_nee corner[3];
      for (int k = 0; k < 3; ++k) {
        const geotin_Point &p = m_points[tri.vertex[k]];
        corner[k] = geo_nee{p.northing, p.easting, p.elevation};
      }
      bool hit = false;
      for (int k = 0; k < 3 && !hit; ++k) hit = geo_point_in_poly(count, polygon, &corner[k]) != 0;
      for (int k = 0; k < 3 && !hit; ++k)
        for (int j = 0; j < count && !hit; ++j)
          hit = geo_lines_cross(corner[k], corner[(k + 1) % 3], polygon[j], polygon[(j + 1) % count]) != 0;
      if (!hit) continue;
      SelectTriangle(t);
      if (firstOnly) return;
    }
  }
}

void CGeoTIN::DeleteSelectedTriangles() {
  // The selected triangles leave the selection (their edges with them, unless an edge is
  // selected in its own right), then go.
  const std::set<uint32_t> listedEdges(m_selectedEdges.begin(), m_selectedEdges.end());
  for (uint32_t t : m_selectedTriangles) {
    if (t >= m_numTriangles) continue;
    geotin_Triangle &tri = m_triangles[t];
    tri.flags &= static_cast<uint16_t>(~geotin_TriangleSelected);
    for (uint32_t e : tri.edge)
      if (e != geo_no_index && !listedEdges.count(e)) m_edges[e].flags &= static_cast<uint16_t>(~geotin_EdgeSelected);
  }
  DeleteTriangles(m_selectedTriangles);
  UpdateAllBoundaries();
  m_selectedTriangles.clear();
}

void CGeoTIN::SelectIsolatedRegionTriangles() {
  for (uint32_t t : m_selectedTriangles)
    if (t < m_numTriangles) m_triangles[t].flags &= static_cast<uint16_t>(~geotin_TriangleSelected);
  m_selectedTriangles.clear();
  for (uint32_t t : m_isolatedTriangles) {
    if (t >= m_numTriangles) continue;
    m_selectedTriangles.push_back(t);
    m_triangles[t].flags |= geotin_TriangleSelected;
  }
}

void CGeoTIN::SelectIsolatedRegionEdges() {
  for (uint32_t e : m_selectedEdges)
    if (e < m_numEdges) m_edges[e].flags &= static_cast<uint16_t>(~geotin_EdgeSelected);
  m_selectedEdges.clear();
  for (uint32_t e : m_isolatedEdges) {
    if (e >= m_numEdges) continue;
    m_selectedEdges.push_back(e);
    m_edges[e].flags |= geotin_EdgeSelected;
  }
}

void CGeoTIN::SwapEdgeBetweenSelectedTriangles() {
  // Finds the edge the two selected triangles share; what a swap should do is not settled,
  // so nothing changes.
  if (m_selectedTriangles.size() != 2) return;
  const uint32_t a = m_selectedTriangles[0], b = m_selectedTriangles[1];
  if (a >= m_numTriangles || b >= m_numTriangles) return;
  uint32_t shared = geo_no_index;
  for (uint32_t ea : m_triangles[a].edge)
    for (uint32_t eb : m_triangles[b].edge)
      if (ea == eb && ea != geo_no_index) shared = ea;
  (void)shared;
}

void CGeoTIN::UpdatePointReferences(uint32_t n) {
  if (n >= m_numPoints) return;
  for (uint32_t t = 0; t < m_numTriangles; ++t) {
    geotin_Triangle &tri = m_triangles[t];
    if (tri.vertex[0] == geo_no_index) continue;
    if (tri.vertex[0] == n || tri.vertex[1] == n || tri.vertex[2] == n) UpdatePlaneEquation(&tri);
  }
  SetRebuildFlags();
}

// ---------------------------------------------------------------------------------------------
// Isolation

bool CGeoTIN::IsolateSurfaceRegion(const geo_nee &start, double maxDeflection, double extensionWidth,
                                   double secondValue, double extensionGrade) {
  StopSurfaceIsolation();
  IsolateTrianglesWithContinuity(start, maxDeflection, secondValue);
  if (m_isolatedRegion && extensionWidth > 0) {
    CGeoPolyLine region;
    if (GetIsolatedRegionPolygon(region)) {
      CGeoPolyLine band(region);
      CGeoTINIterator iterator(this, 0.0);
      OutlineSlopes slopes{&iterator, &m_outlinePoints, &m_outlineTriangles};
      if (geo_is_null(extensionGrade))
        band.InflatePolygon(extensionWidth, kExtensionArcStep, OutlineCrossSlope, &slopes, extensionGrade);
      else
        band.InflatePolygon(extensionWidth, kExtensionArcStep, nullptr, nullptr, extensionGrade);
      band.RemoveLoops();

      m_gradeExtension = new (std::nothrow) CGeoTIN;
      if (m_gradeExtension) {
        m_gradeExtensionSelection = new (std::nothrow) TinQuadTree::Selection(*m_gradeExtension->m_tinQuadTree);
        geotin_Error error = geotin_ErrorNone;
        const bool made = m_gradeExtensionSelection && m_gradeExtension->CreateRegion(band) &&
                          m_gradeExtension->CreateHole(region) && m_gradeExtension->Triangulate(0x40, 0, 0, &error);
        if (!made) {
          delete m_gradeExtensionSelection;
          delete m_gradeExtension;
          m_gradeExtensionSelection = nullptr;
          m_gradeExtension = nullptr;
        }
      }
    }
  }
  return m_isolatedRegion != nullptr;
}

void CGeoTIN::StopSurfaceIsolation() {
  for (uint32_t t : m_isolatedTriangles)
    if (t < m_numTriangles) m_triangles[t].flags &= static_cast<uint16_t>(~geotin_TriangleIsolated);
  for (uint32_t e : m_isolatedEdges)
    if (e < m_numEdges) m_edges[e].flags &= static_cast<uint16_t>(~geotin_EdgeIsolated);
  FreeIsolation();
}

bool CGeoTIN::GetIsolatedRegionPolygon(CGeoPolyLine &out) const {
  out.Reset();
  out.Close(1);
  if (!m_isolatedRegion || m_isolatedRegion->m_numRegions == 0) return false;
  // The ring refers to this TIN's points.
  const geotin_Polygon &ring = m_isolatedRegion->m_regions[0];
  if (!ring.ringPoints) return false;
  std::vector<geo_nee> vertices;
  vertices.reserve(ring.ringSize);
  for (uint32_t k = 0; k < ring.ringSize; ++k) {
    const uint32_t p = ring.ringPoints[k];
    vertices.push_back(geo_nee{m_points[p].northing, m_points[p].easting, m_points[p].elevation});
  }
  out.Set(vertices.data(), static_cast<int>(vertices.size()), 1);
  return true;
}

void CGeoTIN::IsolateTrianglesWithContinuity(const geo_nee &start, double maxDeflection, double) {
  m_isolatedTriangles.clear();
  m_isolatedEdges.clear();
  m_isolationStart.SetGrid(start);
  // The iterator answers only for a position with a known elevation; the value is not used.
  CGeoPoint position(start.northing, start.easting, geo_is_null(start.elevation) ? 0.0 : start.elevation);
  CGeoTINIterator iterator(this, 0.0);
  const uint32_t t = iterator.Triangle(position);
  if (t == geo_no_index) return;
  m_triangles[t].flags &= static_cast<uint16_t>(~geotin_TriangleIsolated);
  m_maxDeflection = maxDeflection;
  SearchAndIsolateNeighborsWithContinuity(t);
  CString line;
  line.Format(u"TIN isolation: %lu isolated edges, %lu isolated triangles\n", static_cast<uint32_t>(m_isolatedEdges.size()),
              static_cast<uint32_t>(m_isolatedTriangles.size()));
  platform::OutputDebugStringW(line.GetString());
  BuildIsolatedRegionData();
}

void CGeoTIN::SearchAndIsolateNeighborsWithContinuity(uint32_t triangle) {
  // A depth-first growth across the edges of each triangle in the order 0, 1, 2, kept on an
  // explicit stack: the region may hold any number of triangles.
  struct Frame {
    uint32_t triangle;
    int nextEdge;
  };
  std::vector<Frame> stack;
  const auto enter = [&](uint32_t t) {
    if (t >= m_numTriangles) return;
    geotin_Triangle &tri = m_triangles[t];
    if (tri.flags & geotin_TriangleIsolated) return;
    tri.flags |= geotin_TriangleIsolated;
    m_isolatedTriangles.push_back(t);
    stack.push_back(Frame{t, 0});
  };
  enter(triangle);
  while (!stack.empty()) {
    Frame &frame = stack.back();
    if (frame.nextEdge == 3) {
      stack.pop_back();
      continue;
    }
    const uint32_t t = frame.triangle;
    const uint32_t e = m_triangles[t].edge[frame.nextEdge++];
    if (e == geo_no_index) continue;
    geotin_Edge &edge = m_edges[e];
    const uint32_t other = edge.firstTriangle == t ? edge.secondTriangle : edge.firstTriangle;
    const bool otherUsable = other != geo_no_index && other != t && m_triangles[other].vertex[0] != geo_no_index &&
                             !(m_triangles[other].flags & geotin_TriangleDeleted);
    const bool boundary = (edge.flags & geotin_EdgeBoundary) || !otherUsable;
    const double deflection = boundary ? geo_null : EdgeDeflection(e);
    if (boundary || geo_is_null(deflection) || !(deflection < m_maxDeflection)) {
      // A border edge, unless the triangle on its other side is in the region too.
      if (boundary || !(m_triangles[other].flags & geotin_TriangleIsolated)) {
        m_isolatedEdges.insert(e);
        edge.flags |= geotin_EdgeIsolated;
      } else {
        m_isolatedEdges.erase(e);
        edge.flags &= static_cast<uint16_t>(~geotin_EdgeIsolated);
      }
    } else {
      enter(other); // invalidates `frame`
    }
  }
}

void CGeoTIN::BuildIsolatedRegionData() {
  delete m_isolatedRegion;
  m_isolatedRegion = nullptr;
  m_outlinePoints.clear();
  m_outlineTriangles.clear();
  CGeoTIN *region = new (std::nothrow) CGeoTIN;
  if (!region) return;
  m_isolatedRegion = region;

  // The isolated edges that exist, in order, each with the isolated triangle beside it, walked
  // into rings as the boundary's edges are (each the way its triangle runs along it): where the
  // outline touches itself or a hole at a point, each ring goes round one piece of the region or
  // one hole, whatever the order of the edges. Taken by the list, the outline could go on round
  // a hole that touches it, and the grade extension then grew from both.
  const auto isolated = [&](uint32_t t) {
    return t != geo_no_index && t < m_numTriangles && (m_triangles[t].flags & geotin_TriangleIsolated) != 0;
  };
  std::vector<uint32_t> edges, triangles;
  std::optional<RingWalk> walk;
  try {
    for (uint32_t e : m_isolatedEdges)
      if (e < m_numEdges) {
        const geotin_Edge &edge = m_edges[e];
        edges.push_back(e);
        triangles.push_back(isolated(edge.firstTriangle)    ? edge.firstTriangle
                            : isolated(edge.secondTriangle) ? edge.secondTriangle
                                                            : geo_no_index);
      }
    std::vector<RingWalk::Link> links;
    std::vector<RingWalk::Direction> directions;
    const bool surfaceOnLeft = DirectRingSides(edges, triangles, links, directions);
    walk.emplace(std::move(links), true);
    walk->SetDirections(std::move(directions), surfaceOnLeft);
  } catch (const std::bad_alloc &) {
    return;
  }

  bool firstRegion = true;
  std::vector<RingWalk::Ring> rings;
  std::vector<uint32_t> ringPoints, ringLinks, ringEdges;
  for (size_t a = 0; a < edges.size(); ++a) {
    if (walk->Walked(a)) continue;
    rings.clear();
    try {
      walk->WalkRings(a, rings);
    } catch (const std::bad_alloc &) {
      continue;
    }
    for (const RingWalk::Ring &ring : rings) {
      // The ring's first edge: the edge the walk started from where that is on the ring. The ring
      // runs from its second point the way that edge is stored, as it always has.
      const bool onRing = std::find(ring.links.begin(), ring.links.end(), a) != ring.links.end();
      const uint32_t firstLink = onRing ? static_cast<uint32_t>(a) : ring.links.front();
      const geotin_Edge &first = m_edges[edges[firstLink]];
      const uint32_t ringSize = static_cast<uint32_t>(ring.points.size());
      bool ok = true;
      try {
        ringPoints.assign(ring.points.begin(), ring.points.end());
        ringLinks.assign(ring.links.begin(), ring.links.end());
        if ((*walk)[firstLink].first != first.firstPoint) {
          // Turned round: side k then runs from point k to point k + 1 as side n - 2 - k did.
          std::reverse(ringPoints.begin(), ringPoints.end());
          for (uint32_t k = 0; k < ringSize; ++k) ringLinks[k] = ring.links[(2 * ringSize - 2 - k) % ringSize];
        }
        // Each point the outline reaches, with the isolated triangle beside the edge it came by.
        ringEdges.clear();
        for (uint32_t k = 0; k < ringSize; ++k) {
          const uint32_t reached = ringPoints[(k + 1) % ringSize];
          if (triangles[ringLinks[k]] != geo_no_index) m_outlineTriangles[reached] = triangles[ringLinks[k]];
          ringEdges.push_back(edges[ringLinks[k]]);
        }
      } catch (const std::bad_alloc &) {
        ok = false;
      }

      // Classify the ring by the isolated triangle on its first edge.
      const uint32_t inside = triangles[firstLink];
      TinRing arrays;
      if (!ok || ringSize <= 2 || inside == geo_no_index || !arrays.Assign(ringSize, ringPoints.data(), ringEdges.data()))
        continue;
      std::vector<geo_nee> positions(ringSize);
      for (uint32_t k = 0; k < ringSize; ++k)
        positions[k] = geo_nee{m_points[ringPoints[k]].northing, m_points[ringPoints[k]].easting, 0};
      const geotin_Triangle &tri = m_triangles[inside];
      geo_nee c{0, 0, 0};
      for (uint32_t v : tri.vertex) {
        c.northing += m_points[v].northing / 3;
        c.easting += m_points[v].easting / 3;
      }
      const int count = static_cast<int>(ringSize);
      if (geo_point_in_poly(count, positions.data(), &c)) {
        const bool kept = region->AppendPolygon(false, c, arrays);
        if (kept && firstRegion) {
          m_outlinePoints.assign(ringPoints.begin(), ringPoints.end());
          firstRegion = false;
        }
      } else {
        const geotin_Point &p = m_points[first.firstPoint], &q = m_points[first.secondPoint];
        const geo_nee mid{(p.northing + q.northing) / 2, (p.easting + q.easting) / 2, 0};
        const double dn = mid.northing - c.northing, de = mid.easting - c.easting, d = std::hypot(dn, de);
        if (d > 0) {
          const geo_nee seed{mid.northing + kHoleSeedDistance * dn / d, mid.easting + kHoleSeedDistance * de / d, 0};
          if (geo_point_in_poly(count, positions.data(), &seed)) region->AppendPolygon(true, seed, arrays);
        }
      }
    }
  }
}
