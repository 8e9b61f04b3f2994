// Refined triangulations (a quality mesh, flag 0x10 with 0x1 or 0x4; an area bound, 0x20): the
// points the mesh generator adds lie on the surface of the input's own triangulation; a quality
// mesh over the hull of points nearly in line within rounding covers the hull; and a refinement
// that would not end (near tiny input angles) stops at the most points it may add, error 6,
// instead of running without end or ending the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "platform/Debug.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoTIN.h"
#include "tests/MemoryLimit.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

constexpr double kDegree = geo_pi / 180;

// A point (E, N, Z).
struct Enz {
  double e, n, z;
};

// A TIN of the points, all in use, with a region ring through the points `ring` (none when
// empty).
void Fill(CGeoTIN &tin, const std::vector<Enz> &points, std::vector<uint32_t> ring = {}) {
  std::vector<geo_nee> p;
  for (const Enz &q : points) p.push_back(geo_nee{q.n, q.e, q.z});
  ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(p.size()), p.data(), nullptr, geotin_PointInUse), 1);
  ASSERT_EQ(tin.NumberOfPoints(), p.size());
  if (!ring.empty()) {
    ASSERT_EQ(tin.CreateRegion(static_cast<uint32_t>(ring.size()), ring.data()), 1);
  }
}

// Triangulates the points (within the ring, less the holes) with the flags, angle and area bound,
// and expects a mesh whose every added point lies on the surface of the input's own triangulation
// (the same points triangulated within the rings without refinement: flags 0x40), within the
// input's heights. Returns the number of added points.
uint32_t ExpectAddedPointsOnTheInputsSurface(const std::vector<Enz> &points, const std::vector<uint32_t> &ring,
                                             uint16_t flags, double degrees, double area = 0,
                                             std::vector<std::vector<uint32_t>> holes = {}) {
  CGeoTIN input, refined;
  for (CGeoTIN *tin : {&input, &refined}) {
    Fill(*tin, points, ring);
    for (std::vector<uint32_t> &hole : holes) EXPECT_EQ(tin->CreateHole(static_cast<uint32_t>(hole.size()), hole.data()), 1);
  }
  geotin_Error error = geotin_ErrorNone;
  EXPECT_EQ(input.Triangulate(0x40, 0, 0, &error), 1);
  EXPECT_EQ(refined.Triangulate(flags, degrees * kDegree, area, &error), 1) << "error " << error;
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const Enz &p : points) {
    low = std::min(low, p.z);
    high = std::max(high, p.z);
  }
  const uint32_t given = static_cast<uint32_t>(points.size());
  for (uint32_t i = given; i < refined.NumberOfPoints(); ++i) {
    const geotin_Point &p = *refined.NthPoint(i);
    SCOPED_TRACE(::testing::Message() << "added point E " << p.easting << " N " << p.northing);
    EXPECT_GE(p.elevation, low);
    EXPECT_LE(p.elevation, high);
    // (A plan position is known to a rounding of its coordinates; on a steep sliver, its height to
    // that times the slope.)
    double slope = 0;
    const double surface = SurfaceAt(input, p.easting, p.northing, &slope);
    EXPECT_NEAR(p.elevation, surface, 1e-7 + slope * 1e-15 * std::max(std::fabs(p.easting), std::fabs(p.northing)));
  }
  return refined.NumberOfPoints() > given ? refined.NumberOfPoints() - given : 0;
}

// Five points and a sixth 10 micrometres beside the first, within a ring through all six. The
// generator refines the thin triangle between the two and gives the point it adds the plane of
// that triangle: its circumcentre lies far beyond it, and the plane there gave 2.8e6 m under
// 0x51 and 8.9e5 m under 0x5C, on a surface of 100.044 to 100.898 m.
const std::vector<Enz> kSixPoints = {{4.831, 5.996, 100.055}, {4.798, 7.833, 100.044}, {6.213, 4.017, 100.848},
                                     {7.179, 4.425, 100.898}, {0.690, 6.021, 100.552}, {4.831010, 5.995993, 100.465}};
const std::vector<uint32_t> kSixPointRing = {2, 3, 5, 0, 1, 4};

// How far a height `h` at (e, n) lies off the surface of a plain triangulation, worked out apart
// from the library's search: from the nearest of the heights there of its triangles with area
// that hold the position or have it on a side within the rounding of its coordinates (1e-12 of
// them, at least 1e-12 m); where none does, from the height at the nearest point of the nearest
// such triangle. A sliver (no wider across its longest side than 1e-12 of its coordinates) counts
// for nothing: a rounding of the position tips its plane, and a side of the boundary across
// slivers (the chord of points in line) passes over the points between. HUGE_VAL for a
// triangulation without a triangle with area.
double OffThePlainSurface(const CGeoTIN &plain, double e, double n, double h) {
  const double rounding = 1e-12 * std::max({1.0, std::fabs(e), std::fabs(n)});
  double within = HUGE_VAL, nearest = HUGE_VAL, nearestOff = HUGE_VAL;
  for (uint32_t t = 0; t < plain.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *plain.NthTriangle(t);
    const geotin_Point *c[3] = {plain.NthPoint(tri.vertex[0]), plain.NthPoint(tri.vertex[1]), plain.NthPoint(tri.vertex[2])};
    double scale = 1, longest = 0;
    for (const geotin_Point *q : c) scale = std::max({scale, std::fabs(q->easting), std::fabs(q->northing)});
    const double twice = (c[1]->easting - c[0]->easting) * (c[2]->northing - c[0]->northing) -
                         (c[1]->northing - c[0]->northing) * (c[2]->easting - c[0]->easting);
    double w[3];
    for (int k = 0; k < 3; ++k) {
      const geotin_Point *u = c[(k + 1) % 3], *v = c[(k + 2) % 3];
      longest = std::max(longest, std::hypot(v->easting - u->easting, v->northing - u->northing));
      w[k] = ((v->easting - u->easting) * (n - u->northing) - (v->northing - u->northing) * (e - u->easting)) / twice;
    }
    if (!(std::fabs(twice) > 1e-12 * scale * longest)) continue; // (a sliver)
    double distance = 0, height = w[0] * c[0]->elevation + w[1] * c[1]->elevation + w[2] * c[2]->elevation;
    if (std::min({w[0], w[1], w[2]}) < 0) {
      distance = HUGE_VAL;
      for (int k = 0; k < 3; ++k) {
        const geotin_Point *u = c[(k + 1) % 3], *v = c[(k + 2) % 3];
        const double de = v->easting - u->easting, dn = v->northing - u->northing;
        const double along = std::clamp(((e - u->easting) * de + (n - u->northing) * dn) / (de * de + dn * dn), 0.0, 1.0);
        const double d = std::hypot(e - (u->easting + along * de), n - (u->northing + along * dn));
        if (d < distance) {
          distance = d;
          height = u->elevation + along * (v->elevation - u->elevation);
        }
      }
    }
    if (distance <= rounding) within = std::min(within, std::fabs(h - height));
    if (distance < nearest) {
      nearest = distance;
      nearestOff = std::fabs(h - height);
    }
  }
  return within < HUGE_VAL ? within : nearestOff;
}

// The largest distance of a point that the refinement added to `refined` (after the first `given`)
// from the plain triangulation's surface (OffThePlainSurface).
double AddedHeightsOffThePlainSurface(const CGeoTIN &refined, uint32_t given, const CGeoTIN &plain) {
  double worst = 0;
  for (uint32_t i = given; i < refined.NumberOfPoints(); ++i) {
    const geotin_Point &p = *refined.NthPoint(i);
    const double off = OffThePlainSurface(plain, p.easting, p.northing, p.elevation);
    worst = std::isnan(off) ? HUGE_VAL : std::max(worst, off);
  }
  return worst;
}

// The TIN that `build` makes, triangulated by `triangulate`, with each allocation failing in turn and
// with all from it on: the TIN made with memory enough (its points' heights), or error 4. Some run
// fails so.
void ExpectWholeOrError4WhereMemoryRunsOut(const std::function<void(CGeoTIN &)> &build,
                                          const std::function<int(CGeoTIN &, geotin_Error &)> &triangulate) {
  std::vector<double> heights;
  const uint64_t total = memlimit::CountAllocations([&] {
    CGeoTIN tin;
    build(tin);
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(triangulate(tin, error), 1);
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) heights.push_back(tin.NthPoint(i)->elevation);
  });
  int failed = 0;
  for (const bool once : {true, false})
    for (uint64_t from = 0; from < total && !::testing::Test::HasFailure(); ++from) {
      SCOPED_TRACE(::testing::Message() << (once ? "allocation " : "allocations from ") << from);
      CGeoTIN tin;
      build(tin);
      geotin_Error error = geotin_ErrorNone;
      int result = 0;
      const auto run = [&] { result = triangulate(tin, error); };
      if (once) {
        memlimit::FailingOnly(from, run);
      } else {
        memlimit::FailingFrom(from, run);
      }
      if (result) {
        ASSERT_EQ(tin.NumberOfPoints(), heights.size());
        for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) EXPECT_EQ(tin.NthPoint(i)->elevation, heights[i]);
        continue;
      }
      ++failed;
      EXPECT_EQ(error, geotin_ErrorNoMemory);
    }
  EXPECT_GT(failed, 0);
}

} // namespace

TEST(TINRefinement, AddedPointsLieOnTheInputsSurface) {
  for (const uint16_t flags : {0x51, 0x5C}) {
    uint32_t added = 0;
    for (const double degrees : {20.0, 30.0}) {
      SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags << std::dec << ", " << degrees << " degrees");
      added += ExpectAddedPointsOnTheInputsSurface(kSixPoints, kSixPointRing, flags, degrees);
    }
    EXPECT_GT(added, 0u);
  }
  // An area bound alone adds circumcentres too (of triangles larger than it, beyond the obtuse
  // ones); over the hull, without a ring.
  CGeoTIN input, refined;
  Fill(input, kSixPoints);
  Fill(refined, kSixPoints);
  geotin_Error error = geotin_ErrorNone;
  ASSERT_EQ(input.Triangulate(0x42, 0, 0, &error), 1);
  ASSERT_EQ(refined.Triangulate(0x23, 0, 0.05, &error), 1);
  ASSERT_GT(refined.NumberOfPoints(), kSixPoints.size());
  for (uint32_t i = static_cast<uint32_t>(kSixPoints.size()); i < refined.NumberOfPoints(); ++i) {
    const geotin_Point &p = *refined.NthPoint(i);
    EXPECT_NEAR(p.elevation, SurfaceAt(input, p.easting, p.northing), 1e-7) << "E " << p.easting << " N " << p.northing;
  }
}

// The six-point form under 0x5C with each allocation of the triangulation failing in turn, and
// with all from it on: a mesh with the heights made with memory enough, or error 4 (the input's
// own triangulation and the walks that find the added points in it take memory too).
TEST(TINRefinement, WhereMemoryRunsOutTheTriangulationIsWholeOrError4) {
  memlimit::OneThread oneThread;
  ExpectWholeOrError4WhereMemoryRunsOut([](CGeoTIN &tin) { Fill(tin, kSixPoints, kSixPointRing); },
                                        [](CGeoTIN &tin, geotin_Error &error) {
                                          return tin.Triangulate(0x5C, 20 * kDegree, 0, &error);
                                        });
}

// Random forms of six points in 10 m (heights 100 to 101 m), the sixth 10 micrometres to 1 cm
// beside the first near the origin (1 mm to 1 cm at national grid coordinates, where ring points
// closer than the constraint set's separation, 0.64 mm, are one), within the ring round them,
// under 0x51 and 0x5C with 20 and 30 degrees. (Before, 57 of the 83 runs that added points added
// some beyond the input's heights, by up to 5.6e6 m.)
TEST(TINRefinement, RandomSixPointFormsAddPointsOnTheInputsSurface) {
  std::mt19937 random(90);
  std::uniform_real_distribution<double> unit(0, 1);
  int refined = 0;
  for (int run = 0; run < 120 && !HasFailure(); ++run) {
    const double e0 = run % 2 ? 150000 : 0, n0 = run % 2 ? 6400000 : 0;
    std::vector<Enz> points;
    for (int i = 0; i < 5; ++i) points.push_back({e0 + 10 * unit(random), n0 + 10 * unit(random), 100 + unit(random)});
    const double distance = std::pow(10.0, run % 2 ? -3 + unit(random) : -5 + 3 * unit(random));
    const double direction = 2 * geo_pi * unit(random);
    points.push_back({points[0].e + distance * std::cos(direction), points[0].n + distance * std::sin(direction),
                      100 + unit(random)});
    double ce = 0, cn = 0;
    for (const Enz &p : points) {
      ce += p.e / 6;
      cn += p.n / 6;
    }
    std::vector<uint32_t> ring(6);
    std::iota(ring.begin(), ring.end(), 0u);
    std::sort(ring.begin(), ring.end(), [&](uint32_t a, uint32_t b) {
      return std::atan2(points[a].n - cn, points[a].e - ce) < std::atan2(points[b].n - cn, points[b].e - ce);
    });
    const uint16_t flags = run % 4 < 2 ? 0x51 : 0x5C;
    const double degrees = run % 3 ? 20.0 : 30.0;
    SCOPED_TRACE(::testing::Message() << "run " << run << ", flags 0x" << std::hex << flags);
    refined += ExpectAddedPointsOnTheInputsSurface(points, ring, flags, degrees) > 0;
  }
  EXPECT_GT(refined, 60);
}

// At length: 400 points in a 20 m square at national grid coordinates (heights 100 to 105 m)
// within its outline, less two holes, refined to 25 degrees and 0.05 m2: thousands of added
// points, each on the input's surface (the walks that find them cross the holes).
TEST(TINRefinement, ThousandsOfAddedPointsLieOnTheInputsSurface) {
  std::mt19937 random(400);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2), height(100, 105);
  std::vector<Enz> points;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) {
      const bool edge = i == 0 || j == 0 || i == 19 || j == 19;
      points.push_back({150000 + i + (edge ? 0 : jitter(random)), 6400000 + j + (edge ? 0 : jitter(random)), height(random)});
    }
  const auto at = [](int i, int j) { return static_cast<uint32_t>(20 * j + i); };
  std::vector<uint32_t> outline;
  for (int i = 0; i < 19; ++i) outline.push_back(at(i, 0));
  for (int j = 0; j < 19; ++j) outline.push_back(at(19, j));
  for (int i = 19; i > 0; --i) outline.push_back(at(i, 19));
  for (int j = 19; j > 0; --j) outline.push_back(at(0, j));
  const std::vector<std::vector<uint32_t>> holes = {{at(4, 4), at(8, 4), at(8, 15), at(4, 15)},
                                                    {at(11, 4), at(15, 4), at(15, 15), at(11, 15)}};
  EXPECT_GT(ExpectAddedPointsOnTheInputsSurface(points, outline, 0x71, 25, 0.05, holes), 2000u);
}

