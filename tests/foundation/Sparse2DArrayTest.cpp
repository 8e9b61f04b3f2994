#include "foundation/Sparse2DArray.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/QzRTree.h"
#include "foundation/vlSharedMemoryHeap.h"

using vrx_util::Sparse2DArray;

namespace {

using Cell = std::pair<int, int>;
using Cells = std::map<Cell, uint32_t>;

// Every element the iteration reports, with its first four bytes; a cell reported twice
// is recorded in `duplicates`.
struct Visited {
  Cells cells;
  int calls = 0;
  int duplicates = 0;
  int stopAfter = -1;
};

bool Record(int x, int y, const void *element, const void *user) {
  auto *v = static_cast<Visited *>(const_cast<void *>(user));
  uint32_t value;
  memcpy(&value, element, 4);
  if (!v->cells.emplace(Cell(x, y), value).second) ++v->duplicates;
  ++v->calls;
  return v->stopAfter < 0 || v->calls < v->stopAfter;
}

Cells All(Sparse2DArray &a) {
  Visited v;
  a.IterateAll(Record, &v);
  EXPECT_EQ(v.duplicates, 0);
  return v.cells;
}

Cells Selected(Sparse2DArray &a) {
  Visited v;
  a.IterateSelected(Record, &v);
  EXPECT_EQ(v.duplicates, 0);
  return v.cells;
}

bool Put(Sparse2DArray &a, int x, int y, uint32_t value) { return a.Insert(x, y, &value); }

uint32_t Get(Sparse2DArray &a, int x, int y) {
  uint32_t value = 0;
  if (void *p = a.Find(x, y)) memcpy(&value, p, 4);
  return value;
}

// Tile origin of a coordinate for a tile size of 32.
int Origin32(int c) { return static_cast<int>(std::floor(c / 32.0)) * 32; }

} // namespace

TEST(Sparse2DArray, NegativeCoordinatesFallIntoTheTileBelow) {
  Sparse2DArray a(4, 32, 128);
  ASSERT_TRUE(Put(a, -1, -1, 11));
  EXPECT_EQ(a.TileCount(), 1u);
  EXPECT_EQ(Get(a, -1, -1), 11u);
  EXPECT_EQ(All(a), (Cells{{{-1, -1}, 11}}));

  // The tile's rectangle is (-32, -32) to (-1, -1).
  struct Query {
    int min[2], max[2];
    bool meets;
  };
  const Query queries[] = {
      {{-32, -32}, {-32, -32}, true}, {{-1, -1}, {-1, -1}, true},  {{0, 0}, {5, 5}, false},
      {{-33, -33}, {-33, -33}, false}, {{-100, -1}, {-33, 100}, false}, {{-1, -100}, {100, -1}, true},
  };
  for (const Query &q : queries) EXPECT_EQ(a.Select(q.min, q.max), q.meets) << q.min[0] << "," << q.min[1];

  // -32 lies in the same tile at offset 0; -33 in the tile of origin -64.
  Put(a, -32, -32, 12);
  EXPECT_EQ(a.TileCount(), 1u);
  Put(a, -33, -1, 13);
  EXPECT_EQ(a.TileCount(), 2u);
  EXPECT_EQ(All(a), (Cells{{{-1, -1}, 11}, {{-32, -32}, 12}, {{-33, -1}, 13}}));
}

TEST(Sparse2DArray, ExtremeCoordinates) {
  Sparse2DArray a(4, 32, 16);
  const Cell corners[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {0, 0}};
  uint32_t v = 1;
  Cells expected;
  for (const Cell &c : corners) {
    Put(a, c.first, c.second, v);
    expected[c] = v++;
  }
  EXPECT_EQ(All(a), expected);
  const int min[2] = {INT_MAX, INT_MAX}, max[2] = {INT_MAX, INT_MAX};
  ASSERT_TRUE(a.Select(min, max));
  EXPECT_EQ(Selected(a), (Cells{{{INT_MAX, INT_MAX}, 2}}));
}

