#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/Debug.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTINIterator.h"
#include "tests/anysurface/CutFillTestSupport.h"

namespace {

constexpr double kMark = 2e300;

double RippledHeight(double e, double n) { return 5 + std::sin(e) + std::cos(1.3 * n); }
double Planar(double e, double n) { return 5 + 0.1 * e + 0.2 * n; }

// A closed perimeter of (E, N, Z) vertices.
CGeoPolyLine Perimeter(std::initializer_list<std::initializer_list<double>> eastNorthElev) {
  std::vector<geo_nee> v;
  for (const auto &c : eastNorthElev) v.push_back(geo_nee{c.begin()[1], c.begin()[0], c.begin()[2]});
  return CGeoPolyLine(v, true);
}

// The positions of the first region's ring.
std::vector<geo_nee> Ring(const CGeoTIN &tin) {
  std::vector<geo_nee> out;
  if (tin.NumberOfRegions() == 0) return out;
  const geotin_Polygon &r = *tin.NthRegion(0);
  for (uint32_t k = 0; k < r.ringSize; ++k) {
    const geotin_Point &p = *tin.NthPoint(r.ringPoints[k]);
    out.push_back(geo_nee{p.northing, p.easting, p.elevation});
  }
  return out;
}

double DistanceToSegment(const geo_nee &p, const geo_nee &a, const geo_nee &b) {
  const double dE = b.easting - a.easting, dN = b.northing - a.northing;
  double t = ((p.easting - a.easting) * dE + (p.northing - a.northing) * dN) / (dE * dE + dN * dN);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(p.easting - a.easting - t * dE, p.northing - a.northing - t * dN);
}

// Twice the signed plan area of a, b, c (positive where c lies left of a -> b).
double Turn(const geo_nee &a, const geo_nee &b, const geo_nee &c) {
  return (b.easting - a.easting) * (c.northing - a.northing) - (b.northing - a.northing) * (c.easting - a.easting);
}

// The part of a simple polygon inside a convex window given anticlockwise (Sutherland and
// Hodgman: the polygon cut by each side's half plane in turn). Pieces the window parts may come
// out joined along its sides, which adds no area.
std::vector<geo_nee> ClipToConvex(std::vector<geo_nee> polygon, const std::vector<geo_nee> &window) {
  for (size_t w = 0; w < window.size() && !polygon.empty(); ++w) {
    const geo_nee &a = window[w], &b = window[(w + 1) % window.size()];
    std::vector<geo_nee> kept;
    for (size_t k = 0; k < polygon.size(); ++k) {
      const geo_nee &p = polygon[k], &q = polygon[(k + 1) % polygon.size()];
      const double sp = Turn(a, b, p), sq = Turn(a, b, q);
      if (sp >= 0) kept.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        kept.push_back(geo_nee{p.northing + t * (q.northing - p.northing), p.easting + t * (q.easting - p.easting), 0});
      }
    }
    polygon.swap(kept);
  }
  return polygon;
}

// The plan area of a polygon and its centroid (by moments about its first vertex).
double AreaAndCentroid(const std::vector<geo_nee> &polygon, geo_nee &centroid) {
  double twice = 0, e = 0, n = 0;
  for (size_t k = 1; k + 1 < polygon.size(); ++k) {
    const double d = Turn(polygon[0], polygon[k], polygon[k + 1]);
    twice += d;
    e += d * (polygon[k].easting + polygon[k + 1].easting - 2 * polygon[0].easting) / 3;
    n += d * (polygon[k].northing + polygon[k + 1].northing - 2 * polygon[0].northing) / 3;
  }
  centroid = geo_nee{polygon.empty() ? 0 : polygon[0].northing + (twice ? n / twice : 0),
                     polygon.empty() ? 0 : polygon[0].easting + (twice ? e / twice : 0), 0};
  return std::fabs(twice) / 2;
}

bool InsidePolygon(const std::vector<geo_nee> &polygon, const geo_nee &p) {
  bool inside = false;
  for (size_t k = 0; k < polygon.size(); ++k) {
    const geo_nee &a = polygon[k], &b = polygon[(k + 1) % polygon.size()];
    if ((a.northing > p.northing) != (b.northing > p.northing) &&
        p.easting < a.easting + (p.northing - a.northing) / (b.northing - a.northing) * (b.easting - a.easting))
      inside = !inside;
  }
  return inside;
}

// Whether an outline of (E, N) corners is simple: no two of its sides meet but neighbours at
// their common corner.
bool Simple(const std::vector<std::pair<double, double>> &eastNorth) {
  std::vector<geo_nee> v;
  for (const auto &[e, n] : eastNorth) v.push_back(geo_nee{n, e, 0});
  const size_t m = v.size();
  for (size_t a = 0; a < m; ++a)
    for (size_t b = a + 2; b < m; ++b) {
      if (a == 0 && b == m - 1) continue;
      const geo_nee &p = v[a], &q = v[(a + 1) % m], &s = v[b], &t = v[(b + 1) % m];
      if (Turn(p, q, s) * Turn(p, q, t) <= 0 && Turn(s, t, p) * Turn(s, t, q) <= 0) return false;
    }
  return true;
}

// A ground's faces (each anticlockwise) and the elevation of a face's plane at a plan position.
using Face = std::vector<geo_nee>;
double PlaneAt(const Face &f, const geo_nee &p) {
  const double d = Turn(f[0], f[1], f[2]);
  const double wb = Turn(f[0], p, f[2]) / d, wc = Turn(f[0], f[1], p) / d;
  return f[0].elevation + wb * (f[1].elevation - f[0].elevation) + wc * (f[2].elevation - f[0].elevation);
}
// Faces filed by their extents in square cells (of about a face's size unless given), to find
// the one that holds a position (on its sides included, to a relative tolerance) quickly.
class FaceFinder {
public:
  explicit FaceFinder(std::vector<Face> faces, double cell = 0) : m_faces(std::move(faces)), m_cell(cell) {
    double n0 = 1e300, n1 = -1e300, e0 = 1e300, e1 = -1e300;
    for (Face &f : m_faces) {
      if (Turn(f[0], f[1], f[2]) < 0) std::swap(f[1], f[2]);
      for (const geo_nee &p : f) {
        n0 = std::min(n0, p.northing), n1 = std::max(n1, p.northing);
        e0 = std::min(e0, p.easting), e1 = std::max(e1, p.easting);
      }
    }
    if (!(m_cell > 0)) m_cell = std::max(1e-3, std::sqrt((n1 - n0) * (e1 - e0) / std::max<size_t>(1, m_faces.size())));
    for (size_t i = 0; i < m_faces.size(); ++i) {
      const Face &f = m_faces[i];
      const auto [fn0, fn1] = std::minmax({f[0].northing, f[1].northing, f[2].northing});
      const auto [fe0, fe1] = std::minmax({f[0].easting, f[1].easting, f[2].easting});
      for (int64_t r = Cell(fn0 - 1e-6); r <= Cell(fn1 + 1e-6); ++r)
        for (int64_t c = Cell(fe0 - 1e-6); c <= Cell(fe1 + 1e-6); ++c) m_cells[{r, c}].push_back(i);
    }
  }
  // The face that holds p, -1 for none.
  int IndexAt(const geo_nee &p) const {
    const auto at = m_cells.find({Cell(p.northing), Cell(p.easting)});
    if (at == m_cells.end()) return -1;
    for (size_t i : at->second) {
      const Face &f = m_faces[i];
      const double slack = -1e-12 * std::fabs(Turn(f[0], f[1], f[2]));
      if (Turn(f[0], f[1], p) >= slack && Turn(f[1], f[2], p) >= slack && Turn(f[2], f[0], p) >= slack)
        return static_cast<int>(i);
    }
    return -1;
  }
  const Face &operator[](int i) const { return m_faces[static_cast<size_t>(i)]; }
  // The elevation of the face that holds p, NaN where none does.
  double HeightAt(const geo_nee &p) const {
    const int i = IndexAt(p);
    return i < 0 ? std::nan("") : PlaneAt(m_faces[static_cast<size_t>(i)], p);
  }

private:
  int64_t Cell(double x) const { return static_cast<int64_t>(std::floor(x / m_cell)); }
  std::vector<Face> m_faces;
  double m_cell;
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> m_cells;
};

