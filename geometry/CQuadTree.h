// A region quadtree that files items by their plan bounding rectangles and finds, for a query
// rectangle, the items that may meet it, with a level of detail for drawing: parts of the tree
// smaller than two pixels at the query's resolution return one representative item.
//
// Search results go into selections that stay registered with the tree, so that the tree can
// mark them out of date when it changes. A selection is registered with at most one tree at a
// time: a copy registers itself with the tree of its source, an assignment or a search into
// another tree first leaves the old one, and whichever of tree and selection is destroyed
// first unhooks itself from the other.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace yaqt {

// A plan rectangle: x is easting, y is northing; top is the larger northing.
struct CRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  CRect() = default;
  CRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

  double Width() const { return right - left; }
  double Height() const { return top - bottom; }
  double CentreX() const { return left + Width() / 2; }
  double CentreY() const { return top - Height() / 2; }

  // Boundaries included.
  bool Contains(const CRect &b) const {
    return b.left >= left && b.top <= top && b.right <= right && b.bottom >= bottom;
  }
  // Touching counts as intersecting.
  bool Intersects(const CRect &b) const {
    return !(b.bottom > top || b.top < bottom || b.right < left || b.left > right);
  }
  // All four values, the width and the height are finite numbers.
  bool IsFinite() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom) &&
           std::isfinite(Width()) && std::isfinite(Height());
  }
};

// What an item needs from outside itself to compute its rectangle. Items that measure
// themselves (the default) have no context and offer `MBR(CRect &)`; an item type whose
// coordinates live elsewhere specialises this with the type it reads them from and offers
// `MBR(CRect &, type *)`. The tree holds the context and hands it to every measurement, so
// each tree can measure against its own data.
template <class T>
struct CItemContext {
  using type = void;
};

template <class T, int N>
class CSelection;

template <class T, int N>
class CQuadTree {
  static_assert(N > 0, "a node must hold at least one item");

public:
  using Context = typename CItemContext<T>::type;
  using Selection = CSelection<T, N>;

  // One node: its region, the items filed at it and up to four children
  // (0 north-west, 1 north-east, 2 south-east, 3 south-west).
  class CNode {
  public:
    const CRect &Rect() const { return m_rect; }
    const std::vector<T *> &Items() const { return m_items; }
    const CNode *Child(int slot) const { return m_children[slot]; }
    // 0 until the node has had a child, then 4.
    int ChildSlots() const { return m_childSlots; }
    // The node has pushed its items down to its children once.
    bool IsSplit() const { return m_split; }

  private:
    friend class CQuadTree;
    explicit CNode(const CRect &rect) : m_rect(rect) { m_items.reserve(N); }

    CRect m_rect;
    std::vector<T *> m_items;
    CNode *m_children[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t m_childSlots = 0;
    bool m_split = false;
  };

  CQuadTree() = default;

  // A root over the region, widened to at least 1 x 1. A region that is not finite makes no
  // root (the first insertion then makes one around its item).
  explicit CQuadTree(const CRect &region) {
    if (!region.IsFinite()) return;
    CRect r = region;
    if (r.Width() < 1) r.right = r.left + 1;
    if (r.Height() < 1) r.bottom = r.top - 1;
    m_root = new CNode(r);
  }

  // A deep copy of the nodes and items (each item copied); the copy has no selections. It
  // measures its items against the same context as the source until its owner sets its own.
  CQuadTree(const CQuadTree &other)
      : m_root(CloneTree(other.m_root)), m_itemCount(other.m_itemCount), m_growth(other.m_growth),
        m_liveItems(other.m_liveItems), m_itemContext(other.m_itemContext) {}

  // Replaces the content by a deep copy of the other tree. This tree keeps its selections
  // (all marked out of date) and its own item context.
  CQuadTree &operator=(const CQuadTree &other) {
    if (this == &other) return *this;
    CNode *copy = CloneTree(other.m_root);
    Reset();
    m_root = copy;
    m_itemCount = other.m_itemCount;
    m_growth = other.m_growth;
    m_liveItems = other.m_liveItems;
    InvalidateSelections();
    return *this;
  }

  ~CQuadTree() {
    Reset();
    UnregisterSelections();
  }

