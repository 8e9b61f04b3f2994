#include "geometry/CGeoQuadTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "foundation/GeoConstants.h"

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
} // namespace

CGeoQuadTree::CGeoQuadTree(uint32_t capacity, geoquad_PointCallback pointCallback, void *callerData,
                           geoquad_FilterCallback filter)
    : m_root(new CGeoQuadTreeNode(std::max<uint32_t>(capacity, 1), kRootOrigin, kRootOrigin, kRootSize, nullptr)),
      m_pointCallback(pointCallback), m_filter(filter), m_callerData(callerData) {
  ResetExtents();
}

CGeoQuadTree::~CGeoQuadTree() {
  for (CGeoQuadTreeSelection *s : m_selections) {
    s->m_tree = nullptr;
    s->m_valid = false;
  }
  delete m_root;
}

void CGeoQuadTree::ResetExtents() {
  m_minE = m_minN = m_minZ = geo_extent_min_seed;
  m_maxE = m_maxN = m_maxZ = geo_extent_max_seed;
}

bool CGeoQuadTree::Fetch(uint32_t index, geo_nee &out) const {
  return m_pointCallback && m_pointCallback(index, out, m_callerData) != 0;
}

void CGeoQuadTree::Widen(const geo_nee &p) {
  if (p.easting < m_minE) m_minE = p.easting;
  if (p.easting > m_maxE) m_maxE = p.easting;
  if (p.northing < m_minN) m_minN = p.northing;
  if (p.northing > m_maxN) m_maxN = p.northing;
  if (p.elevation < m_minZ) m_minZ = p.elevation;
  if (p.elevation > m_maxZ) m_maxZ = p.elevation;
}

int CGeoQuadTree::AddPoints(uint32_t first, uint32_t count) {
  if (count == 0) return 1;
  // The last index of the batch must stay below 0xFFFFFFFF, which means "no point".
  if (first == geo_no_index || count - 1 > geo_no_index - 1 - first) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    geo_nee p;
    if (!Fetch(first + i, p)) return 0;
    if (m_numPoints == 0) {
      // The root square starts at the least easting and northing of the batch. Coordinates
      // that are not finite numbers would make every centre meaningless: they do not count.
      double minE = std::numeric_limits<double>::infinity(), minN = minE;
      for (uint32_t j = 0; j < count; ++j) {
        geo_nee q;
        if (!Fetch(first + j, q)) return 0;
        if (std::isfinite(q.easting)) minE = std::min(minE, q.easting);
        if (std::isfinite(q.northing)) minN = std::min(minN, q.northing);
      }
      m_root->SetOrigin(std::isfinite(minE) ? minE : m_root->m_originE, std::isfinite(minN) ? minN : m_root->m_originN);
    }
    if (!InsertPoint(first + i, p)) return 0;
    ++m_numPoints;
    InvalidateSelection();
  }
  return 1;
}

