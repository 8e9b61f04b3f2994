// A TIN's constrained Delaunay triangulation with points inserted one at a time (Lawson's
// flips), for the judging of a road's TIN.
#include "roads/RoadTinMesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/MeshConstraints.h"

namespace {

// Positive where d lies inside the circle through a, b and c (counterclockwise), in
// coordinates relative to d (positions far from the origin lose little to the differences).
double InCircle(const geo_nee &a, const geo_nee &b, const geo_nee &c, const geo_nee &d) {
  const double ax = a.easting - d.easting, ay = a.northing - d.northing;
  const double bx = b.easting - d.easting, by = b.northing - d.northing;
  const double cx = c.easting - d.easting, cy = c.northing - d.northing;
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  return ax * (by * c2 - b2 * cy) - ay * (bx * c2 - b2 * cx) + a2 * (bx * cy - by * cx);
}

uint64_t SideKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (uint64_t{a} << 32) | b;
}

// The most flips one insertion may take before it is given up (a mesh of n points needs
// fewer than n on average; a run beyond this is arithmetic going round in circles).
constexpr int kMostFlips = 100000;

} // namespace

bool RoadTinMesh::Load(const CGeoTIN &tin) {
  m_points.clear();
  m_corners.clear();
  m_across.clear();
  m_fixed.clear();
  m_changed.clear();
  m_insertions = 0;
  const uint32_t P = tin.NumberOfPoints(), T = tin.NumberOfTriangles();
  std::unordered_set<uint64_t> lines;
  for (uint32_t s = 0; s < tin.NumberOfLineSegments(); ++s) {
    const geotin_LineSegment &seg = *tin.NthSegment(s);
    if (seg.marker == geotin_MarkerBreakLine) lines.insert(SideKey(seg.firstPoint, seg.secondPoint));
  }
  m_points.reserve(P + P / 4);
  double largest = 1;
  for (uint32_t i = 0; i < P; ++i) {
    m_points.push_back(geotin_Position(*tin.NthPoint(i)));
    largest = std::max({largest, std::fabs(m_points.back().northing), std::fabs(m_points.back().easting)});
  }
  m_separation = meshconstraints::kRelativeSeparation * largest;
  m_corners.resize(T);
  m_across.resize(T);
  m_fixed.assign(T, 0);
  m_changed.assign(T, 0);
  const uint32_t E = tin.NumberOfEdges();
  for (uint32_t t = 0; t < T; ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    bool sound = tri.vertex[0] != geo_no_index && !(tri.flags & geotin_TriangleDeleted);
    for (int k = 0; k < 3 && sound; ++k) {
      sound = tri.vertex[k] < P && tri.edge[k] < E;
      if (!sound) break;
      m_corners[t].v[k] = tri.vertex[k];
      const geotin_Edge &e = *tin.NthEdge(tri.edge[k]);
      const uint32_t other = e.firstTriangle == t ? e.secondTriangle : e.firstTriangle;
      m_across[t].v[k] = other < T ? other : kNone;
      if (lines.count(SideKey(tri.vertex[k], tri.vertex[(k + 1) % 3]))) m_fixed[t] |= uint8_t(1u << k);
    }
    if (!sound) {
      *this = RoadTinMesh{};
      return false;
    }
  }
  return true;
}

uint32_t RoadTinMesh::Locate(const geo_nee &p, uint32_t from) const {
  uint32_t t = from;
  const size_t most = 4 * m_corners.size() + 16;
  for (size_t step = 0; t < m_corners.size() && step < most; ++step) {
    const uint32_t *c = m_corners[t].v;
    uint32_t next = t;
    // The side looked at first turns with each step, so that the walk does not circle.
    for (int j = 0; j < 3 && next == t; ++j) {
      const int k = static_cast<int>((step + j) % 3);
      if (geo_plan_turn(m_points[c[k]], m_points[c[(k + 1) % 3]], p) < 0) next = m_across[t].v[k];
    }
    if (next == t) return t;
    t = next;
  }
  return kNone;
}

void RoadTinMesh::Relink(uint32_t u, uint32_t was, uint32_t now) {
  if (u == kNone) return;
  for (uint32_t &a : m_across[u].v)
    if (a == was) a = now;
}

uint32_t RoadTinMesh::Holder(const geo_nee &p, uint32_t hint) const {
  const uint32_t t = Locate(p, hint < m_corners.size() ? hint : 0);
  if (t == kNone) return kNone;
  const uint32_t a = m_corners[t].v[0], b = m_corners[t].v[1], c = m_corners[t].v[2];
  if (!(geo_plan_turn(m_points[a], m_points[b], p) > 0) || !(geo_plan_turn(m_points[b], m_points[c], p) > 0) ||
      !(geo_plan_turn(m_points[c], m_points[a], p) > 0))
    return kNone; // on an edge (or a corner)
  // A point closer to a breakline than the separation that the TIN's triangulation keeps
  // between its points and breaklines would split the breakline there (MeshConstraints.h).
  for (int k = 0; k < 3; ++k) {
    if (!((m_fixed[t] >> k) & 1u)) continue;
    const geo_nee &x = m_points[m_corners[t].v[k]], &y = m_points[m_corners[t].v[(k + 1) % 3]];
    if (std::fabs(geo_plan_turn(x, y, p)) < m_separation * std::hypot(y.northing - x.northing, y.easting - x.easting))
      return kNone;
  }
  return t;
}

