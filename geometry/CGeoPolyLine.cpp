// The polyline model and the operations that measure, search and edit it. Offsetting, loop
// removal and merging are in CGeoPolyLineShape.cpp.
#include "geometry/CGeoPolyLine.h"

#include <algorithm>
#include <cmath>

#include "geometry/GeoFunctions.h"

namespace {

// Ends of AddSegment's lines match within this distance in space.
constexpr double kJoinTolerance = 0.001;
// Nearest-point search starts beyond any real distance.
constexpr double kFar = 2e100;

} // namespace

CGeoPolyLine::CGeoPolyLine() : m_closed(0), m_length(0.0) {}

CGeoPolyLine::CGeoPolyLine(const geo_nee *v, int n, bool closed) : CGeoPolyLine() { Set(v, n, closed ? 1 : 0); }

CGeoPolyLine::CGeoPolyLine(const std::vector<geo_nee> &v, bool closed) : CGeoPolyLine() {
  Set(v.data(), static_cast<int>(v.size()), closed ? 1 : 0);
}

CGeoPolyLine::CGeoPolyLine(const CGeoPolyLine &other)
    : CGeoPointArray(other), m_closed(other.m_closed), m_length(other.m_length) {}

// The length has to be recomputed here: Reset sets it to 0 and the base assignment copies the
// other array's flag. If that flag is down, Length() would otherwise return 0.
CGeoPolyLine &CGeoPolyLine::operator=(const CGeoPolyLine &other) {
  if (this != &other) {
    Reset();
    CGeoPointArray::operator=(other);
    m_closed = other.m_closed;
    RecomputeExtents();
  }
  return *this;
}

CGeoPolyLine &CGeoPolyLine::operator=(const std::vector<CGeoPoint> &points) {
  std::vector<CGeoPoint> copy(points); // points may be this polyline's own vector
  Reset();
  CGeoPointArray::operator=(copy);
  return *this;
}

void CGeoPolyLine::Reset() {
  clear();
  m_closed = 0;
  m_length = 0.0;
}

void CGeoPolyLine::Set(const geo_nee *v, int n, int closed) {
  Reset();
  if (v != nullptr)
    for (int i = 0; i < n; ++i)
      push_back(CGeoPoint(v[i]));
  m_closed = closed;
}

// The test for an empty polyline keeps the open case from returning -1.
int CGeoPolyLine::SegmentCount() const {
  int n = GetSize();
  if (n == 0)
    return 0;
  return m_closed ? n : n - 1;
}

// Needs at least one vertex, because of the modulo. Vertices are fetched with Vertex, not
// operator[], which would raise m_dirty and so make every later Length() or extent call recompute.
CGeoLine CGeoPolyLine::Segment(int i) {
  int n = GetSize();
  return CGeoLine(Vertex(i), Vertex((i + 1) % n));
}

double CGeoPolyLine::Length() {
  if (m_dirty)
    RecomputeExtents();
  return m_length;
}

// The base call lowers m_dirty before the length is summed, so nothing in the loop may raise it
// again. A segment of unknown length adds nothing to the sum.
void CGeoPolyLine::RecomputeExtents() {
  CGeoPointArray::RecomputeExtents();
  m_length = 0.0;
  int count = SegmentCount();
  for (int i = 0; i < count; ++i) {
    double h = Segment(i).GridHDistance();
    if (!geo_is_null(h))
      m_length += h;
  }
}

// Sums the signed trapezoids between each edge and the line at the smallest easting; measuring
// from there keeps the products small and the rounding low. For a square with northings 0 to 10
// and eastings 500 to 510, the east edge gives -10 * (1020 - 1000) / 2 = -100 and the others 0.
// The sign depends on the orientation, hence the absolute value.
double CGeoPolyLine::ClosedArea() {
  int n = GetSize();
  if (!m_closed || n < 3)
    return geo_null;
  double minE = MinEasting();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const geo_nee &a = Vertex(i).Grid();
    const geo_nee &b = Vertex((i + 1) % n).Grid();
    sum += (a.northing - b.northing) * (b.easting + a.easting - 2.0 * minE) / 2.0;
  }
  return std::fabs(sum);
}

void CGeoPolyLine::GridTransform(CGeo7PTrans &t) {
  for (int i = 0; i < GetSize(); ++i) {
    CGeoPoint p = Vertex(i);
    p.GridTransform(t);
    SetAt(i, p);
  }
  m_dirty = true;
}

