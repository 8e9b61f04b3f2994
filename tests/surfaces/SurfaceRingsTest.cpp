#include "surfaces/SurfaceRings.h"

#include <gtest/gtest.h>

#include <algorithm>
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
