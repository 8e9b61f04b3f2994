// The deferred point quadtree against a tree made at once from the same calls: every answer,
// the extents and the shape GetRoot shows are the same, whenever the tree is made and whatever
// was asked first.
#include "geometry/CGeoDeferredQuadTree.h"
#include "platform/Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Store {
  std::vector<geo_nee> points;
  uint32_t failing = 0xFFFFFFFFu; // an index whose callback fails

  static int Get(uint32_t index, geo_nee &out, void *data) {
    auto *self = static_cast<Store *>(data);
    if (index >= self->points.size() || index == self->failing) return 0;
    out = self->points[index];
    return 1;
  }
};

// The shape as GetRoot shows it: each node's square and items, depth first.
std::string Shape(const CGeoQuadTree &tree) {
  std::string out;
  std::vector<const CGeoQuadTreeNode *> stack{tree.GetRoot()};
  while (!stack.empty()) {
    const CGeoQuadTreeNode *n = stack.back();
    stack.pop_back();
    out += std::to_string(n->m_originE) + "," + std::to_string(n->m_originN) + "," + std::to_string(n->m_size) + ":";
    for (uint32_t item : n->m_items) out += std::to_string(item) + " ";
    out += "\n";
    for (const CGeoQuadTreeNode *c : n->m_children)
      if (c) stack.push_back(c);
  }
  return out + "depth " + std::to_string(tree.GetDepth());
}

// The answers of a list of queries, in the order given.
std::vector<std::vector<uint32_t>> Answers(CGeoQuadTree &tree, const std::vector<geo_nee> &at, const std::vector<int> &order) {
  std::vector<std::vector<uint32_t>> out(at.size());
  for (int i : order) {
    const geo_nee &p = at[static_cast<size_t>(i)];
    CArray<uint32_t, uint32_t &> box;
    tree.FindAll(geo_nee{p.northing - 3, p.easting - 2, 0}, geo_nee{p.northing + 3, p.easting + 2, 0}, nullptr,
                 nullptr, box);
    out[static_cast<size_t>(i)] = box.vec();
    out[static_cast<size_t>(i)].push_back(tree.FindClosest(p, 4, nullptr, nullptr, 0));
    out[static_cast<size_t>(i)].push_back(tree.FindClosest(p, 0, nullptr, nullptr, 0));
  }
  return out;
}

void ExpectSameExtents(const CGeoQuadTree &eager, const CGeoDeferredQuadTree &deferred) {
  EXPECT_EQ(eager.NumberOfPoints(), deferred.NumberOfPoints());
  EXPECT_EQ(eager.MinEasting(), deferred.MinEasting());
  EXPECT_EQ(eager.MaxEasting(), deferred.MaxEasting());
  EXPECT_EQ(eager.MinNorthing(), deferred.MinNorthing());
  EXPECT_EQ(eager.MaxNorthing(), deferred.MaxNorthing());
}