namespace {

// Quality meshes (flags 0xFB: the hull, points added anywhere, incremental; 5.9 degrees and an
// area bound of 0.1 m2) of an 8.8 m square with points 0.1 micrometres and 38 to 52
// micrometres from its corners, nearly in line with them and with each other. The generator's
// point location went round without end between the slivers of the hull's triangulation that it
// rounded flat (near the origin and at E 24.5e6: more than 150 s, no point added in the while),
// or splitting a side of the hull it put a point on another and ended the process (at national
// grid coordinates).
struct NearCornerForm {
  const char *what;
  std::vector<Enz> points;
};

const NearCornerForm kNearCorners[] = {
    {"near the origin (ran without end)",
     {{0, 0, 100.10583075182775},
      {8.8000000000000007, 0, 100.98038625979866},
      {8.8000000000000007, 8.8000000000000007, 100.59203602234109},
      {0, 8.8000000000000007, 100.24962935615764},
      {8.1948880973213437e-08, 5.7309518469780374e-08, 100.75472057982985},
      {8.8000001000000001, 0, 100.76475084575192},
      {8.8000341979044396, 3.4197904438493362e-05, 100.06710899692384},
      {8.7999999888882208, 8.8000000993807248, 100.63947085085221},
      {-3.6282949690919597e-05, 8.7999637170503107, 100.16578441726843},
      {3.6189944852496809e-05, 8.8000361899448531, 100.1465270972033}}},
    {"at E 24.5e6 (ran without end)",
     {{24500000, 7000000, 100.91402340933817},
      {24500008.800000001, 7000000, 100.23907614191728},
      {24500008.800000001, 7000008.7999999998, 100.824274228519},
      {24500000, 7000008.7999999998, 100.00799212522779},
      {24500000.000000071, 6999999.9999999292, 100.02079500734963},
      {24499999.999967467, 7000000.000032532, 100.72562854627415},
      {24500000.000000264, 7000000.000045781, 100.3251355130699},
      {24500008.7999999, 7000000.0000000009, 100.11452813278498},
      {24500008.800027933, 7000008.7999720685, 100.82970020643414},
      {24500008.799962301, 7000008.7999868747, 100.63598225333652},
      {24499999.999999914, 7000008.8000000538, 100.48941442476095}}},
    {"at national grid coordinates (ended the process)",
     {{150000, 6400000, 100.99718480823026},
      {150008.79999999999, 6400000, 100.93255736136817},
      {150008.79999999999, 6400008.7999999998, 100.12812444777231},
      {150000, 6400008.7999999998, 100.99904051546527},
      {149999.99999992928, 6400000.0000000708, 100.66974604044705},
      {149999.99998244434, 6400000.0000418071, 100.44345289380394},
      {149999.99994920453, 6400000, 100.45720480927669},
      {150008.80000001774, 6399999.9999999013, 100.71597051103616},
      {150008.79994988971, 6400000, 100.82914691089992},
      {150008.79999439607, 6400000.0000384226, 100.6705280414033},
      {150008.79999991495, 6400008.8000000529, 100.19755089365252},
      {149999.99999991473, 6400008.800000052, 100.03417131002487},
      {149999.99998672571, 6400008.8000422074, 100.22212454857987}}},
};

// Triangulates `tin` with the flags (0x20 left out without an area bound), the angle and area
// bound; 1 for a mesh whose added points lie within the heights of the given ones, 0 for error 6
// (the TIN as it was).
int QualityMesh(CGeoTIN &tin, double degrees, double area, uint16_t flags = 0xFB) {
  const uint32_t points = tin.NumberOfPoints();
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (uint32_t i = 0; i < points; ++i) {
    low = std::min(low, tin.NthPoint(i)->elevation);
    high = std::max(high, tin.NthPoint(i)->elevation);
  }
  geotin_Error error = geotin_ErrorNone;
  if (!tin.Triangulate(area > 0 ? flags : flags & ~0x20, degrees * kDegree, area, &error)) {
    EXPECT_EQ(error, geotin_ErrorPrecision);
    EXPECT_EQ(tin.NumberOfPoints(), points);
    EXPECT_EQ(tin.NumberOfTriangles(), 0u);
    return 0;
  }
  EXPECT_EQ(error, geotin_ErrorNone);
  for (uint32_t i = points; i < tin.NumberOfPoints(); ++i) {
    EXPECT_GE(tin.NthPoint(i)->elevation, low) << "added point " << i;
    EXPECT_LE(tin.NthPoint(i)->elevation, high) << "added point " << i;
  }
  // Every point lies where the TIN can be written.
  EXPECT_TRUE(tin.PointsInUsePlaceable());
  return 1;
}

// The area of the convex hull of the points, from a hull of its own (gift wrapping).
double HullArea(const std::vector<Enz> &points) {
  size_t start = 0;
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].e < points[start].e || (points[i].e == points[start].e && points[i].n < points[start].n)) start = i;
  double twice = 0;
  size_t at = start;
  do {
    size_t next = (at + 1) % points.size();
    for (size_t i = 0; i < points.size(); ++i) {
      const double turn = (points[next].e - points[at].e) * (points[i].n - points[at].n) -
                          (points[next].n - points[at].n) * (points[i].e - points[at].e);
      if (turn < 0) next = i;
    }
    twice += (points[at].e - points[start].e) * (points[next].n - points[start].n) -
             (points[next].e - points[start].e) * (points[at].n - points[start].n);
    at = next;
  } while (at != start);
  return twice / 2;
}

// How far the area of a mesh over the hull may lie from the hull's: the constraint set runs the
// hull's sides through the points within 1e-10 of the largest coordinate of them (2.45 mm at E
// 24.5e6), and so may a thin strip of that width along the 35.2 m of the square's sides.
double HullSlack(const std::vector<Enz> &points) {
  double largest = 1;
  for (const Enz &p : points) largest = std::max({largest, std::fabs(p.e), std::fabs(p.n)});
  return 35.2 * 1e-10 * largest;
}

} // namespace

// Each form is meshed over its hull, with points added on it (0xFB) and not (0xF3); the squares
// without the near points too. (Before, a quality mesh of each ran without end or ended the
// process, and then each was refused with error 6.)
TEST(TINRefinement, AQualityMeshOfPointsInLineWithinRoundingCoversTheHull) {
  for (const NearCornerForm &form : kNearCorners)
    for (const uint16_t flags : {0xFB, 0xF3}) {
      SCOPED_TRACE(::testing::Message() << form.what << ", flags 0x" << std::hex << flags);
      CGeoTIN tin;
      Fill(tin, form.points);
      ASSERT_EQ(QualityMesh(tin, 5.9, 0.1, flags), 1);
      EXPECT_GT(tin.NumberOfPoints(), form.points.size());
      EXPECT_NEAR(tin.Area(), HullArea(form.points), HullSlack(form.points));
      CGeoTIN square;
      Fill(square, std::vector<Enz>(form.points.begin(), form.points.begin() + 4));
      ASSERT_EQ(QualityMesh(square, 5.9, 0.1, flags), 1);
      EXPECT_NEAR(square.Area(), 8.8 * 8.8, 1e-6);
    }
}

// Random forms of the same kind: the square's corners, at each a point 0.1 micrometres off (or
// none) and up to two 38 to 52 micrometres off, each in a direction along a side or a diagonal
// (in line within rounding) or any; near the origin, at national grid coordinates and at E
// 24.5e6; angles 5.9 to 30 degrees, with and without an area bound, with points added on the
// boundary or not (0x8). Every run ends, nearly all with a mesh whose added points lie within the
// input's heights (before, 28 of these 200 runs ended the process, and then 89 were refused).
TEST(TINRefinement, QualityMeshesOfNearPointsEnd) {
  std::mt19937 random(8);
  std::uniform_real_distribution<double> unit(0, 1);
  const double origins[3][2] = {{0, 0}, {150000, 6400000}, {24500000, 7000000}};
  const double corners[4][2] = {{0, 0}, {8.8, 0}, {8.8, 8.8}, {0, 8.8}};
  int meshed = 0;
  for (int run = 0; run < 200 && !HasFailure(); ++run) {
    const double *origin = origins[run % 3];
    std::vector<Enz> points;
    for (const auto &c : corners) points.push_back({origin[0] + c[0], origin[1] + c[1], 100 + unit(random)});
    const auto direction = [&] { return unit(random) < 0.5 ? std::floor(8 * unit(random)) * geo_pi / 4 : 2 * geo_pi * unit(random); };
    for (const auto &c : corners) {
      const auto beside = [&](double distance) {
        const double a = direction();
        points.push_back({origin[0] + c[0] + distance * std::cos(a), origin[1] + c[1] + distance * std::sin(a),
                          100 + unit(random)});
      };
      if (unit(random) < 0.7) beside(1e-7);
      for (int k = static_cast<int>(3 * unit(random)); k > 0; --k) beside(38e-6 + 14e-6 * unit(random));
    }
    const double degrees = run % 3 == 0 ? 5.9 : run % 3 == 1 ? 20 : 30;
    const double area = run % 2 ? 0.1 : 0;
    SCOPED_TRACE(::testing::Message() << "run " << run);
    CGeoTIN tin;
    Fill(tin, points);
    if (QualityMesh(tin, degrees, area, run % 4 < 2 ? 0xFB : 0xF3)) {
      ++meshed;
      EXPECT_NEAR(tin.Area(), HullArea(points), HullSlack(points));
    }
  }
  EXPECT_GE(meshed, 195);
}

// Turned grids of 9 by 9 points, spacing 0.5 to 2.37 m (and three times that across the rows, so
// that their triangles are refined), turned 0.1 to 1.1 rad, near the origin, at national grid
// coordinates and at E 24.5e6: the points of a row lie a rounding off the line through its ends,
// on the hull's sides too. A quality mesh of 20 degrees over the hull, with points added on the
// boundary (0x5B) or not, meshes each and covers the hull; the points it adds lie within the
// input's heights. (Before, the slivers of the hull's triangulation between a row's points had
// such meshes refused with error 6, and under 0x5B the generator had ended the process.)
TEST(TINRefinement, QualityMeshesOfTurnedGridsCoverTheHull) {
  const double origins[3][2] = {{3.7, 2.1}, {150000, 6400000}, {24500000, 7000000}};
  int added = 0;
  for (const uint16_t flags : {0x13, 0x53, 0x57, 0x5B})
    for (const auto &origin : origins)
      for (const double across : {1.0, 3.0})
        for (const double spacing : {0.5, 0.9675, 1.435, 1.9025, 2.37})
          for (const double turn : {0.1, 0.6, 1.1}) {
            SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags << std::dec << ", E " << origin[0]
                                              << ", spacing " << spacing << " by " << across * spacing << ", turned "
                                              << turn);
            std::vector<Enz> points;
            for (int j = 0; j < 9; ++j)
              for (int i = 0; i < 9; ++i) {
                const double x = i * spacing, y = j * spacing * across;
                points.push_back({origin[0] + x * std::cos(turn) - y * std::sin(turn),
                                  origin[1] + x * std::sin(turn) + y * std::cos(turn),
                                  100 + 0.3 * std::sin(i * 1.3) + 0.2 * std::cos(j * 0.7)});
              }
            CGeoTIN tin;
            Fill(tin, points);
            ASSERT_EQ(QualityMesh(tin, 20, 0, flags), 1);
            const double area = 64 * spacing * spacing * across;
            EXPECT_NEAR(tin.Area(), area, 1e-9 * area);
            added += static_cast<int>(tin.NumberOfPoints() - points.size());
          }
  EXPECT_GT(added, 1000);
}

// Surfaces with tiny input angles: 25 points in a 20 m square and spikes of two breaklines from
// one point, 3 and 4 m long, 1e-2 to 1e-8 rad apart, within the square's outline (0x51, 0x59) and
// over the hull (0x53, 0x5B), at 10 and 20 degrees, near the origin and at national grid
// coordinates. Each run ends: with a mesh whose added points lie within the input's heights, and
// no more of them than the bound (100 for each point and 10,000), or with error 6 where the
// generator came to the bound (named in the debug output), the TIN as it was. (Before, the
// generator refined near the spikes to up to 3.5 million points, and one run went on past five
// minutes.)
TEST(TINRefinement, QualityMeshesNearTinyInputAnglesEndWithinTheBound) {
  std::mt19937 random(33);
  std::uniform_real_distribution<double> unit(0, 1);
  int meshed = 0, bounded = 0;
  for (const double e0 : {0.0, 150000.0})
    for (const double spike : {1e-2, 1e-4, 1e-6, 1e-8})
      for (const uint16_t flags : {0x51, 0x53, 0x59, 0x5B})
        for (const double degrees : {10.0, 20.0}) {
          SCOPED_TRACE(::testing::Message() << "E " << e0 << ", spike " << spike << " rad, flags 0x" << std::hex
                                            << flags << std::dec << ", " << degrees << " degrees");
          const double n0 = e0 ? 6400000 : 0;
          std::vector<Enz> points = {{e0, n0, 100}, {e0 + 20, n0, 101}, {e0 + 20, n0 + 20, 102}, {e0, n0 + 20, 101}};
          for (int i = 0; i < 25; ++i) points.push_back({e0 + 1 + 18 * unit(random), n0 + 1 + 18 * unit(random), 100 + 2 * unit(random)});
          CGeoTIN tin;
          Fill(tin, points, {0, 1, 2, 3});
          for (int k = 0; k < 3; ++k) {
            const double x = e0 + 6 + 8 * unit(random), y = n0 + 6 + 8 * unit(random), a = 2 * geo_pi * unit(random);
            const geo_nee from{y, x, 100 + 2 * unit(random)};
            for (const double turn : {0.0, spike}) {
              const double length = turn ? 4 : 3;
              const geo_nee line[2] = {from, {y + length * std::sin(a + turn), x + length * std::cos(a + turn), 100 + 2 * unit(random)}};
              ASSERT_EQ(tin.AddBreakLine(2, line), 1);
            }
          }
          const uint32_t given = tin.NumberOfPoints();
          std::string text;
          const platform::DebugSink previous =
              platform::SetDebugSink([&](const std::u16string &line) { text += platform::Utf16ToUtf8(line); });
          const int result = QualityMesh(tin, degrees, 0, flags);
          platform::SetDebugSink(previous);
          if (result) {
            ++meshed;
            EXPECT_LE(tin.NumberOfPoints() - given, 100 * given + 10000);
          } else {
            ++bounded;
            EXPECT_NE(text.find("added " + std::to_string(100 * given + 10000) + " points"), std::string::npos) << text;
          }
        }
  EXPECT_GT(meshed, 40);
  EXPECT_GT(bounded, 2);
}

