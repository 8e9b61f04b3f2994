// Points by plan position: the nearest within a tolerance across cell borders, a point at
// exactly the tolerance included, exact matches, and positions that cannot be filed.
#include "surfaces/PlanPointHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "foundation/GeoConstants.h"

namespace {

TEST(PlanPointHash, NearestWithinTheToleranceAcrossCells) {
  PlanPointHash hash(1.0, 100.0, 200.0);
  hash.Add(7, 200.0 + 0.999, 100.0 + 0.999); // just inside cell (0, 0)
  hash.Add(8, 200.0 + 1.25, 100.0 + 1.0);     // cell (1, 1)
  // From cell (1, 1): both are in the 3 x 3 cells; the nearer one is taken.
  EXPECT_EQ(hash.Nearest(201.0, 101.0, 0.5), 7u);
  EXPECT_EQ(hash.Nearest(201.2, 101.0, 0.5), 8u);
  // A point at exactly the tolerance counts (0.25 apart, exact in binary); a smaller one misses.
  EXPECT_EQ(hash.Nearest(201.5, 101.0, 0.25), 8u);
  EXPECT_EQ(hash.Nearest(201.5, 101.0, 0.2), geo_no_index);
  EXPECT_EQ(hash.Nearest(201.0, 101.0, -1.0), geo_no_index);
  EXPECT_EQ(hash.Nearest(201.0, 101.0, std::nan("")), geo_no_index);
}

TEST(PlanPointHash, ExactMatchesAndPositionsThatAreNotFiled) {
  PlanPointHash hash(1e-4, 0, 0);
  hash.Add(1, 5.0, 6.0);
  hash.Add(2, 5.0, 6.0);
  hash.Add(3, INFINITY, 6.0);
  hash.Add(4, 1e300, 6.0);
  EXPECT_EQ(hash.Exact(5.0, 6.0), 2u);                // the one filed last
  EXPECT_EQ(hash.Nearest(5.0, 6.0, 0), 2u);           // tolerance 0 is an exact match
  EXPECT_EQ(hash.Exact(5.0, std::nextafter(6.0, 7.0)), geo_no_index);
  EXPECT_EQ(hash.Nearest(5.0, 6.0 + 5e-9, 1e-8), 1u); // equally near: the last the search meets
  EXPECT_EQ(hash.Exact(INFINITY, 6.0), geo_no_index);
  EXPECT_EQ(hash.Exact(1e300, 6.0), geo_no_index);
}

// Around cell borders and corners, with tolerances up to a cell: the nearest point within the
// tolerance, as a search over every point finds it (random positions: no ties).
TEST(PlanPointHash, NearestMatchesASearchOverEveryPoint) {
  struct Point {
    double n, e;
  };
  PlanPointHash hash(1.0, 0.5, -0.25);
  std::mt19937_64 rng(11);
  // Near the borders: a whole number of cells from the origin, give or take a little.
  std::uniform_int_distribution<int> whole(-3, 3);
  std::uniform_real_distribution<double> near(-0.6, 0.6), tolerance(0.0, 1.0);
  const auto position = [&](double origin) { return origin + whole(rng) + near(rng) * near(rng) * near(rng); };
  std::vector<Point> points;
  for (uint32_t i = 0; i < 400; ++i) {
    points.push_back(Point{position(-0.25), position(0.5)});
    hash.Add(i, points.back().n, points.back().e);
  }
  for (int q = 0; q < 4000; ++q) {
    const double n = position(-0.25), e = position(0.5), tol = tolerance(rng);
    uint32_t best = geo_no_index;
    double bestD = tol;
    for (uint32_t i = 0; i < points.size(); ++i) {
      const double dN = n - points[i].n, dE = e - points[i].e, d = std::sqrt(dN * dN + dE * dE);
      if (std::fabs(dN) <= tol && std::fabs(dE) <= tol && d <= bestD) {
        best = i;
        bestD = d;
      }
    }
    ASSERT_EQ(hash.Nearest(n, e, tol), best) << n << " " << e << " " << tol;
  }
}

TEST(PlanPointHash, AddUnlessExactFilesOnlyNewPositions) {
  PlanPointHash hash(1e-4, 0, 0);
  EXPECT_EQ(hash.AddUnlessExact(1, 5.0, 6.0), geo_no_index);
  EXPECT_EQ(hash.AddUnlessExact(2, 5.0, 6.0), 1u); // found, not filed again
  EXPECT_EQ(hash.AddUnlessExact(3, 5.0, std::nextafter(6.0, 7.0)), geo_no_index);
  EXPECT_EQ(hash.Exact(5.0, 6.0), 1u);
  EXPECT_EQ(hash.Exact(5.0, std::nextafter(6.0, 7.0)), 3u);
  EXPECT_EQ(hash.AddUnlessExact(4, INFINITY, 6.0), geo_no_index); // not filed
  EXPECT_EQ(hash.Exact(INFINITY, 6.0), geo_no_index);
}

} // namespace
