// The bands over a TIN's rings give the answer of a look at every side of the ring.
#include "surfaces/TinRingIndex.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "surfaces/CGeoTIN.h"

namespace {

// The odd-crossings rule over every side, as written out for a ring.
bool EverySide(const std::vector<geotin_Point> &pts, const std::vector<uint32_t> &ring, const geo_nee &p) {
  bool inside = false;
  for (size_t k = 0; k < ring.size(); ++k) {
    const geotin_Point &a = pts[ring[k]], &b = pts[ring[(k + 1) % ring.size()]];
    if (!((a.northing <= p.northing && p.northing < b.northing) || (b.northing <= p.northing && p.northing < a.northing)))
      continue;
    if (a.easting + (p.northing - a.northing) * (b.easting - a.easting) / (b.northing - a.northing) > p.easting)
      inside = !inside;
  }
  return inside;
}

TEST(TinRingIndex, AgreesWithEverySideOnAJaggedRing) {
  uint64_t s = 3;
  const auto uniform = [&s]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  // A star of 600 points with random radii, a long horizontal side and repeated northings.
  std::vector<geotin_Point> pts;
  std::vector<uint32_t> ring;
  for (int k = 0; k < 600; ++k) {
    const double a = 2 * 3.141592653589793 * k / 600, r = 50 + uniform() * 40;
    double n = 1000 + r * std::cos(a), e = 2000 + r * std::sin(a);
    if (k % 7 == 0) n = std::round(n); // shared northings
    pts.push_back(geotin_Point{n, e, 0, 1});
    ring.push_back(static_cast<uint32_t>(k));
  }
  pts[300].easting = pts[299].easting + 60; // a side reaching far east
  geotin_Polygon polygon{geo_nee{1000, 2000, 0}, static_cast<uint32_t>(ring.size()), ring.data(), nullptr};
  TinRingIndex index;
  for (int i = 0; i < 20000; ++i) {
    geo_nee p{900 + uniform() * 200, 1900 + uniform() * 200, 0};
    if (i % 4 == 0) p.northing = pts[static_cast<size_t>(uniform() * pts.size())].northing; // on a vertex's northing
    if (i % 8 == 0) p.easting = pts[static_cast<size_t>(uniform() * pts.size())].easting;
    ASSERT_EQ(index.Inside(false, 0, polygon, pts.data(), static_cast<uint32_t>(pts.size()), p), EverySide(pts, ring, p))
        << p.northing << " " << p.easting;
  }
  // A ring naming a point that is not there is no ring; with the point there again it is.
  const geo_nee centre{1000, 2000, 0};
  EXPECT_FALSE(index.Inside(false, 0, polygon, pts.data(), 599, centre));
  EXPECT_TRUE(index.Inside(false, 0, polygon, pts.data(), 600, centre));
  // Moved points count once the bands are invalidated.
  for (geotin_Point &q : pts) q.northing += 500;
  index.Invalidate();
  EXPECT_FALSE(index.Inside(false, 0, polygon, pts.data(), 600, centre));
  EXPECT_TRUE(index.Inside(false, 0, polygon, pts.data(), 600, geo_nee{1500, 2000, 0}));
}

} // namespace
