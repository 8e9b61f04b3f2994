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

// A comb of 2,500 teeth, each 1 m wide, 1 m from the next and 2,500 m long, with a square hole
// half a metre wide in every hundredth tooth halfway up: 10,100 sides in random order and each
// either way, at the origin and turned at national-grid coordinates. Most sides are long and a
// ray from a point in a tooth crosses hundreds of them. The outline is one region, its points
// in their order round it anticlockwise; each hole is its own square clockwise; each seed lies
// 1 mm off the middle of its ring's first side, inside the ring and on its side of the surface.
TEST(SurfaceRings, ACombOfLongTeethWithHolesInAnyOrder) {
  constexpr int kTeeth = 2500, kEvery = 100;
  constexpr double kLength = kTeeth;
  // In the comb's own frame: x along the base, y up the teeth.
  std::vector<std::pair<double, double>> shape{{0, 0}, {2.0 * kTeeth - 1, 0}};
  for (int t = kTeeth - 1; t >= 0; --t) {
    shape.emplace_back(2.0 * t + 1, 1 + kLength);
    shape.emplace_back(2.0 * t, 1 + kLength);
    if (t > 0) {
      shape.emplace_back(2.0 * t, 1);
      shape.emplace_back(2.0 * t - 1, 1);
    }
  }
  const uint32_t outline = static_cast<uint32_t>(shape.size());
  std::vector<std::pair<uint32_t, uint32_t>> sides;
  for (uint32_t k = 0; k < outline; ++k) sides.emplace_back(k, (k + 1) % outline);
  for (int t = 0; t < kTeeth; t += kEvery) {
    const uint32_t a = static_cast<uint32_t>(shape.size());
    const double x = 2.0 * t + 0.25, y = kLength / 2;
    shape.insert(shape.end(), {{x, y}, {x + 0.5, y}, {x + 0.5, y + 0.5}, {x, y + 0.5}});
    sides.insert(sides.end(), {{a, a + 1}, {a + 1, a + 2}, {a + 2, a + 3}, {a + 3, a}});
  }
  ASSERT_EQ(sides.size(), 10100u);
  // Where a point of the comb's frame lies: 1 on the surface, -1 in a hole, 0 outside, by its
  // place among the teeth (no side lies within 0.1 mm of a seed).
  const auto where = [&](double x, double y) {
    if (y < 0 || x < 0 || x > 2.0 * kTeeth - 1 || y > 1 + kLength) return 0;
    const int t = static_cast<int>(std::floor(x / 2));
    if (y > 1 && x - 2.0 * t > 1) return 0;
    if (t % kEvery == 0 && x - 2.0 * t > 0.25 && x - 2.0 * t < 0.75 && y > kLength / 2 && y < kLength / 2 + 0.5)
      return -1;
    return 1;
  };
  for (const double turn : {0.0, 0.3}) {
    const double east = turn == 0 ? 0 : 150000, north = turn == 0 ? 0 : 6400000;
    std::vector<std::pair<double, double>> placed;
    for (const auto &[x, y] : shape)
      placed.emplace_back(east + x * std::cos(turn) - y * std::sin(turn),
                          north + x * std::sin(turn) + y * std::cos(turn));
    const std::vector<geotin_Point> points = PointsAt(placed);
    std::vector<std::pair<uint32_t, uint32_t>> given = sides;
    uint32_t state = turn == 0 ? 5 : 6;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (size_t k = given.size(); k > 1; --k) std::swap(given[k - 1], given[(next() >> 8) % k]);
    for (auto &s : given)
      if (next() & 0x10000) std::swap(s.first, s.second);
    const std::vector<SurfaceRing> rings =
        SurfaceRings(given, points.data(), static_cast<uint32_t>(points.size()), 0.001);
    ASSERT_EQ(rings.size(), 1u + kTeeth / kEvery) << turn;
    size_t regions = 0;
    std::vector<char> holeSeen(kTeeth / kEvery, 0);
    for (const SurfaceRing &ring : rings) {
      ASSERT_TRUE(ring.closed);
      const uint32_t first = ring.points[0];
      std::vector<uint32_t> expected;
      if (!ring.hole) {
        ++regions;
        ASSERT_LT(first, outline);
        for (uint32_t k = 0; k < outline; ++k) expected.push_back((first + k) % outline);
      } else {
        ASSERT_GE(first, outline);
        const uint32_t a = outline + (first - outline) / 4 * 4, at = first - a;
        for (uint32_t k = 0; k < 4; ++k) expected.push_back(a + (at + 4 - k) % 4); // clockwise
        EXPECT_EQ(holeSeen[(first - outline) / 4]++, 0);
      }
      EXPECT_EQ(ring.points, expected) << turn;
      // The seed, by hand: 1 mm to the left of the first side's middle (a region's inside),
      // to its right for a hole.
      const auto &[x0, y0] = shape[ring.points[0]];
      const auto &[x1, y1] = shape[ring.points[1]];
      const double length = std::hypot(x1 - x0, y1 - y0), left = ring.hole ? -0.001 : 0.001;
      const double x = (x0 + x1) / 2 - left * (y1 - y0) / length, y = (y0 + y1) / 2 + left * (x1 - x0) / length;
      EXPECT_EQ(where(x, y), ring.hole ? -1 : 1) << turn << " " << x << " " << y;
      const geo_nee seed = SurfaceRingSeed(ring, points.data(), 0.001);
      EXPECT_NEAR(seed.easting, east + x * std::cos(turn) - y * std::sin(turn), 1e-6);
      EXPECT_NEAR(seed.northing, north + x * std::sin(turn) + y * std::cos(turn), 1e-6);
    }
    EXPECT_EQ(regions, 1u);
  }
}
