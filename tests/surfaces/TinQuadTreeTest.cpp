// The TIN's spatial index: filing by centroid and midpoint, splitting, the depth limit, queries
// and their validity.
#include "surfaces/TinQuadTree.h"

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "surfaces/CGeoTIN.h"
#include "tests/MemoryLimit.h"
#include "tests/surfaces/TinTestSupport.h"

namespace {

// A frame triangle at each corner of the square [0, 30] x [0, 30] (so the TIN's extents are
// exactly that square), then `inner` small triangles 0.1 m across at interior grid positions.
std::vector<geo_nee> FramedTriangles(int inner, std::vector<geo_nee> first = {}) {
  std::vector<geo_nee> c = first;
  const auto tri = [&c](double e, double n, double de, double dn) {
    c.push_back({n, e, 0});
    c.push_back({n, e + de, 0});
    c.push_back({n + dn, e, 0});
  };
  tri(0, 0, 0.1, 0.1);
  tri(30, 30, -0.1, -0.1);
  for (int i = 0; i < inner; ++i) tri(1 + (i % 27), 1 + (i / 27) % 27 + 0.5 * (i / 729), 0.1, 0.1);
  return c;
}

int MaxDepth(const TinQuadTree::Node *n) {
  if (!n) return -1;
  if (n->IsLeaf()) return n->depth;
  int d = 0;
  for (const TinQuadTree::Node *c : n->children) d = std::max(d, MaxDepth(c));
  return d;
}

// Every index of a selection's result, in the order a caller walks it.
std::vector<uint32_t> Flatten(const TinQuadTree::Selection::ListOfLists *lists) {
  std::vector<uint32_t> out;
  if (lists)
    for (const TinQuadTree::IndexList *l : *lists) out.insert(out.end(), l->begin(), l->end());
  return out;
}

bool InSubtree(const TinQuadTree::Node *n, uint32_t triangle) {
  if (n->IsLeaf()) return n->triangles && std::count(n->triangles->begin(), n->triangles->end(), triangle);
  return std::any_of(std::begin(n->children), std::end(n->children),
                     [&](const TinQuadTree::Node *c) { return InSubtree(c, triangle); });
}

const TinQuadTree::Rect kAll{-1, 31, 31, -1};

TEST(TinQuadTree, EmptyTinHasNoRootAndNoResults) {
  CGeoTIN tin;
  TinQuadTree::Selection sel(*tin.GetTinQuadTree());
  EXPECT_FALSE(sel.IsValid()); // a new selection is not valid
  EXPECT_EQ(sel.GetSelectedTriangles(), nullptr);
  EXPECT_EQ(sel.GetSelectedEdges(), nullptr);
  EXPECT_EQ(sel.GetSelectedContourSegments(), nullptr);
  tin.RebuildTinQuadTree();
  EXPECT_EQ(tin.GetTinQuadTree()->GetRoot(), nullptr);
  sel.Select(TinQuadTree::Rect{1, 2, 3, 0});
  EXPECT_EQ(sel.GetRect().right, 3.0);
  EXPECT_EQ(sel.GetSelectedTriangles(), nullptr);
}

TEST(TinQuadTree, TheLeafSplitsAtTheTriangleBeyondItsCapacity) {
  for (int total : {512, 513}) {
    CGeoTIN tin;
    const auto corners = FramedTriangles(total - 2);
    ASSERT_EQ(tin.CreateTriangles(total, corners.data(), 0, nullptr), 1);
    ASSERT_EQ(tin.NumberOfTriangles(), static_cast<uint32_t>(total));
    const TinQuadTree::Node *root = tin.GetTinQuadTree()->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->IsLeaf(), total == 512) << total;
    EXPECT_FALSE(tin.GetTinQuadTree()->HasRecords()); // compacted
    TinQuadTree::Selection sel(*tin.GetTinQuadTree());
    sel.Select(kAll);
    std::vector<uint32_t> all = Flatten(sel.GetSelectedTriangles());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) EXPECT_EQ(all[i], static_cast<uint32_t>(i));
    EXPECT_EQ(Flatten(sel.GetSelectedEdges()).size(), static_cast<size_t>(tin.NumberOfEdges()));
  }
}