// The ground inside a polygon, worked out face by face: its plan area, and its volume above 0
// (each face's piece times the face's elevation at the piece's centroid, the face being a plane).
void GroundInside(const std::vector<Face> &faces, const std::vector<geo_nee> &polygon, double &area, double &volume) {
  std::vector<geo_nee> ccw = polygon;
  double twice = 0;
  for (size_t k = 1; k + 1 < ccw.size(); ++k) twice += Turn(ccw[0], ccw[k], ccw[k + 1]);
  if (twice < 0) std::reverse(ccw.begin(), ccw.end());
  area = volume = 0;
  for (const Face &f : faces) {
    geo_nee centroid;
    const double piece = AreaAndCentroid(ClipToConvex(ccw, f), centroid);
    area += piece;
    volume += piece * PlaneAt(f, centroid);
  }
}

// Checks the cut of the ground to the polygon (inside: enclosed an odd number of times) against
// the ground's faces: the area and the volume of the ground inside, and every triangle inside the
// polygon on one face, its corners on that face's plane (so that every height inside is the
// ground's). A corner within 4e-14 of the coordinates (and 4 nm) of a ground point is that point
// (0.26 micrometres at national grid coordinates), so the area may differ by as much times the
// outline's length.
void ExpectTheGroundInside(TestCutFillTIN &cf, const std::vector<Face> &faces, const std::vector<geo_nee> &polygon,
                           double area, double volume) {
  double largest = 1, length = 0;
  for (size_t k = 0; k < polygon.size(); ++k) {
    const geo_nee &a = polygon[k], &b = polygon[(k + 1) % polygon.size()];
    largest = std::max({largest, std::fabs(a.northing), std::fabs(a.easting)});
    length += std::hypot(b.easting - a.easting, b.northing - a.northing);
  }
  const double moved = std::max(4e-14 * largest, 4e-9) * length;
  EXPECT_NEAR(cf.Area(), area, 1e-9 * area + moved + 1e-6);
  cf.CalcVolumes();
  EXPECT_NEAR(cf.CutVolume(), volume, 1e-9 * volume + 60 * moved + 1e-5);
  const FaceFinder faceAt(faces);
  int strays = 0;
  double worst = 0;
  for (uint32_t t = 0; t < cf.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *cf.NthTriangle(t);
    geo_nee corner[3], centroid{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      corner[k] = geotin_Position(*cf.NthPoint(tri.vertex[k]));
      centroid.northing += corner[k].northing / 3;
      centroid.easting += corner[k].easting / 3;
    }
    const int face = faceAt.IndexAt(centroid);
    if (face < 0 || !InsidePolygon(polygon, centroid)) {
      // (A sliver along the outline, its middle within a micrometre of it, may fall on either
      // side of it by rounding.)
      double nearest = 1e9;
      for (size_t k = 0; k < polygon.size(); ++k)
        nearest = std::min(nearest, DistanceToSegment(centroid, polygon[k], polygon[(k + 1) % polygon.size()]));
      if (face < 0 || nearest > 1e-6) ++strays;
      continue;
    }
    for (const geo_nee &c : corner) worst = std::max(worst, std::fabs(c.elevation - PlaneAt(faceAt[face], c)));
  }
  EXPECT_EQ(strays, 0) << "triangles off the ground or outside the polygon";
  EXPECT_LT(worst, 1e-6) << "m off the ground's faces";
}
// The same, the ground inside a simple polygon worked out face by face.
void ExpectTheGroundInside(TestCutFillTIN &cf, const std::vector<Face> &faces, const std::vector<geo_nee> &polygon) {
  double area, volume;
  GroundInside(faces, polygon, area, volume);
  ExpectTheGroundInside(cf, faces, polygon, area, volume);
}


// The triangles of a TIN as faces.
std::vector<Face> FacesOf(const CGeoTIN &tin) {
  std::vector<Face> faces;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    if (tri.vertex[0] == geo_no_index || (tri.flags & geotin_TriangleDeleted)) continue;
    Face f;
    for (uint32_t v : tri.vertex) f.push_back(geotin_Position(*tin.NthPoint(v)));
    if (Turn(f[0], f[1], f[2]) < 0) std::swap(f[1], f[2]);
    faces.push_back(f);
  }
  return faces;
}

// A ground at national grid coordinates with a kerb: columns of points along a line 30 degrees
// east of north through (E 150000, N 6400000), 1 m apart across it from -20 to 20 m, but for the
// kerb's foot on the line and its top 0.3 mm beyond it, 15 cm higher; rows 1 m apart along it
// from 0 to 40 m. Each cell is parted along a diagonal; the kerb's face is a strip of triangles
// 0.3 mm wide. The position at (across, along) and its unit directions.
constexpr double kKerbE = 150000, kKerbN = 6400000;
geo_nee KerbAt(double across, double along) {
  const double s = 0.5, c = std::sqrt(0.75);
  return geo_nee{kKerbN - across * s + along * c, kKerbE + across * c + along * s, 0};
}
void KerbGround(CGeoTIN &tin, std::vector<Face> &faces) {
  std::vector<double> across;
  for (int i = -20; i <= 0; ++i) across.push_back(i);
  for (int i = 0; i < 20; ++i) across.push_back(i + 0.0003);
  const auto at = [&](size_t i, int j) {
    geo_nee p = KerbAt(across[i], j);
    p.elevation = 100 + 0.02 * across[i] + 0.01 * j + (across[i] > 0 ? 0.15 : 0);
    return p;
  };
  std::vector<geo_nee> corners;
  faces.clear();
  for (int j = 0; j < 40; ++j)
    for (size_t i = 0; i + 1 < across.size(); ++i) {
      const Face lower{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, upper{at(i, j), at(i + 1, j + 1), at(i, j + 1)};
      for (const Face &f : {lower, upper}) {
        corners.insert(corners.end(), f.begin(), f.end());
        faces.push_back(f);
      }
    }
  ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0, nullptr), 1);
}

// A regular pentagram of the given outer radius about (e, n), drawn in one stroke (its five
// sides cross each other); the outline of its five tips (ten corners) and the pentagon in its
// middle, which it encloses twice.
void Pentagram(double e, double n, double radius, std::vector<geo_nee> &stroke, std::vector<geo_nee> &outline,
               std::vector<geo_nee> &middle) {
  const double inner = radius * std::cos(0.4 * geo_pi) / std::cos(0.2 * geo_pi);
  const auto at = [&](double r, double a) { return geo_nee{n + r * std::cos(a), e + r * std::sin(a), 0}; };
  stroke.clear();
  outline.clear();
  middle.clear();
  for (int k = 0; k < 5; ++k) {
    stroke.push_back(at(radius, 0.8 * geo_pi * k));
    outline.push_back(at(radius, 0.4 * geo_pi * k));
    outline.push_back(at(inner, 0.4 * geo_pi * k + 0.2 * geo_pi));
    middle.push_back(at(inner, 0.4 * geo_pi * k + 0.2 * geo_pi));
  }
}

// A ground of parallelograms: point (i, j) at E 2i + 1.5j, N 1.2j (i 0..12, j 0..10) from the
// origin, each cell parted along its long diagonal, from (i, j) to (i + 1, j + 1), where the
// Delaunay triangulation of the points takes the short one; the heights are such that the two
// partings differ by up to 2.25 m at a cell's centre. The four cells i 5..6, j 4..5 are left out: a hole.
// Its left side runs along E = 1.25 N, its right side along E = 24 + 1.25 N.
void ShearedGround(double e0, double n0, CGeoTIN &tin, std::vector<Face> &faces) {
  const auto at = [&](int i, int j) {
    return geo_nee{n0 + 1.2 * j, e0 + 2.0 * i + 1.5 * j, 50 + 1.5 * ((i + 2 * j) % 3) + 0.1 * i};
  };
  std::vector<geo_nee> corners;
  faces.clear();
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 12; ++i) {
      if (i >= 5 && i <= 6 && j >= 4 && j <= 5) continue;
      const Face lower{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, upper{at(i, j), at(i + 1, j + 1), at(i, j + 1)};
      for (const Face &f : {lower, upper}) {
        corners.insert(corners.end(), f.begin(), f.end());
        faces.push_back(f);
      }
    }
  ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0, nullptr), 1);
  ASSERT_EQ(tin.NumberOfHoles(), 1u);
}

} // namespace

