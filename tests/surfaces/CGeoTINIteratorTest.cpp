// The TIN iterator: elevations and slopes against planes worked by hand and against a search of
// every triangle, the walk on awkward positions (vertices, edges), the fallbacks, the sections
// (fast and robust) and picking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoSection.h"
#include "surfaces/CGeoTINIterator.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

class OpenIterator : public CGeoTINIterator {
public:
  using CGeoTINIterator::CGeoTINIterator;
  using CGeoTINIterator::FindNextTriangle;
};

// A square grid of n x n cells of `size` metres on the plane z = a.E + b.N + c.
void PlaneGrid(CGeoTIN &tin, int n, double size, double a, double b, double c, double e0 = 0, double n0 = 0) {
  std::vector<geo_nee> corners;
  const auto z = [&](double E, double N) { return a * E + b * N + c; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double E = e0 + i * size, N = n0 + j * size;
      const double q[4][2] = {{E, N}, {E + size, N}, {E + size, N + size}, {E, N + size}};
      for (int k : {0, 1, 2, 0, 2, 3}) corners.push_back(geo_nee{q[k][1], q[k][0], z(q[k][0], q[k][1])});
    }
  ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), nullptr, nullptr, nullptr,
                                1e-6),
            1);
}

double ElevationAt(CGeoTINIterator &it, double northing, double easting) {
  CGeoPoint p(northing, easting, 0);
  return it.Elevation(p);
}

TEST(TINIterator, PlaneElevationsSlopesAndExtents) {
  TestTIN tin;
  PlaneGrid(tin, 4, 10, 0, 1, 100); // rising 1 m per metre northwards
  CGeoTINIterator it(&tin, 0);
  EXPECT_DOUBLE_EQ(ElevationAt(it, 12.5, 7.25), 112.5);
  // The unset elevation of a query point gives unset, whatever the position.
  CGeoPoint unknown(12.5, 7.25, geo_null);
  EXPECT_TRUE(geo_is_null(it.Elevation(unknown)));
  // The extents are inclusive, but the region's ring test (a half-open ray towards increasing
  // easting) leaves the eastern boundary out: there the robust form answers. Beyond the
  // extents nothing.
  CGeoPoint east(20, 40, 0), beyond(20, 40.000001, 0);
  EXPECT_TRUE(geo_is_null(it.Elevation(east)));
  EXPECT_DOUBLE_EQ(it.RobustElevation(east), 120);
  EXPECT_TRUE(geo_is_null(it.RobustElevation(beyond)));
  EXPECT_DOUBLE_EQ(ElevationAt(it, 20, 0), 120);
  EXPECT_TRUE(geo_is_null(ElevationAt(it, -0.5, 20)));
  uint32_t t = 0;
  CGeoPoint out(20, 40.5, 0);
  EXPECT_TRUE(geo_is_null(it.Elevation(out, &t)));
  EXPECT_EQ(t, geo_no_index);
  EXPECT_EQ(it.Triangle(out), geo_no_index);
  // The offset is added to every elevation.
  it.SetAdditionalOffset(0.5);
  EXPECT_DOUBLE_EQ(ElevationAt(it, 12.5, 7.25), 113.0);
  // Slopes along an azimuth and a quarter turn clockwise from it.
  CGeoPoint p(15, 15, 0), result;
  double along, across;
  it.FastIntersection(p, 0, result, along, across);
  EXPECT_NEAR(along, M_PI / 4, 1e-6);
  EXPECT_NEAR(across, 0, 1e-6);
  EXPECT_DOUBLE_EQ(result.Grid().elevation, 115.5);
  it.FastIntersection(p, M_PI / 2, result, along, across);
  EXPECT_NEAR(along, 0, 1e-6);
  EXPECT_NEAR(across, -M_PI / 4, 1e-6);
  it.FastIntersection(p, geo_null, result, along, across);
  EXPECT_TRUE(geo_is_null(along) && geo_is_null(across));
}

