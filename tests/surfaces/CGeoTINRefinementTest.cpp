// Refined triangulations (a quality mesh, flag 0x10 with 0x1 or 0x4; an area bound, 0x20): the
// points the mesh generator adds lie on the surface of the input's own triangulation; a quality
// mesh over the hull of points nearly in line within rounding covers the hull; and a refinement
// that would not end (near tiny input angles) stops at the most points it may add, error 6,
// instead of running without end or ending the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/GeoConstants.h"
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
  std::vector<double> heights;
  const auto triangulate = [](CGeoTIN &tin, geotin_Error &error) { return tin.Triangulate(0x5C, 20 * kDegree, 0, &error); };
  const uint64_t total = memlimit::CountAllocations([&] {
    CGeoTIN tin;
    Fill(tin, kSixPoints, kSixPointRing);
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(triangulate(tin, error), 1);
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) heights.push_back(tin.NthPoint(i)->elevation);
  });
  ASSERT_GT(heights.size(), kSixPoints.size());
  int failed = 0;
  for (const bool once : {true, false})
    for (uint64_t from = 0; from < total && !HasFailure(); ++from) {
      SCOPED_TRACE(::testing::Message() << (once ? "allocation " : "allocations from ") << from);
      CGeoTIN tin;
      Fill(tin, kSixPoints, kSixPointRing);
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