// Every crossing of a marked perimeter edge with a triangle edge of the ground, found here by
// intersecting the segments directly, is a point of the new region's ring with the ground's
// elevation there, and the ring has no other points but the perimeter's vertices.
TEST(CGeoCutFillTINPartial, MarkedEdgesFollowTheGround) {
  CGeoTIN ground;
  GridTIN(ground, 0, 0, 10, 10, 1, RippledHeight);
  CGeoPolyLine perimeter =
      Perimeter({{2.5, 2.5, kMark}, {7.5, 2.7, kMark}, {7.3, 7.5, -kMark}, {2.5, 7.5, kMark}});
  const std::vector<geo_nee> corners = {{2.5, 2.5, 0}, {2.7, 7.5, 0}, {7.5, 7.3, 0}, {7.5, 2.5, 0}};

  std::vector<geo_nee> crossings;
  for (uint32_t e = 0; e < ground.NumberOfEdges(); ++e) {
    const geotin_Edge &edge = *ground.NthEdge(e);
    const geotin_Point &p = *ground.NthPoint(edge.firstPoint), &q = *ground.NthPoint(edge.secondPoint);
    for (size_t k = 0; k < corners.size(); ++k) {
      const geo_nee &u = corners[k], &v = corners[(k + 1) % corners.size()];
      const double rE = q.easting - p.easting, rN = q.northing - p.northing;
      const double sE = v.easting - u.easting, sN = v.northing - u.northing;
      const double d = rE * sN - rN * sE;
      if (d == 0) continue;
      const double t = ((u.easting - p.easting) * sN - (u.northing - p.northing) * sE) / d;
      const double s = ((u.easting - p.easting) * rN - (u.northing - p.northing) * rE) / d;
      if (t > 1e-9 && t < 1 - 1e-9 && s > 1e-9 && s < 1 - 1e-9)
        crossings.push_back(geo_nee{p.northing + t * rN, p.easting + t * rE, p.elevation + t * (q.elevation - p.elevation)});
    }
  }
  ASSERT_GT(crossings.size(), 20u);

  CGeoCutFillTIN cf;
  ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
  ASSERT_EQ(cf.NumberOfRegions(), 1u);
  const std::vector<geo_nee> ring = Ring(cf);
  EXPECT_EQ(ring.size(), crossings.size() + 4);
  for (const geo_nee &c : crossings) {
    bool found = false;
    for (const geo_nee &r : ring)
      if (std::hypot(r.easting - c.easting, r.northing - c.northing) < 1e-8) {
        found = true;
        EXPECT_NEAR(r.elevation, c.elevation, 1e-9);
      }
    EXPECT_TRUE(found) << c.easting << " " << c.northing;
  }
  for (const geo_nee &r : ring) {
    double nearest = 1e9;
    for (size_t k = 0; k < corners.size(); ++k)
      nearest = std::min(nearest, DistanceToSegment(r, corners[k], corners[(k + 1) % corners.size()]));
    EXPECT_LT(nearest, 1e-9);
  }
  for (uint32_t k = 0; k < cf.NthRegion(0)->ringSize; ++k)
    EXPECT_TRUE(cf.NthPoint(cf.NthRegion(0)->ringPoints[k])->flags & geotin_PointOnBoundary);
  // The region is the perimeter's: the quadrilateral's area.
  CGeoPolyLine plan(corners, true);
  EXPECT_NEAR(cf.Area(), plan.ClosedArea(), 1e-9);
}

// A perimeter's elevations and marks change nothing: draped, marked or both, the cut is one TIN,
// its ring through the perimeter's corners and every crossing with the ground's sides (each on
// the ground), and a corner off the ground stays a corner of the outline (the Part's step left
// it out, and a pentagon reaching off the ground became the square inside it).
TEST(CGeoCutFillTINPartial, MarksAndElevationsOfThePerimeterChangeNothing) {
  CGeoTIN ground;
  GridTIN(ground, 0, 0, 10, 10, 1, RippledHeight);
  const std::vector<geo_nee> box = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}; // anticlockwise
  // The points of a cut, sorted, and its area.
  const auto content = [](const CGeoTIN &tin) {
    std::vector<std::tuple<double, double, double>> points;
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i)
      points.emplace_back(tin.NthPoint(i)->northing, tin.NthPoint(i)->easting, tin.NthPoint(i)->elevation);
    std::sort(points.begin(), points.end());
    return std::pair{points, tin.Area()};
  };
  for (const bool pentagon : {false, true}) {
    std::vector<std::pair<double, double>> corners = {{2.5, 2.5}, {7.5, 2.5}, {7.5, 7.5}, {2.5, 7.5}};
    if (pentagon) corners.insert(corners.begin() + 2, {20, 5});
    std::vector<geo_nee> plan;
    for (const auto &[e, n] : corners) plan.push_back(geo_nee{n, e, 0});
    geo_nee centroid;
    const double area = AreaAndCentroid(ClipToConvex(plan, box), centroid);
    std::vector<std::pair<std::vector<std::tuple<double, double, double>>, double>> cuts;
    // Draped (own elevations), all marked, and marked and draped by turns.
    for (int marks = 0; marks < 3; ++marks) {
      SCOPED_TRACE(::testing::Message() << (pentagon ? "pentagon, " : "square, ") << "marks " << marks);
      std::vector<geo_nee> vertices = plan;
      for (size_t k = 0; k < vertices.size(); ++k)
        vertices[k].elevation = marks == 0 ? 3.0 * k : marks == 1 || k % 2 ? kMark : -1.0;
      CGeoPolyLine perimeter(vertices, true);
      CGeoCutFillTIN cf;
      ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
      EXPECT_NEAR(cf.Area(), area, 1e-9);
      ASSERT_EQ(cf.NumberOfRegions(), 1u);
      CGeoTINIterator at(&ground, 0);
      const std::vector<geo_nee> ring = Ring(cf);
      EXPECT_GT(ring.size(), 20u);
      // Each on the perimeter or on the ground's side that the pentagon crosses.
      for (const geo_nee &r : ring) {
        double nearest = 1e9;
        for (size_t k = 0; k < plan.size(); ++k)
          nearest = std::min(nearest, DistanceToSegment(r, plan[k], plan[(k + 1) % plan.size()]));
        EXPECT_TRUE(nearest < 1e-9 || std::fabs(r.easting - 10) < 1e-12) << "E " << r.easting << " N " << r.northing;
        CGeoPoint probe(r.northing, r.easting, 0);
        EXPECT_NEAR(r.elevation, at.RobustElevation(probe), 1e-6); // (its planes in single precision)
      }
      cuts.push_back(content(cf));
    }
    EXPECT_EQ(cuts[1], cuts[0]);
    EXPECT_EQ(cuts[2], cuts[0]);
  }
}

// Planar ground, so that every clipped triangle lies on it: the volumes have closed forms.
TEST(CGeoCutFillTINPartial, DesignPlaneClipsAndOptionallyTurnsHeightsIntoSeparations) {
  auto *ground = new CGeoTIN;
  GridTIN(*ground, 0, 0, 10, 10, 1, Planar);
  const ElevationFn aboveSix = [](double e, double n) { return Planar(e, n) - 6; };
  const double cut = PositiveOverBox(2.5, 2.5, 7.5, 7.5, aboveSix);
  const double fill = PositiveOverBox(2.5, 2.5, 7.5, 7.5, [&](double e, double n) { return -aboveSix(e, n); });
  for (double z : {0.0, kMark}) {
    SCOPED_TRACE(z);
    auto *plane = new CGeoPlane;
    plane->SetFlatPlane(geo_nee{0, 0, 6});
    plane->SetPerimeter(Perimeter({{2.5, 2.5, z}, {7.5, 2.5, z}, {7.5, 7.5, z}, {2.5, 7.5, z}}));
    CGeoSurface design(plane, geosurf_Plane), existing(new CGeoTIN(*ground), geosurf_TIN);

    CGeoCutFillTIN heights;
    ASSERT_EQ(heights.PartialCutFillTIN(&design, &existing, 0, 0), 1);
    EXPECT_NEAR(heights.CutVolume(), 25 * Planar(5, 5), 1e-9);
    EXPECT_EQ(heights.FillVolume(), 0);

    CGeoCutFillTIN separations;
    ASSERT_EQ(separations.PartialCutFillTIN(&design, &existing, 1, 0), 1);
    EXPECT_NEAR(separations.CutVolume(), cut, 1e-9 * cut);
    EXPECT_NEAR(separations.FillVolume(), fill, 1e-9 * fill);
    EXPECT_EQ(separations.DesignSurface(), &design);

    // A clip by a full build against a flat TIN gives the same heights.
    CGeoCutFillTIN clipped;
    CGeoPolyLine perimeter = plane->Perimeter();
    ASSERT_EQ(clipped.PartialTIN(ground, &perimeter, nullptr), 1);
    EXPECT_NEAR(clipped.CutVolume(), 25 * Planar(5, 5), 1e-9);
    EXPECT_NEAR(clipped.Area(), 25, 1e-9);
    for (uint32_t i = 0; i < clipped.NumberOfPoints(); ++i) {
      const geotin_Point &p = *clipped.NthPoint(i);
      EXPECT_NEAR(p.elevation, Planar(p.easting, p.northing), 1e-9);
    }
    EXPECT_EQ(clipped.DesignSurface(), nullptr);
    EXPECT_EQ(clipped.ExistingSurface(), nullptr);
  }
  // Wrong kinds, an empty perimeter, a perimeter off the ground.
  CGeoSurface tinHolder(ground, geosurf_TIN);
  CGeoCutFillTIN cf;
  EXPECT_EQ(cf.PartialCutFillTIN(&tinHolder, &tinHolder, 0, 0), 0);
  CGeoPolyLine empty, far = Perimeter({{20, 20, 0}, {30, 20, 0}, {30, 30, 0}});
  EXPECT_EQ(cf.PartialCutFillTIN(ground, &empty, 0), 0);
  EXPECT_EQ(cf.PartialTIN(ground, &far, nullptr), 0);
}

