// The triangulation of a TIN within its rings, where the mesh generator's run is fitted to them
// again and its hole seeds judged: sliver holes and notches, points beside rings' sides, thin
// holes narrower than the fit's reach, holes the generator runs together, and memory running out
// on the way.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/GeoConstants.h"
#include "geometry/CGeoPoint.h"
#include "platform/Debug.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/MeshRingFit.h"
#include "tests/MemoryLimit.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

// Builds the TIN of the triangles, placed so, in their order, each as given.
int CreateInOrder(CGeoTIN &tin, const std::vector<PlanTriangle> &triangles, const Placement &placement) {
  std::vector<size_t> order(triangles.size());
  for (size_t t = 0; t < order.size(); ++t) order[t] = t;
  const auto corners = TriangleCorners(triangles, order, placement, [](size_t) { return 0; }, [](size_t) { return false; });
  return tin.CreateTriangles(static_cast<uint32_t>(triangles.size()), corners.data(), 0, nullptr);
}

// A 10 m square at (`east`, `north`) with a sliver hole between two of its triangles: the hole
// X (4, 5), Y (6, 5), Z (5, 5 + `width`) (E, N from the square's corner), the square's corners
// fanned round it. The triangles below and above the sliver (P0 Y X and X Z P3, Y P2 Z) meet it
// along X-Y and along X-Z-Y.
std::vector<PlanTriangle> SquareWithSliver(double width) {
  const std::array<double, 2> p0{0, 0}, p1{10, 0}, p2{10, 10}, p3{0, 10}, x{4, 5}, y{6, 5}, z{5, 5 + width};
  return {{{p0, p1, y}}, {{p0, y, x}}, {{p1, p2, y}}, {{y, p2, z}}, {{z, p2, p3}}, {{x, z, p3}}, {{p0, x, p3}}};
}

} // namespace

// A sliver hole 0.3 mm wide between two triangles inside a 10 m square near N 6,400,000
// E 150,000: the mesh generator cannot tell the sliver's sides apart there (a point closer than
// 1e-10 of the coordinates to a side lies on it), so a seed just inside the sliver lay on the
// surface and emptied it. The TIN triangulated again within its own rings keeps the area of its
// triangles (the sliver's 0.0003 m2 filled), near the origin the sliver stays a hole.
TEST(TinBuild, ASliverHoleAtNationalGridCoordinatesKeepsTheSurfaceTriangulatedAgain) {
  const std::vector<PlanTriangle> square = SquareWithSliver(0.0003);
  for (const Placement &placement : {Placement{0, 1, 150000, 6400000}, Placement{0.3, 1, 150123.4, 6399876.5},
                                     Placement{0, 1, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << "at E " << placement.east);
    TestTIN tin;
    ASSERT_EQ(CreateInOrder(tin, square, placement), 1);
    const double area = tin.Area();
    EXPECT_NEAR(area, 100 - 0.0003, 1e-6);
    for (int round = 0; round < 2; ++round) {
      const double kept = RetriangulatedArea(tin);
      EXPECT_NEAR(kept, placement.east == 0 ? 100 - 0.0003 : 100, 0.00031) << "round " << round;
    }
  }
}

// Holes a host gives as rings at national grid coordinates: a sliver 0.3 mm wide (X, Y, Z as
// in SquareWithSliver) and a square 1 m across, in a 10 m square region. The mesh generator
// joins the sliver to the surface round it, and the sliver's seed emptied the whole square
// (no triangle was left). The run is made again without that seed: the sliver is filled, the
// square hole kept, 99 m2 of the region's 100.
TEST(TinBuild, AHostsSliverHoleWhoseSeedWouldEmptyTheSurfaceIsLeftOut) {
  const double north = 6400000, east = 150000;
  const std::vector<std::array<double, 2>> plan{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 5}, {6, 5},
                                                {5, 5.0003}, {1, 1}, {2, 1}, {2, 2}, {1, 2}};
  std::vector<geo_nee> points;
  for (const auto &p : plan) points.push_back(geo_nee{north + p[1], east + p[0], 0});
  for (bool sliverFirst : {true, false}) {
    SCOPED_TRACE(sliverFirst ? "sliver first" : "square first");
    CGeoTIN tin;
    ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, 1), 1);
    uint32_t outline[] = {0, 1, 2, 3}, sliver[] = {4, 5, 6}, square[] = {7, 8, 9, 10};
    ASSERT_EQ(tin.CreateRegion(4, outline), 1);
    if (sliverFirst) {
      ASSERT_EQ(tin.CreateHole(3, sliver), 1);
    }
    ASSERT_EQ(tin.CreateHole(4, square), 1);
    if (!sliverFirst) {
      ASSERT_EQ(tin.CreateHole(3, sliver), 1);
    }
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(tin.Triangulate(0x40, 0, 0, &error), 1);
    EXPECT_NEAR(tin.Area(), 99, 1e-6);
    EXPECT_EQ(tin.NumberOfRegions(), 1u);
    EXPECT_EQ(tin.NumberOfHoles(), 1u);
  }
}

namespace {

// A random mesh as plan positions and triangles of their indices, to be cut up.
struct PlanMesh {
  std::vector<std::array<double, 2>> plan;
  std::vector<std::array<int, 3>> tris;

  explicit PlanMesh(const RandomMesh &mesh) {
    for (int p = 0; p < mesh.Points(); ++p) plan.push_back({mesh.xyz[3 * p], mesh.xyz[3 * p + 1]});
    for (int t = 0; t < mesh.Triangles(); ++t)
      tris.push_back({mesh.corners[3 * t], mesh.corners[3 * t + 1], mesh.corners[3 * t + 2]});
  }
  // Each side's triangles, the side by its lower point and its higher.
  std::map<std::pair<int, int>, std::vector<int>> Sides() const {
    std::map<std::pair<int, int>, std::vector<int>> sides;
    for (int t = 0; t < static_cast<int>(tris.size()); ++t)
      for (int k = 0; k < 3; ++k) {
        const int a = tris[t][k], b = tris[t][(k + 1) % 3];
        sides[{std::min(a, b), std::max(a, b)}].push_back(t);
      }
    return sides;
  }
  // A point `width` off the middle of the side a-b of triangle t, towards its third corner (in
  // `c`): added, its index.
  int PointOffSide(int t, int a, int b, double width, int &c) {
    c = tris[t][0] != a && tris[t][0] != b ? tris[t][0] : tris[t][1] != a && tris[t][1] != b ? tris[t][1] : tris[t][2];
    const std::array<double, 2> &A = plan[a], &B = plan[b], &C = plan[c];
    const double de = B[0] - A[0], dn = B[1] - A[1], length = std::hypot(de, dn);
    double ue = -dn / length, un = de / length; // a unit normal, turned towards C
    if (ue * (C[0] - A[0]) + un * (C[1] - A[1]) < 0) ue = -ue, un = -un;
    plan.push_back({(A[0] + B[0]) / 2 + width * ue, (A[1] + B[1]) / 2 + width * un});
    return static_cast<int>(plan.size()) - 1;
  }
  std::vector<PlanTriangle> Triangles() const {
    std::vector<PlanTriangle> kept;
    for (const auto &t : tris) kept.push_back({{plan[t[0]], plan[t[1]], plan[t[2]]}});
    return kept;
  }
};

// Mesh m's placement: near the origin for an even m, at national grid coordinates and turned at
// random for an odd one.
Placement RandomPlacement(int m, std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> U(0, 1);
  if (m % 2 == 0) return Placement{0, 1, 0, 0};
  const double angle = 6.283 * U(rng), east = 1e5 + 4e5 * U(rng);
  return Placement{angle, 1, east, 6.4e6 + 2e5 * U(rng)};
}

// The numbers 0 to n - 1 in random order.
std::vector<size_t> ShuffledOrder(size_t n, std::mt19937_64 &rng) {
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  return order;
}

} // namespace

