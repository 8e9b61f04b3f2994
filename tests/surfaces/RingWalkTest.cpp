// The ring walk shared by the TIN's boundary and polygon rings, the isolated region's outline and
// the cut/fill boundary: at a point it takes the first link not yet walked after the one it came
// by, cyclically (of directed links, the first that leaves the point, or given their directions,
// the one that turns least from the way back towards the surface); it stops at the stop point
// or where no link is left.
#include "surfaces/RingWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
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

// Two figures, the links running with the surface on their left (or all the other way round,
// with the surface on their right), listed in many orders and walked from their first links in
// rising, falling and random order:
//  - a square 0 1 2 3 with a triangular hole 1 5 4 that touches its corner 1, and a triangle
//    2 6 7 that hangs at its corner 2; the walk from the square's side 0-1 turns into the hole
//    at 1 and comes back to 1 by the hole's last side: that ring is cut off there, and the walk
//    goes on round the square;
//  - four pieces meeting at point 11: a quadrilateral 11 12 14 13 whose side 11-12 lies along
//    the side 15-11 of a triangle 15 11 18 (12 lies on it), a triangle 14 15 16 beside the gap
//    12 15 14, and a triangle 11 17 19 hanging at 11.
// By angle, every walk gives the same rings, one for each piece of surface and one for the
// hole; taken by the list, the rings at 11 came out otherwise in some orders. A chain that does
// not close (8 9 10) gives no ring.
TEST(RingWalk, ByAngleRingsThatMeetAtAPointComeOutTheSameInAnyOrder) {
  const std::array<RingWalk::Direction, 20> at = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {3, 2}, {2, 1}, {5, 4}, {5, 5}, {9, 0}, {9, 1},
                                                  {9, 2}, {22, 0}, {23, 0}, {23, 1}, {24, 1}, {24, 0}, {25, 1}, {20, 0}, {22, -2}, {20, -2}}};
  const std::vector<RingWalk::Link> given = {{0, 1},   {1, 2},   {2, 3},   {3, 0},   {1, 5},   {5, 4},   {4, 1},   {2, 6},
                                             {6, 7},   {7, 2},   {8, 9},   {9, 10},  {11, 12}, {12, 14}, {14, 13}, {13, 11},
                                             {15, 11}, {11, 18}, {18, 15}, {14, 15}, {15, 16}, {16, 14}, {11, 17}, {17, 19},
                                             {19, 11}};
  using RingSet = std::set<std::set<RingWalk::Link>>;
  const RingSet expected = {{{0, 1}, {1, 2}, {2, 3}, {3, 0}},      {{1, 5}, {5, 4}, {4, 1}},   {{2, 6}, {6, 7}, {7, 2}},
                            {{11, 12}, {12, 14}, {14, 13}, {13, 11}}, {{15, 11}, {11, 18}, {18, 15}},
                            {{14, 15}, {15, 16}, {16, 14}},        {{11, 17}, {17, 19}, {19, 11}}};
  std::mt19937 rng(9);
  bool joinedByList = false;
  for (bool left : {true, false})
    for (int variant = 0; variant < 60; ++variant) {
      std::vector<RingWalk::Link> links = given;
      if (!left)
        for (RingWalk::Link &l : links) std::swap(l.first, l.second);
      std::shuffle(links.begin(), links.end(), rng);
      std::vector<RingWalk::Direction> directions;
      for (const RingWalk::Link &l : links)
        directions.push_back({at[l.second].first - at[l.first].first, at[l.second].second - at[l.first].second});
      std::vector<size_t> starts(links.size());
      for (size_t i = 0; i < starts.size(); ++i) starts[i] = i;
      if (variant % 3 == 1) std::reverse(starts.begin(), starts.end());
      if (variant % 3 == 2) std::shuffle(starts.begin(), starts.end(), rng);
      // The rings as sets of links (the way the surface runs along them) and their points.
      const auto walkAll = [&](RingWalk &walk) {
        RingSet rings;
        std::vector<RingWalk::Ring> found;
        for (size_t s : starts)
          if (!walk.Walked(s)) walk.WalkRings(s, found);
        for (const RingWalk::Ring &ring : found) {
          std::set<RingWalk::Link> set;
          EXPECT_EQ(ring.points.size(), ring.links.size());
          for (size_t k = 0; k < ring.links.size(); ++k) {
            RingWalk::Link l = links[ring.links[k]];
            EXPECT_EQ(ring.points[k], l.first);
            if (!left) std::swap(l.first, l.second);
            set.insert(l);
          }
          rings.insert(set);
        }
        for (size_t k = 0; k < links.size(); ++k)
          EXPECT_TRUE((links[k].first >= 8 && links[k].first <= 10) || walk.Walked(k));
        return rings;
      };
      RingWalk byAngle(links, true);
      byAngle.SetDirections(directions, left);
      EXPECT_EQ(walkAll(byAngle), expected) << "variant " << variant << (left ? ", left" : ", right");
      RingWalk byList(links, true);
      joinedByList |= walkAll(byList) != expected;
    }
  EXPECT_TRUE(joinedByList);
}

} // namespace