namespace {

// A surface to triangulate: points (E, N, Z); breaklines (their vertices become points after
// the given ones); a region ring, hole rings and hole and region sides by point number; hole and
// region seeds (E, N); the flags, angle (degrees) and area bound of its quality mesh.
struct MeshForm {
  const char *what;
  std::vector<Enz> points;
  std::vector<std::vector<Enz>> breaklines;
  std::vector<uint32_t> region;
  std::vector<std::vector<uint32_t>> holes;
  std::vector<std::pair<uint32_t, uint32_t>> holeSides, regionSides;
  std::vector<std::pair<double, double>> holeSeeds, regionSeeds;
  uint16_t flags;
  double degrees, area;
};

// The form's TIN, moved by (-e0, -n0).
void Build(CGeoTIN &tin, const MeshForm &form, double e0 = 0, double n0 = 0) {
  std::vector<Enz> points = form.points;
  for (Enz &p : points) p = {p.e - e0, p.n - n0, p.z};
  Fill(tin, points, form.region);
  for (std::vector<uint32_t> ring : form.holes) {
    ASSERT_EQ(tin.CreateHole(static_cast<uint32_t>(ring.size()), ring.data()), 1);
  }
  for (const std::vector<Enz> &line : form.breaklines) {
    std::vector<geo_nee> vertices;
    for (const Enz &v : line) vertices.push_back(geo_nee{v.n - n0, v.e - e0, v.z});
    ASSERT_EQ(tin.AddBreakLine(static_cast<uint32_t>(vertices.size()), vertices.data()), 1);
  }
  for (const auto &[a, b] : form.holeSides) ASSERT_EQ(tin.AddSegment(a, b, geotin_MarkerHole), 1);
  for (const auto &[a, b] : form.regionSides) ASSERT_EQ(tin.AddSegment(a, b, geotin_MarkerRegion), 1);
  for (const auto &[e, n] : form.holeSeeds) {
    CGeoPoint seed(n - n0, e - e0, 0);
    ASSERT_EQ(tin.CreateHole(seed), 1);
  }
  for (const auto &[e, n] : form.regionSeeds) {
    CGeoPoint seed(n - n0, e - e0, 0);
    ASSERT_EQ(tin.CreateRegion(seed), 1);
  }
}

// The form's quality mesh (QualityMesh: 1 for a mesh whose points are finite and whose added
// points lie within the given heights, 0 for error 6, the TIN as it was), with the debug output
// in `text`.
int QualityMeshOf(const MeshForm &form, std::string *text = nullptr, double e0 = 0, double n0 = 0) {
  CGeoTIN tin;
  Build(tin, form, e0, n0);
  std::string written;
  const platform::DebugSink previous =
      platform::SetDebugSink([&](const std::u16string &line) { written += platform::Utf16ToUtf8(line); });
  const int result = QualityMesh(tin, form.degrees, form.area, form.flags);
  platform::SetDebugSink(previous);
  if (text) *text = written;
  return result;
}

// Tiny inputs far from the origin. In the first four the generator's point location went round
// without end (between triangles it rounded flat, or looking for a circumcentre that is not
// finite), adding no point (each past 25 s; the round before refused them as slivers): six points
// within 5 cm at national grid coordinates, two of them 6e-11 m apart; six within 6 cm there, two
// 31 micrometres apart in line with a third; sixteen at E 24.5e6 with a breakline whose first end
// has points 0.14 and 50 micrometres beside it; eight within 3 m there, three within a
// micrometre, with a region ring over three of them. In the last two, six points within 1 cm at E
// 24.5e6, two of them 0.28 micrometres apart, and six within 1.3 cm, two 23 nanometres apart, the
// run bounded by the sides of the hull (through the points beside them) kept no triangle (error
// 1); over the generator's own hull the second goes round without end.
const MeshForm kTinyInputs[] = {
    {"six points within 5 cm, two 6e-11 m apart",
     {{150000.07361026469, 6400000.4386353344, 100.8146268523294},
      {150000.02755582883, 6400000.3982032724, 100.51386560183836},
      {150000.04764256006, 6400000.4252060279, 100.29719132749719},
      {150000.03719420181, 6400000.3963971902, 100.90420556801655},
      {150000.05014113791, 6400000.4326389339, 100.36494903067404},
      {150000.07361026472, 6400000.4386353344, 100.38295202060709}},
     {}, {}, {}, {}, {}, {}, {}, 0x7B, 30, 15.75},
    {"six points within 6 cm, two 31 micrometres apart",
     {{150000.60563636731, 6400000.0237804689, 100.18064297830576},
      {150000.66083150645, 6400000.0240978571, 100.24412541249477},
      {150000.60664476283, 6400000.0821864568, 100.12161484105739},
      {150000.63382841312, 6400000.0630327929, 100.11173753110448},
      {150000.58932097073, 6400000.0301394323, 100.49545504504991},
      {150000.63385375435, 6400000.0630149376, 100.74486012086979}},
     {}, {}, {}, {}, {}, {}, {}, 0x1F, 10, 0},
    {"sixteen points and a breakline with points 0.14 and 50 micrometres beside its end",
     {{24500021.631678142, 7000015.1048089517, 100.19656018641564},
      {24500020.006227769, 7000002.6881017508, 100.16272088906436},
      {24500012.979941305, 7000002.2696041297, 100.42676565714849},
      {24500008.732702632, 7000013.010530022, 100.72445433142137},
      {24500021.405379135, 7000008.4461880662, 100.33702807890504},
      {24500015.787731376, 7000014.4841872733, 100.29266064512819},
      {24500020.348459948, 7000012.0220301356, 100.01483250949646},
      {24500010.973078076, 7000010.8434566222, 100.98026308760404},
      {24500013.227918915, 7000006.8875339953, 100.68079234962684},
      {24500014.609049156, 7000003.8476333655, 100.45128910659892},
      {24500010.092851579, 7000008.0226625931, 100.39779806625864},
      {24500014.074598517, 7000013.0866737608, 100.21953857542562},
      {24500012.352235336, 7000008.7769028535, 100.53944486557344},
      {24500023.788071554, 7000010.4242554791, 100.37731550221727},
      {24500023.788062338, 7000010.4242063789, 100.75509893018629}},
     {{{24500023.788071692, 7000010.4242554959, 100.18253887963357},
       {24500022.343126569, 7000012.8131441865, 100.62603409328165}}},
     {}, {}, {}, {}, {}, {}, 0x5E, 16.97, 0},
    {"eight points within 3 m, three within a micrometre, a region ring over three",
     {{24500007.190847028, 7000010.3990943674, 100.144996277069},
      {24500007.190846961, 7000010.3990943544, 100.95332596391577},
      {24500007.036395162, 7000009.6785753649, 100.80277683078303},
      {24500008.041486159, 7000011.1360641206, 100.0823124548582},
      {24500007.190847397, 7000010.3990946077, 100.3719916071549},
      {24500008.817972373, 7000012.3241519025, 100.41089862234753},
      {24500007.639183607, 7000010.9652838772, 100.78401125675201},
      {24500009.547498308, 7000011.3922714507, 100.86757749223564}},
     {}, {5, 1, 3}, {}, {}, {}, {}, {}, 0x53, 15, 0},
    {"six points within 1 cm at E 24.5e6, two 0.28 micrometres apart",
     {{24500000.954236977, 7000000.0800945265, 100.44020109831339},
      {24500000.949808586, 7000000.0800431995, 100.90275858940463},
      {24500000.957148373, 7000000.081428742, 100.4708292516499},
      {24500000.96030743, 7000000.0833932124, 100.14722861792926},
      {24500000.950776335, 7000000.0773653137, 100.66230983505848},
      {24500000.954237189, 7000000.0800943375, 100.83384572609509}},
     {}, {}, {}, {}, {}, {}, {}, 0x7B, 17.405, 0.001},
    {"six points within 1.3 cm at E 24.5e6, two 23 nanometres apart",
     {{24500000.460254002, 7000000.9665954364, 100.00870963255612},
      {24500000.468052883, 7000000.9565653196, 100.3722154993111},
      {24500000.465127133, 7000000.962857049, 100.87433239606693},
      {24500000.468428902, 7000000.9588481858, 100.28749604821468},
      {24500000.465862468, 7000000.9618142406, 100.2871994703986},
      {24500000.468428884, 7000000.9588482073, 100.62118397021705}},
     {}, {}, {}, {}, {}, {}, {}, 0x7B, 22.815, 0.001},
};

} // namespace

// Each tiny input ends at once: with a mesh (made again without splitting segments beside the
// points within the separation of a segment's end, or with the generator's own hull) or error 6,
// the generator's point location ended where it went round. Moved to the origin, each meshes as
// before.
TEST(TINRefinement, QualityMeshesOfTinyInputsFarFromTheOriginEnd) {
  for (const MeshForm &form : kTinyInputs) {
    SCOPED_TRACE(form.what);
    QualityMeshOf(form);
    EXPECT_EQ(QualityMeshOf(form, nullptr, std::floor(form.points[0].e), std::floor(form.points[0].n)), 1);
  }
  // The sixteen points under the other switches that went round (0x1E), and that did not.
  for (const uint16_t flags : {0x1E, 0x53, 0x16, 0x56}) {
    SCOPED_TRACE(::testing::Message() << "sixteen points, flags 0x" << std::hex << flags);
    MeshForm form = kTinyInputs[2];
    form.flags = flags;
    QualityMeshOf(form);
  }
  // The first (where the generator would add a point that is not finite) and the last (over the
  // generator's own hull, its point location named in the debug output) end with error 6; the
  // fifth meshes over the generator's own hull.
  EXPECT_EQ(QualityMeshOf(kTinyInputs[0]), 0);
  std::string text;
  EXPECT_EQ(QualityMeshOf(kTinyInputs[5], &text), 0);
  EXPECT_NE(text.find("went round without end"), std::string::npos) << text;
  EXPECT_EQ(QualityMeshOf(kTinyInputs[4]), 1);
}

// Quality meshes whose generator added a point that is not finite (a circumcentre of a triangle
// it rounded flat: N NaN, E -inf, the corner of three triangles) and which succeeded all the same
// (the TIN could not be written, error 3): sixteen points at E 24.5e6 and a breakline with points
// 0.14 and 50 micrometres beside its end (0x1E, 16.97 degrees); eight points within 3 m there,
// three within a micrometre, with a region ring over three of them (0x53, 15 degrees), and with
// the ring 5, 1, 1, 3 (0xFF, 15 degrees and 32.375 m2). Each is a mesh whose every point is
// finite, or error 6.
TEST(TINRefinement, AQualityMeshHoldsNoPointThatIsNotFinite) {
  const MeshForm forms[] = {
      {"sixteen points and a breakline",
       {{24500012.76366863, 7000004.4616687167, 100.78840106087567},
        {24500013.783788737, 7000011.9270996582, 100.28141804564237},
        {24500012.672845833, 7000011.9452535678, 100.75975913073614},
        {24500013.137533009, 7000012.6599962283, 100.41563940201605},
        {24500018.075226348, 7000008.0341883544, 100.55385517569377},
        {24500016.866070617, 7000011.4163341401, 100.59045880703481},
        {24500016.03051085, 7000014.1330924686, 100.68077494840897},
        {24500017.021076623, 7000004.8173645055, 100.17295279073952},
        {24500015.368508015, 7000013.5625451542, 100.71661637769824},
        {24500018.450674921, 7000009.3816895848, 100.05183428524077},
        {24500015.667752009, 7000007.3891391726, 100.93061561689277},
        {24500009.108558472, 7000011.325972449, 100.68109591138342},
        {24500016.996533573, 7000007.4528501118, 100.74278298262325},
        {24500016.983934134, 7000014.3412335347, 100.52481912800461},
        {24500016.983977038, 7000014.341259391, 100.61189628478039}},
       {{{24500016.98393416, 7000014.3412336726, 100.10290017504558},
         {24500017.182832293, 7000012.338445236, 100.39544063136623}}},
       {}, {}, {}, {}, {}, {}, 0x1E, 16.97, 0},
      {"eight points, the region ring 5, 1, 3",
       {{24500004.779353246, 7000008.6052471185, 100.54385246278407},
        {24500005.820573714, 7000008.525155603, 100.10737447212048},
        {24500004.67916033, 7000006.7630762123, 100.21484297651479},
        {24500004.779350135, 7000008.6052473905, 100.3673907083607},
        {24500004.373926707, 7000008.1846754383, 100.0139585568715},
        {24500005.793010253, 7000008.3560364144, 100.77726748234309},
        {24500006.757405296, 7000009.1582161076, 100.01318697640627},
        {24500004.779353954, 7000008.605247057, 100.90042108792758}},
       {}, {5, 1, 3}, {}, {}, {}, {}, {}, 0x53, 15, 0},
      {"eight points, the region ring 5, 1, 1, 3",
       {{24500002.226898208, 7000004.4386746166, 100.9427919682856},
        {24500002.226898216, 7000004.4386746362, 100.44408518892753},
        {24500004.010482479, 7000001.7604253823, 100.54895485618124},
        {24500002.238117717, 7000002.7111036312, 100.09598973475539},
        {24500002.720877931, 7000002.7862674715, 100.49686797018677},
        {24500003.412545275, 7000004.1748694722, 100.92717151555782},
        {24500002.032723274, 7000002.3159227977, 100.46250319938952},
        {24500002.226898268, 7000004.438674598, 100.83580521297617}},
       {}, {5, 1, 1, 3}, {}, {}, {}, {}, {}, 0xFF, 15, 32.375},
  };
  for (const MeshForm &form : forms) {
    SCOPED_TRACE(form.what);
    QualityMeshOf(form);
  }
}