TEST(CGeoCutFillTINPartial, ABreakLineCrossedInItsMiddleIsSplitInTwo) {
  CGeoTIN ground;
  const std::vector<geo_nee> corners = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
  ground.AddPoints(4, corners.data(), nullptr, geotin_PointInUse);
  const std::vector<geo_nee> breakLine = {{5, 1, 2}, {5, 9, 6}};
  ASSERT_EQ(ground.AddBreakLine(2, breakLine.data()), 1);
  geotin_Error error;
  ASSERT_EQ(ground.Triangulate(0x42, 0, 0, &error), 1);
  const auto breakLines = [](const CGeoTIN &tin) {
    std::vector<geotin_LineSegment> out;
    for (uint32_t s = 0; s < tin.NumberOfLineSegments(); ++s)
      if (tin.NthSegment(s)->marker == geotin_MarkerBreakLine) out.push_back(*tin.NthSegment(s));
    return out;
  };
  ASSERT_EQ(breakLines(ground).size(), 1u);

  CGeoCutFillTIN cf;
  cf = ground;
  CGeoLine missing(geo_nee{0, 0.5, 0}, geo_nee{10, 0.5, 0}), atTheEnd(geo_nee{0, 9, 0}, geo_nee{10, 9, 0});
  EXPECT_EQ(cf.BreakLineInsertions(missing), 0);
  EXPECT_EQ(cf.BreakLineInsertions(atTheEnd), 0);
  ASSERT_EQ(breakLines(cf).size(), 1u);

  CGeoLine across(geo_nee{0, 3, 0}, geo_nee{10, 3, 0});
  EXPECT_EQ(cf.BreakLineInsertions(across), 1);
  const std::vector<geotin_LineSegment> halves = breakLines(cf);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0].secondPoint, halves[1].firstPoint);
  const geotin_Point &middle = *cf.NthPoint(halves[0].secondPoint);
  EXPECT_NEAR(middle.easting, 3, 1e-12);
  EXPECT_NEAR(middle.northing, 5, 1e-12);
  EXPECT_NEAR(middle.elevation, 3, 1e-12);
}

// Perimeters that bound nothing, or have a corner that is no position, give 0; an unset corner
// is passed over, repeated corners count once, and a bow tie cuts out its two lobes.
TEST(CGeoCutFillTINPartial, OddPerimeters) {
  CGeoTIN ground;
  GridTIN(ground, 0, 0, 10, 10, 1, Planar);
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    const char *name;
    std::vector<std::pair<double, double>> eastNorth;
    double area, volume; // 0: result 0
  };
  // The bow tie's lobes: (2, 2), (4, 4), (2, 6) and (6, 6), (6, 2), (4, 4), 4 m2 each.
  const double lobes = 4 * Planar(8.0 / 3, 4) + 4 * Planar(16.0 / 3, 4);
  const Case cases[] = {
      {"two corners", {{2, 2}, {6, 6}}, 0, 0},
      {"corners on a line", {{2, 2}, {4, 4}, {6, 6}}, 0, 0},
      {"one corner four times", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, 0, 0},
      {"a corner not a number", {{2, 2}, {6, 2}, {nan, 6}, {2, 6}}, 0, 0},
      {"a corner at infinity", {{2, 2}, {6, 2}, {6, inf}, {2, 6}}, 0, 0},
      {"a corner beyond 1e12 m", {{2, 2}, {6, 2}, {6, 2e12}, {2, 6}}, 0, 0},
      {"an unset corner", {{2, 2}, {6, 2}, {geo_null, geo_null}, {6, 6}, {2, 6}}, 16, 16 * Planar(4, 4)},
      {"repeated corners", {{2, 2}, {6, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}}, 16, 16 * Planar(4, 4)},
      {"a bow tie", {{2, 2}, {6, 6}, {6, 2}, {2, 6}}, 8, lobes},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<geo_nee> vertices;
    for (const auto &[e, n] : c.eastNorth) vertices.push_back(geo_nee{n, e, 0});
    CGeoPolyLine perimeter(vertices, true);
    TestCutFillTIN cf;
    if (c.area == 0) {
      EXPECT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 0);
      continue;
    }
    ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
    EXPECT_NEAR(cf.Area(), c.area, 1e-9);
    cf.CalcVolumes();
    EXPECT_NEAR(cf.CutVolume(), c.volume, 1e-9);
  }
}

// The ground's break lines stay break lines in the cut, cut where the perimeter crosses them: a
// break line along N 5 from E 1 to E 9, and a square from E 3 to E 12 (its east corners off the
// ground) keeps E 3 to E 9 of it, on the break line's heights. Its held-back segments between
// points the cut keeps stay too.
TEST(CGeoCutFillTINPartial, TheGroundsBreakLinesStayInsideThePerimeter) {
  CGeoTIN ground;
  const std::vector<geo_nee> corners = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {8, 4, 1}, {9, 6, 1}};
  ground.AddPoints(static_cast<uint32_t>(corners.size()), corners.data(), nullptr, geotin_PointInUse);
  const std::vector<geo_nee> breakLine = {{5, 1, 2}, {5, 9, 6}};
  ASSERT_EQ(ground.AddBreakLine(2, breakLine.data()), 1);
  ASSERT_EQ(ground.AddSegment(4, 5, geotin_MarkerFree), 1);
  geotin_Error error;
  ASSERT_EQ(ground.Triangulate(0x42, 0, 0, &error), 1);
  for (double z : {0.0, kMark}) {
    SCOPED_TRACE(z);
    CGeoPolyLine perimeter = Perimeter({{3, 2, z}, {12, 2, z}, {12, 9, z}, {3, 9, z}});
    CGeoCutFillTIN cf;
    ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 1), 1);
    double length = 0;
    int held = 0;
    for (uint32_t s = 0; s < cf.NumberOfLineSegments(); ++s) {
      const geotin_LineSegment &seg = *cf.NthSegment(s);
      const geotin_Point &a = *cf.NthPoint(seg.firstPoint), &b = *cf.NthPoint(seg.secondPoint);
      if (seg.marker == geotin_MarkerFree) {
        ++held;
        continue;
      }
      if (seg.marker != geotin_MarkerBreakLine) continue;
      length += std::hypot(b.easting - a.easting, b.northing - a.northing);
      for (const geotin_Point *p : {&a, &b}) {
        EXPECT_NEAR(p->northing, 5, 1e-12);
        EXPECT_TRUE(p->easting >= 3 - 1e-12 && p->easting <= 9 + 1e-12) << p->easting;
        EXPECT_NEAR(p->elevation, 2 + (p->easting - 1) / 2, 1e-12);
      }
    }
    EXPECT_NEAR(length, 6, 1e-12);
    EXPECT_EQ(held, 1);
  }
}