  // Files the item under its rectangle. The tree takes ownership of the item in every case:
  // an item whose rectangle is not finite is refused, deleted, and false returned.
  bool Insert(T *item, const CRect &rect) {
    std::unique_ptr<T> owned(item);
    if (!owned || !rect.IsFinite()) return false;
    if (!m_root) {
      const double cx = rect.CentreX(), cy = rect.CentreY();
      const double a = std::max(rect.Width(), 500.0), b = std::max(rect.Height(), 500.0);
      m_root = new CNode(CRect(cx - a, cy + b, cx + a, cy - b));
    }
    // The root doubles until it contains the rectangle; a finite rectangle is contained long
    // before the root's extent overflows, the bound only guards against the impossible.
    for (int growth = 0;; ++growth) {
      if (InsertAt(m_root, owned, rect)) {
        ++m_itemCount;
        ++m_liveItems;
        InvalidateSelections();
        return true;
      }
      if (growth >= kMaxRootGrowth) return false;
      GrowRoot();
    }
  }

  // Fills the selection with the items of every node that meets the query, at the level of
  // detail of the resolution (0 for every item), and registers it with this tree.
  void Search(const CRect &query, double resolution, Selection *selection) {
    if (!selection) return;
    std::vector<T *> &out = selection->m_results;
    out.clear();
    out.reserve(std::min<size_t>(m_itemCount, m_liveItems));
    if (m_root) SearchFrom(query, resolution, out);
    if (selection->m_tree != this) {
      if (selection->m_tree) selection->m_tree->UnregisterSelection(selection);
      RegisterSelection(selection);
    }
    out.shrink_to_fit();
    selection->m_valid = true;
  }

  // Deletes every item and node and marks the selections out of date. A tree without a root
  // is left as it is.
  void Reset() {
    if (!m_root) return;
    DeleteTree(m_root);
    m_root = nullptr;
    m_liveItems = 0;
    InvalidateSelections();
  }

  const CNode *GetRoot() const { return m_root; }
  // Successful insertions since construction (not lowered by resets or removals).
  uint32_t GetItemCount() const { return m_itemCount; }

  void SetItemContext(Context *context)
    requires(!std::is_void_v<Context>)
  {
    m_itemContext = context;
  }
  Context *GetItemContext() const
    requires(!std::is_void_v<Context>)
  {
    return m_itemContext;
  }

protected:
  bool HasRoot() const { return m_root != nullptr; }

  void InvalidateSelections() {
    for (Selection *s : m_selections) s->m_valid = false;
  }

  // Removes and deletes every item for which pred(item) holds, node by node depth first,
  // keeping the order of the others. Nodes stay in place.
  template <class Pred>
  void RemoveItemsIf(Pred pred) {
    ForEachNode([&](CNode *node) {
      std::vector<T *> &items = node->m_items;
      size_t kept = 0;
      for (size_t i = 0; i < items.size(); ++i) {
        if (pred(static_cast<const T &>(*items[i]))) {
          delete items[i];
          --m_liveItems;
        } else {
          items[kept++] = items[i];
        }
      }
      items.resize(kept);
    });
  }

  // Calls fn(item) for every item, depth first. fn must not change an item's rectangle.
  template <class Fn>
  void ForEachItem(Fn fn) {
    ForEachNode([&](CNode *node) {
      for (T *item : node->m_items) fn(*item);
    });
  }

private:
  friend class CSelection<T, N>;

  // Far more doublings than a finite extent survives before it overflows.
  static constexpr int kMaxRootGrowth = 4400;

  void ItemRect(T &item, CRect &rect) const {
    if constexpr (std::is_void_v<Context>)
      item.MBR(rect);
    else
      item.MBR(rect, m_itemContext);
  }

  // Node insertion: false when the node does not contain the rectangle. Otherwise the item
  // goes as deep as a quarter takes it, and stays at the first node where none does.
  bool InsertAt(CNode *node, std::unique_ptr<T> &item, const CRect &rect) {
    if (!node->m_rect.Contains(rect)) return false;
    for (;;) {
      if (!node->m_split) {
        if (node->m_items.size() < static_cast<size_t>(N)) {
          node->m_items.push_back(item.get());
          item.release();
          return true;
        }
        Split(node);
      }
      CNode *child = ChildFor(node, rect);
      if (!child) {
        node->m_items.push_back(item.get());
        item.release();
        return true;
      }
      node = child;
    }
  }