TEST(TinQuadTree, ACentroidOnTheSplitCentreGoesNorthWest) {
  CGeoTIN tin;
  // Triangle 0 has its centroid exactly at (E 15, N 15), the middle of the TIN's extents.
  const auto corners = FramedTriangles(511, {{14, 14, 0}, {14, 16, 0}, {17, 15, 0}});
  ASSERT_EQ(tin.CreateTriangles(514, corners.data(), 0, nullptr), 1);
  const TinQuadTree::Node *root = tin.GetTinQuadTree()->GetRoot();
  ASSERT_FALSE(root->IsLeaf());
  EXPECT_EQ(root->children[0]->region.right, 15.0);
  EXPECT_EQ(root->children[0]->region.bottom, 15.0);
  EXPECT_TRUE(InSubtree(root->children[0], 0));
  for (int k = 1; k < 4; ++k) EXPECT_FALSE(InSubtree(root->children[k], 0));
  // Node extents enclose what was filed through them: the north-west child reaches east to
  // the triangle's vertex at E 16.
  EXPECT_EQ(root->children[0]->extent.right, 16.0);
}

TEST(TinQuadTree, DeletedTrianglesAreNotFiled) {
  CGeoTIN tin;
  const auto corners = FramedTriangles(40);
  ASSERT_EQ(tin.CreateTriangles(42, corners.data(), 0, nullptr), 1);
  tin.NthTriangle(7)->flags |= geotin_TriangleDeleted;
  tin.NthTriangle(9)->vertex[0] = geo_no_index;
  tin.RebuildTinQuadTree();
  TinQuadTree::Selection sel(*tin.GetTinQuadTree());
  sel.Select(kAll);
  const std::vector<uint32_t> all = Flatten(sel.GetSelectedTriangles());
  EXPECT_EQ(all.size(), 40u);
  EXPECT_EQ(std::count(all.begin(), all.end(), 7u), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), 9u), 0);
}

