// An R-tree of rectangles with the quadratic split (Guttman, 1984): rectangles with
// inclusive integer bounds, each entered with an identifier, and a search for all entries
// that meet a query rectangle. The tree only grows (no removal of single entries) and is
// emptied as a whole.
//
// The measure by which entries are grouped is the area of the circle around a rectangle
// (pi times the square of half its diagonal), computed in the measure type.
//
// The tree has no lock of its own: its owner serialises all calls.
#pragma once

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace vrx_util {

template <typename Id, typename Coord, int Dims, typename Measure, int MaxEntries, int MinEntries>
class QzRTree {
  static_assert(Dims >= 1);
  static_assert(MinEntries >= 1 && 2 * MinEntries <= MaxEntries + 1, "a split must be able to fill both nodes");

public:
  QzRTree() : m_root(NewNode(0)) {}
  virtual ~QzRTree() {
    FreeNode(m_root);
    ReleaseSpares();
  }
  QzRTree(const QzRTree &) = delete;
  QzRTree &operator=(const QzRTree &) = delete;

  // Enters the rectangle min..max (inclusive) with its identifier. False, with the tree
  // unchanged, when memory for the nodes it may need cannot be had.
  bool Add(const Coord min[Dims], const Coord max[Dims], Id id) {
    if (!m_root && !(m_root = NewNode(0))) return false;
    if (!ReserveSpares(m_root->level + 2)) return false;
    Entry entry{};
    for (int d = 0; d < Dims; ++d) {
      entry.rect.min[d] = min[d];
      entry.rect.max[d] = max[d];
    }
    entry.id = id;
    if (Node *sibling = Insert(m_root, entry, 0)) {
      Node *root = TakeSpare(m_root->level + 1);
      root->entries[0] = Entry{Cover(m_root), m_root, Id{}};
      root->entries[1] = Entry{Cover(sibling), sibling, Id{}};
      root->count = 2;
      m_root = root;
    }
    return true;
  }

  // Appends to `ids` the identifier of every entry whose rectangle meets min..max (touching
  // counts), emptying `ids` first when `clear` is true, and returns the size of `ids`.
  int Collect(const Coord min[Dims], const Coord max[Dims], std::vector<Id> &ids, bool clear) const {
    if (clear) ids.clear();
    Rect query;
    for (int d = 0; d < Dims; ++d) {
      query.min[d] = min[d];
      query.max[d] = max[d];
    }
    if (m_root) Search(m_root, query, ids);
    return static_cast<int>(ids.size());
  }

  // Removes every entry.
  void Clear() {
    FreeNode(m_root);
    m_root = NewNode(0);
  }

  // Levels of the tree (1 for a tree that is a single leaf).
  int Height() const { return m_root ? m_root->level + 1 : 0; }

private:
  struct Rect {
    Coord min[Dims];
    Coord max[Dims];
  };
  struct Node;
  struct Entry {
    Rect rect;
    Node *child; // inner nodes
    Id id;       // leaves
  };
  struct Node {
    int count;
    int level; // 0 for a leaf
    Entry entries[MaxEntries];
  };

  static Node *NewNode(int level) {
    Node *n = new (std::nothrow) Node;
    if (n) {
      n->count = 0;
      n->level = level;
    }
    return n;
  }
  static void FreeNode(Node *n) {
    if (!n) return;
    if (n->level > 0)
      for (int i = 0; i < n->count; ++i) FreeNode(n->entries[i].child);
    delete n;
  }

  // Nodes are made before an insertion starts, so that it cannot fail halfway.
  static constexpr int kMaxSpares = 64;
  bool ReserveSpares(int wanted) {
    if (wanted > kMaxSpares) return false;
    while (m_spareCount < wanted) {
      Node *n = NewNode(0);
      if (!n) return false;
      m_spares[m_spareCount++] = n;
    }
    return true;
  }
  Node *TakeSpare(int level) {
    Node *n = m_spares[--m_spareCount];
    n->count = 0;
    n->level = level;
    return n;
  }
  void ReleaseSpares() {
    while (m_spareCount > 0) delete m_spares[--m_spareCount];
  }

  Measure Area(const Rect &r) const {
    Measure sum = 0;
    for (int d = 0; d < Dims; ++d) {
      Measure half = (static_cast<Measure>(r.max[d]) - static_cast<Measure>(r.min[d])) * static_cast<Measure>(0.5);
      sum += half * half;
    }
    Measure radius = std::sqrt(sum);
    return radius * radius * m_pi;
  }
  static Rect Union(const Rect &a, const Rect &b) {
    Rect u;
    for (int d = 0; d < Dims; ++d) {
      u.min[d] = a.min[d] < b.min[d] ? a.min[d] : b.min[d];
      u.max[d] = a.max[d] > b.max[d] ? a.max[d] : b.max[d];
    }
    return u;
  }
  static bool Meet(const Rect &a, const Rect &b) {
    for (int d = 0; d < Dims; ++d)
      if (!(a.min[d] <= b.max[d] && b.min[d] <= a.max[d])) return false;
    return true;
  }
  static Rect Cover(const Node *n) {
    Rect r = n->entries[0].rect;
    for (int i = 1; i < n->count; ++i) r = Union(r, n->entries[i].rect);
    return r;
  }

  // The entry whose measure grows least when the rectangle joins it; on equal growth the
  // smaller one, and on a full tie the earlier one.
  int ChooseSubtree(const Node *n, const Rect &r) const {
    int best = 0;
    Measure bestGrowth = 0, bestArea = 0;
    for (int i = 0; i < n->count; ++i) {
      Measure area = Area(n->entries[i].rect);
      Measure growth = Area(Union(n->entries[i].rect, r)) - area;
      if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
        best = i;
        bestGrowth = growth;
        bestArea = area;
      }
    }
    return best;
  }

  // Inserts the entry below the node at the given level; returns the new sibling when the
  // node split, else null.
  Node *Insert(Node *n, const Entry &e, int level) {
    if (n->level > level) {
      int i = ChooseSubtree(n, e.rect);
      Node *child = n->entries[i].child;
      Node *split = Insert(child, e, level);
      if (!split) {
        n->entries[i].rect = Union(n->entries[i].rect, e.rect);
        return nullptr;
      }
      n->entries[i].rect = Cover(child);
      return AddEntry(n, Entry{Cover(split), split, Id{}});
    }
    return AddEntry(n, e);
  }

  Node *AddEntry(Node *n, const Entry &e) {
    if (n->count < MaxEntries) {
      n->entries[n->count++] = e;
      return nullptr;
    }
    return Split(n, e);
  }

  // Quadratic split of a full node and one more entry into the node and a new sibling of
  // the same level.
  Node *Split(Node *n, const Entry &extra) {
    constexpr int kAll = MaxEntries + 1;
    constexpr int kLimit = kAll - MinEntries; // a group this large takes no more by choice
    Entry all[kAll];
    for (int i = 0; i < MaxEntries; ++i) all[i] = n->entries[i];
    all[MaxEntries] = extra;

    Rect total = all[0].rect;
    for (int i = 1; i < kAll; ++i) total = Union(total, all[i].rect);
    const Measure totalArea = Area(total);

    // Seeds: the pair that would waste the most measure if put together.
    int seed0 = 0, seed1 = 1;
    Measure worst = -totalArea - 1;
    for (int i = 0; i < kAll; ++i) {
      for (int j = i + 1; j < kAll; ++j) {
        Measure waste = Area(Union(all[i].rect, all[j].rect)) - Area(all[i].rect) - Area(all[j].rect);
        if (waste > worst) {
          worst = waste;
          seed0 = i;
          seed1 = j;
        }
      }
    }

    int group[kAll];
    for (int i = 0; i < kAll; ++i) group[i] = -1;
    int count[2] = {1, 1};
    Rect cover[2] = {all[seed0].rect, all[seed1].rect};
    Measure area[2] = {Area(cover[0]), Area(cover[1])};
    group[seed0] = 0;
    group[seed1] = 1;
    int assigned = 2;

    while (assigned < kAll && count[0] < kLimit && count[1] < kLimit) {
      int chosen = -1, chosenGroup = 0;
      Measure strongest = -1;
      for (int k = 0; k < kAll; ++k) {
        if (group[k] >= 0) continue;
        Measure g0 = Area(Union(all[k].rect, cover[0])) - area[0];
        Measure g1 = Area(Union(all[k].rect, cover[1])) - area[1];
        int preferred = (g1 - g0 >= 0) ? 0 : 1;
        Measure strength = std::fabs(g1 - g0);
        if (chosen < 0 || strength > strongest || (strength == strongest && count[preferred] < count[chosenGroup])) {
          chosen = k;
          chosenGroup = preferred;
          strongest = strength;
        }
      }
      group[chosen] = chosenGroup;
      ++count[chosenGroup];
      cover[chosenGroup] = Union(cover[chosenGroup], all[chosen].rect);
      area[chosenGroup] = Area(cover[chosenGroup]);
      ++assigned;
    }
    if (assigned < kAll) {
      const int rest = count[0] >= kLimit ? 1 : 0;
      for (int k = 0; k < kAll; ++k)
        if (group[k] < 0) group[k] = rest;
    }

    Node *sibling = TakeSpare(n->level);
    n->count = 0;
    for (int k = 0; k < kAll; ++k) {
      Node *target = group[k] == 0 ? n : sibling;
      target->entries[target->count++] = all[k];
    }
    return sibling;
  }

  void Search(const Node *n, const Rect &q, std::vector<Id> &ids) const {
    for (int i = 0; i < n->count; ++i) {
      const Entry &e = n->entries[i];
      if (!Meet(e.rect, q)) continue;
      if (n->level > 0)
        Search(e.child, q, ids);
      else
        ids.push_back(e.id);
    }
  }

  Node *m_root;
  // pi as the float 3.141593 (bits 0x40490FDC).
  Measure m_pi = static_cast<Measure>(3.141593f);
  Node *m_spares[kMaxSpares] = {};
  int m_spareCount = 0;
};

} // namespace vrx_util