bool RoadTinMesh::Insert(const geo_nee &p, uint32_t hint) {
  const uint32_t t = Holder(p, hint);
  if (t == kNone) return false;
  const uint32_t a = m_corners[t].v[0], b = m_corners[t].v[1], c = m_corners[t].v[2];
  const uint32_t n = static_cast<uint32_t>(m_points.size());
  m_points.push_back(p);
  // t becomes (a, b, p), two new triangles (b, c, p) and (c, a, p): each has p as its third
  // corner, and its side 0 is the old triangle's side.
  const uint32_t t1 = static_cast<uint32_t>(m_corners.size()), t2 = t1 + 1;
  const Corners3 across = m_across[t];
  const uint8_t fixed = m_fixed[t];
  m_corners.push_back({{b, c, n}});
  m_corners.push_back({{c, a, n}});
  m_across.push_back({{across.v[1], t2, t}});
  m_across.push_back({{across.v[2], t, t1}});
  m_fixed.push_back(uint8_t((fixed >> 1) & 1u));
  m_fixed.push_back(uint8_t((fixed >> 2) & 1u));
  const uint32_t by = ++m_insertions;
  m_changed.push_back(by);
  m_changed.push_back(by);
  m_corners[t] = {{a, b, n}};
  m_across[t] = {{across.v[0], t1, t2}};
  m_fixed[t] = uint8_t(fixed & 1u);
  m_changed[t] = by;
  Relink(across.v[1], t, t1);
  Relink(across.v[2], t, t2);
  // Lawson's flips: each triangle (x, y, p) on the stack whose neighbour across (x, y) holds
  // a corner inside its circle, and whose side (x, y) is no breakline, turns that side.
  std::vector<uint32_t> stack = {t, t1, t2};
  int flips = 0;
  while (!stack.empty()) {
    const uint32_t s = stack.back();
    stack.pop_back();
    const uint32_t u = m_across[s].v[0];
    if (u == kNone || (m_fixed[s] & 1u)) continue;
    const uint32_t x = m_corners[s].v[0], y = m_corners[s].v[1];
    int j = 0;
    while (j < 3 && !(m_corners[u].v[j] == y && m_corners[u].v[(j + 1) % 3] == x)) ++j;
    if (j == 3) return false; // the links do not agree
    const uint32_t d = m_corners[u].v[(j + 2) % 3];
    // (A side is turned only where both triangles it makes run counterclockwise: the
    // generator's mesh may hold triangles whose corners lie on one line in floating point.)
    if (!(InCircle(m_points[x], m_points[y], m_points[n], m_points[d]) > 0) ||
        !(geo_plan_turn(m_points[x], m_points[d], m_points[n]) > 0) ||
        !(geo_plan_turn(m_points[d], m_points[y], m_points[n]) > 0))
      continue;
    if (++flips > kMostFlips) return false;
    // s = (x, y, p) and u = (y, x, d) become s = (x, d, p) and u = (d, y, p).
    const uint32_t sYP = m_across[s].v[1], sPX = m_across[s].v[2];
    const uint32_t uXD = m_across[u].v[(j + 1) % 3], uDY = m_across[u].v[(j + 2) % 3];
    const uint8_t fYP = (m_fixed[s] >> 1) & 1u, fPX = (m_fixed[s] >> 2) & 1u;
    const uint8_t fXD = (m_fixed[u] >> ((j + 1) % 3)) & 1u, fDY = (m_fixed[u] >> ((j + 2) % 3)) & 1u;
    m_corners[s] = {{x, d, n}};
    m_across[s] = {{uXD, u, sPX}};
    m_fixed[s] = uint8_t(fXD | (fPX << 2));
    m_corners[u] = {{d, y, n}};
    m_across[u] = {{uDY, sYP, s}};
    m_fixed[u] = uint8_t(fDY | (fYP << 1));
    m_changed[s] = m_changed[u] = by;
    Relink(uXD, u, s);
    Relink(sYP, s, u);
    stack.push_back(s);
    stack.push_back(u);
  }
  return true;
}

bool RoadTinMesh::Store(CGeoTIN &tin) const {
  const size_t T = m_corners.size();
  if (tin.NumberOfPoints() != m_points.size() || T > 0x7FFFFFFF / 3) return false;
  std::vector<int> corners(3 * T), neighbours(3 * T);
  std::vector<uint32_t> lines;
  for (size_t t = 0; t < T; ++t)
    for (int k = 0; k < 3; ++k) {
      corners[3 * t + k] = static_cast<int>(m_corners[t].v[k]);
      // (The generator's neighbour k lies opposite corner k: across side k + 1.)
      const uint32_t across = m_across[t].v[(k + 1) % 3];
      neighbours[3 * t + k] = across == kNone ? -1 : static_cast<int>(across);
      if ((m_fixed[t] >> k) & 1u && (m_across[t].v[k] == kNone || m_across[t].v[k] > t)) {
        lines.push_back(m_corners[t].v[k]);
        lines.push_back(m_corners[t].v[(k + 1) % 3]);
      }
    }
  geotin_Error error = geotin_ErrorNone;
  return tin.SetTriangulation(static_cast<uint32_t>(T), corners.data(), neighbours.data(), lines.data(),
                              static_cast<uint32_t>(lines.size() / 2), &error) != 0;
}