// Quality meshes that queue poor triangles without end: points inserted and taken out again
// because they encroach on segments beside a thin triangle of them, each time queueing the
// triangles round them, with few points added. Six points at E 24.5e6, two breaklines, the sides
// of a hole 3.7 mm wide and 8 m long, a region side, a hole seed and a region seed, 0xB3 at 27
// degrees with an area bound of 27.25 m2: 4,800 insertions taken out again, 505 MB and 3 to 5 s
// before a mesh of 3,337 points. Nine points at national grid coordinates, an outline and a hole
// ring whose end is 3.2 mm wide, 0x51 at 29.5 degrees: 19,200 insertions taken out again, 1.87
// million queueings. Each ends with error 6 within the bound on queueings (64 for each point,
// segment and point it may add), what it came to in the debug output.
TEST(TINRefinement, QualityMeshesThatQueueWithoutEndEndWithinTheBound) {
  const MeshForm forms[] = {
      {"six points, two breaklines, hole and region sides and seeds",
       {{24500007.511495311, 7000014.2593882699, 100.18448269481887},
        {24500015.814344704, 7000013.9089236613, 100.55687520570704},
        {24500012.407651272, 7000014.0562997134, 100.25408255414767},
        {24500008.840372812, 7000008.4774789102, 100.17110809799011},
        {24500006.429483198, 7000014.2845283775, 100.9116140685841},
        {24500017.138793565, 7000013.9610998938, 100.95563326173286}},
       {{{24500017.138793565, 7000013.9610998938, 100.95563326173286},
         {24500015.814344704, 7000013.9089236613, 100.55687520570704}},
        {{24500008.840372812, 7000008.4774789102, 100.17110809799011},
         {24500006.429483198, 7000014.2845283775, 100.9116140685841}}},
       {}, {}, {{0, 2}, {2, 1}, {1, 0}}, {{5, 3}},
       {{24500016.582097828, 7000015.0415305765}}, {{24500013.76433542, 7000015.806668221}}, 0xB3, 27, 27.25},
      {"nine points, an outline and a hole ring",
       {{150121.03199574165, 6400097.3005940411, 100.19319719056283},
        {150089.09922394369, 6400127.7169257961, 100.36316353157964},
        {150058.7649573989, 6400094.5248752441, 100.83966947498212},
        {150098.43414618843, 6400065.2573726177, 100.05603147782921},
        {150081.09213479146, 6400072.3493844122, 100.63683485294258},
        {150079.80120455334, 6400084.1979711996, 100.41084286155778},
        {150079.79803245683, 6400084.197625163, 100.22321693610579},
        {150095.2133408493, 6400088.8070610669, 100.43585240301556},
        {150091.92292777871, 6400102.3455171799, 100.18035440590768}},
       {}, {0, 1, 2, 3}, {{4, 5, 6}}, {}, {}, {}, {}, 0x51, 29.5, 0},
  };
  for (const MeshForm &form : forms) {
    SCOPED_TRACE(form.what);
    std::string text;
    EXPECT_EQ(QualityMeshOf(form, &text), 0);
    EXPECT_NE(text.find("poor triangles"), std::string::npos) << text;
  }
}

// A refinement that spent the most points it may add on points that do not reach its output:
// ten points at national grid coordinates, an outline and two hole rings (one 2.4 mm wide at an
// end), 0x19 at 29.5 degrees. The generator deleted 149 of the points it added (within the
// circles of segments it split) and stopped at the 11,000 it may add; the run was taken for a
// success, 10,851 points added and triangles below the angle asked. It ends with error 6, the
// count in the debug output.
TEST(TINRefinement, ARunCutOffByTheBoundOfPointsEndsWithError6) {
  const MeshForm form{"ten points, an outline and two holes",
                      {{150066.49513859939, 6400019.5880477317, 100.88920325003903},
                       {150027.03973923423, 6400043.5385966962, 100.8300097338882},
                       {149996.93449061617, 6400010.7701646397, 100.63738602029598},
                       {150035.4739100842, 6399981.255883934, 100.58857659725395},
                       {150041.80793649112, 6400025.0599696981, 100.0546279409588},
                       {150035.42208805817, 6400026.9353297874, 100.34128208104734},
                       {150037.43114101898, 6400022.3868288165, 100.5117145801653},
                       {150046.08988925783, 6399990.4269432658, 100.32102799904334},
                       {150049.81909898377, 6400001.704645142, 100.94624785775365},
                       {150049.81680601469, 6400001.7054031026, 100.2049919217566}},
                      {}, {0, 1, 2, 3}, {{4, 5, 6}, {7, 8, 9}}, {}, {}, {}, {}, 0x19, 29.5, 0};
  std::string text;
  EXPECT_EQ(QualityMeshOf(form, &text), 0);
  EXPECT_NE(text.find("added 11000 points to the 10 given"), std::string::npos) << text;
}

// Seven points near the origin, two at one position and one a unit in the last place from them
// (N 3e-7, E 1e-7), with region rings that name points twice, a hole ring of one point, two
// break lines and a hole's seed. Three of the segments meet at that position, and a quality mesh
// split them towards the point beside it into pieces some 1e-21 m long: the rounding of a split
// took it off the segment's triangles, their links broke, and the generator's quality test turned
// round a point without end (0x93 at 20 degrees, and so 0x13, 0x17, 0x53 and 0xB3: more than a
// minute). Each ends at once under these switches at 10 to 33 degrees, as it is, scaled up, and
// scaled up and moved to national grid coordinates and to E 24.5e6 with the point again a unit in
// the last place from the others: a mesh (made again without splitting segments, beside a point
// within the separation of their end) or error 6, or error 1 where the surface is empty.
TEST(TINRefinement, QualityMeshesBesideAPointAUnitInTheLastPlaceFromWhereSegmentsMeetEnd) {
  // N, E, Z; the seventh, N and E a unit in the last place from the third's, follows them.
  const geo_nee points[] = {{0, -5e-07, -6e6},
                            {5.8e-06, 0, 0},
                            {3e-07, 1e-07, 130.5},
                            {3e-07, 1e-07, -1e12},
                            {-0.0029813, -0.0029706, 1e12},
                            {0, -0.0001278, 9.99e11}};
  struct Frame {
    const char *what;
    double n0, e0, scale;
  };
  const Frame frames[] = {{"near the origin", 0, 0, 1},
                          {"scaled by 1000", 0, 0, 1000},
                          {"scaled by 1e4 at national grid coordinates", 6400000, 150000, 1e4},
                          {"scaled by 1e4 at E 24.5e6", 7000000, 24500000, 1e4}};
  for (const Frame &frame : frames)
    for (const uint16_t flags : {0x93, 0x13, 0x17, 0x1B, 0x53, 0xB3})
      for (const double degrees : {10.0, 15.0, 20.0, 25.0, 30.0, 33.0}) {
        SCOPED_TRACE(::testing::Message() << frame.what << ", flags 0x" << std::hex << flags << std::dec << ", "
                                          << degrees << " degrees");
        std::vector<geo_nee> placed;
        for (const geo_nee &p : points)
          placed.push_back(
              geo_nee{frame.n0 + frame.scale * p.northing, frame.e0 + frame.scale * p.easting, p.elevation});
        const geo_nee third = placed[2];
        placed.push_back(
            geo_nee{std::nextafter(third.northing, HUGE_VAL), std::nextafter(third.easting, -HUGE_VAL), 102.25});
        CGeoTIN tin;
        ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(placed.size()), placed.data(), nullptr, geotin_PointInUse), 1);
        uint32_t region[] = {2, 0, 2, 0, 0}, other[] = {0, 3, 0}, hole[] = {0, 0, 0};
        CGeoPoint seed(frame.n0 + frame.scale * 3.125e-07, frame.e0 + frame.scale * 1.625e-07, 0);
        ASSERT_EQ(tin.CreateRegion(5, region), 1);
        ASSERT_EQ(tin.AddSegment(1, 4, geotin_MarkerBreakLine), 1);
        ASSERT_EQ(tin.CreateHole(seed), 1);
        ASSERT_EQ(tin.CreateRegion(3, other), 1);
        ASSERT_EQ(tin.AddSegment(0, 1, geotin_MarkerBreakLine), 1);
        ASSERT_EQ(tin.CreateHole(3, hole), 1);
        const uint32_t given = tin.NumberOfPoints();
        geotin_Error error = geotin_ErrorNone;
        const int made = tin.Triangulate(flags, degrees * kDegree, 0.0005, &error);
        if (!made) {
          EXPECT_TRUE(error == geotin_ErrorPrecision || error == geotin_ErrorNothingToTriangulate) << "error " << error;
          EXPECT_EQ(tin.NumberOfPoints(), given);
          EXPECT_EQ(tin.NumberOfTriangles(), 0u);
        } else {
          EXPECT_GT(tin.NumberOfTriangles(), 0u);
          EXPECT_TRUE(tin.PointsInUsePlaceable());
        }
        // The form as it was found: its six positions, made again without splitting segments.
        if (frame.scale == 1 && flags == 0x93 && degrees == 20) {
          EXPECT_EQ(made, 1);
          EXPECT_EQ(tin.NumberOfPoints(), 6u);
        }
      }
}

// At length: random tiny inputs far from the origin, six points within 1 cm to 1 m at national
// grid coordinates and at E 24.5e6, two of them 3e-11 to 1e-4 m apart (at E 24.5e6 from 3e-9 m:
// a few units in the last place and more), half of those in line with a third point within 1e-12
// to 1e-2 rad; quality meshes of 10 to 30 degrees over the hull, with points added on the
// boundary (0x1F, and with an area bound 0x7B; 0x5B) or not (0x13). Each ends with a mesh whose
// points are finite and whose added points lie within the given heights, or with error 6.
// (Before, 2 of these 160 runs went round without end and 4 ended with error 1.)
TEST(TINRefinement, RandomTinyInputsFarFromTheOriginEnd) {
  std::mt19937 random(97);
  std::uniform_real_distribution<double> unit(0, 1);
  const double origins[2][2] = {{150000, 6400000}, {24500000, 7000000}};
  const uint16_t flags[] = {0x1F, 0x7B, 0x5B, 0x13};
  int meshed = 0;
  for (int run = 0; run < 160 && !HasFailure(); ++run) {
    const double e0 = origins[run % 2][0] + unit(random), n0 = origins[run % 2][1] + unit(random);
    const double spread = std::pow(10.0, -2 * unit(random));
    std::vector<Enz> points;
    for (int i = 0; i < 5; ++i)
      points.push_back({e0 + spread * unit(random), n0 + spread * unit(random), 100 + unit(random)});
    const Enz &near = points[static_cast<size_t>(run / 2 % 5)];
    const Enz &other = points[static_cast<size_t>((run / 2 + 1) % 5)];
    const double least = run % 2 ? -8.5 : -10.5, distance = std::pow(10.0, least + (-4 - least) * unit(random));
    double direction = 2 * geo_pi * unit(random);
    if (run % 4 < 2)
      direction = std::atan2(other.n - near.n, other.e - near.e) + (unit(random) < 0.5 ? geo_pi : 0) +
                  (unit(random) < 0.5 ? -1 : 1) * std::pow(10.0, -12 + 10 * unit(random));
    Enz sixth{near.e + distance * std::cos(direction), near.n + distance * std::sin(direction), 100 + unit(random)};
    if (sixth.e == near.e && sixth.n == near.n) sixth.e = std::nextafter(near.e, HUGE_VAL); // (one position)
    points.push_back(sixth);
    const uint16_t flag = flags[run / 4 % 4];
    const double degrees = 10 + 20 * unit(random);
    SCOPED_TRACE(::testing::Message() << "run " << run << ", flags 0x" << std::hex << flag);
    CGeoTIN tin;
    Fill(tin, points);
    meshed += QualityMesh(tin, degrees, flag & 0x20 ? 0.001 : 0, flag);
  }
  EXPECT_GT(meshed, 140);
}

namespace {

// A host's outline with thin holes, as the forms below give it: points (E, N, Z), the outline's
// ring (a convex polygon, anticlockwise or not), hole rings and hole seeds without a ring.
struct ThinHoleForm {
  std::vector<Enz> points;
  std::vector<uint32_t> outline;
  std::vector<std::vector<uint32_t>> holes;
  std::vector<std::pair<double, double>> seeds; // (E, N)

  void Build(CGeoTIN &tin) const {
    Fill(tin, points, outline);
    for (std::vector<uint32_t> ring : holes) {
      ASSERT_EQ(tin.CreateHole(static_cast<uint32_t>(ring.size()), ring.data()), 1);
    }
    for (const auto &[e, n] : seeds) {
      CGeoPoint seed(n, e, 0);
      ASSERT_EQ(tin.CreateHole(seed), 1);
    }
  }
  // The area inside the outline, from its first point (negative where it runs clockwise).
  double SignedOutlineArea() const {
    const Enz &o = points[outline[0]];
    double twice = 0;
    for (size_t k = 1; k + 1 < outline.size(); ++k) {
      const Enz &a = points[outline[k]], &b = points[outline[k + 1]];
      twice += (a.e - o.e) * (b.n - o.n) - (b.e - o.e) * (a.n - o.n);
    }
    return twice / 2;
  }
  double OutlineArea() const { return std::fabs(SignedOutlineArea()); }
  // How far (E, N) lies outside the outline (negative inside).
  double Outside(double e, double n) const {
    const double hand = SignedOutlineArea() > 0 ? 1 : -1;
    double outside = -HUGE_VAL;
    for (size_t k = 0; k < outline.size(); ++k) {
      const Enz &a = points[outline[k]], &b = points[outline[(k + 1) % outline.size()]];
      const double length = std::hypot(b.e - a.e, b.n - a.n);
      outside = std::max(outside, -hand * ((b.e - a.e) * (n - a.n) - (b.n - a.n) * (e - a.e)) / length);
    }
    return outside;
  }
};

// Expects the TIN to be a sound mesh within the form's outline: every triangle turned
// anticlockwise, no side run twice the same way, every point inside the outline (to 1e-6 m), the
// triangles' areas summing to no more than the outline holds (to 1e-6 m2). Their area.
double ExpectSoundWithinTheOutline(const CGeoTIN &tin, const ThinHoleForm &form) {
  const Enz &o = form.points[form.outline[0]];
  double area = 0;
  int turned = 0;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    const geotin_Point *c[3] = {tin.NthPoint(tri.vertex[0]), tin.NthPoint(tri.vertex[1]), tin.NthPoint(tri.vertex[2])};
    const double twice = (c[1]->easting - c[0]->easting) * (c[2]->northing - o.n - (c[0]->northing - o.n)) -
                         (c[1]->northing - c[0]->northing) * (c[2]->easting - o.e - (c[0]->easting - o.e));
    turned += !(twice > 0);
    area += std::fabs(twice) / 2;
  }
  EXPECT_EQ(turned, 0) << "triangles turned the other way";
  EXPECT_EQ(SidesRunTwice(tin), 0);
  int outside = 0;
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) {
    outside += !(form.Outside(tin.NthPoint(i)->easting, tin.NthPoint(i)->northing) <= 1e-6);
    EXPECT_TRUE(std::isfinite(tin.NthPoint(i)->elevation)) << "point " << i;
  }
  EXPECT_EQ(outside, 0) << "points outside the outline";
  EXPECT_LE(area, form.OutlineArea() + 1e-6);
  return area;
}

