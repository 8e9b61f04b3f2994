// Triangulation through the mesh generator: the TIN read back from its answer, breaklines and
// held-back segments, the failures (the generator's fatal exit caught, the floating-point
// environment and standard output left as they were), and the bridge side by side with the
// generator's own command-line program.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#include <xmmintrin.h>
#define TEST_X87 1
#endif

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/Debug.h"
#include "platform/Parallel.h"
#include "surfaces/MeshSeeds.h"
#include "surfaces/TriangleBridge.h"
#include "tests/MemoryLimit.h"
#include "tests/TempFolder.h"
#include "tests/surfaces/SameMesh.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

// The floating-point control state of this thread.
struct FpState {
  unsigned x87 = 0, mxcsr = 0;
  static FpState Now() {
    FpState s;
#ifdef TEST_X87
    fpu_control_t cw;
    _FPU_GETCW(cw);
    s.x87 = cw;
    s.mxcsr = _mm_getcsr();
#endif
    return s;
  }
  bool operator==(const FpState &o) const { return x87 == o.x87 && mxcsr == o.mxcsr; }
};

class TestTriTIN : public TestTIN {
public:
  using CGeoTIN::m_delmeshIn;
  using CGeoTIN::m_delmeshOut;
  // Adds points with the given flags.
  void Points(std::initializer_list<std::initializer_list<double>> eastNorthElev, uint16_t flags = geotin_PointInUse) {
    const std::vector<geo_nee> c = Corners(eastNorthElev);
    AddPoints(static_cast<uint32_t>(c.size()), c.data(), nullptr, flags);
  }
  void SetFlags(uint32_t point, uint16_t flags) { m_points[point].flags = flags; }

  // The mesh's points and triangles (corners given as indices, negative for none), with room
  // for three edges a triangle and no edges yet.
  void Mesh(const RandomMesh &mesh, const std::vector<int> &corners) {
    Reset();
    std::vector<geo_nee> p;
    for (size_t i = 0; i + 2 < mesh.xyz.size(); i += 3) p.push_back(geo_nee{mesh.xyz[i + 1], mesh.xyz[i], mesh.xyz[i + 2]});
    AddPoints(static_cast<uint32_t>(p.size()), p.data(), nullptr, geotin_PointInUse);
    std::vector<uint32_t> v;
    for (int c : corners) v.push_back(c < 0 ? geo_no_index : static_cast<uint32_t>(c));
    AppendTriangles(v);
    PrepareEdges();
  }
  // Links the edges triangle by triangle, as the triangulation did before its bulk pass.
  void LinkOneByOne(const int *neighbours) {
    const auto neighbour = [&](uint32_t t, int k) -> geotin_Triangle * {
      if (!neighbours) return nullptr;
      const int n = neighbours[3 * t + k];
      return n >= 0 && static_cast<uint32_t>(n) < m_numTriangles ? &m_triangles[n] : nullptr;
    };
    for (uint32_t t = 0; t < m_numTriangles; ++t) {
      geotin_Triangle &tri = m_triangles[t];
      BuildTriangleEdges(&tri, neighbour(t, 2), neighbour(t, 0), neighbour(t, 1));
      if (tri.vertex[0] != geo_no_index)
        m_area += geo_triangle_area(geotin_Position(m_points[tri.vertex[0]]), geotin_Position(m_points[tri.vertex[1]]),
                                    geotin_Position(m_points[tri.vertex[2]]));
    }
  }
  using CGeoTIN::BuildAllTriangleEdges;
  using CGeoTIN::BuildGeneratorTriangles;
  // Another TIN's points (flags in use) and triangles' corners, with room for three edges a
  // triangle and no edges yet.
  void CornersOf(const CGeoTIN &tin) {
    Reset();
    ReSizePointBuffer(tin.NumberOfPoints());
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
      m_points[i] = *tin.NthPoint(i);
      m_points[i].flags = geotin_PointInUse;
    }
    m_numPoints = m_numActivePoints = tin.NumberOfPoints();
    std::vector<uint32_t> v;
    for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) v.insert(v.end(), tin.NthTriangle(t)->vertex, tin.NthTriangle(t)->vertex + 3);
    AppendTriangles(v);
    PrepareEdges();
  }
};

// Every triangle's corners, edges and plane, every edge, the area and the counts the same; and
// the points' flags, when `flags`.
void ExpectSameLinks(const CGeoTIN &expected, const CGeoTIN &got, bool flags = true) {
  ASSERT_EQ(got.NumberOfTriangles(), expected.NumberOfTriangles());
  ASSERT_EQ(got.NumberOfEdges(), expected.NumberOfEdges());
  EXPECT_EQ(got.NumberOfActiveTriangles(), expected.NumberOfActiveTriangles());
  EXPECT_EQ(got.Area(), expected.Area());
  int wrong = 0;
  for (uint32_t t = 0; t < expected.NumberOfTriangles() && wrong < 10; ++t) {
    const geotin_Triangle &a = *expected.NthTriangle(t), &b = *got.NthTriangle(t);
    for (int k = 0; k < 3; ++k)
      if (b.vertex[k] != a.vertex[k] || b.edge[k] != a.edge[k] || std::memcmp(&b.normal[k], &a.normal[k], sizeof(float)) != 0) {
        ADD_FAILURE() << "triangle " << t;
        ++wrong;
        break;
      }
  }
  for (uint32_t e = 0; e < expected.NumberOfEdges() && wrong < 10; ++e) {
    const geotin_Edge &a = *expected.NthEdge(e), &b = *got.NthEdge(e);
    if (!(a.firstPoint == b.firstPoint && a.secondPoint == b.secondPoint && a.firstTriangle == b.firstTriangle &&
          a.secondTriangle == b.secondTriangle && a.flags == b.flags)) {
      ADD_FAILURE() << "edge " << e;
      ++wrong;
    }
  }
  for (uint32_t p = 0; flags && p < expected.NumberOfPoints() && p < got.NumberOfPoints() && wrong < 10; ++p)
    if (got.NthPoint(p)->flags != expected.NthPoint(p)->flags) {
      ADD_FAILURE() << "point " << p;
      ++wrong;
    }
}

// The positions of a segment's ends as (E, N) pairs, in a set so that direction does not count.
std::set<std::pair<double, double>> Ends(const CGeoTIN &tin, uint32_t s) {
  const geotin_LineSegment *seg = tin.NthSegment(s);
  const geotin_Point *a = tin.NthPoint(seg->firstPoint), *b = tin.NthPoint(seg->secondPoint);
  return {{a->easting, a->northing}, {b->easting, b->northing}};
}

bool HasEdgeBetween(const CGeoTIN &tin, double e1, double n1, double e2, double n2) {
  for (uint32_t e = 0; e < tin.NumberOfEdges(); ++e) {
    const geotin_Edge *edge = tin.NthEdge(e);
    const geotin_Point *a = tin.NthPoint(edge->firstPoint), *b = tin.NthPoint(edge->secondPoint);
    if ((a->easting == e1 && a->northing == n1 && b->easting == e2 && b->northing == n2) ||
        (a->easting == e2 && a->northing == n2 && b->easting == e1 && b->northing == n1))
      return true;
  }
  return false;
}

TEST(TINTriangulate, ThreePointsMakeOneTriangleWithItsRegion) {
  TestTriTIN tin;
  tin.Points({{0, 0, 1}, {10, 0, 2}, {0, 10, 3}});
  const FpState before = FpState::Now();
  geotin_Error error = geotin_ErrorCancelled;
  ASSERT_EQ(tin.Triangulate(0x42, 0, 0, &error), 1);
  EXPECT_EQ(error, geotin_ErrorNone);
  EXPECT_TRUE(FpState::Now() == before);

  EXPECT_EQ(tin.NumberOfPoints(), 3u);
  EXPECT_EQ(tin.NumberOfActivePoints(), 3u);
  ASSERT_EQ(tin.NumberOfTriangles(), 1u);
  EXPECT_EQ(tin.NumberOfActiveTriangles(), 1u);
  ASSERT_EQ(tin.NumberOfEdges(), 3u);
  for (uint32_t e = 0; e < 3; ++e) {
    EXPECT_EQ(tin.NthEdge(e)->flags, geotin_EdgeBoundary);
    EXPECT_EQ(tin.NthEdge(e)->firstTriangle, 0u);
    EXPECT_EQ(tin.NthEdge(e)->secondTriangle, geo_no_index);
  }
  ASSERT_EQ(tin.NumberOfRegions(), 1u);
  EXPECT_EQ(tin.NumberOfHoles(), 0u);
  EXPECT_EQ(tin.NthRegion(0)->ringSize, 3u);
  ASSERT_EQ(tin.NumberOfLineSegments(), 3u);
  for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(tin.NthSegment(s)->marker, geotin_MarkerRegion);
  EXPECT_DOUBLE_EQ(tin.Area(), 50.0);
  // Elevations travel as the generator's point attribute.
  for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(tin.NthPoint(p)->elevation, p + 1.0);
  EXPECT_FALSE(tin.IsModified());
  // The exchange records are empty between calls.
  EXPECT_EQ(tin.m_delmeshIn.pointlist, nullptr);
  EXPECT_EQ(tin.m_delmeshOut.trianglelist, nullptr);
  EXPECT_EQ(tin.m_delmeshIn.numberofcorners, 3);
}

TEST(TINTriangulate, PointsNotInUseGoAndBreaklinesKeepTheirPositions) {
  TestTriTIN tin;
  tin.Points({{50, 50, 0}}, 0); // point 0: not in use
  tin.Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  ASSERT_EQ(tin.NumberOfPoints(), 5u);
  ASSERT_EQ(tin.AddSegment(1, 3, geotin_MarkerBreakLine), 1);
  ASSERT_EQ(tin.Triangulate(0x42, 0, 0, nullptr), 1);
  ASSERT_EQ(tin.NumberOfPoints(), 4u);
  // The square's points, now 0..3; the breakline joins the same two positions, and the mesh
  // has an edge there.
  EXPECT_EQ(tin.NthPoint(0)->easting, 0);
  ASSERT_GE(tin.NumberOfLineSegments(), 1u);
  EXPECT_EQ(tin.NthSegment(0)->marker, geotin_MarkerBreakLine);
  EXPECT_EQ(Ends(tin, 0), (std::set<std::pair<double, double>>{{0, 0}, {10, 10}}));
  EXPECT_TRUE(HasEdgeBetween(tin, 0, 0, 10, 10));
  EXPECT_EQ(tin.NumberOfTriangles(), 2u);
}

// A rhombus whose Delaunay diagonal is the short one (B-D): the long diagonal A-C enters the
// mesh only as a breakline; held back, it comes back as a segment without an edge under it.
TEST(TINTriangulate, BreaklinesConstrainTheMeshAndHeldBackSegmentsDoNot) {
  for (geotin_SegmentMarker marker : {geotin_MarkerBreakLine, geotin_MarkerFree}) {
    SCOPED_TRACE(marker);
    TestTriTIN tin;
    tin.Points({{0, 0, 0}, {2, 1, 0}, {4, 0, 0}, {2, -1, 0}});
    ASSERT_EQ(tin.AddSegment(0, 2, marker), 1);
    ASSERT_EQ(tin.Triangulate(0x42, 0, 0, nullptr), 1);
    EXPECT_EQ(tin.NumberOfTriangles(), 2u);
    EXPECT_EQ(HasEdgeBetween(tin, 0, 0, 4, 0), marker == geotin_MarkerBreakLine);
    EXPECT_EQ(HasEdgeBetween(tin, 2, 1, 2, -1), marker == geotin_MarkerFree);
    // Breaklines first, then held-back segments, then the ring sides.
    ASSERT_EQ(tin.NumberOfLineSegments(), 5u);
    EXPECT_EQ(tin.NthSegment(0)->marker, marker);
    EXPECT_EQ(Ends(tin, 0), (std::set<std::pair<double, double>>{{0, 0}, {4, 0}}));
    for (uint32_t s = 1; s < 5; ++s) EXPECT_EQ(tin.NthSegment(s)->marker, geotin_MarkerRegion);
  }
}