// Random meshes near the origin and at national grid coordinates, turned at random, with sliver
// gaps and thin notches: a side shared by two triangles opened into a sliver hole (one of the two
// split at a point `width` off the side's middle), and a side on the outline notched so. Widths
// from 0.05 to 5 mm, below and above what the mesh generator tells apart there (some 0.6 mm).
// Triangulated again within its own rings, twice, each mesh keeps the area of its triangles: a
// sliver may be filled, nothing else.
TEST(TinBuild, SliverGapsAndNotchesKeepTheAreaTriangulatedAgain) {
  std::mt19937_64 rng(83);
  std::uniform_real_distribution<double> U(0, 1);
  int meshes = 0, slivers = 0;
  for (int m = 0; m < 60; ++m) {
    SCOPED_TRACE(::testing::Message() << "mesh " << m);
    PlanMesh mesh(RandomMesh(8, 6, 100 + m, 1u << 30));
    std::vector<char> changed(mesh.tris.size(), 0);
    double gaps = 0;
    std::vector<std::array<int, 3>> added;
    for (const auto &[side, on] : mesh.Sides()) {
      if (U(rng) > 0.15) continue;
      // The triangle split: the second of two (a gap), the only one on the outline (a notch).
      const int t = on.back();
      if (changed[t] || (on.size() == 2 && changed[on[0]])) continue;
      changed[t] = 1;
      if (on.size() == 2) changed[on[0]] = 1;
      const int a = side.first, b = side.second;
      const double width = 0.00005 * std::pow(100.0, U(rng));
      int c = 0;
      const int s = mesh.PointOffSide(t, a, b, width, c);
      mesh.tris[t] = {a, s, c};
      added.push_back({s, b, c});
      gaps += width * std::hypot(mesh.plan[b][0] - mesh.plan[a][0], mesh.plan[b][1] - mesh.plan[a][1]) / 2;
      ++slivers;
    }
    mesh.tris.insert(mesh.tris.end(), added.begin(), added.end());
    const std::vector<PlanTriangle> kept = mesh.Triangles();
    const Placement placement = RandomPlacement(m, rng);
    const std::vector<size_t> order = ShuffledOrder(kept.size(), rng);
    std::vector<size_t> turns(kept.size());
    std::vector<char> reversed(kept.size());
    for (size_t t = 0; t < kept.size(); ++t) {
      turns[t] = rng() % 3;
      reversed[t] = rng() % 2;
    }
    const auto corners = TriangleCorners(kept, order, placement, [&](size_t t) { return turns[t]; },
                                         [&](size_t t) { return reversed[t] != 0; });
    CGeoTIN tin;
    ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(kept.size()), corners.data(), 0, nullptr), 1);
    const double area = PlanArea(kept);
    EXPECT_NEAR(tin.Area(), area, 1e-6);
    for (int round = 0; round < 2; ++round) {
      const double again = RetriangulatedArea(tin);
      EXPECT_GE(again, area - 1e-6) << "round " << round;
      EXPECT_LE(again, area + gaps + 1e-6) << "round " << round;
    }
    ++meshes;
  }
  EXPECT_EQ(meshes, 60);
  EXPECT_GT(slivers, 600);
}

namespace {

// A 20 m square with a hole of 4 m2 (E 8 to 12, N 9 to 10) and a point of the surface P 0.2 mm
// below the middle of the hole's lower side: the corner of a sliver triangle between P and
// that side. (E, N from the square's corner.)
constexpr std::array<double, 2> kNearHoleSide{10, 9 - 0.0002};
std::vector<PlanTriangle> SquareWithAHoleBesideANearPoint() {
  const std::array<double, 2> s0{0, 0}, s1{20, 0}, s2{20, 20}, s3{0, 20}, h0{8, 9}, h1{12, 9}, h2{12, 10}, h3{8, 10},
      p = kNearHoleSide;
  return {{{s0, s1, p}},  {{s0, p, h0}},  {{s1, h1, p}},  {{h0, p, h1}},  {{s1, s2, h1}},
          {{s2, h2, h1}}, {{s2, s3, h2}}, {{s3, h3, h2}}, {{s3, s0, h3}}, {{s0, h0, h3}}};
}

// The same as a host gives it, placed so: the points (P among them), the square as a region, the
// hole and a sliver hole 0.3 mm wide (X, Y, Z as in SquareWithSliver, moved to E 15 to 17, N 15)
// as holes. 1 where all was added.
int HostsSquareWithAHoleBesideANearPoint(CGeoTIN &host, const Placement &placement) {
  const std::vector<std::array<double, 2>> plan{{0, 0},  {20, 0}, {20, 20}, {0, 20},          {8, 9},
                                                {12, 9}, {12, 10}, {8, 10}, kNearHoleSide, {15, 15},
                                                {17, 15}, {16, 15.0003}};
  std::vector<geo_nee> points;
  for (const auto &p : plan) points.push_back(placement.At(p));
  uint32_t outline[] = {0, 1, 2, 3}, hole[] = {4, 5, 6, 7}, sliverHole[] = {9, 10, 11};
  return host.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse) &&
         host.CreateRegion(4, outline) && host.CreateHole(4, hole) && host.CreateHole(3, sliverHole);
}

} // namespace