// Elevations through the walk (positions in a random order, on vertices and on edges
// included) against the plane of a triangle found by testing every triangle.
TEST(TINIterator, WalkAgreesWithASearchOfEveryTriangle) {
  RandomMesh mesh(12, 9, 7, 0);
  TestTIN tin;
  const std::vector<geo_nee> corners = mesh.CornerPositions();
  ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(mesh.Triangles()), corners.data(), nullptr, nullptr, nullptr, 1e-9),
            1);
  CGeoTINIterator it(&tin, 0);
  uint64_t s = 99;
  const auto uniform = [&s]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  std::vector<geo_nee> queries;
  for (int i = 0; i < 300; ++i) queries.push_back(geo_nee{uniform() * 90, uniform() * 120, 0});
  for (uint32_t i = 0; i < tin.NumberOfPoints(); i += 3) queries.push_back(*reinterpret_cast<geo_nee *>(tin.NthPoint(i)));
  for (uint32_t e = 0; e < tin.NumberOfEdges(); e += 5) {
    const geotin_Point *a = tin.NthPoint(tin.NthEdge(e)->firstPoint), *b = tin.NthPoint(tin.NthEdge(e)->secondPoint);
    queries.push_back(geo_nee{(a->northing + b->northing) / 2, (a->easting + b->easting) / 2, 0});
  }
  for (const geo_nee &q : queries) {
    // The truth: the plane through the corners of any triangle holding the position.
    double truth = geo_null;
    for (uint32_t t = 0; t < tin.NumberOfTriangles() && geo_is_null(truth); ++t) {
      const geotin_Triangle *tri = tin.NthTriangle(t);
      const geotin_Point *v[3] = {tin.NthPoint(tri->vertex[0]), tin.NthPoint(tri->vertex[1]), tin.NthPoint(tri->vertex[2])};
      const double x1 = v[1]->easting - v[0]->easting, y1 = v[1]->northing - v[0]->northing;
      const double x2 = v[2]->easting - v[0]->easting, y2 = v[2]->northing - v[0]->northing;
      const double det = x1 * y2 - x2 * y1;
      const double px = q.easting - v[0]->easting, py = q.northing - v[0]->northing;
      const double l1 = (px * y2 - x2 * py) / det, l2 = (x1 * py - px * y1) / det;
      if (l1 < -1e-12 || l2 < -1e-12 || l1 + l2 > 1 + 1e-12) continue;
      truth = v[0]->elevation + l1 * (v[1]->elevation - v[0]->elevation) + l2 * (v[2]->elevation - v[0]->elevation);
    }
    // Positions on the region's ring may be left out by the ring test; the robust form covers
    // them.
    CGeoPoint at(q.northing, q.easting, 0);
    double z = it.Elevation(at);
    if (geo_is_null(z)) z = it.RobustElevation(at);
    if (geo_is_null(truth)) {
      EXPECT_TRUE(geo_is_null(z));
    } else {
      ASSERT_FALSE(geo_is_null(z)) << q.northing << " " << q.easting;
      EXPECT_NEAR(z, truth, 1e-4);
    }
  }
}

// On a triangulated cloud of random points, 10,000 positions (long jumps, short steps, and a
// few off the surface) find the one triangle that a search of every triangle finds.
TEST(TINIterator, JumpsAndStepsFindTheTriangleOfASearchOfEveryTriangle) {
  uint64_t s = 5;
  const auto uniform = [&s]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  std::vector<geo_nee> points;
  for (int i = 0; i < 3000; ++i) points.push_back(geo_nee{1000 + uniform() * 200, 5000 + uniform() * 300, uniform() * 10});
  TestTIN tin;
  geotin_Error error;
  ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), &error, geotin_PointInUse), 1);
  ASSERT_EQ(tin.Triangulate(0x42, 0, 0, &error), 1);
  CGeoTINIterator it(&tin, 0);
  geo_nee at{1100, 5150, 0};
  for (int i = 0; i < 10000; ++i) {
    if (i % 3 == 0) {
      at = geo_nee{990 + uniform() * 220, 4990 + uniform() * 320, 0};
    } else {
      at.northing += uniform() * 0.4 - 0.2;
      at.easting += uniform() * 0.4 - 0.2;
    }
    uint32_t truth = geo_no_index;
    for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
      const geotin_Triangle *tri = tin.NthTriangle(t);
      if (tri->vertex[0] == geo_no_index) continue;
      const geo_nee a = geotin_Position(*tin.NthPoint(tri->vertex[0])), b = geotin_Position(*tin.NthPoint(tri->vertex[1])),
                    c = geotin_Position(*tin.NthPoint(tri->vertex[2]));
      const auto side = [&at](const geo_nee &u, const geo_nee &v) {
        return (v.easting - u.easting) * (at.northing - u.northing) - (v.northing - u.northing) * (at.easting - u.easting);
      };
      const double d1 = side(a, b), d2 = side(b, c), d3 = side(c, a);
      if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) {
        truth = t;
        break;
      }
    }
    CGeoPoint p(at);
    uint32_t found = geo_no_index;
    const double z = it.Elevation(p, &found);
    ASSERT_EQ(found, truth) << i;
    EXPECT_EQ(geo_is_null(z), truth == geo_no_index);
  }
}