// Each segment offers its own nearest point: an end when p projects beyond it, else the foot of
// the perpendicular. With a segment 10 long and p at station 12 and offset 5, the distance is that
// to the end, about 5.39, not 5. On a tie the earlier segment wins.
void CGeoPolyLine::ClosestPointOnPolyline(CGeoPoint &p, CGeoPoint &out) {
  double best = kFar;
  CGeoPoint candidate;
  int count = SegmentCount();
  for (int i = 0; i < count; ++i) {
    CGeoLine seg = Segment(i);
    double s = seg.GridStation(p);
    double o = seg.GridOffset(p);
    double len = seg.GridHDistance();
    if (geo_is_null(s) || geo_is_null(o) || geo_is_null(len))
      continue;
    double dist;
    CGeoPoint here;
    if (s < 0.0) {
      dist = geo_horz_dist(p.Grid(), seg.StartPt().Grid());
      here = seg.StartPt();
    } else if (len < s) {
      dist = geo_horz_dist(p.Grid(), seg.EndPt().Grid());
      here = seg.EndPt();
    } else {
      dist = std::fabs(o);
      seg.GridHorzPoint(s, here);
    }
    if (dist < best) {
      best = dist;
      candidate = here;
    }
  }
  if (candidate.Ok3DGrid())
    out = candidate;
}

unsigned short CGeoPolyLine::Intersection(CGeoLine &line, CGeoPointArray &out, double tol) {
  struct Hit {
    CGeoPoint point;
    double station;
  };
  std::vector<Hit> hits;
  unsigned short result = 0;
  int n = GetSize();
  int count = SegmentCount();
  for (int i = 0; i < count; ++i) {
    CGeoLine seg = Segment(i);
    double station = 0.0;
    CGeoPoint point;
    unsigned short code = seg.Intersection(line, station, point, tol);
    if (code == 0)
      continue;
    // A hit at a segment's start was found as the end of the segment before.
    if (station < tol && i > 0)
      continue;
    if (m_closed && i == n - 1 && nee_equal(point.Grid(), seg.EndPt().Grid()))
      continue; // the first vertex again, found by segment 0
    result |= code;
    // The station found above runs along the segment, but the results are ordered along line, so
    // the intersection is repeated with the roles swapped. If that finds nothing, the point's own
    // station on line is used.
    double along = 0.0;
    CGeoPoint unused;
    if (line.Intersection(seg, along, unused, tol) == 0)
      along = line.GridStation(point);
    hits.push_back(Hit{point, along});
  }
  // A stable sort leaves hits with equal stations in segment order.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.station < b.station; });
  out.clear();
  for (Hit &h : hits)
    out.push_back(h.point);
  return result;
}

void CGeoPolyLine::Reverse() {
  CGeoPolyLine r;
  for (int i = GetSize() - 1; i >= 0; --i)
    r.push_back(Vertex(i));
  r.m_closed = m_closed;
  *this = r;
}

int CGeoPolyLine::FindPartial(CGeoPoint &p1, CGeoPoint &p2, CGeoPolyLine &out, double tol) {
  int n = GetSize();
  int count = SegmentCount();
  // Walks the segments to the first one that p lies on: the plan distance along the polyline
  // to p and that segment's index, or false.
  auto locate = [&](CGeoPoint &p, double &along, int &index) {
    along = 0.0;
    for (int i = 0; i < count; ++i) {
      CGeoLine seg = Segment(i);
      double len = seg.GridHDistance();
      if (geo_is_null(len))
        continue;
      double o = seg.GridOffset(p);
      double s = geo_is_null(o) ? geo_null : seg.GridStation(p);
      if (!geo_is_null(o) && !geo_is_null(s) && std::fabs(o) <= tol && s >= -tol && s <= len + tol) {
        along += s;
        index = i;
        return true;
      }
      along += len;
    }
    return false;
  };

  CGeoPolyLine part; // built aside: out may be this polyline
  double len1 = 0.0, len2 = 0.0;
  int j = 0, i2 = 0;
  if (!locate(p1, len1, j)) {
    out.Reset();
    return 0;
  }
  part.push_back(p1);
  if (!locate(p2, len2, i2)) {
    out.Reset();
    return 0;
  }
  // Indices of the vertices passed between p1 on segment j and p2 on segment i2. In a polygon of 4
  // vertices with j = 3 and i2 = 1, k runs from 3 to 4 and gives vertices 0 and 1. With j = 0 and
  // i2 = 2 the forward case gives 1 and 2.
  std::vector<int> between;
  if (len1 > len2 && m_closed) {
    for (int k = j; k <= n + i2 - 1; ++k)
      between.push_back((k + 1) % n);
  } else if (len2 > len1) {
    for (int k = j; k <= i2 - 1; ++k)
      between.push_back(k + 1);
  }
  for (size_t k = 0; k < between.size(); ++k) {
    CGeoPoint &v = Vertex(between[k]);
    // When p1 sits on the end vertex of its segment, that vertex comes first in the list and would
    // double p1.
    if (k == 0 && p1.Is2DGridEqual(v, tol))
      continue;
    part.push_back(v);
  }
  // If p2 falls on the point added last, it replaces that point, which avoids a closing segment of
  // almost no length.
  CGeoPoint &last = part.back();
  if (p2.Is2DGridEqual(last, tol))
    last = p2;
  else
    part.push_back(p2);
  out = part;
  return 1;
}

int CGeoPolyLine::IsInside(CGeoPoint &p, double tol) {
  if (!m_closed)
    return 0;
  int n = GetSize();
  std::vector<geo_nee> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    v[static_cast<size_t>(i)] = Vertex(i).Grid();
  const geo_nee &g = p.Grid();
  return tol != 0.0 ? geo_point_in_poly_2(n, v.data(), &g, tol) : geo_point_in_poly(n, v.data(), &g);
}