// A hole of 4 m2 at national grid coordinates with a point of the surface 0.2 mm off one of its
// sides. The mesh generator runs the side through the point (it takes a point closer to a side
// than 1e-10 of the coordinates for one on it), so the sliver triangle between them fell into
// the hole: the surface came out 0.0004 m2 short, the hole's piece of a run without hole seeds
// was larger than its ring, its seed was taken for one that empties the surface round it, and
// the hole was filled (400 m2 triangulated again of the TIN's 396). The hole stays empty and the
// sliver surface, twice over, through the TIN's own rings and through a host's, whose sliver
// hole of 0.3 mm (its seed left out, the run made again) is filled; near the origin alike.
TEST(TinBuild, AHoleBesideAPointNearItsSideStaysEmptyTriangulatedAgain) {
  const std::vector<PlanTriangle> square = SquareWithAHoleBesideANearPoint();
  const PlanTriangle sliver = square[3];
  for (const Placement &placement : {Placement{0, 1, 150000, 6400000}, Placement{0.3, 1, 150123.4, 6399876.5},
                                     Placement{0, 1, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << "at E " << placement.east);
    const bool far = placement.east != 0;
    const auto holeAndSliver = [&](const CGeoTIN &tin, const char *what) {
      EXPECT_EQ(tin.InTriangulatedRegion(placement.At({10, 9.5}), nullptr), 0) << what;
      EXPECT_NE(tin.InTriangulatedRegion(placement.Centroid(sliver), nullptr), 0) << what;
    };
    // The TIN's own rings.
    CGeoTIN tin;
    ASSERT_EQ(CreateInOrder(tin, square, placement), 1);
    EXPECT_NEAR(tin.Area(), 396, 1e-6);
    for (int round = 0; round < 2; ++round) {
      EXPECT_NEAR(RetriangulatedArea(tin), 396, 1e-6) << "round " << round;
      EXPECT_EQ(tin.NumberOfHoles(), 1u) << "round " << round;
      holeAndSliver(tin, "own rings");
    }
    // A host's rings: the square, the hole and a sliver hole, with P a point of the TIN.
    CGeoTIN host;
    ASSERT_EQ(HostsSquareWithAHoleBesideANearPoint(host, placement), 1);
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(host.Triangulate(0x40, 0, 0, &error), 1);
    EXPECT_NEAR(host.Area(), far ? 396 : 396 - 0.0003, 1e-6);
    EXPECT_EQ(host.NumberOfHoles(), 1u); // (the sliver no hole of the TIN's own rings)
    holeAndSliver(host, "a host's rings");
  }
}

namespace {

// A host's TIN (`build` fills it), triangulated within its rings with each allocation of the
// triangulation failing in turn (the C library's allocations of the TIN's arrays and of the mesh
// generator among them), and with all from it on: it triangulates as with memory enough (`area`,
// `holes` holes of its own rings), or fails with error 4 (out of memory), never otherwise.
template <class Build>
void ExpectTriangulatedOrOutOfMemory(const Build &build, double area, uint32_t holes) {
  memlimit::OneThread oneThread;
  memlimit::CAllocations alsoC;
  const auto triangulate = [&](CGeoTIN &tin, geotin_Error &error) { return tin.Triangulate(0x40, 0, 0, &error); };
  const uint64_t total = memlimit::CountAllocations([&] {
    CGeoTIN tin;
    geotin_Error error = geotin_ErrorNone;
    build(tin);
    EXPECT_EQ(triangulate(tin, error), 1);
  });
  ASSERT_GT(total, 20u);
  int failed = 0;
  for (const bool once : {true, false})
    for (uint64_t at = 0; at < total && !::testing::Test::HasFailure(); ++at) {
      SCOPED_TRACE(::testing::Message() << (once ? "allocation " : "allocations from ") << at);
      CGeoTIN tin;
      build(tin);
      geotin_Error error = geotin_ErrorNone;
      int result = 0;
      const auto run = [&] { result = triangulate(tin, error); };
      const bool ran = once ? memlimit::FailingOnly(at, run) : memlimit::FailingFrom(at, run);
      if (!ran || result == 1) {
        EXPECT_EQ(result, 1);
        EXPECT_NEAR(tin.Area(), area, 1e-6);
        EXPECT_EQ(tin.NumberOfHoles(), holes);
        continue;
      }
      ++failed;
      EXPECT_EQ(error, geotin_ErrorNoMemory);
    }
  EXPECT_GT(failed, 0);
}

} // namespace

// The host's TIN of a hole beside a near point and a sliver hole, at national grid coordinates
// (a run, a run without hole seeds, a run again, the mesh fitted to the rings after each), where
// memory runs out: 396 m2 and one hole, or error 4.
TEST(TinBuild, TriangulatingWithinRingsWhereMemoryRunsOut) {
  const Placement placement{0, 1, 150000, 6400000};
  ExpectTriangulatedOrOutOfMemory([&](CGeoTIN &tin) { ASSERT_EQ(HostsSquareWithAHoleBesideANearPoint(tin, placement), 1); },
                                  396, 1);
}

namespace {

// The debug output while it lives.
class DebugText {
public:
  DebugText() : m_previous(platform::SetDebugSink([this](const std::u16string &line) { m_text += line; })) {}
  ~DebugText() { platform::SetDebugSink(m_previous); }
  DebugText(const DebugText &) = delete;
  DebugText &operator=(const DebugText &) = delete;
  std::string Text() const { return platform::Utf16ToUtf8(m_text); }

private:
  std::u16string m_text;
  platform::DebugSink m_previous;
};

// A host's thin hole along a line from (E, N) `at`, turned by `angle`: its lower side `length`
// long, its upper side `width` above it at each end, each end slanted in by `slant` (out where
// negative).
struct ThinHole {
  std::array<double, 2> at{};
  double angle = 0, length = 0;
  std::array<double, 2> width{}, slant{}; // at the first end, at the second
  std::array<double, 2> Along(double u, double v) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return {at[0] + c * u - s * v, at[1] + s * u + c * v};
  }
  // Its corners (E, N), anticlockwise.
  std::vector<std::array<double, 2>> Ring() const {
    return {Along(0, 0), Along(length, 0), Along(length - slant[1], width[1]), Along(slant[0], width[0])};
  }
  double Area() const {
    const auto r = Ring();
    double twice = 0;
    for (size_t k = 0; k < 4; ++k) {
      const auto &a = r[k], &b = r[(k + 1) % 4];
      twice += (a[0] - at[0]) * (b[1] - at[1]) - (b[0] - at[0]) * (a[1] - at[1]);
    }
    return twice / 2;
  }
  // Adds the hole to the TIN as a host gives one: its corners as points, four hole segments and a
  // seed `seedAt` (u along, v across).
  void AddTo(CGeoTIN &tin, const Placement &placement, std::array<double, 2> seedAt) const {
    std::vector<geo_nee> corners;
    for (const auto &c : Ring()) corners.push_back(placement.At(c));
    const uint32_t first = tin.NumberOfPoints();
    ASSERT_EQ(tin.AddPoints(4, corners.data(), nullptr, geotin_PointInUse), 1);
    ASSERT_EQ(tin.NumberOfPoints(), first + 4);
    for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(tin.AddSegment(first + k, first + (k + 1) % 4, geotin_MarkerHole), 1);
    const geo_nee at = placement.At(Along(seedAt[0], seedAt[1]));
    CGeoPoint seed(at.northing, at.easting, 0);
    ASSERT_EQ(tin.CreateHole(seed), 1);
  }
  void AddTo(CGeoTIN &tin, const Placement &placement) const {
    AddTo(tin, placement, {length / 2, (width[0] + width[1]) / 4});
  }
};

// A host's square region `size` m across from (0, 0), its corners points and a ring, and the
// points `more` (E, N) besides.
void AddHostsSquare(CGeoTIN &tin, const Placement &placement, double size,
                    const std::vector<std::array<double, 2>> &more = {}) {
  std::vector<geo_nee> points;
  for (const auto &c : {std::array<double, 2>{0, 0}, {size, 0}, {size, size}, {0, size}}) points.push_back(placement.At(c));
  for (const auto &c : more) points.push_back(placement.At(c));
  const uint32_t first = tin.NumberOfPoints();
  ASSERT_EQ(tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
  uint32_t ring[] = {first, first + 1, first + 2, first + 3};
  ASSERT_EQ(tin.CreateRegion(4, ring), 1);
}

constexpr uint16_t kHoleSwitches[] = {0x40, 0x41, 0x44, 0x80, 0xC0, 0xC1, 0xC4, 0xC6};

} // namespace

// A host's 33 m square region at national grid coordinates with a hole 0.73 mm wide and 3.29 m
// long, its ends slanted in by 0.4 and 0.6 mm, given as four hole segments and a seed in its
// middle. Its sides lie farther apart than the mesh generator tells a point from a segment there
// (0.64 mm) but within the reach of the fit to the rings (1.29 mm): the fit took the hole for a
// thin piece of surface that the run had lost and filled it, without a word (1089.0000 m2 of the
// 1088.9976 the rings tell). With a point of the surface 0.3 mm inside the hole off its lower
// side, the generator runs both long sides through that point, and the hole's seed empties the
// hole on one side of the point only; triangles crossed the sides, and the fit added surface over
// others (1088.9992 m2). Under every switch tried, turned or not, and near the origin alike, the
// TIN holds the square less the hole, no side twice the same way, and nothing is named.
TEST(TinBuild, AHostsHoleNarrowerThanTheFitsReachStaysEmptyWhateverTheSwitches) {
  const ThinHole hole{{12, 15}, 0, 3.29, {0.00073, 0.00073}, {0.0004, 0.0006}};
  const double area = 33 * 33 - hole.Area();
  for (const Placement &placement : {Placement{0, 1, 150000, 6400000}, Placement{0.3, 1, 150123.4, 6399876.5},
                                     Placement{0, 1, 0, 0}})
    for (const bool pointInside : {false, true})
      for (const uint16_t flags : kHoleSwitches) {
        SCOPED_TRACE(::testing::Message() << "at E " << placement.east << (pointInside ? ", a point inside" : "")
                                          << ", flags " << std::hex << flags);
        TestTIN tin;
        std::vector<std::array<double, 2>> more;
        if (pointInside) more.push_back(hole.Along(1.2, 0.0003));
        AddHostsSquare(tin, placement, 33, more);
        hole.AddTo(tin, placement);
        DebugText debug;
        geotin_Error error = geotin_ErrorNone;
        ASSERT_EQ(tin.Triangulate(flags, 0, 0, &error), 1) << error;
        EXPECT_TRUE(tin.IndicesValid());
        EXPECT_NEAR(tin.Area(), area, 1e-6);
        EXPECT_EQ(SidesRunTwice(tin), 0);
        EXPECT_EQ(debug.Text(), "");
      }
}

// The host's thin hole with a point inside it (the hole's part beyond the point taken out, the mesh
// cut back to the hole's sides), where memory runs out: the square less the hole (a hole too thin
// for the TIN's own rings), or error 4.
TEST(TinBuild, AThinHoleWithAPointInsideWhereMemoryRunsOut) {
  const Placement placement{0, 1, 150000, 6400000};
  const ThinHole hole{{12, 15}, 0, 3.29, {0.00073, 0.00073}, {0.0004, 0.0006}};
  ExpectTriangulatedOrOutOfMemory(
      [&](CGeoTIN &tin) {
        AddHostsSquare(tin, placement, 33, {hole.Along(1.2, 0.0003)});
        hole.AddTo(tin, placement);
      },
      33 * 33 - hole.Area(), 0);
}

// A host's hole at national grid coordinates that narrows from 0.9 mm to 0.3 mm, below what the
// mesh generator tells a point from a segment there: it runs the hole's lower side through the
// corner of the narrow end, and the surface fills the part of the hole between them (about half).
// The side that has surface on both hands is named (nothing was); no side runs twice.
TEST(TinBuild, AHostsHoleThatTheGeneratorRunsTogetherIsNamed) {
  const Placement placement{0, 1, 150000, 6400000};
  const ThinHole hole{{12, 15}, 0.2, 3.29, {0.0009, 0.0003}, {0.0004, 0.0006}};
  for (const uint16_t flags : kHoleSwitches) {
    SCOPED_TRACE(::testing::Message() << "flags " << std::hex << flags);
    TestTIN tin;
    AddHostsSquare(tin, placement, 33);
    hole.AddTo(tin, placement, {1, 0.0004});
    DebugText debug;
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(tin.Triangulate(flags, 0, 0, &error), 1) << error;
    EXPECT_GT(tin.Area(), 33 * 33 - hole.Area() + hole.Area() / 4);
    EXPECT_LT(tin.Area(), 33 * 33 - hole.Area() / 4);
    EXPECT_EQ(SidesRunTwice(tin), 0);
    EXPECT_NE(debug.Text().find("has surface on both hands"), std::string::npos) << debug.Text();
  }
}

// A host's 20 m square region at national grid coordinates with a point of the TIN 1 mm, and one
// 0.3 mm, outside the middle of its right side. Over the hull (0x2) the TIN is the hull: the fit
// to the rings took out the sliver between the region's side and the point 1 mm out (400.000 m2
// of the hull's 400.010), though the switch asks for the hull. Within the ring (no 0x2) the TIN
// is the square: the generator runs the side through the point 0.3 mm out, closer than it tells
// apart, and its triangles crossed the side (400.003 m2 stayed); they are cut back to it.
TEST(TinBuild, APointBesideARegionsSideKeepsTheHullOrTheRing) {
  const Placement placement{0, 1, 150000, 6400000};
  for (const double out : {0.001, 0.0003})
    for (const uint16_t flags : {0x40, 0x42, 0x43, 0x46, 0xC0, 0xC2}) {
      SCOPED_TRACE(::testing::Message() << out << " m out, flags " << std::hex << flags);
      TestTIN tin;
      AddHostsSquare(tin, placement, 20, {{20 + out, 10}});
      geotin_Error error = geotin_ErrorNone;
      ASSERT_EQ(tin.Triangulate(flags, 0, 0, &error), 1) << error;
      EXPECT_TRUE(tin.IndicesValid());
      EXPECT_NEAR(tin.Area(), flags & 0x2 ? 400 + 10 * out : 400, 1e-7);
      EXPECT_EQ(SidesRunTwice(tin), 0);
    }
}

// Random hosts' holes at national grid coordinates, turned at random: 36 m square regions with one
// to three thin holes each, 0.5 to 5 m long, their sides from just over the mesh generator's
// separation there to the fit's reach apart (0.67 to 1.28 mm), each end slanted in or out by up to
// 1 mm, with their seeds in their middles; and in half of them a point of the surface 0.1 to 0.5
// mm off a hole's side, inside the hole or out, under each switch tried. Every run makes a TIN
// with no side twice the same way, and the area of the square less the holes, or, where the
// generator ran a hole's sides together, no more than the square, with the hole named.
TEST(TinBuild, RandomThinSkewedHostsHolesStayEmptyOrAreNamed) {
  std::mt19937_64 rng(90);
  std::uniform_real_distribution<double> U(0, 1);
  int named = 0;
  constexpr int kRuns = 400;
  for (int c = 0; c < kRuns; ++c) {
    const Placement placement{6.283 * U(rng), 1, 1e5 + 4e5 * U(rng), 6.4e6 + 2e5 * U(rng)};
    std::vector<ThinHole> holes;
    for (int h = 0, n = 1 + static_cast<int>(rng() % 3); h < n; ++h) {
      ThinHole hole{{6 + 9 * h + 2 * U(rng), 6 + 9 * h + 2 * U(rng)}, 6.283 * U(rng), 0.5 + 4.5 * U(rng), {}, {}};
      const double width = 0.00067 + 0.00061 * U(rng);
      hole.width = {width, width};
      hole.slant = {0.002 * U(rng) - 0.001, 0.002 * U(rng) - 0.001};
      holes.push_back(hole);
    }
    std::vector<std::array<double, 2>> more;
    if (c % 2) {
      const ThinHole &hole = holes[rng() % holes.size()];
      more.push_back(hole.Along(hole.length * (0.1 + 0.8 * U(rng)), (U(rng) < 0.5 ? 1 : -1) * (0.0001 + 0.0004 * U(rng))));
    }
    const uint16_t flags = kHoleSwitches[rng() % std::size(kHoleSwitches)];
    SCOPED_TRACE(::testing::Message() << "run " << c << ", flags " << std::hex << flags);
    TestTIN tin;
    AddHostsSquare(tin, placement, 36, more);
    double area = 36 * 36;
    for (const ThinHole &hole : holes) {
      hole.AddTo(tin, placement);
      area -= hole.Area();
    }
    DebugText debug;
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(tin.Triangulate(flags, 0, 0, &error), 1) << error;
    EXPECT_TRUE(tin.IndicesValid());
    EXPECT_EQ(SidesRunTwice(tin), 0);
    if (debug.Text().empty()) {
      EXPECT_NEAR(tin.Area(), area, 1e-6);
    } else {
      ++named;
      EXPECT_GT(tin.Area(), area - 1e-6);
      EXPECT_LT(tin.Area(), 36 * 36 + 1e-6);
    }
  }
  EXPECT_LT(named, kRuns / 10);
}

// A surface without holes whose outline has thin slivers: points 0.1 to 0.5 mm inside its lower
// side, each the corner of a sliver triangle on that side, and on its right side two sides
// 0.36 mm long, one turned out of the surface and one into it. At national grid coordinates the
// mesh generator ran the lower side through the points, so the slivers fell outside (0.00275 m2
// lost, as a real surface lost 8 triangles and 0.0176 m2), and took each short side's ends for
// one point, so that the outline cut a sliver off or took one in (the square came out 399.99735
// m2 of its 400.00000). The outline is kept, twice over, turned or not, and near the origin alike.
TEST(TinBuild, ThinSliversOfASurfacesOutlineAreKeptTriangulatedAgain) {
  const double widths[] = {0.0001, 0.0002, 0.0003, 0.0005};
  std::vector<std::array<double, 2>> side, inside; // the lower side's points, the points just inside it
  for (int i = 0; i <= 4; ++i) side.push_back({5.0 * i, 0});
  for (int i = 0; i < 4; ++i) inside.push_back({2.5 + 5 * i, widths[i]});
  const std::array<double, 2> top{0, 20};
  const std::vector<std::array<double, 2>> right{
      {20, 0}, {20.0002, 7}, {20, 7.0003}, {19.9998, 14}, {20, 14.0003}, {20, 20}};
  std::vector<PlanTriangle> slivers, square;
  for (int i = 0; i < 4; ++i) slivers.push_back({{side[i], side[i + 1], inside[i]}});
  square = slivers;
  for (int i = 0; i < 3; ++i) square.push_back({{inside[i], side[i + 1], inside[i + 1]}});
  square.push_back({{side[0], inside[0], top}});
  for (int i = 0; i < 3; ++i) square.push_back({{inside[i], inside[i + 1], top}});
  square.push_back({{inside[3], side[4], top}});
  for (size_t i = 0; i + 1 < right.size(); ++i) square.push_back({{right[i], right[i + 1], top}});
  const double area = PlanArea(square);
  ASSERT_NEAR(area, 400, 0.01);
  for (const Placement &placement : {Placement{0, 1, 150000, 6400000}, Placement{2.1, 1, 150123.4, 6399876.5},
                                     Placement{4.4, 1, 453210.9, 6599876.5}, Placement{0, 1, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << "at E " << placement.east);
    CGeoTIN tin;
    ASSERT_EQ(CreateInOrder(tin, square, placement), 1);
    ASSERT_EQ(tin.NumberOfHoles(), 0u);
    EXPECT_NEAR(tin.Area(), area, 1e-7);
    for (int round = 0; round < 2; ++round) {
      EXPECT_NEAR(RetriangulatedArea(tin), area, 1e-7) << "round " << round;
      EXPECT_EQ(tin.NumberOfHoles(), 0u) << "round " << round;
      for (const PlanTriangle &t : slivers)
        EXPECT_NE(tin.InTriangulatedRegion(placement.Centroid(t), nullptr), 0) << "round " << round;
    }
  }
}

// Random meshes with holes (triangles inside taken out, some of them closed in by pieces that
// touch at their corners), near the origin and at national grid coordinates, turned at random,
// their triangles' corners either way round, with thin sliver triangles along the sides of the
// holes and the outline: the triangle on a side split at a point 0.05 to 0.5 mm off the side's
// middle, the sliver between the point and the side kept. At national grid coordinates the
// mesh generator runs such a side through the point (it tells no point closer than some 0.6 mm
// from a side there): the sliver fell into the hole or outside the outline, and a hole's seed
// was taken for one that empties the surface round it where that left the hole's piece larger
// than its ring (every one of the 20 meshes there lost or gained area, 0.009 to 342 m2). And a
// sliver narrower than 1e-9 of the coordinates (6.4 mm there) was taken for one too thin to tell
// which way it turns, so that the side of one whose corners ran against most triangles' was
// walked the wrong way, and a gap closed in by pieces touching at corners lost its hole (2 of
// the 20 were filled so, by 50 and 57 m2). Triangulated again within its own rings, twice, each
// mesh keeps the area of its triangles and its holes, both ways.
TEST(TinBuild, SliverTrianglesAlongHolesAndOutlinesKeepTheAreaBothWays) {
  std::uniform_real_distribution<double> U(0, 1);
  int slivers = 0;
  for (int m = 0; m < 40; ++m) {
    SCOPED_TRACE(::testing::Message() << "mesh " << m);
    std::mt19937_64 rng(86 + m);
    PlanMesh mesh(RandomMesh(8, 6, 300 + m, 1u << 30));
    // Holes: a tenth of the triangles with a neighbour on each side taken out.
    {
      const auto sides = mesh.Sides();
      std::vector<std::array<int, 3>> kept;
      for (const auto &t : mesh.tris) {
        bool inside = true;
        for (int k = 0; k < 3; ++k)
          inside = inside && sides.at({std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}).size() == 2;
        if (!(inside && U(rng) < 0.1)) kept.push_back(t);
      }
      mesh.tris.swap(kept);
    }
    // Slivers on a third of the boundary sides.
    std::vector<char> split(mesh.tris.size(), 0);
    std::vector<std::array<int, 3>> added;
    for (const auto &[side, on] : mesh.Sides()) {
      const int t = on[0];
      if (on.size() != 1 || split[t] || U(rng) > 0.33) continue;
      split[t] = 1;
      const int a = side.first, b = side.second;
      int c = 0;
      const int s = mesh.PointOffSide(t, a, b, 0.00005 * std::pow(10.0, U(rng)), c);
      mesh.tris[t] = {a, b, s};
      added.push_back({a, s, c});
      added.push_back({s, b, c});
      ++slivers;
    }
    mesh.tris.insert(mesh.tris.end(), added.begin(), added.end());
    const std::vector<PlanTriangle> kept = mesh.Triangles();
    const Placement placement = RandomPlacement(m, rng);
    const std::vector<size_t> order = ShuffledOrder(kept.size(), rng);
    const auto corners = TriangleCorners(kept, order, placement, [](size_t) { return 0; }, [](size_t) { return false; });
    CGeoTIN tin;
    ASSERT_EQ(tin.CreateTriangles(static_cast<uint32_t>(kept.size()), corners.data(), 0, nullptr), 1);
    const double area = PlanArea(kept);
    const uint32_t holes = tin.NumberOfHoles();
    EXPECT_NEAR(tin.Area(), area, 1e-5);
    for (int round = 0; round < 2; ++round) {
      EXPECT_NEAR(RetriangulatedArea(tin), area, 1e-5) << "round " << round;
      EXPECT_EQ(tin.NumberOfHoles(), holes) << "round " << round;
    }
  }
  EXPECT_GT(slivers, 400);
}

namespace {

// A host's TIN with thin holes, triangulated plain (0x40) and as a quality mesh of the same input:
// the plain one's ring sides, area, heights and texts are what the quality mesh must keep.
struct ThinHoleHost {
  Placement placement;
  double size = 31;                        // the square outline, m
  std::vector<std::array<double, 2>> more; // points of the surface (E, N)
  std::vector<double> heights;             // of every point, in the order they are added
  std::vector<ThinHole> holes;

  void Build(CGeoTIN &tin) const {
    AddHostsSquare(tin, placement, size, more);
    for (const ThinHole &hole : holes) hole.AddTo(tin, placement);
    ASSERT_EQ(tin.NumberOfPoints(), heights.size());
    for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i) tin.NthPoint(i)->elevation = heights[i];
  }
};

// The sides of a TIN's triangles by their ends' plan positions (E, N), each way round.
std::set<std::array<double, 4>> PlanSides(const CGeoTIN &tin) {
  std::set<std::array<double, 4>> sides;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    for (int k = 0; k < 3; ++k) {
      const geotin_Point &a = *tin.NthPoint(tri.vertex[k]), &b = *tin.NthPoint(tri.vertex[(k + 1) % 3]);
      sides.insert({a.easting, a.northing, b.easting, b.northing});
      sides.insert({b.easting, b.northing, a.easting, a.northing});
    }
  }
  return sides;
}

// Whether a triangle's centroid lies inside the hole's ring, in plan.
bool CentroidInside(const CGeoTIN &tin, uint32_t t, const ThinHole &hole, const Placement &placement) {
  const geotin_Triangle &tri = *tin.NthTriangle(t);
  std::array<double, 2> c{0, 0};
  for (int k = 0; k < 3; ++k) {
    const std::array<double, 2> p = placement.Plan(At(tin, tri.vertex[k]));
    c[0] += p[0] / 3;
    c[1] += p[1] / 3;
  }
  std::vector<geo_nee> ring;
  for (const auto &r : hole.Ring()) ring.push_back(geo_nee{r[1], r[0], 0});
  const geo_nee centroid{c[1], c[0], 0};
  return geo_point_in_poly(static_cast<int>(ring.size()), ring.data(), &centroid) != 0;
}

// The host's TIN triangulated plain (0x40, and over the hull where `flags` asks for it) and as a
// quality mesh (`flags`, `degrees`, `area`):
// both succeed; the quality mesh holds the plain one's area and says nothing where the plain one
// says nothing; of each hole the plain one keeps, it holds no triangle and (under switches that
// split no segment, 0x4 and 0x8 off) each side as a mesh side; and every point it adds lies on the
// plain TIN's surface. The points it added; -1 where the refinement came to the most points it may
// add (error 6, the TIN as it was).
int ExpectTheQualityMeshKeepsThePlainOnesHoles(const ThinHoleHost &host, uint16_t flags, double degrees,
                                               double area = 0) {
  TestTIN plain, refined;
  std::string plainText, refinedText;
  for (const bool refine : {false, true}) {
    CGeoTIN &tin = refine ? refined : plain;
    host.Build(tin);
    DebugText debug;
    geotin_Error error = geotin_ErrorNone;
    const int result = tin.Triangulate(refine ? flags : 0x40 | (flags & 0x2), degrees * geo_pi / 180, area, &error);
    (refine ? refinedText : plainText) = debug.Text();
    if (refine && !result && error == geotin_ErrorPrecision) {
      EXPECT_EQ(tin.NumberOfPoints(), host.heights.size());
      EXPECT_EQ(tin.NumberOfTriangles(), 0u);
      return -1;
    }
    EXPECT_EQ(result, 1) << "error " << error;
  }
  EXPECT_TRUE(refined.IndicesValid());
  EXPECT_NEAR(refined.Area(), plain.Area(), 1e-7);
  if (plainText.empty()) {
    EXPECT_EQ(refinedText, "");
  }
  // A hole the plain TIN keeps: its sides are sides of the plain mesh, and no triangle of it lies
  // inside the hole's ring.
  const std::set<std::array<double, 4>> plainSides = PlanSides(plain), refinedSides = PlanSides(refined);
  for (const ThinHole &hole : host.holes) {
    const auto ring = hole.Ring();
    std::vector<std::array<double, 4>> sides;
    bool kept = true;
    for (size_t k = 0; k < ring.size(); ++k) {
      const geo_nee a = host.placement.At(ring[k]), b = host.placement.At(ring[(k + 1) % ring.size()]);
      sides.push_back({a.easting, a.northing, b.easting, b.northing});
      kept = kept && plainSides.count(sides.back());
    }
    for (uint32_t t = 0; t < plain.NumberOfTriangles() && kept; ++t)
      kept = !CentroidInside(plain, t, hole, host.placement);
    if (!kept) continue;
    for (uint32_t t = 0; t < refined.NumberOfTriangles(); ++t)
      EXPECT_FALSE(CentroidInside(refined, t, hole, host.placement)) << "triangle " << t << " inside a hole";
    if (flags & (0x4 | 0x8)) continue;
    for (size_t k = 0; k < sides.size(); ++k) EXPECT_EQ(refinedSides.count(sides[k]), 1u) << "the hole's side " << k;
  }
  const uint32_t given = static_cast<uint32_t>(host.heights.size());
  for (uint32_t i = given; i < refined.NumberOfPoints(); ++i) {
    const geotin_Point &p = *refined.NthPoint(i);
    double slope = 0;
    const double surface = SurfaceAt(plain, p.easting, p.northing, &slope);
    EXPECT_NEAR(p.elevation, surface, 1e-6 + slope * 1e-14 * std::max(std::fabs(p.easting), std::fabs(p.northing)))
        << "added point " << i << " at E " << p.easting << " N " << p.northing;
  }
  return static_cast<int>(refined.NumberOfPoints() - given);
}

} // namespace

