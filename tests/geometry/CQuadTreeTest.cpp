#include "geometry/CQuadTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {


// An item that knows its rectangle, and counts its live instances to check ownership.
struct Item {
  static inline int live = 0;
  yaqt::CRect rect;
  int id;
  Item(const yaqt::CRect &r, int i) : rect(r), id(i) { ++live; }
  Item(const Item &o) : rect(o.rect), id(o.id) { ++live; }
  ~Item() { --live; }
  void MBR(yaqt::CRect &out) const { out = rect; }
};

using Tree = yaqt::CQuadTree<Item, 256>;
using Selection = yaqt::CSelection<Item, 256>;

void ExpectRect(const yaqt::CRect &r, double l, double t, double rt, double b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rt);
  EXPECT_EQ(r.bottom, b);
}

bool Insert(Tree &tree, const yaqt::CRect &r, int id = 0) { return tree.Insert(new Item(r, id), r); }

std::vector<int> Ids(const Selection &sel) {
  std::vector<int> ids;
  for (const Item *item : sel) ids.push_back(item->id);
  return ids;
}

class CQuadTreeTest : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_EQ(Item::live, 0); }
};

TEST_F(CQuadTreeTest, RectangleTests) {
  const yaqt::CRect a(0, 10, 10, 0);
  EXPECT_EQ(a.Width(), 10);
  EXPECT_EQ(a.Height(), 10);
  EXPECT_EQ(a.CentreX(), 5);
  EXPECT_EQ(a.CentreY(), 5);
  EXPECT_TRUE(a.Contains(a));
  EXPECT_FALSE(a.Contains(yaqt::CRect(0, 10.5, 10, 0)));
  EXPECT_TRUE(a.Intersects(yaqt::CRect(10, 20, 20, 10))); // touching at a corner
  EXPECT_FALSE(a.Intersects(yaqt::CRect(10.1, 20, 20, 10)));
  EXPECT_FALSE(a.Intersects(yaqt::CRect(0, -1, 10, -2)));
}

TEST_F(CQuadTreeTest, TheFirstItemMakesTheRoot) {
  struct Case {
    yaqt::CRect item, root;
  } cases[] = {
      {yaqt::CRect(0, 10, 10, 0), yaqt::CRect(-495, 505, 505, -495)},
      // Half width and half height equal the item's full width and height.
      {yaqt::CRect(0, 2000, 1500, 0), yaqt::CRect(-750, 3000, 2250, -1000)},
  };
  for (const Case &c : cases) {
    Tree tree;
    EXPECT_EQ(tree.GetRoot(), nullptr);
    ASSERT_TRUE(Insert(tree, c.item));
    ExpectRect(tree.GetRoot()->Rect(), c.root.left, c.root.top, c.root.right, c.root.bottom);
    EXPECT_EQ(tree.GetItemCount(), 1u);
  }
  // A region given to the constructor is widened to at least 1 x 1.
  Tree small(yaqt::CRect(0, 0.5, 0.25, 0));
  ExpectRect(small.GetRoot()->Rect(), 0, 0.5, 1, -0.5);
  Tree unbounded(yaqt::CRect(0, INFINITY, 1, 0));
  EXPECT_EQ(unbounded.GetRoot(), nullptr);
}

TEST_F(CQuadTreeTest, TheRootGrowsSouthEastAndNorthWestInTurn) {
  Tree tree;
  ASSERT_TRUE(Insert(tree, yaqt::CRect(0, 10, 10, 0), 1));
  const Tree::CNode *first = tree.GetRoot();
  ASSERT_TRUE(Insert(tree, yaqt::CRect(3000, 10, 3010, 0), 2));
  const Tree::CNode *root = tree.GetRoot();
  ExpectRect(root->Rect(), -2495, 2505, 5505, -5495);
  EXPECT_EQ(root->ChildSlots(), 4);
  const Tree::CNode *second = root->Child(0);
  ExpectRect(second->Rect(), -2495, 2505, 1505, -1495);
  const Tree::CNode *third = second->Child(2);
  ExpectRect(third->Rect(), -495, 505, 1505, -1495);
  EXPECT_EQ(third->Child(0), first);
  // The item is filed at the new root, which has room.
  ASSERT_EQ(root->Items().size(), 1u);
  EXPECT_EQ(root->Items()[0]->id, 2);
}

