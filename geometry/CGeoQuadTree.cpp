#include "geometry/CGeoQuadTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <memory>
#include <utility>

#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"

// ---------------------------------------------------------------------------------------------
// Nodes

CGeoQuadTreeNode::CGeoQuadTreeNode(uint32_t capacity, double originE, double originN, double size,
                                   CGeoQuadTreeNode *parent)
    : m_size(size), m_halfSize(size / 2), m_originE(originE), m_originN(originN), m_centreE(originE + size / 2),
      m_centreN(originN + size / 2), m_capacity(capacity), m_parent(parent) {}

CGeoQuadTreeNode::~CGeoQuadTreeNode() {
  // Deep trees (many coincident points) must not recurse: detach the children of each node
  // before deleting it, so that its own destructor finds none.
  std::vector<CGeoQuadTreeNode *> pending;
  for (CGeoQuadTreeNode *&child : m_children)
    if (child) pending.push_back(std::exchange(child, nullptr));
  while (!pending.empty()) {
    CGeoQuadTreeNode *node = pending.back();
    pending.pop_back();
    for (CGeoQuadTreeNode *&child : node->m_children)
      if (child) pending.push_back(std::exchange(child, nullptr));
    delete node;
  }
}

void CGeoQuadTreeNode::SetOrigin(double originE, double originN) {
  m_originE = originE;
  m_originN = originN;
  m_centreE = originE + m_halfSize;
  m_centreN = originN + m_halfSize;
}

// ---------------------------------------------------------------------------------------------
// Selections

CGeoQuadTreeSelection::CGeoQuadTreeSelection(const CGeoQuadTreeSelection &other) : m_indices(other.m_indices) {
  if (other.m_tree) other.m_tree->Attach(this);
  m_valid = other.m_valid;
}

CGeoQuadTreeSelection &CGeoQuadTreeSelection::operator=(const CGeoQuadTreeSelection &other) {
  if (this == &other) return *this;
  m_indices = other.m_indices;
  if (m_tree != other.m_tree) {
    if (m_tree) m_tree->Detach(this);
    if (other.m_tree) other.m_tree->Attach(this);
  }
  m_valid = other.m_valid;
  return *this;
}

CGeoQuadTreeSelection::~CGeoQuadTreeSelection() {
  if (m_tree) m_tree->Detach(this);
}

void CGeoQuadTreeSelection::Reset() {
  m_indices.RemoveAll();
  m_valid = false;
}

// ---------------------------------------------------------------------------------------------
// The tree

namespace {

// The shape's root square before the first batch places it.
constexpr double kShapeOrigin = -1e11;
constexpr double kShapeSize = 2e11;
// The most points a leaf of the index holds before it splits: a small leaf keeps the scan of a
// search short.
constexpr uint32_t kLeafCapacity = 32;
// The largest side of the index's root; a position that only a larger square would hold is
// kept aside.
constexpr double kMaxRootSize = 0x1p1000;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The extents that the points of a batch widen, in order, before they are taken.
struct Extents {
  double minE, minN, maxE, maxN, maxZ, minZ;
  void Widen(const geo_nee &p) { geo_widen_extents(*this, p); }
};

bool Finite(double easting, double northing) { return std::isfinite(easting) && std::isfinite(northing); }

} // namespace

CGeoQuadTree::CGeoQuadTree(uint32_t capacity, geoquad_PointCallback pointCallback, void *callerData,
                           geoquad_FilterCallback filter)
    : m_root(new Node(Square(0, 0, 1))), m_loE(0), m_hiE(0), m_loN(0), m_hiN(0), m_aside(Square(0, 0, 0)),
      m_shapeE(kShapeOrigin), m_shapeN(kShapeOrigin), m_pointCallback(pointCallback), m_filter(filter),
      m_capacity(std::max<uint32_t>(capacity, 1)), m_callerData(callerData) {
  // A constructor that throws has no destructor run: the root is freed here.
  try {
    ClearShape();
    FindTop();
    ResetExtents();
  } catch (...) {
    delete m_root;
    throw;
  }
}

CGeoQuadTree::~CGeoQuadTree() {
  for (CGeoQuadTreeSelection *s : m_selections) {
    s->m_tree = nullptr;
    s->m_valid = false;
  }
  DeleteBelow(m_root);
  delete m_root;
  delete m_view;
}

void CGeoQuadTree::ResetExtents() {
  m_minE = m_minN = m_minZ = geo_extent_min_seed;
  m_maxE = m_maxN = m_maxZ = geo_extent_max_seed;
}

bool CGeoQuadTree::Fetch(uint32_t index, geo_nee &out) const {
  return m_pointCallback && m_pointCallback(index, out, m_callerData) != 0;
}

void CGeoQuadTree::Widen(const geo_nee &p) {
  Extents x{m_minE, m_minN, m_maxE, m_maxN, m_maxZ, m_minZ};
  x.Widen(p);
  m_minE = x.minE;
  m_minN = x.minN;
  m_maxE = x.maxE;
  m_maxN = x.maxN;
  m_maxZ = x.maxZ;
  m_minZ = x.minZ;
}