// A host's 31 m square outline, turned, at N 1,090,811 E 194,405 (where the mesh generator tells a
// point from a segment within 0.11 mm), with a hole 0.15 mm wide and 8.9 m long and a point of the
// surface 0.07 mm inside it off its lower side, heights 100 to 103 m. The constraint set runs both
// long sides through the point, the hole's seed empties the hole on one side of it only, and the
// fit to the rings takes the part beyond out of a plain triangulation. A quality mesh refined that
// part first and filled it with points: under 0xD1 at 22 degrees and six more of the switches,
// angles and area bounds below the refinement came to the most points it may add (11,400 or
// 15,192) and gave error 6; under 0x11 at 10 degrees it added 9,170 points, and the fit no longer
// found the part: the hole was filled (0.0009 m2 more than the plain triangulation, its long sides
// no mesh sides, a side named as having surface on both hands), and the added points took their
// heights from the input's triangulation before the fit, across the hole (1.66 m off the plain
// TIN's surface). Under each, the quality mesh keeps the hole, its sides and the plain one's
// surface.
TEST(TinBuild, AQualityMeshKeepsAThinHoleBesideAPointAsThePlainTriangulationDoes) {
  ThinHoleHost host;
  host.placement = Placement{2.24, 1, 194405.3, 1090810.7};
  host.more = {{5, 7}, {20, 25}, {25, 4}, {15, 18}, {8, 22}};
  const ThinHole hole{{11, 12}, 0.3, 8.9, {0.00015, 0.00015}, {0, 0}};
  host.more.push_back(hole.Along(3.6, 0.00007));
  host.holes = {hole};
  for (size_t i = 0; i < 4 + host.more.size() + 4; ++i)
    host.heights.push_back(100 + 0.37 * static_cast<double>(i * 7 % 9));
  struct Case {
    uint16_t flags;
    double degrees, area;
  };
  for (const Case &c : {Case{0xD1, 22, 0}, Case{0x51, 30, 0}, Case{0x11, 10, 0}, Case{0x91, 25, 0}, Case{0x71, 20, 2},
                        Case{0x55, 22, 0}, Case{0x59, 22, 0}, Case{0xD5, 28, 0}}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << ", " << c.degrees
                                      << " degrees");
    EXPECT_GT(ExpectTheQualityMeshKeepsThePlainOnesHoles(host, c.flags, c.degrees, c.area), 0);
  }
}

