#include "surfaces/SurfaceRings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/GeoFunctions.h"
#include "surfaces/CGeoTIN.h"

namespace {

std::vector<geotin_Point> PointsAt(const std::vector<std::pair<double, double>> &eastNorth) {
  std::vector<geotin_Point> points;
  for (const auto &[e, n] : eastNorth) points.push_back(geotin_Point{n, e, 0, geotin_PointInUse});
  return points;
}

} // namespace

// Sides that name no point, join a point to itself or come again (either way round) are left
// out; a square given clockwise is a region walked anticlockwise, its seed inside; a chain that
// does not close is kept, marked open, only when asked. Nothing to walk gives nothing.
TEST(SurfaceRings, SidesThatNameNoPointOrDoNotCloseAndEmptyInput) {
  const std::vector<geotin_Point> points = PointsAt({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {10, 0}, {14, 0}, {14, 4}});
  const uint32_t count = static_cast<uint32_t>(points.size());
  const std::vector<std::pair<uint32_t, uint32_t>> square = {{0, 3}, {3, 2}, {2, 1}, {1, 0}, {1, 2}, {0, 99}, {2, 2}};
  const std::vector<SurfaceRing> rings = SurfaceRings(square, points.data(), count, 0.001);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_FALSE(rings[0].hole);
  EXPECT_TRUE(rings[0].closed);
  ASSERT_EQ(rings[0].points.size(), 4u);
  std::vector<geo_nee> at;
  for (uint32_t p : rings[0].points) at.push_back(geotin_Position(points[p]));
  double twice = 0;
  for (size_t k = 0; k < at.size(); ++k)
    twice += at[k].easting * at[(k + 1) % at.size()].northing - at[(k + 1) % at.size()].easting * at[k].northing;
  EXPECT_DOUBLE_EQ(twice, 32);
  const geo_nee seed = SurfaceRingSeed(rings[0], points.data(), 0.001);
  EXPECT_EQ(geo_point_in_poly(4, at.data(), &seed), 1);

  const std::vector<std::pair<uint32_t, uint32_t>> chain = {{4, 5}, {5, 6}};
  EXPECT_TRUE(SurfaceRings(chain, points.data(), count, 0.001).empty());
  const std::vector<SurfaceRing> open = SurfaceRings(chain, points.data(), count, 0.001, true);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_FALSE(open[0].closed);
  EXPECT_EQ(open[0].points.size(), 3u);

  EXPECT_TRUE(SurfaceRings({}, points.data(), count, 0.001).empty());
  EXPECT_TRUE(SurfaceRings(square, nullptr, count, 0.001).empty());
  EXPECT_TRUE(SurfaceRings({{0, 1}, {1, 0}}, points.data(), count, 0.001).empty());
}

// A checkerboard of unit cells, 60 a side, from the dark cells' sides in random order and each
// either way: its pieces touch at their corners only, every inner point has four sides, and
// rays from the seeds cross sides many cells away. Each light cell inside gets a hole of its
// own, seeded inside that cell, and the regions less the holes make up the dark cells' area.
TEST(SurfaceRings, ACheckerboardGivesAHoleInEachGapInAnyOrder) {
  constexpr int kCells = 60;
  std::vector<std::pair<double, double>> grid;
  for (int n = 0; n <= kCells; ++n)
    for (int e = 0; e <= kCells; ++e) grid.emplace_back(e + 0.25 * n, n); // sheared: no side along a grid line
  const std::vector<geotin_Point> points = PointsAt(grid);
  const auto at = [](int e, int n) { return static_cast<uint32_t>(n * (kCells + 1) + e); };
  std::vector<std::pair<uint32_t, uint32_t>> sides;
  for (int n = 0; n < kCells; ++n)
    for (int e = n % 2; e < kCells; e += 2) {
      const uint32_t a = at(e, n), b = at(e + 1, n), c = at(e + 1, n + 1), d = at(e, n + 1);
      sides.insert(sides.end(), {{a, b}, {b, c}, {c, d}, {d, a}});
    }
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    std::vector<std::pair<uint32_t, uint32_t>> given = sides;
    uint32_t state = seed;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (size_t k = given.size(); k > 1; --k) std::swap(given[k - 1], given[next() % k]);
    for (auto &s : given)
      if (next() & 0x10000) std::swap(s.first, s.second);
    const std::vector<SurfaceRing> rings =
        SurfaceRings(given, points.data(), static_cast<uint32_t>(points.size()), 0.001);
    size_t holes = 0;
    double area = 0;
    std::vector<char> gap(kCells * kCells, 0);
    for (const SurfaceRing &ring : rings) {
      std::vector<geo_nee> pos;
      for (uint32_t p : ring.points) pos.push_back(geotin_Position(points[p]));
      double twice = 0;
      for (size_t k = 0; k < pos.size(); ++k)
        twice += pos[k].easting * pos[(k + 1) % pos.size()].northing -
                 pos[(k + 1) % pos.size()].easting * pos[k].northing;
      area += twice / 2;
      if (!ring.hole) continue;
      ++holes;
      ASSERT_EQ(ring.points.size(), 4u);
      const geo_nee seed = SurfaceRingSeed(ring, points.data(), 0.001);
      const int n = static_cast<int>(std::floor(seed.northing));
      const int e = static_cast<int>(std::floor(seed.easting - 0.25 * seed.northing));
      ASSERT_TRUE(n > 0 && n < kCells - 1 && e > 0 && e < kCells - 1) << seed.easting << " " << seed.northing;
      EXPECT_EQ((n + e) % 2, 1);
      EXPECT_EQ(gap[n * kCells + e]++, 0);
    }
    EXPECT_EQ(holes, static_cast<size_t>((kCells - 2) * (kCells - 2) / 2));
    EXPECT_NEAR(area, kCells * kCells / 2, 1e-6);
  }
}
