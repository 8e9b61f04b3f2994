#include "surfaces/CGeoTINIterator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr uint32_t kNone = geo_no_index;
constexpr double kMinNormalZ = 0.00001;

// Whether a triangle's plane can give elevations. Its normal is the cross product of two sides,
// as long as twice the triangle's area: a plane whose elevation component is at most 1e-5 is too
// steep to give one. A triangle smaller than about half a square metre is judged by the
// direction of its normal instead (the same 1e-5 of its length), so that a small level piece
// (a few square millimetres beside a kerb or a cut) has its elevation, while a small upright
// one still has none; every triangle judged usable by the length alone stays usable.
bool PlaneGivesElevations(const float normal[3]) {
  const double A = normal[0], B = normal[1], C = std::fabs(normal[2]);
  if (C > kMinNormalZ) return true;
  const double length = std::sqrt(A * A + B * B + C * C);
  return length < 1 && C > kMinNormalZ * length;
}
constexpr uint32_t kEndOfLine = 0x10000000; // user value of a section's end point
constexpr uint32_t kExtensionPoint = 0x10000; // user value of a grade-extension point

// The turn (geo_plan_turn) reckoned from the lesser end of the side (by easting, then northing),
// so that the two triangles on a side agree exactly on which side of it a position lies, however
// near: Side(a, b, c) == -Side(b, a, c).
double Side(const geo_nee &a, const geo_nee &b, const geo_nee &c) {
  const bool swap = b.easting < a.easting || (b.easting == a.easting && b.northing < a.northing);
  return swap ? -geo_plan_turn(b, a, c) : geo_plan_turn(a, b, c);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction.

CGeoTINIterator::CGeoTINIterator() = default;

CGeoTINIterator::CGeoTINIterator(CGeoTIN *tin, double additionalOffset) : m_offset(additionalOffset) { Set(tin); }

CGeoTINIterator::CGeoTINIterator(const CGeoTINIterator &other)
    : m_tin(other.m_tin), m_offset(other.m_offset), m_current(other.m_current), m_lastPoint(other.m_lastPoint),
      m_extendGrade(other.m_extendGrade), m_isolatedOnly(other.m_isolatedOnly), m_token(other.m_token) {}

CGeoTINIterator &CGeoTINIterator::operator=(const CGeoTINIterator &other) {
  if (this == &other) return *this;
  FreeIntercepts();
  delete m_gradeExtension;
  m_gradeExtension = nullptr;
  m_tin = other.m_tin;
  m_offset = other.m_offset;
  m_current = other.m_current;
  m_lastPoint = other.m_lastPoint;
  m_extendGrade = other.m_extendGrade;
  m_isolatedOnly = other.m_isolatedOnly;
  m_token = other.m_token;
  return *this;
}

CGeoTINIterator::~CGeoTINIterator() {
  FreeIntercepts();
  delete m_gradeExtension;
}

void CGeoTINIterator::FreeIntercepts() {
  std::free(m_intercepts);
  m_intercepts = nullptr;
  m_numIntercepts = m_interceptCapacity = 0;
}

bool CGeoTINIterator::AppendIntercept(const PolygonIntercept &intercept) {
  if (m_numIntercepts == m_interceptCapacity) {
    const uint32_t capacity = m_interceptCapacity ? m_interceptCapacity * 2 : 16;
    if (capacity < m_interceptCapacity || capacity > UINT32_MAX / sizeof(PolygonIntercept)) return false;
    void *p = std::realloc(m_intercepts, capacity * sizeof(PolygonIntercept));
    if (!p) return false;
    m_intercepts = static_cast<PolygonIntercept *>(p);
    m_interceptCapacity = capacity;
  }
  m_intercepts[m_numIntercepts++] = intercept;
  return true;
}

void CGeoTINIterator::Set(CGeoTIN *tin) {
  m_tin = tin;
  m_current = kNone;
  FreeIntercepts();
  if (!tin) return;
  m_token = tin->GetIteratorSessionToken();
  m_lastPoint.SetGrid(0, 0, 0);
  for (uint32_t t = 0; t < tin->NumberOfTriangles(); ++t) {
    if (tin->NthTriangle(t)->vertex[0] == kNone) continue;
    StartAt(t);
    return;
  }
}

void CGeoTINIterator::StartAt(uint32_t t) {
  m_current = t;
  m_lastPoint.SetGrid(Centroid(t));
}

geo_nee CGeoTINIterator::Centroid(uint32_t t) const {
  geo_nee c{0, 0, 0};
  for (uint32_t v : m_tin->NthTriangle(t)->vertex) {
    const geotin_Point *p = m_tin->NthPoint(v);
    c.northing += p->northing / 3;
    c.easting += p->easting / 3;
    c.elevation += p->elevation / 3;
  }
  return c;
}

inline void CGeoTINIterator::ValidateState() {
  if (!m_tin || m_tin->GetIteratorSessionToken() == m_token) return;
  // The storage has changed: the walk starts again at the first valid triangle (from its
  // centroid, so that the walk line begins inside the start triangle).
  m_token = m_tin->GetIteratorSessionToken();
  const uint32_t token = m_token;
  Set(m_tin);
  m_token = token;
}

// ---------------------------------------------------------------------------------------------
// Triangles.

inline bool CGeoTINIterator::Usable(uint32_t t) const {
  if (!m_tin || t >= m_tin->NumberOfTriangles()) return false;
  const geotin_Triangle *tri = m_tin->NthTriangle(t);
  if (tri->vertex[0] == kNone) return false;
  if (m_isolatedOnly && !(tri->flags & geotin_TriangleIsolated)) return false;
  return PlaneGivesElevations(tri->normal);
}

bool CGeoTINIterator::Contains(uint32_t t, const geo_nee &p, double tolerance) const {
  const geotin_Triangle *tri = m_tin->NthTriangle(t);
  const geo_nee a = geotin_Position(*m_tin->NthPoint(tri->vertex[0])),
                b = geotin_Position(*m_tin->NthPoint(tri->vertex[1])),
                c = geotin_Position(*m_tin->NthPoint(tri->vertex[2]));
  if (tolerance > 0) {
    const geo_nee ring[3] = {a, b, c};
    return geo_point_in_poly_2(3, ring, &p, tolerance) != 0;
  }
  // Inside or on the boundary (vertices and sides included), in either orientation. (A position a
  // hair off a side is held by one of the two triangles on it at least.)
  const double d1 = Side(a, b, p), d2 = Side(b, c, p), d3 = Side(c, a, p);
  const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

bool CGeoTINIterator::StrictlyInside(uint32_t t, const geo_nee &p) const {
  const geotin_Triangle *tri = m_tin->NthTriangle(t);
  const geo_nee a = geotin_Position(*m_tin->NthPoint(tri->vertex[0])),
                b = geotin_Position(*m_tin->NthPoint(tri->vertex[1])),
                c = geotin_Position(*m_tin->NthPoint(tri->vertex[2]));
  const double d1 = geo_plan_turn(a, b, p), d2 = geo_plan_turn(b, c, p), d3 = geo_plan_turn(c, a, p);
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

inline double CGeoTINIterator::PlaneElevation(uint32_t t, double northing, double easting) const {
  const geotin_Triangle *tri = m_tin->NthTriangle(t);
  const double A = tri->normal[0], B = tri->normal[1], C = tri->normal[2];
  if (!PlaneGivesElevations(tri->normal)) return geo_null;
  const geotin_Point *p0 = m_tin->NthPoint(tri->vertex[0]);
  // The plane through vertex 0: A.E + B.N + C.Z + D = 0 with D = -(A.E0 + B.N0 + C.(Z0 + h)),
  // evaluated relative to vertex 0 so that large coordinates lose no digits.
  return p0->elevation + m_offset - (A * (easting - p0->easting) + B * (northing - p0->northing)) / C;
}

uint32_t CGeoTINIterator::Walk(uint32_t t, const geo_nee &from, const geo_nee &p, bool *strictly,
                               uint32_t *exit, uint64_t *steps) const {
  const uint32_t T = m_tin->NumberOfTriangles();
  if (exit) *exit = kNone;
  uint64_t step = 0;
  uint32_t previous = kNone;
  // The walk is bounded: degenerate geometry (a walk line through a vertex or along an edge)
  // could otherwise go round for ever.
  for (const uint64_t limit = uint64_t{T} + 8; t != kNone && step < limit; ++step) {
    const geotin_Triangle *tri = m_tin->NthTriangle(t);
    if (tri->vertex[0] == kNone) break;
    // The edges are fetched while the containment test runs: a step that leaves the triangle
    // reads one of them next.
    for (uint32_t e : tri->edge)
      if (e != kNone) __builtin_prefetch(m_tin->NthEdge(e));
    // One containment test a step: the three orientations decide both "holds p" (as Contains
    // with no tolerance) and "strictly inside" (as StrictlyInside).
    if (Usable(t)) {
      const geotin_Point &A = *m_tin->NthPoint(tri->vertex[0]), &B = *m_tin->NthPoint(tri->vertex[1]),
                         &C = *m_tin->NthPoint(tri->vertex[2]);
      const geo_nee a = geotin_Position(A), b = geotin_Position(B), c = geotin_Position(C);
      const double d1 = geo_plan_turn(a, b, p), d2 = geo_plan_turn(b, c, p), d3 = geo_plan_turn(c, a, p);
      const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
      if (!(negative && positive)) {
        if (strictly) *strictly = (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
        if (steps) *steps = step + 1;
        return t;
      }
    }
    uint32_t next = kNone;
    for (uint32_t e : tri->edge) {
      if (e == previous || e == kNone) continue;
      const geotin_Edge *edge = m_tin->NthEdge(e);
      if (!geo_lines_cross(from, p, geotin_Position(*m_tin->NthPoint(edge->firstPoint)),
                           geotin_Position(*m_tin->NthPoint(edge->secondPoint))))
        continue;
      next = edge->firstTriangle == t ? edge->secondTriangle : edge->firstTriangle;
      previous = e;
      break;
    }
    if (next == kNone && previous != kNone && exit && Usable(t)) *exit = t;
    if (next == kNone || next >= T) break;
    t = next;
  }
  if (steps) *steps = step + 1;
  return kNone;
}

uint32_t CGeoTINIterator::WalkTo(const geo_nee &p, bool &jumped, bool &strictly, uint32_t *exit) {
  ValidateState();
  jumped = strictly = false;
  const uint32_t T = m_tin->NumberOfTriangles();
  const uint32_t current = m_current < T ? m_current : kNone;
  const geo_nee from = m_lastPoint.Grid();
  TinQuadTree *index = m_tin->GetTinQuadTree();
  // A jump further than a few cells of the index's start grid walks from a triangle near the
  // position (from its centroid); a shorter step walks from the current triangle.
  const double dN = p.northing - from.northing, dE = p.easting - from.easting;
  // Until the start grid is made, a walk starts from the current triangle, and the steps of the
  // long ones count towards making the grid; a long one starts from the triangle's centroid (a
  // walk line from the last position, when that lies on a side, may leave the triangle through
  // no side). Where the walk finds no triangle, the code below makes the grid and answers as
  // it always does. Where it finds one, the answer is the one the grid would give: a short step
  // walks as below; the triangle strictly inside which p lies is the only one; and where a long
  // walk finds p on a side, it reports a jump: Evaluating then answers from the walk from the
  // last position, as it does after a jump from the grid.
  if (double expected = 0; current != kNone && index && index->SparingStartGrid(expected)) {
    const bool far = dN * dN + dE * dE > 16 * expected * expected;
    uint64_t steps = 0;
    const uint32_t t = far ? Walk(current, Centroid(current), p, &strictly, exit, &steps)
                           : Walk(current, from, p, &strictly, exit);
    if (far) index->SpentWalkSteps(steps);
    if (t != kNone) {
      jumped = far && !strictly;
      return t;
    }
    strictly = false;
  }
  const double grid = index ? index->StartCellSize() : 0;
  if (current == kNone || dN * dN + dE * dE > 16 * grid * grid) {
    double cell = 0;
    const uint32_t start = index ? index->StartTriangle(p.easting, p.northing, cell) : kNone;
    if (start < T && start != current && (current == kNone || dN * dN + dE * dE > 16 * cell * cell)) {
      if (m_tin->NthTriangle(start)->vertex[0] != kNone) {
        jumped = true;
        return Walk(start, Centroid(start), p, &strictly, exit);
      }
    }
  }
  return Walk(current, from, p, &strictly, exit);
}

uint32_t CGeoTINIterator::Locate(const geo_nee &p) {
  ValidateState();
  const uint32_t T = m_tin->NumberOfTriangles();
  if (const uint32_t t = Walk(m_current < T ? m_current : kNone, m_lastPoint.Grid(), p); t != kNone) return t;
  return SearchIndex(p);
}

uint32_t CGeoTINIterator::SearchIndex(const geo_nee &p) {
  // The index, over a 2 m square around the position: the first triangle that holds it and
  // can be evaluated (one that cannot is never taken, so the search always ends).
  // Where memory runs out making the index or gathering its lists, every triangle in turn.
  TinQuadTree *index = m_tin->GetTinQuadTree();
  if (!index) return kNone;
  TinQuadTree::Selection selection(*index);
  if (selection.Select(TinQuadTree::Rect{p.easting - 1, p.northing + 1, p.easting + 1, p.northing - 1})) {
    if (const auto *lists = selection.GetSelectedTriangles())
      for (const TinQuadTree::IndexList *list : *lists)
        for (uint32_t c : *list)
          if (Usable(c) && Contains(c, p, 0)) return c;
    return kNone;
  }
  for (uint32_t c = 0; c < m_tin->NumberOfTriangles(); ++c)
    if (Usable(c) && !(m_tin->NthTriangle(c)->flags & geotin_TriangleDeleted) && Contains(c, p, 0)) return c;
  return kNone;
}

void CGeoTINIterator::UpdateGradeExtension() {
  CGeoTIN *extension = m_tin ? m_tin->m_gradeExtension : nullptr;
  if (extension && m_extendGrade) {
    if (m_gradeExtension && (m_gradeExtension->m_tin != extension || m_gradeExtension->m_offset != m_offset)) {
      delete m_gradeExtension;
      m_gradeExtension = nullptr;
    }
    if (!m_gradeExtension) m_gradeExtension = new (std::nothrow) CGeoTINIterator(extension, m_offset);
  } else {
    delete m_gradeExtension;
    m_gradeExtension = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Evaluation.

uint32_t CGeoTINIterator::Evaluating(const geo_nee &p, bool &extension) {
  extension = false;
  const bool outside = p.northing < m_tin->MinNorthing() || p.northing > m_tin->MaxNorthing() ||
                       p.easting < m_tin->MinEasting() || p.easting > m_tin->MaxEasting();
  if (outside && !m_extendGrade) return kNone;
  bool inRegion;
  uint32_t t = kNone;
  const CGeoTIN *isolated = m_tin->m_isolatedRegion;
  if (m_isolatedOnly && isolated) {
    // The isolated region's rings name this TIN's points.
    inRegion = isolated->InTriangulatedRegion(
                   p, isolated->NumberOfPoints() <= m_tin->NumberOfPoints() ? m_tin->NthPoint(0) : nullptr) != 0;
    if (inRegion && !outside) t = Locate(p);
  } else {
    // The triangle first: a position strictly inside one lies on the triangulated area. The
    // rings are tested only for a position on a triangle's side or on no triangle found by
    // the walk; where they hold it, the triangle is the one the walk from the current
    // triangle and then the index find (a jump's walk may have ended in another triangle on
    // the same side).
    bool jumped = false, strictly = false;
    uint32_t exit = kNone;
    if (!outside) t = WalkTo(p, jumped, strictly, &exit);
    // A deleted triangle holds no part of the triangulated area once the rings are rebuilt
    // after its deletion: a position inside one is left to the rings (the walk itself does not
    // look at the flag).
    strictly = strictly && t != kNone && !(m_tin->NthTriangle(t)->flags & geotin_TriangleDeleted);
    inRegion = strictly || m_tin->InTriangulatedRegion(p, nullptr) != 0;
    if (inRegion && !outside && !strictly) t = jumped ? Locate(p) : t != kNone ? t : SearchIndex(p);
    // Off the surface, the next walk starts where this one left the TIN: a track along the
    // outside of the surface then walks a triangle or two a step instead of jumping in from
    // the start grid each time.
    if (!inRegion && exit != kNone) StartAt(exit);
  }
  UpdateGradeExtension();
  if (!inRegion || outside) {
    extension = true;
    return kNone;
  }
  return t;
}

void CGeoTINIterator::FastIntersection(CGeoPoint &point, double azimuth, CGeoPoint &result, double &slopeAlong,
                                       double &slopeAcross) {
  slopeAlong = slopeAcross = geo_null;
  result = point;
  result.SetGrid(geo_null, geo_null, geo_null);
  const geo_nee p = point.Grid();
  if (geo_is_null(p.northing) || geo_is_null(p.easting) || geo_is_null(p.elevation)) return;
  if (!m_tin || m_tin->NumberOfTriangles() == 0) return;
  bool extension = false;
  const uint32_t t = Evaluating(p, extension);
  if (extension) {
    if (m_extendGrade && m_gradeExtension)
      m_gradeExtension->FastIntersection(point, azimuth, result, slopeAlong, slopeAcross);
    return;
  }
  if (t == kNone) return;
  const double z = PlaneElevation(t, p.northing, p.easting);
  if (geo_is_null(z)) return;
  result.SetGrid(p.northing, p.easting, z);
  if (!geo_is_null(azimuth)) {
    const double z1 = PlaneElevation(t, p.northing + std::cos(azimuth), p.easting + std::sin(azimuth));
    const double z2 =
        PlaneElevation(t, p.northing + std::cos(azimuth + geo_pi / 2), p.easting + std::sin(azimuth + geo_pi / 2));
    slopeAlong = std::atan(z1 - z);
    slopeAcross = std::atan(z2 - z);
  }
  m_current = t;
  m_lastPoint.SetGrid(p);
}

double CGeoTINIterator::Elevation(CGeoPoint &point, uint32_t *triangle) {
  // FastIntersection without an azimuth, without making the result point.
  double z = geo_null;
  const geo_nee p = point.Grid();
  if (!geo_is_null(p.northing) && !geo_is_null(p.easting) && !geo_is_null(p.elevation) && m_tin &&
      m_tin->NumberOfTriangles() != 0) {
    bool extension = false;
    const uint32_t t = Evaluating(p, extension);
    if (extension) {
      if (m_extendGrade && m_gradeExtension) z = m_gradeExtension->Elevation(point);
    } else if (t != kNone) {
      z = PlaneElevation(t, p.northing, p.easting);
      if (!geo_is_null(z)) {
        m_current = t;
        m_lastPoint.SetGrid(p);
      }
    }
  }
  if (triangle) *triangle = geo_is_null(z) ? kNone : m_current;
  return z;
}

double CGeoTINIterator::RobustElevation(CGeoPoint &point) {
  const double z = Elevation(point);
  if (!geo_is_null(z) || !m_tin) return z;
  const geo_nee p = point.Grid();
  if (geo_is_null(p.northing) || geo_is_null(p.easting) || geo_is_null(p.elevation)) return geo_null;
  const uint32_t vertex = m_tin->FindPointInUseSparingly(p, 1e-8);
  if (vertex != kNone) return m_tin->NthPoint(vertex)->elevation;
  const uint32_t e = m_tin->ClosestBdyWithinTolerance(point, 1e-8);
  if (e == kNone) return geo_null;
  const geotin_Edge *edge = m_tin->NthEdge(e);
  const uint32_t t = edge->firstTriangle != kNone ? edge->firstTriangle : edge->secondTriangle;
  if (t < m_tin->NumberOfTriangles() && m_tin->NthTriangle(t)->vertex[0] != kNone) StartAt(t);
  CGeoLine line(geotin_Position(*m_tin->NthPoint(edge->firstPoint)),
                geotin_Position(*m_tin->NthPoint(edge->secondPoint)));
  const double s = line.GridStation(point);
  if (s < 0) return m_tin->NthPoint(edge->firstPoint)->elevation;
  if (s > line.GridHDistance()) return m_tin->NthPoint(edge->secondPoint)->elevation;
  CGeoPoint on;
  line.GridHorzPoint(s, on);
  return on.Grid().elevation;
}

bool CGeoTINIterator::ProvesOnSurface(uint32_t t, const geo_nee &p) {
  // Elevation answers for a position inside the extents (with the isolated-region switch off)
  // from Evaluating's walk, which returns only a usable triangle that holds p: when that one
  // holds p strictly, p is on the surface and its plane gives the elevation. In a TIN whose
  // triangles do not overlap, the one usable triangle that holds a position strictly inside
  // t is t itself, so every walk that returns a triangle returns t; a walk that misses t (it
  // left the TIN on the way) falls back on the rings, which hold every triangle of such a
  // TIN, and then on the walk and the index, which find t. Either way the elevation is t's
  // plane, not null (Usable asks what PlaneElevation asks: PlaneGivesElevations), and
  // Elevation leaves the walk at t and p. A deleted triangle proves nothing: the rings decide
  // for a position inside one.
  if (!m_tin || m_isolatedOnly || geo_is_null(p.northing) || geo_is_null(p.easting) || geo_is_null(p.elevation))
    return false;
  if (p.northing < m_tin->MinNorthing() || p.northing > m_tin->MaxNorthing() || p.easting < m_tin->MinEasting() ||
      p.easting > m_tin->MaxEasting())
    return false;
  if (!Usable(t) || (m_tin->NthTriangle(t)->flags & geotin_TriangleDeleted) || !StrictlyInside(t, p)) return false;
  ValidateState();
  m_current = t;
  m_lastPoint.SetGrid(p);
  return true;
}

uint32_t CGeoTINIterator::Triangle(CGeoPoint &point) {
  if (!m_tin) return kNone;
  ValidateState();
  uint32_t t = kNone;
  Elevation(point, &t);
  return t;
}

uint32_t CGeoTINIterator::FindNextTriangle(uint32_t triangle, uint32_t vertex, double bearing) {
  if (!m_tin || vertex == kNone || triangle >= m_tin->NumberOfTriangles() || vertex >= m_tin->NumberOfPoints())
    return kNone;
  const geotin_Triangle *start = m_tin->NthTriangle(triangle);
  if (start->vertex[0] != vertex && start->vertex[1] != vertex && start->vertex[2] != vertex) return kNone;
  const geo_nee centre = geotin_Position(*m_tin->NthPoint(vertex));
  const auto hasVertex = [&](uint32_t e) {
    if (e == kNone) return false;
    const geotin_Edge *edge = m_tin->NthEdge(e);
    return edge->firstPoint == vertex || edge->secondPoint == vertex;
  };
  // The bearing from the vertex to the edge's other end and the margin for the edge's length;
  // false for a zero-length edge, which gives no wedge.
  const auto direction = [&](uint32_t e, double &b, double &margin) {
    const geotin_Edge *edge = m_tin->NthEdge(e);
    const uint32_t other = edge->firstPoint == vertex ? edge->secondPoint : edge->firstPoint;
    const geo_nee q = geotin_Position(*m_tin->NthPoint(other));
    const double length = geo_horz_dist(centre, q);
    if (!(length > 1e-8)) return false;
    b = geo_grid_bearing(centre, q);
    margin = std::asin(1e-8 / length);
    return true;
  };
  uint32_t fan[2], n = 0;
  for (uint32_t e : start->edge)
    if (n < 2 && hasVertex(e)) fan[n++] = e;
  const uint64_t limit = uint64_t{m_tin->NumberOfTriangles()} + 2;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t r = triangle, e = fan[k];
    for (uint64_t steps = 0; steps < limit; ++steps) {
      const geotin_Edge *edge = m_tin->NthEdge(e);
      r = edge->firstTriangle == r ? edge->secondTriangle : edge->firstTriangle;
      if (r == kNone) break;
      const geotin_Triangle *tri = m_tin->NthTriangle(r);
      uint32_t f = kNone;
      for (uint32_t g : tri->edge)
        if (g != e && hasVertex(g)) f = g;
      if (f == kNone) break;
      double be, bf, me, mf;
      if (direction(e, be, me) && direction(f, bf, mf)) {
        double lo, hi;
        if (geo_normalised_bearing(be - bf) < geo_pi) {
          lo = bf - mf;
          hi = be + me;
        } else {
          lo = be - me;
          hi = bf + mf;
        }
        if (geo_normalised_bearing(hi - lo) > geo_normalised_bearing(bearing - lo)) return r;
      }
      if (r == triangle) break; // once round the vertex without a wedge
      e = f;
    }
  }
  return kNone;
}

// ---------------------------------------------------------------------------------------------
// Sections.

void CGeoTINIterator::BuildPolygonIntercepts(CGeoLine &line) {
  FreeIntercepts();
  if (!m_tin) return;
  const geo_nee a = line.StartPt().Grid(), b = line.EndPt().Grid();
  for (int pass = 0; pass < 2; ++pass) {
    const uint32_t n = pass == 0 ? m_tin->NumberOfHoles() : m_tin->NumberOfRegions();
    for (uint32_t i = 0; i < n; ++i) {
      const geotin_Polygon *ring = pass == 0 ? m_tin->NthHole(i) : m_tin->NthRegion(i);
      if (!ring->ringPoints || !ring->ringEdges || ring->ringSize < 2) continue;
      // The closing side first, then the others in order.
      for (uint32_t j = 0; j < ring->ringSize; ++j) {
        const uint32_t k = (j + ring->ringSize - 1) % ring->ringSize;
        const uint32_t i0 = ring->ringPoints[k], i1 = ring->ringPoints[(k + 1) % ring->ringSize];
        const geo_nee c = geotin_Position(*m_tin->NthPoint(i0)), d = geotin_Position(*m_tin->NthPoint(i1));
        if (!geo_lines_cross(a, b, c, d)) continue;
        CGeoLine side(c, d);
        double s, sSide;
        CGeoPoint on, onSide;
        if (!line.Intersection(side, s, on, 1e-8)) continue;
        side.Intersection(line, sSide, onSide, 1e-8);
        if (!AppendIntercept(PolygonIntercept{s, onSide.Grid().elevation, ring->ringEdges[k], 0})) return;
      }
    }
  }
}

namespace {

// The smallest intercept station above `after`; -1 when there is none.
int64_t NextIntercept(const CGeoTINIterator::PolygonIntercept *list, uint32_t n, double after) {
  int64_t best = -1;
  for (uint32_t i = 0; i < n; ++i)
    if (list[i].station > after && (best < 0 || list[i].station < list[best].station)) best = i;
  return best;
}

// True when some region of the TIN has a boundary ring: sections are walked along the rings.
bool HasRegionRings(const CGeoTIN *tin) {
  if (!tin) return false;
  for (uint32_t r = 0; r < tin->NumberOfRegions(); ++r)
    if (tin->NthRegion(r)->ringSize > 0) return true;
  return false;
}

} // namespace

void CGeoTINIterator::FastSection(CGeoSection &section) {
  if (!HasRegionRings(m_tin)) return;
  ValidateState();
  CGeoLine L(section.Start(), section.End());
  const geo_nee start = section.Start(), end = section.End();
  const double length = section.Length();
  double last = 0;

  const bool isolatedOnly = m_isolatedOnly;
  m_isolatedOnly = false;
  CGeoPoint startPoint(start.northing, start.easting, 0);
  const double z0 = Elevation(startPoint);
  m_isolatedOnly = isolatedOnly;
  bool off = geo_is_null(z0);
  section.Start().elevation = z0;
  section.End().elevation = geo_null;
  uint32_t t = off ? kNone : m_current, previous = kNone;
  bool intercepts = false;
  const auto edgePoint = [&](uint32_t e, double &s, double &z) {
    const geotin_Edge *edge = m_tin->NthEdge(e);
    CGeoLine side(geotin_Position(*m_tin->NthPoint(edge->firstPoint)),
                  geotin_Position(*m_tin->NthPoint(edge->secondPoint)));
    CGeoPoint on, onSide;
    double sSide;
    if (!L.Intersection(side, s, on, 1e-8)) return false;
    side.Intersection(L, sSide, onSide, 1e-8);
    z = onSide.Grid().elevation;
    return true;
  };
  // Each step crosses an edge or passes an intercept; degenerate geometry could make the walk
  // go round a vertex, so the steps are bounded.
  const uint64_t limit = 2 * (uint64_t{m_tin->NumberOfEdges()} + m_tin->NumberOfTriangles()) + 16;
  for (uint64_t steps = 0; steps < limit; ++steps) {
    if (!off) {
      if (t >= m_tin->NumberOfTriangles()) {
        off = true;
        continue;
      }
      const geotin_Triangle *tri = m_tin->NthTriangle(t);
      uint32_t crossed = kNone;
      for (uint32_t e : tri->edge) {
        if (e == previous || e == kNone) continue;
        const geotin_Edge *edge = m_tin->NthEdge(e);
        if (!geo_lines_cross(start, end, geotin_Position(*m_tin->NthPoint(edge->firstPoint)),
                             geotin_Position(*m_tin->NthPoint(edge->secondPoint))))
          continue;
        double s, z;
        if (!edgePoint(e, s, z)) continue;
        section.AddSegment(s, z + m_offset, edge->flags, u"", geosect_OnSurface, geo_null, 0.0001, false);
        last = s;
        crossed = e;
        break;
      }
      uint32_t next = kNone;
      if (crossed != kNone) {
        const geotin_Edge *edge = m_tin->NthEdge(crossed);
        next = edge->firstTriangle == t ? edge->secondTriangle : edge->firstTriangle;
        previous = crossed;
      }
      if (next != kNone) {
        t = next;
        continue;
      }
      if (tri->vertex[0] != kNone && Contains(t, end, 0)) {
        const double z = PlaneElevation(t, end.northing, end.easting);
        section.End().elevation = z;
        section.AddSegment(length, z, kEndOfLine, u"", geosect_OnSurface, geo_null, 0.0001, false);
        StartAt(t);
        break;
      }
      off = true;
      continue;
    }
    if (!intercepts) {
      BuildPolygonIntercepts(L);
      intercepts = true;
    }
    const int64_t i = NextIntercept(m_intercepts, m_numIntercepts, last + 1e-8);
    if (i < 0) break;
    const PolygonIntercept &hit = m_intercepts[i];
    if (hit.edge == kNone) break;
    const geotin_Edge *edge = m_tin->NthEdge(hit.edge);
    section.AddSegment(hit.station, hit.elevation + m_offset, edge->flags, u"", geosect_Gap, geo_null, 0.0001, false);
    last = hit.station;
    CGeoPoint probe;
    L.GridHorzPoint(hit.station + 0.001, probe);
    t = edge->firstTriangle != kNone ? edge->firstTriangle : edge->secondTriangle;
    previous = hit.edge;
    off = !(t != kNone && m_tin->NthTriangle(t)->vertex[0] != kNone &&
            Contains(t, probe.Grid(), 0));
  }

  if (!m_isolatedOnly) return;
  // The profile again, keeping only what lies in the isolated region.
  CGeoSection S4;
  S4.Set(section.Start(), section.End(), u"");
  const bool extend = m_extendGrade;
  m_extendGrade = false;
  geo_nee before = section.Start();
  for (int i = 0; i < section.NumberOfSegments(); ++i) {
    geo_nee here;
    section.GetNthSegmentPoint(i, here);
    CGeoPoint mid((here.northing + before.northing) / 2, (here.easting + before.easting) / 2, 0);
    const bool in = !geo_is_null(Elevation(mid));
    S4.AddSegment(section.NthStation(i), section.NthElevation(i), section.NthUserDWORD(i), section.NthName(i),
                  in ? geosect_OnSurface : geosect_Gap, geo_null, 0.0001, false);
    before = here;
  }
  m_extendGrade = extend;
  S4.Consolidate(0.001);
  UpdateGradeExtension();
  if (m_extendGrade && m_gradeExtension) {
    CGeoSection S3, S2;
    S3.Set(section.Start(), section.End(), u"");
    m_gradeExtension->FastSection(S3);
    S2.Set(section.Start(), section.End(), u"");
    for (int i = 0; i < S3.NumberOfSegments(); ++i) {
      const geosect_SegmentType type = S3.NthSegmentType(i);
      S2.AddSegment(S3.NthStation(i), S3.NthElevation(i), type == geosect_OnSurface ? kExtensionPoint : S3.NthUserDWORD(i),
                    S3.NthName(i), type, geo_null, 0.0001, false);
    }
    S2.Consolidate(0.1);
    for (int i = 0; i < S2.NumberOfSegments(); ++i)
      S4.AddSegment(S2.NthStation(i), S2.NthElevation(i), S2.NthUserDWORD(i), S2.NthName(i), S2.NthSegmentType(i),
                    S2.NthSegmentGrade(i), 0.01, true);
  }
  section = S4;
}

void CGeoTINIterator::RobustSection(CGeoSection &section) {
  if (!HasRegionRings(m_tin)) return;
  ValidateState();
  CGeoLine L(section.Start(), section.End());
  const geo_nee start = section.Start(), end = section.End();
  const double length = section.Length();
  double last = 0;
  CGeoPoint startPoint(start.northing, start.easting, 0);
  const double z0 = RobustElevation(startPoint);
  bool off = geo_is_null(z0);
  section.Start().elevation = z0;
  section.End().elevation = geo_null;
  if (!off && m_tin->FindPointInUseSparingly(startPoint.Grid(), 1e-8) != kNone) {
    // Starting on a vertex: the triangle the line enters.
    CGeoPoint ahead;
    L.GridHorzPoint(0.001, ahead);
    ahead.SetGridElevation(0);
    Elevation(ahead);
  }
  uint32_t t = m_current, previous = kNone;
  bool intercepts = false;
  // The type of a point at station s that follows the last one: on the surface when the line
  // between them runs in the triangulated region.
  const auto typeAt = [&](double s, bool collinear) {
    if (section.NumberOfSegments() == 0) return off ? geosect_Gap : geosect_OnSurface;
    if (collinear) return geosect_OnSurface;
    CGeoPoint mid;
    L.GridHorzPoint((last + s) / 2, mid);
    return m_tin->InTriangulatedRegion(mid.Grid(), nullptr) ? geosect_OnSurface : geosect_Gap;
  };
  const uint64_t limit = 2 * (uint64_t{m_tin->NumberOfEdges()} + m_tin->NumberOfTriangles()) + 16;
  for (uint64_t steps = 0; steps < limit; ++steps) {
    if (!off && t < m_tin->NumberOfTriangles() && m_tin->NthTriangle(t)->vertex[0] != kNone) {
      const geotin_Triangle *tri = m_tin->NthTriangle(t);
      uint32_t next = kNone;
      for (uint32_t e : tri->edge) {
        if (e == previous || e == kNone) continue;
        const geotin_Edge *edge = m_tin->NthEdge(e);
        CGeoLine side(geotin_Position(*m_tin->NthPoint(edge->firstPoint)),
                      geotin_Position(*m_tin->NthPoint(edge->secondPoint)));
        double s;
        CGeoPoint on;
        if (!L.Intersection(side, s, on, 1e-8)) continue;
        previous = e;
        if (s < last) continue;
        next = s == last ? kNone : (edge->firstTriangle == t ? edge->secondTriangle : edge->firstTriangle);
        if (s == length) {
          next = kNone;
          break;
        }
        if (s > 0 && s > last) {
          double sSide;
          CGeoPoint onSide;
          const unsigned short code = side.Intersection(L, sSide, onSide, 1e-8);
          const geosect_SegmentType type = typeAt(s, (code & GEOLINE_COLLINEAR) != 0);
          if (code)
            section.AddSegment(s, onSide.Grid().elevation + m_offset, edge->flags, u"", type, geo_null, 0.0001, false);
        }
        last = s;
      }
      if (next != kNone) {
        t = next;
        continue;
      }
      const geotin_Point *v[3] = {m_tin->NthPoint(tri->vertex[0]), m_tin->NthPoint(tri->vertex[1]),
                                  m_tin->NthPoint(tri->vertex[2])};
      const geo_nee ring[3] = {geotin_Position(*v[0]), geotin_Position(*v[1]), geotin_Position(*v[2])};
      if (geo_point_in_poly_2(3, ring, &end, 1e-8)) {
        const double z = PlaneElevation(t, end.northing, end.easting);
        section.End().elevation = z;
        section.AddSegment(length, z, kEndOfLine, u"", geosect_OnSurface, geo_null, 0.0001, false);
        break;
      }
    }
    // Off the surface, or the walk found no way on: the next crossing of a ring. The hole
    // rings count too, so that the walk resumes where the line leaves a hole.
    if (!intercepts) {
      FreeIntercepts();
      intercepts = true;
      for (int pass = 0; pass < 2; ++pass)
        for (uint32_t r = 0, n = pass ? m_tin->NumberOfHoles() : m_tin->NumberOfRegions(); r < n; ++r) {
          const geotin_Polygon *ring = pass ? m_tin->NthHole(r) : m_tin->NthRegion(r);
          if (!ring->ringPoints || !ring->ringEdges) continue;
          for (uint32_t k = 0; k < ring->ringSize; ++k) {
            const uint32_t i0 = ring->ringPoints[k], i1 = ring->ringPoints[(k + 1) % ring->ringSize];
            CGeoLine side(geotin_Position(*m_tin->NthPoint(i0)), geotin_Position(*m_tin->NthPoint(i1)));
            double s, sSide;
            CGeoPoint on, onSide;
            const unsigned short code = L.Intersection(side, s, on, 1e-8);
            if (!code) continue;
            side.Intersection(L, sSide, onSide, 1e-8);
            if (!AppendIntercept(PolygonIntercept{s, onSide.Grid().elevation, ring->ringEdges[k],
                                                  uint32_t(code & GEOLINE_COLLINEAR)}))
              break;
          }
        }
    }
    const int64_t i = NextIntercept(m_intercepts, m_numIntercepts, last);
    if (i < 0) break;
    const PolygonIntercept hit = m_intercepts[i];
    if (hit.edge == kNone) break;
    const geotin_Edge *edge = m_tin->NthEdge(hit.edge);
    const geosect_SegmentType type = typeAt(hit.station, hit.collinear != 0);
    section.AddSegment(hit.station, hit.elevation + m_offset, edge->flags, u"", type, geo_null, 0.0001, false);
    if (hit.station >= length) break;
    last = hit.station;
    t = edge->firstTriangle != kNone ? edge->firstTriangle : edge->secondTriangle;
    previous = kNone;
    off = false;
  }
  if (t < m_tin->NumberOfTriangles() && m_tin->NthTriangle(t)->vertex[0] != kNone) StartAt(t);
}

// ---------------------------------------------------------------------------------------------
// Picking.

void CGeoTINIterator::SelectEntity(geo_nee &position, double radius) {
  if (!m_tin) return;
  ValidateState();
  CGeoPoint p(position);
  if (geo_is_null(Elevation(p))) return;
  const uint32_t t = m_current;
  geotin_Triangle *tri = m_tin->NthTriangle(t);
  for (uint32_t v : tri->vertex) {
    geotin_Point *point = m_tin->NthPoint(v);
    if (geo_horz_dist(geotin_Position(*point), position) < radius) {
      point->flags |= geotin_PointSelected;
      m_tin->m_selectedPoints.push_back(v);
      return;
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (tri->edge[k] == kNone) continue;
    CGeoLine side(geotin_Position(*m_tin->NthPoint(tri->vertex[k])),
                  geotin_Position(*m_tin->NthPoint(tri->vertex[(k + 1) % 3])));
    if (std::fabs(side.GridOffset(p)) < radius) {
      m_tin->NthEdge(tri->edge[k])->flags |= geotin_EdgeSelected;
      m_tin->m_selectedEdges.push_back(tri->edge[k]);
      return;
    }
  }
  m_tin->m_selectedTriangles.push_back(t);
  tri->flags |= geotin_TriangleSelected;
  for (uint32_t e : tri->edge)
    if (e != kNone) m_tin->NthEdge(e)->flags |= geotin_EdgeSelected;
}

void CGeoTINIterator::SelectTriangle(geo_nee &position, int toggle) {
  if (!m_tin) return;
  CGeoPoint p(position);
  if (geo_is_null(Elevation(p))) return;
  const uint32_t t = m_current;
  geotin_Triangle *tri = m_tin->NthTriangle(t);
  if (tri->flags & geotin_TriangleDeleted) return;
  const bool selected = (tri->flags & geotin_TriangleSelected) != 0;
  if (selected && !toggle) return;
  if (selected) {
    auto &list = m_tin->m_selectedTriangles;
    auto it = std::find(list.begin(), list.end(), t);
    if (it != list.end()) list.erase(it);
    tri->flags &= static_cast<uint16_t>(~geotin_TriangleSelected);
    for (uint32_t e : tri->edge)
      if (e != kNone) m_tin->NthEdge(e)->flags &= static_cast<uint16_t>(~geotin_EdgeSelected);
  } else {
    m_tin->m_selectedTriangles.push_back(t);
    tri->flags |= geotin_TriangleSelected;
    for (uint32_t e : tri->edge)
      if (e != kNone) m_tin->NthEdge(e)->flags |= geotin_EdgeSelected;
  }
}