TEST(Sparse2DArray, InsertTwiceRemoveAndFind) {
  Sparse2DArray a(4, 32, 128);
  Put(a, 5, 6, 1);
  Put(a, 5, 6, 2);
  EXPECT_EQ(a.TileCount(), 1u);
  EXPECT_EQ(All(a), (Cells{{{5, 6}, 2}}));

  // Writing through the found address changes the stored element.
  *static_cast<uint32_t *>(a.Find(5, 6)) = 3;
  EXPECT_EQ(Get(a, 5, 6), 3u);

  EXPECT_FALSE(a.Remove(7, 7));     // an empty slot of an existing tile
  EXPECT_FALSE(a.Remove(500, 500)); // no tile
  EXPECT_EQ(a.Find(500, 500), nullptr);
  EXPECT_TRUE(a.Remove(5, 6));
  EXPECT_FALSE(a.Remove(5, 6));
  EXPECT_EQ(a.Find(5, 6), nullptr);

  // The emptied tile stays: nothing is visited, yet it is still selected.
  EXPECT_TRUE(All(a).empty());
  EXPECT_EQ(a.TileCount(), 1u);
  const int min[2] = {0, 0}, max[2] = {31, 31};
  EXPECT_TRUE(a.Select(min, max));
  EXPECT_TRUE(Selected(a).empty());
}

TEST(Sparse2DArray, SelectionTouchingCornerAndDirtyFlag) {
  Sparse2DArray a(4, 32, 128);
  EXPECT_FALSE(a.IsSelectionDirty());
  Put(a, 0, 0, 1);   // tile 0..31
  Put(a, 40, 40, 2); // tile 32..63
  EXPECT_TRUE(a.IsSelectionDirty());

  const int cornerMin[2] = {31, 31}, cornerMax[2] = {31, 31};
  EXPECT_TRUE(a.Select(cornerMin, cornerMax));
  EXPECT_FALSE(a.IsSelectionDirty());
  // A whole tile is visited, also its elements outside the rectangle.
  EXPECT_EQ(Selected(a), (Cells{{{0, 0}, 1}}));

  // Another element in an existing tile leaves the selection valid; a new tile does not.
  Put(a, 1, 1, 3);
  EXPECT_FALSE(a.IsSelectionDirty());
  Put(a, -5, 0, 4);
  EXPECT_TRUE(a.IsSelectionDirty());
  a.SetSelectionDirty(false);
  EXPECT_FALSE(a.IsSelectionDirty());

  const int farMin[2] = {100, 100}, farMax[2] = {200, 200};
  EXPECT_FALSE(a.Select(farMin, farMax));
  EXPECT_TRUE(Selected(a).empty());
}

TEST(Sparse2DArray, CallbackFalseStopsEverything) {
  Sparse2DArray a(4, 32, 128);
  for (int i = 0; i < 5; ++i) Put(a, i * 40, 0, i); // five tiles
  Visited v;
  v.stopAfter = 1;
  a.IterateAll(Record, &v);
  EXPECT_EQ(v.calls, 1);

  const int min[2] = {-1000, -1000}, max[2] = {1000, 1000};
  ASSERT_TRUE(a.Select(min, max));
  Visited s;
  s.stopAfter = 2;
  a.IterateSelected(Record, &s);
  EXPECT_EQ(s.calls, 2);
}

namespace {
// Calls Find on the array it iterates: the lock is re-entrant.
bool FindsItself(int x, int y, const void *element, const void *user) {
  auto *a = static_cast<Sparse2DArray *>(const_cast<void *>(user));
  EXPECT_EQ(a->Find(x, y), element);
  return true;
}
} // namespace

TEST(Sparse2DArray, CallbackMayFindInTheSameArray) {
  Sparse2DArray a(4, 32, 128);
  Put(a, 1, 2, 3);
  Put(a, -70, 2, 4);
  a.IterateAll(FindsItself, &a);
}

TEST(Sparse2DArray, SlotsAreCarvedFromPrivateHeapBlocksHighestFirst) {
  Sparse2DArray a(1, 32, 128);
  EXPECT_EQ(a.ElementSize(), 4u);

  auto &heap = vrx_lib::vlSharedMemoryHeap::m_heap;
  const size_t before = heap.BytesInUse();
  for (int round = 0; round < 2; ++round) {
    std::vector<uint8_t *> slots;
    for (int i = 0; i < 129; ++i) {
      Put(a, i % 40, i / 40, 0xFFFFFFFFu);
      slots.push_back(static_cast<uint8_t *>(a.Find(i % 40, i / 40)));
    }
    // One block of 128 slots, 8 bytes apart (room for the free-list link), handed out from
    // the last slot down; the 129th element opens a second block.
    for (int i = 1; i < 128; ++i) ASSERT_EQ(slots[i], slots[0] - 8 * i) << i;
    EXPECT_TRUE(slots[128] > slots[0] || slots[128] < slots[127]);
    EXPECT_GE(heap.BytesInUse(), before + 2 * 128 * 8);
    // After RemoveAll the blocks are back in the heap and the next block starts afresh.
    a.RemoveAll();
    EXPECT_EQ(heap.BytesInUse(), before);
    EXPECT_TRUE(All(a).empty());
    EXPECT_EQ(a.TileCount(), 0u);
  }
}