TEST(TinQuadTree, ManyTrianglesOnOneCentroidStopAtTheDepthLimit) {
  // 600 triangles at one place, each on points of its own (a triangle on the points of an
  // earlier one would be left out): no split can separate them.
  TestTIN tin;
  std::vector<double> xyz;
  std::vector<int> corners;
  for (int i = 0; i < 600; ++i) {
    xyz.insert(xyz.end(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
    corners.insert(corners.end(), {3 * i, 3 * i + 1, 3 * i + 2});
  }
  xyz.insert(xyz.end(), {5, 5, 0});
  ASSERT_EQ(tin.SetBasicTINData(xyz.data(), 1801, corners.data(), 600, nullptr), 1);
  ASSERT_EQ(tin.NumberOfTriangles(), 600u);
  tin.MaxMinNEE();
  tin.RebuildTinQuadTree();
  const TinQuadTree::Node *root = tin.GetTinQuadTree()->GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(MaxDepth(root), TinQuadTree::kMaxDepth);
  TinQuadTree::Selection sel(*tin.GetTinQuadTree());
  sel.Select(TinQuadTree::Rect{0.3, 0.4, 0.4, 0.3});
  EXPECT_EQ(Flatten(sel.GetSelectedTriangles()).size(), 600u);
}

// Two trees hold the same nodes, extents and lists in the same order.
void ExpectSameTree(const TinQuadTree::Node *a, const TinQuadTree::Node *b) {
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  for (auto r : {&TinQuadTree::Node::region, &TinQuadTree::Node::extent}) {
    EXPECT_EQ((a->*r).left, (b->*r).left);
    EXPECT_EQ((a->*r).top, (b->*r).top);
    EXPECT_EQ((a->*r).right, (b->*r).right);
    EXPECT_EQ((a->*r).bottom, (b->*r).bottom);
  }
  EXPECT_EQ(a->depth, b->depth);
  const auto list = [](const TinQuadTree::IndexList *l) {
    return l ? std::vector<uint32_t>(l->begin(), l->end()) : std::vector<uint32_t>{};
  };
  EXPECT_EQ(list(a->triangles), list(b->triangles));
  EXPECT_EQ(list(a->edges), list(b->edges));
  ASSERT_EQ(a->IsLeaf(), b->IsLeaf());
  for (int k = 0; k < 4; ++k) ExpectSameTree(a->children[k], b->children[k]);
}

TEST(TinQuadTree, TheBulkBuildIsTheTreeOfFilingOneByOne) {
  // A shuffled random mesh, a deleted and an invalid triangle, and twenty triangles over one,
  // on points of their own at its corners, that reach the depth limit at a small capacity.
  RandomMesh mesh(30, 20, 5, 1u << 30);
  TestTIN tin;
  std::vector<int> corners = mesh.corners;
  std::vector<double> xyz = mesh.xyz;
  for (int i = 0; i < 20; ++i)
    for (int k = 0; k < 3; ++k) {
      const int p = mesh.corners[k];
      corners.push_back(static_cast<int>(xyz.size() / 3));
      xyz.insert(xyz.end(), {mesh.xyz[3 * p], mesh.xyz[3 * p + 1], mesh.xyz[3 * p + 2]});
    }
  ASSERT_EQ(tin.SetBasicTINData(xyz.data(), static_cast<int>(xyz.size() / 3), corners.data(),
                                static_cast<int>(corners.size() / 3), nullptr),
            1);
  ASSERT_EQ(tin.NumberOfTriangles(), corners.size() / 3);
  tin.NthTriangle(11)->flags |= geotin_TriangleDeleted;
  tin.NthTriangle(12)->vertex[0] = geo_no_index;
  tin.MaxMinNEE();
  for (int capacity : {1, 4, 512}) {
    TinQuadTree one(capacity), bulk(capacity);
    one.Reset(&tin);
    for (uint32_t i = 0; i < tin.NumberOfTriangles(); ++i) one.AddTriangle(i);
    one.Compact();
    for (uint32_t i = 0; i < tin.NumberOfEdges(); ++i) one.AddEdge(i);
    one.Compact();
    bulk.Rebuild(&tin);
    EXPECT_FALSE(bulk.HasRecords());
    if (capacity == 4) {
      EXPECT_EQ(MaxDepth(bulk.GetRoot()), TinQuadTree::kMaxDepth);
    }
    ExpectSameTree(one.GetRoot(), bulk.GetRoot());
  }
}

TEST(TinQuadTree, TouchingRectanglesSelectAndSelectionsExpire) {
  CGeoTIN tin;
  const auto corners = FramedTriangles(2);
  ASSERT_EQ(tin.CreateTriangles(4, corners.data(), 0, nullptr), 1);
  TinQuadTree &tree = *tin.GetTinQuadTree();
  TinQuadTree::Selection sel(tree);
  sel.Select(TinQuadTree::Rect{30, 40, 40, 30}); // touches the root's extent at its corner
  EXPECT_TRUE(sel.IsValid());
  ASSERT_NE(sel.GetSelectedTriangles(), nullptr);
  EXPECT_EQ(Flatten(sel.GetSelectedTriangles()).size(), 4u);
  sel.Select(TinQuadTree::Rect{30.001, 40, 40, 30.001});
  EXPECT_TRUE(Flatten(sel.GetSelectedTriangles()).empty());

  tin.RebuildTinQuadTree(); // a rebuild makes every earlier selection stale
  EXPECT_FALSE(sel.IsValid());
  sel.Select(kAll);
  EXPECT_TRUE(sel.IsValid());
  tree.InvalidateSelections();
  EXPECT_FALSE(sel.IsValid());
}

TEST(TinQuadTree, EdgesLeftForLaterAreFiledByTheFirstSelectionAndByACopy) {
  // The rebuild leaves the edges unfiled; neither the first selection nor a copy of the TIN
  // made before it may miss one.
  CGeoTIN tin, source;
  const auto corners = FramedTriangles(60);
  ASSERT_EQ(tin.CreateTriangles(62, corners.data(), 0, nullptr), 1);
  ASSERT_EQ(source.CreateTriangles(62, corners.data(), 0, nullptr), 1);
  ASSERT_GT(tin.NumberOfEdges(), 0u);
  CGeoTIN copy(source);
  std::vector<uint32_t> all(tin.NumberOfEdges());
  for (uint32_t e = 0; e < all.size(); ++e) all[e] = e;
  std::vector<uint32_t> lists[2];
  for (int k = 0; k < 2; ++k) {
    TinQuadTree::Selection sel(*(k ? copy : tin).GetTinQuadTree());
    sel.Select(kAll);
    lists[k] = Flatten(sel.GetSelectedEdges());
    std::vector<uint32_t> sorted = lists[k];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, all);
  }
  EXPECT_EQ(lists[0], lists[1]);
}

TEST(TinQuadTree, ContourSegmentsAreFiledByMidpoint) {
  class ContourTIN : public TestTIN {
  public:
    void MakeContours() {
      m_contourPoints = new ContourPointBuffer(4096, vrx_lib::vlAllocatorPtr());
      m_contourSegments = new ContourSegmentBuffer(4096, vrx_lib::vlAllocatorPtr());
    }
  };
  ContourTIN tin;
  const auto corners = FramedTriangles(2);
  ASSERT_EQ(tin.CreateTriangles(4, corners.data(), 0, nullptr), 1);
  tin.MakeContours();
  uint32_t p0 = 0, p1 = 0, s0 = 0;
  *tin.GetContourPoints()->Append(1, true, &p0) = geotin_contourPoint{20, 20, 1};
  *tin.GetContourPoints()->Append(1, true, &p1) = geotin_contourPoint{21, 22, 1};
  *tin.GetContourSegments()->Append(1, true, &s0) = geotin_contourSegment{p0, p1, 0};
  TinQuadTree &tree = *tin.GetTinQuadTree();
  tree.AddContourSegment(s0);
  tree.AddContourSegment(s0 + 5); // no such segment: ignored
  TinQuadTree::Selection sel(tree);
  sel.Select(TinQuadTree::Rect{21.9, 21, 22.5, 20.5});
  EXPECT_EQ(Flatten(sel.GetSelectedContourSegments()), std::vector<uint32_t>{s0});
  tree.RemoveContourSegments();
  tree.InvalidateSelections();
  sel.Select(kAll);
  EXPECT_EQ(sel.GetSelectedContourSegments(), nullptr);
}

} // namespace