void CGeoQuadTree::Changed() {
  delete m_view;
  m_view = nullptr;
}

// Deletes the nodes below one (without recursion: coincident points make a tree deep).
// It takes no memory (a destructor calls it, also while memory has run out): down through the
// first child left, and a node without children left is deleted on the way back up to its
// parent.
void CGeoQuadTree::DeleteBelow(Node *node) {
  Node *n = node;
  for (;;) {
    Node *down = nullptr;
    for (Node *child : n->children)
      if (child) {
        down = child;
        break;
      }
    if (down) {
      n = down;
      continue;
    }
    if (n == node) return;
    Node *up = n->parent;
    for (Node *&child : up->children)
      if (child == n) child = nullptr;
    delete n;
    n = up;
  }
}

// The four children of a node, its quarters; nothing is made when one cannot be.
void CGeoQuadTree::MakeChildren(Node *node) {
  Node *made[4] = {nullptr, nullptr, nullptr, nullptr};
  try {
    for (int k = 0; k < 4; ++k) made[k] = new Node(node->Quarter(k));
  } catch (const std::bad_alloc &) {
    for (Node *m : made) delete m;
    throw;
  }
  for (int k = 0; k < 4; ++k) {
    made[k]->parent = node;
    node->children[k] = made[k];
  }
}

// ---------------------------------------------------------------------------------------------
// The index's root

void CGeoQuadTree::PlaceRoot(double minE, double minN, double maxE, double maxN) {
  double size = 1;
  while (size < kMaxRootSize && !(minE + size > maxE && minN + size > maxN)) size *= 2;
  static_cast<Square &>(*m_root) = Square(minE, minN, size);
  m_loE = minE;
  m_hiE = minE + size;
  m_loN = minN;
  m_hiN = minN + size;
}

bool CGeoQuadTree::Holds(double easting, double northing) const {
  return m_loE <= easting && easting < m_hiE && m_loN <= northing && northing < m_hiN;
}

bool CGeoQuadTree::Take(double easting, double northing) {
  if (!Finite(easting, northing)) return false;
  if (m_root->IsLeaf() && m_root->entries.empty()) {
    if (!Holds(easting, northing)) PlaceRoot(easting, northing, easting, northing);
    return Holds(easting, northing);
  }
  while (!Holds(easting, northing))
    if (!GrowRoot(easting, northing)) return false;
  return true;
}

// A root twice as large, the old root one of its quarters: on each axis toward the position
// where it lies outside, else toward the nearer side. The new centre lines are the old root's
// sides, so every point keeps its leaf.
bool CGeoQuadTree::GrowRoot(double easting, double northing) {
  const double size = m_root->size;
  if (!(2 * size <= kMaxRootSize)) return false;
  const bool lowE = easting < m_loE || (easting < m_hiE && easting - m_loE < m_hiE - easting);
  const bool lowN = northing < m_loN || (northing < m_hiN && northing - m_loN < m_hiN - northing);
  const double loE = lowE ? m_loE - size : m_loE, hiE = lowE ? m_hiE : m_hiE + size;
  const double loN = lowN ? m_loN - size : m_loN, hiN = lowN ? m_hiN : m_hiN + size;
  if (!(lowE ? loE < m_loE : hiE > m_hiE) || !(lowN ? loN < m_loN : hiN > m_hiN) || !std::isfinite(loE) ||
      !std::isfinite(hiE) || !std::isfinite(loN) || !std::isfinite(hiN))
    return false;
  Square square(loE, loN, 2 * size);
  square.centreE = lowE ? m_loE : m_hiE;
  square.centreN = lowN ? m_loN : m_hiN;
  const int old = (lowE ? 1 : 0) + (lowN ? 2 : 0);
  auto root = std::make_unique<Node>(square);
  std::unique_ptr<Node> made[4];
  for (int k = 0; k < 4; ++k)
    if (k != old) made[k] = std::make_unique<Node>(square.Quarter(k));
  for (int k = 0; k < 4; ++k) {
    Node *child = k == old ? m_root : made[k].release();
    child->parent = root.get();
    root->children[k] = child;
  }
  root->count = m_root->count;
  m_root = root.release();
  m_loE = loE;
  m_hiE = hiE;
  m_loN = loN;
  m_hiN = hiN;
  FindTop();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Filing points

int CGeoQuadTree::AddPoints(uint32_t first, uint32_t count) {
  if (count == 0) return 1;
  // The last index of the batch must stay below 0xFFFFFFFF, which means "no point".
  if (first == geo_no_index || count - 1 > geo_no_index - 1 - first) return 0;
  geo_nee p;
  if (m_numPoints == 0) {
    // The first batch: every point is read first (a failure inserts none), the shape's root
    // square starts at the batch's least easting and northing, and the batch is filed at once.
    // Coordinates that are not finite numbers would make every centre meaningless: they do
    // not place the root.
    if (!Fetch(first, p)) return 0;
    std::vector<Entry> batch;
    try {
      batch.reserve(count);
    } catch (const std::bad_alloc &) {
      return 0;
    }
    Extents extents{m_minE, m_minN, m_maxE, m_maxN, m_maxZ, m_minZ};
    double minE = kInf, minN = kInf;
    for (uint32_t j = 0; j < count; ++j) {
      geo_nee q;
      if (!Fetch(first + j, q)) return 0;
      if (std::isfinite(q.easting)) minE = std::min(minE, q.easting);
      if (std::isfinite(q.northing)) minN = std::min(minN, q.northing);
      extents.Widen(q);
      batch.push_back(Entry{q.easting, q.northing, first + j, 0});
    }
    if (std::isfinite(minE)) m_shapeE = minE;
    if (std::isfinite(minN)) m_shapeN = minN;
    if (m_nextSeq > UINT32_MAX - count) Renumber();
    for (Entry &e : batch) e.seq = m_nextSeq++;
    if (!BulkInsert(batch)) return 0;
    m_minE = extents.minE;
    m_minN = extents.minN;
    m_maxE = extents.maxE;
    m_maxN = extents.maxN;
    m_maxZ = extents.maxZ;
    m_minZ = extents.minZ;
    m_numPoints = count;
    Changed();
    InvalidateSelection();
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!Fetch(first + i, p)) return 0;
    if (!InsertPoint(first + i, p)) return 0;
    ++m_numPoints;
    Changed();
    InvalidateSelection();
  }
  return 1;
}