// The smallest angle of the TIN's triangles, in degrees.
double SmallestAngle(const CGeoTIN &tin) {
  double smallest = 180;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    for (int k = 0; k < 3; ++k) {
      const geotin_Point &a = *tin.NthPoint(tri.vertex[k]), &b = *tin.NthPoint(tri.vertex[(k + 1) % 3]),
                         &c = *tin.NthPoint(tri.vertex[(k + 2) % 3]);
      const double ue = b.easting - a.easting, un = b.northing - a.northing, ve = c.easting - a.easting,
                   vn = c.northing - a.northing;
      smallest = std::min(smallest, std::fabs(std::atan2(ue * vn - un * ve, ue * ve + un * vn)) / kDegree);
    }
  }
  return smallest;
}

// The form triangulated with the flags, angle and area bound; the result, the debug output in
// `text`. Error 6 leaves the TIN as it was.
int TriangulateForm(CGeoTIN &tin, const ThinHoleForm &form, uint16_t flags, double degrees, double area,
                    std::string &text) {
  form.Build(tin);
  text.clear();
  const platform::DebugSink previous =
      platform::SetDebugSink([&](const std::u16string &line) { text += platform::Utf16ToUtf8(line); });
  geotin_Error error = geotin_ErrorNone;
  const int result = tin.Triangulate(flags, degrees * kDegree, area, &error);
  platform::SetDebugSink(previous);
  if (!result) {
    EXPECT_EQ(error, geotin_ErrorPrecision) << text;
    EXPECT_EQ(tin.NumberOfPoints(), form.points.size());
    EXPECT_EQ(tin.NumberOfTriangles(), 0u);
  }
  return result;
}

// A square outline of 8 points turned 45 degrees at N 6,400,000 E 150,000, 60 m across, with a
// hole ring 0.2 to 0.6 mm wide and 16 m long inside it.
const ThinHoleForm kTurnedSquareWithAThinHole{
    {{150000, 6400000, 100},
     {150021.20172493681, 6400020.6243561767, 100.21646113995381},
     {150042.40344987359, 6400041.2487123534, 100.445279367607},
     {150063.02780605052, 6400020.0469874172, 99.208028864711494},
     {150083.65216222746, 6399998.84526248, 98.380807395445103},
     {150062.45043729065, 6399978.2209063033, 97.974014026694348},
     {150041.24871235387, 6399957.5965501266, 97.932615893256937},
     {150020.62435617694, 6399978.7982750628, 98.972872257309135},
     {150026.31283356607, 6400007.1189883817, 99.908118770356708},
     {150040.03951450036, 6400016.162176298, 99.760021524601598},
     {150040.03965299943, 6400016.1619999101, 99.760027573271415},
     {150026.31252166315, 6400007.118515267, 99.908108216459354}},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {{8, 9, 10, 11}},
    {}};

} // namespace

// Quality meshes over the hull of a turned square at national grid coordinates with a hole ring
// 0.2 to 0.6 mm wide: the hole's seed empties the run bounded by the hull's sides (the generator
// joined the hole to the surface round it), which was made again over the generator's own hull;
// that run folded a triangle over 712 m2 of others (4,923.4 m2 of triangles in an outline of
// 3,499.5), with points up to 24 m outside the outline, and succeeded. Each is a sound mesh of
// the outline, the hole left out and named, or error 6; never a triangle turned or a point
// outside.
TEST(TINRefinement, QualityMeshesBesideAThinHoleThatItsSeedWouldEmptyAreSound) {
  struct Case {
    uint16_t flags;
    double degrees, area;
  };
  for (const Case &c : {Case{0x13, 20, 0}, Case{0x13, 30, 0}, Case{0x53, 20, 0}, Case{0x53, 30, 0}, Case{0x93, 20, 0},
                        Case{0x93, 30, 0}, Case{0x17, 20, 0}, Case{0x17, 30, 0}, Case{0x33, 20, 20}}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << ", " << c.degrees << " degrees");
    CGeoTIN tin;
    std::string text;
    if (!TriangulateForm(tin, kTurnedSquareWithAThinHole, c.flags, c.degrees, c.area, text)) continue;
    EXPECT_NEAR(ExpectSoundWithinTheOutline(tin, kTurnedSquareWithAThinHole), kTurnedSquareWithAThinHole.OutlineArea(),
                1e-6);
    EXPECT_GT(tin.NumberOfPoints(), kTurnedSquareWithAThinHole.points.size());
    EXPECT_NE(text.find("Hole 1 (seed"), std::string::npos) << text;
    EXPECT_NE(text.find("joined it to the surface round it"), std::string::npos) << text;
  }
}

// A 12.5 m square outline of 12 points at national grid coordinates with a hole ring 0.7 to 0.9
// mm wide and 2 m long, which the generator joins to the surface round it: made again over the
// generator's own hull with the hole's seed, each of these runs came to the most points it may add
// (error 6, "added 12410 points to the 16 given" under 0x1E); each meshes, meeting the angle
// asked, the hole left out and named.
TEST(TINRefinement, QualityMeshesBesideAThinHoleJoinedToTheSurfaceMeetTheirAngle) {
  const ThinHoleForm form{{{150000, 6400000, 100},
                           {150004.09804963658, 6400001.4666504767, 100.10739021792035},
                           {150008.19609927316, 6400002.9333009534, 99.89772948845193},
                           {150012.29414890974, 6400004.39995143, 99.510336648842255},
                           {150013.76079938633, 6400000.3019017931, 99.692003804854764},
                           {150015.22744986293, 6399996.2038521562, 100.03354647293088},
                           {150016.69410033949, 6399992.1058025202, 99.771783373230164},
                           {150012.59605070291, 6399990.6391520435, 99.600176949088436},
                           {150008.49800106633, 6399989.1725015668, 99.498378072606613},
                           {150004.39995142975, 6399987.7058510901, 99.708783611796079},
                           {150002.93330095315, 6399991.8039007271, 99.432729857574884},
                           {150001.46665047659, 6399995.9019503631, 99.396703368203049},
                           {150005.51248939906, 6399998.5545145404, 99.751557220481999},
                           {150007.48234307239, 6399999.161986921, 99.815976227076632},
                           {150007.48300611231, 6399999.161947675, 99.815977814796781},
                           {150005.51172688752, 6399998.5540356757, 99.751500087351957}},
                          {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                          {{12, 13, 14, 15}},
                          {}};
  struct Case {
    uint16_t flags;
    double degrees, area;
  };
  for (const Case &c : {Case{0x1E, 20, 0}, Case{0x5E, 28.8, 0}, Case{0x7E, 28.8, 1.375}, Case{0x3E, 28.8, 5}}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << ", " << c.degrees << " degrees");
    CGeoTIN tin;
    std::string text;
    ASSERT_EQ(TriangulateForm(tin, form, c.flags, c.degrees, c.area, text), 1) << text;
    EXPECT_NEAR(ExpectSoundWithinTheOutline(tin, form), form.OutlineArea(), 1e-6);
    EXPECT_GE(SmallestAngle(tin), c.degrees - 1e-6);
    EXPECT_GT(tin.NumberOfPoints(), 80u);
    EXPECT_NE(text.find("Hole 1 (seed"), std::string::npos) << text;
  }
}

// Two runs beside thin holes at national grid coordinates that came to a bound on the generator's
// work made again over its own hull with the hole's seed, and were then made once more without
// splitting segments: they succeeded with triangles below the angle asked (71 points and 25 such
// triangles; 131 and 42). Each meets the angle, as the run with splitting does: a 26.7 m square
// with a hole ring 0.37 mm wide and 9 m long (0x1E, 22.445 degrees), a 44 m square at E 24.5e6
// with a hole ring 0.13 mm wide and 12 m long and a point beside it (0x5E, 27.439 degrees).
TEST(TINRefinement, ARunBesideAThinHoleMeetsTheAngleOfTheRunWithSplitting) {
  const ThinHoleForm forms[] = {
      {{{150000, 6400000, 100.76260845718477},
        {150012.81406599216, 6399996.2900213683, 99.920360103543928},
        {150025.6281319843, 6399992.5800427357, 98.727744235317857},
        {150029.33811061629, 6400005.3941087276, 100.63668884189741},
        {150033.04808924827, 6400018.2081747204, 99.874147489553778},
        {150020.23402325614, 6400021.918153353, 100.83679802024025},
        {150007.41995726398, 6400025.6281319847, 99.448750383226127},
        {150003.70997863199, 6400012.8140659919, 100.66370250193413},
        {150017.06135146777, 6400010.6414561328, 100.03533142204816},
        {150025.70149061215, 6400008.1826195251, 98.132505667800288},
        {150025.70159318339, 6400008.1829799516, 98.720871470175794},
        {150017.06145403901, 6400010.6418165592, 98.844729214800196}},
       {0, 1, 2, 3, 4, 5, 6, 7},
       {{8, 9, 10, 11}},
       {}},
      {{{24500000, 7000000, 99.232413507006797},
        {24500019.39397759, 7000004.3928028457, 99.903782037129403},
        {24500038.787955176, 7000008.7856056914, 99.210238629760454},
        {24500034.39515233, 7000028.1795832794, 100.33565077716214},
        {24500030.002349485, 7000047.5735608675, 100.36453227576497},
        {24500010.608371899, 7000043.1807580218, 98.876762504332461},
        {24499991.214394309, 7000038.7879551761, 99.115412970667322},
        {24499995.607197154, 7000019.393977588, 99.886432717840663},
        {24500011.407605868, 7000025.904376152, 98.471209901346967},
        {24500015.065631576, 7000014.0008773366, 100.09109579296077},
        {24500015.06575634, 7000014.0009156773, 99.144283258942139},
        {24500011.407730632, 7000025.9044144936, 99.773187424271015},
        {24500012.166785184, 7000023.4339683829, 98.41859929769366}},
       {0, 1, 2, 3, 4, 5, 6, 7},
       {{8, 9, 10, 11}},
       {}},
  };
  const std::pair<uint16_t, double> runs[] = {{0x1E, 22.445}, {0x5E, 27.439}};
  for (size_t f = 0; f < std::size(forms); ++f) {
    SCOPED_TRACE(::testing::Message() << "form " << f);
    CGeoTIN tin;
    std::string text;
    ASSERT_EQ(TriangulateForm(tin, forms[f], runs[f].first, runs[f].second, 0, text), 1) << text;
    ExpectSoundWithinTheOutline(tin, forms[f]);
    EXPECT_GE(SmallestAngle(tin), runs[f].second - 1e-6);
  }
}