// Until walks have cost as much as the start grid, a long jump walks from the current triangle:
// the answers are those of the jump from the grid, positions on vertices and sides included,
// and a track of short steps never makes the grid.
TEST(TINIterator, JumpsAnswerAsTheStartGridWouldBeforeItIsMade) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<geo_nee> points;
  for (int i = 0; i < 5000; ++i) points.push_back(geo_nee{u(rng), u(rng), u(rng) / 100});
  CGeoTIN sparing, gridded;
  for (CGeoTIN *tin : {&sparing, &gridded}) {
    ASSERT_EQ(tin->AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
    ASSERT_EQ(tin->Triangulate(0x42, 0, 0, nullptr), 1);
  }
  ASSERT_EQ(sparing.NumberOfTriangles(), gridded.NumberOfTriangles());
  double cell = 0;
  ASSERT_GT(gridded.GetTinQuadTree()->StartCellSize(), 0);
  ASSERT_FALSE(gridded.GetTinQuadTree()->SparingStartGrid(cell));
  ASSERT_TRUE(sparing.GetTinQuadTree()->SparingStartGrid(cell));

  // A track of short steps across the surface.
  CGeoTINIterator track(&sparing, 0);
  for (int i = 0; i < 2000; ++i) ElevationAt(track, 100 + i * 0.4, 100 + i * 0.4);
  EXPECT_TRUE(sparing.GetTinQuadTree()->SparingStartGrid(cell));

  // Jumps to vertices, to points on sides and strictly inside triangles, and off the surface.
  CGeoTINIterator a(&sparing, 0), b(&gridded, 0);
  std::uniform_int_distribution<uint32_t> pick(0, sparing.NumberOfTriangles() - 1);
  bool madeOnTheWay = false;
  int onVerticesAndSidesBefore = 0;
  for (int i = 0; i < 3000; ++i) {
    const geotin_Triangle *tri = sparing.NthTriangle(pick(rng));
    const geotin_Point &p0 = *sparing.NthPoint(tri->vertex[0]), &p1 = *sparing.NthPoint(tri->vertex[1]);
    geo_nee at{u(rng), u(rng), 0};
    if (i % 4 == 1) at = geo_nee{p0.northing, p0.easting, 0};
    if (i % 4 == 2) at = geo_nee{(p0.northing + p1.northing) / 2, (p0.easting + p1.easting) / 2, 0};
    if (i % 16 == 3) at = geo_nee{-5, u(rng), 0};
    CGeoPoint pa(at), pb(at);
    uint32_t ta = geo_no_index, tb = geo_no_index;
    const double za = a.Elevation(pa, &ta), zb = b.Elevation(pb, &tb);
    ASSERT_EQ(ta, tb) << i;
    ASSERT_EQ(std::memcmp(&za, &zb, sizeof za), 0) << i;
    madeOnTheWay = madeOnTheWay || !sparing.GetTinQuadTree()->SparingStartGrid(cell);
    onVerticesAndSidesBefore += !madeOnTheWay && (i % 4 == 1 || i % 4 == 2);
  }
  EXPECT_TRUE(madeOnTheWay);
  EXPECT_GE(onVerticesAndSidesBefore, 5);
}