// Files the entries of a first batch (in insertion order) into the empty index, under a root
// laid over them, top down: a node with more entries than a leaf holds splits and hands them
// on in their order; where they all go to one child they are not moved.
bool CGeoQuadTree::BulkInsert(std::vector<Entry> &entries) {
  struct Task {
    Node *node;
    size_t begin, end;
    bool inSpare; // the range lies in the spare buffer
    double minE, maxE, minN, maxN;
  };
  try {
    Task all{m_root, 0, 0, false, kInf, -kInf, kInf, -kInf};
    for (const Entry &e : entries)
      if (Finite(e.e, e.n)) {
        all.minE = std::min(all.minE, e.e), all.maxE = std::max(all.maxE, e.e);
        all.minN = std::min(all.minN, e.n), all.maxN = std::max(all.maxN, e.n);
      }
    if (all.minE <= all.maxE) PlaceRoot(all.minE, all.minN, all.maxE, all.maxN);
    size_t held = 0;
    for (const Entry &e : entries) {
      if (Holds(e.e, e.n))
        entries[held++] = e;
      else
        m_aside.entries.push_back(e);
    }
    entries.resize(held);
    all.end = held;
    std::vector<Entry> spare(entries.size());
    std::vector<Task> tasks;
    if (held) tasks.push_back(all);
    while (!tasks.empty()) {
      const Task t = tasks.back();
      tasks.pop_back();
      Node *node = t.node;
      const Entry *from = (t.inSpare ? spare : entries).data();
      node->count = static_cast<uint32_t>(t.end - t.begin);
      if (t.end - t.begin <= kLeafCapacity || !node->CanDivide()) {
        node->entries.assign(from + t.begin, from + t.end);
        continue;
      }
      MakeChildren(node);
      const double ce = node->centreE, cn = node->centreN;
      // A side every entry takes: 0 low, 1 high, -1 both.
      const int sideE = t.maxE < ce ? 0 : t.minE >= ce ? 1 : -1;
      const int sideN = t.maxN < cn ? 0 : t.minN >= cn ? 1 : -1;
      if (sideE >= 0 && sideN >= 0) {
        Task next = t;
        next.node = node->children[sideE + 2 * sideN];
        tasks.push_back(next);
        continue;
      }
      size_t size[4] = {0, 0, 0, 0};
      for (size_t i = t.begin; i < t.end; ++i) ++size[node->ChildIndex(from[i].e, from[i].n)];
      Task part[4];
      size_t at[4];
      size_t begin = t.begin;
      for (int k = 0; k < 4; ++k) {
        part[k] = Task{node->children[k], begin, begin + size[k], !t.inSpare, kInf, -kInf, kInf, -kInf};
        at[k] = begin;
        begin += size[k];
      }
      Entry *to = (t.inSpare ? entries : spare).data();
      for (size_t i = t.begin; i < t.end; ++i) {
        const Entry &e = from[i];
        const int k = node->ChildIndex(e.e, e.n);
        Task &c = part[k];
        c.minE = std::min(c.minE, e.e), c.maxE = std::max(c.maxE, e.e);
        c.minN = std::min(c.minN, e.n), c.maxN = std::max(c.maxN, e.n);
        to[at[k]++] = e;
      }
      for (int k = 3; k >= 0; --k)
        if (size[k]) tasks.push_back(part[k]);
    }
  } catch (const std::bad_alloc &) {
    DeleteBelow(m_root);
    m_root->entries = {};
    m_root->count = 0;
    m_aside.entries = {};
    FindTop();
    return false;
  }
  m_shapeKnown = false;
  FindTop();
  return true;
}