// A 25.5 m outline of 12 points at N 7.0e6 E 24.5e6, two points 2.1 mm apart inside it and a
// hole's seed without a ring, which the generator joins to the surface round it (0xD6, 33.866
// degrees). Made again over the generator's own hull, the refinement put a point on the outline's
// side between its points 8 and 9 and gave it the height 99.1985 of a sliver of the hull there,
// where the side and the plain triangulation give 99.0430. Every added point takes the plain
// triangulation's height; one on a side of the outline, that side's.
TEST(TINRefinement, PointsAddedBesideAHoleSeedWithoutARingTakeThePlainSurfacesHeights) {
  const ThinHoleForm form{{{24500000, 7000000, 100},
                           {24500007.654708512, 7000003.6798464116, 99.975091479391963},
                           {24500015.309417021, 7000007.3596928231, 99.513969846589518},
                           {24500022.964125533, 7000011.0395392347, 99.882009452805306},
                           {24500026.643971946, 7000003.3848307235, 99.814278807479624},
                           {24500030.323818356, 6999995.7301222123, 98.797665668718253},
                           {24500034.003664769, 6999988.0754137011, 99.145607908372654},
                           {24500026.348956257, 6999984.3955672896, 99.269252064432962},
                           {24500018.694247745, 6999980.715720878, 98.850134451173162},
                           {24500011.039539237, 6999977.0358744664, 99.259714294172795},
                           {24500007.359692823, 6999984.6905829776, 99.442519732454912},
                           {24500003.679846413, 6999992.3452914888, 99.41952675093394},
                           {24500018.272451263, 7000001.2670974322, 99.510915233856608},
                           {24500018.273161262, 7000001.2651132382, 99.511095266186132}},
                          {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                          {},
                          {{24500013.197513647, 6999999.4253434781}}};
  CGeoTIN plain, refined;
  std::string text;
  ASSERT_EQ(TriangulateForm(plain, form, 0xC2, 0, 0, text), 1);
  ASSERT_EQ(TriangulateForm(refined, form, 0xD6, 33.866, 0, text), 1) << text;
  EXPECT_NE(text.find("joined it to the surface round it"), std::string::npos) << text;
  ExpectSoundWithinTheOutline(refined, form);
  const uint32_t given = static_cast<uint32_t>(form.points.size());
  ASSERT_GT(refined.NumberOfPoints(), given);
  for (uint32_t i = given; i < refined.NumberOfPoints(); ++i) {
    const geotin_Point &p = *refined.NthPoint(i);
    SCOPED_TRACE(::testing::Message() << "added point " << i << " at E " << p.easting << " N " << p.northing);
    double slope = 0;
    const double surface = SurfaceAt(plain, p.easting, p.northing, &slope);
    EXPECT_NEAR(p.elevation, surface, 1e-6 + slope * 1e-14 * std::max(std::fabs(p.easting), std::fabs(p.northing)));
    for (size_t k = 0; k < form.outline.size(); ++k) {
      const Enz &a = form.points[form.outline[k]], &b = form.points[form.outline[(k + 1) % form.outline.size()]];
      const double de = b.e - a.e, dn = b.n - a.n, length2 = de * de + dn * dn;
      const double along = ((p.easting - a.e) * de + (p.northing - a.n) * dn) / length2;
      const double off = ((p.northing - a.n) * de - (p.easting - a.e) * dn) / std::sqrt(length2);
      if (std::fabs(off) < 1e-6 && along > 0 && along < 1) {
        EXPECT_NEAR(p.elevation, a.z + along * (b.z - a.z), 1e-6);
      }
    }
  }
}

// At length: random hosts' outlines with thin holes, quality meshes over the hull and within the
// outline. Squares 10 to 60 m across turned at random, at national grid coordinates and at E
// 24.5e6, of 4, 8 or 12 points (the sides' points in line within rounding); one or two holes
// inside, each a ring 0.1 to 5 mm wide and 0.5 to 16 m long (some with a point of the surface
// within its width of a side) or, one in four, a seed without a ring beside two points 0.6 to 3 mm
// apart; quality meshes of 20 to 34 degrees under switches over the hull and not, with points
// added on the boundary and not, some with an area bound. Each is a sound mesh of the outline
// or error 6, the TIN as it was. (Before, 27 of these 300 runs folded triangles or put points
// outside the outline.)
TEST(TINRefinement, RandomQualityMeshesBesideThinHolesAreSoundOrError6) {
  std::mt19937_64 random(100);
  std::uniform_real_distribution<double> unit(0, 1);
  const uint16_t switches[] = {0x13, 0x53, 0x93, 0x17, 0x33, 0x1E, 0x5E, 0x7E, 0x3E, 0xD6, 0x1C,
                               0x11, 0x51, 0x91, 0xD1, 0x55, 0x59, 0xD3, 0x16, 0x73, 0x1F, 0x5D};
  int meshed = 0;
  for (int run = 0; run < 300 && !HasFailure(); ++run) {
    const double east = run % 2 ? 24500000 : 150000, north = run % 2 ? 7000000 : 6400000;
    const double size = 10 + 50 * unit(random), turn = 2 * geo_pi * unit(random);
    const int perSide = 1 + static_cast<int>(random() % 3);
    const auto at = [&](double u, double v) {
      return Enz{east + std::cos(turn) * u - std::sin(turn) * v, north + std::sin(turn) * u + std::cos(turn) * v,
                 99 + 3 * unit(random)};
    };
    ThinHoleForm form;
    const double corners[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < perSide; ++j) {
        const double t = static_cast<double>(j) / perSide;
        const double *a = corners[k], *b = corners[(k + 1) % 4];
        form.outline.push_back(static_cast<uint32_t>(form.points.size()));
        form.points.push_back(at(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])));
      }
    for (int h = 0, holes = 1 + static_cast<int>(random() % 4 == 0); h < holes; ++h) {
      const double u0 = size * (0.4 + 0.2 * unit(random)), v0 = size * (0.4 + 0.2 * unit(random));
      const double length = std::min(0.5 + 15.5 * unit(random), 0.35 * size), angle = 2 * geo_pi * unit(random);
      const double width = 0.0001 * std::pow(50.0, unit(random)), other = unit(random) < 0.5 ? width : width * (0.5 + unit(random));
      const auto along = [&](double s, double t) {
        return at(u0 + std::cos(angle) * s - std::sin(angle) * t, v0 + std::sin(angle) * s + std::cos(angle) * t);
      };
      if (unit(random) < 0.75) {
        const uint32_t first = static_cast<uint32_t>(form.points.size());
        for (const auto &[s, t] : {std::pair{0.0, 0.0}, {length, 0.0}, {length, other}, {0.0, width}})
          form.points.push_back(along(s, t));
        form.holes.push_back({first, first + 1, first + 2, first + 3});
        if (unit(random) < 0.3) form.points.push_back(along(length * (0.1 + 0.8 * unit(random)), width * (2 * unit(random) - 1)));
      } else {
        const double s = length * (0.2 + 0.6 * unit(random));
        form.points.push_back(along(s, 0));
        form.points.push_back(along(s + 0.002 * (0.3 + 1.2 * unit(random)), width));
        const Enz seed = along(length * unit(random), unit(random) - 0.5);
        form.seeds.emplace_back(seed.e, seed.n);
      }
    }
    const uint16_t flags = switches[random() % std::size(switches)];
    const double degrees = 20 + 14 * unit(random), area = flags & 0x20 ? 1 + 19 * unit(random) : 0;
    SCOPED_TRACE(::testing::Message() << "run " << run << ", flags 0x" << std::hex << flags << std::dec << ", "
                                      << degrees << " degrees");
    CGeoTIN tin, plain;
    std::string text;
    if (!TriangulateForm(tin, form, flags, degrees, area, text)) continue;
    ++meshed;
    const double kept = ExpectSoundWithinTheOutline(tin, form);
    // The surface that the plain triangulation of the same input keeps, to the constraint set's
    // reach (two separations, 2e-10 of the largest coordinate) along the rings.
    ASSERT_EQ(TriangulateForm(plain, form, flags & (0x2 | 0x40 | 0x80), 0, 0, text), 1) << text;
    double rings = 0;
    std::vector<std::vector<uint32_t>> all = form.holes;
    all.push_back(form.outline);
    for (const std::vector<uint32_t> &ring : all)
      for (size_t k = 0; k < ring.size(); ++k) {
        const Enz &a = form.points[ring[k]], &b = form.points[ring[(k + 1) % ring.size()]];
        rings += std::hypot(b.e - a.e, b.n - a.n);
      }
    EXPECT_NEAR(kept, ExpectSoundWithinTheOutline(plain, form), 2.01e-10 * std::max(east, north) * rings);
  }
  EXPECT_GT(meshed, 270);
}

// Points of the hull a few units in the last place apart, or in line within rounding, leave
// slivers along the hull in the input's own triangulation; added points on the hull there took a
// sliver's plane, any height between its corners': four points, two of them two units in the last
// place apart at a corner (0x5B, 31.594 degrees: 12 added points more than 1 mm off the plain
// triangulation's surface, one 0.65 m on the side from point 0 to point 1), and three points of one
// side in line within rounding, the middle one 0.5 m below the line through the others (0.07 m;
// then the chord from point 1 to point 2 across the slivers, 0.25 m). Every added point takes the
// height of the plain triangles with area that hold it or have it on a side (the one at N -5.727
// E 43.534 that of the side from point 0 to point 2, 98.6472 m).
TEST(TINRefinement, AddedPointsOnTheHullBesideSliversTakeTheHullsHeights) {
  const std::vector<Enz> corner = {{59.954674498634859, 6.874877991864798, 99.376942126512233},
                                   {58.045547290918641, -7.6365088308648623, 98.393593079805527},
                                   {58.045547290918641, -7.6365088308648641, 98.393593079805527},
                                   {39.195589083913241, 14.143287709970451, 99.633759030327454}};
  const std::vector<Enz> row = {{29.022773645459321, -3.8182544154324312, 98.900724430251316},
                                {14.51138682272966, -1.9091272077162156, 99.915743648489624},
                                {58.045547290918641, -7.6365088308648641, 98.393593079805527},
                                {43.936052998185218, 30.062176010745187, 99.864422705277619}};
  const std::pair<uint16_t, double> runs[] = {{0x5B, 31.594217594502123}, {0x1B, 30}, {0x1B, 32}, {0x1B, 34}};
  for (const std::vector<Enz> *form : {&corner, &row})
    for (const auto &[flags, degrees] : runs) {
      SCOPED_TRACE(::testing::Message() << (form == &corner ? "corner" : "row") << ", flags 0x" << std::hex << flags
                                        << std::dec << ", " << degrees << " degrees");
      CGeoTIN plain, refined;
      Fill(plain, *form);
      Fill(refined, *form);
      geotin_Error error = geotin_ErrorNone;
      ASSERT_EQ(plain.Triangulate(0x42, 0, 0, &error), 1);
      ASSERT_EQ(refined.Triangulate(flags, degrees * kDegree, 0, &error), 1) << "error " << error;
      EXPECT_GT(refined.NumberOfPoints(), form->size());
      EXPECT_LE(AddedHeightsOffThePlainSurface(refined, static_cast<uint32_t>(form->size()), plain), 1e-3);
    }
}

// At length: jittered grids of 5 by 5 to 12 by 12 points turned at random, near the origin, at
// national grid coordinates and at E 24.5e6, the rows along the edges straight (in line within
// rounding), with up to three break lines along rows, heights 100 to 103 m; quality meshes of 26
// to 34 degrees over the hull. Every added point takes the plain triangulation's height. (Before,
// 16 of these 200 runs put added points 0.07 to 6.8 m off it.)
TEST(TINRefinement, QualityMeshesOfJitteredGridsWithStraightEdgesTakeThePlainHeights) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  const uint16_t switches[] = {0x13, 0x53, 0x5B, 0x1B, 0x57};
  int refined = 0;
  for (int run = 0; run < 200 && !HasFailure(); ++run) {
    const double east = run % 3 == 0 ? 150000 : run % 3 == 1 ? 24500000 : 0;
    const double north = run % 3 == 0 ? 6400000 : run % 3 == 1 ? 7000000 : 0;
    const int n = 5 + static_cast<int>(random() % 8);
    const double spacing = 1 + 4 * unit(random), turn = 2 * geo_pi * unit(random), jitter = 0.3 + 0.6 * unit(random);
    std::vector<Enz> points;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double u = i * spacing, v = j * spacing;
        if (i > 0 && j > 0 && i < n - 1 && j < n - 1) {
          u += jitter * spacing * (unit(random) - 0.5);
          v += jitter * spacing * (unit(random) - 0.5);
        }
        points.push_back({east + std::cos(turn) * u - std::sin(turn) * v, north + std::sin(turn) * u + std::cos(turn) * v,
                          100 + 3 * unit(random)});
      }
    std::vector<std::vector<geo_nee>> lines(random() % 4);
    for (std::vector<geo_nee> &line : lines) {
      const int along = static_cast<int>(random() % static_cast<unsigned>(n));
      const bool across = random() % 2;
      for (int k = 0; k < n; ++k) {
        const Enz &q = points[static_cast<size_t>(across ? k * n + along : along * n + k)];
        line.push_back(geo_nee{q.n, q.e, q.z});
      }
    }
    const uint16_t flags = switches[random() % std::size(switches)];
    const double degrees = 26 + 8 * unit(random);
    SCOPED_TRACE(::testing::Message() << "run " << run << ", flags 0x" << std::hex << flags << std::dec << ", "
                                      << degrees << " degrees");
    CGeoTIN plain, tin;
    for (CGeoTIN *t : {&plain, &tin}) {
      Fill(*t, points);
      for (const std::vector<geo_nee> &line : lines) ASSERT_EQ(t->AddBreakLine(static_cast<uint32_t>(line.size()), line.data()), 1);
    }
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(plain.Triangulate(0x42, 0, 0, &error), 1);
    ASSERT_EQ(tin.Triangulate(flags, degrees * kDegree, 0, &error), 1) << "error " << error;
    refined += tin.NumberOfPoints() > points.size();
    EXPECT_LE(AddedHeightsOffThePlainSurface(tin, static_cast<uint32_t>(points.size()), plain), 1e-3);
  }
  EXPECT_GT(refined, 150);
}

namespace {

// Sixteen points near the origin, a hole ring over three points of the hull (its side along the
// hull runs through a third point), a hole's seed exactly on a point of the hull and region seeds,
// one on a point.
void BuildHoleOnTheHull(CGeoTIN &tin) {
  Fill(tin, {{0, 0, 100},
             {29.639660425571897, 2.8891268079039043, 99.851194185882449},
             {59.279320851143794, 5.7782536158078086, 99.361772802200107},
             {62.1684476590477, -23.861406809764087, 97.660314953489504},
             {65.057574466951607, -53.501067235335988, 97.245312943248123},
             {35.417914041379703, -56.390194043239887, 97.925616062147114},
             {5.7782536158078086, -59.279320851143794, 98.282540797053102},
             {2.8891268079039043, -29.639660425571897, 98.840257241505483},
             {21.989893705591498, -12.565045241140838, 99.09241255324217},
             {43.320915939210707, -15.379429474231582, 98.311743595044106},
             {7.3182794037066561, -28.918363048371827, 98.949666406714456},
             {9.4440812293387495, -14.35775147641754, 99.236694343718682},
             {19.635755772253479, -34.349622755439022, 98.304318034696905},
             {9.5513096078944528, -47.566223983084186, 98.547014948812659},
             {29.360417312762678, -37.289134993892297, 98.744108690620791},
             {56.686649319784365, -26.471188300063439, 97.905199778626425}});
  uint32_t ring[] = {6, 4, 15};
  ASSERT_EQ(tin.CreateHole(3, ring), 1);
  CGeoPoint seed(2.8891268079039043, 29.639660425571897, 0), first(-14.357752795821188, 9.4440802600192697, 0),
      second(-53.501067235335988, 65.057574466951607, 0);
  ASSERT_EQ(tin.CreateHole(seed), 1);
  ASSERT_EQ(tin.CreateRegion(first), 1);
  ASSERT_EQ(tin.CreateRegion(second), 1);
}

// Ten points at N 7e6 E 24.5e6, a hole ring 0.8 mm wide and a hole ring over two points of the
// hull, and a region's seed on a point of the hull.
void BuildHullItsSidesCannotBound(CGeoTIN &tin) {
  Fill(tin, {{24500000, 7000000, 100},
             {24500013.293466207, 7000011.2932165544, 100.1809269041475},
             {24500019.940199308, 7000016.9398248317, 100.41834610973278},
             {24500034.05672, 7000000.3229920743, 99.370336912377255},
             {24500016.939824831, 6999980.059800691, 98.919177954188513},
             {24500017.660978965, 7000012.6216224525, 100.30334792212342},
             {24500013.711547282, 7000003.4247567998, 99.434191392440027},
             {24500016.305849243, 7000004.9103593463, 99.327131056919413},
             {24500016.306766175, 7000004.9107405404, 99.327129514852857},
             {24500013.710854705, 7000003.4242163217, 99.43425070185539}});
  uint32_t thin[] = {6, 7, 8, 9}, wide[] = {0, 2, 3, 5};
  ASSERT_EQ(tin.CreateHole(4, thin), 1);
  ASSERT_EQ(tin.CreateHole(4, wide), 1);
  CGeoPoint seed(6999980.059800691, 24500016.939824831, 0);
  ASSERT_EQ(tin.CreateRegion(seed), 1);
}

// The plan area of a TIN's triangles.
double PlanArea(const CGeoTIN &tin) {
  double sum = 0;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    sum += std::fabs(geo_triangle_area(At(tin, tri.vertex[0]), At(tin, tri.vertex[1]), At(tin, tri.vertex[2])));
  }
  return sum;
}

// Triangulates with the flags, angle (degrees) and area bound, the debug output in `text`.
int TriangulateTelling(CGeoTIN &tin, uint16_t flags, double degrees, double area, std::string &text,
                       geotin_Error &error) {
  text.clear();
  const platform::DebugSink previous =
      platform::SetDebugSink([&](const std::u16string &line) { text += platform::Utf16ToUtf8(line); });
  const int result = tin.Triangulate(flags, degrees * kDegree, area, &error);
  platform::SetDebugSink(previous);
  return result;
}

} // namespace