// Points not in use leave the mesh and the later points move down: a held-back segment keeps its
// ends, also one at a point numbered beyond the new count.
TEST(TINTriangulate, HeldBackSegmentsFollowThePointsThatMoveDown) {
  TestTriTIN tin;
  tin.Points({{5, 5, 0}}, 0);
  tin.Points({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  ASSERT_EQ(tin.AddSegment(2, 4, geotin_MarkerFree), 1);
  ASSERT_EQ(tin.Triangulate(0x42, 0, 0, nullptr), 1);
  ASSERT_EQ(tin.NumberOfPoints(), 4u);
  ASSERT_GE(tin.NumberOfLineSegments(), 1u);
  EXPECT_EQ(tin.NthSegment(0)->marker, geotin_MarkerFree);
  EXPECT_EQ(Ends(tin, 0), (std::set<std::pair<double, double>>{{4, 0}, {0, 4}}));
}

TEST(TINTriangulate, BreaklineVerticesBecomePointsAndSegments) {
  TestTriTIN tin;
  tin.Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const geo_nee line[3] = {{1, 1, 5}, {5, 5, 5}, {10, 10, 0}}; // the last is an existing point
  EXPECT_EQ(tin.AddBreakLine(1, line), 0);
  EXPECT_EQ(tin.AddBreakLine(2, nullptr), 0);
  ASSERT_EQ(tin.AddBreakLine(3, line), 1);
  EXPECT_EQ(tin.NumberOfPoints(), 6u);
  ASSERT_EQ(tin.NumberOfLineSegments(), 2u);
  EXPECT_EQ(tin.NthSegment(0)->firstPoint, 4u);
  EXPECT_EQ(tin.NthSegment(0)->secondPoint, 5u);
  EXPECT_EQ(tin.NthSegment(1)->firstPoint, 5u);
  EXPECT_EQ(tin.NthSegment(1)->secondPoint, 2u);
  EXPECT_EQ(tin.NthSegment(1)->marker, geotin_MarkerBreakLine);
}

TEST(TINTriangulate, FailuresLeaveTheTINAsItWas) {
  struct Case {
    const char *what;
    std::vector<std::vector<double>> points;
    uint16_t unusedPoint; // index + 1 of a point to take out of use, 0 none
    uint16_t flags;
    double area;
    double angle = 0;
  } cases[] = {
      {"two points", {{0, 0, 0}, {1, 0, 0}}, 0, 0x42, 0},
      {"two of three in use", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 3, 0x42, 0},
      {"one position", {{5, 5, 0}, {5, 5, 1}, {5, 5, 2}, {5, 5, 3}}, 0, 0x42, 0},
      {"collinear", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, 0, 0x42, 0},
      {"not finite", {{0, 0, 0}, {1, 0, 0}, {NAN, 1, 0}}, 0, 0x42, 0},
      {"area rounds to zero", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 0x62, 0.0004},
      // Huge but finite positions crash the generator; beyond 1e12 m nothing is handed to it.
      {"a point at -2.8e306", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-2.8e306, 0.5, 0}}, 0, 0x42, 0},
      {"a point at 1.7e308", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 1.7e308, 0}}, 0, 0x40, 0},
      {"a point just past 1e12 m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, -1.000001e12, 0}}, 0, 0x42, 0},
      // Nearer zero than 1e-30 (but zero), the generator's exact arithmetic underflows.
      {"a subnormal easting", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-4.9406564584124654e-324, 0.5, 0}}, 0, 0x42, 0},
      {"the unset value as a northing", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, geo_null, 0}}, 0, 0x40, 0},
      {"a northing just under 1e-30", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, -9.999999e-31, 0}}, 0, 0x53, 0, 0.3},
      // Minimum angles the refinement never reaches are refused before it starts.
      {"minimum angle 0.7 rad", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0, 0x13, 0, 0.7},
      {"minimum angle in degrees", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0, 0x13, 0, 30.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestTriTIN tin;
    for (const auto &p : c.points) tin.Points({{p[0], p[1], p[2]}});
    if (c.unusedPoint) tin.SetFlags(c.unusedPoint - 1u, 0);
    tin.SetModifiedFlag(1);
    const uint32_t points = tin.NumberOfPoints();
    const FpState before = FpState::Now();
    geotin_Error error = geotin_ErrorNone;
    EXPECT_EQ(tin.Triangulate(c.flags, c.angle, c.area, &error), 0);
    EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
    EXPECT_TRUE(FpState::Now() == before);
    EXPECT_EQ(tin.NumberOfPoints(), points);
    EXPECT_EQ(tin.NumberOfTriangles(), 0u);
    EXPECT_TRUE(tin.IsModified());
    EXPECT_EQ(tin.m_delmeshIn.pointlist, nullptr);
    EXPECT_EQ(tin.m_delmeshIn.holelist, nullptr);
  }
}

// The bounds leave room: positions of 1e12 m, of 1e-30 m and 0 beside each other, and a minimum
// angle of 34 degrees triangulate.
TEST(TINTriangulate, PositionsTo1e12AndAnglesTo34DegreesAreMeshed) {
  TestTriTIN far;
  far.Points({{-1e12, -1e12, 0}, {1e12, -1e12, 1}, {0, 1e12, 2}});
  geotin_Error error = geotin_ErrorNone;
  ASSERT_EQ(far.Triangulate(0x42, 0, 0, &error), 1);
  EXPECT_EQ(far.NumberOfTriangles(), 1u);
  for (const uint16_t flags : {0x42, 0x53}) {
    TestTriTIN near;
    near.Points({{0, 0, 0}, {1e-30, 1, 1}, {1, -1e-30, 2}, {1, 1, 3}, {-0.0, 2, 4}});
    ASSERT_EQ(near.Triangulate(flags, 20 * geo_pi / 180, 0, &error), 1) << "flags 0x" << std::hex << flags;
    EXPECT_GE(near.NumberOfTriangles(), 3u);
    EXPECT_EQ(near.NthPoint(1)->easting, 1e-30);
  }

  TestTriTIN square;
  square.Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {5, 1, 0}});
  ASSERT_EQ(square.Triangulate(0x1B, 34 * geo_pi / 180, 0, &error), 1);
  for (uint32_t t = 0; t < square.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *square.NthTriangle(t);
    for (int k = 0; k < 3; ++k) {
      const geotin_Point &a = *square.NthPoint(tri.vertex[k]), &b = *square.NthPoint(tri.vertex[(k + 1) % 3]),
                         &c = *square.NthPoint(tri.vertex[(k + 2) % 3]);
      const double angle = std::fabs(std::remainder(std::atan2(b.northing - a.northing, b.easting - a.easting) -
                                                        std::atan2(c.northing - a.northing, c.easting - a.easting),
                                                    2 * geo_pi));
      EXPECT_GE(angle * 180 / geo_pi, 34 - 1e-6);
    }
  }
}

// Five points near the origin, two of them 6e-18 m apart in N and 2e-323 m in E (a subnormal
// number), with break lines and a hole's seed: the generator's exact arithmetic underflowed, and
// it wrote through null pointers (SIGSEGV under 0x42, 0x02 and 0x53) or freed a block twice (an
// abort under 0x40 and 0x00). Each is refused with error 1 before the generator runs, the TIN as it
// was; so is a hole's or region's seed with such a coordinate. Handed such a point, or a seed that
// goes in, the bridge makes no run either.
TEST(TINTriangulate, ASubnormalCoordinateIsRefusedBeforeTheGeneratorRuns) {
  const std::vector<geo_nee> points = {{0.027999271485608278, 0, 102},
                                       {0.027999271485608272, -1.9762625833649862e-323, 102},
                                       {4.3540514176090612, 0.0027450266162361058, 98.007812619211109},
                                       {2.8811799364014168, 0.025254244869372174, 98.007812619211109},
                                       {3.6232155313023608, 7.1678135003157193, 102}};
  struct Case {
    uint16_t flags;
    bool seed, second;
  };
  for (const Case c : {Case{0x42, false, false}, Case{0x02, false, false}, Case{0x53, false, false},
                       Case{0x40, false, false}, Case{0x00, false, false}, Case{0x42, true, true},
                       Case{0x40, true, true}, Case{0x53, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << (c.seed ? ", a hole's seed" : "")
                                      << (c.second ? ", a second break line" : ""));
    TestTriTIN tin;
    ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
    const geo_nee line[2] = {points[4], {0.01799927148560828, 0, 102}};
    ASSERT_EQ(tin.AddBreakLine(2, line), 1);
    if (c.second) {
      const geo_nee other[2] = {points[4], points[3]};
      ASSERT_EQ(tin.AddBreakLine(2, other), 1);
    }
    if (c.seed) {
      CGeoPoint seed(2.8816445225422718, 0.025315867551654093, 0);
      ASSERT_EQ(tin.CreateHole(seed), 1);
    }
    const uint32_t count = tin.NumberOfPoints();
    geotin_Error error = geotin_ErrorNone;
    EXPECT_EQ(tin.Triangulate(c.flags, 20 * geo_pi / 180, 0, &error), 0);
    EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
    EXPECT_EQ(tin.NumberOfPoints(), count);
    EXPECT_EQ(tin.NumberOfTriangles(), 0u);
    EXPECT_EQ(tin.NthPoint(1)->easting, -1.9762625833649862e-323);
  }
  // Seeds nearer zero than 1e-30, beside points that the generator takes.
  for (const double seed : {geo_null, -4.9406564584124654e-324, 1e-31}) {
    for (const bool hole : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (hole ? "hole" : "region") << " seed at E " << seed);
      TestTriTIN tin;
      tin.Points({{0, 0, 0}, {10, 0, 1}, {10, 10, 2}, {0, 10, 3}});
      CGeoPoint at(5, seed, 0);
      ASSERT_EQ(hole ? tin.CreateHole(at) : tin.CreateRegion(at), 1);
      geotin_Error error = geotin_ErrorNone;
      EXPECT_EQ(tin.Triangulate(0x42, 0, 0, &error), 0);
      EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
    }
  }
  // The bridge itself.
  double xy[8] = {0, 0, 10, 0, 10, 10, 0, 10}, hole[2] = {5, 5};
  for (const int at : {-1, 0, 3, 8}) {
    SCOPED_TRACE(::testing::Message() << "subnormal at " << at);
    double given[8], seed[2] = {hole[0], hole[1]};
    std::copy(std::begin(xy), std::end(xy), given);
    if (at >= 0 && at < 8) given[at] = 1e-320;
    if (at == 8) seed[0] = 1e-320;
    geotin_MeshIO in{}, out{};
    in.pointlist = given;
    in.numberofpoints = 4;
    in.numberofcorners = out.numberofcorners = 3;
    in.holelist = seed;
    in.numberofholes = at == 8; // (a seed inside, alone, would empty the mesh)
    const geotin_MeshResult result = geotin_RunMeshGenerator("pczQ", &in, &out);
    EXPECT_EQ(result, at < 0 ? geotin_MeshResult::Ok : geotin_MeshResult::Failed);
    EXPECT_EQ(out.numberoftriangles, at < 0 ? 2 : 0);
    for (void *array : {static_cast<void *>(out.pointlist), static_cast<void *>(out.pointmarkerlist),
                        static_cast<void *>(out.trianglelist), static_cast<void *>(out.segmentlist),
                        static_cast<void *>(out.segmentmarkerlist)})
      geotin_FreeMeshArray(array);
  }
}