// Files one entry: the index's root grows to hold it when it lies outside, the entry goes down
// to its leaf, which splits when it holds more than a leaf holds; the shape's node that keeps
// it is found when the shape is known.
bool CGeoQuadTree::InsertPoint(uint32_t index, const geo_nee &p) {
  const double e = p.easting, n = p.northing;
  try {
    if (m_nextSeq == UINT32_MAX) Renumber();
    const bool held = Take(e, n);
    uint32_t keeper = 0;
    if (m_shapeKnown) {
      try {
        keeper = KeepNewEntry(e, n);
      } catch (const std::bad_alloc &) {
        ForgetShape();
      }
    }
    Node *leaf = &m_aside;
    bool fromTop = true;
    if (held) {
      fromTop = RoutesIntoTop(e, n);
      leaf = fromTop ? m_top : m_root;
      while (!leaf->IsLeaf()) {
        ++leaf->count;
        leaf = leaf->children[leaf->ChildIndex(e, n)];
      }
    }
    leaf->entries.push_back(Entry{e, n, index, m_nextSeq++});
    if (m_shapeKnown) {
      try {
        leaf->keeper.push_back(keeper);
      } catch (const std::bad_alloc &) {
        ForgetShape();
      }
    }
    if (held) {
      ++leaf->count;
      if (leaf->entries.size() > kLeafCapacity && leaf->CanDivide()) {
        try {
          SplitLeaf(leaf);
        } catch (const std::bad_alloc &) {
          // The leaf keeps the entry beyond its capacity.
        }
      }
      if (!fromTop) FindTop();
    }
    Widen(p);
    return true;
  } catch (const std::bad_alloc &) {
    // The shape may have counted the entry.
    ForgetShape();
    return false;
  }
}

// Splits a full leaf, and its children that are still too full, keeping each leaf's entries in
// insertion order.
void CGeoQuadTree::SplitLeaf(Node *leaf) {
  std::vector<Node *> work{leaf};
  while (!work.empty()) {
    Node *node = work.back();
    work.pop_back();
    if (node->entries.size() <= kLeafCapacity || !node->CanDivide()) continue;
    MakeChildren(node);
    const bool known = m_shapeKnown && node->keeper.size() == node->entries.size();
    try {
      size_t size[4] = {0, 0, 0, 0};
      for (const Entry &e : node->entries) ++size[node->ChildIndex(e.e, e.n)];
      for (int k = 0; k < 4; ++k) {
        node->children[k]->entries.reserve(size[k]);
        if (known) node->children[k]->keeper.reserve(size[k]);
      }
    } catch (const std::bad_alloc &) {
      DeleteBelow(node);
      throw;
    }
    for (size_t i = 0; i < node->entries.size(); ++i) {
      const Entry &e = node->entries[i];
      Node *child = node->children[node->ChildIndex(e.e, e.n)];
      child->entries.push_back(e);
      if (known) child->keeper.push_back(node->keeper[i]);
    }
    for (Node *child : node->children) {
      child->count = static_cast<uint32_t>(child->entries.size());
      work.push_back(child);
    }
    node->entries = {};
    node->keeper = {};
  }
}

// The smallest node below which every entry lies, and the positions that route into it.
void CGeoQuadTree::FindTop() {
  Node *node = m_root;
  double loE = -kInf, hiE = kInf, loN = -kInf, hiN = kInf;
  while (!node->IsLeaf()) {
    int only = -1, filled = 0;
    for (int k = 0; k < 4; ++k)
      if (node->children[k]->count) {
        only = k;
        ++filled;
      }
    if (filled != 1) break;
    if (only & 1)
      loE = std::max(loE, node->centreE);
    else
      hiE = std::min(hiE, node->centreE);
    if (only & 2)
      loN = std::max(loN, node->centreN);
    else
      hiN = std::min(hiN, node->centreN);
    node = node->children[only];
  }
  m_top = node;
  m_topLoE = loE;
  m_topHiE = hiE;
  m_topLoN = loN;
  m_topHiN = hiN;
}

// True when a position is sent into the top node by the child choices above it (a coordinate
// that is no number takes the low side everywhere).
bool CGeoQuadTree::RoutesIntoTop(double easting, double northing) const {
  if (m_top == m_root) return true;
  const auto inside = [](double v, double lo, double hi) {
    if (std::isnan(v)) return lo == -kInf;
    return lo <= v && (hi == kInf || v < hi);
  };
  return inside(easting, m_topLoE, m_topHiE) && inside(northing, m_topLoN, m_topHiN);
}

template <typename Visit>
void CGeoQuadTree::ForEachLeaf(Visit &&visit) const {
  std::vector<const Node *> stack{m_root};
  while (!stack.empty()) {
    const Node *node = stack.back();
    stack.pop_back();
    if (node->IsLeaf()) visit(node);
    for (const Node *child : node->children)
      if (child) stack.push_back(child);
  }
  visit(&m_aside);
}