TEST(Sparse2DArray, FreedSlotsAreReusedWithoutTouchingNeighbours) {
  Sparse2DArray a(4, 32, 128);
  for (int x = 0; x < 10; ++x) Put(a, x, 0, 100 + x);
  void *freed4 = a.Find(4, 0);
  void *freed5 = a.Find(5, 0);
  ASSERT_TRUE(a.Remove(4, 0));
  ASSERT_TRUE(a.Remove(5, 0));
  // The slot freed last comes back first.
  Put(a, 20, 20, 7);
  EXPECT_EQ(a.Find(20, 20), freed5);
  Put(a, 21, 20, 8);
  EXPECT_EQ(a.Find(21, 20), freed4);
  for (int x = 0; x < 10; ++x)
    if (x != 4 && x != 5) {
      EXPECT_EQ(Get(a, x, 0), 100u + x) << x;
    }
  EXPECT_EQ(Get(a, 20, 20), 7u);
  EXPECT_EQ(Get(a, 21, 20), 8u);
}

TEST(Sparse2DArray, AssignmentAndCopy) {
  Sparse2DArray source(4, 32, 128);
  for (int i = -50; i < 50; i += 7) Put(source, i, -i, static_cast<uint32_t>(i + 1000));
  const Cells expected = All(source);

  Sparse2DArray target(8, 16, 4);
  const uint64_t earlier = 1;
  target.Insert(999, 999, &earlier);
  target = source;
  EXPECT_EQ(All(target), expected);
  EXPECT_EQ(target.TileSize(), 32u);
  EXPECT_EQ(target.ElementSize(), 4u);
  EXPECT_EQ(target.ElementsPerBlock(), 128u);
  EXPECT_TRUE(target.IsSelectionDirty());

  Sparse2DArray copy(source);
  Put(source, 0, 0, 5);
  source.Remove(-50, 50);
  EXPECT_EQ(All(copy), expected);
  EXPECT_EQ(All(target), expected);

  // Self-assignment leaves the array unchanged.
  Sparse2DArray &alias = copy;
  copy = alias;
  EXPECT_EQ(All(copy), expected);

  // Larger elements are copied whole.
  Sparse2DArray wide(24, 32, 8);
  const char text[24] = "twenty-three characters";
  wide.Insert(-3, 4, text);
  Sparse2DArray wideCopy(wide);
  EXPECT_EQ(memcmp(wideCopy.Find(-3, 4), text, 24), 0);
}

TEST(Sparse2DArray, ConcurrentInsertsFromTwoThreads) {
  Sparse2DArray a(4, 32, 64);
  auto fill = [&a](int y0) {
    for (int i = 0; i < 2000; ++i) Put(a, i, y0 + i % 7, static_cast<uint32_t>(i));
  };
  std::thread t1(fill, 0), t2(fill, -100);
  t1.join();
  t2.join();
  Cells all = All(a);
  EXPECT_EQ(all.size(), 4000u);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(Get(a, i, -100 + i % 7), static_cast<uint32_t>(i));
}