// A ground of three regions of unit cells on the planar heights: A over E 0..10, N 0..10 with
// a hole over 4..6 x 4..6, B over E 12..22, N 0..10 (2 m east of A), C over E 30..40,
// N 30..40. Squares over one region, over two (and the gap between them), over the hole, across
// the hole's side, and outside all: the cut keeps the ground inside the square and nothing else
// (the area by hand), its regions and holes as the cut makes them, every point inside the square
// on the ground's heights. Replacing only the ground's first region kept the other two: 200 m2
// more in every case.
TEST(CGeoCutFillTINPartial, TheGroundIsCutToThePerimeterWhateverItsRegionsAndHoles) {
  std::vector<geo_nee> corners;
  const auto cells = [&](int e0, int n0, int e1, int n1) {
    for (int n = n0; n < n1; ++n)
      for (int e = e0; e < e1; ++e) {
        if (e0 == 0 && e >= 4 && e < 6 && n >= 4 && n < 6) continue; // A's hole
        const auto at = [](double ce, double cn) { return geo_nee{cn, ce, Planar(ce, cn)}; };
        for (const geo_nee &c : {at(e, n), at(e + 1, n), at(e + 1, n + 1), at(e, n), at(e + 1, n + 1), at(e, n + 1)})
          corners.push_back(c);
      }
  };
  cells(0, 0, 10, 10);
  cells(12, 0, 22, 10);
  cells(30, 30, 40, 40);
  CGeoTIN ground;
  ASSERT_EQ(ground.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0, nullptr), 1);
  ASSERT_EQ(ground.NumberOfRegions(), 3u);
  ASSERT_EQ(ground.NumberOfHoles(), 1u);
  ASSERT_NEAR(ground.Area(), 296, 1e-9);

  struct Case {
    const char *name;
    double e0, n0, e1, n1;
    double area;
    uint32_t regions, holes;
  };
  const Case cases[] = {
      {"over one region", 1, 1, 3, 3, 4, 1, 0},
      {"over two regions", 8, 2, 14, 4, 8, 2, 0},
      {"over the hole", 3, 3, 7, 7, 12, 1, 1},
      {"across the hole's side", 5, 3, 8, 7, 10, 1, 0},
      {"in the third region", 32.5, 31, 35, 38.5, 18.75, 1, 0},
      {"outside all", 24, 24, 28, 28, 0, 0, 0},
  };
  for (const Case &c : cases)
    for (double z : {0.0, kMark}) {
      SCOPED_TRACE(::testing::Message() << c.name << (z == 0 ? ", draped" : ", following the ground"));
      CGeoPolyLine perimeter = Perimeter({{c.e0, c.n0, z}, {c.e1, c.n0, z}, {c.e1, c.n1, z}, {c.e0, c.n1, z}});
      CGeoCutFillTIN cf;
      if (c.area == 0) {
        EXPECT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 0);
        continue;
      }
      ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
      EXPECT_NEAR(cf.Area(), c.area, 1e-9);
      EXPECT_EQ(cf.NumberOfRegions(), c.regions);
      EXPECT_EQ(cf.NumberOfHoles(), c.holes);
      double area = 0;
      for (uint32_t t = 0; t < cf.NumberOfTriangles(); ++t) {
        const geotin_Triangle &tri = *cf.NthTriangle(t);
        area += std::fabs(geo_triangle_area(geotin_Position(*cf.NthPoint(tri.vertex[0])),
                                            geotin_Position(*cf.NthPoint(tri.vertex[1])),
                                            geotin_Position(*cf.NthPoint(tri.vertex[2]))));
      }
      EXPECT_NEAR(area, c.area, 1e-9);
      for (uint32_t i = 0; i < cf.NumberOfPoints(); ++i) {
        const geotin_Point &p = *cf.NthPoint(i);
        EXPECT_TRUE(p.easting >= c.e0 - 1e-9 && p.easting <= c.e1 + 1e-9 && p.northing >= c.n0 - 1e-9 &&
                    p.northing <= c.n1 + 1e-9)
            << "E " << p.easting << " N " << p.northing;
        EXPECT_NEAR(p.elevation, Planar(p.easting, p.northing), 1e-9);
      }
    }
}

// The cut keeps the ground's own faces, whatever they are and wherever the perimeter's corners
// lie: on the sheared ground, whose faces are not the Delaunay triangulation of its points,
// squares inside it, over its hole, across its edge and around it, sides along its rows of sides
// with corners on its points, a concave outline, a triangle inside one face, outlines that once
// went wrong, and random outlines anywhere over it, half of them with corners on or near its
// points and sides. Each cut holds the ground inside the polygon (area and volume worked out
// face by face), and every triangle lies on one face; PartialTIN cuts alike. At the origin and
// at national grid coordinates. The earlier cut (the triangulation of the ground's points, a
// corner off the ground left out of the ring) failed 244 of these 292 runs: 162 gave no cut
// though the ground has area inside (the square around the ground among them), the square with
// one corner off kept 18 of its 27 m2, and heights were up to 2.8 m off in the 4 m square.
TEST(CGeoCutFillTINPartial, TheCutKeepsTheGroundsOwnFacesWhereverTheCornersLie) {
  struct Case {
    const char *name;
    std::vector<std::pair<double, double>> eastNorth;
  };
  std::vector<Case> cases = {
      {"a 2 m square inside", {{8, 2}, {10, 2}, {10, 4}, {8, 4}}},
      {"a 4 m square inside", {{9, 1}, {13, 1}, {13, 5}, {9, 5}}},
      {"a square over the hole", {{15, 3.5}, {25, 3.5}, {25, 8.5}, {15, 8.5}}},
      {"a square across the edge", {{28, 2}, {36, 2}, {36, 8}, {28, 8}}},
      {"a square around the ground", {{-5, -3}, {45, -3}, {45, 15}, {-5, 15}}},
      {"a square with one corner off", {{4, 1}, {10, 1}, {10, 7}, {4, 7}}},
      {"sides along rows, corners on points", {{11, 2.4}, {17, 2.4}, {17, 6}, {11, 6}}},
      {"a concave outline over the hole and the edge", {{20, 1}, {32, 1}, {32, 4}, {24, 4}, {24, 10}, {20, 10}}},
      {"a triangle inside one face", {{7.2, 1.5}, {7.5, 1.5}, {7.4, 1.7}}},
      {"beside the ground", {{40, 0}, {50, 0}, {50, 5}, {40, 5}}},
      // A side along the line of two of the ground's diagonals, from beyond the ground to a
      // corner on the second (rounding put the sides a hair off each other: a piece of the
      // diagonal was lost and the heights beside it were 0.8 m off).
      {"a side along the ground's diagonals",
       {{17.706824050511617, 14.875769113844701}, {8.6276720298045486, 16.77702417472667}, {2.5, 13.2},
        {-4.1677386807725236, 10.8}, {2.5, -1.2}, {11.586887308087865, 1.9155042199158392},
        {17.414812446122884, 1.9749731187644661}}},
      // A corner 1e-8 from a ground point (2 m off beside it: a diagonal's piece started at the
      // corner and crossed the ground's side from the point).
      {"a corner 1e-8 from a ground point",
       {{24.179059964527895, 14.461391987838134}, {14.016953147946991, 18.520098222153255},
        {10.499999992000145, 8.4000000071696341}, {19.658500992780496, -2.8599425167609729},
        {22.889387059274824, 1.2}}},
      // Corners and crossings micrometres from ground points and from each other.
      {"corners micrometres from ground points",
       {{26.999993879227933, 7.2000052470286953}, {23.99999995065625, 4.7999999859600422}, {20.587066099213946, 7.2},
        {21.398789810565795, 3.5226441819279084}, {15.516384046040722, -2.2229540413574664}, {20.5, -1.2},
        {25.03405897205684, -4.4454654952947976}, {32.5, -1.2}}},
  };
  const size_t named = cases.size();
  // Random outlines over and beside the ground: star-shaped about a centre (each corner in its
  // own share of the turn about it), so that they are simple; corners anywhere, and in the second
  // half each moved by turns onto the nearest ground point, near it (1e-9 to 1e-4 m off), onto its
  // row of sides or onto a long diagonal.
  std::mt19937 rng(86);
  std::uniform_real_distribution<double> centreE(-5, 45), centreN(-3, 15), radius(0.5, 15), share(0.1, 0.9), unit(0, 1),
      exponent(-9, -4);
  for (int r = 0; r < 120;) {
    Case c{r < 60 ? "random" : "random, corners on the ground's points and sides", {}};
    const double e = centreE(rng), n = centreN(rng);
    const int corners = 3 + r % 7;
    for (int k = 0; k < corners; ++k) {
      const double a = 2 * geo_pi * (k + share(rng)) / corners, d = radius(rng);
      double ce = e + d * std::cos(a), cn = n + d * std::sin(a);
      const int j = static_cast<int>(std::lround(cn / 1.2)), i = static_cast<int>(std::lround((ce - 1.5 * j) / 2));
      const double pe = 2.0 * i + 1.5 * j, pn = 1.2 * j, off = std::pow(10, exponent(rng)), t = unit(rng);
      switch (r < 60 ? -1 : (r + k) % 4) {
      case 0: ce = pe, cn = pn; break;
      case 1: ce = pe + off * (unit(rng) - 0.5), cn = pn + off * (unit(rng) - 0.5); break;
      case 2: cn = pn; break;
      case 3: ce = pe + 3.5 * t, cn = pn + 1.2 * t; break;
      default: break;
      }
      c.eastNorth.push_back({ce, cn});
    }
    // (Moved corners may make an outline cross itself: such an outline is made again.)
    if (!Simple(c.eastNorth)) continue;
    cases.push_back(c);
    ++r;
  }
  for (const auto &[e0, n0] : {std::pair{0.0, 0.0}, std::pair{150000.0, 6400000.0}}) {
    CGeoTIN ground;
    std::vector<Face> faces;
    ShearedGround(e0, n0, ground, faces);
    for (size_t k = 0; k < cases.size(); ++k)
      for (double z : {0.0, kMark}) {
        if (k >= named && z != 0) continue; // (the random outlines draped only)
        SCOPED_TRACE(::testing::Message() << cases[k].name << " " << k
                                          << (z == 0 ? ", draped" : ", following the ground") << " at E " << e0);
        std::vector<geo_nee> polygon;
        for (const auto &[e, n] : cases[k].eastNorth) polygon.push_back(geo_nee{n0 + n, e0 + e, z});
        CGeoPolyLine perimeter(polygon, true);
        double area, volume;
        GroundInside(faces, polygon, area, volume);
        TestCutFillTIN cf;
        if (area < 1e-9) {
          EXPECT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 0);
          continue;
        }
        if (cf.PartialCutFillTIN(&ground, &perimeter, 0) != 1) {
          ADD_FAILURE() << "no cut where the ground has " << area << " m2 inside";
          continue;
        }
        ExpectTheGroundInside(cf, faces, polygon);
        // The clip as separations from elevation 0 is the same cut.
        if (k < named && z == 0) {
          TestCutFillTIN clip;
          ASSERT_EQ(clip.PartialTIN(&ground, &perimeter, nullptr), 1);
          ExpectTheGroundInside(clip, faces, polygon);
        }
      }
  }
}