int CGeoPolyLine::PolygonsOverlap(CGeoPolyLine *other, double tol) {
  if (!m_closed || other == nullptr)
    return 0;
  for (int i = 0; i < other->GetSize(); ++i)
    if (IsInside(other->Vertex(i), tol))
      return 1;
  int m = other->GetSize();
  // The second pass finds this polygon lying wholly inside the other, where the first pass sees no
  // vertex. The ring is built once and used directly: calling IsInside on the other would rebuild
  // it per vertex and return 0 if the other is open.
  std::vector<geo_nee> ring(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i)
    ring[static_cast<size_t>(i)] = other->Vertex(i).Grid();
  for (int i = 0; i < GetSize(); ++i) {
    const geo_nee &g = Vertex(i).Grid();
    int inside = tol != 0.0 ? geo_point_in_poly_2(m, ring.data(), &g, tol) : geo_point_in_poly(m, ring.data(), &g);
    if (inside)
      return 1;
  }
  return 0;
}

void CGeoPolyLine::Densify(double step) {
  // A step that is not positive would never reach the next vertex.
  if (geo_is_null(step) || !(step > 0.0))
    return;
  int n = GetSize();
  CGeoPointArray dense;
  for (int i = 0; i < n; ++i) {
    dense.push_back(Vertex(i));
    if (!m_closed && i == n - 1)
      break;
    CGeoLine seg = Segment(i);
    double len = seg.GridHDistance();
    if (geo_is_null(len))
      continue;
    bool level = !seg.Ok3DGrid();
    // Stops early so that no short piece remains before the next vertex: the last gap is longer
    // than step and at most twice step. A length of 10 with step 3 gets points at 3 and 6, leaving
    // a gap of 4.
    for (int k = 1; k * step < len - step; ++k) {
      CGeoPoint p;
      seg.GridHorzPoint(k * step, p);
      if (level)
        p.SetGridElevation(geo_null);
      dense.push_back(p);
    }
  }
  // Copy replaces only the points. Assigning dense to the polyline would go through Reset and open
  // a polygon.
  Copy(dense);
}

int CGeoPolyLine::AddSegment(CGeoLine &line) {
  if (m_closed)
    return 0;
  CGeoPoint &start = line.StartPt();
  CGeoPoint &end = line.EndPt();
  int n = GetSize();
  if (n == 0) {
    push_back(start);
    push_back(end);
    return 1;
  }
  // This test has to come before those for a single end, which would otherwise add the opposite
  // end vertex a second time instead of closing. For vertices A, B, C the line C-A closes, C-D
  // appends D, and D-A puts D in front.
  if (n >= 2) {
    CGeoPoint &first = Vertex(0);
    CGeoPoint &last = Vertex(n - 1);
    if ((start.Is3DGridEqual(first, kJoinTolerance) && end.Is3DGridEqual(last, kJoinTolerance)) ||
        (start.Is3DGridEqual(last, kJoinTolerance) && end.Is3DGridEqual(first, kJoinTolerance))) {
      Close(1);
      return 1;
    }
  }
  if (start.Is3DGridEqual(Vertex(0), kJoinTolerance)) {
    InsertAt(0, end);
    return 1;
  }
  if (end.Is3DGridEqual(Vertex(0), kJoinTolerance)) {
    InsertAt(0, start);
    return 1;
  }
  // With a single vertex, first and last are the same, so the tests above have already covered it.
  if (n == 1)
    return 0;
  if (start.Is3DGridEqual(Vertex(n - 1), kJoinTolerance)) {
    push_back(end);
    return 1;
  }
  if (end.Is3DGridEqual(Vertex(n - 1), kJoinTolerance)) {
    push_back(start);
    return 1;
  }
  return 0;
}

void CGeoPolyLine::GridHorzPoint(double station, CGeoPoint &out) {
  out.SetGrid(geo_null, geo_null, geo_null);
  if (geo_is_null(station) || station < 0.0 || station > Length())
    return;
  int count = SegmentCount();
  double r = station;
  for (int i = 0; i < count; ++i) {
    CGeoLine seg = Segment(i);
    double len = seg.GridHDistance();
    if (geo_is_null(len))
      continue;
    // The comparison is strict, so a station on a vertex belongs to the segment that starts there.
    // With lengths 10 and 5, station 10 leaves r = 0 and gives the start of the second segment;
    // station 15 runs out of segments and is handled after the loop.
    if (len > r) {
      seg.GridHorzPoint(r, out);
      return;
    }
    r -= len;
  }
  // The station is the whole length (or a rounding step from it): the end of the last
  // segment, which for a polygon is its first vertex.
  int n = GetSize();
  if (n == 0)
    return;
  CGeoPoint &end = Vertex(m_closed ? 0 : n - 1);
  out = end;
  // Setting the grid again leaves it as the only valid form of out, dropping any WGS84 or
  // observation form copied from the vertex.
  out.SetGrid(end.Grid());
}