// Eight points 2 km from the origin (two at one position), hole rings and seeds on points, a break
// line and a quality mesh with an area bound, splitting segments (0x3D): the generator halved a
// segment beside points it could not place off it, by recursion, until the stack ended (under
// AddressSanitizer, and so on a thread with a small stack). The run ends as out of precision,
// the TIN as it was, and the next run works.
TEST(TINTriangulate, AHalvingOfASegmentWithoutEndEndsAsOutOfPrecision) {
  TestTriTIN tin;
  const geo_nee points[] = {{2133576.8351536701, 7467592.0751841497, 100},
                            {2133587.8079756158, 7467642.3672847338, -1e12},
                            {2133605.1816103631, 7467614.9352298705, geo_null},
                            {2133604.8768097535, 7467616.764033528, 100},
                            {2133605.1816103631, 7467614.9352298705, -7},
                            {2133588.7223774446, 7467614.9352298705, 0},
                            {2133604.2672085343, 7467642.3672847338, 1e12},
                            {2133608.8392176782, 7467625.9080518158, 1e12}};
  ASSERT_EQ(tin.AddPoints(8, points, nullptr, geotin_PointInUse), 1);
  uint32_t first[] = {5, 6, 1}, second[] = {4, 5, 3};
  ASSERT_EQ(tin.CreateHole(3, first), 1);
  CGeoPoint seed(2133605.1816103631, 7467614.9352298705, 0), region(2133587.8079756158, 7467642.3672847338, 0);
  ASSERT_EQ(tin.CreateHole(seed), 1);
  const geo_nee line[] = {points[2], points[1], points[0]};
  ASSERT_EQ(tin.AddBreakLine(3, line), 1);
  ASSERT_EQ(tin.CreateHole(3, second), 1);
  ASSERT_EQ(tin.CreateRegion(region), 1);
  const uint32_t count = tin.NumberOfPoints();
  geotin_Error error = geotin_ErrorNone;
  EXPECT_EQ(tin.Triangulate(0x3D, 25.066666666666666 * geo_pi / 180, 201.19395077473072, &error), 0);
  EXPECT_EQ(error, geotin_ErrorPrecision);
  EXPECT_EQ(tin.NumberOfPoints(), count);
  EXPECT_EQ(tin.NumberOfTriangles(), 0u);
  TestTriTIN next;
  next.Points({{0, 0, 0}, {10, 0, 1}, {0, 10, 2}, {10, 10, 3}});
  EXPECT_EQ(next.Triangulate(0x4E, 0, 0, &error), 1);
}

// Nine points within 13 mm at national grid coordinates, two pairs at one position, and hole
// rings that name points twice: triangulated over the hull (0x02), the fit to the rings put in a
// triangle between two points at one position, over others (two triangles ran one side the same
// way), and the run succeeded. A run within rings whose answer is no sound TIN gives error 6, the
// TIN as it was.
TEST(TINTriangulate, ARunWithinRingsThatIsNoSoundTINIsError6) {
  TestTriTIN tin;
  const geo_nee points[] = {{6400000, 150000, 97},          {6400000, 150000.00099999999, 112},
                            {6400000, 150000.00200000001, 98.5}, {6400000.0005000001, 149999.9872, 0},
                            {6400000, 150000, 0},           {6399999.9990999997, 150000, 99.25},
                            {6400000.0010000002, 150000.00099999999, 100}, {6400000.0010000002, 150000.00200000001, 0},
                            {6400000, 150000.00200000001, 0}};
  ASSERT_EQ(tin.AddPoints(9, points, nullptr, geotin_PointInUse), 1);
  const geo_nee line[] = {points[7], points[7], points[2], points[7]};
  ASSERT_EQ(tin.AddBreakLine(4, line), 1);
  uint32_t first[] = {3, 2, 2, 0, 0, 6}, second[] = {5, 0, 0};
  ASSERT_EQ(tin.CreateHole(6, first), 1);
  ASSERT_EQ(tin.CreateHole(3, second), 1);
  const uint32_t count = tin.NumberOfPoints();
  geotin_Error error = geotin_ErrorNone;
  EXPECT_EQ(tin.Triangulate(0x02, 0, 0, &error), 0);
  EXPECT_EQ(error, geotin_ErrorPrecision);
  EXPECT_EQ(tin.NumberOfPoints(), count);
  EXPECT_EQ(tin.NumberOfTriangles(), 0u);
}

// Ten points within 13 mm at national grid coordinates (two pairs at one position, one far to the
// west) with break lines, triangulated splitting segments (0x4E): the generator put a point on the
// line through two others and made a triangle of no area, and the run succeeded (it added points,
// but no ring asked for the check). A run that adds points is checked as a run within rings is:
// error 6, the TIN as it was.
TEST(TINTriangulate, ARunThatSplitsSegmentsIntoATriangleWithoutAreaIsError6) {
  TestTriTIN tin;
  const geo_nee points[] = {{6400000.0098999999, 150000.01199999999, 0}, {6400000.0098000001, 150000.0105, 1e12},
                            {6400000.0098000001, 150000.0105, -73e6},     {6400000, 150000, 0},
                            {6399999.9982000003, 150000.00219999999, -1e6}, {6400000.0098999999, 150000.01199999999, 101},
                            {6400000, 150000.00049999999, 0},           {6400000, 150000, 0},
                            {6399999.9988000002, 149999.99160000001, 0},  {6400000.0012999997, 0, 100}};
  ASSERT_EQ(tin.AddPoints(10, points, nullptr, geotin_PointInUse), 1);
  const geo_nee line[] = {points[4], points[9], points[6], points[0]};
  ASSERT_EQ(tin.AddBreakLine(4, line), 1);
  ASSERT_EQ(tin.AddSegment(5, 0, geotin_MarkerBreakLine), 1);
  const uint32_t count = tin.NumberOfPoints();
  geotin_Error error = geotin_ErrorNone;
  EXPECT_EQ(tin.Triangulate(0x4E, 0, 0, &error), 0);
  EXPECT_EQ(error, geotin_ErrorPrecision);
  EXPECT_EQ(tin.NumberOfPoints(), count);
  EXPECT_EQ(tin.NumberOfTriangles(), 0u);
}

// An answer of the generator is taken only where its indices lie in range: every corner and
// segment end a point of it, every neighbour a triangle of it or -1. Each wrong number is found
// wherever it lies in its list (lists of 1 to 40 numbers, in blocks and past them).
TEST(TINTriangulate, AnAnswerWhoseIndicesLieOutOfRangeIsFound) {
  for (int triangles = 1; triangles <= 13; triangles += 3) {
    std::vector<int> corners, neighbours, segments;
    for (int t = 0; t < triangles; ++t)
      for (int k = 0; k < 3; ++k) {
        corners.push_back((t + k) % 9);
        neighbours.push_back((t + k) % (triangles + 1) - 1);
      }
    for (int s = 0; s < triangles; ++s) segments.insert(segments.end(), {s % 9, (s + 1) % 9});
    geotin_MeshIO out{};
    out.numberofpoints = 9;
    out.numberofcorners = 3;
    out.numberoftriangles = triangles;
    out.numberofsegments = triangles;
    out.trianglelist = corners.data();
    out.neighborlist = neighbours.data();
    out.segmentlist = segments.data();
    EXPECT_TRUE(geotin_MeshIndicesInRange(out)) << triangles << " triangles";
    for (std::vector<int> *list : {&corners, &neighbours, &segments})
      for (size_t at = 0; at < list->size(); ++at)
        for (const int wrong : {list == &neighbours ? -2 : -1, list == &neighbours ? triangles : 9, INT32_MIN, INT32_MAX}) {
          const int kept = std::exchange((*list)[at], wrong);
          EXPECT_FALSE(geotin_MeshIndicesInRange(out)) << triangles << " triangles, " << wrong << " at " << at;
          (*list)[at] = kept;
        }
  }
}

// The generator's neighbour list of a mesh: neighbour k of a triangle is the other triangle with
// the side opposite corner k (the first one found), -1 where there is none.
std::vector<int> NeighbourList(const std::vector<int> &corners) {
  const size_t T = corners.size() / 3;
  std::vector<int> out(3 * T, -1);
  for (size_t t = 0; t < T; ++t)
    for (int k = 0; k < 3; ++k) {
      const int a = corners[3 * t + (k + 1) % 3], b = corners[3 * t + (k + 2) % 3];
      for (size_t m = 0; m < T && out[3 * t + k] < 0; ++m)
        for (int j = 0; j < 3 && m != t; ++j) {
          const int p = corners[3 * m + j], q = corners[3 * m + (j + 1) % 3];
          if ((p == a && q == b) || (p == b && q == a)) {
            out[3 * t + k] = static_cast<int>(m);
            break;
          }
        }
    }
  return out;
}