// A triangle proves a position on the surface only strictly inside it, where Elevation finds
// that triangle, and then leaves the iterator as Elevation does: an iterator that takes the
// proofs it can answers every other position (vertices and sides included) exactly as one that
// only evaluates, on a cloud with gaps (walks that leave the surface) and a steep triangle
// (whose sides a walk may or may not cross). A steep triangle proves nothing.
TEST(TINIterator, AProofLeavesTheIteratorAsElevationDoes) {
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> u(0, 500);
  std::vector<geo_nee> points;
  for (int i = 0; i < 3000; ++i) points.push_back(geo_nee{u(rng) + 4e6, u(rng) + 3e5, u(rng) / 50});
  CGeoTIN tin;
  ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
  ASSERT_EQ(tin.Triangulate(0x42, 0, 0, nullptr), 1);
  // Gaps: rings of other TINs' triangles made invalid here (the generator leaves none).
  std::vector<uint32_t> steep;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Point &p = *tin.NthPoint(tin.NthTriangle(t)->vertex[0]);
    if (std::fmod(p.northing - 4e6, 100) < 12 && p.easting > 3e5 + 50) tin.NthTriangle(t)->vertex[0] = geo_no_index;
    if (t % 97 == 0 && tin.NthTriangle(t)->vertex[0] != geo_no_index) steep.push_back(t);
  }
  for (uint32_t t : steep) tin.NthTriangle(t)->normal[2] = 0;
  std::uniform_int_distribution<uint32_t> pick(0, tin.NumberOfTriangles() - 1);
  CGeoTINIterator evaluating(&tin, 0), proving(&tin, 0), finder(&tin, 0);
  int proofs = 0, off = 0;
  for (int i = 0; i < 6000; ++i) {
    const geotin_Triangle &tri = *tin.NthTriangle(pick(rng));
    geo_nee at{u(rng) * 1.02 - 5 + 4e6, u(rng) * 1.02 - 5 + 3e5, 1};
    if (tri.vertex[0] != geo_no_index) {
      const geotin_Point &p0 = *tin.NthPoint(tri.vertex[0]), &p1 = *tin.NthPoint(tri.vertex[1]);
      if (i % 4 == 1) at = geo_nee{p0.northing, p0.easting, 1};
      if (i % 4 == 2) at = geo_nee{(p0.northing + p1.northing) / 2, (p0.easting + p1.easting) / 2, 1};
    }
    CGeoPoint pa(at), pb(at), pc(at);
    uint32_t ta = geo_no_index, tb = geo_no_index, under = geo_no_index;
    const double za = evaluating.Elevation(pa, &ta);
    finder.Elevation(pc, &under);
    bool proved = false;
    for (const uint32_t t : {under, pick(rng), steep[i % steep.size()]}) {
      if (!proving.ProvesOnSurface(t, at)) continue;
      proved = true;
      tb = t;
      break;
    }
    const double zb = proved ? za : proving.Elevation(pb, &tb);
    proofs += proved;
    off += geo_is_null(za);
    ASSERT_EQ(geo_is_null(za), geo_is_null(zb)) << i;
    ASSERT_EQ(ta, tb) << i;
    ASSERT_EQ(std::memcmp(&za, &zb, sizeof za), 0) << i;
    ASSERT_TRUE(std::find(steep.begin(), steep.end(), ta) == steep.end()) << i;
  }
  EXPECT_GT(proofs, 1000);
  EXPECT_GT(off, 300);
}