std::vector<CGeoQuadTree::Hit> CGeoQuadTree::InInsertionOrder() const {
  std::vector<Hit> all;
  all.reserve(m_numPoints);
  uint32_t lo = UINT32_MAX, hi = 0;
  ForEachLeaf([&](const Node *node) {
    for (uint32_t i = 0; i < node->entries.size(); ++i) {
      all.push_back(Hit{node, i});
      lo = std::min(lo, node->entries[i].seq);
      hi = std::max(hi, node->entries[i].seq);
    }
  });
  const auto seq = [](const Hit &h) { return h.leaf->entries[h.at].seq; };
  if (!all.empty() && uint64_t{hi} - lo < 4 * uint64_t{all.size()}) {
    // Order numbers within a few times the count (the usual case): placed by number.
    std::vector<Hit> placed(uint64_t{hi} - lo + 1, Hit{nullptr, 0});
    for (const Hit &h : all) placed[seq(h) - lo] = h;
    all.clear();
    for (const Hit &h : placed)
      if (h.leaf) all.push_back(h);
  } else {
    std::sort(all.begin(), all.end(), [&](const Hit &a, const Hit &b) { return seq(a) < seq(b); });
  }
  return all;
}

void CGeoQuadTree::Renumber() {
  const std::vector<Hit> all = InInsertionOrder();
  uint32_t copied = 0, next = 0;
  for (const Hit &h : all) {
    Entry &e = const_cast<Node *>(h.leaf)->entries[h.at];
    if (e.seq < m_copiedBelow) ++copied;
    e.seq = next++;
  }
  m_copiedBelow = copied;
  m_nextSeq = next;
}

// ---------------------------------------------------------------------------------------------
// The shape

void CGeoQuadTree::ClearShape() {
  const ShapeNode root(Square(m_shapeE, m_shapeN, kShapeSize));
  if (m_shape.empty()) {
    m_shape.push_back(root);
  } else {
    m_shape.erase(m_shape.begin() + 1, m_shape.end());
    m_shape[0] = root;
    m_shape.shrink_to_fit();
  }
}

void CGeoQuadTree::SplitShapeNode(std::vector<ShapeNode> &shape, uint32_t at) {
  const ShapeNode parent = shape[at];
  const uint32_t first = static_cast<uint32_t>(shape.size());
  for (int k = 0; k < 4; ++k) {
    ShapeNode child(parent.Quarter(k));
    child.parent = at;
    child.depth = static_cast<uint16_t>(parent.depth + 1);
    child.slot = static_cast<uint8_t>(k);
    shape.push_back(child);
  }
  shape[at].children = first;
}

// Each entry is kept by the first node on its path that holds fewer than `capacity` (or cannot
// divide), and a full node that an entry passes has split.
uint32_t CGeoQuadTree::Keep(std::vector<ShapeNode> &shape, double easting, double northing, uint64_t &splits) const {
  uint32_t at = 0;
  for (;;) {
    const ShapeNode &node = shape[at];
    if (node.kept < m_capacity || (!node.IsSplit() && !node.CanDivide())) break;
    if (!node.IsSplit()) {
      SplitShapeNode(shape, at);
      ++splits;
    }
    at = shape[at].children + static_cast<uint32_t>(shape[at].ChildIndex(easting, northing));
  }
  ++shape[at].kept;
  return at;
}

uint32_t CGeoQuadTree::KeepNewEntry(double easting, double northing) {
  return Keep(m_shape, easting, northing, m_splitNodes);
}

// Replays the insertions in order through the shape.
void CGeoQuadTree::KnowShape() {
  if (m_shapeKnown) return;
  const std::vector<Hit> order = InInsertionOrder();
  std::vector<ShapeNode> shape{ShapeNode(Square(m_shapeE, m_shapeN, kShapeSize))};
  std::vector<uint32_t> keepers(order.size());
  uint64_t splits = 0, copiedSplits = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const Entry &e = order[i].leaf->entries[order[i].at];
    const uint64_t before = splits;
    keepers[i] = Keep(shape, e.e, e.n, splits);
    if (e.seq < m_copiedBelow) copiedSplits += splits - before;
  }
  ForEachLeaf([](const Node *node) { const_cast<Node *>(node)->keeper.resize(node->entries.size()); });
  for (size_t i = 0; i < order.size(); ++i) const_cast<Node *>(order[i].leaf)->keeper[order[i].at] = keepers[i];
  m_shape = std::move(shape);
  m_splitNodes = splits;
  m_copiedSplits = copiedSplits;
  m_shapeKnown = true;
}

