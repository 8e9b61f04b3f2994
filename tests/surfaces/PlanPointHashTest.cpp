// Points by plan position: the nearest within a tolerance across cell borders, a point at
// exactly the tolerance included, exact matches, and positions that cannot be filed.
#include "surfaces/PlanPointHash.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

TEST(PlanPointHash, NearestWithinTheToleranceAcrossCells) {
  PlanPointHash hash(1.0, 100.0, 200.0);
  hash.Add(7, 200.0 + 0.999, 100.0 + 0.999); // just inside cell (0, 0)
  hash.Add(8, 200.0 + 1.25, 100.0 + 1.0);     // cell (1, 1)
  // From cell (1, 1): both are in the 3 x 3 cells; the nearer one is taken.
  EXPECT_EQ(hash.Nearest(201.0, 101.0, 0.5), 7u);
  EXPECT_EQ(hash.Nearest(201.2, 101.0, 0.5), 8u);
  // A point at exactly the tolerance counts (0.25 apart, exact in binary); a smaller one misses.
  EXPECT_EQ(hash.Nearest(201.5, 101.0, 0.25), 8u);
  EXPECT_EQ(hash.Nearest(201.5, 101.0, 0.2), kNone);
  EXPECT_EQ(hash.Nearest(201.0, 101.0, -1.0), kNone);
  EXPECT_EQ(hash.Nearest(201.0, 101.0, std::nan("")), kNone);
}

TEST(PlanPointHash, ExactMatchesAndPositionsThatAreNotFiled) {
  PlanPointHash hash(1e-4, 0, 0);
  hash.Add(1, 5.0, 6.0);
  hash.Add(2, 5.0, 6.0);
  hash.Add(3, INFINITY, 6.0);
  hash.Add(4, 1e300, 6.0);
  EXPECT_EQ(hash.Exact(5.0, 6.0), 2u);                // the one filed last
  EXPECT_EQ(hash.Nearest(5.0, 6.0, 0), 2u);           // tolerance 0 is an exact match
  EXPECT_EQ(hash.Exact(5.0, std::nextafter(6.0, 7.0)), kNone);
  EXPECT_EQ(hash.Nearest(5.0, 6.0 + 5e-9, 1e-8), 1u); // equally near: the last the search meets
  EXPECT_EQ(hash.Exact(INFINITY, 6.0), kNone);
  EXPECT_EQ(hash.Exact(1e300, 6.0), kNone);
}

} // namespace