// On the region's ring the half-open ring test may leave a position out; the robust form then
// falls back on the vertex or the boundary edge there, without the offset.
TEST(TINIterator, RobustElevationFallsBackOnVerticesAndBoundaryEdges) {
  TestTIN tin;
  PlaneGrid(tin, 2, 10, 0.1, 0.2, 5);
  CGeoTINIterator it(&tin, 0.5);
  CGeoPoint corner(20, 20, 0), top(20, 5, 0), inside(5, 5, 0);
  ASSERT_TRUE(geo_is_null(it.Elevation(corner)));
  EXPECT_DOUBLE_EQ(it.RobustElevation(corner), 0.1 * 20 + 0.2 * 20 + 5);
  ASSERT_TRUE(geo_is_null(it.Elevation(top)));
  EXPECT_NEAR(it.RobustElevation(top), 0.1 * 5 + 0.2 * 20 + 5, 1e-9);
  EXPECT_NEAR(it.RobustElevation(inside), 0.1 * 5 + 0.2 * 5 + 5 + 0.5, 1e-6);
  CGeoPoint away(50, 50, 0);
  EXPECT_TRUE(geo_is_null(it.RobustElevation(away)));
}

// The robust form's search for a vertex near a position off the surface looks at every point
// for the first few searches of a TIN and goes through the point index after: the same answers
// either way (a second TIN, its index made before the first search, answers every one).
TEST(TINIterator, RobustElevationIsTheSameBeforeAndAfterThePointIndexIsMade) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 100);
  std::vector<geo_nee> points = {{0, 0, 1}, {0, 100, 2}, {100, 100, 3}, {100, 0, 4}, {0, 50, 5}, {50, 100, 6}};
  for (int i = 0; i < 300; ++i) points.push_back(geo_nee{u(rng), u(rng), u(rng)});
  CGeoTIN fresh, indexed;
  for (CGeoTIN *tin : {&fresh, &indexed}) {
    ASSERT_EQ(tin->AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
    ASSERT_EQ(tin->Triangulate(0x42, 0, 0, nullptr), 1);
  }
  CGeoPoint anywhere(50, 50, 0);
  ASSERT_NE(indexed.ClosestPoint(anywhere), geo_no_index); // makes its point index
  CGeoTINIterator a(&fresh, 0), b(&indexed, 0);
  int found = 0;
  for (int round = 0; round < 3; ++round)
    for (const geo_nee &corner : {points[0], points[1], points[2], points[3], points[4], points[5]}) {
      const double d = round * 4e-9; // outside the square, within the search's 1e-8 of the corner
      const double n = corner.northing + (corner.northing > 50 ? d : corner.northing < 50 ? -d : 0);
      const double e = corner.easting + (corner.easting > 50 ? d : corner.easting < 50 ? -d : 0);
      CGeoPoint p(n, e, 0), q(n, e, 0);
      const double za = a.RobustElevation(p), zb = b.RobustElevation(q);
      EXPECT_EQ(std::isnan(za) ? 0 : za, std::isnan(zb) ? 0 : zb) << n << " " << e;
      found += za == corner.elevation;
    }
  EXPECT_GE(found, 12);
}

TEST(TINIterator, IsolatedRegionOnlyAndCopies) {
  TestTIN tin;
  PlaneGrid(tin, 2, 10, 0, 0, 7);
  CGeoTINIterator it(&tin, 0);
  it.EnableIsolatedSurfaceRegionOnly(true);
  EXPECT_TRUE(geo_is_null(ElevationAt(it, 5, 2)));
  const uint32_t t = CGeoTINIterator(&tin, 0).Triangle(*std::make_unique<CGeoPoint>(5, 2, 0));
  ASSERT_NE(t, geo_no_index);
  tin.NthTriangle(t)->flags |= geotin_TriangleIsolated;
  EXPECT_DOUBLE_EQ(ElevationAt(it, 5, 2), 7);
  CGeoTINIterator copy(it);
  EXPECT_TRUE(copy.UseIsolatedSurfaceRegionOnly());
  EXPECT_EQ(copy.GetTIN(), &tin);
  EXPECT_DOUBLE_EQ(ElevationAt(copy, 5, 2), 7);
  CGeoTINIterator none;
  EXPECT_EQ(none.Triangle(*std::make_unique<CGeoPoint>(5, 2, 0)), geo_no_index);
  none = copy;
  EXPECT_DOUBLE_EQ(ElevationAt(none, 5, 2), 7);
}