// The bulk pass that links the edges after a triangulation gives every edge, number and field,
// every plane and the area exactly as linking triangle by triangle does: on a sound mesh whose
// triangles run both ways round, and on damaged ones (the generator's answer is always sound,
// but the pass must not depend on that).
TEST(TINTriangulate, BulkEdgeLinkingMatchesTheOneByOneLinking) {
  const RandomMesh mesh(7, 6, 3, 20);
  const int T = mesh.Triangles();
  struct Case {
    const char *what;
    std::function<void(std::vector<int> &corners, std::vector<int> &neighbours)> damage;
    bool noList = false;
  };
  const auto firstInner = [](const std::vector<int> &nb, int from) { // a triangle with three neighbours
    for (int t = from;; ++t)
      if (nb[3 * t] >= 0 && nb[3 * t + 1] >= 0 && nb[3 * t + 2] >= 0) return t;
  };
  const Case cases[] = {
      {"sound", [](std::vector<int> &, std::vector<int> &) {}},
      {"no neighbour list", [](std::vector<int> &, std::vector<int> &) {}, true},
      {"neighbours that share no side, then triangles next to the sides left unlinked",
       [&](std::vector<int> &, std::vector<int> &nb) {
         const int t = firstInner(nb, 10);
         for (int k = 0; k < 3; ++k) nb[3 * t + k] = k;
       }},
      {"the same neighbour twice", [&](std::vector<int> &, std::vector<int> &nb) {
         for (int pair = 0, t = T / 3; pair < 3; ++pair, ++t) {
           t = firstInner(nb, t);
           nb[3 * t + (pair + 1) % 3] = nb[3 * t + pair];
         }
       }},
      {"a corner repeated, and a triangle marked invalid (a corner was not a point)",
       [&](std::vector<int> &c, std::vector<int> &) {
         c[3 * 4 + 1] = c[3 * 4];
         c[3 * 9] = c[3 * 9 + 1] = c[3 * 9 + 2] = -1;
       }},
      {"neighbours out of range or missing", [&](std::vector<int> &, std::vector<int> &nb) {
         nb[3 * 12] = T + 3;
         nb[3 * 13 + 1] = -5;
         nb[3 * 14 + 2] = -1;
       }},
      {"a triangle given twice", [&](std::vector<int> &c, std::vector<int> &nb) {
         const int t = firstInner(nb, 3);
         for (int k : {0, 2, 1}) { // the same corners the other way round
           c.push_back(c[3 * t + k]);
           nb.push_back(nb[3 * t + k]);
         }
         nb.back() = t; // and the first one a neighbour of the second, sharing all its sides
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> corners = mesh.corners, neighbours = NeighbourList(corners);
    c.damage(corners, neighbours);
    const int *list = c.noList ? nullptr : neighbours.data();
    TestTriTIN one, bulk;
    one.Mesh(mesh, corners);
    one.LinkOneByOne(list);
    bulk.Mesh(mesh, corners);
    bulk.BuildAllTriangleEdges(list);
    ASSERT_EQ(bulk.NumberOfTriangles(), one.NumberOfTriangles());
    ASSERT_EQ(bulk.NumberOfEdges(), one.NumberOfEdges());
    EXPECT_EQ(bulk.Area(), one.Area());
    for (uint32_t t = 0; t < one.NumberOfTriangles(); ++t) {
      const geotin_Triangle &a = *one.NthTriangle(t), &b = *bulk.NthTriangle(t);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(b.vertex[k], a.vertex[k]) << "triangle " << t;
        EXPECT_EQ(b.edge[k], a.edge[k]) << "triangle " << t;
        EXPECT_EQ(std::memcmp(&b.normal[k], &a.normal[k], sizeof(float)), 0) << "triangle " << t;
      }
    }
    for (uint32_t e = 0; e < one.NumberOfEdges(); ++e) {
      const geotin_Edge &a = *one.NthEdge(e), &b = *bulk.NthEdge(e);
      EXPECT_TRUE(a.firstPoint == b.firstPoint && a.secondPoint == b.secondPoint && a.firstTriangle == b.firstTriangle &&
                  a.secondTriangle == b.secondTriangle && a.flags == b.flags)
          << "edge " << e;
    }
  }
}

// The generator's neighbour list of a mesh whose sides have at most two triangles: neighbour k
// of a triangle is the other triangle with the side opposite corner k, -1 where there is none.
std::vector<int> PlainNeighbourList(const std::vector<int> &corners) {
  const size_t T = corners.size() / 3;
  std::unordered_map<uint64_t, std::vector<size_t>> sides; // the triangles at each side
  const auto key = [](int a, int b) { return uint64_t(uint32_t(std::min(a, b))) << 32 | uint32_t(std::max(a, b)); };
  for (size_t t = 0; t < T; ++t)
    for (int k = 0; k < 3; ++k) sides[key(corners[3 * t + (k + 1) % 3], corners[3 * t + (k + 2) % 3])].push_back(t);
  std::vector<int> out(3 * T, -1);
  for (size_t t = 0; t < T; ++t)
    for (int k = 0; k < 3; ++k)
      for (size_t m : sides[key(corners[3 * t + (k + 1) % 3], corners[3 * t + (k + 2) % 3])])
        if (m != t) out[3 * t + k] = static_cast<int>(m);
  return out;
}

// The triangles of the generator's answer, filled and linked at once (on several threads, for a
// mesh of several chunks) or in order, are what filling them and linking them triangle by
// triangle makes, on one thread and on all: sound meshes of one chunk and of several, and
// damaged ones (which the linking at once hands back to the linking in order).
TEST(TINTriangulate, GeneratorTrianglesMatchTheOneByOneLinking) {
  const RandomMesh small(7, 6, 3, 20), large(140, 130, 5, 64); // large: three chunks and more
  struct Case {
    const char *what;
    const RandomMesh &mesh;
    std::function<void(std::vector<int> &corners, std::vector<int> &neighbours)> damage;
    bool noList = false;
  };
  const Case cases[] = {
      {"sound, one chunk", small, [](std::vector<int> &, std::vector<int> &) {}},
      {"sound, several chunks", large, [](std::vector<int> &, std::vector<int> &) {}},
      {"no neighbour list", small, [](std::vector<int> &, std::vector<int> &) {}, true},
      {"a corner not a point", large, [](std::vector<int> &c, std::vector<int> &) { c[3 * 20000 + 1] = -1; }},
      {"a corner repeated", large, [](std::vector<int> &c, std::vector<int> &) { c[3 * 30000 + 1] = c[3 * 30000]; }},
      {"a neighbour out of range, and one not named back", large,
       [](std::vector<int> &, std::vector<int> &nb) {
         nb[3 * 17000] = 1 << 30;
         for (int k = 0; k < 3; ++k)
           if (nb[3 * 25000 + k] >= 0) {
             nb[3 * 25000 + k] = -1;
             break;
           }
       }},
      {"the same neighbour twice", small, [](std::vector<int> &, std::vector<int> &nb) {
         for (int t = 0;; ++t)
           if (nb[3 * t] >= 0 && nb[3 * t + 1] >= 0 && nb[3 * t + 2] >= 0) {
             nb[3 * t + 1] = nb[3 * t];
             break;
           }
       }},
  };
  for (const Case &c : cases)
    for (const unsigned threads : {1u, 0u}) {
      SCOPED_TRACE(std::string(c.what) + (threads == 1 ? ", one thread" : ", all threads"));
      std::vector<int> corners = c.mesh.corners, neighbours = PlainNeighbourList(corners);
      c.damage(corners, neighbours);
      const int *list = c.noList ? nullptr : neighbours.data();
      TestTriTIN one, bulk;
      one.Mesh(c.mesh, corners);
      for (uint32_t t = 0; t < one.NumberOfTriangles(); ++t) { // as the triangulation set them
        geotin_Triangle &tri = const_cast<geotin_Triangle &>(*one.NthTriangle(t));
        if (tri.vertex[0] >= one.NumberOfPoints() || tri.vertex[1] >= one.NumberOfPoints() ||
            tri.vertex[2] >= one.NumberOfPoints())
          tri.vertex[0] = tri.vertex[1] = tri.vertex[2] = geo_no_index;
      }
      one.LinkOneByOne(list);
      bulk.Mesh(c.mesh, corners);
      platform::SetWorkerThreadLimit(threads);
      bulk.BuildGeneratorTriangles(corners.data(), list);
      platform::SetWorkerThreadLimit(0);
      ExpectSameLinks(one, bulk);
    }
}

// A triangulation of many points gives, on one thread and on all, the edges, planes and area
// that linking its triangles one by one gives.
TEST(TINTriangulate, LargeTriangulationLinksAsTheOneByOneLinking) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, 300), z(100, 140);
  std::vector<geo_nee> points(60000);
  for (geo_nee &p : points) p = geo_nee{5000000 + u(rng), 500000 + u(rng), z(rng)};
  std::unique_ptr<CGeoTIN> first;
  for (const unsigned threads : {1u, 0u}) {
    SCOPED_TRACE(threads == 1 ? "one thread" : "all threads");
    platform::SetWorkerThreadLimit(threads);
    auto tin = std::make_unique<CGeoTIN>();
    ASSERT_EQ(tin->AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
    ASSERT_EQ(tin->Triangulate(0x42, 0, 0, nullptr), 1);
    platform::SetWorkerThreadLimit(0);
    ASSERT_GT(tin->NumberOfTriangles(), 100000u); // chunks of 16384 triangles
    TestTriTIN one;
    one.CornersOf(*tin);
    std::vector<int> corners;
    for (uint32_t t = 0; t < tin->NumberOfTriangles(); ++t)
      for (uint32_t v : tin->NthTriangle(t)->vertex) corners.push_back(static_cast<int>(v));
    const std::vector<int> neighbours = PlainNeighbourList(corners);
    one.LinkOneByOne(neighbours.data());
    ExpectSameLinks(one, *tin, false); // (the boundary's points are flagged after the linking)
    if (first) ExpectSameLinks(*first, *tin);
    else first = std::move(tin);
  }
}

// The generator itself handed two points: its fatal exit comes back as a failure, the process
// lives on, the floating-point environment is as it was (the generator would leave x87 traps
// unmasked), its message is the caller's and not on standard output, and nothing it
// allocated is left behind (the sanitizer build checks for leaks).
TEST(TINTriangulate, GeneratorFatalExitIsCaught) {
  double points[4] = {0, 0, 1, 0};
  geotin_MeshIO in{}, out{};
  in.pointlist = points;
  in.numberofpoints = 2;
  in.numberofcorners = out.numberofcorners = 3;
  const FpState before = FpState::Now();
  std::string messages;
  testing::internal::CaptureStdout();
  std::printf("before ");
  const geotin_MeshResult r = geotin_RunMeshGenerator("pnzQ", &in, &out, &messages);
  std::printf("after");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, geotin_MeshResult::Failed);
  EXPECT_TRUE(FpState::Now() == before);
  EXPECT_EQ(printed, "before after");
  EXPECT_NE(messages.find("Error:"), std::string::npos) << messages;
  EXPECT_EQ(out.pointlist, nullptr);
  EXPECT_EQ(out.numberoftriangles, 0);
#ifdef TEST_X87
  // A long double division by zero would trap had the generator's control word stayed.
  volatile long double zero = 0;
  volatile long double q = 1 / zero;
  EXPECT_TRUE(std::isinf(static_cast<double>(q)));
#endif
  // And the next run works.
  double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  in.pointlist = square;
  in.numberofpoints = 4;
  ASSERT_EQ(geotin_RunMeshGenerator("pnzQc", &in, &out, nullptr), geotin_MeshResult::Ok);
  EXPECT_EQ(out.numberoftriangles, 2);
  for (void *p : {static_cast<void *>(out.pointlist), static_cast<void *>(out.pointmarkerlist),
                  static_cast<void *>(out.trianglelist), static_cast<void *>(out.neighborlist),
                  static_cast<void *>(out.segmentlist), static_cast<void *>(out.segmentmarkerlist)})
    geotin_FreeMeshArray(p);
}

// The generator refining the whole hull of a turned grid with points added on its sides: points
// of a row lie a rounding off the side through its ends, the side is split onto one of them, and
// the generator would queue a triangle with a side of no length far past its last queue (and
// write there). The run comes back as out of precision, its output empty, and the next run works.
TEST(TINTriangulate, GeneratorRefiningOntoAPointEndsAsOutOfPrecision) {
  std::vector<double> grid;
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) {
      const double x = 0.5 * i, y = 0.5 * j, turn = 0.1;
      grid.push_back(3.7 + x * std::cos(turn) - y * std::sin(turn));
      grid.push_back(2.1 + x * std::sin(turn) + y * std::cos(turn));
    }
  geotin_MeshIO in{}, out{};
  in.pointlist = grid.data();
  in.numberofpoints = 81;
  in.numberofcorners = out.numberofcorners = 3;
  ASSERT_EQ(geotin_RunMeshGenerator("pnzQcq20", &in, &out, nullptr), geotin_MeshResult::Precision);
  EXPECT_EQ(out.pointlist, nullptr);
  EXPECT_EQ(out.numberoftriangles, 0);
  ASSERT_EQ(geotin_RunMeshGenerator("pnzQc", &in, &out, nullptr), geotin_MeshResult::Ok);
  EXPECT_EQ(out.numberofpoints, 81);
  for (void *p : {static_cast<void *>(out.pointlist), static_cast<void *>(out.pointmarkerlist),
                  static_cast<void *>(out.trianglelist), static_cast<void *>(out.neighborlist),
                  static_cast<void *>(out.segmentlist), static_cast<void *>(out.segmentmarkerlist)})
    geotin_FreeMeshArray(p);
}