TEST_F(CQuadTreeTest, The257thItemSplitsANodeAndStraddlersStay) {
  Tree tree(yaqt::CRect(0, 1000, 1000, 0)); // centre (500, 500)
  ASSERT_TRUE(Insert(tree, yaqt::CRect(490, 510, 510, 490), 0)); // straddles both centre lines
  ASSERT_TRUE(Insert(tree, yaqt::CRect(500, 800, 510, 790), 1)); // left on the centre line: east
  ASSERT_TRUE(Insert(tree, yaqt::CRect(100, 500, 110, 490), 2)); // top on the centre line: south
  for (int i = 3; i < 256; ++i) ASSERT_TRUE(Insert(tree, yaqt::CRect(10, 990, 20, 980), i)); // north-west
  const Tree::CNode *root = tree.GetRoot();
  EXPECT_EQ(root->Items().size(), 256u);
  EXPECT_FALSE(root->IsSplit());
  EXPECT_EQ(root->ChildSlots(), 0);

  ASSERT_TRUE(Insert(tree, yaqt::CRect(900, 100, 910, 90), 256)); // south-east
  EXPECT_TRUE(root->IsSplit());
  EXPECT_EQ(root->ChildSlots(), 4);
  ASSERT_EQ(root->Items().size(), 1u);
  EXPECT_EQ(root->Items()[0]->id, 0);
  EXPECT_EQ(root->Child(0)->Items().size(), 253u);
  ASSERT_EQ(root->Child(1)->Items().size(), 1u);
  EXPECT_EQ(root->Child(1)->Items()[0]->id, 1);
  ExpectRect(root->Child(1)->Rect(), 500, 1000, 1000, 500);
  ASSERT_EQ(root->Child(3)->Items().size(), 1u);
  EXPECT_EQ(root->Child(3)->Items()[0]->id, 2);
  ASSERT_EQ(root->Child(2)->Items().size(), 1u);
  EXPECT_EQ(root->Child(2)->Items()[0]->id, 256);
  // After the split a straddler goes straight to the root, the rest into the quarters.
  ASSERT_TRUE(Insert(tree, yaqt::CRect(400, 600, 600, 400), 257));
  EXPECT_EQ(root->Items().size(), 2u);
}

TEST_F(CQuadTreeTest, ANodeUnderOneUnitIsNeverDivided) {
  Tree tree(yaqt::CRect(0, 1, 1, 0));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(Insert(tree, yaqt::CRect(0.1, 0.9, 0.2, 0.8), i));
  const Tree::CNode *root = tree.GetRoot();
  EXPECT_TRUE(root->IsSplit());
  const Tree::CNode *nw = root->Child(0);
  ExpectRect(nw->Rect(), 0, 1, 0.5, 0.5);
  EXPECT_EQ(nw->Items().size(), 300u);
  EXPECT_EQ(nw->ChildSlots(), 0);
}

TEST_F(CQuadTreeTest, LevelOfDetail) {
  Tree tree(yaqt::CRect(0, 1000, 1000, 0));
  ASSERT_TRUE(Insert(tree, yaqt::CRect(490, 510, 510, 490), 0)); // stays in the root
  int id = 1;
  const yaqt::CRect quarters[4] = {yaqt::CRect(10, 990, 20, 980), yaqt::CRect(900, 990, 910, 980), yaqt::CRect(900, 20, 910, 10),
                             yaqt::CRect(10, 20, 20, 10)};
  for (int i = 0; i < 300; ++i, ++id) ASSERT_TRUE(Insert(tree, quarters[i % 4], id));
  Selection sel;
  const yaqt::CRect everything(-1, 1001, 1001, -1);
  tree.Search(everything, 0, &sel);
  EXPECT_EQ(sel.size(), 301u);
  // A quarter 500 wide at a resolution of 250 is not detailed: its first item stands for it.
  tree.Search(everything, 250, &sel);
  EXPECT_EQ(Ids(sel), (std::vector<int>{0, 1, 2, 3, 4}));
  // The root itself at a resolution of 500: one item.
  tree.Search(everything, 500, &sel);
  EXPECT_EQ(Ids(sel), (std::vector<int>{0}));
  // Results are candidates: every item of a node that meets the query, none of the others.
  tree.Search(yaqt::CRect(5, 995, 6, 994), 0, &sel);
  EXPECT_EQ(sel.size(), 1u + 75u);
  EXPECT_EQ(sel.m_results.front()->id, 0);
  tree.Search(yaqt::CRect(-20, 2000, -10, 1500), 0, &sel);
  EXPECT_EQ(sel.size(), 0u);
  EXPECT_TRUE(sel.IsValid());
}