// True when a search of the shape's nodes meets a before b: a node's own points (in insertion
// order) before its children's, children in slot order.
bool CGeoQuadTree::FoundBefore(const Hit &a, const Hit &b) const {
  const uint32_t x = a.leaf->keeper[a.at], y = b.leaf->keeper[b.at];
  if (x == y) return a.leaf->entries[a.at].seq < b.leaf->entries[b.at].seq;
  uint32_t u = x, v = y;
  while (m_shape[u].depth > m_shape[v].depth) u = m_shape[u].parent;
  while (m_shape[v].depth > m_shape[u].depth) v = m_shape[v].parent;
  if (u == v) return m_shape[x].depth < m_shape[y].depth;
  while (m_shape[u].parent != m_shape[v].parent) {
    u = m_shape[u].parent;
    v = m_shape[v].parent;
  }
  return m_shape[u].slot < m_shape[v].slot;
}

void CGeoQuadTree::NumberShape(const Box &box) {
  std::vector<uint32_t> stack{0};
  uint32_t counter = 0;
  while (!stack.empty()) {
    ShapeNode &node = m_shape[stack.back()];
    stack.pop_back();
    node.order = counter++;
    if (!node.IsSplit()) continue;
    bool reach[4];
    box.Reach(node, reach);
    for (int k = 3; k >= 0; --k)
      if (reach[k]) stack.push_back(node.children + static_cast<uint32_t>(k));
  }
}

// ---------------------------------------------------------------------------------------------
// Searches

void CGeoQuadTree::InvalidateSelection() {
  for (CGeoQuadTreeSelection *s : m_selections) s->m_valid = false;
}

void CGeoQuadTree::Box::Reach(const Square &s, bool reach[4]) const {
  const double ce = s.centreE, cn = s.centreN;
  bool lowE, highE, lowN, highN;
  if (bounds) {
    lowE = loE < ce;
    highE = hiE >= ce;
    lowN = loN < cn;
    highN = hiN >= cn;
  } else {
    lowE = e < ce || e - ce <= he;
    highE = e >= ce || ce - e <= he;
    lowN = n < cn || n - cn <= hn;
    highN = n >= cn || cn - n <= hn;
  }
  reach[0] = lowE && lowN;
  reach[1] = highE && lowN;
  reach[2] = lowE && highN;
  reach[3] = highE && highN;
}

// Visits, depth first from the top node, every node of the index the box reaches that holds
// entries, then the points kept aside. A child is visited only when the box reaches its side of
// both centre lines.
template <typename Visit>
void CGeoQuadTree::Search(const Box &box, Visit &&visit) const {
  std::vector<const Node *> &stack = m_stack;
  stack.clear();
  stack.push_back(m_top);
  while (!stack.empty()) {
    const Node *node = stack.back();
    stack.pop_back();
    visit(node);
    if (node->IsLeaf()) continue;
    bool reach[4];
    box.Reach(*node, reach);
    for (int k = 3; k >= 0; --k)
      if (reach[k] && node->children[k]->count) stack.push_back(node->children[k]);
  }
  if (!m_aside.entries.empty()) visit(&m_aside);
}

uint32_t CGeoQuadTree::FindExact(const geo_nee &position, geoquad_FilterCallback filter, void *filterData,
                                 int useElevation) {
  // The entries at the position lie in one leaf (or aside), in insertion order: the first of
  // them that passes.
  const auto first = [&](const Node *node) -> const Entry * {
    for (const Entry &e : node->entries) {
      if (e.e != position.easting || e.n != position.northing) continue;
      geo_nee p;
      if (!Fetch(e.index, p)) continue;
      if (filter && !filter(e.index, filterData)) continue;
      if (p.easting == position.easting && p.northing == position.northing &&
          (!useElevation || p.elevation == position.elevation))
        return &e;
    }
    return nullptr;
  };
  const Entry *found = nullptr;
  if (Holds(position.easting, position.northing)) {
    const Node *node = RoutesIntoTop(position.easting, position.northing) ? m_top : m_root;
    while (!node->IsLeaf()) node = node->children[node->ChildIndex(position.easting, position.northing)];
    found = first(node);
  }
  if (const Entry *aside = first(&m_aside); aside && (!found || aside->seq < found->seq)) found = aside;
  return found ? found->index : geo_no_index;
}