// The generator's point location going round without end between triangles it rounded flat: six
// points within 1.3 cm at E 24.5e6, two of them 23 nanometres apart, refined to 22.815 degrees
// over their hull (more than 20 s, no point added). The run comes back as one that did not end,
// with or without a bound on the points it may add (S), its output empty and its walk named; the
// next run works.
TEST(TINTriangulate, GeneratorGoingRoundWithoutEndEndsAsUnended) {
  double points[] = {24500000.460254002, 7000000.9665954364, 24500000.468052883, 7000000.9565653196,
                     24500000.465127133, 7000000.962857049,  24500000.468428902, 7000000.9588481858,
                     24500000.465862468, 7000000.9618142406, 24500000.468428884, 7000000.9588482073};
  geotin_MeshIO in{}, out{};
  in.pointlist = points;
  in.numberofpoints = 6;
  in.numberofcorners = out.numberofcorners = 3;
  for (const char *switches : {"pnzQcS10600q22.815", "pnzQcq22.815"}) {
    SCOPED_TRACE(switches);
    std::string messages;
    ASSERT_EQ(geotin_RunMeshGenerator(switches, &in, &out, &messages), geotin_MeshResult::Unended);
    EXPECT_EQ(out.pointlist, nullptr);
    EXPECT_EQ(out.numberoftriangles, 0);
    EXPECT_NE(messages.find("went round without end"), std::string::npos) << messages;
  }
  ASSERT_EQ(geotin_RunMeshGenerator("pnzQc", &in, &out, nullptr), geotin_MeshResult::Ok);
  EXPECT_EQ(out.numberofpoints, 6);
  for (void *p : {static_cast<void *>(out.pointlist), static_cast<void *>(out.pointmarkerlist),
                  static_cast<void *>(out.trianglelist), static_cast<void *>(out.neighborlist),
                  static_cast<void *>(out.segmentlist), static_cast<void *>(out.segmentmarkerlist)})
    geotin_FreeMeshArray(p);
}

// A refinement that would split a segment at a point off the segment's two triangles: six points
// near the origin, the sixth a unit in the last place from the third, where three segments meet
// (two of them sides of the hull). The generator split them towards the sixth point into pieces
// some 1e-21 m long, the rounding of a split took it past a corner beside the segment, the links of
// its triangles broke, and its quality test turned round a point without end (more than a minute).
// The run ends at that split as out of precision, and is made again without splitting segments (a
// point lies within the separation of their end): every triangle turns anticlockwise (decided
// exactly), and no point is added.
TEST(TINTriangulate, GeneratorSplittingASegmentOffItsTrianglesEnds) {
  double points[] = {-5e-07, 0, 0, 5.8e-06, 1e-07, 3e-07, -0.0029706, -0.0029813, -0.0001278, 0,
                     std::nextafter(1e-07, 0.0), std::nextafter(3e-07, 1.0)};
  int segments[] = {2, 0, 0, 3, 0, 1, 3, 2, 2, 1};
  int markers[] = {geotin_MarkerRegion, geotin_MarkerRegion, geotin_MarkerBreakLine, 104, 104};
  for (const char *switches : {"pnzQYq20", "pnzQYq10", "pnzQYsq20", "pnzQYq20a0.001"}) {
    SCOPED_TRACE(switches);
    geotin_MeshIO in{}, out{};
    in.pointlist = points;
    in.numberofpoints = 6;
    in.segmentlist = segments;
    in.segmentmarkerlist = markers;
    in.numberofsegments = 5;
    in.numberofcorners = out.numberofcorners = 3;
    ASSERT_EQ(geotin_RunMeshGenerator(switches, &in, &out, nullptr), geotin_MeshResult::Ok);
    EXPECT_EQ(out.numberofpoints, 6);
    ASSERT_GT(out.numberoftriangles, 0);
    for (int t = 0; t < out.numberoftriangles; ++t) {
      const auto corner = [&](int k) { return out.pointlist + 2 * out.trianglelist[3 * t + k]; };
      const double *a = corner(0), *b = corner(1), *c = corner(2);
      EXPECT_EQ(meshseeds::Turn(a[0], a[1], b[0], b[1], c[0], c[1]), 1) << "triangle " << t;
    }
    EXPECT_EQ(in.segmentlist, segments);
    EXPECT_EQ(in.numberofsegments, 5);
    for (void *p : {static_cast<void *>(out.pointlist), static_cast<void *>(out.pointmarkerlist),
                    static_cast<void *>(out.trianglelist), static_cast<void *>(out.neighborlist),
                    static_cast<void *>(out.segmentlist), static_cast<void *>(out.segmentmarkerlist)})
      geotin_FreeMeshArray(p);
  }
}

// ---------------------------------------------------------------------------------------------
// Side by side with the generator's command-line program (package triangle-bin).

class TINTriangulateProgram : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::system("command -v triangle >/dev/null 2>&1") != 0) GTEST_SKIP() << "the triangle program is not installed";
    ASSERT_TRUE(m_folder.Ok());
  }

  // Runs the program on the TIN's input as the bridge composes it (the points in use in their
  // order, the TIN's segments, hole and region seeds with their ring sides) and reads its
  // triangles and neighbours.
  void RunProgram(const CGeoTIN &tin, const std::string &switches, std::vector<std::vector<int>> &triangles,
                  std::vector<std::vector<int>> &neighbours, std::vector<std::pair<double, double>> &nodes) {
    std::ostringstream poly;
    poly.precision(17);
    uint32_t inUse = 0;
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) inUse += tin.NthPoint(i)->flags & geotin_PointInUse;
    poly << inUse << " 2 1 1\n";
    for (uint32_t i = 0, n = 0; i < tin.NumberOfPoints(); ++i) {
      const geotin_Point *p = tin.NthPoint(i);
      if (p->flags & geotin_PointInUse)
        poly << n++ << ' ' << p->easting << ' ' << p->northing << ' ' << p->elevation << ' ' << p->flags << '\n';
    }
    std::vector<std::array<uint32_t, 3>> segs;
    for (uint32_t s = 0; s < tin.NumberOfLineSegments(); ++s)
      if (tin.NthSegment(s)->marker != geotin_MarkerFree)
        segs.push_back({tin.NthSegment(s)->firstPoint, tin.NthSegment(s)->secondPoint, tin.NthSegment(s)->marker});
    for (int pass = 0; pass < 2; ++pass) {
      const uint32_t n = pass == 0 ? tin.NumberOfHoles() : tin.NumberOfRegions();
      for (uint32_t i = 0; i < n; ++i) {
        const geotin_Polygon *g = pass == 0 ? tin.NthHole(i) : tin.NthRegion(i);
        for (uint32_t k = 0; k < g->ringSize; ++k)
          segs.push_back({g->ringPoints[k], g->ringPoints[(k + 1) % g->ringSize], pass == 0 ? 100u : 101u});
      }
    }
    poly << segs.size() << " 1\n";
    for (size_t s = 0; s < segs.size(); ++s) poly << s << ' ' << segs[s][0] << ' ' << segs[s][1] << ' ' << segs[s][2] << '\n';
    poly << tin.NumberOfHoles() << '\n';
    for (uint32_t h = 0; h < tin.NumberOfHoles(); ++h)
      poly << h << ' ' << tin.NthHole(h)->seed.easting << ' ' << tin.NthHole(h)->seed.northing << '\n';
    poly << tin.NumberOfRegions() << '\n';
    for (uint32_t r = 0; r < tin.NumberOfRegions(); ++r)
      poly << r << ' ' << tin.NthRegion(r)->seed.easting << ' ' << tin.NthRegion(r)->seed.northing << " 0 -1\n";
    WriteAll(m_folder.File("in.poly"), poly.str());
    const std::string command = "triangle -" + switches + " " + m_folder.File("in.poly") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // The header: the count and one more number (.neigh) or two (.ele).
    const auto table = [&](const std::string &name, int header, int columns, std::vector<std::vector<int>> &rows) {
      std::ifstream f(m_folder.File("in.1." + name));
      int n = 0, skip = 0;
      f >> n;
      for (int h = 1; h < header; ++h) f >> skip;
      rows.assign(n, std::vector<int>(columns));
      for (int i = 0; i < n; ++i) {
        int index;
        f >> index;
        for (int k = 0; k < columns; ++k) f >> rows[i][k];
      }
    };
    table("ele", 3, 3, triangles);
    table("neigh", 2, 3, neighbours);
    std::ifstream f(m_folder.File("in.1.node"));
    int n = 0, dim, attrs, markers;
    f >> n >> dim >> attrs >> markers;
    nodes.resize(n);
    for (int i = 0; i < n; ++i) {
      double index, z;
      int marker;
      f >> index >> nodes[i].first >> nodes[i].second >> z >> marker;
    }
  }

  // The TIN's triangles and their neighbours (across edge k lies the neighbour opposite
  // vertex k + 2) against the program's.
  static void ExpectSameMesh(const CGeoTIN &tin, const std::vector<std::vector<int>> &triangles,
                             const std::vector<std::vector<int>> &neighbours,
                             const std::vector<std::pair<double, double>> &nodes) {
    ASSERT_EQ(tin.NumberOfPoints(), nodes.size());
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
      EXPECT_EQ(tin.NthPoint(i)->easting, nodes[i].first) << i;
      EXPECT_EQ(tin.NthPoint(i)->northing, nodes[i].second) << i;
    }
    ASSERT_EQ(tin.NumberOfTriangles(), triangles.size());
    for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
      const geotin_Triangle *tri = tin.NthTriangle(t);
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(tri->vertex[k], static_cast<uint32_t>(triangles[t][k])) << "triangle " << t;
        const geotin_Edge *e = tin.NthEdge(tri->edge[k]);
        const uint32_t across = e->firstTriangle == t ? e->secondTriangle : e->firstTriangle;
        EXPECT_EQ(across, static_cast<uint32_t>(neighbours[t][(k + 2) % 3])) << "triangle " << t << " edge " << k;
      }
    }
  }

  TempFolder m_folder;
};

// Random points with crossing breaklines (the generator adds points where they cross).
TEST_F(TINTriangulateProgram, ConvexHullWithBreaklinesGivesTheProgramsMesh) {
  TestTriTIN tin;
  uint64_t s = 12345;
  const auto next = [&s]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  std::vector<geo_nee> pts;
  for (int i = 0; i < 400; ++i) pts.push_back(geo_nee{1000 + 200 * next(), 5000 + 300 * next(), 50 + 10 * next()});
  tin.AddPoints(static_cast<uint32_t>(pts.size()), pts.data(), nullptr, geotin_PointInUse);
  for (uint32_t k = 0; k < 20; ++k) tin.AddSegment(k * 7, k * 7 + 100, geotin_MarkerBreakLine);
  tin.AddSegment(5, 6, geotin_MarkerFree);
  std::vector<std::vector<int>> triangles, neighbours;
  std::vector<std::pair<double, double>> nodes;
  RunProgram(tin, "pnzQcSY", triangles, neighbours, nodes);
  ASSERT_EQ(tin.Triangulate(0x42, 0, 0, nullptr), 1);
  EXPECT_GT(tin.NumberOfPoints(), 400u); // the crossings
  ExpectSameMesh(tin, triangles, neighbours, nodes);
}