// BuildHoleOnTheHull triangulated over the hull without refinement (0x42): the seed on the hull is
// left out (the generator joins that "hole" to the surface round it) and the TIN covers the hull
// less the ring, 2,722.085 m2. Its quality meshes judged the seeds by a run bounded by the hull's
// sides, which the seed on the hull had emptied but for the ring: they left the ring's hole out
// instead, and kept the ring's 825.341 m2 in 2 triangles. Each keeps the plain triangulation's
// surface.
TEST(TINRefinement, QualityMeshesOverTheHullKeepThePlainTriangulationsHoles) {
  CGeoTIN plain;
  BuildHoleOnTheHull(plain);
  std::string text;
  geotin_Error error = geotin_ErrorNone;
  ASSERT_EQ(TriangulateTelling(plain, 0x42, 0, 0, text, error), 1);
  EXPECT_NEAR(PlanArea(plain), 2722.085, 1e-3);
  const std::pair<uint16_t, double> runs[] = {{0x53, 22.104194288938878}, {0x13, 20}, {0x93, 10.5}, {0x5B, 25}};
  for (const auto &[flags, degrees] : runs) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags << std::dec << ", " << degrees << " degrees");
    CGeoTIN tin;
    BuildHoleOnTheHull(tin);
    ASSERT_EQ(TriangulateTelling(tin, flags, degrees, 0, text, error), 1) << "error " << error << ": " << text;
    EXPECT_NEAR(PlanArea(tin), PlanArea(plain), 1e-6);
    EXPECT_NE(text.find("Hole 2 (seed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hole 1 (seed"), std::string::npos) << text;
  }
}

// BuildHullItsSidesCannotBound triangulated without refinement (0x42): the thin hole is joined to
// the surface and named, and the TIN covers 554.358 m2. Bounded by the hull's sides, the input
// kept 3 of its 14 triangles (the constraint set could not run the sides through the points),
// which the other hole's seed emptied; it was not taken for lost to the sides (it kept some
// triangle), and every quality mesh gave error 1. Each is made over the generator's own hull and
// keeps the 554.358 m2.
TEST(TINRefinement, QualityMeshesOverAHullItsSidesCannotBoundAreMade) {
  struct Case {
    uint16_t flags;
    double degrees, area;
  };
  for (const Case &c : {Case{0x42, 0, 0}, Case{0x13, 20, 0}, Case{0x13, 29.438, 0}, Case{0x33, 20, 3.047},
                        Case{0x53, 20, 0}, Case{0x93, 20, 0}, Case{0xB3, 20, 3.047}, Case{0x17, 20, 0},
                        Case{0x1B, 20, 0}, Case{0x5E, 20, 0}}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << ", " << c.degrees << " degrees");
    CGeoTIN tin;
    BuildHullItsSidesCannotBound(tin);
    std::string text;
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(TriangulateTelling(tin, c.flags, c.degrees, c.area, text, error), 1) << "error " << error << ": " << text;
    EXPECT_NEAR(PlanArea(tin), 554.35796, 1e-5);
    EXPECT_NE(text.find("Hole 1 (seed"), std::string::npos) << text;
    if (c.flags != 0x42) {
      EXPECT_GT(tin.NumberOfPoints(), 80u);
    }
  }
}

// Both forms refined with each allocation failing in turn, and with all from it on: the mesh made
// with memory enough, or error 4 (the judging of the holes' seeds, the copy of the input's run and
// the run bounded by the hull's sides take memory too).
TEST(TINRefinement, WhereMemoryRunsOutAQualityMeshWithHolesIsWholeOrError4) {
  memlimit::OneThread oneThread;
  using Build = void (*)(CGeoTIN &);
  const std::pair<Build, uint16_t> forms[] = {{BuildHoleOnTheHull, 0x53}, {BuildHullItsSidesCannotBound, 0x13}};
  for (const auto &form : forms) {
    const uint16_t flags = form.second;
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags);
    ExpectWholeOrError4WhereMemoryRunsOut(form.first, [flags](CGeoTIN &tin, geotin_Error &error) {
      return tin.Triangulate(flags, 20 * kDegree, 0, &error);
    });
  }
}

// Heights near the largest double: an added point's height, worked out between them, overflowed
// to infinity (a quality mesh took it as a success). A quality mesh gives every added point a
// finite height within its corners'.
TEST(TINRefinement, HeightsNearTheLargestDoubleStayFinite) {
  const std::vector<Enz> points = {{0, 0, DBL_MAX}, {10, 0, DBL_MAX}, {10, 10, -DBL_MAX}, {0, 10, DBL_MAX}, {5, 0.5, DBL_MAX}};
  for (const uint16_t flags : {0x33, 0x3B, 0x73}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags);
    CGeoTIN tin;
    Fill(tin, points);
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(tin.Triangulate(flags, 33 * kDegree, 0.5, &error), 1) << "error " << error;
    ASSERT_GT(tin.NumberOfPoints(), points.size());
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) EXPECT_LE(std::fabs(tin.NthPoint(i)->elevation), DBL_MAX) << i;
  }
}

namespace {

// The largest distance of a refined TIN's faces from the plain triangulation's surface: each
// face's plane at its centroid (its corners' mean height) by OffThePlainSurface.
double FacesOffThePlainSurface(const CGeoTIN &refined, const CGeoTIN &plain) {
  double worst = 0;
  for (uint32_t t = 0; t < refined.NumberOfTriangles(); ++t) {
    double e = 0, n = 0, z = 0;
    for (const uint32_t v : refined.NthTriangle(t)->vertex) {
      e += refined.NthPoint(v)->easting / 3;
      n += refined.NthPoint(v)->northing / 3;
      z += refined.NthPoint(v)->elevation / 3;
    }
    worst = std::max(worst, OffThePlainSurface(plain, e, n, z));
  }
  return worst;
}

// Six points (N, E): A (23690, 314700), B (23690 + `offset`, 314750), C (23690, 314800) along
// one side, D (23720, 314700), E (23720, 314800) and F (23705, 314750).
std::vector<Enz> SixPointsWithAStraightEdge(double offset) {
  return {{314700, 23690, 20.4},  {314750, 23690 + offset, 18.288}, {314800, 23690, 20.6},
          {314700, 23720, 18.288}, {314800, 23720, 18.288},          {314750, 23705, 18.288}};
}

} // namespace

// Points of a boundary in line within a rounding (a straight edge, as real exports have them)
// leave slivers between the chord from the first to the last and the points between; points
// added on the edge took the chord's height, passing over the points in line: with B 1e-11 m
// inside the chord A-C, the two added at E 314725 and E 314775 took 20.45 and 20.55 m, where the
// triangles with area whose sides run through B give 19.344 and 19.444, and refined faces stood
// up to 0.369 m off the plain surface at their centroids. Every added point takes the height of
// the plain triangles with area, B inside, on or outside the chord, and no face stands farther
// off than the refinement that took the triangles' planes made them (0.1927 m). The same for
// three points of a hull side in line, the middle one 0.5 m below the others: 98.6472 m, the side
// of the triangle (2, 3, 0), where the chord gave 98.9010.
TEST(TINRefinement, AddedPointsOnAStraightEdgeTakeThePlainTrianglesWithArea) {
  const std::pair<uint16_t, double> runs[] = {{0x1E, 20}, {0x1E, 25}, {0x1E, 30}, {0x5E, 20}, {0x1B, 20}};
  for (const double offset : {1e-11, 0.0, -1e-11})
    for (const auto &[flags, degrees] : runs) {
      SCOPED_TRACE(::testing::Message() << "B " << offset << " m off the chord, flags 0x" << std::hex << flags
                                        << std::dec << ", " << degrees << " degrees");
      const std::vector<Enz> points = SixPointsWithAStraightEdge(offset);
      CGeoTIN plain, refined;
      Fill(plain, points);
      Fill(refined, points);
      geotin_Error error = geotin_ErrorNone;
      ASSERT_EQ(plain.Triangulate(0x42, 0, 0, &error), 1);
      ASSERT_EQ(refined.Triangulate(flags, degrees * kDegree, 0, &error), 1) << "error " << error;
      EXPECT_LE(AddedHeightsOffThePlainSurface(refined, 6, plain), 1e-3);
      EXPECT_LE(FacesOffThePlainSurface(refined, plain), 0.1928);
      int onTheEdge = 0;
      for (uint32_t i = 6; i < refined.NumberOfPoints(); ++i) {
        const geotin_Point &p = *refined.NthPoint(i);
        if (std::fabs(p.northing - 23690) > 1e-6) continue;
        ++onTheEdge;
        EXPECT_NEAR(p.elevation, p.easting < 314750 ? 20.4 + (p.easting - 314700) / 50 * (18.288 - 20.4)
                                                    : 18.288 + (p.easting - 314750) / 50 * (20.6 - 18.288),
                    1e-6)
            << "E " << p.easting;
      }
      EXPECT_EQ(onTheEdge, 2);
    }
}

// At length: straight edges of 20 points in line within 1e-11 m (each inside, on or outside the
// line through the ends, at random) with heights varying by metres along them, beside jittered
// grids turned at random, near the origin, at national grid coordinates in metres and in US
// survey feet; quality meshes of 20 to 33 degrees over the hull. Every added point takes the
// height of the plain triangles with area.
TEST(TINRefinement, QualityMeshesBesideStraightEdgesOfPointsInLineTakeThePlainTrianglesWithArea) {
  std::mt19937_64 random(106);
  std::uniform_real_distribution<double> unit(0, 1);
  const uint16_t switches[] = {0x1E, 0x1B, 0x5B, 0x13, 0x5E, 0x93};
  const double feet = 3937.0 / 1200; // (US survey feet in a metre)
  int refined = 0;
  for (int run = 0; run < 90 && !HasFailure(); ++run) {
    const int frame = run % 3;
    const double east = frame == 0 ? 0 : frame == 1 ? 314700 : 314700 * feet;
    const double north = frame == 0 ? 0 : frame == 1 ? 6400000 : 6400000 * feet;
    const double turn = 2 * geo_pi * unit(random), spacing = 3 + 4 * unit(random);
    const auto at = [&](double u, double v, double z) {
      return Enz{east + std::cos(turn) * u - std::sin(turn) * v, north + std::sin(turn) * u + std::cos(turn) * v, z};
    };
    std::vector<Enz> points;
    // The edge along v = 0, from u = 0 to 19 spacings; the grid beside it.
    const double length = 19 * spacing;
    for (int k = 0; k < 20; ++k) {
      const Enz p = at(k * spacing, 0, 100 + 3 * std::sin(k * 0.7 + unit(random)));
      const double off = k == 0 || k == 19 ? 0 : 1e-11 * (static_cast<double>(random() % 3) - 1);
      points.push_back({p.e - std::sin(turn) * off, p.n + std::cos(turn) * off, p.z});
    }
    const int rows = 2 + static_cast<int>(random() % 3), columns = 5 + static_cast<int>(random() % 4);
    for (int i = 1; i <= rows; ++i)
      for (int j = 0; j < columns; ++j)
        points.push_back(at(length * (j + 0.5 * unit(random)) / columns, i * length / columns * (0.8 + 0.4 * unit(random)),
                            99 + 4 * unit(random)));
    const uint16_t flags = switches[random() % std::size(switches)];
    const double degrees = 20 + 13 * unit(random);
    SCOPED_TRACE(::testing::Message() << "run " << run << ", flags 0x" << std::hex << flags << std::dec << ", "
                                      << degrees << " degrees");
    CGeoTIN plain, tin;
    Fill(plain, points);
    Fill(tin, points);
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(plain.Triangulate(0x42, 0, 0, &error), 1);
    if (!tin.Triangulate(flags, degrees * kDegree, 0, &error)) {
      EXPECT_EQ(error, geotin_ErrorPrecision);
      continue;
    }
    refined += tin.NumberOfPoints() > points.size();
    EXPECT_LE(AddedHeightsOffThePlainSurface(tin, static_cast<uint32_t>(points.size()), plain), 1e-3);
  }
  EXPECT_GT(refined, 80);
}