uint32_t CGeoQuadTree::FindClosest(const geo_nee &position, double radius, geoquad_FilterCallback filter,
                                   void *filterData, int useElevation) {
  if (radius == 0) return FindExact(position, filter, filterData, useElevation);
  if (!(radius > 0) || m_numPoints == 0) return geo_no_index;
  Box box{};
  box.e = position.easting;
  box.n = position.northing;
  box.z = position.elevation;
  box.he = box.hn = box.hz = radius;
  box.useElevation = useElevation != 0;
  // The nearest points within the radius (equally near ones all kept).
  double best = radius;
  m_ties.clear();
  Search(box, [&](const Node *node) {
    for (uint32_t i = 0; i < node->entries.size(); ++i) {
      const Entry &e = node->entries[i];
      if (!(std::fabs(box.e - e.e) <= box.he && std::fabs(box.n - e.n) <= box.hn)) continue;
      geo_nee p;
      if (!Fetch(e.index, p)) continue;
      if (filter && !filter(e.index, filterData)) continue;
      const double dE = box.e - p.easting, dN = box.n - p.northing;
      if (!(std::fabs(dE) <= box.he && std::fabs(dN) <= box.hn)) continue;
      double distance;
      if (box.useElevation) {
        const double dZ = box.z - p.elevation;
        if (!(std::fabs(dZ) <= box.hz)) continue;
        distance = std::sqrt(dZ * dZ + dN * dN + dE * dE);
      } else {
        distance = std::sqrt(dN * dN + dE * dE);
      }
      if (!(distance <= best)) continue;
      if (distance < best) m_ties.clear();
      best = distance;
      m_ties.push_back(Hit{node, i});
    }
  });
  if (m_ties.empty()) return geo_no_index;
  const auto entry = [](const Hit &h) -> const Entry & { return h.leaf->entries[h.at]; };
  // Of equally near points the one a search of the shape's nodes meets last: the last inserted
  // of those at one position (they lie on one path); otherwise by that search's order.
  const Hit *last = &m_ties[0];
  bool onePlace = true;
  for (const Hit &h : m_ties) {
    onePlace = onePlace && entry(h).e == entry(m_ties[0]).e && entry(h).n == entry(m_ties[0]).n;
    if (entry(h).seq > entry(*last).seq) last = &h;
  }
  if (!onePlace) {
    KnowShape();
    last = &m_ties[0];
    for (const Hit &h : m_ties)
      if (FoundBefore(*last, h)) last = &h;
  }
  return entry(*last).index;
}

void CGeoQuadTree::FillBox(const geo_nee &corner1, const geo_nee &corner2, geoquad_FilterCallback filter,
                           void *filterData, CArray<uint32_t, uint32_t &> &result) {
  result.RemoveAll();
  const double values[4] = {corner1.easting, corner1.northing, corner2.easting, corner2.northing};
  if (std::any_of(values, values + 4, [](double v) { return std::isnan(v); }) || m_numPoints == 0) return;
  Box box{};
  box.bounds = true;
  box.loE = std::min(corner1.easting, corner2.easting);
  box.hiE = std::max(corner1.easting, corner2.easting);
  box.loN = std::min(corner1.northing, corner2.northing);
  box.hiN = std::max(corner1.northing, corner2.northing);
  KnowShape();
  // The points found, each with the shape's node that keeps it: they are returned in the order
  // a search of the shape meets them (the box reaches every node on the path of a point in it).
  struct Found {
    uint32_t keeper, seq, index;
  };
  std::vector<Found> found;
  Search(box, [&](const Node *node) {
    for (uint32_t i = 0; i < node->entries.size(); ++i) {
      const Entry &e = node->entries[i];
      if (!(e.e >= box.loE && e.e <= box.hiE && e.n >= box.loN && e.n <= box.hiN)) continue;
      geo_nee p;
      if (!Fetch(e.index, p)) continue;
      if (filter && !filter(e.index, filterData)) continue;
      if (!(p.easting >= box.loE && p.easting <= box.hiE && p.northing >= box.loN && p.northing <= box.hiN)) continue;
      found.push_back(Found{node->keeper[i], e.seq, e.index});
    }
  });
  if (found.size() > 1) {
    NumberShape(box);
    std::sort(found.begin(), found.end(), [&](const Found &a, const Found &b) {
      const uint32_t x = m_shape[a.keeper].order, y = m_shape[b.keeper].order;
      return x != y ? x < y : a.seq < b.seq;
    });
  }
  std::vector<uint32_t> &out = result.vec();
  out.reserve(found.size());
  for (const Found &f : found) out.push_back(f.index);
}

void CGeoQuadTree::FindAll(const geo_nee &corner1, const geo_nee &corner2, geoquad_FilterCallback filter,
                           void *filterData, CArray<uint32_t, uint32_t &> &result) {
  FillBox(corner1, corner2, filter, filterData, result);
}

void CGeoQuadTree::FindAll(const geo_nee &corner1, const geo_nee &corner2, geoquad_FilterCallback filter,
                           void *filterData, CGeoQuadTreeSelection *selection) {
  if (!selection) return;
  if (selection->m_tree != this) {
    if (selection->m_tree) selection->m_tree->Detach(selection);
    Attach(selection);
  }
  FillBox(corner1, corner2, filter, filterData, selection->m_indices);
  selection->m_valid = true;
}

void CGeoQuadTree::Attach(CGeoQuadTreeSelection *selection) {
  m_selections.push_back(selection);
  selection->m_tree = this;
}

void CGeoQuadTree::Detach(CGeoQuadTreeSelection *selection) {
  auto it = std::find(m_selections.begin(), m_selections.end(), selection);
  if (it != m_selections.end()) m_selections.erase(it);
  selection->m_tree = nullptr;
  selection->m_valid = false;
}

void CGeoQuadTree::GetNEZ(uint32_t index, geo_nee &out) {
  if (index < m_numPoints && m_pointCallback && m_callerData) m_pointCallback(index, out, m_callerData);
}

