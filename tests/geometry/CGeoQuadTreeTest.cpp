#include "geometry/CGeoQuadTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The caller's storage: the tree reads coordinates from here by index.
struct PointStore {
  std::vector<geo_nee> points;
  std::vector<uint32_t> failing; // indices whose callback fails

  static int Get(uint32_t index, geo_nee &out, void *data) {
    auto *self = static_cast<PointStore *>(data);
    if (index >= self->points.size()) return 0;
    if (std::find(self->failing.begin(), self->failing.end(), index) != self->failing.end()) return 0;
    out = self->points[index];
    return 1;
  }
  uint32_t Add(double e, double n, double z = 0) {
    points.push_back({n, e, z});
    return static_cast<uint32_t>(points.size() - 1);
  }
};

// Accepts the indices not listed in the vector given as filter data.
int RefuseListed(uint32_t index, void *data) {
  auto *refused = static_cast<std::vector<uint32_t> *>(data);
  return std::find(refused->begin(), refused->end(), index) == refused->end();
}

geo_nee At(double e, double n, double z = 0) { return {n, e, z}; }

std::vector<uint32_t> All(CGeoQuadTree &tree, geo_nee c1, geo_nee c2, geoquad_FilterCallback f = nullptr,
                          void *d = nullptr) {
  CArray<uint32_t, uint32_t &> out;
  tree.FindAll(c1, c2, f, d, out);
  return out.vec();
}

