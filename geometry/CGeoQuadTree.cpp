#include "geometry/CGeoQuadTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>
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

constexpr double kRootOrigin = -1e11;
constexpr double kRootSize = 2e11;
// The most points a leaf holds before it splits (never more than the tree's capacity): a small
// leaf keeps the scan of a search short.
constexpr uint32_t kLeafCapacity = 32;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The extents that the points of a batch widen, in order, before they are taken.
struct Extents {
  double minE, minN, maxE, maxN, maxZ, minZ;
  void Widen(const geo_nee &p) { geo_widen_extents(*this, p); }
};

} // namespace

CGeoQuadTree::CGeoQuadTree(uint32_t capacity, geoquad_PointCallback pointCallback, void *callerData,
                           geoquad_FilterCallback filter)
    : m_root(new Node(kRootOrigin, kRootOrigin, kRootSize)), m_top(m_root), m_topLoE(-kInf), m_topHiE(kInf),
      m_topLoN(-kInf), m_topHiN(kInf), m_pointCallback(pointCallback), m_filter(filter),
      m_capacity(std::max<uint32_t>(capacity, 1)), m_leafCapacity(std::min(m_capacity, kLeafCapacity)),
      m_callerData(callerData) {
  ResetExtents();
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
void CGeoQuadTree::DeleteBelow(Node *node) {
  std::vector<Node *> pending;
  for (Node *&child : node->children)
    if (child) pending.push_back(std::exchange(child, nullptr));
  while (!pending.empty()) {
    Node *n = pending.back();
    pending.pop_back();
    for (Node *child : n->children)
      if (child) pending.push_back(child);
    delete n;
  }
}

// The four children of a node, with the squares GetRoot()'s nodes have; nothing is made when
// one cannot be.
void CGeoQuadTree::MakeChildren(Node *node) {
  const double e0 = node->originE, n0 = node->originN, ce = node->centreE, cn = node->centreN;
  const double origins[4][2] = {{e0, n0}, {ce, n0}, {e0, cn}, {ce, cn}};
  Node *made[4] = {nullptr, nullptr, nullptr, nullptr};
  try {
    for (int k = 0; k < 4; ++k) made[k] = new Node(origins[k][0], origins[k][1], node->half);
  } catch (const std::bad_alloc &) {
    for (Node *m : made) delete m;
    throw;
  }
  for (int k = 0; k < 4; ++k) {
    made[k]->parent = node;
    made[k]->depth = static_cast<uint16_t>(node->depth + 1);
    made[k]->slot = static_cast<uint8_t>(k);
    node->children[k] = made[k];
  }
}

int CGeoQuadTree::AddPoints(uint32_t first, uint32_t count) {
  if (count == 0) return 1;
  // The last index of the batch must stay below 0xFFFFFFFF, which means "no point".
  if (first == geo_no_index || count - 1 > geo_no_index - 1 - first) return 0;
  geo_nee p;
  if (m_numPoints == 0) {
    // The first batch: every point is read first (a failure inserts none), the root square
    // starts at the batch's least easting and northing, and the batch is filed at once.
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
    Node *root = m_root;
    root->originE = std::isfinite(minE) ? minE : root->originE;
    root->originN = std::isfinite(minN) ? minN : root->originN;
    root->centreE = root->originE + root->half;
    root->centreN = root->originN + root->half;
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

// Files the entries of a first batch (in insertion order) into the empty tree, top down: a node
// with more entries than a leaf holds splits and hands them on in their order; where they all
// go to one child (the levels above the points' own area) they are not moved.
bool CGeoQuadTree::BulkInsert(std::vector<Entry> &entries) {
  struct Task {
    Node *node;
    size_t begin, end;
    bool inSpare; // the range lies in the spare buffer
    double minE, maxE, minN, maxN;
    bool nanE, nanN;
  };
  try {
    std::vector<Entry> spare(entries.size());
    Task all{m_root, 0, entries.size(), false, kInf, -kInf, kInf, -kInf, false, false};
    for (const Entry &e : entries) {
      if (std::isnan(e.e)) all.nanE = true;
      else all.minE = std::min(all.minE, e.e), all.maxE = std::max(all.maxE, e.e);
      if (std::isnan(e.n)) all.nanN = true;
      else all.minN = std::min(all.minN, e.n), all.maxN = std::max(all.maxN, e.n);
    }
    std::vector<Task> tasks{all};
    while (!tasks.empty()) {
      const Task t = tasks.back();
      tasks.pop_back();
      Node *node = t.node;
      const Entry *from = (t.inSpare ? spare : entries).data();
      node->count = static_cast<uint32_t>(t.end - t.begin);
      if (t.end - t.begin <= m_leafCapacity || !node->CanDivide()) {
        node->entries.assign(from + t.begin, from + t.end);
        continue;
      }
      MakeChildren(node);
      const double ce = node->centreE, cn = node->centreN;
      // A side every entry takes: 0 low, 1 high, -1 both (a coordinate that is no number goes low).
      const int sideE = t.maxE < ce ? 0 : (!t.nanE && t.minE >= ce) ? 1 : -1;
      const int sideN = t.maxN < cn ? 0 : (!t.nanN && t.minN >= cn) ? 1 : -1;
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
        part[k] = Task{node->children[k], begin, begin + size[k], !t.inSpare, kInf, -kInf, kInf, -kInf, false, false};
        at[k] = begin;
        begin += size[k];
      }
      Entry *to = (t.inSpare ? entries : spare).data();
      for (size_t i = t.begin; i < t.end; ++i) {
        const Entry &e = from[i];
        const int k = node->ChildIndex(e.e, e.n);
        Task &c = part[k];
        if (std::isnan(e.e)) c.nanE = true;
        else c.minE = std::min(c.minE, e.e), c.maxE = std::max(c.maxE, e.e);
        if (std::isnan(e.n)) c.nanN = true;
        else c.minN = std::min(c.minN, e.n), c.maxN = std::max(c.maxN, e.n);
        to[at[k]++] = e;
      }
      for (int k = 3; k >= 0; --k)
        if (size[k]) tasks.push_back(part[k]);
    }
  } catch (const std::bad_alloc &) {
    DeleteBelow(m_root);
    m_root->entries = {};
    m_root->count = 0;
    FindTop();
    return false;
  }
  m_shapeKnown = false;
  FindTop();
  return true;
}

// Files one entry: down to its leaf, which splits when it holds more than a leaf holds; the
// entry's node in GetRoot()'s shape is found when that shape is known.
bool CGeoQuadTree::InsertPoint(uint32_t index, const geo_nee &p) {
  try {
    if (m_nextSeq == UINT32_MAX) Renumber();
    const bool fromTop = RoutesIntoTop(p.easting, p.northing);
    Node *node = fromTop ? m_top : m_root;
    while (!node->IsLeaf()) {
      ++node->count;
      node = node->children[node->ChildIndex(p.easting, p.northing)];
    }
    node->entries.reserve(node->entries.size() + 1);
    if (m_shapeKnown) node->keptAt.reserve(node->entries.size() + 1);
    node->entries.push_back(Entry{p.easting, p.northing, index, m_nextSeq++});
    if (m_shapeKnown) node->keptAt.push_back(0);
    ++node->count;
    if (node->entries.size() > m_leafCapacity && node->CanDivide()) {
      try {
        SplitLeaf(node);
      } catch (const std::bad_alloc &) {
        // The leaf keeps the entry beyond its capacity.
      }
    }
    if (m_shapeKnown) {
      const uint16_t depth = KeepNewEntry(p.easting, p.northing);
      while (!node->IsLeaf()) node = node->children[node->ChildIndex(p.easting, p.northing)];
      node->keptAt.back() = depth;
    }
    if (!fromTop) FindTop();
    Widen(p);
    return true;
  } catch (const std::bad_alloc &) {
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
    if (node->entries.size() <= m_leafCapacity || !node->CanDivide()) continue;
    MakeChildren(node);
    const bool known = m_shapeKnown && node->keptAt.size() == node->entries.size();
    try {
      size_t size[4] = {0, 0, 0, 0};
      for (const Entry &e : node->entries) ++size[node->ChildIndex(e.e, e.n)];
      for (int k = 0; k < 4; ++k) {
        node->children[k]->entries.reserve(size[k]);
        if (known) node->children[k]->keptAt.reserve(size[k]);
      }
    } catch (const std::bad_alloc &) {
      DeleteBelow(node);
      throw;
    }
    for (size_t i = 0; i < node->entries.size(); ++i) {
      const Entry &e = node->entries[i];
      Node *child = node->children[node->ChildIndex(e.e, e.n)];
      child->entries.push_back(e);
      if (known) {
        child->keptAt.push_back(node->keptAt[i]);
        if (node->keptAt[i] == child->depth) ++child->kept;
      }
    }
    for (Node *child : node->children) {
      child->count = static_cast<uint32_t>(child->entries.size());
      work.push_back(child);
    }
    node->entries = {};
    node->keptAt = {};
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

uint16_t CGeoQuadTree::KeepNewEntry(double easting, double northing) {
  Node *node = m_root;
  for (;;) {
    if (node->kept < m_capacity || (!node->shapeSplit && !node->CanDivide())) break;
    if (!node->shapeSplit) {
      node->shapeSplit = true;
      ++m_splitNodes;
    }
    if (node->IsLeaf()) break; // every node split in the shape has split here
    node = node->children[node->ChildIndex(easting, northing)];
  }
  ++node->kept;
  return node->depth;
}

std::vector<CGeoQuadTree::Hit> CGeoQuadTree::InInsertionOrder() const {
  std::vector<Hit> all;
  all.reserve(m_numPoints);
  uint32_t lo = UINT32_MAX, hi = 0;
  std::vector<const Node *> stack{m_root};
  while (!stack.empty()) {
    const Node *node = stack.back();
    stack.pop_back();
    for (const Node *child : node->children)
      if (child) stack.push_back(child);
    for (uint32_t i = 0; i < node->entries.size(); ++i) {
      all.push_back(Hit{node, i});
      lo = std::min(lo, node->entries[i].seq);
      hi = std::max(hi, node->entries[i].seq);
    }
  }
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

// Replays the insertions in order through the nodes as GetRoot() shows them: each entry is kept
// by the first node on its path that holds fewer than `capacity` (or cannot divide), and a full
// node that an entry passes has split.
void CGeoQuadTree::KnowShape() {
  if (m_shapeKnown) return;
  const std::vector<Hit> order = InInsertionOrder();
  std::vector<Node *> stack{m_root};
  while (!stack.empty()) {
    Node *node = stack.back();
    stack.pop_back();
    node->kept = 0;
    node->shapeSplit = false;
    node->keptAt.assign(node->entries.size(), 0);
    for (Node *child : node->children)
      if (child) stack.push_back(child);
  }
  m_splitNodes = m_copiedSplits = 0;
  for (const Hit &h : order) {
    Node *leaf = const_cast<Node *>(h.leaf);
    const Entry &e = leaf->entries[h.at];
    Node *node = m_root;
    for (;;) {
      if (node->kept < m_capacity || (!node->shapeSplit && !node->CanDivide())) break;
      if (!node->shapeSplit) {
        node->shapeSplit = true;
        ++m_splitNodes;
        if (e.seq < m_copiedBelow) ++m_copiedSplits;
      }
      if (node->IsLeaf()) break;
      node = node->children[node->ChildIndex(e.e, e.n)];
    }
    ++node->kept;
    leaf->keptAt[h.at] = node->depth;
  }
  m_shapeKnown = true;
}

const CGeoQuadTree::Node *CGeoQuadTree::KeeperOf(const Hit &hit) const {
  const Node *node = hit.leaf;
  const uint16_t depth = hit.leaf->keptAt[hit.at];
  while (node->depth > depth) node = node->parent;
  return node;
}

// True when a search of GetRoot()'s nodes meets a before b: a node's own points (in insertion
// order) before its children's, children in slot order.
bool CGeoQuadTree::FoundBefore(const Hit &a, const Hit &b) const {
  const Node *x = KeeperOf(a), *y = KeeperOf(b);
  if (x == y) return a.leaf->entries[a.at].seq < b.leaf->entries[b.at].seq;
  const Node *u = x, *v = y;
  while (u->depth > v->depth) u = u->parent;
  while (v->depth > u->depth) v = v->parent;
  if (u == v) return x->depth < y->depth;
  while (u->parent != v->parent) {
    u = u->parent;
    v = v->parent;
  }
  return u->slot < v->slot;
}

void CGeoQuadTree::InvalidateSelection() {
  for (CGeoQuadTreeSelection *s : m_selections) s->m_valid = false;
}

// Visits, depth first from the top node, every node the box reaches (a node before its
// children, children in slot order). A child is visited only when it holds entries and the box
// reaches its side of both centre lines; the reach is tested the way the points themselves are,
// so that no point that passes the box test is missed by rounding.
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
    const double ce = node->centreE, cn = node->centreN;
    bool lowE, highE, lowN, highN;
    if (box.bounds) {
      lowE = box.loE < ce;
      highE = box.hiE >= ce;
      lowN = box.loN < cn;
      highN = box.hiN >= cn;
    } else {
      lowE = box.e < ce || box.e - ce <= box.he;
      highE = box.e >= ce || ce - box.e <= box.he;
      lowN = box.n < cn || box.n - cn <= box.hn;
      highN = box.n >= cn || cn - box.n <= box.hn;
    }
    const bool reach[4] = {lowE && lowN, highE && lowN, lowE && highN, highE && highN};
    for (int k = 3; k >= 0; --k)
      if (reach[k] && node->children[k]->count) stack.push_back(node->children[k]);
  }
}

uint32_t CGeoQuadTree::FindExact(const geo_nee &position, geoquad_FilterCallback filter, void *filterData,
                                 int useElevation) {
  const Node *node = RoutesIntoTop(position.easting, position.northing) ? m_top : m_root;
  while (!node->IsLeaf()) node = node->children[node->ChildIndex(position.easting, position.northing)];
  // The entries at the position lie in this leaf, in insertion order.
  for (const Entry &e : node->entries) {
    if (e.e != position.easting || e.n != position.northing) continue;
    geo_nee p;
    if (!Fetch(e.index, p)) continue;
    if (filter && !filter(e.index, filterData)) continue;
    if (p.easting == position.easting && p.northing == position.northing &&
        (!useElevation || p.elevation == position.elevation))
      return e.index;
  }
  return geo_no_index;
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
  // Of equally near points the one a search of GetRoot()'s nodes meets last: the last inserted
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
  // The points found, each with the position of its keeping node in the walk of GetRoot()'s
  // nodes (numbered in the order the search visits them; the nodes above the top node, which
  // hold everything, come first by depth).
  struct Found {
    uint32_t node, seq, index;
  };
  std::vector<Found> found;
  std::vector<uint32_t> numberAt(static_cast<size_t>(m_top->depth) + 1);
  uint32_t counter = m_top->depth;
  Search(box, [&](const Node *node) {
    if (numberAt.size() <= node->depth) numberAt.resize(static_cast<size_t>(node->depth) + 1);
    numberAt[node->depth] = counter++;
    for (uint32_t i = 0; i < node->entries.size(); ++i) {
      const Entry &e = node->entries[i];
      if (!(e.e >= box.loE && e.e <= box.hiE && e.n >= box.loN && e.n <= box.hiN)) continue;
      geo_nee p;
      if (!Fetch(e.index, p)) continue;
      if (filter && !filter(e.index, filterData)) continue;
      if (!(p.easting >= box.loE && p.easting <= box.hiE && p.northing >= box.loN && p.northing <= box.hiN)) continue;
      const uint16_t kept = node->keptAt[i];
      found.push_back(Found{kept < m_top->depth ? kept : numberAt[kept], e.seq, e.index});
    }
  });
  std::sort(found.begin(), found.end(),
            [](const Found &a, const Found &b) { return a.node != b.node ? a.node < b.node : a.seq < b.seq; });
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
  m_root->keptAt = {};
  m_root->count = m_root->kept = 0;
  m_root->shapeSplit = false;
  m_shapeKnown = true;
  FindTop();
  m_numPoints = 0;
  ResetExtents();
  Changed();
}

CGeoQuadTree &CGeoQuadTree::operator=(const CGeoQuadTree &other) {
  if (this == &other) return *this;
  const int64_t before = GetDepth();
  // Build the copy first, so that a failed allocation leaves this tree as it was.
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
  m_capacity = other.m_capacity;
  m_leafCapacity = other.m_leafCapacity;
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

// Makes the nodes as GetRoot() shows them from the known shape: each node of the shape with
// the points it keeps in insertion order, and its four children once it has split.
void CGeoQuadTree::BuildView() const {
  std::unordered_map<const Node *, std::vector<std::pair<uint32_t, uint32_t>>> kept;
  std::vector<const Node *> stack{m_root};
  while (!stack.empty()) {
    const Node *node = stack.back();
    stack.pop_back();
    for (const Node *child : node->children)
      if (child) stack.push_back(child);
    for (uint32_t i = 0; i < node->entries.size(); ++i)
      kept[KeeperOf(Hit{node, i})].emplace_back(node->entries[i].seq, node->entries[i].index);
  }
  auto *root = new CGeoQuadTreeNode(m_capacity, m_root->originE, m_root->originN, m_root->size, nullptr);
  std::vector<std::pair<const Node *, CGeoQuadTreeNode *>> pairs{{m_root, root}};
  while (!pairs.empty()) {
    auto [node, view] = pairs.back();
    pairs.pop_back();
    auto it = kept.find(node);
    if (it != kept.end()) {
      std::sort(it->second.begin(), it->second.end());
      for (const auto &item : it->second) view->m_items.push_back(item.second);
    }
    if (!node->shapeSplit || node->IsLeaf()) continue;
    view->m_split = 1;
    for (int k = 0; k < 4; ++k) {
      const Node *child = node->children[k];
      view->m_children[k] = new CGeoQuadTreeNode(m_capacity, child->originE, child->originN, child->size, view);
      pairs.push_back({child, view->m_children[k]});
    }
  }
  m_view = root;
}