TEST_F(CQuadTreeTest, RectanglesThatAreNotFiniteAreRefused) {
  Tree tree;
  const double nan = std::nan("");
  for (const yaqt::CRect &r : {yaqt::CRect(nan, 1, 1, 0), yaqt::CRect(0, INFINITY, 1, 0), yaqt::CRect(0, 1, -INFINITY, 0),
                         yaqt::CRect(-1e308, 1, 1e308, 0)}) {
    EXPECT_FALSE(Insert(tree, r));
    EXPECT_EQ(Item::live, 0); // the tree took the item and deleted it
  }
  EXPECT_EQ(tree.GetRoot(), nullptr);
  EXPECT_FALSE(tree.Insert(nullptr, yaqt::CRect(0, 1, 1, 0)));
  // Far but finite rectangles are filed.
  ASSERT_TRUE(Insert(tree, yaqt::CRect(0, 1, 1, 0)));
  ASSERT_TRUE(Insert(tree, yaqt::CRect(1e300, 1, 1e300, 0)));
  ASSERT_TRUE(Insert(tree, yaqt::CRect(-1e300, -1e300, -1e300, -1e300)));
  Selection sel;
  tree.Search(yaqt::CRect(-1e301, 1, 1e301, -1e301), 0, &sel);
  EXPECT_EQ(sel.size(), 3u);
}

TEST_F(CQuadTreeTest, CopiesOwnTheirItems) {
  auto source = std::make_unique<Tree>();
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(Insert(*source, yaqt::CRect(i, i + 1, i + 1, i), i));
  Selection onSource;
  source->Search(yaqt::CRect(-1e6, 1e6, 1e6, -1e6), 0, &onSource);
  Tree copy(*source);
  EXPECT_EQ(Item::live, 1200);
  Tree assigned;
  Selection onAssigned;
  assigned.Search(yaqt::CRect(0, 1, 1, 0), 0, &onAssigned);
  EXPECT_TRUE(onAssigned.IsValid());
  assigned = *source; // was empty: its selection must still learn of the change
  EXPECT_FALSE(onAssigned.IsValid());
  EXPECT_EQ(Item::live, 1800);
  const auto &same = assigned; // the object itself, through a reference
  assigned = same;
  EXPECT_EQ(Item::live, 1800);
  source.reset();
  EXPECT_FALSE(onSource.IsValid());
  EXPECT_EQ(onSource.GetTree(), nullptr);
  EXPECT_EQ(Item::live, 1200);
  Selection a, b;
  copy.Search(yaqt::CRect(99.5, 100.5, 100.5, 99.5), 0, &a);
  assigned.Search(yaqt::CRect(99.5, 100.5, 100.5, 99.5), 0, &b);
  EXPECT_EQ(Ids(a), Ids(b));
  EXPECT_NE(a.m_results, b.m_results); // distinct item objects
  copy.Reset();
  EXPECT_EQ(Item::live, 600);
  EXPECT_FALSE(a.IsValid());
}

// Trees and selections destroyed in either order, copied and assigned selections, one selection
// searched into two trees: every registration stays with exactly one living tree.
TEST_F(CQuadTreeTest, SelectionLifeCycle) {
  const yaqt::CRect all(-1e6, 1e6, 1e6, -1e6);
  auto a = std::make_unique<Tree>();
  auto b = std::make_unique<Tree>();
  ASSERT_TRUE(Insert(*a, yaqt::CRect(0, 1, 1, 0), 1));
  ASSERT_TRUE(Insert(*b, yaqt::CRect(5, 6, 6, 5), 2));

  Selection outlives;
  a->Search(all, 0, &outlives);
  EXPECT_TRUE(outlives.IsValid());
  EXPECT_EQ(outlives.GetTree(), a.get());

  {
    Selection shortLived;
    a->Search(all, 0, &shortLived);
  }
  ASSERT_TRUE(Insert(*a, yaqt::CRect(0, 1, 1, 0), 3)); // must not reach the destroyed selection
  EXPECT_FALSE(outlives.IsValid());

  // One selection into two trees.
  auto moving = std::make_unique<Selection>();
  a->Search(all, 0, moving.get());
  b->Search(all, 0, moving.get());
  EXPECT_EQ(moving->GetTree(), b.get());
  EXPECT_EQ(Ids(*moving), (std::vector<int>{2}));
  ASSERT_TRUE(Insert(*a, yaqt::CRect(0, 1, 1, 0), 4));
  EXPECT_TRUE(moving->IsValid());
  ASSERT_TRUE(Insert(*b, yaqt::CRect(0, 1, 1, 0), 5));
  EXPECT_FALSE(moving->IsValid());

  // A copy registers with the same tree; an assignment leaves its tree for the source's.
  auto copy = std::make_unique<Selection>(*moving);
  EXPECT_EQ(copy->GetTree(), b.get());
  moving.reset();
  b->Search(all, 0, copy.get());
  EXPECT_TRUE(copy->IsValid());
  Selection onA;
  a->Search(all, 0, &onA);
  *copy = onA;
  EXPECT_EQ(copy->GetTree(), a.get());
  EXPECT_TRUE(copy->IsValid());
  ASSERT_TRUE(Insert(*b, yaqt::CRect(0, 1, 1, 0), 6));
  EXPECT_TRUE(copy->IsValid());
  *copy = *copy;
  EXPECT_EQ(copy->GetTree(), a.get());
  b.reset();

  // A copy outlives the tree of its source, and learns of the tree's changes until then.
  std::unique_ptr<Selection> survivor;
  {
    Tree c;
    ASSERT_TRUE(Insert(c, yaqt::CRect(0, 1, 1, 0), 7));
    Selection source;
    c.Search(all, 0, &source);
    survivor = std::make_unique<Selection>(source);
    EXPECT_EQ(survivor->GetTree(), &c);
    EXPECT_TRUE(survivor->IsValid());
    ASSERT_TRUE(Insert(c, yaqt::CRect(0, 1, 1, 0), 8));
    EXPECT_FALSE(survivor->IsValid());
  }
  EXPECT_EQ(survivor->GetTree(), nullptr);
  survivor.reset();

  // The tree goes first.
  a.reset();
  EXPECT_EQ(copy->GetTree(), nullptr);
  EXPECT_FALSE(copy->IsValid());
  EXPECT_FALSE(outlives.IsValid());
  EXPECT_EQ(outlives.GetTree(), nullptr);
  EXPECT_EQ(onA.size(), 3u); // the results stay; the items they point at went with the tree
  copy.reset();
}