// Plain triangulations (no constraint: flags 0x42, no segment but a held-back one) of points
// in random order, of a shuffled grid (equal eastings and northings everywhere, four points on
// every circle), with points out of use, and with points at one position (flags that keep
// AddPoints from skipping them): the program's mesh on the points as given, triangle for
// triangle and numbered alike.
TEST_F(TINTriangulateProgram, PlainTriangulationGivesTheProgramsMesh) {
  uint64_t s = 987654321;
  const auto next = [&s]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  for (int shape = 0; shape < 4; ++shape) {
    SCOPED_TRACE(shape);
    TestTriTIN tin;
    std::vector<geo_nee> pts;
    if (shape == 1) {
      for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 30; ++i) pts.push_back(geo_nee{5000.0 + 2 * j, 1000.0 + 2 * i, 0.1 * (i + j)});
      for (size_t i = pts.size() - 1; i > 0; --i) std::swap(pts[i], pts[static_cast<size_t>(next() * (i + 1))]);
    } else {
      for (int i = 0; i < 3000; ++i) pts.push_back(geo_nee{5000 + 300 * next(), -200 + 400 * next(), 50 + 10 * next()});
    }
    if (shape == 3)
      for (int i = 0; i < 40; ++i) pts.push_back(pts[static_cast<size_t>(next() * 3000)]);
    tin.AddPoints(static_cast<uint32_t>(pts.size()), pts.data(), nullptr,
                  shape == 3 ? geotin_PointInUse | geotin_PointSelected : geotin_PointInUse);
    if (shape == 2)
      for (uint32_t i = 0; i < 3000; i += 7) tin.SetFlags(i, 0);
    tin.AddSegment(5, 6, geotin_MarkerFree);
    std::vector<std::vector<int>> triangles, neighbours;
    std::vector<std::pair<double, double>> nodes;
    RunProgram(tin, "pnzQcSY", triangles, neighbours, nodes);
    ASSERT_EQ(tin.Triangulate(0x42, 0, 0, nullptr), 1);
    ExpectSameMesh(tin, triangles, neighbours, nodes);
  }
}

// A region ring with a hole ring, without the convex hull (flags 0x40): the triangles of the
// hole are eaten and nothing outside the region is kept.
TEST_F(TINTriangulateProgram, RegionWithHoleGivesTheProgramsMesh) {
  TestTriTIN tin;
  std::vector<geo_nee> pts;
  for (int j = 0; j <= 10; ++j)
    for (int i = 0; i <= 10; ++i) pts.push_back(geo_nee{j * 10.0 + (i % 3) * 0.37, i * 10.0 + (j % 4) * 0.21, 1.0 * i * j});
  tin.AddPoints(static_cast<uint32_t>(pts.size()), pts.data(), nullptr, geotin_PointInUse);
  const geo_nee outer[4] = {{-5, -5, 0}, {-5, 110, 0}, {110, 110, 0}, {110, -5, 0}};
  const geo_nee inner[4] = {{42, 42, 0}, {42, 61, 0}, {61, 61, 0}, {61, 42, 0}};
  CGeoPolyLine region(outer, 4, true), hole(inner, 4, true);
  ASSERT_EQ(tin.CreateRegion(region), 1);
  ASSERT_EQ(tin.CreateHole(hole), 1);
  // The polygons from outlines have seeds and segments, no rings: the segments carry them.
  std::vector<std::vector<int>> triangles, neighbours;
  std::vector<std::pair<double, double>> nodes;
  RunProgram(tin, "pnzQSY", triangles, neighbours, nodes);
  ASSERT_EQ(tin.Triangulate(0x40, 0, 0, nullptr), 1);
  ExpectSameMesh(tin, triangles, neighbours, nodes);
  EXPECT_EQ(tin.NumberOfRegions(), 1u);
  EXPECT_EQ(tin.NumberOfHoles(), 1u);
  EXPECT_NEAR(tin.Area(), 115.0 * 115.0 - 19.0 * 19.0, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Seeds and segment ends where the generator's searches went astray.

// A host's triangulation that ended the process: eleven points (E, N, Z), three region sides
// (point numbers) that close no ring, and a region's seed (E, N). Points 5, 6 and 7 lie within
// 21 micrometres of each other on the hull, whose side through 10, 9 and 7 the seed lies 5.3
// micrometres beyond (the generator's search for it started outside the mesh).
struct SeedBesideTheHull {
  std::vector<geo_nee> points;
  geo_nee seed;

  explicit SeedBesideTheHull(double east = 0, double north = 0) {
    const double enz[11][3] = {{21.5, 6, 53.700000000000003},
                               {20.949211829432141, 5.5593694635457132, 52.598423658864284},
                               {25.5, 6, 52.399999999999999},
                               {27.5, 6, 54},
                               {21.871218400856581, 6.2969747206852649, 53.328781599143419},
                               {26.99999823782737, 7.1999985902618953, 50.900001762172629},
                               {26.999977810892197, 7.1999923923058962, 50.89999936602549},
                               {26.999997807073889, 7.1999992481396182, 50.899999937344965},
                               {27.687498458098947, 6.1499987664791584, 53.81250154190105},
                               {27.36666461993563, 6.6399992982636444, 52.453333274855304},
                               {27.733331432797371, 6.0799993483876698, 54.006666612365642}};
    for (const auto &p : enz) points.push_back(geo_nee{north + p[1], east + p[0], p[2]});
    seed = geo_nee{north + 7.1999245367619222, east + 27.000053069514234, 0};
  }
  // The points (every one kept, near or at another's position), the region sides and the seed
  // as a hole's or a region's (none for neither).
  void Build(CGeoTIN &tin, const geo_nee *at, bool hole) const {
    ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr,
                            geotin_PointInUse | geotin_PointSelected),
              1);
    for (const auto &[a, b] : {std::pair{2u, 5u}, {7u, 6u}, {10u, 3u}}) ASSERT_EQ(tin.AddSegment(a, b, geotin_MarkerRegion), 1);
    if (!at) return;
    CGeoPoint p(at->northing, at->easting, 0);
    ASSERT_EQ(hole ? tin.CreateHole(p) : tin.CreateRegion(p), 1);
  }
  // The plan area of the points' convex hull (1, 3, 10, 9, 7, 4 anticlockwise), from point 1.
  double HullArea() const {
    const int ring[6] = {1, 3, 10, 9, 7, 4};
    double twice = 0;
    const geo_nee &o = points[1];
    for (int k = 1; k + 1 < 6; ++k) {
      const geo_nee &a = points[ring[k]], &b = points[ring[k + 1]];
      twice += (a.easting - o.easting) * (b.northing - o.northing) - (b.easting - o.easting) * (a.northing - o.northing);
    }
    return twice / 2;
  }
};

// The seed 5.3 micrometres outside the hull, as a region's or a hole's, near the origin and at
// national grid coordinates, is passed over as the generator passes over a seed on no triangle:
// within the region sides alone (0x40) nothing is kept (error 1, the TIN as it was); over the
// hull (0x42), the TIN is the one made without the seed, of the hull's area. The same seed moved
// 10 micrometres inwards lies inside: a hole's seed there empties the hull (no ring bounds it),
// and that is error 1 too. (The generator's search for the seed outside read through null
// vertices and ended the process.)
TEST(TINTriangulate, ASeedMicrometresOutsideTheHullIsPassedOver) {
  for (const auto &[east, north] : {std::pair{0.0, 0.0}, {150000.0, 6400000.0}})
    for (const bool hole : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "E " << east << (hole ? " hole" : " region"));
      const SeedBesideTheHull input(east, north);
      CGeoTIN alone, seeded;
      input.Build(seeded, &input.seed, hole);
      geotin_Error error = geotin_ErrorNone;
      EXPECT_EQ(seeded.Triangulate(0x40, 0, 0, &error), 0);
      EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
      EXPECT_EQ(seeded.NumberOfPoints(), 11u);
      EXPECT_EQ(seeded.NumberOfTriangles(), 0u);
      EXPECT_EQ(seeded.NumberOfLineSegments(), 3u);
      EXPECT_EQ(seeded.NumberOfHoles() + seeded.NumberOfRegions(), 1u);
      ASSERT_EQ(seeded.Triangulate(0x42, 0, 0, &error), 1);
      input.Build(alone, nullptr, hole);
      ASSERT_EQ(alone.Triangulate(0x42, 0, 0, &error), 1);
      EXPECT_TRUE(SameMesh(seeded, alone));
      EXPECT_NEAR(seeded.Area(), input.HullArea(), 1e-9);

      // Moved inwards across the side through points 10 and 7 (the hull runs from 10 to 7).
      const geo_nee &a = input.points[10], &b = input.points[7];
      const double length = std::hypot(b.easting - a.easting, b.northing - a.northing);
      const geo_nee inside{input.seed.northing + 1e-5 * (b.easting - a.easting) / length,
                           input.seed.easting - 1e-5 * (b.northing - a.northing) / length, 0};
      CGeoTIN kept;
      input.Build(kept, &inside, hole);
      error = geotin_ErrorNone;
      const int made = kept.Triangulate(0x42, 0, 0, &error);
      if (hole) {
        EXPECT_EQ(made, 0);
        EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
      } else {
        ASSERT_EQ(made, 1);
        EXPECT_TRUE(SameMesh(kept, alone));
      }
    }
}

// The bridge itself, on the same input, with switches that make the generator look for region
// seeds (regional attributes, A; the regions' area bounds, a without a number) and ones that do
// not: the seed outside the hull, as a hole's or a region's, makes the mesh made without it (a
// region's seed, where no switch asks for what it is for, never goes in), and the output's seed
// lists are the caller's.
TEST(TINTriangulate, TheBridgePassesOverASeedOutsideTheHullWhateverTheSwitches) {
  const SeedBesideTheHull input;
  std::vector<double> xy;
  for (const geo_nee &p : input.points) xy.insert(xy.end(), {p.easting, p.northing});
  std::vector<int> segments = {2, 5, 7, 6, 10, 3}, markers = {101, 101, 101};
  double hole[2] = {input.seed.easting, input.seed.northing};
  double region[4] = {input.seed.easting, input.seed.northing, 7, -1};
  const auto run = [&](const char *switches, bool withHole, bool withRegion, std::vector<int> &triangles) {
    geotin_MeshIO in{}, out{};
    in.pointlist = xy.data();
    in.numberofpoints = static_cast<int>(xy.size() / 2);
    in.segmentlist = segments.data();
    in.segmentmarkerlist = markers.data();
    in.numberofsegments = 3;
    in.holelist = withHole ? hole : nullptr;
    in.numberofholes = withHole ? 1 : 0;
    in.regionlist = withRegion ? region : nullptr;
    in.numberofregions = withRegion ? 1 : 0;
    in.numberofcorners = out.numberofcorners = 3;
    ASSERT_EQ(geotin_RunMeshGenerator(switches, &in, &out), geotin_MeshResult::Ok);
    EXPECT_EQ(in.holelist, withHole ? hole : nullptr);
    EXPECT_EQ(in.numberofholes, withHole ? 1 : 0);
    EXPECT_EQ(out.holelist, in.holelist);
    EXPECT_EQ(out.numberofholes, in.numberofholes);
    EXPECT_EQ(in.regionlist, withRegion ? region : nullptr);
    EXPECT_EQ(out.regionlist, in.regionlist);
    EXPECT_EQ(out.numberofregions, in.numberofregions);
    triangles.assign(out.trianglelist, out.trianglelist + 3 * static_cast<size_t>(out.numberoftriangles));
    for (void *p : {static_cast<void *>(out.pointlist), static_cast<void *>(out.pointattributelist),
                    static_cast<void *>(out.pointmarkerlist), static_cast<void *>(out.trianglelist),
                    static_cast<void *>(out.triangleattributelist), static_cast<void *>(out.neighborlist),
                    static_cast<void *>(out.segmentlist), static_cast<void *>(out.segmentmarkerlist)})
      geotin_FreeMeshArray(p);
  };
  for (const char *switches : {"pnzQSY", "pnzQSYc", "pnzQSYA", "pnzQSYcA", "pnzQSYca", "pnzQSYca0.5"})
    for (const auto &[withHole, withRegion] : {std::pair{true, false}, {false, true}, {true, true}}) {
      SCOPED_TRACE(::testing::Message() << switches << (withHole ? " hole" : "") << (withRegion ? " region" : ""));
      std::vector<int> seeded, plain;
      run(switches, withHole, withRegion, seeded);
      run(switches, false, false, plain);
      EXPECT_EQ(seeded, plain);
      EXPECT_EQ(seeded.empty(), std::string(switches).find('c') == std::string::npos);
    }
}