TEST(TinQuadTree, ARebuildLaysTheRootThenAndMakesTheNodesOnceForThreadsAtOnce) {
  // The nodes and the start grid are made on first use, but over the extents the TIN had when
  // it was rebuilt; several threads asking first at the same time get what one thread gets.
  RandomMesh mesh(40, 40, 7, 1u << 30);
  TestTIN tin, reference;
  for (TestTIN *t : {&tin, &reference})
    ASSERT_EQ(t->SetBasicTINData(mesh.xyz.data(), mesh.Points(), mesh.corners.data(),
                                 static_cast<int>(mesh.corners.size() / 3), nullptr),
              1);
  for (TestTIN *t : {&tin, &reference}) t->RebuildTinQuadTree();
  const double minE = tin.MinEasting(), maxN = tin.MaxNorthing();
  tin.NthPoint(0)->easting -= 1000; // the extents change after the rebuild, the root does not
  tin.MaxMinNEE();
  reference.NthPoint(0)->easting -= 1000;

  const TinQuadTree::Rect query{minE + 5, maxN - 5, minE + 15, maxN - 15};
  struct Answer {
    std::vector<uint32_t> starts, selected;
  };
  const auto ask = [&](TinQuadTree &tree) {
    Answer a;
    double cell = 0;
    for (int i = 0; i < 200; ++i)
      a.starts.push_back(tree.StartTriangle(minE + 0.2 * i, maxN - 0.2 * i, cell));
    TinQuadTree::Selection sel(tree);
    sel.Select(query);
    a.selected = Flatten(sel.GetSelectedTriangles());
    return a;
  };
  const Answer expected = ask(*reference.GetTinQuadTree());
  EXPECT_EQ(reference.GetTinQuadTree()->GetRoot()->region.left, minE);
  EXPECT_GT(reference.GetTinQuadTree()->StartCellSize(), 0.0);
  EXPECT_FALSE(expected.selected.empty());

  std::vector<Answer> answers(4);
  std::vector<std::thread> threads;
  for (Answer &a : answers) threads.emplace_back([&] { a = ask(*tin.GetTinQuadTree()); });
  for (std::thread &t : threads) t.join();
  for (const Answer &a : answers) {
    EXPECT_EQ(a.starts, expected.starts);
    EXPECT_EQ(a.selected, expected.selected);
  }
  EXPECT_EQ(tin.GetTinQuadTree()->GetRoot()->region.left, minE);
}