TEST(TINIterator, FindNextTriangleAroundAVertex) {
  TestTIN tin;
  PlaneGrid(tin, 2, 10, 0, 0, 0);
  OpenIterator it(&tin, 0);
  // The centre point (10, 10) and the triangles around it.
  const uint32_t centre = tin.ClosestPointWithinTolerance(*std::make_unique<CGeoPoint>(10, 10, 0), 1e-6, 1);
  ASSERT_NE(centre, geo_no_index);
  uint32_t start = geo_no_index;
  for (uint32_t t = 0; t < tin.NumberOfTriangles() && start == geo_no_index; ++t)
    for (uint32_t v : tin.NthTriangle(t)->vertex)
      if (v == centre) start = t;
  ASSERT_NE(start, geo_no_index);
  for (double bearing : {0.3, 1.2, 2.0, 3.0, 3.5, 4.4, 5.0, 6.0}) {
    // The triangle that holds a point a little way along the bearing.
    CGeoPoint probe(10 + std::cos(bearing), 10 + std::sin(bearing), 0);
    const uint32_t want = CGeoTINIterator(&tin, 0).Triangle(probe);
    const uint32_t got = it.FindNextTriangle(start, centre, bearing);
    if (got != start) {
      EXPECT_EQ(got, want) << bearing;
    }
  }
  EXPECT_EQ(it.FindNextTriangle(start, geo_no_index, 1.0), geo_no_index);
  EXPECT_EQ(it.FindNextTriangle(start, 999, 1.0), geo_no_index);
}

// ---------------------------------------------------------------------------------------------
// Sections.

TEST(TINIteratorSection, InsideOneTriangleAddsOnlyTheEnd) {
  TestTIN tin;
  PlaneGrid(tin, 1, 10, 0, 1, 0);
  CGeoTINIterator it(&tin, 0);
  CGeoSection s;
  s.Set(geo_nee{1, 8, 0}, geo_nee{2, 8.5, 0});
  it.FastSection(s);
  ASSERT_EQ(s.NumberOfSegments(), 1);
  EXPECT_EQ(s.NthUserDWORD(0), 0x10000000u);
  EXPECT_NEAR(s.NthStation(0), s.Length(), 1e-12);
  EXPECT_NEAR(s.Start().elevation, 1, 1e-9);
  EXPECT_NEAR(s.End().elevation, 2, 1e-9);
}

// Two squares 10 m apart: the line leaves the first through its boundary and enters the second.
TEST(TINIteratorSection, ExitAndReEntry) {
  TestTIN tin;
  std::vector<geo_nee> c;
  for (double e0 : {0.0, 20.0}) {
    const double q[4][2] = {{e0, 0}, {e0 + 10, 0}, {e0 + 10, 10}, {e0, 10}};
    for (int k : {0, 1, 2, 0, 2, 3}) c.push_back(geo_nee{q[k][1], q[k][0], 3});
  }
  ASSERT_EQ(tin.CreateTriangles(4, c.data(), nullptr, nullptr, nullptr, 1e-6), 1);
  ASSERT_EQ(tin.NumberOfRegions(), 2u);
  for (int robust = 0; robust < 2; ++robust) {
    SCOPED_TRACE(robust);
    CGeoTINIterator it(&tin, 0.25);
    CGeoSection s;
    s.Set(geo_nee{4, 5, 0}, geo_nee{4, 25, 0});
    robust ? it.RobustSection(s) : it.FastSection(s);
    // Stations: leaving the first square at E = 10, entering the second at E = 20 (a gap
    // before it), its diagonal at E = 24, and the end.
    ASSERT_EQ(s.NumberOfSegments(), 4);
    const double stations[4] = {5, 15, 19, 20};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.NthStation(i), stations[i], 1e-9) << i;
    EXPECT_EQ(s.NthSegmentType(1), geosect_Gap);
    EXPECT_EQ(s.NthSegmentType(0), geosect_OnSurface);
    EXPECT_EQ(s.NthUserDWORD(3), 0x10000000u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.NthElevation(i), 3.25, 1e-9);
    EXPECT_NEAR(s.Start().elevation, 3.25, 1e-9);
    EXPECT_NEAR(s.End().elevation, 3.25, 1e-9);
  }
}

