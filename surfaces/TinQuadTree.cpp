#include "surfaces/TinQuadTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/vlVmBuffer.h"
#include "platform/Parallel.h"
#include "surfaces/CGeoTIN.h"

namespace {

// The record buffer grows like the TIN's record buffers.
constexpr uint32_t kReserve = 0x200000;
constexpr uint32_t kGranule = 0x100000;

bool Meets(const TinQuadTree::Rect &rect, const TinQuadTree::Rect &extent) {
  return !(rect.bottom > extent.top || rect.top < extent.bottom || rect.right < extent.left ||
           rect.left > extent.right);
}

// The bounds {min E, max N, max E, min N} of two or three positions.
TinQuadTree::Rect BoundsOf(const geo_nee *const *p, int n) {
  TinQuadTree::Rect r{p[0]->easting, p[0]->northing, p[0]->easting, p[0]->northing};
  for (int k = 1; k < n; ++k) {
    r.left = std::min(r.left, p[k]->easting);
    r.right = std::max(r.right, p[k]->easting);
    r.top = std::max(r.top, p[k]->northing);
    r.bottom = std::min(r.bottom, p[k]->northing);
  }
  return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Nodes.

TinQuadTree::Node::Node(TinQuadTree *owner, const Rect &r, int d) : region(r), extent(r), tree(owner), depth(d) {}

TinQuadTree::Node::~Node() {
  for (Node *&c : children) {
    delete c;
    c = nullptr;
  }
  delete triangles;
  delete edges;
  delete contourSegments;
}

// ---------------------------------------------------------------------------------------------
// Selection.

TinQuadTree::Selection::Selection(TinQuadTree &tree) : m_tree(tree), m_stamp(tree.m_generation - 1) {}

TinQuadTree::Selection::~Selection() { DeleteLists(); }

void TinQuadTree::Selection::DeleteLists() {
  delete m_triangles;
  delete m_edges;
  delete m_contourSegments;
  m_triangles = m_edges = m_contourSegments = nullptr;
}

void TinQuadTree::Selection::Append(ListOfLists *&lists, const IndexList *list) {
  if (!list) return;
  if (!lists) lists = new ListOfLists;
  lists->push_back(list);
}

void TinQuadTree::Selection::Visit(const Node *node) {
  if (!Meets(m_rect, node->extent)) return;
  if (node->IsLeaf()) {
    Append(m_triangles, node->triangles);
    Append(m_edges, node->edges);
    Append(m_contourSegments, node->contourSegments);
    return;
  }
  for (const Node *c : node->children) Visit(c);
}

bool TinQuadTree::Selection::Select(const Rect &rect) {
  m_rect = rect;
  if (!IsValid()) {
    DeleteLists();
    m_stamp = m_tree.m_generation;
  }
  for (ListOfLists *l : {m_triangles, m_edges, m_contourSegments})
    if (l) l->clear();
  if (!m_tree.FilePending()) return false;
  if (!m_tree.m_root) return true;
  try {
    Visit(m_tree.m_root);
  } catch (const std::bad_alloc &) {
    return false; // (what was gathered so far stays)
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The tree.

TinQuadTree::TinQuadTree(int capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}

TinQuadTree::~TinQuadTree() { Reset(nullptr); }

void TinQuadTree::DeleteRecords() {
  delete m_recordBuffer;
  m_recordBuffer = nullptr;
  m_records = nullptr;
  m_recordCount = 0;
}

void TinQuadTree::Reset(CGeoTIN *tin) {
  m_nodesPending = false;
  m_gridPending = false;
  m_stepsWithoutGrid = 0;
  m_rebuilt = false;
  m_startCells.clear();
  delete m_root;
  m_root = nullptr;
  m_tin = tin;
  DeleteRecords();
  InvalidateSelections();
}

void TinQuadTree::Grow(Rect &extent, const Rect &b) {
  extent.left = std::min(extent.left, b.left);
  extent.top = std::max(extent.top, b.top);
  extent.right = std::max(extent.right, b.right);
  extent.bottom = std::min(extent.bottom, b.bottom);
}

void TinQuadTree::Rebuild(CGeoTIN *tin) {
  Reset(tin);
  if (!tin || tin->NumberOfTriangles() == 0) return;
  m_region = Rect{tin->MinEasting(), tin->MaxNorthing(), tin->MaxEasting(), tin->MinNorthing()};
  m_rebuilt = true;
  m_nodesPending = true;
  m_gridPending = true;
  // Making the grid reads every triangle and its three points once; a step of a walk reads
  // about as much as ten triangles of that pass in the time it takes. The side BuildStartGrid
  // will give the cells, from the count of triangles (deleted ones included: the side only
  // decides which walks are long).
  const uint32_t T = tin->NumberOfTriangles();
  m_gridWorth = std::max<uint64_t>(T / 16, 1024);
  m_expectedCell = T >= 64 ? StartCellSide(T) : 0;
}

bool TinQuadTree::FilePending() const {
  if (!m_nodesPending.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(m_lazy);
  if (!m_nodesPending.load(std::memory_order_relaxed)) return true;
  // The tree is owned by its TIN and never made const; only the nodes' making is deferred.
  auto *self = const_cast<TinQuadTree *>(this);
  try {
    self->BuildTriangles();
    self->BuildEdges();
  } catch (const std::bad_alloc &) {
    // Nothing half filed stays: the nodes are made again when next looked at.
    delete self->m_root;
    self->m_root = nullptr;
    return false;
  }
  m_nodesPending.store(false, std::memory_order_release);
  return true;
}

void TinQuadTree::MakeStartGrid() const {
  if (!m_gridPending.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(m_lazy);
  if (!m_gridPending.load(std::memory_order_relaxed)) return;
  auto *self = const_cast<TinQuadTree *>(this);
  try {
    self->BuildStartGrid();
  } catch (const std::bad_alloc &) {
    self->m_startCells.clear(); // walks then start from the current triangle
  }
  m_gridPending.store(false, std::memory_order_release);
}

double TinQuadTree::StartCellSide(size_t triangles) const {
  // About two triangles a cell.
  const double width = m_region.right - m_region.left, height = m_region.top - m_region.bottom;
  return width > 0 && height > 0 ? std::sqrt(width * height / (static_cast<double>(triangles) / 2)) : 0;
}

bool TinQuadTree::SparingStartGrid(double &cellSize) const {
  cellSize = m_expectedCell;
  return m_gridPending.load(std::memory_order_acquire) && m_rebuilt &&
         m_stepsWithoutGrid.load(std::memory_order_relaxed) < m_gridWorth;
}

// The triangles, filed as AddTriangle files them one by one in index order, but in one go: the
// centroids of the triangles to file first; then the shape, node by node (a node splits when
// more than `capacity` centroids reach it, and below the depth limit; a centroid goes to the
// first child whose region holds it, or is left out there), each node's triangles kept as one
// run of a list in index order and split into its children's runs by a stable partition; then
// each leaf's list (its run), and the extents from the bottom up.
void TinQuadTree::BuildTriangles() {
  CGeoTIN *tin = m_tin;
  const uint32_t T = tin ? tin->NumberOfTriangles() : 0;
  if (T == 0 || !m_rebuilt) return;
  m_root = new Node(this, m_region, 0);
  const uint32_t np = tin->NumberOfPoints();
  std::vector<double> xs(T), ys(T);
  std::vector<uint32_t> run; // the filed triangles, each node's in one stretch
  const auto vertices = [&](uint32_t i, const geo_nee *(&v)[3]) {
    const geotin_Triangle *t = tin->NthTriangle(i);
    if ((t->flags & geotin_TriangleDeleted) || t->vertex[0] == geo_no_index) return false;
    if (t->vertex[0] >= np || t->vertex[1] >= np || t->vertex[2] >= np) return false;
    for (int k = 0; k < 3; ++k) v[k] = reinterpret_cast<const geo_nee *>(tin->NthPoint(t->vertex[k]));
    return true;
  };
  run.reserve(T);
  for (uint32_t i = 0; i < T; ++i) {
    const geo_nee *v[3];
    if (!vertices(i, v)) continue;
    xs[i] = (v[0]->easting + v[1]->easting + v[2]->easting) / 3.0;
    ys[i] = (v[0]->northing + v[1]->northing + v[2]->northing) / 3.0;
    run.push_back(i);
  }
  const auto grow = [&](Node *node, uint32_t i) {
    const geo_nee *v[3];
    if (vertices(i, v)) Grow(node->extent, BoundsOf(v, 3));
  };
  // Every node made, parents before their children, for the extents.
  struct Made {
    Node *node;
    Node *parent;
  };
  std::vector<Made> made{{m_root, nullptr}};
  struct Task {
    Node *node;
    size_t begin, end; // its stretch of `run`
  };
  std::vector<Task> tasks{{m_root, 0, run.size()}};
  std::vector<uint8_t> child;
  std::vector<uint32_t> moved;
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    Node *node = task.node;
    const size_t count = task.end - task.begin;
    if (count <= static_cast<size_t>(m_capacity) || node->depth >= kMaxDepth) {
      // A leaf: its list in index order.
      if (count) {
        node->triangles = new IndexList;
        node->triangles->reserve(count);
        for (size_t k = task.begin; k < task.end; ++k) {
          node->triangles->push_back(run[k]);
          grow(node, run[k]);
        }
      }
      continue;
    }
    const Rect &r = node->region;
    const double halfWidth = (r.right - r.left) * 0.5;
    const double halfHeight = (r.top - r.bottom) * 0.5;
    const double midX = r.left + halfWidth;
    const double midY = r.bottom + halfHeight;
    const Rect quadrants[4] = {{r.left, r.top, midX, midY},
                               {midX, r.top, r.right, midY},
                               {r.left, midY, midX, r.bottom},
                               {midX, midY, r.right, r.bottom}};
    for (int k = 0; k < 4; ++k) {
      node->children[k] = new Node(this, quadrants[k], node->depth + 1);
      made.push_back({node->children[k], node});
    }
    // The child of each triangle (4: left out here), then a stable partition by child.
    size_t sizes[5] = {0, 0, 0, 0, 0};
    child.resize(count);
    for (size_t k = 0; k < count; ++k) {
      const uint32_t i = run[task.begin + k];
      uint8_t c = 4;
      for (uint8_t q = 0; q < 4; ++q)
        if (Contains(node->children[q]->region, xs[i], ys[i])) {
          c = q;
          break;
        }
      child[k] = c;
      ++sizes[c];
    }
    size_t at[5] = {0, 0, 0, 0, 0};
    for (int c = 1; c < 5; ++c) at[c] = at[c - 1] + sizes[c - 1];
    moved.resize(count);
    for (size_t k = 0; k < count; ++k) moved[at[child[k]]++] = run[task.begin + k];
    std::copy(moved.begin(), moved.end(), run.begin() + static_cast<std::ptrdiff_t>(task.begin));
    // Each bucket c now ends at at[c]; the left-out ones grow this node.
    for (size_t k = at[3]; k < count; ++k) grow(node, run[task.begin + k]);
    for (int c = 3; c >= 0; --c) tasks.push_back({node->children[c], task.begin + (c ? at[c - 1] : 0), task.begin + at[c]});
  }
  for (size_t m = made.size(); m-- > 1;) Grow(made[m].parent->extent, made[m].node->extent);
}

// About two triangles a cell over Rebuild's root region; each cell keeps the lowest-numbered
// triangle (of those the tree files) whose centroid lies in it.
void TinQuadTree::BuildStartGrid() {
  m_startCells.clear();
  CGeoTIN *tin = m_tin;
  const uint32_t T = tin && m_rebuilt ? tin->NumberOfTriangles() : 0;
  const uint32_t np = tin ? tin->NumberOfPoints() : 0;
  const auto filed = [&](const geotin_Triangle *t) {
    return !(t->flags & geotin_TriangleDeleted) && t->vertex[0] != geo_no_index && t->vertex[0] < np &&
           t->vertex[1] < np && t->vertex[2] < np;
  };
  size_t n = 0;
  for (uint32_t i = 0; i < T; ++i) n += filed(tin->NthTriangle(i));
  const Rect &r = m_region;
  const double width = r.right - r.left, height = r.top - r.bottom;
  if (n < 64 || !(width > 0) || !(height > 0)) return;
  const double cell = StartCellSide(n);
  const double cx = std::ceil(width / cell), cy = std::ceil(height / cell);
  if (!(cx >= 1 && cy >= 1 && cx * cy <= 4.0 * static_cast<double>(n) + 4)) return;
  m_gridColumns = static_cast<uint32_t>(cx);
  m_gridRows = static_cast<uint32_t>(cy);
  m_gridScale = 1.0 / cell;
  m_startCells.assign(static_cast<size_t>(m_gridColumns) * m_gridRows, geo_no_index);
  // Each cell keeps the first triangle whose centroid lies in it, the triangles taken in chunks
  // spread over the processors (the least index wins whoever files it).
  constexpr uint32_t kAhead = 16; // the points fetched early: they are reached in no useful order
  platform::ParallelChunks(T, 16384, [&](size_t begin, size_t end) {
    for (uint32_t i = static_cast<uint32_t>(begin); i < end; ++i) {
      if (i + kAhead < end) {
        const geotin_Triangle *a = tin->NthTriangle(i + kAhead);
        if (filed(a))
          for (uint32_t v : a->vertex) __builtin_prefetch(tin->NthPoint(v));
      }
      const geotin_Triangle *t = tin->NthTriangle(i);
      if (!filed(t)) continue;
      const geotin_Point *v[3] = {tin->NthPoint(t->vertex[0]), tin->NthPoint(t->vertex[1]), tin->NthPoint(t->vertex[2])};
      const double x = (v[0]->easting + v[1]->easting + v[2]->easting) / 3.0;
      const double y = (v[0]->northing + v[1]->northing + v[2]->northing) / 3.0;
      const size_t c = StartCell(x, y);
      if (c == kNoCell) continue;
      std::atomic_ref<uint32_t> cellTriangle(m_startCells[c]);
      uint32_t kept = cellTriangle.load(std::memory_order_relaxed);
      while (i < kept && !cellTriangle.compare_exchange_weak(kept, i, std::memory_order_relaxed)) {
      }
    }
  });
  // An empty cell takes the nearest kept triangle of its row, a row without any the cells of
  // the nearest row below or above that has one.
  const uint32_t W = m_gridColumns;
  std::vector<bool> rowFilled(m_gridRows, false);
  for (uint32_t y = 0; y < m_gridRows; ++y) {
    uint32_t *row = &m_startCells[static_cast<size_t>(y) * W];
    uint32_t last = geo_no_index, firstAt = W;
    for (uint32_t x = 0; x < W; ++x) {
      if (row[x] != geo_no_index) {
        if (firstAt == W) firstAt = x;
        // The gap before x: its west half to the last kept triangle, its east half to this one.
        uint32_t gap = x;
        while (gap > 0 && row[gap - 1] == geo_no_index) --gap;
        if (last != geo_no_index) {
          const uint32_t mid = gap + (x - gap) / 2;
          for (uint32_t k = gap; k < x; ++k) row[k] = k < mid ? last : row[x];
        }
        last = row[x];
      }
    }
    if (firstAt == W) continue;
    for (uint32_t x = 0; x < firstAt; ++x) row[x] = row[firstAt];
    for (uint32_t x = W; x-- > 0 && row[x] == geo_no_index;) row[x] = last;
    rowFilled[y] = true;
  }
  for (uint32_t pass = 0; pass < 2; ++pass)
    for (uint32_t k = 1; k < m_gridRows; ++k) {
      const uint32_t y = pass == 0 ? k : m_gridRows - 1 - k, from = pass == 0 ? y - 1 : y + 1;
      if (rowFilled[y] || !rowFilled[from]) continue;
      std::copy_n(&m_startCells[static_cast<size_t>(from) * W], W, &m_startCells[static_cast<size_t>(y) * W]);
      rowFilled[y] = true;
    }
}

size_t TinQuadTree::StartCell(double easting, double northing) const {
  if (m_startCells.empty() || !m_rebuilt) return kNoCell;
  const double x = (easting - m_region.left) * m_gridScale;
  const double y = (northing - m_region.bottom) * m_gridScale;
  // Positive and below the grid's size (NaN fails too), then truncated.
  if (!(x >= 0 && y >= 0 && x < 4294967296.0 && y < 4294967296.0)) return kNoCell;
  const uint32_t column = std::min(static_cast<uint32_t>(x), m_gridColumns - 1);
  const uint32_t row = std::min(static_cast<uint32_t>(y), m_gridRows - 1);
  return static_cast<size_t>(row) * m_gridColumns + column;
}

uint32_t TinQuadTree::StartTriangle(double easting, double northing, double &cellSize) const {
  MakeStartGrid();
  const size_t c = StartCell(easting, northing);
  if (c == kNoCell) return geo_no_index;
  cellSize = 1.0 / m_gridScale;
  return m_startCells[c];
}

void TinQuadTree::BuildEdges() {
  if (!m_root) return;
  const uint32_t E = m_tin->NumberOfEdges();
  for (uint32_t i = 0; i < E; ++i) AddEdgeNow(i);
  Compact();
}

void TinQuadTree::AddTriangle(uint32_t i) {
  if (!FilePending()) return;
  if (!m_tin) return;
  try {
    if (!m_root) {
      const Rect region{m_tin->MinEasting(), m_tin->MaxNorthing(), m_tin->MaxEasting(), m_tin->MinNorthing()};
      m_root = new Node(this, region, 0);
      const uint32_t n = m_tin->NumberOfTriangles();
      if (n > UINT32_MAX / sizeof(TriangleRecord)) return;
      const uint32_t bytes = n * static_cast<uint32_t>(sizeof(TriangleRecord));
      m_recordBuffer = new vrx_lib::vlVmBuffer(bytes, kReserve, kGranule);
      m_records = static_cast<TriangleRecord *>(m_recordBuffer->GetData());
      if (!m_records) {
        DeleteRecords();
        return;
      }
      std::memset(static_cast<void *>(m_records), 0, bytes);
      m_recordCount = n;
    }
    if (!m_records || i >= m_recordCount || i >= m_tin->NumberOfTriangles()) return;
    TriangleRecord &rec = m_records[i];
    if (!rec.computed) {
      const geotin_Triangle *t = m_tin->NthTriangle(i);
      if (!t || (t->flags & geotin_TriangleDeleted) || t->vertex[0] == geo_no_index) return;
      const uint32_t np = m_tin->NumberOfPoints();
      if (t->vertex[0] >= np || t->vertex[1] >= np || t->vertex[2] >= np) return;
      const geo_nee *v[3];
      for (int k = 0; k < 3; ++k) v[k] = reinterpret_cast<const geo_nee *>(m_tin->NthPoint(t->vertex[k]));
      rec.x = (v[0]->easting + v[1]->easting + v[2]->easting) / 3.0;
      rec.y = (v[0]->northing + v[1]->northing + v[2]->northing) / 3.0;
      rec.bounds = BoundsOf(v, 3);
      rec.computed = 1;
    }
    InsertTriangle(m_root, i, rec);
  } catch (const std::bad_alloc &) {
    // Filing reports no error: a triangle that cannot be filed is left out.
  }
}

bool TinQuadTree::InsertTriangle(Node *node, uint32_t i, const TriangleRecord &record) {
  Grow(node->extent, record.bounds);
  if (node->IsLeaf() && node->triangles && node->triangles->size() + 1 > static_cast<size_t>(m_capacity) &&
      node->depth < kMaxDepth)
    Split(node);
  if (!node->IsLeaf()) {
    for (Node *c : node->children)
      if (Contains(c->region, record.x, record.y)) return InsertTriangle(c, i, record);
    return false; // no child holds the centroid: not filed
  }
  if (!node->triangles) {
    node->triangles = new IndexList;
    node->triangles->reserve(static_cast<size_t>(m_capacity));
  }
  node->triangles->push_back(i);
  return true;
}

bool TinQuadTree::Split(Node *node) {
  const Rect &r = node->region;
  const double halfWidth = (r.right - r.left) * 0.5;
  const double halfHeight = (r.top - r.bottom) * 0.5;
  const double midX = r.left + halfWidth;
  const double midY = r.bottom + halfHeight;
  const Rect quadrants[4] = {
      {r.left, r.top, midX, midY},    // north-west
      {midX, r.top, r.right, midY},   // north-east
      {r.left, midY, midX, r.bottom}, // south-west
      {midX, midY, r.right, r.bottom} // south-east
  };
  Node *made[4] = {nullptr, nullptr, nullptr, nullptr};
  try {
    for (int k = 0; k < 4; ++k) made[k] = new Node(this, quadrants[k], node->depth + 1);
  } catch (const std::bad_alloc &) {
    for (Node *m : made) delete m;
    return false; // the node stays a leaf beyond its capacity
  }
  std::copy(made, made + 4, node->children);
  IndexList *list = node->triangles;
  node->triangles = nullptr;
  if (list) {
    for (uint32_t idx : *list) {
      const TriangleRecord &rec = m_records[idx];
      for (Node *c : node->children)
        if (Contains(c->region, rec.x, rec.y)) {
          InsertTriangle(c, idx, rec);
          break;
        }
    }
    delete list;
  }
  return true;
}

void TinQuadTree::FileByMidpoint(uint32_t item, double x, double y, const Rect &bounds, bool edge) {
  Node *node = m_root;
  if (!node) return;
  for (;;) {
    Grow(node->extent, bounds);
    if (node->IsLeaf()) break;
    Node *next = nullptr;
    for (Node *c : node->children)
      if (Contains(c->region, x, y)) {
        next = c;
        break;
      }
    if (!next) return;
    node = next;
  }
  IndexList *&list = edge ? node->edges : node->contourSegments;
  if (!list) {
    list = new IndexList;
    if (edge) list->reserve(3 * static_cast<size_t>(m_capacity));
  }
  list->push_back(item);
}

void TinQuadTree::AddEdge(uint32_t i) {
  if (!FilePending()) return;
  try {
    AddEdgeNow(i);
  } catch (const std::bad_alloc &) {
  }
}

void TinQuadTree::AddEdgeNow(uint32_t i) {
  if (!m_tin || !m_root || i >= m_tin->NumberOfEdges()) return;
  const geotin_Edge *e = m_tin->NthEdge(i);
  const uint32_t np = m_tin->NumberOfPoints();
  if (!e || e->firstPoint >= np || e->secondPoint >= np) return;
  const geo_nee *p[2] = {reinterpret_cast<const geo_nee *>(m_tin->NthPoint(e->firstPoint)),
                         reinterpret_cast<const geo_nee *>(m_tin->NthPoint(e->secondPoint))};
  FileByMidpoint(i, (p[0]->easting + p[1]->easting) / 2.0, (p[0]->northing + p[1]->northing) / 2.0, BoundsOf(p, 2),
                 true);
}

void TinQuadTree::AddContourSegment(uint32_t position) {
  if (!FilePending()) return;
  if (!m_tin || !m_root) return;
  CGeoTIN::ContourPointBuffer *points = m_tin->GetContourPoints();
  CGeoTIN::ContourSegmentBuffer *segments = m_tin->GetContourSegments();
  if (!points || !segments) return;
  // A position must name an item that exists.
  auto exists = [](const auto &buffer, uint32_t pos) {
    using B = std::remove_reference_t<decltype(buffer)>;
    const uint32_t s = B::SegmentOf(pos);
    return s < buffer.SegmentCount() && B::OffsetOf(pos) < buffer.GetSegment(s).count;
  };
  if (!exists(*segments, position)) return;
  const geotin_contourSegment &seg = segments->At(position);
  if (!exists(*points, seg.firstPoint) || !exists(*points, seg.secondPoint)) return;
  const geo_nee *p[2] = {reinterpret_cast<const geo_nee *>(&points->At(seg.firstPoint)),
                         reinterpret_cast<const geo_nee *>(&points->At(seg.secondPoint))};
  try {
    FileByMidpoint(position, (p[0]->easting + p[1]->easting) / 2.0, (p[0]->northing + p[1]->northing) / 2.0,
                   BoundsOf(p, 2), false);
  } catch (const std::bad_alloc &) {
  }
}

namespace {

template <typename F>
void ForEachLeaf(TinQuadTree::Node *node, F &&f) {
  if (!node) return;
  if (node->IsLeaf()) {
    f(node);
    return;
  }
  for (TinQuadTree::Node *c : node->children) ForEachLeaf(c, f);
}

} // namespace

void TinQuadTree::RemoveContourSegments() {
  ForEachLeaf(m_root, [](Node *n) {
    delete n->contourSegments;
    n->contourSegments = nullptr;
  });
}

void TinQuadTree::Compact() {
  DeleteRecords();
  ForEachLeaf(m_root, [](Node *n) {
    for (IndexList *l : {n->triangles, n->edges, n->contourSegments})
      if (l) l->shrink_to_fit();
  });
}

namespace {

TinQuadTree::IndexList *CopyList(const TinQuadTree::IndexList *l) {
  return l ? new TinQuadTree::IndexList(*l) : nullptr;
}

} // namespace

bool TinQuadTree::Clone(CGeoTIN *tin, const TinQuadTree &other) {
  if (!other.FilePending()) {
    Reset(tin);
    return false;
  }
  other.MakeStartGrid();
  Reset(nullptr);
  m_generation = other.m_generation;
  InvalidateSelections();
  m_capacity = other.m_capacity;
  m_tin = tin;
  try {
    m_startCells = other.m_startCells;
    m_gridColumns = other.m_gridColumns;
    m_gridRows = other.m_gridRows;
    m_gridScale = other.m_gridScale;
    m_region = other.m_region;
    m_rebuilt = other.m_rebuilt;
    if (other.m_root) {
      struct Pair {
        const Node *from;
        Node *to;
      };
      m_root = new Node(this, other.m_root->region, 0);
      std::vector<Pair> stack{{other.m_root, m_root}};
      while (!stack.empty()) {
        const Pair p = stack.back();
        stack.pop_back();
        p.to->extent = p.from->extent;
        p.to->depth = p.from->depth;
        p.to->triangles = CopyList(p.from->triangles);
        p.to->edges = CopyList(p.from->edges);
        p.to->contourSegments = CopyList(p.from->contourSegments);
        if (!p.from->IsLeaf()) {
          for (int k = 0; k < 4; ++k) p.to->children[k] = new Node(this, p.from->children[k]->region, 0);
          for (int k = 0; k < 4; ++k) stack.push_back({p.from->children[k], p.to->children[k]});
        }
      }
    }
    if (other.m_records && tin) {
      const uint32_t n = tin->NumberOfTriangles();
      if (n <= UINT32_MAX / sizeof(TriangleRecord)) {
        const uint32_t bytes = n * static_cast<uint32_t>(sizeof(TriangleRecord));
        m_recordBuffer = new vrx_lib::vlVmBuffer(bytes, kReserve, kGranule);
        m_records = static_cast<TriangleRecord *>(m_recordBuffer->GetData());
        if (!m_records) {
          DeleteRecords();
        } else {
          std::memset(static_cast<void *>(m_records), 0, bytes);
          m_recordCount = n;
          std::memcpy(static_cast<void *>(m_records), other.m_records,
                      std::min(n, other.m_recordCount) * sizeof(TriangleRecord));
        }
      }
    }
  } catch (const std::bad_alloc &) {
    const int generation = m_generation;
    Reset(tin);
    m_generation = generation + 1;
    return false;
  }
  return true;
}