// Random hosts' thin holes, at length: 31 m square outlines turned at random, at eastings up to 2.5e7
// m and northings half that to as much (where the generator tells a point from a segment within
// some 0.01 to 2.5 mm), with one to three holes 0.15 to 5 mm wide and 0.5 to 9 m long, their ends
// slanted in or out by up to 1 mm; in three of four a point of the surface beside a hole's side:
// inside the hole within a separation of both sides where it is that narrow, or anywhere within
// two separations of its lower side, or outside it within one; up to a dozen other points;
// heights 100 to 103 m. Each is meshed plain and under a quality switch at 10 to 30 degrees (one
// in four with an area bound too; some over the hull, and the plain one with them): the quality
// mesh keeps every hole the plain one keeps, the holes' sides, the area and the silence, and its
// added points lie on the plain TIN's surface; or it comes to the most points it may add (error
// 6). (Before, 70 of the 300 failed: each gave added points heights off the plain TIN's surface,
// by up to 2.1 m, and 2 filled a hole.)
TEST(TinBuild, RandomThinHoleHostsKeepThePlainTriangulationsHolesInQualityMeshes) {
  std::mt19937_64 rng(97);
  std::uniform_real_distribution<double> U(0, 1);
  const uint16_t switches[] = {0xD1, 0x51, 0x91, 0x11, 0xD5, 0x55, 0x59, 0x53, 0xD3};
  int added = 0, bounded = 0;
  for (int run = 0; run < 300 && !HasFailure(); ++run) {
    ThinHoleHost host;
    const double scale = std::pow(10.0, 5 + 2.4 * U(rng));
    host.placement = Placement{6.283 * U(rng), 1, scale * U(rng), scale * (0.5 + 0.5 * U(rng))};
    const double separation = 1e-10 * scale; // (about)
    for (int h = 0, n = 1 + static_cast<int>(rng() % 3); h < n; ++h) {
      ThinHole hole{{4 + 8 * h + 3 * U(rng), 4 + 8 * h + 3 * U(rng)}, 6.283 * U(rng), 0.5 + 8.5 * U(rng), {}, {}};
      const double width = 0.00015 * std::pow(5 / 0.15, U(rng));
      hole.width = {width, width};
      hole.slant = {0.002 * U(rng) - 0.001, 0.002 * U(rng) - 0.001};
      host.holes.push_back(hole);
    }
    if (run % 4) {
      const ThinHole &hole = host.holes[rng() % host.holes.size()];
      // Inside the hole within a separation of both sides where it is narrow enough, else of one;
      // or outside it within one.
      const double w = hole.width[0], pick = U(rng);
      const double low = std::max(0.0, w - separation), high = std::min(w, separation);
      const double off = pick < 1.0 / 3 ? (low < high ? low + (high - low) * U(rng) : high * U(rng))
                         : pick < 2.0 / 3 ? std::min(w, 2 * separation) * U(rng)
                                          : -separation * (0.1 + 0.9 * U(rng));
      host.more.push_back(hole.Along(hole.length * (0.1 + 0.8 * U(rng)), off));
    }
    for (int k = static_cast<int>(rng() % 13); k > 0; --k) host.more.push_back({1 + 29 * U(rng), 1 + 29 * U(rng)});
    for (size_t i = 0; i < 4 + host.more.size() + 4 * host.holes.size(); ++i) host.heights.push_back(100 + 3 * U(rng));
    const uint16_t flags = switches[rng() % std::size(switches)] | (run % 4 == 3 ? 0x20 : 0);
    const double degrees = 10 + 20 * U(rng);
    SCOPED_TRACE(::testing::Message() << "run " << run << ", flags 0x" << std::hex << flags << std::dec << ", "
                                      << degrees << " degrees");
    const int more = ExpectTheQualityMeshKeepsThePlainOnesHoles(host, flags, degrees, flags & 0x20 ? 2 : 0);
    if (more < 0) {
      ++bounded;
    } else {
      added += more;
    }
  }
  EXPECT_GT(added, 10000);
  EXPECT_LT(bounded, 10);
}