TEST_F(CQuadTreeTest, ValidityFollowsInsertResetAndSearch) {
  Tree tree;
  Selection sel;
  tree.Search(yaqt::CRect(0, 1, 1, 0), 0, &sel); // an empty tree: empty, registered and valid
  EXPECT_TRUE(sel.IsValid());
  EXPECT_EQ(sel.size(), 0u);
  tree.Reset(); // no root: nothing happens
  EXPECT_TRUE(sel.IsValid());
  ASSERT_TRUE(Insert(tree, yaqt::CRect(0, 1, 1, 0)));
  EXPECT_FALSE(sel.IsValid());
  tree.Search(yaqt::CRect(0, 1, 1, 0), 0, &sel);
  EXPECT_TRUE(sel.IsValid());
  tree.Reset();
  EXPECT_FALSE(sel.IsValid());
  EXPECT_EQ(tree.GetRoot(), nullptr);
  EXPECT_EQ(tree.GetItemCount(), 1u);
}

TEST_F(CQuadTreeTest, SearchAtFullDetailReturnsEveryMeetingItemOnce) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> pos(-5000, 5000), unit(0, 1);
  Tree tree;
  std::vector<yaqt::CRect> rects;
  for (int i = 0; i < 10000; ++i) {
    const double w = unit(rng) < 0.9 ? unit(rng) * 30 : unit(rng) * 3000;
    const double h = unit(rng) < 0.9 ? unit(rng) * 30 : unit(rng) * 3000;
    const double x = pos(rng), y = pos(rng);
    rects.emplace_back(x, y + h, x + w, y);
    ASSERT_TRUE(Insert(tree, rects.back(), i));
  }
  Selection sel;
  for (int q = 0; q < 200; ++q) {
    const double x = pos(rng), y = pos(rng), w = unit(rng) * 2000, h = unit(rng) * 2000;
    const yaqt::CRect query(x, y + h, x + w, y);
    tree.Search(query, 0, &sel);
    std::map<int, int> seen;
    for (const Item *item : sel) ++seen[item->id];
    for (const auto &[id, count] : seen) ASSERT_EQ(count, 1) << id;
    for (int i = 0; i < 10000; ++i) {
      if (query.Intersects(rects[i])) {
        ASSERT_EQ(seen.count(i), 1u) << q << " " << i;
      }
    }
    // A coarser search returns a subset, each item at most once.
    Selection coarse;
    tree.Search(query, 20, &coarse);
    std::set<int> coarseIds;
    for (const Item *item : coarse) ASSERT_TRUE(coarseIds.insert(item->id).second);
    for (int id : coarseIds) ASSERT_EQ(seen.count(id), 1u);
  }
  tree.Search(yaqt::CRect(-1e5, 1e5, 1e5, -1e5), 0, &sel);
  EXPECT_EQ(sel.size(), 10000u);
}

} // namespace