// A kerb at national grid coordinates, its top and foot 0.3 mm apart and 15 cm high, and
// squares across it, along it from its foot (up and down the kerb) and from its top, and with a
// corner on a top point: at every position of a fine grid inside each, and of a finer one across
// the kerb, the cut has a height, the ground's (the cut's triangle under the position against the
// ground's face under it); the area and volume inside are the ground's. The cut through the mesh
// generator took the top and foot for one point: heights up to 15 cm off beside the kerb.
TEST(CGeoCutFillTINPartial, AKerbKeepsItsTopAndFoot) {
  CGeoTIN ground;
  std::vector<Face> faces;
  KerbGround(ground, faces);
  const FaceFinder groundAt(faces);
  const geo_nee middle = KerbAt(0.123, 20.217);
  const auto square = [&](const geo_nee &corner, double side) {
    return std::vector<geo_nee>{corner, geo_nee{corner.northing, corner.easting + side, 0},
                                geo_nee{corner.northing + side, corner.easting + side, 0},
                                geo_nee{corner.northing + side, corner.easting, 0}};
  };
  const auto centred = [&](double side) {
    return square(geo_nee{middle.northing - side / 2, middle.easting - side / 2, 0}, side);
  };
  const auto alongTheKerb = [](double from, double to) {
    return std::vector<geo_nee>{KerbAt(from, 15), KerbAt(to, 15), KerbAt(to, 25), KerbAt(from, 25)};
  };
  const struct {
    const char *name;
    std::vector<geo_nee> corners;
    bool holdsTheFace;
  } cases[] = {
      {"a 2 m square", centred(2), true},
      {"a 10 m square", centred(10), true},
      {"a 20 m square", centred(20), true},
      {"a square with a corner on a top point", square(KerbAt(0.0003, 17), 10), true},
      {"a square up the kerb from its foot", alongTheKerb(0, 10), true},
      {"a square down the kerb from its foot", alongTheKerb(-10, 0), false},
      {"a square up the kerb from its top", alongTheKerb(0.0003, 10), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CGeoPolyLine perimeter(c.corners, true);
    TestCutFillTIN cf;
    ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
    ExpectTheGroundInside(cf, faces, c.corners);
    const FaceFinder cutAt(FacesOf(cf));
    // Positions inside, a micrometre or more from the outline: a grid of at most 10 cm, and
    // across the kerb at its foot, on its face and at its top, every 5 cm along it.
    std::vector<geo_nee> positions;
    double n0 = 1e300, n1 = -1e300, e0 = 1e300, e1 = -1e300;
    for (const geo_nee &p : c.corners) {
      n0 = std::min(n0, p.northing), n1 = std::max(n1, p.northing);
      e0 = std::min(e0, p.easting), e1 = std::max(e1, p.easting);
    }
    const double step = std::min(0.1, (n1 - n0) / 50);
    for (double n = n0 + 0.37 * step; n < n1; n += step)
      for (double e = e0 + 0.41 * step; e < e1; e += step) positions.push_back(geo_nee{n, e, 0});
    for (double along = 0.013; along < 40; along += 0.05)
      for (double across : {-1e-3, -2e-4, -1e-5, 1e-5, 1e-4, 1.5e-4, 2.9e-4, 3.1e-4, 5e-4, 2e-3})
        positions.push_back(KerbAt(across, along));
    int looked = 0, onTheFace = 0, without = 0;
    double worst = 0;
    for (const geo_nee &p : positions) {
      double nearest = 1e9;
      for (size_t k = 0; k < c.corners.size(); ++k)
        nearest = std::min(nearest, DistanceToSegment(p, c.corners[k], c.corners[(k + 1) % c.corners.size()]));
      if (!InsidePolygon(c.corners, p) || nearest < 1e-6) continue;
      const double z = groundAt.HeightAt(p), cut = cutAt.HeightAt(p);
      ASSERT_FALSE(std::isnan(z));
      ++looked;
      const double across = (p.easting - kKerbE) * std::sqrt(0.75) - (p.northing - kKerbN) * 0.5;
      if (across > 1e-6 && across < 0.0003 - 1e-6) ++onTheFace;
      if (std::isnan(cut))
        ++without;
      else
        worst = std::max(worst, std::fabs(cut - z));
    }
    EXPECT_GT(looked, 2000);
    EXPECT_EQ(without, 0) << "positions inside without a height";
    EXPECT_LT(worst, 1e-6) << "m off the ground";
    if (c.holdsTheFace) {
      EXPECT_GT(onTheFace, 0);
    }
  }
}

// A sliver face 2 m long and 1.9 mm wide at E 24.5e6, where the mesh generator's separation is
// 2.45 mm: a ground of 2 m cells with two rows of points 1.9 mm apart, 1 cm apart in height, and
// a square over it. Positions in the slivers have heights, the ground's, also through the TIN's
// own evaluation. The cut through the generator lost the slivers.
TEST(CGeoCutFillTINPartial, ASliverFaceKeepsItsHeights) {
  constexpr double e0 = 24.5e6, n0 = 6.7e6;
  const double rows[] = {0, 2, 4, 4.0019, 6, 8};
  const auto at = [&](int i, int j) {
    const double n = rows[j];
    return geo_nee{n0 + n, e0 + 2 * i, 30 + 0.1 * i + 0.03 * n + (j >= 3 ? 0.01 : 0)};
  };
  std::vector<geo_nee> corners;
  std::vector<Face> faces;
  for (int j = 0; j + 1 < 6; ++j)
    for (int i = 0; i < 5; ++i)
      for (const Face &f : {Face{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, Face{at(i, j), at(i + 1, j + 1), at(i, j + 1)}}) {
        corners.insert(corners.end(), f.begin(), f.end());
        faces.push_back(f);
      }
  CGeoTIN ground;
  ASSERT_EQ(ground.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0, nullptr), 1);
  const std::vector<geo_nee> square = {
      {n0 + 1.1, e0 + 1.3, 0}, {n0 + 1.1, e0 + 8.7, 0}, {n0 + 7.2, e0 + 8.7, 0}, {n0 + 7.2, e0 + 1.3, 0}};
  CGeoPolyLine perimeter(square, true);
  TestCutFillTIN cf;
  ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
  ExpectTheGroundInside(cf, faces, square);
  const FaceFinder groundAt(faces), cutAt(FacesOf(cf));
  CGeoTINIterator evaluate(&cf, 0.0);
  int looked = 0, without = 0;
  double worst = 0, worstEvaluated = 0;
  for (double e = 1.31; e < 8.7; e += 0.02)
    for (double across : {0.1e-3, 0.5e-3, 0.95e-3, 1.4e-3, 1.8e-3}) {
      const geo_nee p{n0 + 4 + across, e0 + e, 0};
      const double z = groundAt.HeightAt(p), cut = cutAt.HeightAt(p);
      ASSERT_FALSE(std::isnan(z));
      CGeoPoint probe(p.northing, p.easting, 0);
      const double evaluated = evaluate.Elevation(probe);
      ++looked;
      if (std::isnan(cut) || geo_is_null(evaluated)) {
        ++without;
        continue;
      }
      worst = std::max(worst, std::fabs(cut - z));
      worstEvaluated = std::max(worstEvaluated, std::fabs(evaluated - z));
    }
  EXPECT_EQ(looked, 370 * 5);
  EXPECT_EQ(without, 0) << "positions in the slivers without a height";
  EXPECT_LT(worst, 1e-6) << "m off the ground";
  EXPECT_LT(worstEvaluated, 1e-5) << "m off the ground (the TIN's planes in single precision)";
}

// Long perimeters at national grid coordinates, on a ground of 20 x 20 unit cells: a ring of
// 10,000 corners round the ground (off it) keeps all of it, every face as it is; a circle of 1,000
// corners across it keeps the ground inside, worked out face by face.
TEST(CGeoCutFillTINPartial, LongPerimeters) {
  constexpr double e0 = 150000, n0 = 6400000;
  CGeoTIN ground;
  GridTIN(ground, e0, n0, e0 + 20, n0 + 20, 1, [](double e, double n) { return RippledHeight(e - e0, n - n0); });
  const std::vector<Face> faces = FacesOf(ground);
  const auto circle = [&](double radius, int corners) {
    std::vector<geo_nee> v;
    for (int k = 0; k < corners; ++k) {
      const double a = 2 * geo_pi * k / corners;
      v.push_back(geo_nee{n0 + 10 + radius * std::sin(a), e0 + 10 + radius * std::cos(a), 0});
    }
    return v;
  };
  {
    CGeoPolyLine ring(circle(17, 10000), true);
    TestCutFillTIN cf;
    ASSERT_EQ(cf.PartialCutFillTIN(&ground, &ring, 0), 1);
    EXPECT_NEAR(cf.Area(), 400, 1e-9);
    EXPECT_EQ(cf.NumberOfTriangles(), ground.NumberOfTriangles());
    EXPECT_EQ(cf.NumberOfPoints(), ground.NumberOfPoints());
    ExpectTheGroundInside(cf, faces, {{n0 - 1, e0 - 1, 0}, {n0 - 1, e0 + 21, 0}, {n0 + 21, e0 + 21, 0}, {n0 + 21, e0 - 1, 0}});
  }
  const std::vector<geo_nee> across = circle(8.3, 1000);
  CGeoPolyLine perimeter(across, true);
  TestCutFillTIN cf;
  ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
  ExpectTheGroundInside(cf, faces, across);
}

// A perimeter that crosses itself encloses what lies inside it an odd number of times: a
// pentagram drawn in one stroke keeps its five tips and not the pentagon in its middle, over the
// sheared ground (at the origin and at national grid coordinates) and inside one face of a
// ground of two, where the middle is a hole in that face's piece.
TEST(CGeoCutFillTINPartial, APerimeterThatCrossesItselfKeepsWhatItEnclosesAnOddNumberOfTimes) {
  std::vector<geo_nee> stroke, outline, middle;
  const auto expect = [&](CGeoTIN &ground, const std::vector<Face> &faces) {
    double outer, outerVolume, hole, holeVolume;
    GroundInside(faces, outline, outer, outerVolume);
    GroundInside(faces, middle, hole, holeVolume);
    ASSERT_GT(hole, 1);
    CGeoPolyLine perimeter(stroke, true);
    TestCutFillTIN cf;
    ASSERT_EQ(cf.PartialCutFillTIN(&ground, &perimeter, 0), 1);
    ExpectTheGroundInside(cf, faces, stroke, outer - hole, outerVolume - holeVolume);
  };
  for (const auto &[e0, n0] : {std::pair{0.0, 0.0}, std::pair{150000.0, 6400000.0}}) {
    SCOPED_TRACE(::testing::Message() << "sheared ground at E " << e0);
    CGeoTIN ground;
    std::vector<Face> faces;
    ShearedGround(e0, n0, ground, faces);
    Pentagram(e0 + 13.7, n0 + 6.1, 5.5, stroke, outline, middle);
    expect(ground, faces);
  }
  SCOPED_TRACE("inside one face");
  const std::vector<Face> faces = {{{0, 0, 10}, {0, 100, 14}, {100, 100, 12}}, {{0, 0, 10}, {100, 100, 12}, {100, 0, 17}}};
  std::vector<geo_nee> corners;
  for (const Face &f : faces) corners.insert(corners.end(), f.begin(), f.end());
  CGeoTIN ground;
  ASSERT_EQ(ground.CreateTriangles(2, corners.data(), 0, nullptr), 1);
  Pentagram(70, 30, 12, stroke, outline, middle);
  expect(ground, faces);
}

namespace {

// The ground inside a polygon that may cross itself (inside: enclosed an odd number of times),
// face by face: its plan area and its volume above 0. Each face is cut into slabs between the
// northings where anything changes (corners, crossings of the polygon's sides with each other
// and with the face's sides); in a slab the inside of the face is a set of trapezoids, so its
// length across at a northing is linear and the integral of the face's plane across it
// quadratic: two-point Gauss quadrature is exact.
void GroundInsideEvenOdd(const std::vector<Face> &faces, const std::vector<geo_nee> &polygon, double &area,
                         double &volume) {
  const size_t n = polygon.size();
  area = volume = 0;
  double n0 = 1e300, n1 = -1e300, e0 = 1e300, e1 = -1e300;
  for (const geo_nee &p : polygon) {
    n0 = std::min(n0, p.northing), n1 = std::max(n1, p.northing);
    e0 = std::min(e0, p.easting), e1 = std::max(e1, p.easting);
  }
  for (const Face &f : faces) {
    if (std::max({f[0].northing, f[1].northing, f[2].northing}) < n0 ||
        std::min({f[0].northing, f[1].northing, f[2].northing}) > n1 ||
        std::max({f[0].easting, f[1].easting, f[2].easting}) < e0 ||
        std::min({f[0].easting, f[1].easting, f[2].easting}) > e1)
      continue;
    std::vector<double> events;
    for (const geo_nee &p : f) events.push_back(p.northing);
    for (const geo_nee &p : polygon) events.push_back(p.northing);
    const auto crossing = [&](const geo_nee &a, const geo_nee &b, const geo_nee &c, const geo_nee &d) {
      const double t1 = Turn(a, b, c), t2 = Turn(a, b, d), t3 = Turn(c, d, a), t4 = Turn(c, d, b);
      if (t1 * t2 < 0 && t3 * t4 < 0) events.push_back(a.northing + t3 / (t3 - t4) * (b.northing - a.northing));
    };
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) crossing(polygon[i], polygon[(i + 1) % n], polygon[j], polygon[(j + 1) % n]);
      for (int k = 0; k < 3; ++k) crossing(polygon[i], polygon[(i + 1) % n], f[k], f[(k + 1) % 3]);
    }
    std::sort(events.begin(), events.end());
    const double lo = std::min({f[0].northing, f[1].northing, f[2].northing}),
                 hi = std::max({f[0].northing, f[1].northing, f[2].northing});
    // The inside of the face at a northing: its length and the integral of the face's plane.
    std::vector<double> face, inside;
    const auto across = [&](double y, double &length, double &integral) {
      length = integral = 0;
      const auto cuts = [&](const std::vector<geo_nee> &ring, std::vector<double> &out) {
        out.clear();
        for (size_t k = 0; k < ring.size(); ++k) {
          const geo_nee &a = ring[k], &b = ring[(k + 1) % ring.size()];
          if ((a.northing > y) != (b.northing > y))
            out.push_back(a.easting + (y - a.northing) / (b.northing - a.northing) * (b.easting - a.easting));
        }
        std::sort(out.begin(), out.end());
      };
      cuts(f, face);
      cuts(polygon, inside);
      if (face.size() != 2) return;
      for (size_t k = 0; k + 1 < inside.size(); k += 2) {
        const double e0 = std::max(inside[k], face[0]), e1 = std::min(inside[k + 1], face[1]);
        if (!(e1 > e0)) continue;
        length += e1 - e0;
        integral += (e1 - e0) * PlaneAt(f, geo_nee{y, (e0 + e1) / 2, 0});
      }
    };
    for (size_t k = 0; k + 1 < events.size(); ++k) {
      const double y0 = std::max(events[k], lo), y1 = std::min(events[k + 1], hi);
      if (!(y1 > y0)) continue;
      for (const double s : {-1.0, 1.0}) {
        double length, integral;
        across((y0 + y1) / 2 + s * (y1 - y0) / (2 * std::sqrt(3.0)), length, integral);
        area += length * (y1 - y0) / 2;
        volume += integral * (y1 - y0) / 2;
      }
    }
  }
}

} // namespace