int CGeoQuadTree::GetDepth() const {
  const_cast<CGeoQuadTree *>(this)->KnowShape();
  return static_cast<int>(m_splitBase + static_cast<int64_t>(m_splitNodes) - static_cast<int64_t>(m_copiedSplits));
}

// ---------------------------------------------------------------------------------------------
// Reset, assignment and the nodes GetRoot() shows

void CGeoQuadTree::Reset() {
  InvalidateSelection();
  try {
    KnowShape();
  } catch (const std::bad_alloc &) {
    // The splits of the content are not counted.
  }
  if (m_shapeKnown) m_splitBase += static_cast<int64_t>(m_splitNodes) - static_cast<int64_t>(m_copiedSplits);
  m_splitNodes = m_copiedSplits = 0;
  DeleteBelow(m_root);
  m_root->entries = {};
  m_root->keeper = {};
  m_root->count = 0;
  m_aside.entries = {};
  m_aside.keeper = {};
  ClearShape();
  m_shapeKnown = true;
  FindTop();
  m_numPoints = 0;
  ResetExtents();
  Changed();
}

CGeoQuadTree &CGeoQuadTree::operator=(const CGeoQuadTree &other) {
  if (this == &other) return *this;
  const int64_t before = GetDepth();
  // Build the copies first, so that a failed allocation leaves this tree as it was.
  std::vector<ShapeNode> shape = other.m_shape;
  Node aside = other.m_aside;
  Node *copy = new Node(*other.m_root);
  copy->parent = nullptr;
  std::fill(copy->children, copy->children + 4, nullptr);
  try {
    std::vector<std::pair<const Node *, Node *>> stack{{other.m_root, copy}};
    while (!stack.empty()) {
      auto [from, to] = stack.back();
      stack.pop_back();
      if (from->IsLeaf()) continue;
      for (int k = 0; k < 4; ++k) {
        Node *child = new Node(*from->children[k]);
        child->parent = to;
        std::fill(child->children, child->children + 4, nullptr);
        to->children[k] = child;
        stack.push_back({from->children[k], child});
      }
    }
  } catch (...) {
    DeleteBelow(copy);
    delete copy;
    throw;
  }
  DeleteBelow(m_root);
  delete m_root;
  m_root = copy;
  m_loE = other.m_loE;
  m_hiE = other.m_hiE;
  m_loN = other.m_loN;
  m_hiN = other.m_hiN;
  m_aside = std::move(aside);
  m_shapeE = other.m_shapeE;
  m_shapeN = other.m_shapeN;
  m_shape = std::move(shape);
  m_capacity = other.m_capacity;
  m_numPoints = other.m_numPoints;
  m_minE = other.m_minE;
  m_minN = other.m_minN;
  m_maxE = other.m_maxE;
  m_maxN = other.m_maxN;
  m_maxZ = other.m_maxZ;
  m_minZ = other.m_minZ;
  m_nextSeq = other.m_nextSeq;
  // The splits the copied points made are the other tree's, not this one's.
  m_copiedBelow = other.m_nextSeq;
  m_shapeKnown = other.m_shapeKnown;
  m_splitNodes = other.m_splitNodes;
  m_copiedSplits = other.m_splitNodes;
  m_splitBase = before;
  FindTop();
  Changed();
  // The content changed: results taken from this tree before are out of date.
  InvalidateSelection();
  return *this;
}

const CGeoQuadTreeNode *CGeoQuadTree::GetRoot() const {
  const_cast<CGeoQuadTree *>(this)->KnowShape();
  if (!m_view) BuildView();
  return m_view;
}

// Makes the nodes as GetRoot() shows them from the shape: each node with the points it keeps in
// insertion order, and its four children once it has split.
void CGeoQuadTree::BuildView() const {
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> kept(m_shape.size());
  ForEachLeaf([&](const Node *node) {
    for (uint32_t i = 0; i < node->entries.size(); ++i)
      kept[node->keeper[i]].emplace_back(node->entries[i].seq, node->entries[i].index);
  });
  const auto viewOf = [&](const ShapeNode &node, CGeoQuadTreeNode *parent) {
    return new CGeoQuadTreeNode(m_capacity, node.originE, node.originN, node.size, parent);
  };
  std::unique_ptr<CGeoQuadTreeNode> root(viewOf(m_shape[0], nullptr));
  std::vector<std::pair<uint32_t, CGeoQuadTreeNode *>> pairs{{0, root.get()}};
  while (!pairs.empty()) {
    auto [at, view] = pairs.back();
    pairs.pop_back();
    std::sort(kept[at].begin(), kept[at].end());
    for (const auto &item : kept[at]) view->m_items.push_back(item.second);
    const ShapeNode &node = m_shape[at];
    if (!node.IsSplit()) continue;
    view->m_split = 1;
    for (uint32_t k = 0; k < 4; ++k) {
      view->m_children[k] = viewOf(m_shape[node.children + k], view);
      pairs.push_back({node.children + k, view->m_children[k]});
    }
  }
  m_view = root.release();
}