TEST(CGeoDeferredQuadTree, AnswersAsATreeMadeAtOnce) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 60);
  const double inf = std::numeric_limits<double>::infinity();
  // First batches of one point (points added one by one), of some and of all; a few points at
  // one position, a point that no square holds and -0.
  for (uint32_t batch : {1u, 40u, 300u}) {
    SCOPED_TRACE(batch);
    Store store;
    for (int i = 0; i < 300; ++i) store.points.push_back(geo_nee{1000 + u(rng), 500 + u(rng), u(rng)});
    store.points[7] = store.points[8] = store.points[9];
    store.points[120] = geo_nee{-0.0, inf, 1};
    store.points[121] = geo_nee{0.0, -0.0, 1};
    CGeoQuadTree eager(4, Store::Get, &store, nullptr);
    CGeoDeferredQuadTree deferred;
    EXPECT_FALSE(deferred.Exists());
    deferred.Make(4, Store::Get, &store);
    EXPECT_EQ(1, eager.AddPoints(0, batch));
    EXPECT_EQ(1, deferred.AddPoints(0, batch));
    for (uint32_t i = batch; i < 300; ++i) {
      eager.AddPoints(i, 1);
      deferred.AddPoints(i, 1);
    }
    ExpectSameExtents(eager, deferred);
    // A pending copy, made later, and a copy of the made tree.
    CGeoDeferredQuadTree pendingCopy;
    pendingCopy.CopyFrom(deferred, &store);

    std::vector<geo_nee> queries(store.points.begin(), store.points.begin() + 60);
    for (int i = 0; i < 20; ++i) queries.push_back(geo_nee{1000 + u(rng), 500 + u(rng), 0});
    std::vector<int> rising(queries.size()), falling, shuffled;
    for (size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<int>(i);
    falling.assign(rising.rbegin(), rising.rend());
    shuffled = rising;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    const auto expected = Answers(eager, queries, rising);
    EXPECT_EQ(expected, Answers(*deferred.Tree(), queries, falling));
    EXPECT_EQ(expected, Answers(*deferred.Tree(), queries, shuffled));
    EXPECT_EQ(Shape(eager), Shape(*deferred.Tree()));
    ExpectSameExtents(eager, deferred);
    EXPECT_EQ(expected, Answers(*pendingCopy.Tree(), queries, shuffled));

    // Points added once the tree is made go into it.
    for (int i = 0; i < 50; ++i) {
      store.points.push_back(geo_nee{1000 + u(rng), 500 + u(rng), 0});
      eager.AddPoints(static_cast<uint32_t>(store.points.size() - 1), 1);
      deferred.AddPoints(static_cast<uint32_t>(store.points.size() - 1), 1);
    }
    CGeoDeferredQuadTree madeCopy;
    madeCopy.CopyFrom(deferred, &store);
    ExpectSameExtents(eager, deferred);
    EXPECT_EQ(Answers(eager, queries, rising), Answers(*deferred.Tree(), queries, shuffled));
    EXPECT_EQ(Answers(eager, queries, rising), Answers(*madeCopy.Tree(), queries, falling));
    EXPECT_EQ(Shape(eager), Shape(*deferred.Tree()));
  }
}

// A large first batch is read a part at a time side by side: its extents are those the tree
// widens point by point, with a NaN, -0 and 0 and equal extremes in different parts, on one
// thread and on all.
TEST(CGeoDeferredQuadTree, ExtentsOfALargeBatchAsTheTreeWidensThem) {
  Store store;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-50, 50);
  for (int i = 0; i < 200000; ++i) store.points.push_back(geo_nee{u(rng), u(rng), u(rng)});
  store.points[65535] = geo_nee{std::nan(""), 60, -0.0};
  store.points[65536] = geo_nee{-60, 60, 0.0};
  store.points[150000] = geo_nee{-60, -0.0, 80};
  CGeoQuadTree eager(8, Store::Get, &store, nullptr);
  eager.AddPoints(0, 200000);
  for (unsigned threads : {1u, 0u}) {
    SCOPED_TRACE(threads);
    platform::SetWorkerThreadLimit(threads);
    CGeoDeferredQuadTree deferred;
    deferred.Make(8, Store::Get, &store);
    EXPECT_EQ(1, deferred.AddPoints(0, 200000));
    platform::SetWorkerThreadLimit(0);
    ExpectSameExtents(eager, deferred);
    EXPECT_EQ(std::signbit(eager.MaxEasting()), std::signbit(deferred.MaxEasting()));
    EXPECT_EQ(Shape(eager), Shape(*deferred.Tree()));
  }
}

TEST(CGeoDeferredQuadTree, AnUnreadablePointIsTakenAsTheTreeTakesIt) {
  for (uint32_t failing : {0u, 3u, 12u}) {
    SCOPED_TRACE(failing);
    Store store;
    for (int i = 0; i < 20; ++i) store.points.push_back(geo_nee{double(i), double(i * i % 7), 0});
    store.failing = failing;
    CGeoQuadTree eager(4, Store::Get, &store, nullptr);
    CGeoDeferredQuadTree deferred;
    deferred.Make(4, Store::Get, &store);
    EXPECT_EQ(eager.AddPoints(0, 5), deferred.AddPoints(0, 5));
    for (uint32_t i = 5; i < 20; ++i) EXPECT_EQ(eager.AddPoints(i, 1), deferred.AddPoints(i, 1));
    ExpectSameExtents(eager, deferred);
    EXPECT_EQ(Shape(eager), Shape(*deferred.Tree()));
  }
  // Without a tree there is nothing to take or search.
  CGeoDeferredQuadTree none;
  EXPECT_EQ(0, none.AddPoints(0, 1));
  EXPECT_EQ(nullptr, none.Tree());
  EXPECT_EQ(0u, none.NumberOfPoints());
  none.Make(4, Store::Get, nullptr);
  EXPECT_NE(nullptr, none.Tree());
  none.Drop();
  EXPECT_FALSE(none.Exists());
}

} // namespace