// Random perimeters over a ground with kerbs at national grid coordinates: a jittered grid of
// 1.5 m cells, two of its columns each doubled into a kerb's foot and top 0.3 mm apart and 15 cm
// apart in height; perimeters of 3 to 14 corners, star-shaped about a centre or in any order
// (crossing themselves), each corner anywhere, on a ground point or side, or 1 nm to 1 mm off
// one. Each cut holds the ground inside (enclosed an odd number of times), every triangle on one
// face, and no face's pieces fail to close (the cut says so in the debug output). Rings that
// touch themselves, run along a side and back, cross themselves inside a face or meet a side a
// hair from a ground point made pieces overlap or go missing before.
TEST(CGeoCutFillTINPartial, RandomPerimetersOverKerbs) {
  constexpr double e0 = 150000, n0 = 6400000;
  std::mt19937 rng(90);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> columns;
  for (int i = 0; i <= 12; ++i) {
    columns.push_back(1.5 * i);
    if (i == 4 || i == 9) columns.push_back(1.5 * i + 0.0003);
  }
  std::vector<std::vector<geo_nee>> grid(columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    for (int j = 0; j <= 12; ++j) {
      const bool kerb = i > 0 && columns[i] - columns[i - 1] < 0.001, beside = i + 1 < columns.size() &&
                                                                        columns[i + 1] - columns[i] < 0.001;
      const double jitter = kerb || beside || j == 0 || j == 12 ? 0 : 0.3 * (unit(rng) - 0.5);
      const double e = columns[i] + (i == 0 || i + 1 == columns.size() ? 0 : jitter), n = 1.5 * j + jitter;
      grid[i].push_back(geo_nee{n0 + n, e0 + e, 20 + 0.05 * e + 0.3 * std::sin(n) + (columns[i] > 6.0001 ? 0.15 : 0) +
                                                    (columns[i] > 13.5001 ? 0.15 : 0)});
    }
  std::vector<Face> faces;
  std::vector<geo_nee> corners;
  for (size_t i = 0; i + 1 < columns.size(); ++i)
    for (int j = 0; j < 12; ++j) {
      const geo_nee &a = grid[i][j], &b = grid[i + 1][j], &c = grid[i + 1][j + 1], &d = grid[i][j + 1];
      for (const Face &f : (i + j) % 2 ? std::vector<Face>{{a, b, c}, {a, c, d}} : std::vector<Face>{{a, b, d}, {b, c, d}}) {
        faces.push_back(f);
        corners.insert(corners.end(), f.begin(), f.end());
      }
    }
  CGeoTIN ground;
  ASSERT_EQ(ground.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0, nullptr), 1);
  const auto along = [](const geo_nee &a, const geo_nee &b, double t) {
    return geo_nee{a.northing + t * (b.northing - a.northing), a.easting + t * (b.easting - a.easting), 0};
  };
  int messages = 0, cuts = 0;
  const platform::DebugSink previous = platform::SetDebugSink([&](const std::u16string &) { ++messages; });
  for (int r = 0; r < 150; ++r) {
    const double ce = e0 + 18 * unit(rng), cn = n0 + 18 * unit(rng);
    const int count = 3 + r % 12;
    std::vector<geo_nee> polygon;
    for (int k = 0; k < count; ++k) {
      const double a = r % 2 ? 2 * geo_pi * unit(rng) : 2 * geo_pi * (k + 0.1 + 0.8 * unit(rng)) / count,
                   d = 0.3 + 12 * unit(rng);
      geo_nee c{cn + d * std::sin(a), ce + d * std::cos(a), 0};
      const Face &f = faces[static_cast<size_t>(unit(rng) * faces.size())];
      const int j = static_cast<int>(unit(rng) * 3);
      const double off = std::pow(10, -9 + 6 * unit(rng)), t = unit(rng), towards = 2 * geo_pi * unit(rng);
      switch (static_cast<int>(unit(rng) * 5)) {
      case 0: break;
      case 1: c = f[j]; break;
      case 2: c = along(f[j], f[(j + 1) % 3], t); break;
      case 3: c = f[j], c.northing += off * std::sin(towards), c.easting += off * std::cos(towards); break;
      default:
        c = along(f[j], f[(j + 1) % 3], t), c.northing += off * std::sin(towards), c.easting += off * std::cos(towards);
      }
      polygon.push_back(geo_nee{c.northing, c.easting, 0});
    }
    SCOPED_TRACE(::testing::Message() << "perimeter " << r);
    double area, volume;
    GroundInsideEvenOdd(faces, polygon, area, volume);
    CGeoPolyLine perimeter(polygon, true);
    TestCutFillTIN cf;
    if (cf.PartialCutFillTIN(&ground, &perimeter, 0) != 1) {
      EXPECT_LT(area, 1e-6) << "no cut where the ground has " << area << " m2 inside";
      continue;
    }
    ++cuts;
    ExpectTheGroundInside(cf, faces, polygon, area, volume);
  }
  platform::SetDebugSink(previous);
  EXPECT_GT(cuts, 120);
  EXPECT_EQ(messages, 0) << "faces whose pieces did not close";
}