TEST(TINIteratorSection, RobustSectionAcrossAHole) {
  TestTIN tin;
  const std::vector<geo_nee> c = SquareWithHole();
  ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(c.size() / 3), c.data(), nullptr, nullptr, nullptr, 1e-6), 1);
  CGeoTINIterator it(&tin, 0);
  CGeoSection s;
  s.Set(geo_nee{1.5, -1, 0}, geo_nee{1.5, 4, 0});
  it.RobustSection(s);
  EXPECT_TRUE(geo_is_null(s.Start().elevation));
  EXPECT_TRUE(geo_is_null(s.End().elevation));
  // Where the line meets the outer ring and the hole's ring, and what lies before each point.
  std::vector<std::pair<double, geosect_SegmentType>> rings;
  for (int i = 0; i < s.NumberOfSegments(); ++i)
    for (double st : {1.0, 2.0, 3.0, 4.0})
      if (std::fabs(s.NthStation(i) - st) < 1e-9) rings.push_back({st, s.NthSegmentType(i)});
  ASSERT_EQ(rings.size(), 4u);
  EXPECT_EQ(rings[0].second, geosect_Gap);       // entering the region
  EXPECT_EQ(rings[1].second, geosect_OnSurface); // reaching the hole
  EXPECT_EQ(rings[2].second, geosect_Gap);       // leaving the hole
  EXPECT_EQ(rings[3].second, geosect_OnSurface); // leaving the region
  for (int i = 1; i < s.NumberOfSegments(); ++i) EXPECT_GT(s.NthStation(i), s.NthStation(i - 1));
}

TEST(TINIteratorSection, WithoutRegionRingsNothingChanges) {
  TestTIN tin;
  const std::vector<geo_nee> p = Corners({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  tin.AddPoints(3, p.data(), nullptr, geotin_PointInUse);
  CGeoTINIterator it(&tin, 0);
  CGeoSection s;
  s.Set(geo_nee{0.1, 0.1, 7}, geo_nee{0.2, 0.2, 8});
  s.AddSegment(0.05, 9, 1, u"", geosect_OnSurface, geo_null, 0.0001, false);
  it.FastSection(s);
  it.RobustSection(s);
  EXPECT_EQ(s.NumberOfSegments(), 1);
  EXPECT_EQ(s.End().elevation, 8);
}

// ---------------------------------------------------------------------------------------------
// Picking.

TEST(TINIteratorPick, VertexBeforeEdgeBeforeTriangleAndToggle) {
  TestTIN tin;
  PlaneGrid(tin, 1, 10, 0, 0, 0);
  CGeoTINIterator it(&tin, 0);
  geo_nee nearVertex{0.05, 0.05, 0}, nearEdge{0.05, 5, 0}, middle{3, 6, 0};
  it.SelectEntity(nearVertex, 0.2);
  uint32_t selectedPoints = 0;
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) selectedPoints += (tin.NthPoint(i)->flags & geotin_PointSelected) != 0;
  EXPECT_EQ(selectedPoints, 1u);
  it.SelectEntity(nearEdge, 0.2);
  uint32_t selectedEdges = 0;
  for (uint32_t e = 0; e < tin.NumberOfEdges(); ++e) selectedEdges += (tin.NthEdge(e)->flags & geotin_EdgeSelected) != 0;
  EXPECT_EQ(selectedEdges, 1u);
  it.SelectEntity(middle, 0.2);
  ASSERT_EQ(tin.m_selectedTriangles.size(), 1u);
  const uint32_t t = tin.m_selectedTriangles[0];
  EXPECT_TRUE(tin.NthTriangle(t)->flags & geotin_TriangleSelected);
  // Toggle off, then on again.
  it.SelectTriangle(middle, 1);
  EXPECT_TRUE(tin.m_selectedTriangles.empty());
  EXPECT_FALSE(tin.NthTriangle(t)->flags & geotin_TriangleSelected);
  it.SelectTriangle(middle, 0);
  EXPECT_EQ(tin.m_selectedTriangles.size(), 1u);
  it.SelectTriangle(middle, 0); // selected and no toggle: nothing
  EXPECT_EQ(tin.m_selectedTriangles.size(), 1u);
}

} // namespace