// Seeds of the same shape around it, near the origin and at national grid coordinates: points
// 5, 6 and 7 drawn 0 to 1 mm apart (at one position too), a hole's or a region's seed on one of
// them or 1 nm to 0.1 mm from it, or on or near the sides 7-6 and 2-5 between their ends, inside
// and outside the hull; within the sides alone and over the hull. No run ends the process; each
// makes a sound TIN (within the area of the hull, as the points' TIN over it without a seed has
// it) or gives error 1 and leaves the TIN as it was.
TEST(TINTriangulate, SeedsOnAndNearPointsAndSidesAtTheHullMakeASoundTinOrError1) {
  std::mt19937_64 rng(86);
  std::uniform_real_distribution<double> U(0, 1);
  int made = 0, refused = 0;
  for (int c = 0; c < 400; ++c) {
    const double east = c % 2 ? 150000 : 0, north = c % 2 ? 6400000 : 0;
    SeedBesideTheHull input(east, north);
    const double spread = U(rng) < 0.1 ? 0 : std::pow(10.0, -3 - 5 * U(rng));
    for (int k : {5, 6, 7}) {
      input.points[k].easting = east + 27 + spread * (U(rng) - 0.5);
      input.points[k].northing = north + 7.2 + spread * (U(rng) - 0.5);
    }
    const int kind = static_cast<int>(U(rng) * 4);
    const double d = kind == 0 ? 0 : std::pow(10.0, -9 + 5 * U(rng)), angle = 6.283 * U(rng);
    geo_nee at;
    if (kind < 2) {
      at = input.points[5 + static_cast<int>(U(rng) * 3)];
    } else {
      const geo_nee &a = input.points[kind == 2 ? 7 : 2], &b = input.points[kind == 2 ? 6 : 5];
      const double t = U(rng);
      at = geo_nee{a.northing + t * (b.northing - a.northing), a.easting + t * (b.easting - a.easting), 0};
    }
    at = geo_nee{at.northing + d * std::sin(angle), at.easting + d * std::cos(angle), 0};
    const bool hole = U(rng) < 0.4;
    const uint16_t flags = U(rng) < 0.5 ? 0x40 : 0x42;
    SCOPED_TRACE(::testing::Message() << "case " << c << " spread " << spread << " kind " << kind << " d " << d
                                      << (hole ? " hole" : " region") << " flags " << std::hex << flags);
    // The hull's area: the points' TIN over it, with no seed.
    CGeoTIN hull;
    input.Build(hull, nullptr, hole);
    ASSERT_EQ(hull.Triangulate(0x42, 0, 0, nullptr), 1);
    TestTIN tin;
    input.Build(tin, &at, hole);
    geotin_Error error = geotin_ErrorNone;
    if (tin.Triangulate(flags, 0, 0, &error) == 1) {
      ++made;
      ASSERT_TRUE(tin.IndicesValid());
      EXPECT_EQ(SidesRunTwice(tin), 0);
      EXPECT_GT(tin.NumberOfTriangles(), 0u);
      EXPECT_GT(tin.Area(), 0);
      EXPECT_LE(tin.Area(), hull.Area() + 1e-9);
    } else {
      ++refused;
      EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
      EXPECT_EQ(tin.NumberOfPoints(), 11u);
      EXPECT_EQ(tin.NumberOfTriangles(), 0u);
      EXPECT_EQ(tin.NumberOfLineSegments(), 3u);
    }
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(refused, 0);
}

// While memory is handed out dirty (the allocator's perturbation: every block filled with one
// byte), as a block reused from an earlier run is.
class DirtyMemory {
public:
  DirtyMemory() { mallopt(M_PERTURB, 0x5a); }
  ~DirtyMemory() { mallopt(M_PERTURB, 0); }
  DirtyMemory(const DirtyMemory &) = delete;
  DirtyMemory &operator=(const DirtyMemory &) = delete;
};

// A region ring whose last side ends at a second point at the first one's position: the
// generator keeps one of the two in its mesh, and inserting a side at the other it followed that
// one's field naming a triangle, which it never wrote: in reused memory, into whatever was there
// (the process ended). With the memory handed out dirty, near the origin and at national grid
// coordinates, over the hull and within the ring, either way round: the square is meshed whole.
TEST(TINTriangulate, ASideEndingAtAPointGivenTwiceIsInsertedWhateverMemoryHeld) {
  for (const auto &[east, north] : {std::pair{0.0, 0.0}, {150000.0, 6400000.0}})
    for (const uint16_t flags : {0x40, 0x42})
      for (const bool secondLast : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "E " << east << " flags " << flags << (secondLast ? " second" : " first"));
        // Corners 0 to 3 anticlockwise, 4 at corner 0's position, 5 inside.
        const std::vector<geo_nee> points = Corners({{east, north}, {east + 10, north}, {east + 10, north + 10},
                                                     {east, north + 10}, {east, north}, {east + 4, north + 6}});
        TestTIN tin;
        ASSERT_EQ(tin.AddPoints(6, points.data(), nullptr, geotin_PointInUse | geotin_PointSelected), 1);
        const uint32_t last = secondLast ? 4 : 0, first = secondLast ? 0 : 4;
        for (const auto &[a, b] : {std::pair{first, 1u}, {1u, 2u}, {2u, 3u}, {3u, last}})
          ASSERT_EQ(tin.AddSegment(a, b, geotin_MarkerRegion), 1);
        CGeoPoint seed(north + 5, east + 5, 0);
        ASSERT_EQ(tin.CreateRegion(seed), 1);
        geotin_Error error = geotin_ErrorNone;
        int result;
        {
          DirtyMemory dirty;
          result = tin.Triangulate(flags, 0, 0, &error);
        }
        ASSERT_EQ(result, 1) << error;
        EXPECT_TRUE(tin.IndicesValid());
        EXPECT_NEAR(tin.Area(), 100, 1e-9);
        EXPECT_EQ(tin.NumberOfRegions(), 1u);
        EXPECT_EQ(tin.NumberOfHoles(), 0u);
      }
}

// Points beside a breakline's end: the host's points (E, N), the breaklines, and where the
// generator, splitting segments (flag 0x4), halved a breakline towards the point beside its end
// into rounding and ended the process.
struct BesideAnEnd {
  const char *name;
  std::vector<std::pair<double, double>> points;
  std::vector<std::pair<uint32_t, uint32_t>> breaklines;

  void Build(CGeoTIN &tin) const {
    std::vector<geo_nee> at;
    for (const auto &[e, n] : points) at.push_back(geo_nee{n, e, 0});
    ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(at.size()), at.data(), nullptr, geotin_PointInUse), 1);
    for (const auto &[a, b] : breaklines) ASSERT_EQ(tin.AddSegment(a, b, geotin_MarkerBreakLine), 1);
  }
};

// Point 3 lies 0.23 nm (eight units in the last place of the easting) west of the breakline's
// end 1 at national grid coordinates, beyond the breakline's line: the generator halved the
// breakline towards it until a midpoint, rounded, lay outside its mesh, and its search for that
// midpoint's triangle read null vertices. Near the origin, point 3 lies one unit in the last
// place from the breakline's end 2 (and point 4 at it exactly). With segments split (0x4), over
// the hull the TIN is the one made without splitting (the breakline inserted whole, nothing
// added); within the breaklines alone nothing is left (error 1, the TIN as it was).
TEST(TINTriangulate, APointBesideABreaklinesEndIsNotSplitTowards) {
  const std::vector<BesideAnEnd> cases = {
      {"national grid",
       {{150002.21360759743, 6400009.2923242757}, {150007.91784770699, 6400009.3627068689},
        {150008.74612730314, 6400008.6271320404}, {150007.91784770676, 6400009.3627068689}},
       {{0, 1}}},
      {"origin",
       {{6.794344111493789, 6.302575567329062}, {5.8288593544604952, 1.2599032227601761},
        {5.6221987884452949, 9.735625045573169}, {5.6221987884452957, 9.7356250455731672},
        {5.6221987884452949, 9.735625045573169}},
       {{2, 0}}},
  };
  for (const BesideAnEnd &c : cases) {
    SCOPED_TRACE(c.name);
    TestTIN within;
    c.Build(within);
    const uint32_t given = within.NumberOfPoints(); // (a point given twice is added once)
    geotin_Error error = geotin_ErrorNone;
    EXPECT_EQ(within.Triangulate(0x44, 0, 0, &error), 0);
    EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
    EXPECT_EQ(within.NumberOfPoints(), given);
    EXPECT_EQ(within.NumberOfTriangles(), 0u);
    EXPECT_EQ(within.NumberOfLineSegments(), 1u);

    TestTIN split, whole;
    c.Build(split);
    c.Build(whole);
    ASSERT_EQ(split.Triangulate(0x46, 0, 0, &error), 1) << error;
    ASSERT_EQ(whole.Triangulate(0x42, 0, 0, &error), 1) << error;
    EXPECT_TRUE(split.IndicesValid());
    EXPECT_TRUE(SameMesh(split, whole));
    const auto &[a, b] = c.breaklines[0];
    EXPECT_TRUE(HasEdgeBetween(split, c.points[a].first, c.points[a].second, c.points[b].first, c.points[b].second));
  }
}