  // The quarter of the node that takes a rectangle, created when needed; null when the node is
  // too small to divide or the rectangle straddles the quarter lines. The quarter is chosen by
  // the rectangle's left and top edges only.
  CNode *ChildFor(CNode *node, const CRect &rect) {
    const CRect &r = node->m_rect;
    const double width = r.Width(), height = r.Height();
    if (width < 1 || height < 1) return nullptr;
    const double w = width / 2, h = height / 2;
    const bool west = rect.left < r.left + w;
    const bool north = rect.top > r.top - h;
    const int slot = north ? (west ? 0 : 1) : (west ? 3 : 2);
    if (CNode *child = node->m_children[slot]) return child->m_rect.Contains(rect) ? child : nullptr;
    CRect quarter;
    switch (slot) {
    case 0: quarter = CRect(r.left, r.top, r.left + w, r.top - h); break;
    case 1: quarter = CRect(r.left + w, r.top, r.right, r.top - h); break;
    case 2: quarter = CRect(r.left + w, r.top - h, r.right, r.bottom); break;
    default: quarter = CRect(r.left, r.top - h, r.left + w, r.bottom); break;
    }
    if (!quarter.Contains(rect)) return nullptr;
    node->m_children[slot] = new CNode(quarter);
    node->m_childSlots = 4;
    return node->m_children[slot];
  }

  // Pushes a full node's items down to the quarters that take them; the others stay, in
  // their order. The rectangles are measured first, so a failing measurement changes nothing.
  void Split(CNode *node) {
    std::vector<T *> &items = node->m_items;
    std::vector<CRect> rects(items.size());
    for (size_t i = 0; i < items.size(); ++i) ItemRect(*items[i], rects[i]);
    std::vector<T *> kept;
    kept.reserve(items.size());
    node->m_split = true;
    size_t i = 0;
    try {
      for (; i < items.size(); ++i) {
        // The quarters are new: none holds more than the node held, so none splits.
        if (CNode *child = ChildFor(node, rects[i]))
          child->m_items.push_back(items[i]);
        else
          kept.push_back(items[i]);
      }
    } catch (...) {
      kept.insert(kept.end(), items.begin() + static_cast<std::ptrdiff_t>(i), items.end());
      items.swap(kept);
      throw;
    }
    items.swap(kept);
  }

  // Doubles the root towards the south-east and the north-west in turn.
  void GrowRoot() {
    const CRect &r = m_root->m_rect;
    const double W = r.Width(), H = r.Height();
    CNode *grown;
    if (!m_growth) {
      grown = new CNode(CRect(r.left, r.top, r.right + W, r.bottom - H));
      grown->m_children[0] = m_root;
    } else {
      grown = new CNode(CRect(r.left - W, r.top + H, r.right, r.bottom));
      grown->m_children[2] = m_root;
    }
    grown->m_childSlots = 4;
    m_root = grown;
    m_growth = !m_growth;
  }

  bool IsDetailed(const CRect &r, double resolution) const {
    return resolution == 0 || (r.Width() / resolution > 2 && r.Height() / resolution > 2);
  }

  // Depth first: a node's own items before its children's, children in slot order. A node
  // inside the query is collected with its subtree without further tests.
  void SearchFrom(const CRect &query, double resolution, std::vector<T *> &out) const {
    struct Entry {
      const CNode *node;
      bool inside;
    };
    std::vector<Entry> stack{{m_root, false}};
    while (!stack.empty()) {
      Entry e = stack.back();
      stack.pop_back();
      if (!e.inside) {
        if (query.Contains(e.node->m_rect))
          e.inside = true;
        else if (!query.Intersects(e.node->m_rect))
          continue;
      }
      if (IsDetailed(e.node->m_rect, resolution)) {
        out.insert(out.end(), e.node->m_items.begin(), e.node->m_items.end());
        for (int s = e.node->m_childSlots - 1; s >= 0; --s)
          if (e.node->m_children[s]) stack.push_back({e.node->m_children[s], e.inside});
      } else if (!e.node->m_items.empty()) {
        out.push_back(e.node->m_items.front());
      }
    }
  }

  template <class Fn>
  void ForEachNode(Fn fn) {
    if (!m_root) return;
    std::vector<CNode *> stack{m_root};
    while (!stack.empty()) {
      CNode *node = stack.back();
      stack.pop_back();
      fn(node);
      for (int s = node->m_childSlots - 1; s >= 0; --s)
        if (node->m_children[s]) stack.push_back(node->m_children[s]);
    }
  }