// The cut takes the existing TIN's name, colours and contour settings; cut in place (the existing
// TIN is this one) it is the same cut; where it fails (a perimeter off the ground) this TIN is left
// a copy of the existing one.
TEST(CGeoCutFillTINPartial, TheCutTakesTheExistingTINsSettingsAndMayBeMadeInPlace) {
  CGeoTIN ground;
  GridTIN(ground, 0, 0, 10, 10, 1, RippledHeight);
  ground.SetName(u"ground");
  ground.SetTriangleColor(0x112233);
  ground.SetContourColor(0x445566);
  ground.SetSegmentColor(0x778899);
  ground.BuildContours(0.25, 0.1);
  CGeoPolyLine square = Perimeter({{2.5, 2.5, 0}, {7.5, 2.7, 0}, {7.3, 7.5, 0}, {2.5, 7.5, 0}});
  TestCutFillTIN cut;
  cut.SetName(u"before");
  ASSERT_EQ(cut.PartialCutFillTIN(&ground, &square, 0), 1);
  EXPECT_TRUE(cut.Name() == CString(u"ground"));
  EXPECT_EQ(cut.TriangleColor(), 0x112233u);
  EXPECT_EQ(cut.ContourColor(), 0x445566u);
  EXPECT_EQ(cut.SegmentColor(), 0x778899u);
  EXPECT_EQ(cut.ContourInterval(), 0.25);
  EXPECT_EQ(cut.ContourOffset(), ground.ContourOffset());
  EXPECT_EQ(cut.GetContourIndexElevation(3), ground.GetContourIndexElevation(3));

  CGeoCutFillTIN inPlace;
  inPlace = ground;
  ASSERT_EQ(inPlace.PartialCutFillTIN(&inPlace, &square, 0), 1);
  EXPECT_EQ(inPlace.NumberOfTriangles(), cut.NumberOfTriangles());
  EXPECT_EQ(inPlace.NumberOfPoints(), cut.NumberOfPoints());
  EXPECT_NEAR(inPlace.Area(), cut.Area(), 1e-12);

  CGeoPolyLine off = Perimeter({{20, 20, 0}, {30, 20, 0}, {30, 30, 0}});
  TestCutFillTIN failed;
  EXPECT_EQ(failed.PartialCutFillTIN(&ground, &off, 0), 0);
  EXPECT_EQ(failed.NumberOfPoints(), ground.NumberOfPoints());
  EXPECT_EQ(failed.NumberOfTriangles(), ground.NumberOfTriangles());
  EXPECT_NEAR(failed.Area(), ground.Area(), 1e-12);
  EXPECT_TRUE(failed.Name() == CString(u"ground"));
}