namespace {

// The triangles the tree of a TIN files (over every leaf), in order.
std::vector<uint32_t> FiledTriangles(const CGeoTIN &tin) {
  std::vector<uint32_t> filed;
  std::vector<const TinQuadTree::Node *> nodes{tin.GetTinQuadTree()->GetRoot()};
  while (!nodes.empty()) {
    const TinQuadTree::Node *n = nodes.back();
    nodes.pop_back();
    if (!n) continue;
    if (n->triangles) filed.insert(filed.end(), n->triangles->begin(), n->triangles->end());
    nodes.insert(nodes.end(), std::begin(n->children), std::end(n->children));
  }
  std::sort(filed.begin(), filed.end());
  return filed;
}

} // namespace

// A ground of 602 triangles (the tree splits), its nodes left for later by the rebuild, with
// each allocation failing in turn, and with all from it on, while it is copied (the TIN's
// assignment, which makes the ground's nodes first) and while a selection makes them: the copy
// is whole or empty, the selection holds every triangle or says that memory ran out, and the
// ground's tree files every triangle once memory is there. Before, an allocation that failed while the nodes were made left them without
// the triangles not yet filed, in the ground and in its copy (a cut/fill TIN cut from such a copy
// lost 3 of 182 triangles).
TEST(TinQuadTree, MemoryRunningOutWhileTheNodesAreMadeLeavesNoTriangleOut) {
  memlimit::OneThread oneThread;
  const auto corners = FramedTriangles(600);
  CGeoTIN built;
  ASSERT_EQ(built.CreateTriangles(602, corners.data(), 0, nullptr), 1);
  std::vector<uint32_t> all(602);
  for (uint32_t t = 0; t < all.size(); ++t) all[t] = t;
  ASSERT_EQ(FiledTriangles(CGeoTIN(built)), all);
  for (const bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "copy" : "selection");
    const auto check = [&](uint64_t from, bool once) {
      CGeoTIN ground(built), copied;
      ground.RebuildTinQuadTree(); // (a copy's nodes are made)
      TinQuadTree::Selection selection(*ground.GetTinQuadTree());
      bool selected = false;
      const auto run = [&] {
        if (copy)
          copied = ground;
        else
          selected = selection.Select(kAll);
      };
      if (once) {
        memlimit::FailingOnly(from, run);
      } else {
        memlimit::FailingFrom(from, run);
      }
      if (copy && copied.NumberOfTriangles()) {
        EXPECT_EQ(FiledTriangles(copied), all);
      }
      if (!copy && selected) {
        std::vector<uint32_t> triangles = Flatten(selection.GetSelectedTriangles());
        std::sort(triangles.begin(), triangles.end());
        EXPECT_EQ(triangles, all);
      }
      EXPECT_EQ(FiledTriangles(ground), all);
    };
    const uint64_t total = memlimit::CountAllocations([&] { check(UINT64_MAX, false); });
    ASSERT_GT(total, 3u);
    for (const bool once : {true, false})
      for (uint64_t from = 0; from < total && !HasFailure(); ++from) {
        SCOPED_TRACE(::testing::Message() << (once ? "allocation " : "allocations from ") << from);
        check(from, once);
      }
  }
}