// Positions on an interior side, a hair to either side of it as rounding puts them, have an
// elevation: the two triangles on the side must agree which of them holds such a position
// (a fresh iterator, and one going along the side). Each reckoned the side of the line from its
// own corner, so that near a long side both could leave the position out, and the TIN then had
// no elevation inside its own surface.
TEST(TINIterator, PositionsAHairOffAnInteriorSideHaveAnElevation) {
  TestTIN tin;
  // Two faces on the long diagonal of a parallelogram, the heights apart across it.
  const std::vector<geo_nee> corners = {{0, 14, 52.2}, {0, 16, 53.8}, {1.2, 17.5, 52.3},
                                        {0, 14, 52.2}, {1.2, 17.5, 52.3}, {1.2, 15.5, 50.7}};
  ASSERT_EQ(tin.CreateTriangles(2, corners.data(), nullptr, nullptr, nullptr, 0), 1);
  CGeoTINIterator along(&tin, 0);
  int missing = 0;
  double worst = 0;
  for (int k = 1; k < 4000; ++k) {
    const double t = k / 4000.0 + 1e-5 * std::sin(k);
    const geo_nee p{1.2 * t, 14 + 3.5 * t, 0};
    CGeoTINIterator fresh(&tin, 0);
    for (CGeoTINIterator *it : {&fresh, &along}) {
      CGeoPoint at(p);
      const double z = it->Elevation(at);
      if (geo_is_null(z)) {
        ++missing;
        continue;
      }
      worst = std::max(worst, std::fabs(z - (52.2 + 0.1 * t)));
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_LT(worst, 1e-6);
}

// A small triangle is judged by the direction of its normal, not by its length (twice its area):
// level pieces of a few square millimetres, at national-grid coordinates, give the elevation of
// their plane; a small upright piece gives none; a large triangle is judged as before.
TEST(TINIterator, SmallLevelTrianglesHaveElevationsAndUprightOnesNone) {
  const double e0 = 150000, n0 = 6400000;
  for (const double size : {0.002, 0.0005, 0.0001}) { // twice the area 4e-6 to 1e-8, under 1e-5
    TestTIN tin;
    PlaneGrid(tin, 3, size, 0.1, -0.05, 100, e0, n0);
    CGeoTINIterator it(&tin, 0);
    for (const double f : {0.31, 1.5, 2.77}) {
      const double E = e0 + f * size, N = n0 + (3 - f) * size;
      const double z = ElevationAt(it, N, E);
      ASSERT_FALSE(geo_is_null(z)) << size << " " << f;
      EXPECT_NEAR(z, 0.1 * E - 0.05 * N + 100, 1e-6) << size << " " << f;
    }
  }
  // Upright: a 2 mm triangle rising 1 mm over a plan 1 nanometre wide (steeper than 1e-5 of its
  // normal) has no elevation.
  {
    TestTIN tin;
    const double size = 0.002, w = size * 5e-7;
    geo_nee corners[3] = {{n0, e0, 100}, {n0 + size, e0, 100}, {n0 + size / 2, e0 + w, 100 + size * 0.5}};
    ASSERT_EQ(tin.CreateTriangles(1, corners, nullptr, nullptr, nullptr, 1e-12), 1);
    CGeoTINIterator it(&tin, 0);
    EXPECT_TRUE(geo_is_null(ElevationAt(it, n0 + size / 2, e0 + w / 4)));
  }
  // A large steep triangle whose normal's elevation component is just over 1e-5 keeps its plane.
  TestTIN tin;
  geo_nee corners[3] = {{0, 0, 0}, {10, 0, 0}, {5, 2e-6, 10}};
  ASSERT_EQ(tin.CreateTriangles(1, corners, nullptr, nullptr, nullptr, 1e-9), 1);
  ASSERT_GT(std::fabs(tin.NthTriangle(0)->normal[2]), 1e-5);
  CGeoTINIterator it(&tin, 0);
  EXPECT_NEAR(ElevationAt(it, 5, 1e-6), 5, 1e-3);
}