// About 100,000 random operations with negative and positive coordinates, checked against
// a std::map; every so often a random Select is checked against a brute-force search over
// the rectangles of the tiles made so far.
TEST(Sparse2DArray, RandomOperationsMatchAMapAndBruteForceSelect) {
  std::mt19937 rng(20240229);
  Sparse2DArray a(4, 32, 128);
  Cells oracle;
  std::set<Cell> tiles; // origins of the tiles made since the last RemoveAll

  auto coordinate = [&rng]() {
    switch (rng() % 16) {
    case 0: return static_cast<int>(rng()); // anywhere in the 32-bit range
    case 1: case 2: return static_cast<int>(rng() % 4001) - 2000;
    default: return static_cast<int>(rng() % 301) - 150; // a dense cluster around 0
    }
  };

  int selects = 0;
  for (int op = 0; op < 100000; ++op) {
    const unsigned kind = rng() % 1000;
    const int x = coordinate(), y = coordinate();
    if (kind < 500) {
      const uint32_t value = rng();
      ASSERT_TRUE(Put(a, x, y, value));
      oracle[Cell(x, y)] = value;
      tiles.insert(Cell(Origin32(x), Origin32(y)));
    } else if (kind < 750) {
      ASSERT_EQ(a.Remove(x, y), oracle.erase(Cell(x, y)) == 1) << x << "," << y;
    } else if (kind < 990) {
      auto it = oracle.find(Cell(x, y));
      void *p = a.Find(x, y);
      ASSERT_EQ(p != nullptr, it != oracle.end()) << x << "," << y;
      if (p) {
        uint32_t value;
        memcpy(&value, p, 4);
        ASSERT_EQ(value, it->second);
      }
    } else if (kind < 999) {
      // Select against the tile rectangles, and the elements of the selected tiles.
      int min[2] = {coordinate(), coordinate()};
      int max[2];
      for (int d = 0; d < 2; ++d) max[d] = static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{min[d]} + rng() % 200));
      std::set<Cell> meeting;
      for (const Cell &t : tiles) {
        const int64_t tx1 = static_cast<int64_t>(t.first) + 31, ty1 = static_cast<int64_t>(t.second) + 31;
        if (t.first <= max[0] && min[0] <= tx1 && t.second <= max[1] && min[1] <= ty1) meeting.insert(t);
      }
      ASSERT_EQ(a.Select(min, max), !meeting.empty());
      Cells expected;
      for (const auto &[cell, value] : oracle)
        if (meeting.count(Cell(Origin32(cell.first), Origin32(cell.second)))) expected.emplace(cell, value);
      ASSERT_EQ(Selected(a), expected);
      ++selects;
    } else {
      a.RemoveAll();
      oracle.clear();
      tiles.clear();
    }
    if (op % 20000 == 19999) {
      ASSERT_EQ(All(a), oracle);
      ASSERT_EQ(a.TileCount(), tiles.size());
    }
  }
  EXPECT_GT(selects, 500);
  EXPECT_EQ(All(a), oracle);
}

// ---------------------------------------------------------------------------------------
// The tile index on its own.

using Tree = vrx_util::QzRTree<int, int, 2, float, 8, 4>;

TEST(QzRTree, QuadraticSplitOfNinePoints) {
  // A far point first, then eight points in a row: the far point and the first of the row
  // are the seeds; the row joins the second group one by one, nearest first, until that
  // group holds five; the three left over go to the first group.
  Tree tree;
  const int far[2] = {100, 0};
  tree.Add(far, far, 0);
  for (int i = 1; i <= 8; ++i) {
    const int p[2] = {i - 1, 0};
    tree.Add(p, p, i);
  }
  EXPECT_EQ(tree.Height(), 2);
  std::vector<int> ids;
  const int min[2] = {-1000, -1000}, max[2] = {1000, 1000};
  EXPECT_EQ(tree.Collect(min, max, ids, true), 9);
  EXPECT_EQ(ids, (std::vector<int>{0, 6, 7, 8, 1, 2, 3, 4, 5}));

  // Without clearing, matches are appended.
  const int qmin[2] = {2, 0}, qmax[2] = {3, 0};
  EXPECT_EQ(tree.Collect(qmin, qmax, ids, false), 11);
  EXPECT_EQ(tree.Collect(qmin, qmax, ids, true), 2);
  EXPECT_EQ(ids, (std::vector<int>{3, 4}));

  tree.Clear();
  EXPECT_EQ(tree.Collect(min, max, ids, true), 0);
  EXPECT_EQ(tree.Height(), 1);
}

TEST(QzRTree, OverlappingRectanglesMatchBruteForce) {
  std::mt19937 rng(7);
  Tree tree;
  struct R {
    int min[2], max[2];
  };
  std::vector<R> rects;
  for (int id = 0; id < 3000; ++id) {
    R r;
    for (int d = 0; d < 2; ++d) {
      r.min[d] = static_cast<int>(rng() % 20001) - 10000;
      r.max[d] = r.min[d] + static_cast<int>(rng() % (id % 10 == 0 ? 3000 : 60));
    }
    rects.push_back(r);
    ASSERT_TRUE(tree.Add(r.min, r.max, id));
  }
  EXPECT_GE(tree.Height(), 4);
  std::vector<int> ids;
  for (int q = 0; q < 500; ++q) {
    R query;
    for (int d = 0; d < 2; ++d) {
      query.min[d] = static_cast<int>(rng() % 22001) - 11000;
      query.max[d] = query.min[d] + static_cast<int>(rng() % 1500);
    }
    std::vector<int> expected;
    for (int id = 0; id < static_cast<int>(rects.size()); ++id) {
      const R &r = rects[id];
      if (r.min[0] <= query.max[0] && query.min[0] <= r.max[0] && r.min[1] <= query.max[1] &&
          query.min[1] <= r.max[1])
        expected.push_back(id);
    }
    tree.Collect(query.min, query.max, ids, true);
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids, expected) << q;
  }
}