// Random runs with segments split (0x4): up to 8 points in 10 m, near the origin and at national
// grid coordinates, 1 to 3 breaklines between them, and 2 to 6 points beside breaklines' ends,
// 1e-16 to 1e-11 of the largest coordinate away (from under a unit in the last place to a few
// hundred thousand), over the hull or within the breaklines, on the hull's sides or not (0x8).
// None ends the process (before, about one in sixty did, or never came back); over the hull each
// makes a sound TIN of the hull's area, as the points' TIN without breaklines has it, with every
// point kept; within the breaklines alone, a sound TIN within that area (where breaklines close a
// ring) or error 1 and the TIN as it was.
TEST(TINTriangulate, PointsBesideBreaklineEndsMakeASoundTinOrError1WhenSegmentsSplit) {
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> U(0, 1);
  int meshed = 0, refused = 0;
  for (int c = 0; c < 400; ++c) {
    const double east = c % 2 ? 150000 : 0, north = c % 2 ? 6400000 : 0;
    std::vector<geo_nee> points;
    const int n = 3 + static_cast<int>(U(rng) * 6);
    for (int i = 0; i < n; ++i) points.push_back(geo_nee{north + 10 * U(rng), east + 10 * U(rng), U(rng)});
    std::vector<std::pair<uint32_t, uint32_t>> breaklines;
    for (int k = 1 + static_cast<int>(U(rng) * 3); k > 0; --k) {
      const auto a = static_cast<uint32_t>(U(rng) * n), b = static_cast<uint32_t>(U(rng) * n);
      if (a != b) breaklines.emplace_back(a, b);
    }
    if (breaklines.empty()) breaklines.emplace_back(0, 1);
    const double largest = std::max(10.0, north + 10);
    for (int k = 2 + static_cast<int>(U(rng) * 5); k > 0; --k) {
      const auto &[a, b] = breaklines[static_cast<size_t>(U(rng) * static_cast<double>(breaklines.size()))];
      const geo_nee end = points[U(rng) < 0.5 ? a : b];
      const double d = largest * std::pow(10.0, -16 + 5 * U(rng)), angle = 6.283 * U(rng);
      points.push_back(geo_nee{end.northing + d * std::sin(angle), end.easting + d * std::cos(angle), 0});
    }
    const double pick = U(rng);
    const uint16_t flags = pick < 0.25 ? 0x44 : pick < 0.5 ? 0x46 : pick < 0.75 ? 0x4C : 0x4E;
    SCOPED_TRACE(::testing::Message() << "case " << c << " flags " << std::hex << flags);
    const auto build = [&](CGeoTIN &tin, bool withBreaklines) {
      ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
      for (const auto &[a, b] : breaklines) {
        if (withBreaklines) {
          ASSERT_EQ(tin.AddSegment(a, b, geotin_MarkerBreakLine), 1);
        }
      }
    };
    TestTIN tin;
    build(tin, true);
    CGeoTIN hull;
    build(hull, false);
    ASSERT_EQ(hull.Triangulate(0x42, 0, 0, nullptr), 1);
    const uint32_t given = tin.NumberOfPoints(); // (a point given twice is added once)
    geotin_Error error = geotin_ErrorNone;
    const int made = tin.Triangulate(flags, 0, 0, &error);
    if (flags & 0x2) {
      ASSERT_EQ(made, 1) << error;
    }
    if (made == 1) {
      ++meshed;
      EXPECT_TRUE(tin.IndicesValid());
      EXPECT_EQ(SidesRunTwice(tin), 0);
      EXPECT_GE(tin.NumberOfPoints(), given);
      EXPECT_GT(tin.Area(), 0);
      if (flags & 0x2) {
        EXPECT_NEAR(tin.Area(), hull.Area(), 1e-9 * hull.Area());
      } else {
        EXPECT_LE(tin.Area(), hull.Area() * (1 + 1e-9));
      }
    } else {
      ++refused;
      EXPECT_EQ(error, geotin_ErrorNothingToTriangulate);
      EXPECT_EQ(tin.NumberOfPoints(), given);
      EXPECT_EQ(tin.NumberOfTriangles(), 0u);
    }
  }
  EXPECT_GT(meshed, 0);
  EXPECT_GT(refused, 0);
}

} // namespace

namespace {

// A host's TIN with break lines and rings: a 6 x 6 grid of points 2 m apart (heights 100 to 103
// m), a region ring round it, a square hole ring in it and two break lines across it, one
// crossing the other.
void HostWithBreakLinesAndRings(CGeoTIN &tin) {
  std::vector<geo_nee> points;
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) points.push_back(geo_nee{2.0 * j, 2.0 * i, 100 + 0.5 * ((i * 7 + j * 3) % 7)});
  ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
  std::vector<uint32_t> outline;
  for (uint32_t i = 0; i < 5; ++i) outline.push_back(i);
  for (uint32_t j = 0; j < 5; ++j) outline.push_back(6 * j + 5);
  for (uint32_t i = 5; i > 0; --i) outline.push_back(30 + i);
  for (uint32_t j = 5; j > 0; --j) outline.push_back(6 * j);
  ASSERT_EQ(tin.CreateRegion(static_cast<uint32_t>(outline.size()), outline.data()), 1);
  uint32_t hole[] = {14, 15, 21, 20};
  ASSERT_EQ(tin.CreateHole(4, hole), 1);
  const geo_nee first[] = {{0.5, 0.7, 101}, {3.1, 5.3, 102}, {9.5, 9.2, 101.5}};
  const geo_nee second[] = {{9.3, 0.9, 100.5}, {0.8, 9.1, 102.5}};
  ASSERT_EQ(tin.AddBreakLine(3, first), 1);
  ASSERT_EQ(tin.AddBreakLine(2, second), 1);
}

// Two TINs the same, their segments too.
bool SameTIN(const CGeoTIN &a, const CGeoTIN &b) {
  if (!SameMesh(a, b)) return false;
  for (uint32_t s = 0; s < a.NumberOfLineSegments(); ++s) {
    const geotin_LineSegment &x = *a.NthSegment(s), &y = *b.NthSegment(s);
    if (x.firstPoint != y.firstPoint || x.secondPoint != y.secondPoint || x.marker != y.marker) return false;
  }
  return true;
}

// `run` (1 on success) on a TIN that `make` fills: once with memory enough, and then with each of
// its allocations failing alone and with all from each on (the C library's allocations of the
// library's own code among them), each time on a TIN made afresh. Where it answers 1 the TIN is
// the one made with memory enough; else `failed` judges it. The number of runs that answered 0.
template <class Make, class Run, class Failed>
int FailingEachAllocation(const Make &make, const Run &run, const Failed &failed) {
  memlimit::OneThread oneThread;
  memlimit::CAllocations alsoC;
  TestTriTIN expected;
  make(expected);
  const uint64_t total = memlimit::CountAllocations([&] { EXPECT_EQ(run(expected), 1); });
  int failures = 0;
  for (const bool once : {true, false})
    for (uint64_t at = 0; at < total && !::testing::Test::HasFailure(); ++at) {
      SCOPED_TRACE(::testing::Message() << (once ? "allocation " : "allocations from ") << at);
      TestTriTIN tin;
      make(tin);
      int result = 0;
      const auto limited = [&] { result = run(tin); };
      if (once) {
        memlimit::FailingOnly(at, limited);
      } else {
        memlimit::FailingFrom(at, limited);
      }
      if (result) {
        EXPECT_TRUE(SameTIN(tin, expected));
        EXPECT_TRUE(tin.IndicesValid());
      } else {
        ++failures;
        failed(tin);
      }
    }
  return failures;
}

} // namespace

// The host's TIN with break lines and rings, triangulated plain within its rings (0x40) and as a
// quality mesh (0x51, 20 degrees), with each allocation of the triangulation failing in turn, and
// with all from it on, the C library's allocations of the TIN's arrays and of the mesh generator
// among them: the TIN as with memory enough, or error 4. (Before, where the array of the TIN's
// segments could not grow, the break lines' segments or the rings' were left out, and the
// triangulation succeeded.)
TEST(TINTriangulate, WhereMemoryRunsOutATriangulationWithBreakLinesAndRingsIsWholeOrError4) {
  for (const uint16_t flags : {0x40, 0x51}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags);
    geotin_Error error = geotin_ErrorNone;
    const auto triangulate = [&](CGeoTIN &tin) {
      error = geotin_ErrorNone;
      return tin.Triangulate(flags, 20 * geo_pi / 180, 0, &error);
    };
    const int failures = FailingEachAllocation(HostWithBreakLinesAndRings, triangulate,
                                               [&](const CGeoTIN &) { EXPECT_EQ(error, geotin_ErrorNoMemory); });
    EXPECT_GT(failures, 0);
  }
}

// The host's TIN triangulated within its rings, set again from its own triangles and break lines
// (SetTriangulation, as the road's TIN is made), with each allocation failing in turn and all from
// it on: the TIN as with memory enough, or error 4 and an empty TIN. (Before, where the segments'
// array could not grow, break lines or ring sides were left out with success.)
TEST(TINTriangulate, WhereMemoryRunsOutATriangulationSetFromTrianglesIsWholeOrEmpty) {
  TestTIN host;
  HostWithBreakLinesAndRings(host);
  geotin_Error error = geotin_ErrorNone;
  ASSERT_EQ(host.Triangulate(0x40, 0, 0, &error), 1);
  std::vector<geo_nee> points;
  for (uint32_t i = 0; i < host.NumberOfPoints(); ++i) points.push_back(At(host, i));
  std::vector<int> corners;
  for (uint32_t t = 0; t < host.NumberOfTriangles(); ++t)
    for (int k = 0; k < 3; ++k) corners.push_back(static_cast<int>(host.NthTriangle(t)->vertex[k]));
  const std::vector<int> neighbours = NeighbourList(corners);
  std::vector<uint32_t> lines;
  for (uint32_t k = 0; k < host.NumberOfLineSegments(); ++k)
    if (host.NthSegment(k)->marker == geotin_MarkerBreakLine)
      lines.insert(lines.end(), {host.NthSegment(k)->firstPoint, host.NthSegment(k)->secondPoint});
  ASSERT_GT(lines.size(), 6u);
  const uint32_t T = host.NumberOfTriangles(), L = static_cast<uint32_t>(lines.size() / 2);
  const auto make = [&](CGeoTIN &tin) {
    ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
  };
  const auto set = [&](CGeoTIN &tin) {
    error = geotin_ErrorNone;
    return tin.SetTriangulation(T, corners.data(), neighbours.data(), lines.data(), L, &error);
  };
  const int failures = FailingEachAllocation(make, set, [&](const CGeoTIN &tin) {
    EXPECT_EQ(error, geotin_ErrorNoMemory);
    EXPECT_EQ(tin.NumberOfTriangles(), 0u);
    EXPECT_EQ(tin.NumberOfLineSegments(), 0u);
  });
  EXPECT_GT(failures, 0);
}

// A break line added where memory runs out, each allocation failing in turn and all from it on:
// its points and segments as with memory enough, or 0 and the TIN as it was. (Before, where the
// segments' array could not grow, the points were added, a segment or none, and the answer was
// 1.)
TEST(TINTriangulate, WhereMemoryRunsOutABreakLineIsAddedWholeOrNotAtAll) {
  const geo_nee line[] = {{0.5, 0.7, 101}, {3.1, 5.3, 102}, {9.5, 9.2, 101.5}, {2, 2, 100}};
  const auto make = [](CGeoTIN &tin) {
    static_cast<TestTriTIN &>(tin).Points({{0, 0, 100}, {10, 0, 101}, {10, 10, 102}, {0, 10, 103}, {2, 2, 100}});
  };
  TestTriTIN before;
  make(before);
  const int failures = FailingEachAllocation(make, [&](CGeoTIN &tin) { return tin.AddBreakLine(4, line); },
                                             [&](const CGeoTIN &tin) {
                                               EXPECT_TRUE(SameTIN(tin, before));
                                               EXPECT_EQ(tin.NumberOfActivePoints(), before.NumberOfActivePoints());
                                             });
  EXPECT_GT(failures, 0);
}
