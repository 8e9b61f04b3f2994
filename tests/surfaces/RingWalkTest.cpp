// The ring walk shared by the TIN's boundary and polygon rings, the isolated region's outline and
// the cut/fill boundary: at a point it takes the first link not yet walked after the one it came
// by, cyclically (of directed links, the first that leaves the point); it stops at the stop
// point or where no link is left.
#include "surfaces/RingWalk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RingWalk, TwoRingsMeetingAtAPointAndAnOpenChain) {
  // Triangles 0-1-2 and 0-3-4 sharing point 0, listed interleaved; then the chain 5-6-7.
  RingWalk walk({{0, 1}, {3, 4}, {1, 2}, {0, 3}, {2, 0}, {4, 0}, {5, 6}, {6, 7}});
  std::vector<uint32_t> points, links;
  uint32_t at = 1;
  ASSERT_TRUE(walk.Walk(at, 0, 1, points, &links));
  // At 0 the walk arrived by link 4 and goes on by link 5, into the second triangle.
  EXPECT_EQ(points, (std::vector<uint32_t>{1, 2, 0, 4, 3, 0}));
  EXPECT_EQ(links, (std::vector<uint32_t>{2, 4, 5, 1, 3, 0}));
  EXPECT_EQ(at, 1u);
  for (size_t k = 0; k < 6; ++k) EXPECT_TRUE(walk.Walked(k));

  points.clear();
  at = 6;
  EXPECT_FALSE(walk.Walk(at, 6, 6, points));
  EXPECT_EQ(points, (std::vector<uint32_t>{6}));
  EXPECT_EQ(at, 7u);
  EXPECT_FALSE(walk.Walked(6));

  // A point that no link touches ends the walk at once.
  points.clear();
  at = 42;
  EXPECT_FALSE(walk.Walk(at, 0, 42, points));
  EXPECT_TRUE(points.empty());
}

// A triangle 0 1 2 whose side 0-1 closes the mouth of a notch 1 3 0 in a ring 1 3 0 4 (links in
// the way the surface runs along them, triangle first). Undirected, the walk from 1 comes to 0
// by the triangle and turns back along the notch to 1, the two rings' sides the other way round
// each; directed, it goes on from 0 along the ring's side that leaves it. A point where no
// link leaves any more takes one that arrives.
TEST(RingWalk, DirectedLinksGoOnTheWayTheyRun) {
  const std::vector<RingWalk::Link> links = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {0, 4}, {4, 1}, {1, 3}};
  std::vector<uint32_t> points, taken;
  uint32_t at = 1;
  RingWalk undirected(links);
  ASSERT_TRUE(undirected.Walk(at, 0, 1, points, &taken));
  EXPECT_EQ(points, (std::vector<uint32_t>{1, 2, 0, 3}));
  EXPECT_EQ(taken, (std::vector<uint32_t>{1, 2, 3, 6}));

  RingWalk directed(links, true);
  points.clear();
  taken.clear();
  at = 1;
  ASSERT_TRUE(directed.Walk(at, 0, 1, points, &taken));
  EXPECT_EQ(points, (std::vector<uint32_t>{1, 2, 0, 4}));
  EXPECT_EQ(taken, (std::vector<uint32_t>{1, 2, 4, 5}));
  // The rest: from 1 along the notch's sides, and at 0, where only the triangle's side 0-1
  // leaves, back along it.
  points.clear();
  taken.clear();
  at = 1;
  ASSERT_TRUE(directed.Walk(at, 5, 1, points, &taken));
  EXPECT_EQ(points, (std::vector<uint32_t>{1, 3, 0}));
  EXPECT_EQ(taken, (std::vector<uint32_t>{6, 3, 0}));

  // A point whose open links all arrive: the walk takes the first after the one it came by, as
  // an undirected one does (and ends at 2, where nothing is left).
  RingWalk arriving({{1, 0}, {2, 0}, {3, 0}}, true);
  points.clear();
  at = 0;
  EXPECT_FALSE(arriving.Walk(at, 0, 5, points));
  EXPECT_EQ(points, (std::vector<uint32_t>{0}));
  EXPECT_EQ(at, 2u);
}

// Links between points of any numbers, far apart: a triangle through points near the top of
// the range walks as one of small numbers does, and a point between them that no link touches
// ends a walk at once.
TEST(RingWalk, PointsFarApartAndAPointBetweenThem) {
  constexpr uint32_t kFar = 4000000000u;
  RingWalk walk({{kFar, 7}, {7, kFar + 1}, {kFar + 1, kFar}});
  std::vector<uint32_t> points;
  uint32_t at = 8;
  EXPECT_FALSE(walk.Walk(at, 0, 8, points));
  EXPECT_TRUE(points.empty());
  at = 7;
  ASSERT_TRUE(walk.Walk(at, 0, 7, points));
  EXPECT_EQ(points, (std::vector<uint32_t>{7, kFar + 1, kFar}));
}

} // namespace