namespace {

// A mesh in the generator's exchange layout, of its own arrays: points (x, y) and triangles
// (three corners each), each triangle's neighbours across its sides worked out (-1 none).
struct OwnMesh {
  std::vector<double> xy;
  std::vector<int> corners, across;
  geotin_MeshIO io{};

  OwnMesh(std::vector<double> points, std::vector<int> triangles) : xy(std::move(points)), corners(std::move(triangles)) {
    const size_t T = corners.size() / 3;
    across.assign(3 * T, -1);
    for (size_t t = 0; t < T; ++t)
      for (size_t k = 0; k < 3; ++k)
        for (size_t u = 0; u < T; ++u)
          for (size_t j = 0; j < 3 && u != t; ++j)
            if (corners[3 * u + (j + 1) % 3] == corners[3 * t + (k + 2) % 3] &&
                corners[3 * u + (j + 2) % 3] == corners[3 * t + (k + 1) % 3])
              across[3 * t + k] = static_cast<int>(u);
    io.pointlist = xy.data();
    io.numberofpoints = static_cast<int>(xy.size() / 2);
    io.trianglelist = corners.data();
    io.neighborlist = across.data();
    io.numberoftriangles = static_cast<int>(T);
    io.numberofcorners = 3;
  }
};

} // namespace

