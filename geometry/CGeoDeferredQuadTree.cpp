#include "geometry/CGeoDeferredQuadTree.h"

#include <new>
#include <vector>

#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"
#include "platform/Parallel.h"

CGeoDeferredQuadTree::~CGeoDeferredQuadTree() = default;

void CGeoDeferredQuadTree::Make(uint32_t capacity, geoquad_PointCallback pointCallback, void *callerData) {
  m_tree.reset();
  m_capacity = capacity;
  m_callback = pointCallback;
  m_pending = true;
  m_callerData = callerData;
  m_batch = m_count = 0;
  m_minE = m_minN = m_minZ = geo_extent_min_seed;
  m_maxE = m_maxN = m_maxZ = geo_extent_max_seed;
}

void CGeoDeferredQuadTree::Drop() {
  m_tree.reset();
  m_pending = false;
}

int CGeoDeferredQuadTree::AddPoints(uint32_t first, uint32_t count) {
  if (count == 0) return Exists() ? 1 : 0;
  if (m_pending && first == m_count && count > 0 && count - 1 < geo_no_index - 1 - first) {
    // The extents widen in the order the tree would widen them; a first batch is taken only
    // when every point of it is read.
    struct Extents {
      double minE, maxE, minN, maxN, minZ, maxZ;
      bool read = true; // every point of its part was read
      // Widened by a later part's extents, as by its points in turn.
      void Take(const Extents &q) {
        geo_take_extents(*this, q);
        read = read && q.read;
      }
    };
    Extents x{m_minE, m_maxE, m_minN, m_maxN, m_minZ, m_maxZ};
    // A large batch is read a part at a time side by side (the callback only reads positions),
    // the parts' extents then taken in order.
    constexpr uint32_t kPart = 65536;
    const Extents seed{geo_extent_min_seed, geo_extent_max_seed, geo_extent_min_seed,
                       geo_extent_max_seed, geo_extent_min_seed, geo_extent_max_seed};
    std::vector<Extents> many;
    Extents one = seed;
    if (count > kPart) many.assign((count + kPart - 1) / kPart, seed);
    Extents *parts = count > kPart ? many.data() : &one;
    const size_t partCount = count > kPart ? many.size() : 1;
    const auto read = [&](size_t begin, size_t end) {
      Extents &part = parts[begin / kPart];
      for (size_t k = begin; k < end && part.read; ++k) {
        geo_nee p;
        if (!m_callback || !m_callback(first + static_cast<uint32_t>(k), p, m_callerData))
          part.read = false;
        else
          geo_widen_extents(part, p);
      }
    };
    // (Points added one at a time, by the million, do without the threads' bookkeeping.)
    if (count > kPart)
      platform::ParallelChunks(count, kPart, read);
    else
      read(0, count);
    for (size_t k = 0; k < partCount; ++k) x.Take(parts[k]);
    if (x.read) {
      if (m_count == 0) m_batch = count;
      m_count += count;
      m_minE = x.minE, m_maxE = x.maxE, m_minN = x.minN, m_maxN = x.maxN, m_minZ = x.minZ, m_maxZ = x.maxZ;
      return 1;
    }
    // A point that cannot be read: the tree itself decides what it takes.
  }
  CGeoQuadTree *tree = Tree();
  return tree ? tree->AddPoints(first, count) : 0;
}

CGeoQuadTree *CGeoDeferredQuadTree::Tree() {
  if (m_pending) {
    m_pending = false;
    std::unique_ptr<CGeoQuadTree> tree(new (std::nothrow) CGeoQuadTree(m_capacity, m_callback, m_callerData, nullptr));
    if (tree && m_count > 0) {
      tree->AddPoints(0, m_batch);
      tree->AddPoints(m_batch, m_count - m_batch);
    }
    m_tree = std::move(tree);
  }
  return m_tree.get();
}

void CGeoDeferredQuadTree::CopyFrom(const CGeoDeferredQuadTree &other, void *callerData) {
  if (this == &other) return;
  Drop();
  m_capacity = other.m_capacity;
  m_callback = other.m_callback;
  if (other.m_tree) {
    m_tree.reset(new CGeoQuadTree(m_capacity, m_callback, callerData, nullptr));
    *m_tree = *other.m_tree;
  } else if (other.m_pending) {
    m_pending = true;
    m_callerData = callerData;
    m_batch = other.m_batch;
    m_count = other.m_count;
    m_minE = other.m_minE, m_maxE = other.m_maxE, m_minN = other.m_minN, m_maxN = other.m_maxN;
    m_minZ = other.m_minZ, m_maxZ = other.m_maxZ;
  }
}

void CGeoDeferredQuadTree::UpdateCallerData(void *callerData) {
  m_callerData = callerData;
  if (m_tree) m_tree->UpdateCallerData(callerData);
}

uint32_t CGeoDeferredQuadTree::NumberOfPoints() const {
  return m_tree ? m_tree->NumberOfPoints() : m_pending ? m_count : 0;
}

double CGeoDeferredQuadTree::MinEasting() const {
  return m_tree ? m_tree->MinEasting() : m_pending ? m_minE : geo_extent_min_seed;
}
double CGeoDeferredQuadTree::MaxEasting() const {
  return m_tree ? m_tree->MaxEasting() : m_pending ? m_maxE : geo_extent_max_seed;
}
double CGeoDeferredQuadTree::MinNorthing() const {
  return m_tree ? m_tree->MinNorthing() : m_pending ? m_minN : geo_extent_min_seed;
}
double CGeoDeferredQuadTree::MaxNorthing() const {
  return m_tree ? m_tree->MaxNorthing() : m_pending ? m_maxN : geo_extent_max_seed;
}