// Walks down from the root (no recursion: coincident points can make a tree deep) to the first
// node with room, splitting full nodes on the way.
bool CGeoQuadTree::InsertPoint(uint32_t index, const geo_nee &p) {
  try {
    CGeoQuadTreeNode *node = m_root;
    for (;;) {
      if (node->m_items.size() < node->m_capacity || (!node->m_split && !node->CanDivide())) {
        node->m_items.push_back(index);
        Widen(p);
        return true;
      }
      if (!node->m_split) {
        const double e0 = node->m_originE, n0 = node->m_originN, ce = node->m_centreE, cn = node->m_centreN;
        const double origins[4][2] = {{e0, n0}, {ce, n0}, {e0, cn}, {ce, cn}};
        CGeoQuadTreeNode *made[4] = {nullptr, nullptr, nullptr, nullptr};
        try {
          for (int k = 0; k < 4; ++k)
            made[k] = new CGeoQuadTreeNode(node->m_capacity, origins[k][0], origins[k][1], node->m_halfSize, node);
        } catch (const std::bad_alloc &) {
          for (CGeoQuadTreeNode *m : made) delete m;
          return false;
        }
        std::copy(made, made + 4, node->m_children);
        node->m_split = 1;
        ++m_splitCount;
      }
      node = node->m_children[node->ChildIndex(p.easting, p.northing)];
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
}

void CGeoQuadTree::InvalidateSelection() {
  for (CGeoQuadTreeSelection *s : m_selections) s->m_valid = false;
}

// Appends to the candidate list every point of the box that the filter accepts, depth first:
// a node's own items before its children's, children in slot order. A child is searched only
// when the box reaches its side of both centre lines; the reach is tested the way the points
// themselves are, so that no point that passes the box test is missed by rounding.
void CGeoQuadTree::SearchBox(const Box &box, geoquad_FilterCallback filter, void *filterData, bool wantDistance) {
  std::vector<const CGeoQuadTreeNode *> stack{m_root};
  while (!stack.empty()) {
    const CGeoQuadTreeNode *node = stack.back();
    stack.pop_back();
    for (uint32_t index : node->m_items) {
      geo_nee p;
      if (!Fetch(index, p)) continue;
      if (filter && !filter(index, filterData)) continue;
      double distance = 0;
      if (box.bounds) {
        if (!(p.easting >= box.loE && p.easting <= box.hiE && p.northing >= box.loN && p.northing <= box.hiN))
          continue;
      } else {
        const double dE = box.e - p.easting, dN = box.n - p.northing;
        if (!(std::fabs(dE) <= box.he && std::fabs(dN) <= box.hn)) continue;
        if (box.useElevation) {
          const double dZ = box.z - p.elevation;
          if (!(std::fabs(dZ) <= box.hz)) continue;
          if (wantDistance) distance = std::sqrt(dZ * dZ + dN * dN + dE * dE);
        } else if (wantDistance) {
          distance = std::sqrt(dN * dN + dE * dE);
        }
      }
      m_candidates.vec().push_back({index, distance});
    }
    if (!node->m_split) continue;
    const double ce = node->m_centreE, cn = node->m_centreN;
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
      if (reach[k]) stack.push_back(node->m_children[k]);
  }
}

uint32_t CGeoQuadTree::FindExact(const geo_nee &position, geoquad_FilterCallback filter, void *filterData,
                                 int useElevation) {
  const CGeoQuadTreeNode *node = m_root;
  while (node) {
    for (uint32_t index : node->m_items) {
      geo_nee p;
      if (!Fetch(index, p)) continue;
      if (filter && !filter(index, filterData)) continue;
      if (p.easting == position.easting && p.northing == position.northing &&
          (!useElevation || p.elevation == position.elevation))
        return index;
    }
    if (!node->m_split) break;
    node = node->m_children[node->ChildIndex(position.easting, position.northing)];
  }
  return geo_no_index;
}

uint32_t CGeoQuadTree::FindClosest(const geo_nee &position, double radius, geoquad_FilterCallback filter,
                                   void *filterData, int useElevation) {
  if (radius == 0) return FindExact(position, filter, filterData, useElevation);
  m_candidates.RemoveAll();
  if (!(radius > 0)) return geo_no_index;
  Box box{};
  box.e = position.easting;
  box.n = position.northing;
  box.z = position.elevation;
  box.he = box.hn = box.hz = radius;
  box.useElevation = useElevation != 0;
  SearchBox(box, filter, filterData, true);
  uint32_t result = geo_no_index;
  double threshold = radius;
  for (const geoquad_ClosePt &c : m_candidates) {
    if (c.distance <= threshold) {
      result = c.index;
      threshold = c.distance;
    }
  }
  return result;
}

void CGeoQuadTree::FillBox(const geo_nee &corner1, const geo_nee &corner2, geoquad_FilterCallback filter,
                           void *filterData, CArray<uint32_t, uint32_t &> &result) {
  m_candidates.RemoveAll();
  result.RemoveAll();
  const double values[4] = {corner1.easting, corner1.northing, corner2.easting, corner2.northing};
  if (std::any_of(values, values + 4, [](double v) { return std::isnan(v); })) return;
  Box box{};
  box.bounds = true;
  box.loE = std::min(corner1.easting, corner2.easting);
  box.hiE = std::max(corner1.easting, corner2.easting);
  box.loN = std::min(corner1.northing, corner2.northing);
  box.hiN = std::max(corner1.northing, corner2.northing);
  SearchBox(box, filter, filterData, false);
  std::vector<uint32_t> &out = result.vec();
  out.reserve(static_cast<size_t>(m_candidates.GetSize()));
  for (const geoquad_ClosePt &c : m_candidates) out.push_back(c.index);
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

void CGeoQuadTree::Reset() {
  InvalidateSelection();
  for (CGeoQuadTreeNode *&child : m_root->m_children) {
    delete child;
    child = nullptr;
  }
  m_root->m_items.clear();
  m_root->m_split = 0;
  m_numPoints = 0;
  m_candidates.RemoveAll();
  ResetExtents();
}

CGeoQuadTree &CGeoQuadTree::operator=(const CGeoQuadTree &other) {
  if (this == &other) return *this;
  // Build the copy first, so that a failed allocation leaves this tree as it was.
  const CGeoQuadTreeNode *src = other.m_root;
  auto *copy = new CGeoQuadTreeNode(src->m_capacity, src->m_originE, src->m_originN, src->m_size, nullptr);
  try {
    std::vector<std::pair<const CGeoQuadTreeNode *, CGeoQuadTreeNode *>> stack{{src, copy}};
    while (!stack.empty()) {
      auto [from, to] = stack.back();
      stack.pop_back();
      to->m_halfSize = from->m_halfSize;
      to->m_centreE = from->m_centreE;
      to->m_centreN = from->m_centreN;
      to->m_split = from->m_split;
      to->m_items = from->m_items;
      if (!from->m_split) continue;
      for (int k = 0; k < 4; ++k) {
        const CGeoQuadTreeNode *c = from->m_children[k];
        to->m_children[k] = new CGeoQuadTreeNode(c->m_capacity, c->m_originE, c->m_originN, c->m_size, to);
        stack.push_back({c, to->m_children[k]});
      }
    }
  } catch (...) {
    delete copy;
    throw;
  }
  delete m_root;
  m_root = copy;
  m_numPoints = other.m_numPoints;
  m_minE = other.m_minE;
  m_minN = other.m_minN;
  m_maxE = other.m_maxE;
  m_maxN = other.m_maxN;
  m_maxZ = other.m_maxZ;
  m_minZ = other.m_minZ;
  m_candidates.RemoveAll();
  // The content changed: results taken from this tree before are out of date.
  InvalidateSelection();
  return *this;
}