std::vector<uint32_t> Sorted(std::vector<uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(CGeoQuadTree, FirstBatchMovesTheRootAndAFullNodeSplits) {
  PointStore store;
  store.Add(10, 10); // A
  store.Add(20, 20); // B
  store.Add(15, 15); // C
  CGeoQuadTree tree(2, PointStore::Get, &store, nullptr);
  EXPECT_EQ(tree.GetRoot()->m_originE, -1e11);
  EXPECT_EQ(tree.GetRoot()->m_size, 2e11);
  ASSERT_EQ(tree.AddPoints(0, 3), 1);

  const CGeoQuadTreeNode *root = tree.GetRoot();
  EXPECT_EQ(root->m_originE, 10);
  EXPECT_EQ(root->m_originN, 10);
  EXPECT_EQ(root->m_centreE, 10 + 1e11);
  EXPECT_EQ(root->m_centreN, 10 + 1e11);
  EXPECT_EQ(root->m_size, 2e11);
  EXPECT_EQ(root->m_items, (std::vector<uint32_t>{0, 1}));
  ASSERT_TRUE(root->m_split);
  EXPECT_EQ(root->m_children[0]->m_items, (std::vector<uint32_t>{2}));
  EXPECT_EQ(root->m_children[0]->m_parent, root);
  EXPECT_EQ(root->m_children[3]->m_originE, 10 + 1e11);
  EXPECT_EQ(tree.GetDepth(), 1);
  EXPECT_EQ(tree.NumberOfPoints(), 3u);
  EXPECT_EQ(tree.MinEasting(), 10);
  EXPECT_EQ(tree.MaxNorthing(), 20);
}

TEST(CGeoQuadTree, PointOnACentreLineGoesToTheHighSide) {
  PointStore store;
  store.Add(0, 0);
  CGeoQuadTree tree(1, PointStore::Get, &store, nullptr);
  ASSERT_EQ(tree.AddPoints(0, 1), 1);
  const double c = tree.GetRoot()->m_centreE; // 1e11 from the origin 0
  store.Add(c, 5);     // on the easting centre line: high easting, low northing
  store.Add(5, c);     // on the northing centre line: low easting, high northing
  store.Add(c, c);     // both
  ASSERT_EQ(tree.AddPoints(1, 3), 1);
  const CGeoQuadTreeNode *root = tree.GetRoot();
  EXPECT_EQ(root->m_children[1]->m_items, (std::vector<uint32_t>{1}));
  EXPECT_EQ(root->m_children[2]->m_items, (std::vector<uint32_t>{2}));
  EXPECT_EQ(root->m_children[3]->m_items, (std::vector<uint32_t>{3}));
  // Searches follow the same rule.
  EXPECT_EQ(tree.FindClosest(At(c, c), 0, nullptr, nullptr, 0), 3u);
  EXPECT_EQ(Sorted(All(tree, At(c, 0), At(c, c))), (std::vector<uint32_t>{1, 3}));
}

TEST(CGeoQuadTree, FindClosestRules) {
  PointStore store;
  store.Add(4, 4, 1);      // 0: 5.66 from the origin, inside the search square
  store.Add(3, -4, 7);     // 1: exactly 5 away (in plan)
  store.Add(100, 100, 0);  // 2
  store.Add(0.5, 0.5, 2);  // 3
  store.Add(-0.5, 0.5, 9); // 4: as far as 3; found later
  CGeoQuadTree tree(2, PointStore::Get, &store, nullptr);
  ASSERT_EQ(tree.AddPoints(0, 5), 1);

  // Radius 0 is an exact look-up.
  EXPECT_EQ(tree.FindClosest(At(100, 100), 0, nullptr, nullptr, 0), 2u);
  EXPECT_EQ(tree.FindClosest(At(100, 100 + 1e-9), 0, nullptr, nullptr, 0), kNone);
  EXPECT_EQ(tree.FindClosest(At(100, 100, 0), 0, nullptr, nullptr, 1), 2u);
  EXPECT_EQ(tree.FindClosest(At(100, 100, 1), 0, nullptr, nullptr, 1), kNone);

  // Only points within the radius, boundary included; of equal distances the later one.
  EXPECT_EQ(tree.FindClosest(At(0, 0), 0.1, nullptr, nullptr, 0), kNone);
  EXPECT_EQ(tree.FindClosest(At(0, 0), 5, nullptr, nullptr, 0), 4u);
  std::vector<uint32_t> refused{3, 4};
  EXPECT_EQ(tree.FindClosest(At(0, 0), 5, RefuseListed, &refused, 0), 1u);
  refused = {1, 3, 4};
  EXPECT_EQ(tree.FindClosest(At(0, 0), 5, RefuseListed, &refused, 0), kNone); // (4,4) lies outside the radius
  EXPECT_EQ(tree.FindClosest(At(0, 0), 5.7, RefuseListed, &refused, 0), 0u);

  // With elevation the distance is in space and the elevation must be within the radius.
  EXPECT_EQ(tree.FindClosest(At(0, 0, 2), 5, nullptr, nullptr, 1), 3u);
  EXPECT_EQ(tree.FindClosest(At(3, -4, 1), 5.5, nullptr, nullptr, 0), 1u);
  EXPECT_EQ(tree.FindClosest(At(3, -4, 1), 5.5, nullptr, nullptr, 1), 3u); // 1 is 6 away in height

  // No radius, a negative one, or none at all find nothing.
  EXPECT_EQ(tree.FindClosest(At(0, 0), -1, nullptr, nullptr, 0), kNone);
  EXPECT_EQ(tree.FindClosest(At(0, 0), std::nan(""), nullptr, nullptr, 0), kNone);
  EXPECT_EQ(tree.FindClosest(At(std::nan(""), 0), 5, nullptr, nullptr, 0), kNone);
}

TEST(CGeoQuadTree, FindAllTakesTheBoxWithItsEdgesFromEitherCorner) {
  PointStore store;
  store.Add(0.3, 0.5); // 0: on the west edge of the box below
  store.Add(1.1, 1.1); // 1: a corner
  store.Add(0.7, 0.7); // 2: inside
  store.Add(1.2, 0.7); // 3: outside
  store.Add(0.7, 0.2); // 4: outside
  CGeoQuadTree tree(1, PointStore::Get, &store, nullptr);
  ASSERT_EQ(tree.AddPoints(0, 5), 1);
  const std::vector<uint32_t> expect{0, 1, 2};
  // (0.3 + 1.1) / 2 - 0.3 rounds above (1.1 - 0.3) / 2: a test against the box's centre and
  // half size would lose the point on the edge.
  EXPECT_EQ(Sorted(All(tree, At(0.3, 0.3), At(1.1, 1.1))), expect);
  EXPECT_EQ(Sorted(All(tree, At(1.1, 1.1), At(0.3, 0.3))), expect);
  EXPECT_EQ(Sorted(All(tree, At(0.3, 1.1), At(1.1, 0.3))), expect);
  std::vector<uint32_t> refused{2};
  EXPECT_EQ(Sorted(All(tree, At(0.3, 0.3), At(1.1, 1.1), RefuseListed, &refused)), (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(All(tree, At(std::nan(""), 0), At(1, 1)).empty());
  // A degenerate box is a point.
  EXPECT_EQ(All(tree, At(0.7, 0.7), At(0.7, 0.7)), (std::vector<uint32_t>{2}));
}

TEST(CGeoQuadTree, FailingCallbacksAndIndexLimits) {
  PointStore store;
  for (int i = 0; i < 6; ++i) store.Add(i, i);
  store.failing = {3};
  CGeoQuadTree tree(2, PointStore::Get, &store, nullptr);
  // The first batch reads every point before it inserts any.
  EXPECT_EQ(tree.AddPoints(0, 6), 0);
  EXPECT_EQ(tree.NumberOfPoints(), 0u);
  EXPECT_EQ(tree.AddPoints(0, 3), 1);
  // Later batches stop at the failing point and keep what went before.
  EXPECT_EQ(tree.AddPoints(2, 3), 0);
  EXPECT_EQ(tree.NumberOfPoints(), 4u); // 0, 1, 2 and the second 2
  // A search skips points it cannot read.
  store.failing = {1};
  EXPECT_EQ(Sorted(All(tree, At(0, 0), At(5, 5))), (std::vector<uint32_t>{0, 2, 2}));
  // 0xFFFFFFFF is "no point": a batch may not reach it.
  EXPECT_EQ(tree.AddPoints(0xFFFFFFF0u, 16), 0);
  EXPECT_EQ(tree.AddPoints(0xFFFFFFFFu, 1), 0);
  EXPECT_EQ(tree.NumberOfPoints(), 4u);
  // A tree without a point callback indexes nothing and finds nothing.
  CGeoQuadTree blind(4, nullptr, &store, nullptr);
  EXPECT_EQ(blind.AddPoints(0, 1), 0);
  EXPECT_EQ(blind.FindClosest(At(0, 0), 1, nullptr, nullptr, 0), kNone);
}

TEST(CGeoQuadTree, ResetEmptiesTheTreeAndKeepsTheRootSquare) {
  PointStore store;
  for (int i = 0; i < 20; ++i) store.Add(i, 2 * i, i);
  CGeoQuadTree tree(4, PointStore::Get, &store, nullptr);
  ASSERT_EQ(tree.AddPoints(0, 20), 1);
  const int depth = tree.GetDepth();
  ASSERT_GT(depth, 0);
  CGeoQuadTreeSelection sel;
  tree.FindAll(At(0, 0), At(100, 100), nullptr, nullptr, &sel);
  tree.Reset();
  EXPECT_FALSE(sel.IsValid());
  EXPECT_TRUE(sel.IsAttached());
  EXPECT_EQ(tree.NumberOfPoints(), 0u);
  EXPECT_EQ(tree.GetDepth(), depth);
  EXPECT_EQ(tree.GetRoot()->m_originE, 0);
  EXPECT_FALSE(tree.GetRoot()->m_split);
  EXPECT_EQ(tree.MinEasting(), 1e308);
  EXPECT_EQ(tree.MaxElevation(), -1e308);
  EXPECT_EQ(tree.FindClosest(At(3, 6, 3), 0, nullptr, nullptr, 1), kNone);
  EXPECT_EQ(tree.FindClosest(At(3, 6), 10, nullptr, nullptr, 0), kNone);
  EXPECT_TRUE(All(tree, At(0, 0), At(100, 100)).empty());
  geo_nee out = At(-7, -7, -7);
  tree.GetNEZ(3, out);
  EXPECT_EQ(out.easting, -7);
  // The next batch places the root anew.
  ASSERT_EQ(tree.AddPoints(5, 2), 1);
  EXPECT_EQ(tree.GetRoot()->m_originE, 5);
  EXPECT_EQ(tree.GetRoot()->m_originN, 10);
  tree.GetNEZ(1, out);
  EXPECT_EQ(out.easting, 1);
}

TEST(CGeoQuadTree, ManyCoincidentPointsNeitherOverflowTheStackNorDeepenWithoutBound) {
  PointStore store;
  const uint32_t n = 5000;
  store.points.assign(n, geo_nee{0.0, 0.0, 0.0});
  CGeoQuadTree tree(1, PointStore::Get, &store, nullptr);
  ASSERT_EQ(tree.AddPoints(0, n), 1);
  // Halving the root square stops separating anything after about 1100 levels.
  EXPECT_LT(tree.GetDepth(), 1200);
  EXPECT_EQ(tree.FindClosest(At(0, 0), 0, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(tree.FindClosest(At(0, 0), 1, nullptr, nullptr, 0), n - 1);
  EXPECT_EQ(All(tree, At(-1, -1), At(1, 1)).size(), n);
  CGeoQuadTree copy(8, PointStore::Get, &store, nullptr);
  copy = tree;
  EXPECT_EQ(copy.FindClosest(At(0, 0), 1, nullptr, nullptr, 0), n - 1);
  tree.Reset();
}

TEST(CGeoQuadTree, CoordinatesThatAreNotFiniteDoNotPlaceTheRoot) {
  PointStore store;
  store.Add(std::nan(""), -INFINITY);
  store.Add(5, 7);
  store.Add(6, 8);
  CGeoQuadTree tree(1, PointStore::Get, &store, nullptr);
  ASSERT_EQ(tree.AddPoints(0, 3), 1);
  EXPECT_EQ(tree.GetRoot()->m_originE, 5);
  EXPECT_EQ(tree.GetRoot()->m_originN, 7);
  EXPECT_EQ(tree.FindClosest(At(6, 8), 2, nullptr, nullptr, 0), 2u);
}

// ---------------------------------------------------------------------------------------------
// Against a brute-force search over random points with duplicates

struct Brute {
  const std::vector<geo_nee> &pts;
  const std::vector<char> &refused;

  uint32_t Closest(const geo_nee &q, double r, bool useZ) const {
    uint32_t best = kNone;
    double bestD = r;
    for (uint32_t i = 0; i < pts.size(); ++i) {
      if (refused[i]) continue;
      const geo_nee &p = pts[i];
      const double dE = q.easting - p.easting, dN = q.northing - p.northing, dZ = q.elevation - p.elevation;
      if (std::fabs(dE) > r || std::fabs(dN) > r || (useZ && std::fabs(dZ) > r)) continue;
      const double d = useZ ? std::sqrt(dZ * dZ + dN * dN + dE * dE) : std::sqrt(dN * dN + dE * dE);
      // Equal distances: the later point (coincident points are found in index order).
      if (d < bestD || (d == bestD && (best == kNone || i > best))) {
        best = i;
        bestD = d;
      }
    }
    return best;
  }
  uint32_t Exact(const geo_nee &q, bool useZ) const {
    for (uint32_t i = 0; i < pts.size(); ++i)
      if (!refused[i] && pts[i].easting == q.easting && pts[i].northing == q.northing &&
          (!useZ || pts[i].elevation == q.elevation))
        return i;
    return kNone;
  }
  std::vector<uint32_t> Box(const geo_nee &a, const geo_nee &b) const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < pts.size(); ++i) {
      const geo_nee &p = pts[i];
      if (!refused[i] && p.easting >= std::min(a.easting, b.easting) && p.easting <= std::max(a.easting, b.easting) &&
          p.northing >= std::min(a.northing, b.northing) && p.northing <= std::max(a.northing, b.northing))
        out.push_back(i);
    }
    return out;
  }
};

int RefuseFlagged(uint32_t index, void *data) { return !(*static_cast<std::vector<char> *>(data))[index]; }

class CGeoQuadTreeRandom : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CGeoQuadTreeRandom, EqualsBruteForce) {
  const uint32_t capacity = GetParam();
  std::mt19937_64 rng(12345 + capacity);
  std::uniform_real_distribution<double> coord(0, 1000), height(0, 50), unit(0, 1);
  PointStore store;
  const uint32_t n = 10000;
  for (uint32_t i = 0; i < n; ++i) {
    if (i > 0 && unit(rng) < 0.05)
      store.points.push_back(store.points[rng() % i]); // 5 % duplicates
    else
      store.points.push_back({coord(rng), coord(rng), height(rng)});
  }
  std::vector<char> none(n, 0), some(n, 0);
  for (uint32_t i = 0; i < n; ++i) some[i] = unit(rng) < 0.1;

  // Two batches: the second one lies partly outside the root square placed by the first.
  CGeoQuadTree tree(capacity, PointStore::Get, &store, nullptr);
  ASSERT_EQ(tree.AddPoints(0, n / 2), 1);
  ASSERT_EQ(tree.AddPoints(n / 2, n - n / 2), 1);

  for (const std::vector<char> *refused : {&none, &some}) {
    Brute brute{store.points, *refused};
    geoquad_FilterCallback filter = refused == &none ? nullptr : RefuseFlagged;
    void *data = const_cast<std::vector<char> *>(refused);
    for (int q = 0; q < 300; ++q) {
      const geo_nee at{coord(rng), coord(rng), height(rng)};
      const double r = q % 3 == 0 ? 2.0 : q % 3 == 1 ? 15.0 : 120.0;
      ASSERT_EQ(tree.FindClosest(at, r, filter, data, 0), brute.Closest(at, r, false)) << q;
      ASSERT_EQ(tree.FindClosest(at, r, filter, data, 1), brute.Closest(at, r, true)) << q;
      // At a stored point: the exact look-up gives the first of its copies; the closest is the
      // last of them.
      const geo_nee &p = store.points[rng() % n];
      ASSERT_EQ(tree.FindClosest(p, 0, filter, data, q % 2), brute.Exact(p, q % 2));
      ASSERT_EQ(tree.FindClosest(p, 1, filter, data, 1), brute.Closest(p, 1, true));
      const geo_nee c1{coord(rng), coord(rng), 0}, c2{coord(rng), coord(rng), 0};
      CArray<uint32_t, uint32_t &> out;
      tree.FindAll(c1, c2, filter, data, out);
      ASSERT_EQ(Sorted(out.vec()), brute.Box(c1, c2)) << q;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Capacities, CGeoQuadTreeRandom, ::testing::Values(1u, 4u, 256u));

// ---------------------------------------------------------------------------------------------
// Against the tree as its algorithm describes it: nodes that keep their first `capacity` points
// when they split, searched depth first (a node's points, then its children in slot order).
// The order FindAll returns, the choice among equally distant points at different positions,
// the nodes GetRoot() shows and the split count must all be that tree's.

class ModelTree {
public:
  ModelTree(uint32_t capacity, const PointStore &store) : m_capacity(capacity), m_store(store) {}

  void Add(uint32_t first, uint32_t count) {
    if (!m_root) {
      double e = INFINITY, n = INFINITY;
      for (uint32_t j = 0; j < count; ++j) {
        e = std::min(e, m_store.points[first + j].easting);
        n = std::min(n, m_store.points[first + j].northing);
      }
      m_root = std::make_unique<Node>(e, n, 2e11);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const geo_nee &p = m_store.points[first + i];
      Node *node = m_root.get();
      for (;;) {
        if (node->items.size() < m_capacity || (!node->split && !node->CanDivide())) break;
        if (!node->split) {
          const double o[4][2] = {{node->oE, node->oN}, {node->cE, node->oN}, {node->oE, node->cN}, {node->cE, node->cN}};
          for (int k = 0; k < 4; ++k) node->child[k] = std::make_unique<Node>(o[k][0], o[k][1], node->half);
          node->split = true;
          ++m_splits;
        }
        node = node->child[node->Slot(p.easting, p.northing)].get();
      }
      node->items.push_back(first + i);
    }
  }

  // The points of the box (centre and half extent r, or the corners) in the order found.
  std::vector<uint32_t> Found(const geo_nee &at, double r, const geo_nee *corner2) const {
    std::vector<uint32_t> out;
    std::vector<const Node *> stack{m_root.get()};
    const double loE = corner2 ? std::min(at.easting, corner2->easting) : 0, hiE = corner2 ? std::max(at.easting, corner2->easting) : 0;
    const double loN = corner2 ? std::min(at.northing, corner2->northing) : 0, hiN = corner2 ? std::max(at.northing, corner2->northing) : 0;
    while (!stack.empty()) {
      const Node *node = stack.back();
      stack.pop_back();
      for (uint32_t i : node->items) {
        const geo_nee &p = m_store.points[i];
        const bool in = corner2 ? p.easting >= loE && p.easting <= hiE && p.northing >= loN && p.northing <= hiN
                                : std::fabs(at.easting - p.easting) <= r && std::fabs(at.northing - p.northing) <= r;
        if (in) out.push_back(i);
      }
      if (!node->split) continue;
      for (int k = 3; k >= 0; --k) stack.push_back(node->child[k].get());
    }
    return out;
  }

  uint32_t Closest(const geo_nee &at, double r) const {
    uint32_t best = kNone;
    double threshold = r;
    for (uint32_t i : Found(at, r, nullptr)) {
      const geo_nee &p = m_store.points[i];
      const double dE = at.easting - p.easting, dN = at.northing - p.northing, d = std::sqrt(dN * dN + dE * dE);
      if (d <= threshold) {
        best = i;
        threshold = d;
      }
    }
    return best;
  }

  int Splits() const { return m_splits; }

  // The same nodes, items and split states as the tree's GetRoot().
  bool Same(const CGeoQuadTreeNode *view) const {
    std::vector<std::pair<const Node *, const CGeoQuadTreeNode *>> stack{{m_root.get(), view}};
    while (!stack.empty()) {
      auto [node, v] = stack.back();
      stack.pop_back();
      if (!v || v->m_originE != node->oE || v->m_originN != node->oN || v->m_size != node->size ||
          v->m_items != node->items || (v->m_split != 0) != node->split)
        return false;
      if (node->split)
        for (int k = 0; k < 4; ++k) stack.push_back({node->child[k].get(), v->m_children[k]});
    }
    return true;
  }

private:
  struct Node {
    Node(double e, double n, double s) : oE(e), oN(n), size(s), half(s / 2), cE(e + s / 2), cN(n + s / 2) {}
    int Slot(double e, double n) const { return (cE <= e ? 1 : 0) + (cN <= n ? 2 : 0); }
    bool CanDivide() const { return cE > oE || cN > oN; }
    double oE, oN, size, half, cE, cN;
    std::vector<uint32_t> items;
    bool split = false;
    std::unique_ptr<Node> child[4];
  };
  uint32_t m_capacity;
  const PointStore &m_store;
  std::unique_ptr<Node> m_root;
  int m_splits = 0;
};

class CGeoQuadTreeShape : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CGeoQuadTreeShape, OrderTiesNodesAndSplitsAreThoseOfTheDescribedTree) {
  const uint32_t capacity = GetParam();
  std::mt19937_64 rng(99 + capacity);
  std::uniform_int_distribution<int> cell(0, 60);
  // Grid points (equal distances everywhere), some repeated; the second and third batches
  // reach south and west of the first batch's corner.
  PointStore store;
  for (int i = 0; i < 3000; ++i) {
    const int offset = i < 1000 ? 0 : -20;
    store.Add(cell(rng) + offset, cell(rng) + offset, i % 7);
  }
  CGeoQuadTree tree(capacity, PointStore::Get, &store, nullptr);
  ModelTree model(capacity, store);
  const uint32_t batches[][2] = {{0, 1000}, {1000, 1000}, {2000, 1000}};
  for (int b = 0; b < 3; ++b) {
    ASSERT_EQ(tree.AddPoints(batches[b][0], batches[b][1]), 1);
    model.Add(batches[b][0], batches[b][1]);
    // The first rounds find the shape from the insertion order; later batches keep it up to date.
    for (int q = 0; q < 200; ++q) {
      const geo_nee at{cell(rng) - 20 + 0.5 * (q % 2), cell(rng) - 20 + 0.5 * (q % 3 == 0), 0};
      const double r = q % 4 == 0 ? 0.75 : 3;
      ASSERT_EQ(tree.FindClosest(at, r, nullptr, nullptr, 0), model.Closest(at, r)) << b << " " << q;
      const geo_nee c2{at.northing + cell(rng) / 3.0, at.easting + cell(rng) / 3.0, 0};
      ASSERT_EQ(All(tree, at, c2), model.Found(at, 0, &c2)) << b << " " << q;
    }
    EXPECT_TRUE(model.Same(tree.GetRoot()));
    EXPECT_EQ(tree.GetDepth(), model.Splits());
  }
}

INSTANTIATE_TEST_SUITE_P(Capacities, CGeoQuadTreeShape, ::testing::Values(1u, 3u, 64u, 256u));

// One point at a time into an empty tree, as AddUniquePoint files them: in random order, sorted
// so that every later point lies north of the first (or, in reverse, south-west of it, where
// the described tree piles them into its low corner), and with points far outside the square
// that the first point places, on every side. Every answer must be the described tree's, and
// the exact look-up the first of the points at the position.
struct OneByOneCase {
  const char *name;
  int order;  // 0 random, 1 sorted by northing then easting, 2 the reverse of that
  bool far;   // a fifth of the points 3e11 to 1e12 away, beyond the first point's square
};

class CGeoQuadTreeOneByOne : public ::testing::TestWithParam<OneByOneCase> {};

TEST_P(CGeoQuadTreeOneByOne, AnswersAreThoseOfTheDescribedTree) {
  const OneByOneCase c = GetParam();
  std::mt19937_64 rng(7 + c.order + 3 * c.far);
  std::uniform_int_distribution<int> cell(0, 60);
  const double offsets[] = {-1e12, -3e11, 3e11, 1e12};
  PointStore store;
  for (int i = 0; i < 3000; ++i) {
    double e = cell(rng), n = cell(rng);
    if (c.far && i % 5 == 1) {
      e += offsets[rng() % 4];
      n += offsets[rng() % 4];
    }
    store.Add(e, n, i % 7);
  }
  const auto before = [](const geo_nee &a, const geo_nee &b) {
    return a.northing != b.northing ? a.northing < b.northing : a.easting < b.easting;
  };
  if (c.order == 1) std::stable_sort(store.points.begin(), store.points.end(), before);
  if (c.order == 2)
    std::stable_sort(store.points.begin(), store.points.end(), [&](const geo_nee &a, const geo_nee &b) { return before(b, a); });

  const uint32_t capacity = 4;
  CGeoQuadTree tree(capacity, PointStore::Get, &store, nullptr);
  ModelTree model(capacity, store);
  std::vector<char> none(store.points.size(), 0);
  for (uint32_t i = 0; i < store.points.size(); ++i) {
    ASSERT_EQ(tree.AddPoints(i, 1), 1);
    model.Add(i, 1);
    if ((i + 1) % 600 != 0) continue;
    // Queries at and near the points filed so far.
    std::vector<geo_nee> filed(store.points.begin(), store.points.begin() + i + 1);
    std::vector<char> refused(i + 1, 0);
    Brute brute{filed, refused};
    for (int q = 0; q < 60; ++q) {
      const geo_nee &p = filed[rng() % filed.size()];
      const geo_nee at{p.northing + 0.5 * (q % 2), p.easting + 0.5 * (q % 3 == 0), 0};
      const double r = q % 4 == 0 ? 0.75 : 3;
      ASSERT_EQ(tree.FindClosest(at, r, nullptr, nullptr, 0), model.Closest(at, r)) << c.name << " " << i << " " << q;
      ASSERT_EQ(tree.FindClosest(p, 0, nullptr, nullptr, 0), brute.Exact(p, false)) << c.name << " " << i << " " << q;
      const geo_nee c2{at.northing + cell(rng) / 3.0, at.easting + cell(rng) / 3.0, 0};
      ASSERT_EQ(All(tree, at, c2), model.Found(at, 0, &c2)) << c.name << " " << i << " " << q;
    }
    // A box over everything, far points included.
    const geo_nee lo{-2e12, -2e12, 0}, hi{2e12, 2e12, 0};
    ASSERT_EQ(All(tree, lo, hi), model.Found(lo, 0, &hi)) << c.name << " " << i;
    EXPECT_TRUE(model.Same(tree.GetRoot())) << c.name << " " << i;
    EXPECT_EQ(tree.GetDepth(), model.Splits()) << c.name << " " << i;
  }
  EXPECT_EQ(tree.NumberOfPoints(), store.points.size());
}

// Points that no square can hold (coordinates that are no finite number, or beyond what a
// square of doubles splits) are found like any other, in the described tree's order.
TEST(CGeoQuadTree, PointsNoSquareHoldsAreFoundInTheDescribedOrder) {
  const double big = 1e305, inf = INFINITY;
  PointStore store;
  for (const auto &[e, n] : std::vector<std::pair<double, double>>{
           {0, 0}, {big, 5}, {-big, -big}, {inf, 0}, {std::nan(""), 1}, {1, 1}, {big, 5}, {-inf, -inf}, {2, -big},
           {1.7e308, 1.7e308}, {-1.7e308, 3}, {3, 3}, {big, 5}})
    store.Add(e, n);
  CGeoQuadTree tree(1, PointStore::Get, &store, nullptr);
  ModelTree model(1, store);
  for (uint32_t i = 0; i < store.points.size(); ++i) {
    ASSERT_EQ(tree.AddPoints(i, 1), 1);
    model.Add(i, 1);
  }
  const std::vector<char> refused(store.points.size(), 0);
  Brute brute{store.points, refused};
  for (const geo_nee &p : store.points) {
    EXPECT_EQ(tree.FindClosest(p, 0, nullptr, nullptr, 0), brute.Exact(p, false)) << p.easting << " " << p.northing;
    EXPECT_EQ(tree.FindClosest(p, 1, nullptr, nullptr, 0), model.Closest(p, 1)) << p.easting << " " << p.northing;
  }
  EXPECT_EQ(tree.FindClosest(At(big, 5), 0, nullptr, nullptr, 0), 1u);
  EXPECT_EQ(tree.FindClosest(At(big, 5), 1, nullptr, nullptr, 0), 12u);
  const geo_nee lo{-inf, -inf, 0}, hi{inf, inf, 0};
  EXPECT_EQ(All(tree, lo, hi), model.Found(lo, 0, &hi));
  EXPECT_EQ(All(tree, lo, hi).size(), store.points.size() - 1); // all but the one whose easting is no number
  EXPECT_TRUE(model.Same(tree.GetRoot()));
  EXPECT_EQ(tree.GetDepth(), model.Splits());
}

INSTANTIATE_TEST_SUITE_P(Orders, CGeoQuadTreeOneByOne,
                         ::testing::Values(OneByOneCase{"random", 0, false}, OneByOneCase{"sorted", 1, false},
                                           OneByOneCase{"reversed", 2, false}, OneByOneCase{"far", 0, true},
                                           OneByOneCase{"far sorted", 1, true}),
                         [](const ::testing::TestParamInfo<OneByOneCase> &info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// ---------------------------------------------------------------------------------------------
// Selections: one tree at a time, and no dangling registration whatever the order of events

class CGeoQuadTreeSelections : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 10; ++i) store.Add(i, i);
  }
  std::unique_ptr<CGeoQuadTree> MakeTree(uint32_t count) {
    auto tree = std::make_unique<CGeoQuadTree>(2, PointStore::Get, &store, nullptr);
    EXPECT_EQ(tree->AddPoints(0, count), 1);
    return tree;
  }
  void Fill(CGeoQuadTree &tree, CGeoQuadTreeSelection &sel) { tree.FindAll(At(0, 0), At(100, 100), nullptr, nullptr, &sel); }
  PointStore store;
};

TEST_F(CGeoQuadTreeSelections, ValidUntilTheTreeChanges) {
  auto tree = MakeTree(4);
  CGeoQuadTreeSelection sel;
  EXPECT_FALSE(sel.IsValid());
  EXPECT_FALSE(sel.IsAttached());
  Fill(*tree, sel);
  EXPECT_TRUE(sel.IsValid());
  ASSERT_EQ(sel.GetSize(), 4);
  EXPECT_EQ(tree->AddPoints(4, 1), 1);
  EXPECT_FALSE(sel.IsValid());
  EXPECT_EQ(sel.GetSize(), 4); // the old indices stay
  Fill(*tree, sel);
  EXPECT_TRUE(sel.IsValid());
  EXPECT_EQ(sel.GetSize(), 5);
  sel.Reset();
  EXPECT_FALSE(sel.IsValid());
  EXPECT_TRUE(sel.IsAttached());
  EXPECT_EQ(sel.GetSize(), 0);
}

TEST_F(CGeoQuadTreeSelections, TreeOrSelectionDestroyedFirst) {
  CGeoQuadTreeSelection outlives;
  {
    auto tree = MakeTree(3);
    Fill(*tree, outlives);
    {
      CGeoQuadTreeSelection shortLived;
      Fill(*tree, shortLived);
    }
    // The tree must not reach the destroyed selection.
    EXPECT_EQ(tree->AddPoints(3, 1), 1);
    tree->Reset();
  }
  EXPECT_FALSE(outlives.IsAttached());
  EXPECT_FALSE(outlives.IsValid());
  EXPECT_EQ(outlives.GetSize(), 3);
}

TEST_F(CGeoQuadTreeSelections, ASearchIntoASecondTreeLeavesTheFirst) {
  auto a = MakeTree(3);
  auto b = MakeTree(5);
  auto sel = std::make_unique<CGeoQuadTreeSelection>();
  Fill(*a, *sel);
  Fill(*b, *sel);
  EXPECT_EQ(sel->GetSize(), 5);
  EXPECT_EQ(a->AddPoints(3, 1), 1);
  EXPECT_TRUE(sel->IsValid()); // a change of the first tree no longer concerns it
  sel.reset();
  EXPECT_EQ(a->AddPoints(4, 1), 1); // must not touch the destroyed selection
  EXPECT_EQ(b->AddPoints(5, 1), 1);
  a.reset();
  b.reset();
}

TEST_F(CGeoQuadTreeSelections, CopiesAndAssignmentsFollowTheirSource) {
  auto a = MakeTree(3);
  auto b = MakeTree(5);
  auto original = std::make_unique<CGeoQuadTreeSelection>();
  Fill(*a, *original);
  auto copy = std::make_unique<CGeoQuadTreeSelection>(*original);
  EXPECT_TRUE(copy->IsValid());
  EXPECT_EQ(copy->GetSize(), 3);
  original.reset();
  EXPECT_EQ(a->AddPoints(3, 1), 1);
  EXPECT_FALSE(copy->IsValid());
  EXPECT_TRUE(copy->IsAttached());

  CGeoQuadTreeSelection onB;
  Fill(*b, onB);
  *copy = onB; // leaves a for b
  EXPECT_TRUE(copy->IsValid());
  EXPECT_EQ(copy->GetSize(), 5);
  EXPECT_EQ(a->AddPoints(4, 1), 1);
  EXPECT_TRUE(copy->IsValid());
  *copy = *copy;
  EXPECT_EQ(b->AddPoints(5, 1), 1);
  EXPECT_FALSE(copy->IsValid());
  CGeoQuadTreeSelection detached;
  *copy = detached;
  EXPECT_FALSE(copy->IsAttached());
  b.reset();
  EXPECT_FALSE(onB.IsAttached());
  copy.reset();
  a.reset();
}

TEST_F(CGeoQuadTreeSelections, AssigningATreeCopiesItsPointsAndInvalidatesItsSelections) {
  auto source = MakeTree(10);
  PointStore other;
  other.Add(500, 500);
  CGeoQuadTree target(64, PointStore::Get, &other, nullptr);
  ASSERT_EQ(target.AddPoints(0, 1), 1);
  CGeoQuadTreeSelection sel;
  Fill(target, sel);
  ASSERT_TRUE(sel.IsValid());
  const int ownDepth = target.GetDepth();

  target = *source;
  EXPECT_FALSE(sel.IsValid());
  EXPECT_TRUE(sel.IsAttached());
  EXPECT_EQ(target.GetDepth(), ownDepth);
  EXPECT_EQ(target.NumberOfPoints(), 10u);
  EXPECT_EQ(target.MaxEasting(), 9);
  // The copy keeps its own caller data until its owner points it at the copied points.
  EXPECT_EQ(target.GetCallerData(), &other);
  target.UpdateCallerData(&store);
  EXPECT_EQ(target.FindClosest(At(6.2, 6.2), 1, nullptr, nullptr, 0), 6u);
  EXPECT_EQ(Sorted(All(target, At(2, 2), At(5, 5))), (std::vector<uint32_t>{2, 3, 4, 5}));
  // The copy is independent of its source.
  source.reset();
  EXPECT_EQ(target.GetRoot()->m_capacity, 2u);
  EXPECT_EQ(target.FindClosest(At(9, 9), 0, nullptr, nullptr, 0), 9u);
}

} // namespace