  // Deletes the nodes and their items without taking memory (the destructor calls it, also
  // when memory has run out): a node without children in its first three slots is deleted and
  // its fourth child is next; otherwise a child in one of those slots is turned above it, the
  // node going into that child's fourth slot and the child's fourth child into the freed slot.
  // Each turn adds a node to the chain of fourth slots from the top, and a node joins it once:
  // the nodes are deleted in linear time.
  static void DeleteTree(CNode *root) {
    while (root) {
      int k = 0;
      while (k < 3 && !root->m_children[k]) ++k;
      if (k == 3) {
        CNode *next = root->m_children[3];
        for (T *item : root->m_items) delete item;
        delete root;
        root = next;
        continue;
      }
      CNode *child = root->m_children[k];
      root->m_children[k] = child->m_children[3];
      child->m_children[3] = root;
      root = child;
    }
  }

  static CNode *CloneTree(const CNode *source) {
    if (!source) return nullptr;
    CNode *root = new CNode(source->m_rect);
    try {
      std::vector<std::pair<const CNode *, CNode *>> stack{{source, root}};
      while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        to->m_childSlots = from->m_childSlots;
        to->m_split = from->m_split;
        for (const T *item : from->m_items) {
          to->m_items.push_back(nullptr);
          to->m_items.back() = new T(*item);
        }
        for (int s = 0; s < 4; ++s) {
          if (!from->m_children[s]) continue;
          to->m_children[s] = new CNode(from->m_children[s]->m_rect);
          stack.push_back({from->m_children[s], to->m_children[s]});
        }
      }
    } catch (...) {
      DeleteTree(root);
      throw;
    }
    return root;
  }

  void RegisterSelection(Selection *selection) {
    m_selections.push_back(selection);
    selection->m_tree = this;
  }

  // Takes the selection out of the list (out of date and without a tree); a selection that
  // is not in the list is left alone.
  void UnregisterSelection(Selection *selection) {
    auto it = std::find(m_selections.begin(), m_selections.end(), selection);
    if (it == m_selections.end()) return;
    m_selections.erase(it);
    selection->m_valid = false;
    selection->m_tree = nullptr;
  }

  void UnregisterSelections() {
    for (Selection *s : m_selections) {
      s->m_valid = false;
      s->m_tree = nullptr;
    }
    m_selections.clear();
  }

  CNode *m_root = nullptr;
  uint32_t m_itemCount = 0;
  // false: the root grows next towards the south-east; true: towards the north-west.
  bool m_growth = false;
  std::vector<Selection *> m_selections;
  // Items in the tree now; bounds the room reserved for search results.
  size_t m_liveItems = 0;
  Context *m_itemContext = nullptr;
};

// The result of a search: the items found (not owned; the users read them directly) and
// whether the tree has changed since.
template <class T, int N>
class CSelection {
public:
  using Tree = CQuadTree<T, N>;

  CSelection() = default;

  // The copy is registered with the source's tree.
  CSelection(const CSelection &other) : m_results(other.m_results), m_rect(other.m_rect) {
    if (other.m_tree) other.m_tree->RegisterSelection(this);
    m_valid = other.m_valid;
  }

  // Leaves its own tree for the source's when they differ.
  CSelection &operator=(const CSelection &other) {
    if (this == &other) return *this;
    m_results = other.m_results;
    m_rect = other.m_rect;
    if (m_tree != other.m_tree) {
      if (m_tree) m_tree->UnregisterSelection(this);
      if (other.m_tree) other.m_tree->RegisterSelection(this);
    }
    m_valid = other.m_valid;
    return *this;
  }

  virtual ~CSelection() {
    if (m_tree) m_tree->UnregisterSelection(this);
  }

  // Filled by a search and the tree unchanged since.
  bool IsValid() const { return m_valid; }
  const Tree *GetTree() const { return m_tree; }

  size_t size() const { return m_results.size(); }
  auto begin() const { return m_results.begin(); }
  auto end() const { return m_results.end(); }

  // The items found by the last search.
  std::vector<T *> m_results;
  // Kept for the owner; copied with the selection, never set by the tree.
  CRect m_rect;

private:
  friend class CQuadTree<T, N>;
  bool m_valid = false;
  Tree *m_tree = nullptr;
};

} // namespace yaqt