namespace {

// A region ring of 20 points (0 to 19) round 5 inner points, a second region ring (11, 19, 5)
// across it, a hole's seed on point 0 and one on point 6, and a region seed beside point 7.
void BuildSeedsOnRingPoints(CGeoTIN &tin) {
  Fill(tin, {{0, 0, 100},
             {2.511450130585521, 7.2161351254652528, 100.52941844080246},
             {5.022900261171042, 14.432270250930506, 100.08369275245572},
             {7.5343503917565613, 21.648405376395754, 100.50546538565489},
             {10.045800522342084, 28.864540501861011, 100.51797994245453},
             {12.557250652927603, 36.080675627326258, 101.22932955899758},
             {19.773385778392857, 33.569225496740735, 100.81847085908782},
             {26.989520903858107, 31.057775366155216, 100.42588775865248},
             {34.205656029323357, 28.546325235569697, 100.49397591586967},
             {41.421791154788615, 26.034875104984174, 99.744201396816209},
             {48.637926280253865, 23.523424974398655, 99.399398628080561},
             {46.126476149668342, 16.307289848933404, 100.04887353695997},
             {43.615026019082819, 9.0911547234681507, 99.246739695464683},
             {41.103575888497303, 1.8750195980029023, 99.138565514855813},
             {38.592125757911781, -5.3411155274623541, 99.000386766818892},
             {36.080675627326258, -12.557250652927603, 99.076012579823939},
             {28.864540501861008, -10.045800522342082, 99.065704393840747},
             {21.648405376395754, -7.5343503917565613, 99.485064425974954},
             {14.432270250930506, -5.022900261171042, 100.04349351684668},
             {7.2161351254652493, -2.5114501305855197, 99.736813909421855},
             {37.869317854352076, 12.413794527922898, 99.53897752414602},
             {27.452373806543001, 3.6977832834308551, 99.876135367932889},
             {24.283229534977206, -5.6836411805823488, 99.272594823185798},
             {44.583424866499421, 21.733169575405398, 99.657862266032964},
             {19.162958558352202, 28.135757650136028, 100.13995215624152}});
  std::vector<uint32_t> outline(20);
  std::iota(outline.begin(), outline.end(), 0u);
  uint32_t across[] = {11, 19, 5};
  ASSERT_EQ(tin.CreateRegion(20, outline.data()), 1);
  ASSERT_EQ(tin.CreateRegion(3, across), 1);
  CGeoPoint first(0, 0, 0), second(33.569225496740735, 19.773385778392857, 0), region(31.052830340062471, 26.995114682035481, 0);
  ASSERT_EQ(tin.CreateHole(first), 1);
  ASSERT_EQ(tin.CreateHole(second), 1);
  ASSERT_EQ(tin.CreateRegion(region), 1);
}

// 24 points along the sides of a turned square at national grid coordinates, in line within
// rounding, as a region ring; a hole's seed exactly on point 3.
void BuildSeedOnAnOutlinePoint(CGeoTIN &tin) {
  const std::vector<Enz> points = {{150000, 6400000, 100},
             {150001.75151918142, 6400002.6175366631, 100.37553172080592},
             {150003.50303836283, 6400005.2350733262, 100.46921670449244},
             {150005.25455754425, 6400007.8526099892, 100.30619772400485},
             {150007.00607672567, 6400010.4701466532, 100.1740291633761},
             {150008.75759590708, 6400013.0876833163, 100.2809829186298},
             {150010.5091150885, 6400015.7052199794, 100.51418366724798},
             {150013.12665175172, 6400013.9537007976, 100.53207225236574},
             {150015.74418841492, 6400012.2021816168, 100.29920804981163},
             {150018.36172507814, 6400010.450662435, 99.943528245975116},
             {150020.97926174133, 6400008.6991432533, 99.716160911366003},
             {150023.59679840456, 6400006.9476240724, 99.739528591616221},
             {150026.21433506775, 6400005.1961048907, 99.884551204967423},
             {150024.46281588633, 6400002.5785682276, 99.650704051060018},
             {150022.71129670492, 6399999.9610315645, 99.545594652856892},
             {150020.9597775235, 6399997.3434949014, 99.678935316787104},
             {150019.20825834209, 6399994.7259582384, 99.839990745177502},
             {150017.45673916067, 6399992.1084215743, 99.742498583768224},
             {150015.70521997925, 6399989.4908849113, 99.365051327381735},
             {150013.08768331603, 6399991.242404093, 99.688477437231583},
             {150010.47014665283, 6399992.9939232739, 99.795850075675972},
             {150007.85260998961, 6399994.7454424556, 99.685173911575319},
             {150005.23507332642, 6399996.4969616374, 99.573169556014676},
             {150002.61753666319, 6399998.2484808182, 99.677889880778224}};
  std::vector<uint32_t> outline(24);
  std::iota(outline.begin(), outline.end(), 0u);
  Fill(tin, points, outline);
  CGeoPoint seed(points[3].n, points[3].e, 0);
  ASSERT_EQ(tin.CreateHole(seed), 1);
}

// 24 points near the origin: 16 of a hull, two hole rings (20, 21, 22, 23) and (18, 23, 9, 5), the
// first 0.5 mm wide, and a hole's seed exactly on point 18, a corner of the second.
void BuildSeedOnAHoleCorner(CGeoTIN &tin) {
  Fill(tin, {{0, 0, 100},
             {10.158889004559962, 2.9466881528002067, 99.713233619142272},
             {20.317778009119923, 5.8933763056004134, 99.474173628928185},
             {30.476667013679883, 8.8400644584006187, 99.886656883227104},
             {40.635556018239846, 11.786752611200827, 99.592721176611889},
             {43.582244171040053, 1.6278636066408652, 98.999032641274795},
             {46.528932323840259, -8.5310253979190964, 99.0865131873812},
             {49.475620476640465, -18.689914402479054, 98.170848661661978},
             {52.422308629440671, -28.848803407039021, 98.256370321921338},
             {42.263419624880711, -31.795491559839228, 98.16884938337023},
             {32.104530620320752, -34.742179712639434, 98.731826421039102},
             {21.945641615760792, -37.68886786543964, 98.27921469610088},
             {11.786752611200827, -40.635556018239846, 98.415319979356155},
             {8.8400644584006187, -30.476667013679883, 98.936140699046177},
             {5.8933763056004134, -20.317778009119923, 99.308282142408501},
             {2.9466881528002071, -10.158889004559963, 99.597316199616785},
             {30.704008943694756, 0.045217547281069415, 99.393990137422577},
             {46.947705322939882, -26.874557712188526, 98.743688579858556},
             {28.00367492713751, -12.272119167180149, 99.271269653405597},
             {28.65026974542209, -13.151066438694082, 99.338758560274059},
             {19.805342166872265, -3.6128798509462783, 99.797140226806434},
             {31.439735996229551, -3.5489928928603653, 98.827419199580348},
             {31.440239603341055, -3.5502643904224982, 98.827278770096271},
             {19.805035576165647, -3.6141557974788352, 99.797188993761694}});
  uint32_t thin[] = {20, 21, 22, 23}, wide[] = {18, 23, 9, 5};
  ASSERT_EQ(tin.CreateHole(4, thin), 1);
  ASSERT_EQ(tin.CreateHole(4, wide), 1);
  CGeoPoint seed(-12.272119167180149, 28.00367492713751, 0);
  ASSERT_EQ(tin.CreateHole(seed), 1);
}

} // namespace

// Hole seeds exactly on a point of a ring, where the generator empties whichever triangle at the
// point its search comes to first. BuildSeedsOnRingPoints: the plain run covers 1,459.4997 m2 (both
// seeds left out, named); its quality meshes were refused as no sound TIN ("a point it added lies
// 2.9228 m off the surface of its input"), their heights taken from an input run that still held
// a seed the refinement's own run had left out. BuildSeedOnAnOutlinePoint: the plain run keeps
// 357.095 m2 without the incremental algorithm; with it (0xC2) the seed emptied the outline and
// left 13 slivers without area, a success, and so did 0x93 (0x9E: error 6). BuildSeedOnAHoleCorner:
// 1,520.6805 m2; its area-bounded quality mesh emptied by the seed (error 6, "holds no
// triangle"). Each run keeps the plain run's surface, its added points on it, and names the seed.
TEST(TINRefinement, SeedsOnRingPointsAreJudgedAsSeedsInsideTheSurfaceTheyWouldEmpty) {
  using Build = void (*)(CGeoTIN &);
  struct Case {
    Build build;
    uint16_t flags;
    double degrees, area, kept;
    const char *named;
  };
  const Case cases[] = {{BuildSeedsOnRingPoints, 0x42, 0, 0, 1459.4997, "Hole 1 (seed"},
                        {BuildSeedsOnRingPoints, 0x9E, 33.356466385290233, 0, 1459.4997, "Hole 2 (seed"},
                        {BuildSeedsOnRingPoints, 0x93, 30, 0, 1459.4997, "Hole 2 (seed"},
                        {BuildSeedOnAnOutlinePoint, 0x42, 0, 0, 357.0954, ""},
                        {BuildSeedOnAnOutlinePoint, 0xC2, 0, 0, 357.0954, "Hole 1 (seed"},
                        {BuildSeedOnAnOutlinePoint, 0xC0, 0, 0, 357.0954, ""},
                        {BuildSeedOnAnOutlinePoint, 0x93, 16.431411441406773, 0, 357.0954, "Hole 1 (seed"},
                        {BuildSeedOnAnOutlinePoint, 0x9E, 16.431411441406773, 0, 357.0954, "Hole 1 (seed"},
                        {BuildSeedOnAHoleCorner, 0x42, 0, 0, 1520.6805, ""},
                        {BuildSeedOnAHoleCorner, 0x36, 28.01823977176322, 70.567018161434788, 1520.6805, "Hole 3 (seed"},
                        {BuildSeedOnAHoleCorner, 0xB6, 28.01823977176322, 70.567018161434788, 1520.6805, "Hole 3 (seed"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << ", " << c.degrees << " degrees");
    CGeoTIN plain, tin;
    c.build(plain);
    c.build(tin);
    const uint32_t given = tin.NumberOfPoints();
    std::string text;
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(TriangulateTelling(plain, 0x40 | (c.flags & 0x2), 0, 0, text, error), 1);
    ASSERT_EQ(TriangulateTelling(tin, c.flags, c.degrees, c.area, text, error), 1) << "error " << error << ": " << text;
    EXPECT_NEAR(PlanArea(tin), c.kept, 1e-4);
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    if (c.degrees > 0) {
      EXPECT_GT(tin.NumberOfPoints(), given);
      EXPECT_LE(AddedHeightsOffThePlainSurface(tin, given, plain), 1e-3);
    }
  }
}

// A turned grid of 5 by 5 points at N 7e6 E 24.5e6, its rows in line within rounding, within an
// outline ring through its edge points, with a hole ring of six and break lines along a row, a
// column and a diagonal, refined to 30.92 degrees and 1.605 m2 with segments split (0x3E): the
// generator splits segments at points a rounding off their triangles, and its later flips mend
// them. Ended at every such split, the run gave error 6; ended only where the links round such a
// point do not hold, it makes its 1,286 points, each added point on the plain triangulation's
// surface.
TEST(TINRefinement, SplitsOfSegmentsOffTheirTrianglesEndARefinementOnlyWhereTheLinksRoundThemBreak) {
  const std::vector<Enz> points = {
      {24500000, 7000000, 169.28004506156913},
      {24499996.344573233, 6999996.868988988, 169.31982046969361},
      {24499992.689146463, 6999993.737977976, 168.09743150770186},
      {24499989.033719696, 6999990.606966964, 168.49546970447594},
      {24499985.378292929, 6999987.475955952, 167.7461957555754},
      {24500003.131011013, 6999996.3445732323, 169.90795004696682},
      {24499999.475584242, 6999993.2135622203, 169.12744278024849},
      {24499995.820157476, 6999990.0825512083, 168.43896714005615},
      {24499992.164730709, 6999986.9515401954, 169.37207671634121},
      {24499988.509303939, 6999983.8205291834, 168.40127765943993},
      {24500006.262022026, 6999992.6891464638, 170.64157975167188},
      {24500002.606595255, 6999989.5581354517, 170.57121861772086},
      {24499998.951168489, 6999986.4271244397, 170.01067862015179},
      {24499995.295741718, 6999983.2961134277, 170.18490824991557},
      {24499991.640314952, 6999980.1651024157, 169.25126342985365},
      {24500009.393033035, 6999989.0337196961, 171.43987324331437},
      {24500005.737606268, 6999985.9027086841, 170.94216954459779},
      {24500002.082179502, 6999982.7716976721, 170.48794592012166},
      {24499998.426752731, 6999979.6406866601, 170.15480118268064},
      {24499994.771325964, 6999976.5096756481, 170.02462377176911},
      {24500012.524044048, 6999985.3782929275, 172.23001161790694},
      {24500008.868617281, 6999982.2472819155, 170.71590382763128},
      {24500005.213190511, 6999979.1162709035, 170.61439558140049},
      {24500001.557763744, 6999975.9852598915, 170.64747301855968},
      {24499997.902336977, 6999972.8542488795, 170.92154389923655}};
  const auto build = [&](CGeoTIN &tin) {
    uint32_t outline[] = {5, 10, 15, 20, 21, 22, 23, 24, 19, 14, 9, 4, 3, 2, 1, 0}, hole[] = {11, 12, 13, 18, 17, 16};
    Fill(tin, points);
    ASSERT_EQ(tin.CreateRegion(16, outline), 1);
    ASSERT_EQ(tin.CreateHole(6, hole), 1);
    for (const auto &[a, b] : {std::pair{14u, 20u}, {0u, 6u}, {6u, 12u}, {12u, 18u}, {18u, 24u}, {5u, 6u}, {6u, 7u}, {7u, 8u},
                               {8u, 9u}, {0u, 4u}})
      ASSERT_EQ(tin.AddSegment(a, b, geotin_MarkerBreakLine), 1);
  };
  CGeoTIN plain, tin;
  build(plain);
  build(tin);
  geotin_Error error = geotin_ErrorNone;
  ASSERT_EQ(plain.Triangulate(0x42, 0, 0, &error), 1);
  ASSERT_EQ(tin.Triangulate(0x3E, 30.92 * kDegree, 1.605, &error), 1) << "error " << error;
  EXPECT_EQ(tin.NumberOfPoints(), 1286u);
  EXPECT_NEAR(PlanArea(tin), PlanArea(plain), 1e-6);
  EXPECT_LE(AddedHeightsOffThePlainSurface(tin, static_cast<uint32_t>(points.size()), plain), 1e-3);
}

// A region ring of five points, a hole ring (15, 16, 17), a hole's seed exactly on point 9, which
// empties all of the surface round the hole, and a region's seed exactly on the middle of the hole
// ring's first side. Both holes' seeds are left out (named), whether the mesh is made by the
// incremental algorithm or not: the region's seed holds the pieces on both hands of that side. (It
// held the first triangle found there: with the incremental algorithm the hole's ring was kept,
// 936.453 m2 where the same run without it keeps 951.578.)
TEST(TINRefinement, ARegionSeedOnAHolesSideJudgesTheHoleAlikeWithEitherAlgorithm) {
  const std::vector<Enz> points = {
      {-11.375, 14.375, 365.34}, {-24.875, 2.875, 367.22}, {-6.375, -17, 367.98}, {22.5, -9.375, 365.53},
      {10, 13.5, 364.33},        {15.5, -1.5, 365.56},     {5.25, 6.625, 365.09}, {5.25, -6, 366.18},
      {10.375, 7.625, 364.54},   {-1.375, -6.75, 366.18},  {-18.75, 5.25, 366.73}, {18.875, -5.75, 365.63},
      {-10.25, 14.25, 365.06},   {6.625, 12.125, 364.9},   {7.25, -8, 366.55},    {-12.5, 2.25, 366.58},
      {-7, 2.25, 366.51},        {-9.75, 7.75, 365.81}};
  for (const uint16_t flags : {0x42, 0xC2, 0x40, 0xC0}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << flags);
    CGeoTIN tin;
    Fill(tin, points, {0, 1, 2, 3, 4});
    uint32_t ring[] = {15, 16, 17};
    ASSERT_EQ(tin.CreateHole(3, ring), 1);
    CGeoPoint seed(-6.75, -1.375, 0), region(2.25, -9.75, 0);
    ASSERT_EQ(tin.CreateHole(seed), 1);
    ASSERT_EQ(tin.CreateRegion(region), 1);
    std::string text;
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(TriangulateTelling(tin, flags, 0, 0, text, error), 1) << "error " << error << ": " << text;
    EXPECT_NEAR(PlanArea(tin), 951.578125, 1e-6);
    EXPECT_NE(text.find("Hole 1 (seed"), std::string::npos) << text;
    EXPECT_NE(text.find("Hole 2 (seed"), std::string::npos) << text;
  }
}
