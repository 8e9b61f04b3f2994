// The TIN built from given triangles (corner positions, index arrays, the selection of another
// TIN, a join of two TINs); the neighbour search; the boundary walk that derives holes and
// regions; and the constraint segments, holes and regions added one at a time.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "foundation/ProgressReport.h"
#include "foundation/SetError.h"
#include "foundation/vlVmBuffer.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/LargeBlocks.h"
#include "platform/Parallel.h"
#include "platform/Progress.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/MeshConstraints.h"
#include "surfaces/PlanPointHash.h"
#include "surfaces/RingWalk.h"
#include "surfaces/SurfaceRings.h"
#include "surfaces/TinMeshSource.h"
#include "surfaces/TinRing.h"

namespace {

constexpr uint32_t kNone = geo_no_index;

uint64_t EdgeKey(uint32_t a, uint32_t b) {
  return a < b ? (static_cast<uint64_t>(a) << 32 | b) : (static_cast<uint64_t>(b) << 32 | a);
}

// Grows a malloc'd array of records to hold at least `need`; false when it cannot.
template <typename T>
bool GrowArray(T *&array, uint32_t &capacity, uint64_t need) {
  if (need <= capacity) return true;
  if (need > UINT32_MAX / sizeof(T)) return false;
  uint64_t cap = std::max<uint64_t>({need, static_cast<uint64_t>(capacity) * 2, 16});
  if (cap > UINT32_MAX / sizeof(T)) cap = need;
  void *p = std::realloc(array, static_cast<size_t>(cap) * sizeof(T));
  if (!p) return false;
  array = static_cast<T *>(p);
  capacity = static_cast<uint32_t>(cap);
  return true;
}

// Corner merging of CreateTriangles: the points made so far by plan position, in cells at
// least as wide as the tolerance, so that it answers as the point index's closest-point search
// does: the nearest point within the tolerance (plan distance, a point at exactly the tolerance
// included; tolerance 0: the point at exactly the position). Coordinates that are not finite
// never match.
PlanPointHash CornerHash(const geo_nee *corners, uint32_t n, double tolerance) {
  double minE = INFINITY, minN = INFINITY, maxE = -INFINITY, maxN = -INFINITY;
  for (uint32_t i = 0; i < n; ++i) {
    const geo_nee &c = corners[i];
    if (!std::isfinite(c.easting) || !std::isfinite(c.northing)) continue;
    minE = std::min(minE, c.easting);
    maxE = std::max(maxE, c.easting);
    minN = std::min(minN, c.northing);
    maxN = std::max(maxN, c.northing);
  }
  minE = std::isfinite(minE) ? minE : 0;
  minN = std::isfinite(minN) ? minN : 0;
  // Cells a little wider than the tolerance (so that rounding cannot put two points within the
  // tolerance two cells apart), and few enough that a cell number fits 31 bits.
  const double span = std::max({maxE - minE, maxN - minN, 0.0});
  PlanPointHash hash(std::max({tolerance * 1.000001, span / 1073741824.0, 1e-300}), minE, minN);
  hash.Reserve(n / 2 + 16);
  return hash;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Segment, hole and region arrays.

bool CGeoTIN::ReserveSegments(uint32_t total) { return GrowArray(m_segments, m_segmentCapacity, total); }

bool CGeoTIN::AppendPolygon(bool hole, const geo_nee &seed, TinRing &ring) {
  m_ringIndex->Invalidate();
  geotin_Polygon *&array = hole ? m_holes : m_regions;
  uint32_t &count = hole ? m_numHoles : m_numRegions;
  uint32_t &capacity = hole ? m_holeCapacity : m_regionCapacity;
  if (!GrowArray(array, capacity, static_cast<uint64_t>(count) + 1)) return false;
  array[count] = geotin_Polygon{seed, 0, nullptr, nullptr};
  ring.MoveInto(array[count++]);
  return true;
}

bool CGeoTIN::AppendPolygon(bool hole, const geo_nee &seed) {
  TinRing none;
  return AppendPolygon(hole, seed, none);
}

int CGeoTIN::AddSegment(uint32_t first, uint32_t second, geotin_SegmentMarker marker) {
  if (first >= m_numPoints || second >= m_numPoints) return 0;
  if (!ReserveSegments(m_numSegments + 1)) return 0;
  m_segments[m_numSegments++] = geotin_LineSegment{first, second, marker};
  return 1;
}

int CGeoTIN::AddUniqueSegment(uint32_t first, uint32_t second, geotin_SegmentMarker marker) {
  if (first >= m_numPoints || second >= m_numPoints || first == second) return 0;
  for (uint32_t i = 0; i < m_numSegments; ++i) {
    geotin_LineSegment &s = m_segments[i];
    if ((s.firstPoint == first && s.secondPoint == second) || (s.firstPoint == second && s.secondPoint == first)) {
      s.marker = marker;
      return 1;
    }
  }
  return AddSegment(first, second, marker);
}

int CGeoTIN::CreateHole(CGeoPoint &seed) { return AppendPolygon(true, seed.Grid()) ? 1 : 0; }

int CGeoTIN::CreateRegion(CGeoPoint &seed) {
  return AppendPolygon(false, seed.Grid()) ? 1 : 0;
}

int CGeoTIN::CreatePolygon(bool hole, uint32_t count, const uint32_t *ring) {
  // The seed needs the ring's first side and positions: at least three points that exist.
  if (!ring || count < 3 || !m_points) return 0;
  for (uint32_t k = 0; k < count; ++k)
    if (ring[k] >= m_numPoints) return 0;
  if (!ReserveSegments(m_numSegments + count)) return 0;
  const uint32_t segmentsBefore = m_numSegments;
  const geotin_SegmentMarker marker = hole ? geotin_MarkerHole : geotin_MarkerRegion;
  for (uint32_t k = 0; k < count; ++k)
    m_segments[m_numSegments++] = geotin_LineSegment{ring[k], ring[(k + 1) % count], marker};
  std::vector<geo_nee> positions;
  try {
    positions.reserve(count);
    for (uint32_t k = 0; k < count; ++k) positions.push_back(geotin_Position(m_points[ring[k]]));
  } catch (const std::bad_alloc &) {
    m_numSegments = segmentsBefore;
    return 0;
  }
  geo_nee seed = SideOffsetPoint(positions[0], positions[1], 0.0001);
  if (!geo_point_in_poly(static_cast<int>(count), positions.data(), &seed))
    seed = SideOffsetPoint(positions[0], positions[1], -0.0001);
  if (!AppendPolygon(hole, seed)) {
    m_numSegments = segmentsBefore;
    return 0;
  }
  return 1;
}

int CGeoTIN::CreateHole(uint32_t count, uint32_t *ring) { return CreatePolygon(true, count, ring); }

int CGeoTIN::CreateRegion(uint32_t count, uint32_t *ring) { return CreatePolygon(false, count, ring); }

int CGeoTIN::CreatePolygon(bool hole, CGeoPolyLine &outline) {
  const int n = outline.GetSize();
  if (n < 3 || !outline.IsClosed()) return 0;
  std::vector<uint32_t> ring;
  try {
    ring.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const uint32_t p = AddUniquePoint(outline.GetAt(i).Grid(), 1e-8);
      if (p == kNone) return 0;
      ring.push_back(p);
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return CreatePolygon(hole, static_cast<uint32_t>(n), ring.data());
}

int CGeoTIN::CreateHole(CGeoPolyLine &outline) { return CreatePolygon(true, outline); }

int CGeoTIN::CreateRegion(CGeoPolyLine &outline) { return CreatePolygon(false, outline); }

int CGeoTIN::GetPolygon(bool hole, uint32_t n, CGeoPolyLine &out, const geotin_Point *points) const {
  out.Reset();
  out.Close(1);
  const uint32_t count = hole ? m_numHoles : m_numRegions;
  if (n >= count) return 0;
  const geotin_Polygon &p = (hole ? m_holes : m_regions)[n];
  const geotin_Point *pts = points ? points : m_points;
  if (!p.ringSize) return 1;
  if (!pts || !p.ringPoints) return 0;
  std::vector<geo_nee> vertices;
  try {
    vertices.reserve(p.ringSize);
    for (uint32_t k = 0; k < p.ringSize; ++k) vertices.push_back(geotin_Position(pts[p.ringPoints[k]]));
  } catch (const std::bad_alloc &) {
    return 0;
  }
  out.Set(vertices.data(), static_cast<int>(vertices.size()), 1);
  return 1;
}

int CGeoTIN::GetRegion(uint32_t n, CGeoPolyLine &out, geotin_Point *points) const {
  return GetPolygon(false, n, out, points);
}

int CGeoTIN::GetHole(uint32_t n, CGeoPolyLine &out, geotin_Point *points) const {
  return GetPolygon(true, n, out, points);
}

namespace {

void RemovePolygon(geotin_Polygon *&array, uint32_t &count, uint32_t &capacity, uint32_t n) {
  TinRing::Free(array[n]);
  std::memmove(array + n, array + n + 1, (count - n - 1) * sizeof(geotin_Polygon));
  --count;
  if (count == 0) {
    std::free(array);
    array = nullptr;
    capacity = 0;
  } else if (void *p = std::realloc(array, count * sizeof(geotin_Polygon))) {
    array = static_cast<geotin_Polygon *>(p);
    capacity = count;
  }
}

} // namespace

int CGeoTIN::DeleteNthHole(uint32_t n) {
  if (n >= m_numHoles) return 0;
  m_ringIndex->Invalidate();
  RemovePolygon(m_holes, m_numHoles, m_holeCapacity, n);
  SetRebuildFlags();
  return 1;
}

int CGeoTIN::DeleteNthRegion(uint32_t n) {
  if (n >= m_numRegions) return 0;
  m_ringIndex->Invalidate();
  RemovePolygon(m_regions, m_numRegions, m_regionCapacity, n);
  SetRebuildFlags();
  return 1;
}

int CGeoTIN::DeleteNthSegment(uint32_t n) {
  if (n >= m_numSegments) return 0;
  std::memmove(m_segments + n, m_segments + n + 1, (m_numSegments - n - 1) * sizeof(geotin_LineSegment));
  --m_numSegments;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Neighbour search.

namespace {

// The entries of n opposite its vertices and of m opposite its non-shared vertex, for every
// pair of n's vertices that m also has: the pairwise rule of the neighbour search. A side that
// either already has a neighbour on keeps it: a side is shared by the first two triangles on it,
// and the table stays one of pairs that name each other, which is what the edges are built
// from and what the TIN file keeps (a third triangle on a side named there would take the edge
// of the pair, and the file would name neighbours that do not name it back).
void PairTriangles(CGeoTIN::geotin_TriNeighbours *table, const geotin_Triangle *tri, uint32_t n, uint32_t m) {
  const uint32_t *v = tri[n].vertex, *w = tri[m].vertex;
  const auto has = [w](uint32_t x) { return w[0] == x || w[1] == x || w[2] == x; };
  // n's entry opposite its vertex `third` and m's opposite its vertex that is neither a nor b.
  const auto pair = [&](int third, uint32_t a, uint32_t b) {
    int j = 0;
    while (j < 2 && (w[j] == a || w[j] == b)) ++j;
    uint32_t &toM = table[n].opposite[third], &toN = table[m].opposite[j];
    if (toM != kNone || toN != kNone) return;
    toM = m;
    toN = n;
  };
  const bool in0 = has(v[0]), in1 = has(v[1]), in2 = has(v[2]);
  if (in0 && in1) pair(2, v[0], v[1]);
  if (in0 && in2) pair(1, v[0], v[2]);
  if (in1 && in2) pair(0, v[1], v[2]);
}

bool Complete(const CGeoTIN::geotin_TriNeighbours &t) {
  return t.opposite[0] != kNone && t.opposite[1] != kNone && t.opposite[2] != kNone;
}

} // namespace

void CGeoTIN::AssignTriangleNeighbours(geotin_TriNeighbours *table, uint32_t n) {
  if (!table || !m_triangles || n >= m_numTriangles || Complete(table[n])) return;
  for (uint32_t m = n + 1; m < m_numTriangles; ++m) {
    if (Complete(table[m])) continue;
    PairTriangles(table, m_triangles, n, m);
    if (Complete(table[n])) break;
  }
}

bool CGeoTIN::AssignAllTriangleNeighbours(geotin_TriNeighbours *table, uint32_t n,
                                          const std::function<bool(uint32_t)> &report, bool *cancelled,
                                          std::vector<geotin_TriangleSide> *leftOut, bool *mayRepeat) {
  if (cancelled) *cancelled = false;
  if (leftOut) leftOut->clear();
  if (mayRepeat) *mayRepeat = false;
  if (!table || n == 0) return true;
  if (!m_triangles || n > m_numTriangles || n > UINT32_MAX / 3) return false;
  // One entry per triangle side: its two points (smaller first) and the corner 3t + k.
  struct Entry {
    uint32_t a, b, corner;
  };
  const uint32_t corners = 3 * n;
  try {
    // Sides with a point outside the point array (an invalid triangle) take no part.
    std::vector<Entry> entries, sorted;
    entries.reserve(corners);
    uint32_t maxPoint = 0;
    for (uint32_t t = 0; t < n; ++t)
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t p = m_triangles[t].vertex[k], q = m_triangles[t].vertex[(k + 1) % 3];
        if (p >= m_numPoints || q >= m_numPoints) continue;
        entries.push_back(Entry{std::min(p, q), std::max(p, q), 3 * t + k});
        maxPoint = std::max({maxPoint, p, q});
      }
    const uint32_t used = static_cast<uint32_t>(entries.size());
    sorted.resize(used);
    // Two stable counting sorts (by b, then by a) order the entries by (a, b, corner): each
    // side's triangles lie together, in triangle order.
    std::vector<uint32_t> start(static_cast<size_t>(maxPoint) + 2);
    for (int pass = 0; pass < 2; ++pass) {
      std::fill(start.begin(), start.end(), 0);
      const auto keyOf = [pass](const Entry &e) { return pass == 0 ? e.b : e.a; };
      for (const Entry &e : entries) ++start[keyOf(e) + 1];
      for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
      for (const Entry &e : entries) sorted[start[keyOf(e)]++] = e;
      entries.swap(sorted);
    }
    std::vector<Entry>().swap(sorted);
    std::vector<uint32_t>().swap(start);
    std::vector<uint32_t> position(corners, kNone);
    for (uint32_t i = 0; i < used; ++i) position[entries[i].corner] = i;

    std::vector<uint32_t> candidates;
    for (uint32_t t = 0; t < n; ++t) {
      if (report && !report(t)) {
        if (cancelled) *cancelled = true;
        return false;
      }
      if (Complete(table[t])) continue;
      // The later triangles on t's sides, in ascending order: the only ones whose pairing
      // with t changes anything in the pairwise scan.
      candidates.clear();
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t at = position[3 * t + k];
        if (at == kNone) continue;
        for (uint32_t q = at + 1; q < used && entries[q].a == entries[at].a && entries[q].b == entries[at].b; ++q)
          if (entries[q].corner / 3 != t) candidates.push_back(entries[q].corner / 3);
      }
      if (candidates.size() > 1) {
        std::sort(candidates.begin(), candidates.end());
        const auto last = std::unique(candidates.begin(), candidates.end());
        // A later triangle on two of t's sides has t's three points.
        if (mayRepeat && last != candidates.end()) *mayRepeat = true;
        candidates.erase(last, candidates.end());
      }
      for (uint32_t m : candidates) {
        if (Complete(table[m])) continue;
        PairTriangles(table, m_triangles, t, m);
        if (Complete(table[t])) break;
      }
    }
    // The first two triangles on a side pair; those after them are left out. A triangle that
    // repeats another whose sides are not all shared by the two alone (which the scan above
    // finds) lies on a side of three triangles or more.
    if (leftOut || mayRepeat) {
      for (uint32_t i = 2; i < used; ++i)
        if (entries[i].a == entries[i - 2].a && entries[i].b == entries[i - 2].b) {
          if (mayRepeat) *mayRepeat = true;
          if (!leftOut) break;
          leftOut->push_back(geotin_TriangleSide{entries[i].corner / 3, entries[i].corner % 3});
        }
      if (leftOut)
        std::sort(leftOut->begin(), leftOut->end(), [](const geotin_TriangleSide &x, const geotin_TriangleSide &y) {
          return x.triangle != y.triangle ? x.triangle < y.triangle : x.side < y.side;
        });
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

uint32_t CGeoTIN::DropRepeatedTriangles() {
  const uint32_t T = m_numTriangles;
  if (T < 2 || !m_triangles) return 0;
  // The triangles kept so far, filed by their three points (in ascending order); a slot holds
  // the triangle's place among those kept.
  size_t slots = 16;
  while (slots < 2 * size_t{T}) slots *= 2;
  std::vector<uint32_t> filed;
  platform::ReserveLarge(filed, slots);
  filed.assign(slots, kNone);
  const size_t mask = slots - 1;
  const auto sorted = [](const uint32_t v[3], uint32_t out[3]) {
    out[0] = v[0], out[1] = v[1], out[2] = v[2];
    if (out[0] > out[1]) std::swap(out[0], out[1]);
    if (out[1] > out[2]) std::swap(out[1], out[2]);
    if (out[0] > out[1]) std::swap(out[0], out[1]);
  };
  uint32_t kept = 0;
  for (uint32_t t = 0; t < T; ++t) {
    const geotin_Triangle tri = m_triangles[t];
    uint32_t p[3];
    sorted(tri.vertex, p);
    // A slot that names no triangle (a first corner of none) is kept as it is.
    bool repeat = false;
    if (tri.vertex[0] != kNone) {
      uint64_t x = (uint64_t{p[0]} << 32 | p[1]) * 0x9E3779B97F4A7C15ull ^ p[2];
      x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
      x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
      size_t slot = static_cast<size_t>(x ^ (x >> 31)) & mask;
      for (uint32_t q; (q = filed[slot]) != kNone; slot = (slot + 1) & mask) {
        uint32_t o[3];
        sorted(m_triangles[q].vertex, o);
        if (o[0] == p[0] && o[1] == p[1] && o[2] == p[2]) {
          repeat = true;
          break;
        }
      }
      if (!repeat) filed[slot] = kept;
    }
    if (!repeat) m_triangles[kept++] = tri;
  }
  const uint32_t dropped = T - kept;
  m_numTriangles = kept;
  m_numActiveTriangles = m_numActiveTriangles > dropped ? m_numActiveTriangles - dropped : 0;
  return dropped;
}

bool CGeoTIN::AssignNeighboursOfDistinctTriangles(std::vector<geotin_TriNeighbours> &table,
                                                  const std::function<bool(uint32_t)> &report, bool *cancelled) {
  if (cancelled) *cancelled = false;
  const uint32_t searched = m_numTriangles;
  bool mayRepeat = false;
  try {
    table.assign(searched, geotin_TriNeighbours{{kNone, kNone, kNone}});
    if (!AssignAllTriangleNeighbours(table.data(), searched, report, cancelled, &m_sidesLeftUnlinked, &mayRepeat))
      return false;
    if (!mayRepeat || DropRepeatedTriangles() == 0) return true;
    table.assign(m_numTriangles, geotin_TriNeighbours{{kNone, kNone, kNone}});
  } catch (const std::bad_alloc &) {
    return false;
  }
  std::function<bool(uint32_t)> again;
  if (report) again = [&](uint32_t) { return report(searched); };
  return AssignAllTriangleNeighbours(table.data(), m_numTriangles, again, cancelled, &m_sidesLeftUnlinked);
}

void CGeoTIN::NeighbourPointers(const geotin_TriNeighbours &nb, geotin_Triangle *out[3]) {
  // Across edge 0 lies the triangle opposite vertex 2, across edge 1 the one opposite vertex
  // 0, across edge 2 the one opposite vertex 1.
  const uint32_t across[3] = {nb.opposite[2], nb.opposite[0], nb.opposite[1]};
  for (int k = 0; k < 3; ++k) out[k] = across[k] < m_numTriangles ? &m_triangles[across[k]] : nullptr;
}

int CGeoTIN::BuildEdgesFromTable(const geotin_TriNeighbours *table, const std::function<bool(uint32_t)> &report,
                                 bool addArea, geotin_Error *error) {
  m_numEdges = 0;
  if (m_numTriangles == 0) return 1;
  if (m_numTriangles > UINT32_MAX / 3 || !ReSizeEdgeBuffer(3 * m_numTriangles)) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  for (uint32_t j = 0; j < m_numTriangles; ++j) {
    if (report && !report(j)) {
      SetError(error, geotin_ErrorCancelled);
      return 0;
    }
    geotin_Triangle *nb[3];
    NeighbourPointers(table[j], nb);
    geotin_Triangle &t = m_triangles[j];
    const bool valid = t.vertex[0] != kNone;
    BuildTriangleEdges(&t, nb[0], nb[1], nb[2]);
    if (valid && t.vertex[0] == kNone && m_numActiveTriangles) --m_numActiveTriangles;
    if (addArea && t.vertex[0] != kNone)
      m_area += geo_triangle_area(geotin_Position(m_points[t.vertex[0]]), geotin_Position(m_points[t.vertex[1]]),
                                  geotin_Position(m_points[t.vertex[2]]));
  }
  // A triangle left out on one side and made invalid (it lies over another) is out as a whole.
  std::erase_if(m_sidesLeftUnlinked,
                [this](const geotin_TriangleSide &s) { return m_triangles[s.triangle].vertex[0] == kNone; });
  return 1;
}

int CGeoTIN::FinishBoundaries(geotin_Error *error) {
  if (!BuildHolesAndRegions(error)) return 0;
  if (m_numEdges) ReSizeEdgeBuffer(m_numEdges);
  if (!BuildHoleAndRegionSegments()) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  assert(IndicesValid());
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Builders.

int CGeoTIN::CreateTriangles(uint32_t count, const geo_nee *corners, int (*progress)(void *user, double percent),
                             void *user, geotin_Error *error, double tolerance) {
  Reset();
  if (count == 0) return 1;
  if (!corners) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  if (count > UINT32_MAX / 3 || !ReSizeTriangleBuffer(count) || !ReSizePointBuffer(3 * count)) {
    Reset();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  const auto ask = [&](double percent) { return !progress || progress(user, percent) != 0; };

  // Corners: each shares the nearest point in use within the tolerance, or makes a new one.
  // The points are put into the point index in one batch once they are all made: a point
  // index filled one point at a time is laid out from its first point, and every later point
  // to the south or west of it would end in one ever longer chain of nodes.
  bool ok = true;
  const uint32_t total = 3 * count;
  uint32_t slot[3] = {kNone, kNone, kNone};
  try {
    PlanPointHash merged = CornerHash(corners, total, tolerance);
    for (uint32_t i = 0; i < total; ++i) {
      if (!ask(80.0 * i / total)) {
        SetError(error, geotin_ErrorCancelled);
        ok = false;
        break;
      }
      const geo_nee &c = corners[i];
      uint32_t idx = merged.Nearest(c.northing, c.easting, tolerance);
      if (idx == kNone) {
        idx = m_numPoints;
        m_points[idx] = geotin_Point{c.northing, c.easting, c.elevation, geotin_PointInUse};
        merged.Add(idx, c.northing, c.easting);
        ++m_numPoints;
        ++m_numActivePoints;
      }
      slot[i % 3] = idx;
      if (i % 3 == 2 && geotin_Distinct(slot)) {
        m_triangles[m_numTriangles] =
            geotin_Triangle{{slot[0], slot[1], slot[2]}, {kNone, kNone, kNone}, {0, 0, 0}, 0};
        ++m_numTriangles;
        ++m_numActiveTriangles;
      }
    }
  } catch (const std::bad_alloc &) {
    SetError(error, geotin_ErrorNoMemory);
    ok = false;
  }
  DeferPointIndex();
  ReSizePointBuffer(m_numPoints);

  // A triangle on the same three points as an earlier one is left out with the neighbour
  // search (the face is kept once).
  std::vector<geotin_TriNeighbours> table;
  if (ok) {
    const uint32_t T = m_numTriangles;
    bool cancelled = false;
    if (!AssignNeighboursOfDistinctTriangles(table, [&](uint32_t j) { return ask(80.0 + 5.0 * j / T); },
                                             &cancelled)) {
      SetError(error, cancelled ? geotin_ErrorCancelled : geotin_ErrorNoMemory);
      ok = false;
    }
  }
  const uint32_t T = m_numTriangles;
  if (ok)
    ok = BuildEdgesFromTable(table.data(), [&](uint32_t j) { return ask(85.0 + 10.0 * j / T); }, true, error) != 0;
  if (ok) {
    ask(95);
    ok = FinishBoundaries(error) != 0;
  }
  MaxMinNEE();
  RebuildTinQuadTree();
  std::vector<geotin_TriNeighbours>().swap(table);
  if (ok) ask(100);
  m_modified = 1;
  return ok ? 1 : 0;
}

int CGeoTIN::CreateTriangles(uint32_t count, const geo_nee *corners, double tolerance, CProgressCtrl *bar) {
  if (bar) bar->SetRange(0, 100);
  // The bar moves by whole percents; a report that does not change it is not passed on.
  CProgressReport report(bar);
  geotin_Error error = geotin_ErrorNone;
  return CreateTriangles(count, corners, CProgressReport::Callback, &report, &error, tolerance);
}

// ---------------------------------------------------------------------------------------------
// The TIN from points and triangles by index.

namespace {

// Corner merging with tolerance 0 files every corner whose northing and easting lie within this
// bound (the cells and the distances from CornerHash's origin stay finite), so that two such
// corners share a point exactly when their northings and eastings are equal.
constexpr double kFiledCoordinate = 1e300;

// Where a plan position is looked for in a table of `mask` + 1 slots. Equal positions meet
// (-0 is 0).
size_t PlanSlot(double northing, double easting, size_t mask) {
  uint64_t x = std::bit_cast<uint64_t>(northing + 0.0) * 0x9E3779B97F4A7C15ull ^ std::bit_cast<uint64_t>(easting + 0.0);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<size_t>(x ^ (x >> 31)) & mask;
}

// The neighbour across each side of each of the T triangles on P points into `across` (three a
// triangle, side k joining corners k and k + 1; kNone on the boundary), found among the
// triangles at the side's lower point, which are listed in `at` (3T entries). `start` holds
// the number of corners at point p in start[p + 1] (start[0] is 0). False when a side has more
// than two triangles (the pairwise neighbour search's order then decides who pairs with whom);
// `across` is then not filled.
bool NeighboursAcrossSides(const geotin_Triangle *tri, uint32_t T, uint32_t P, std::vector<uint32_t> &start,
                           uint32_t *at, uint32_t *across) {
  // The triangles at each point, in triangle order: at[start[p] .. start[p + 1]).
  for (size_t p = 0; p < P; ++p) start[p + 1] += start[p];
  for (uint32_t t = 0; t < T; ++t)
    for (uint32_t v : tri[t].vertex) at[start[v]++] = t;
  for (size_t p = P; p > 0; --p) start[p] = start[p - 1]; // each start moved to the next point's
  start[0] = 0;

  // Every side is written once, at its lower point.
  std::atomic<bool> plain{true};
  platform::ParallelChunks(P, 4096, [&](size_t begin, size_t end) {
    struct Near {
      uint32_t t, v[3];
    };
    std::vector<Near> near;
    for (uint32_t a = static_cast<uint32_t>(begin); a < end && plain.load(std::memory_order_relaxed); ++a) {
      near.clear();
      for (uint32_t x = start[a]; x < start[a + 1]; ++x) {
        const geotin_Triangle &t = tri[at[x]];
        near.push_back(Near{at[x], {t.vertex[0], t.vertex[1], t.vertex[2]}});
      }
      for (const Near &n : near) {
        const int j = n.v[0] == a ? 0 : n.v[1] == a ? 1 : 2;
        // The two sides at a: side j to corner j + 1, side j + 2 from corner j + 2.
        for (const int s : {j, (j + 2) % 3}) {
          const uint32_t b = n.v[s == j ? (j + 1) % 3 : s];
          if (b < a) continue; // the side's lower point is b
          uint32_t found = kNone, others = 0;
          for (const Near &m : near)
            if (m.t != n.t && (m.v[0] == b || m.v[1] == b || m.v[2] == b)) {
              found = m.t;
              ++others;
            }
          if (others > 1) plain = false;
          across[3 * size_t{n.t} + s] = found;
        }
      }
    }
  });
  return plain;
}

} // namespace

int CGeoTIN::MakeIndexedPointsAndTriangles(const TinMeshSource &mesh, bool *byCorners,
                                           std::vector<uint32_t> *cornersAt, geotin_Error *error) {
  const uint32_t P = mesh.PointCount(), count = mesh.TriangleCount();
  constexpr uint32_t kBatch = 4096;
  std::vector<uint32_t> corners(3 * kBatch);
  // The mesh's points in the order their first corners come; pointOf marks the points met,
  // then holds their points in the TIN.
  std::vector<uint32_t> pointOf, firstUse;
  platform::ReserveLarge(pointOf, P);
  pointOf.assign(P, kNone);
  platform::ReserveLarge(firstUse, std::min<size_t>(P, size_t{3} * count));
  for (uint32_t first = 0; first < count; first += kBatch) {
    const uint32_t n = std::min(kBatch, count - first);
    mesh.Triangles(first, n, corners.data());
    for (uint32_t i = 0; i < 3 * n; ++i) {
      const uint32_t c = corners[i];
      if (c >= P) {
        SetError(error, geotin_ErrorNothingToTriangulate);
        return 0;
      }
      if (pointOf[c] == kNone) {
        pointOf[c] = 0;
        firstUse.push_back(c);
      }
    }
  }

  // A point a plan position, made where the first corner on it comes, as the corner merging of
  // CreateTriangles makes them (the same northing and easting: the same point).
  if (!CreatePointBuffer(static_cast<uint32_t>(firstUse.size()))) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  {
    size_t slots = 16;
    while (slots < 2 * firstUse.size()) slots *= 2;
    std::vector<uint32_t> filed;
    platform::ReserveLarge(filed, slots);
    filed.assign(slots, kNone);
    const size_t mask = slots - 1;
    uint32_t made = 0;
    for (uint32_t p : firstUse) {
      const geo_nee x = mesh.Point(p);
      if (!(std::fabs(x.northing) <= kFiledCoordinate && std::fabs(x.easting) <= kFiledCoordinate)) {
        *byCorners = true;
        return 0;
      }
      size_t slot = PlanSlot(x.northing, x.easting, mask);
      uint32_t q;
      while ((q = filed[slot]) != kNone && !(m_points[q].northing == x.northing && m_points[q].easting == x.easting))
        slot = (slot + 1) & mask;
      if (q == kNone) {
        q = filed[slot] = made++;
        m_points[q] = geotin_Point{x.northing, x.easting, x.elevation, geotin_PointInUse};
      }
      pointOf[p] = q;
    }
    m_numPoints = m_numActivePoints = made;
  }
  std::vector<uint32_t>().swap(firstUse);

  // The triangles on three points, in order, and the corners at each point.
  if (count > UINT32_MAX / 3 || !CreateTriangleBuffer(count)) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  platform::ReserveLarge(*cornersAt, size_t{m_numPoints} + 1);
  cornersAt->assign(size_t{m_numPoints} + 1, 0);
  uint32_t *at = cornersAt->data() + 1;
  uint32_t T = 0;
  for (uint32_t first = 0; first < count; first += kBatch) {
    const uint32_t n = std::min(kBatch, count - first);
    mesh.Triangles(first, n, corners.data());
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v[3] = {pointOf[corners[3 * i]], pointOf[corners[3 * i + 1]], pointOf[corners[3 * i + 2]]};
      if (!geotin_Distinct(v)) continue;
      m_triangles[T++] = geotin_Triangle{{v[0], v[1], v[2]}, {kNone, kNone, kNone}, {0, 0, 0}, 0};
      ++at[v[0]];
      ++at[v[1]];
      ++at[v[2]];
    }
  }
  m_numTriangles = m_numActiveTriangles = T;
  return 1;
}

int CGeoTIN::CreateTrianglesFromCorners(const TinMeshSource &mesh, geotin_Error *error) {
  const uint32_t P = mesh.PointCount(), count = mesh.TriangleCount();
  std::vector<geo_nee> corners;
  try {
    corners.reserve(size_t{3} * count);
    uint32_t c[3];
    for (uint32_t t = 0; t < count; ++t) {
      mesh.Triangles(t, 1, c);
      for (uint32_t p : c) {
        if (p >= P) {
          Reset();
          SetError(error, geotin_ErrorNothingToTriangulate);
          return 0;
        }
        corners.push_back(mesh.Point(p));
      }
    }
  } catch (const std::bad_alloc &) {
    Reset();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  return CreateTriangles(count, corners.data(), nullptr, nullptr, error, 0);
}

int CGeoTIN::CreateIndexedTriangles(const TinMeshSource &mesh, geotin_Error *error) {
  Reset();
  if (mesh.TriangleCount() == 0) return 1;
  bool byCorners = false;
  int made = 0;
  std::vector<uint32_t> cornersAt;
  try {
    made = MakeIndexedPointsAndTriangles(mesh, &byCorners, &cornersAt, error);
  } catch (const std::bad_alloc &) {
    SetError(error, geotin_ErrorNoMemory);
  }
  // Points beyond the bound are merged as the corner list's merging has it.
  if (byCorners) return CreateTrianglesFromCorners(mesh, error);
  if (!made) {
    Reset();
    return 0;
  }
  mesh.Taken();
  DeferPointIndex();
  ReSizePointBuffer(m_numPoints);

  // The edges, linked all at once where every side has at most two triangles and no triangle
  // repeats another; else made as CreateTriangles makes them, from the pairwise neighbour
  // search. A triangle on the same three points as an earlier one is left out (the face is
  // kept once), looked for only where the mesh is not linked at once.
  uint32_t T = m_numTriangles;
  bool ok = true, linked = false;
  // The edge buffer, made for three edges a triangle, lends its memory to the neighbour search
  // first (the triangles at each point, then the neighbour across each side: 24 bytes a
  // triangle of the 60 it has): the edges are made over them once the neighbours are taken.
  if (T && CreateEdgeBuffer(3 * T)) {
    uint32_t *scratch = static_cast<uint32_t *>(m_edgeBuffer->GetData());
    const auto linkAtOnce = [&] {
      return NeighboursAcrossSides(m_triangles, T, m_numPoints, cornersAt, scratch, scratch + size_t{3} * T) &&
             LinkNamedNeighboursAtOnce(scratch + size_t{3} * T) == LinkResult::kLinked;
    };
    try {
      linked = linkAtOnce();
      if (!linked && DropRepeatedTriangles()) {
        // The rest, as if the repeats had not been given: their corners at each point again.
        T = m_numTriangles;
        std::fill(cornersAt.begin(), cornersAt.end(), 0);
        for (uint32_t t = 0; t < T; ++t)
          for (uint32_t v : m_triangles[t].vertex) ++cornersAt[size_t{v} + 1];
        linked = linkAtOnce();
      }
    } catch (const std::bad_alloc &) {
      linked = false;
    }
  }
  std::vector<uint32_t>().swap(cornersAt);
  // Linked at once, the planes, the points in use and the plan area are made too.
  if (!linked && T) {
    for (uint32_t t = 0; t < T; ++t) // they held the neighbours of the linking all at once
      std::fill(std::begin(m_triangles[t].normal), std::end(m_triangles[t].normal), 0.0f);
    std::vector<geotin_TriNeighbours> table;
    ok = AssignNeighboursOfDistinctTriangles(table, {}, nullptr);
    if (!ok) SetError(error, geotin_ErrorNoMemory);
    ok = ok && BuildEdgesFromTable(table.data(), {}, true, error) != 0;
  }
  if (ok) ok = FinishBoundaries(error) != 0;
  MaxMinNEE();
  RebuildTinQuadTree();
  m_modified = 1;
  return ok ? 1 : 0;
}

int CGeoTIN::CreateTINFromSelectedTriangles(CGeoTIN *source) {
  if (!source || source->m_selectedTriangles.empty()) return 0;
  std::vector<geo_nee> corners;
  try {
    corners.reserve(source->m_selectedTriangles.size() * 3);
    for (uint32_t idx : source->m_selectedTriangles) {
      if (idx >= source->m_numTriangles || !source->m_triangles || !source->m_points) continue;
      const geotin_Triangle &t = source->m_triangles[idx];
      if (t.vertex[0] == kNone || t.vertex[0] >= source->m_numPoints || t.vertex[1] >= source->m_numPoints ||
          t.vertex[2] >= source->m_numPoints)
        continue;
      for (uint32_t v : t.vertex) corners.push_back(geotin_Position(source->m_points[v]));
    }
  } catch (const std::bad_alloc &) {
    return 0;
  }
  // Nothing usable among the selected triangles leaves this TIN as it is.
  if (corners.empty()) return 0;
  return CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0.00001, nullptr);
}

namespace {

// Checks the arrays handed to SetBasicTINData and SetTINData: non-negative counts, arrays
// present where a count asks for them, and every corner and segment end a point that exists.
bool ValidIndexArrays(const double *xyz, int pointCount, const int *corners, int triangleCount, const int *segments,
                      int segmentCount) {
  if (pointCount < 0 || triangleCount < 0 || segmentCount < 0) return false;
  if ((pointCount > 0 && !xyz) || (triangleCount > 0 && !corners) || (segmentCount > 0 && !segments)) return false;
  const auto inRange = [pointCount](const int *a, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
      if (a[i] < 0 || a[i] >= pointCount) return false;
    return true;
  };
  return inRange(corners, 3 * static_cast<int64_t>(triangleCount)) &&
         inRange(segments, 2 * static_cast<int64_t>(segmentCount));
}

} // namespace

int CGeoTIN::SetBasicTINData(const double *xyz, int pointCount, const int *corners, int triangleCount,
                             geotin_Error *error) {
  if (!ValidIndexArrays(xyz, pointCount, corners, triangleCount, nullptr, 0)) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  Reset();
  const uint32_t P = static_cast<uint32_t>(pointCount), count = static_cast<uint32_t>(triangleCount);
  if ((count && !ReSizeTriangleBuffer(count)) || (P && !ReSizePointBuffer(P))) {
    Reset();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  for (uint32_t i = 0; i < P; ++i)
    m_points[i] = geotin_Point{xyz[3 * i + 1], xyz[3 * i], xyz[3 * i + 2], geotin_PointInUse};
  m_numPoints = m_numActivePoints = P;
  for (uint32_t t = 0; t < count; ++t) {
    const uint32_t v[3] = {static_cast<uint32_t>(corners[3 * t]), static_cast<uint32_t>(corners[3 * t + 1]),
                           static_cast<uint32_t>(corners[3 * t + 2])};
    if (!geotin_Distinct(v)) continue;
    m_triangles[m_numTriangles++] = geotin_Triangle{{v[0], v[1], v[2]}, {kNone, kNone, kNone}, {0, 0, 0}, 0};
    ++m_numActiveTriangles;
  }
  std::vector<geotin_TriNeighbours> table;
  // The neighbour search over the corners at each point. A triangle may repeat an earlier one
  // on the same three points (*mayRepeat is then set) where a walk meets a triangle that runs
  // its side either way to its third point, or one that runs it the other way with a neighbour
  // there already (which does not happen where each side has at most one triangle each way).
  // Sides left without a neighbour go to m_sidesLeftUnlinked.
  const auto search = [&](bool *mayRepeat) {
    const uint32_t T = m_numTriangles;
    const geotin_Triangle *const tri = m_triangles;
    m_sidesLeftUnlinked.clear();
    // Per point, the list of the triangle corners at it in corner order (head per point, next
    // per corner).
    std::vector<uint32_t> head(P, kNone), next(3 * static_cast<size_t>(T), kNone);
    for (uint32_t c = 3 * T; c-- > 0;) {
      const uint32_t p = tri[c / 3].vertex[c % 3];
      next[c] = head[p];
      head[p] = c;
    }
    table.assign(T, geotin_TriNeighbours{{kNone, kNone, kNone}});
    geotin_TriNeighbours *const nb = table.data();
    bool repeat = false;
    for (uint32_t t = 0; t < T; ++t) {
      const uint32_t *v = tri[t].vertex;
      for (uint32_t k = 0; k < 3; ++k) {
        // Across edge k: stored in the opposite-vertex layout (edge 0 <-> opposite 2, ...).
        uint32_t &across = nb[t].opposite[(k + 2) % 3];
        if (across != kNone) continue; // an earlier triangle took this one
        // The first triangle that runs the side v[k] -> v[k+1] the other way, its corner at
        // v[k] following v[k+1], and has no neighbour across that side yet: as the other
        // builders pair the first two triangles on a side, a side is shared by two at most.
        const uint32_t c = v[k], d = v[(k + 1) % 3], e = v[(k + 2) % 3];
        bool taken = false;
        for (uint32_t q = head[c]; q != kNone; q = next[q]) {
          const uint32_t u = q / 3;
          if (u == t) continue;
          // u's corners before and after its corner r at c: u's side from before to c runs d -> c.
          const uint32_t r = q - 3 * u, *w = tri[u].vertex, before = w[r == 0 ? 2 : r - 1],
                         after = w[r == 2 ? 0 : r + 1];
          if (before != d) {
            if (after == d && before == e) repeat = true; // u runs c -> d too, to t's third point
            continue;
          }
          uint32_t &back = nb[u].opposite[r == 2 ? 0 : r + 1];
          if (back != kNone) {
            taken = repeat = true;
            continue;
          }
          if (after == e) repeat = true; // u's third point is t's
          across = u;
          back = t;
          break;
        }
        if (across == kNone && taken) m_sidesLeftUnlinked.push_back(geotin_TriangleSide{t, k});
      }
    }
    if (mayRepeat) *mayRepeat = repeat;
  };
  try {
    bool mayRepeat = false;
    search(&mayRepeat);
    // A triangle on the same three points as an earlier one is left out (the face is kept once).
    if (mayRepeat && DropRepeatedTriangles()) search(nullptr);
  } catch (const std::bad_alloc &) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  if (!BuildEdgesFromTable(table.data(), {}, false, error)) return 0;
  return FinishBoundaries(error);
}

int CGeoTIN::SetTINData(const double *xyz, int pointCount, const int *corners, int triangleCount,
                        const int *segments, int segmentCount, int (*progress)(void *user, double percent),
                        void *user, geotin_Error *error) {
  if (!ValidIndexArrays(xyz, pointCount, corners, triangleCount, segments, segmentCount)) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  Reset();
  // The callback's answer is not looked at: this builder never stops.
  const auto report = [&](double percent) {
    if (progress) progress(user, percent);
  };
  report(0);
  const uint32_t P = static_cast<uint32_t>(pointCount), count = static_cast<uint32_t>(triangleCount),
                 S = static_cast<uint32_t>(segmentCount);
  if ((S && !ReserveSegments(S)) || (count && !ReSizeTriangleBuffer(count)) || (P && !ReSizePointBuffer(P))) {
    Reset();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  for (uint32_t i = 0; i < P; ++i)
    m_points[i] = geotin_Point{xyz[3 * i + 1], xyz[3 * i], xyz[3 * i + 2], geotin_PointInUse};
  m_numPoints = m_numActivePoints = P;
  DeferPointIndex();
  report(2);
  for (uint32_t t = 0; t < count; ++t) {
    const uint32_t v[3] = {static_cast<uint32_t>(corners[3 * t]), static_cast<uint32_t>(corners[3 * t + 1]),
                           static_cast<uint32_t>(corners[3 * t + 2])};
    if (!geotin_Distinct(v)) continue;
    m_triangles[m_numTriangles++] = geotin_Triangle{{v[0], v[1], v[2]}, {kNone, kNone, kNone}, {0, 0, 0}, 0};
    ++m_numActiveTriangles;
  }
  for (uint32_t s = 0; s < S; ++s)
    m_segments[s] = geotin_LineSegment{static_cast<uint32_t>(segments[2 * s]),
                                       static_cast<uint32_t>(segments[2 * s + 1]), geotin_MarkerFree};
  m_numSegments = S;

  // A triangle on the same three points as an earlier one is left out (the face is kept once).
  std::vector<geotin_TriNeighbours> table;
  const double rootT = std::sqrt(static_cast<double>(m_numTriangles));
  bool ok = AssignNeighboursOfDistinctTriangles(
      table,
      [&](uint32_t i) {
        report(2.0 + 98.0 * std::sqrt(static_cast<double>(i)) / rootT);
        return true;
      },
      nullptr);
  if (!ok) SetError(error, geotin_ErrorNoMemory);
  const uint32_t T = m_numTriangles;
  if (ok)
    ok = BuildEdgesFromTable(table.data(),
                             [&](uint32_t j) {
                               report(85.0 + 10.0 * j / T);
                               return true;
                             },
                             true, error) != 0;
  if (ok) ok = FinishBoundaries(error) != 0;
  MaxMinNEE();
  RebuildTinQuadTree();
  m_modified = 1;
  return ok ? 1 : 0;
}

bool CGeoTIN::AddTriangulatedRegions(CGeoTIN *other) {
  if (!other) return false;
  if (other == this) {
    // Joining a TIN to itself: join a copy, since the arrays move as they grow.
    CGeoTIN copy(*this);
    if (copy.m_numPoints != m_numPoints) return false;
    return AddTriangulatedRegions(&copy);
  }
  const uint32_t P = m_numPoints, E = m_numEdges, T = m_numTriangles, S = m_numSegments;
  const uint64_t newP = uint64_t{P} + other->m_numPoints, newE = uint64_t{E} + other->m_numEdges,
                 newT = uint64_t{T} + other->m_numTriangles, newS = uint64_t{S} + other->m_numSegments;
  if (newP >= kNone || newE >= kNone || newT >= kNone || newS >= kNone) return false;
  if ((other->m_numPoints && !other->m_points) || (other->m_numEdges && !other->m_edges) ||
      (other->m_numTriangles && !other->m_triangles))
    return false;

  // Everything the join needs is had first; on failure the buffers go back to their sizes and
  // the TIN stays as it was, so nothing refers to records that do not exist.
  const auto rollBack = [&] {
    ReSizePointBuffer(P);
    ReSizeEdgeBuffer(E);
    ReSizeTriangleBuffer(T);
    return false;
  };
  if ((newP && !ReSizePointBuffer(static_cast<uint32_t>(newP))) || (newE && !ReSizeEdgeBuffer(static_cast<uint32_t>(newE))) ||
      (newT && !ReSizeTriangleBuffer(static_cast<uint32_t>(newT))) || !ReserveSegments(static_cast<uint32_t>(newS)) ||
      !GrowArray(m_regions, m_regionCapacity, uint64_t{m_numRegions} + other->m_numRegions) ||
      !GrowArray(m_holes, m_holeCapacity, uint64_t{m_numHoles} + other->m_numHoles))
    return rollBack();
  std::vector<TinRing> rings;
  try {
    rings.resize(uint64_t{other->m_numRegions} + other->m_numHoles);
    for (int pass = 0, r = 0; pass < 2; ++pass) {
      const uint32_t n = pass == 0 ? other->m_numRegions : other->m_numHoles;
      const geotin_Polygon *from = pass == 0 ? other->m_regions : other->m_holes;
      for (uint32_t i = 0; i < n; ++i)
        if (!rings[r++].Allocate(from[i].ringSize)) throw std::bad_alloc();
    }
  } catch (const std::bad_alloc &) {
    return rollBack();
  }
  // 1. Points.
  if (other->m_numPoints) std::memcpy(m_points + P, other->m_points, other->m_numPoints * sizeof(geotin_Point));
  m_numPoints = static_cast<uint32_t>(newP);
  // The joined points go into the point index as they are; the index is made anew over all
  // points when it did not cover this TIN or when a joined point lies south or west of the
  // corner it is laid out from (such points would chain up in its south-west nodes).
  const bool pending = m_pendingIndex.pending;
  bool rebuild = !(pending || (m_pointIndex && m_pointIndex->NumberOfPoints() == P)) || P == 0;
  if (!rebuild) {
    const double originE = pending ? m_pendingIndex.rootE : m_pointIndex->RootOriginEasting(),
                 originN = pending ? m_pendingIndex.rootN : m_pointIndex->RootOriginNorthing();
    for (uint32_t i = P; i < m_numPoints && !rebuild; ++i)
      rebuild = m_points[i].easting < originE || m_points[i].northing < originN;
  }
  if (rebuild) {
    DeferPointIndex();
  } else {
    for (uint32_t i = P; i < m_numPoints; ++i)
      if (!IndexNewPoint(i)) break;
  }
  m_numActivePoints += other->m_numActivePoints;
  MaxMinNEE();
  const auto shift = [](uint32_t v, uint32_t by) { return v == kNone ? kNone : v + by; };
  // 2. Edges.
  for (uint32_t i = 0; i < other->m_numEdges; ++i) {
    geotin_Edge e = other->m_edges[i];
    e.firstPoint = shift(e.firstPoint, P);
    e.secondPoint = shift(e.secondPoint, P);
    e.firstTriangle = shift(e.firstTriangle, T);
    e.secondTriangle = shift(e.secondTriangle, T);
    m_edges[E + i] = e;
  }
  m_numEdges = static_cast<uint32_t>(newE);
  // 3. Triangles.
  for (uint32_t i = 0; i < other->m_numTriangles; ++i) {
    geotin_Triangle t = other->m_triangles[i];
    for (int k = 0; k < 3; ++k) {
      t.vertex[k] = shift(t.vertex[k], P);
      t.edge[k] = shift(t.edge[k], E);
    }
    m_triangles[T + i] = t;
  }
  m_numTriangles = static_cast<uint32_t>(newT);
  m_numActiveTriangles += other->m_numActiveTriangles;
  // 4. Segments.
  for (uint32_t i = 0; i < other->m_numSegments; ++i) {
    geotin_LineSegment s = other->m_segments[i];
    s.firstPoint = shift(s.firstPoint, P);
    s.secondPoint = shift(s.secondPoint, P);
    m_segments[S + i] = s;
  }
  m_numSegments = static_cast<uint32_t>(newS);
  // 5. Regions, then holes.
  size_t ring = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool hole = pass == 1;
    const uint32_t n = hole ? other->m_numHoles : other->m_numRegions;
    const geotin_Polygon *from = hole ? other->m_holes : other->m_regions;
    for (uint32_t i = 0; i < n; ++i) {
      TinRing &to = rings[ring++];
      for (uint32_t k = 0; k < from[i].ringSize; ++k) {
        to.Points()[k] = shift(from[i].ringPoints[k], P);
        to.Edges()[k] = shift(from[i].ringEdges[k], E);
      }
      AppendPolygon(hole, from[i].seed, to); // room was made above
    }
  }
  // 6.
  RebuildTinQuadTree();
  m_area += other->m_area;
  SetRebuildFlags();
  m_modified = 1;
  assert(IndicesValid());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Boundaries.

namespace {

// How far off the middle of a boundary side a hole's seed lies, inside the hole.
constexpr double kHoleSeedOffset = 0.00001;

// Twice the plan area inside a ring of positions (positive anticlockwise), from its first.
double TwiceRingArea(const std::vector<geo_nee> &ring) {
  double twice = 0;
  for (size_t k = 0; k < ring.size(); ++k) {
    const geo_nee &o = ring[0], &p = ring[k], &q = ring[(k + 1) % ring.size()];
    twice += (p.easting - o.easting) * (q.northing - o.northing) - (q.easting - o.easting) * (p.northing - o.northing);
  }
  return twice;
}

// Where the walk's holes and the gaps the surface closes in disagree, what BuildHolesAndRegions
// mends: gaps without a hole's seed, holes whose seed lies on the surface.
struct GapMends {
  std::vector<geo_nee> seeds;                         // a hole each, with no ring
  std::vector<std::pair<uint32_t, geo_nee>> moved;    // a hole's seed, moved into a gap it holds
  std::vector<uint32_t> droppedHoles, droppedRegions; // in rising order
};

// The gaps the boundary sides close in that none of the walk's holes has a seed in, and the
// holes whose seed lies in no gap. The walk takes each ring round one piece of surface or one
// hole, so no ring of it goes round a gap that two pieces touching at two corners close in, nor
// round each part of a hole that an island touching its ring at two points divides (the hole's
// seed lies in one part). A hole's ring round a piece of surface whose sides all run along
// those of the surface round it (a crack all round the piece, each side passing corners of the
// triangles beyond) has its seed on the piece. Such rings meet at a point: without a point of
// more than two sides, nothing is looked for. The gaps are the holes of the rings round what is
// not surface; a hole of the walk whose ring goes round the same points has its seed in that
// gap, and any other seed lies in the innermost gap whose ring holds it, or on the surface. A
// hole whose seed lies on the surface takes the seed of a gap inside its ring; where it holds
// none, it goes round surface only, and it is dropped with the rings of the pieces inside it
// when their areas make up its own (as its ring and theirs then cancel). Each new seed lies
// `kHoleSeedOffset` inside its gap. Throws std::bad_alloc when memory runs out.
GapMends MendGaps(const RingWalk &walk, bool surfaceOnLeft, const geotin_Point *points, uint32_t count,
                  const geotin_Polygon *holes, uint32_t numHoles, const geotin_Polygon *regions, uint32_t numRegions) {
  GapMends mends;
  std::vector<uint32_t> ends;
  ends.reserve(2 * walk.size());
  for (size_t s = 0; s < walk.size(); ++s) {
    ends.push_back(walk[s].first);
    ends.push_back(walk[s].second);
  }
  std::sort(ends.begin(), ends.end());
  bool meet = false;
  for (size_t k = 2; k < ends.size() && !meet; ++k) meet = ends[k] == ends[k - 2];
  if (!meet) return mends;

  // The walk's links, each with the surface on its left.
  std::vector<std::pair<uint32_t, uint32_t>> sides(walk.size());
  for (size_t s = 0; s < walk.size(); ++s)
    sides[s] = surfaceOnLeft ? walk[s] : std::pair<uint32_t, uint32_t>{walk[s].second, walk[s].first};
  std::vector<SurfaceRing> gaps = SurfaceRings(sides, points, count, kHoleSeedOffset, false, true);
  gaps.erase(std::remove_if(gaps.begin(), gaps.end(), [](const SurfaceRing &r) { return !r.hole; }), gaps.end());
  const auto key = [](const uint32_t *begin, const uint32_t *end) {
    std::vector<uint32_t> k(begin, end);
    std::sort(k.begin(), k.end());
    return k;
  };
  // The walk's holes by the points of their rings; a gap's ring with the same points is seeded.
  std::vector<std::pair<std::vector<uint32_t>, uint32_t>> walked;
  for (uint32_t h = 0; h < numHoles; ++h)
    if (holes[h].ringPoints) walked.emplace_back(key(holes[h].ringPoints, holes[h].ringPoints + holes[h].ringSize), h);
  std::sort(walked.begin(), walked.end());
  std::vector<char> seeded(gaps.size(), 0), matched(numHoles, 0);
  for (size_t g = 0; g < gaps.size(); ++g) {
    const std::pair<std::vector<uint32_t>, uint32_t> k{
        key(gaps[g].points.data(), gaps[g].points.data() + gaps[g].points.size()), 0};
    const auto at = std::lower_bound(walked.begin(), walked.end(), k);
    if (at != walked.end() && at->first == k.first) {
      seeded[g] = 1;
      matched[at->second] = 1;
    }
  }
  if (std::find(matched.begin(), matched.end(), 0) == matched.end() &&
      std::find(seeded.begin(), seeded.end(), 0) == seeded.end())
    return mends;

  // The gaps' positions, extents and areas, for the seeds of holes whose ring is none of them.
  struct Extent {
    double minN, minE, maxN, maxE, area;
  };
  const auto positionsOf = [&](const uint32_t *ring, size_t n) {
    std::vector<geo_nee> out(n);
    for (size_t k = 0; k < n; ++k) out[k] = geotin_Position(points[ring[k]]);
    return out;
  };
  std::vector<std::vector<geo_nee>> positions(gaps.size());
  std::vector<Extent> extents(gaps.size());
  std::vector<geo_nee> gapSeeds(gaps.size());
  for (size_t g = 0; g < gaps.size(); ++g) {
    positions[g] = positionsOf(gaps[g].points.data(), gaps[g].points.size());
    Extent x{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, std::fabs(TwiceRingArea(positions[g]))};
    for (const geo_nee &p : positions[g]) {
      x.minN = std::min(x.minN, p.northing);
      x.maxN = std::max(x.maxN, p.northing);
      x.minE = std::min(x.minE, p.easting);
      x.maxE = std::max(x.maxE, p.easting);
    }
    extents[g] = x;
    gapSeeds[g] = SurfaceRingSeed(gaps[g], points, kHoleSeedOffset);
  }
  std::vector<uint32_t> onSurface;
  for (uint32_t h = 0; h < numHoles; ++h) {
    if (matched[h]) continue;
    const geo_nee &seed = holes[h].seed;
    size_t innermost = gaps.size();
    for (size_t g = 0; g < gaps.size(); ++g) {
      const Extent &x = extents[g];
      if (seed.northing < x.minN || seed.northing > x.maxN || seed.easting < x.minE || seed.easting > x.maxE) continue;
      if (innermost < gaps.size() && x.area >= extents[innermost].area) continue;
      if (geo_point_in_poly(static_cast<int>(positions[g].size()), positions[g].data(), &seed)) innermost = g;
    }
    if (innermost < gaps.size())
      seeded[innermost] = 1;
    else if (holes[h].ringPoints && holes[h].ringSize > 2)
      onSurface.push_back(h);
  }
  std::vector<char> droppedRegion(numRegions, 0);
  for (uint32_t h : onSurface) {
    const std::vector<geo_nee> ring = positionsOf(holes[h].ringPoints, holes[h].ringSize);
    const int n = static_cast<int>(ring.size());
    size_t inside = gaps.size();
    for (size_t g = 0; g < gaps.size() && inside == gaps.size(); ++g)
      if (geo_point_in_poly(n, ring.data(), &gapSeeds[g])) inside = g;
    if (inside < gaps.size()) {
      mends.moved.emplace_back(h, gapSeeds[inside]);
      seeded[inside] = 1;
      continue;
    }
    const double area = std::fabs(TwiceRingArea(ring));
    double pieces = 0;
    std::vector<uint32_t> within;
    for (uint32_t r = 0; r < numRegions; ++r)
      if (!droppedRegion[r] && regions[r].ringPoints && regions[r].ringSize > 2 &&
          geo_point_in_poly(n, ring.data(), &regions[r].seed)) {
        within.push_back(r);
        pieces += std::fabs(TwiceRingArea(positionsOf(regions[r].ringPoints, regions[r].ringSize)));
      }
    if (within.empty() || !(std::fabs(pieces - area) <= 1e-9 * std::max(1.0, area))) continue;
    mends.droppedHoles.push_back(h);
    for (uint32_t r : within) droppedRegion[r] = 1;
  }
  for (uint32_t r = 0; r < numRegions; ++r)
    if (droppedRegion[r]) mends.droppedRegions.push_back(r);
  for (size_t g = 0; g < gaps.size(); ++g)
    if (!seeded[g]) mends.seeds.push_back(gapSeeds[g]);
  return mends;
}

// How far inside a hole's ring its seed lies at least where the ring leaves room for it.
constexpr double kHoleSeedRoom = 0.002;

// How far inside a hole's ring the mesh generator keeps a seed inside it: the generator takes a
// point closer to a constraint than the separation (1e-10 of the largest coordinate,
// surfaces/MeshConstraints.h) for one on it, so the sides of a hole narrower than that run
// together there, and a seed just inside it lies on the surface, which a triangulation then
// empties from it (at national grid coordinates the separation is some 0.6 mm). A ring leaves
// room for a seed where RingHasSeedRoom (surfaces/SurfaceRings.h) finds it off one of its sides,
// `room` being kHoleSeedRoom or four separations where that is more.
double HoleSeedRoom(double separation) { return std::max(kHoleSeedRoom, 4 * separation); }

} // namespace

double CGeoTIN::TriangleClearance(uint32_t tri, double &needed) const {
  const geotin_Triangle &t = m_triangles[tri];
  const geotin_Point &a = m_points[t.vertex[0]], &b = m_points[t.vertex[1]], &d = m_points[t.vertex[2]];
  const double area2 = std::fabs((b.easting - a.easting) * (d.northing - a.northing) -
                                 (b.northing - a.northing) * (d.easting - a.easting));
  const double longest = std::max({std::hypot(b.northing - a.northing, b.easting - a.easting),
                                   std::hypot(d.northing - b.northing, d.easting - b.easting),
                                   std::hypot(a.northing - d.northing, a.easting - d.easting)});
  needed = 1e-12 * std::max({1.0, std::fabs(a.northing), std::fabs(a.easting)});
  return longest > 0 ? area2 / (3 * longest) : 0.0;
}

bool CGeoTIN::DirectRingSides(const std::vector<uint32_t> &edges, const std::vector<uint32_t> &triangles,
                              std::vector<std::pair<uint32_t, uint32_t>> &links,
                              std::vector<std::pair<double, double>> &directions) const {
  // Each side as a link the way its triangle runs along it, and which way the triangle turns
  // (1 anticlockwise, -1 clockwise).
  const size_t n = edges.size();
  links.clear();
  links.reserve(n);
  std::vector<signed char> turns(n, 0);
  int balance = 0;
  for (size_t s = 0; s < n; ++s) {
    const geotin_Edge &edge = m_edges[edges[s]];
    const uint32_t tri = triangles[s];
    links.emplace_back(edge.firstPoint, edge.secondPoint);
    if (tri == kNone) continue;
    const uint32_t *v = m_triangles[tri].vertex;
    const uint32_t after = v[0] == edge.secondPoint ? v[1] : v[1] == edge.secondPoint ? v[2] : v[0];
    if (after == edge.firstPoint) links[s] = {edge.secondPoint, edge.firstPoint};
    const geotin_Point &a = m_points[v[0]], &b = m_points[v[1]], &c = m_points[v[2]];
    const double area2 = (b.easting - a.easting) * (c.northing - a.northing) -
                         (b.northing - a.northing) * (c.easting - a.easting);
    turns[s] = area2 > 0 ? 1 : area2 < 0 ? -1 : 0;
    balance += turns[s];
  }
  // The links directed so that the surface lies on the same side of each, the side that most
  // of the triangles give: a triangle that turns the other way (a mesh whose triangles do not
  // all run one way round) runs along its side the other way, unless it is too thin to tell
  // which way it turns. Where rings meet at a point, each then goes on with the surface on the
  // same side: a ring that went on along another's side the other way round had surface on both
  // of its sides, and the triangle that told it region or hole could be one outside it (a
  // triangle joined to the rest at two corners only, across a gap: the surface around it was
  // taken for a hole).
  const int mostly = balance < 0 ? -1 : 1;
  for (size_t s = 0; s < n; ++s) {
    double needed = 0;
    if (turns[s] == -mostly && TriangleClearance(triangles[s], needed) > needed)
      std::swap(links[s].first, links[s].second);
  }
  // Each link's run in plan: where more than one leaves a point, the walk takes the one that
  // turns least from the way back towards the surface, so that where rings meet at a point
  // (holes and outlines that touch, a triangle hanging by a corner, a side that passes a
  // corner of the triangles beside it) each ring goes round its own piece of surface,
  // whatever the order of the triangles. Taken by their order in the list instead, a hole's
  // ring could go on round a triangle that hangs at such a point, which then lay in the hole.
  directions.resize(n);
  for (size_t s = 0; s < n; ++s) {
    const geotin_Point &a = m_points[links[s].first], &b = m_points[links[s].second];
    directions[s] = {b.easting - a.easting, b.northing - a.northing};
  }
  return mostly > 0;
}

int CGeoTIN::BuildHolesAndRegions(geotin_Error *error) {
  FreePolygons();
  if (!m_numTriangles || !m_triangles || !m_edges || !m_points) return 1;
  try {
    // The boundary edges in edge order, walked into rings. They are found in chunks of edges
    // side by side (few edges are), then taken in order.
    constexpr size_t kChunk = 65536;
    std::vector<std::vector<uint32_t>> found((m_numEdges + kChunk - 1) / kChunk);
    platform::ParallelChunks(m_numEdges, kChunk, [&](size_t begin, size_t end) {
      for (size_t e = begin; e < end; ++e)
        if ((m_edges[e].flags & geotin_EdgeBoundary) && m_edges[e].firstPoint != m_edges[e].secondPoint)
          found[begin / kChunk].push_back(static_cast<uint32_t>(e));
    });
    const auto inner = [&](uint32_t e) {
      const geotin_Edge &edge = m_edges[e];
      uint32_t tri = edge.firstTriangle;
      if (tri == kNone || (m_triangles[tri].flags & geotin_TriangleDeleted)) tri = edge.secondTriangle;
      return tri == kNone || m_triangles[tri].vertex[0] == kNone ? kNone : tri;
    };
    // Each boundary edge with its triangle, walked as a link the way the triangle runs along it.
    std::vector<uint32_t> boundary, triangles;
    size_t count = 0;
    for (const std::vector<uint32_t> &chunk : found) count += chunk.size();
    boundary.reserve(count);
    triangles.reserve(count);
    for (const std::vector<uint32_t> &chunk : found)
      for (uint32_t e : chunk) {
        const geotin_Edge &edge = m_edges[e];
        boundary.push_back(e);
        triangles.push_back(inner(e));
        m_points[edge.firstPoint].flags |= geotin_PointInUse | geotin_PointOnBoundary;
        m_points[edge.secondPoint].flags |= geotin_PointInUse | geotin_PointOnBoundary;
      }
    const uint32_t B = static_cast<uint32_t>(boundary.size());
    if (B == 0) return 1;
    std::vector<RingWalk::Link> links;
    std::vector<RingWalk::Direction> directions;
    const bool surfaceOnLeft = DirectRingSides(boundary, triangles, links, directions);
    RingWalk walk(std::move(links), true);
    walk.SetDirections(std::move(directions), surfaceOnLeft);
    std::vector<RingWalk::Ring> rings;
    std::vector<uint32_t> ringEdges;
    std::vector<geo_nee> positions;
    // Keeps a ring as a region or a hole (or drops it), `start` the edge the walk started from.
    // The ring is a region when the centroid of the triangle on its first edge lies inside it,
    // else a hole. A triangle without width there (a sliver along collinear boundary points)
    // has its centroid on the ring, where the test can answer either way: then the triangle of
    // the ring's edges whose centroid lies farthest from its sides decides.
    const auto keep = [&](const std::vector<uint32_t> &ringPoints, const std::vector<uint32_t> &ringLinks,
                          uint32_t start) {
      if (ringPoints.size() <= 2) return;
      const auto centroid = [&](uint32_t tri) {
        const geotin_Triangle &t = m_triangles[tri];
        return geo_nee{(m_points[t.vertex[0]].northing + m_points[t.vertex[1]].northing + m_points[t.vertex[2]].northing) / 3,
                       (m_points[t.vertex[0]].easting + m_points[t.vertex[1]].easting + m_points[t.vertex[2]].easting) / 3,
                       0};
      };
      // (The edge the walk started from, or where that is not on the ring, the ring's first.)
      const bool onRing = std::find(ringLinks.begin(), ringLinks.end(), start) != ringLinks.end();
      uint32_t first = onRing ? start : ringLinks.front(), tri = triangles[first];
      if (tri == kNone) return;
      double needed = 0;
      if (!(TriangleClearance(tri, needed) > needed)) {
        double best = -1;
        for (uint32_t link : ringLinks) {
          const uint32_t candidate = triangles[link];
          double unused;
          const double c = candidate == kNone ? -1 : TriangleClearance(candidate, unused);
          if (c > best) {
            best = c;
            first = link;
            tri = candidate;
          }
        }
      }
      const geo_nee c = centroid(tri);
      positions.clear();
      for (uint32_t p : ringPoints) positions.push_back(geotin_Position(m_points[p]));
      const int n = static_cast<int>(ringPoints.size());
      // The point just beyond the middle of a side, away from the centroid of the triangle on
      // it: inside a hole's ring.
      const auto beyond = [&](uint32_t link, const geo_nee &from) {
        const geotin_Edge &F = m_edges[boundary[link]];
        const geo_nee m{(m_points[F.firstPoint].northing + m_points[F.secondPoint].northing) / 2,
                        (m_points[F.firstPoint].easting + m_points[F.secondPoint].easting) / 2, 0};
        geo_nee out = m;
        geo_grid_follow(m, geo_grid_bearing(from, m), kHoleSeedOffset, 0, out);
        return out;
      };
      bool hole = false;
      geo_nee seed = c;
      if (!geo_point_in_poly(n, positions.data(), &c)) {
        seed = beyond(first, c);
        // Where the side lies along a slit of the hole (the ring runs out and back along one
        // line, triangles on both sides of it), that point lies across the slit, outside: a few
        // other sides around the ring are tried, each with its own triangle outside the ring.
        const size_t sides = ringLinks.size(), tries = std::min<size_t>(16, sides);
        bool inside = geo_point_in_poly(n, positions.data(), &seed);
        for (size_t k = 0; !inside && k < tries; ++k) {
          const uint32_t link = ringLinks[k * sides / tries], other = triangles[link];
          double unused;
          if (link == first || other == kNone || !(TriangleClearance(other, unused) > unused)) continue;
          const geo_nee o = centroid(other);
          if (geo_point_in_poly(n, positions.data(), &o)) continue;
          seed = beyond(link, o);
          inside = geo_point_in_poly(n, positions.data(), &seed);
        }
        if (!inside) return;
        hole = true;
      }
      ringEdges.clear();
      for (uint32_t link : ringLinks) ringEdges.push_back(boundary[link]);
      TinRing ring;
      if (!ring.Assign(static_cast<uint32_t>(ringPoints.size()), ringPoints.data(), ringEdges.data()) ||
          !AppendPolygon(hole, seed, ring))
        throw std::bad_alloc();
    };

    for (uint32_t s = 0; s < B; ++s) {
      if (walk.Walked(s)) continue;
      // The rings through this edge, cut where the walk comes back to a point of its own: where
      // rings touch at a point, each is told region or hole by itself. A walk that ends before
      // it comes back (a damaged mesh) makes no ring of the rest.
      rings.clear();
      walk.WalkRings(s, rings);
      for (const RingWalk::Ring &ring : rings) keep(ring.points, ring.links, s);
    }
    // Each gap closed in by the surface that no ring of the walk goes round gets a hole: its
    // seed, and no ring, as its sides are those of the rings round the pieces (whose areas, less
    // the holes', stay the triangles'). A hole whose seed lies on the surface takes a gap's, or
    // goes with the pieces it holds. Else the TIN triangulated again within its own rings would
    // fill the gap, or leave out the piece.
    const GapMends mends =
        MendGaps(walk, surfaceOnLeft, m_points, m_numPoints, m_holes, m_numHoles, m_regions, m_numRegions);
    for (const auto &[h, seed] : mends.moved) m_holes[h].seed = seed;
    for (size_t k = mends.droppedHoles.size(); k-- > 0;) DeleteNthHole(mends.droppedHoles[k]);
    for (size_t k = mends.droppedRegions.size(); k-- > 0;) DeleteNthRegion(mends.droppedRegions[k]);
    for (const geo_nee &seed : mends.seeds)
      if (!AppendPolygon(true, seed)) throw std::bad_alloc();
    // A hole whose ring leaves no room for a seed that the mesh generator keeps inside it (a
    // sliver narrower than the generator tells apart, HoleSeedRoom) is no hole: triangulated
    // again within the rings, its seed would empty the surface round it. It is dropped, and
    // what it held is filled then.
    double largest = 1;
    for (uint32_t k = 0; k < m_numPoints; ++k)
      if (m_points[k].flags & geotin_PointOnBoundary)
        largest = std::max({largest, std::fabs(m_points[k].northing), std::fabs(m_points[k].easting)});
    const double separation = meshconstraints::kRelativeSeparation * largest;
    for (uint32_t h = m_numHoles; h-- > 0;) {
      const geotin_Polygon &hole = m_holes[h];
      if (!hole.ringPoints || hole.ringSize < 3) continue;
      if (!RingHasSeedRoom(hole.ringPoints, hole.ringSize, m_points, HoleSeedRoom(separation))) DeleteNthHole(h);
    }
  } catch (const std::bad_alloc &) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  return 1;
}

int CGeoTIN::BuildHoleAndRegionSegments() {
  uint64_t total = m_numSegments;
  for (uint32_t i = 0; i < m_numHoles; ++i) total += m_holes[i].ringSize;
  for (uint32_t i = 0; i < m_numRegions; ++i) total += m_regions[i].ringSize;
  if (total >= kNone || !ReserveSegments(static_cast<uint32_t>(total))) return 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool hole = pass == 0;
    const uint32_t n = hole ? m_numHoles : m_numRegions;
    const geotin_Polygon *polygons = hole ? m_holes : m_regions;
    const geotin_SegmentMarker marker = hole ? geotin_MarkerHole : geotin_MarkerRegion;
    for (uint32_t i = 0; i < n; ++i) {
      const geotin_Polygon &p = polygons[i];
      for (uint32_t k = 0; k < p.ringSize; ++k)
        m_segments[m_numSegments++] =
            geotin_LineSegment{p.ringPoints[k], p.ringPoints[(k + 1) % p.ringSize], marker};
    }
  }
  return 1;
}

void CGeoTIN::UpdateEdgeMarkers() {
  if (!m_edges || !m_segments) return;
  std::unordered_set<uint64_t> breaklines;
  try {
    for (uint32_t i = 0; i < m_numSegments; ++i)
      if (m_segments[i].marker == geotin_MarkerBreakLine)
        breaklines.insert(EdgeKey(m_segments[i].firstPoint, m_segments[i].secondPoint));
  } catch (const std::bad_alloc &) {
    return;
  }
  if (breaklines.empty()) return;
  for (uint32_t e = 0; e < m_numEdges; ++e)
    if (breaklines.count(EdgeKey(m_edges[e].firstPoint, m_edges[e].secondPoint)))
      m_edges[e].flags |= geotin_EdgeBreakLine;
}

int CGeoTIN::CreateHolesAndRegions() {
  FreePolygons();
  if (!m_numSegments || !m_segments || !m_points) return 1;
  try {
    // The ring segments, walked into rings round what is not surface and each told region or
    // hole by the way it runs round: not by the segments' markers, as the rings of the walk
    // need not be those the segments were written from (where a hole touches the outline at
    // two points, the rings round the surface join hole and outline segments; a hole and an
    // outline given either way round). Every gap the surface closes in gets a hole and its seed.
    std::vector<std::pair<uint32_t, uint32_t>> sides;
    for (uint32_t i = 0; i < m_numSegments; ++i) {
      const geotin_LineSegment &s = m_segments[i];
      if (s.marker == geotin_MarkerHole || s.marker == geotin_MarkerRegion) sides.emplace_back(s.firstPoint, s.secondPoint);
    }
    for (const SurfaceRing &ring : SurfaceRings(sides, m_points, m_numPoints, 0.001))
      if (!AppendPolygon(ring.hole, SurfaceRingSeed(ring, m_points, 0.001))) return 0;
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return 1;
}