// The check of a refinement's answer before it is taken: a 10 m square at N 6,400,000 E 150,000
// as the input's triangulation (two triangles), and answers of a point added in its middle. A
// sound one (four triangles round the point) passes; a triangle turned the other way, one of
// three points in line, a corner that is no point, a point that is not finite, a triangle given
// twice (its area counted twice, the signed sum of the others' right), a point added beyond the
// input by more than the reach, are each named.
TEST(MeshRingFit, AnAnswerThatIsNoSoundTINIsNamed) {
  const double e = 150000, n = 6400000;
  const std::vector<double> square{e, n, e + 10, n, e + 10, n + 10, e, n + 10};
  OwnMesh input(square, {0, 1, 2, 0, 2, 3});
  std::vector<double> withMiddle = square;
  withMiddle.insert(withMiddle.end(), {e + 5, n + 5});
  const std::vector<int> fan{0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
  const double reach = 1.3e-3;
  EXPECT_EQ(meshringfit::UnsoundMesh(OwnMesh(withMiddle, fan).io, &input.io, 0, reach), "");
  EXPECT_EQ(meshringfit::UnsoundMesh(OwnMesh(withMiddle, fan).io, &input.io, 0.9 * reach, reach), "");
  EXPECT_EQ(meshringfit::UnsoundMesh(OwnMesh(withMiddle, fan).io, nullptr, 0, reach), "");
  struct Case {
    const char *what;
    std::vector<double> points;
    std::vector<int> triangles;
    double off;
    const char *named;
  };
  std::vector<double> inLine = withMiddle, notFinite = withMiddle;
  inLine.insert(inLine.end(), {e + 7.5, n + 7.5});
  notFinite[9] = std::nan("");
  const Case cases[] = {
      {"a triangle turned the other way", withMiddle, {0, 1, 4, 2, 1, 4, 2, 3, 4, 3, 0, 4}, 0, "triangle 2 is turned"},
      {"three points in line", inLine, {0, 1, 4, 1, 2, 5, 1, 5, 4, 2, 3, 5, 3, 4, 5, 3, 0, 4, 4, 5, 2}, 0,
       "triangle 7 is turned the other way or has no area"},
      {"a corner that is no point", withMiddle, {0, 1, 4, 1, 2, 4, 2, 3, 5, 3, 0, 4}, 0, "triangle 3 has a corner"},
      {"a point that is not finite", notFinite, fan, 0, "point 5 is not finite"},
      {"a triangle given twice", withMiddle, {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 1, 2, 4}, 0,
       "areas sum to 125.0000 m2 where its input covers 100.0000 m2"},
      {"a point added beyond the input", withMiddle, fan, 24.07, "lies 24.0700 m off the surface of its input"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string named = meshringfit::UnsoundMesh(OwnMesh(c.points, c.triangles).io, &input.io, c.off, reach);
    EXPECT_NE(named.find(c.named), std::string::npos) << named;
  }
}

// A 55 m square at N 6,400,000 E 150,000 with a hole 1.3 mm wide and 5.45 m long, and a point of
// the surface 0.31 mm off the hole's side: the constraint set runs the side through the point, and
// the fit to the rings puts back the thin piece between the side as given and the side so bent,
// which the refinement under 0x8 split into points in line on either hand of the point. Cut ear by
// ear, the piece held triangles of three such points (9.8e-15 m2 under 0x1C at 32.5 degrees, 5.4e-11
// and 7.8e-14 m2 at 20 and 25); each triangle has an area, the piece is put back all the same.
TEST(TinBuild, TheFitAlongASideThatTheRefinementSplitAddsNoTriangleWithoutArea) {
  const std::vector<geo_nee> points{{6400000, 150000, 99.49},
                                    {6400016.0823860718, 149947.35445273644, 100.14},
                                    {6399963.4368388085, 149931.27206666465, 99.35},
                                    {6399947.3544527367, 149983.91761392821, 99.49},
                                    {6399979.9834962627, 149963.1891284764, 98.82},
                                    {6399979.4830022743, 149968.6207705556, 100.03},
                                    {6399979.4843455972, 149968.62089433483, 98.61},
                                    {6399979.9847517777, 149963.18924416479, 100.71},
                                    {6399979.8260321049, 149964.89460245633, 100.52}};
  struct Case {
    uint16_t flags;
    double degrees, area;
  };
  for (const Case &c : {Case{0x1C, 32.505, 0}, Case{0x1C, 30, 0}, Case{0x1C, 20, 0}, Case{0x5C, 25, 0},
                        Case{0x3C, 25, 5}, Case{0x18, 25, 0}}) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << ", " << c.degrees << " degrees");
    CGeoTIN plain, refined;
    for (CGeoTIN *tin : {&plain, &refined}) {
      ASSERT_EQ(tin->AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse), 1);
      uint32_t outline[] = {0, 1, 2, 3}, hole[] = {4, 5, 6, 7};
      ASSERT_EQ(tin->CreateRegion(4, outline), 1);
      ASSERT_EQ(tin->CreateHole(4, hole), 1);
    }
    geotin_Error error = geotin_ErrorNone;
    ASSERT_EQ(plain.Triangulate(0x40, 0, 0, &error), 1);
    ASSERT_EQ(refined.Triangulate(c.flags, c.degrees * geo_pi / 180, c.area, &error), 1) << "error " << error;
    EXPECT_EQ(SidesRunTwice(refined), 0);
    EXPECT_NEAR(refined.Area(), plain.Area(), 1e-6);
    int withoutArea = 0;
    for (uint32_t t = 0; t < refined.NumberOfTriangles(); ++t) {
      const geotin_Triangle &tri = *refined.NthTriangle(t);
      const geo_nee a = At(refined, tri.vertex[0]), b = At(refined, tri.vertex[1]), c3 = At(refined, tri.vertex[2]);
      const double twice = (b.easting - a.easting) * (c3.northing - a.northing) - (b.northing - a.northing) * (c3.easting - a.easting);
      const double longest = std::max({std::hypot(b.easting - a.easting, b.northing - a.northing),
                                       std::hypot(c3.easting - b.easting, c3.northing - b.northing),
                                       std::hypot(a.easting - c3.easting, a.northing - c3.northing)});
      withoutArea += !(twice / longest > 1e-8); // a corner within 10 nm of the line through the others
    }
    EXPECT_EQ(withoutArea, 0);
  }
}
