// The spatial index of one TIN: a region quadtree over the TIN's plan extents in which
// triangles are filed by their centroid, and edges and contour segments by their midpoint.
// Every node also keeps the rectangle that encloses everything filed through it, so that a
// rectangle query finds every item whose own bounding rectangle meets the query. A query
// hands back the leaves' own index lists (candidates: the caller tests the exact geometry).
//
// The tree is built in three states: empty (after construction or Reset), filing triangles
// (AddTriangle; the per-triangle records exist), and compacted (the records are gone; edges
// and contour segments may be filed). CGeoTIN::RebuildTinQuadTree is the builder: Rebuild makes
// the tree that filing every triangle and then every edge in index order makes, with the root
// laid over the TIN's extents at that moment. The nodes are made when something first looks at
// them (a selection, GetRoot, a clone, or filing an edge or contour segment), and the start
// grid of the walks when the first walk asks for it, so that a TIN that is only evaluated never
// pays for the nodes and one that is only built or written pays for neither; the triangles and
// edges are filed as they stand then. Both are made once, under a lock, so that two threads
// evaluating one TIN may be the first at the same time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/vlVector.h"

namespace vrx_lib {
class vlVmBuffer;
}
class CGeoTIN;

class TinQuadTree {
public:
  // A plan rectangle: x is the easting, y the northing; top is the larger northing.
  struct Rect {
    double left;   // smallest easting
    double top;    // largest northing
    double right;  // largest easting
    double bottom; // smallest northing
  };

  // The centroid and bounds of one triangle, kept while triangles are filed.
  struct TriangleRecord {
    double x; // mean easting of the three vertices
    double y; // mean northing
    Rect bounds;
    uint8_t computed; // 0 until the record has been filled
  };

  using IndexList = vrx_lib::vlVector<uint32_t>;

  class Node {
  public:
    Node(TinQuadTree *tree, const Rect &region, int depth);
    ~Node();
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    bool IsLeaf() const { return children[0] == nullptr; }

    Rect region; // the fixed quadrant the node covers
    Rect extent; // region grown by the bounds of every item filed through the node
    TinQuadTree *tree;
    int depth; // 0 at the root
    // North-west, north-east, south-west, south-east; all null for a leaf.
    Node *children[4] = {nullptr, nullptr, nullptr, nullptr};
    IndexList *triangles = nullptr;       // triangle indices (leaves only)
    IndexList *edges = nullptr;           // edge indices (leaves only)
    IndexList *contourSegments = nullptr; // packed contour-segment positions (leaves only)
  };

  // The result of a rectangle query: pointers to the leaves' own lists. Valid from a Select
  // until the tree's next InvalidateSelections (Reset, Clone, contour rebuilding).
  class Selection {
  public:
    using ListOfLists = vrx_lib::vlVector<const IndexList *>;

    explicit Selection(TinQuadTree &tree);
    ~Selection();
    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;

    bool IsValid() const { return m_stamp == m_tree.m_generation; }
    // False where memory ran out (the nodes could not be made, or the lists gathered): the
    // result then holds what was gathered, or nothing.
    bool Select(const Rect &rect);
    const Rect &GetRect() const { return m_rect; }
    // Null when nothing of that kind was selected since the selection last became valid.
    const ListOfLists *GetSelectedTriangles() const { return m_triangles; }
    const ListOfLists *GetSelectedEdges() const { return m_edges; }
    const ListOfLists *GetSelectedContourSegments() const { return m_contourSegments; }

  private:
    void Visit(const Node *node);
    static void Append(ListOfLists *&lists, const IndexList *list);
    void DeleteLists();

    TinQuadTree &m_tree;
    Rect m_rect{0, 0, 0, 0};
    ListOfLists *m_triangles = nullptr;
    ListOfLists *m_edges = nullptr;
    ListOfLists *m_contourSegments = nullptr;
    int m_stamp;
  };

  // A leaf deeper than this is not split any further: it keeps every triangle that reaches it,
  // beyond its capacity. This bounds the tree for triangles that share one centroid
  // (duplicated triangles of an import or a damaged file), which no split can separate.
  static constexpr int kMaxDepth = 24;

  explicit TinQuadTree(int capacity);
  ~TinQuadTree();
  TinQuadTree(const TinQuadTree &) = delete;
  TinQuadTree &operator=(const TinQuadTree &) = delete;

  // Deletes every node and the records, attaches the TIN and invalidates the selections.
  void Reset(CGeoTIN *tin);
  // Reset, then the tree that AddTriangle for every triangle of the TIN, Compact, AddEdge for
  // every edge and Compact make, with the root laid over the TIN's current extents (the edges
  // as they stand when they are filed: on first use).
  void Rebuild(CGeoTIN *tin);
  // Makes the nodes that Rebuild left for later, the triangles and then the edges filed;
  // nothing when there are none. False where memory ran out: nothing is filed then, and the
  // next call tries again.
  bool FilePending() const;
  // Files triangle i of the attached TIN. Deleted and invalid triangles are skipped; the
  // first call after a Reset creates the root over the TIN's current extents.
  void AddTriangle(uint32_t i);
  // Files edge i, or the contour segment at a packed position of the TIN's contour-segment
  // buffer, by its midpoint. Both need a root. They never split a node.
  void AddEdge(uint32_t i);
  void AddContourSegment(uint32_t position);
  // Deletes the contour-segment list of every leaf (the generation is left alone).
  void RemoveContourSegments();
  // Frees the records and shrinks every leaf list to its size. No AddTriangle afterwards
  // until the next Reset.
  void Compact();
  void InvalidateSelections() { ++m_generation; }

  // The root (null where memory ran out making the nodes).
  const Node *GetRoot() const {
    FilePending();
    return m_root;
  }
  // A triangle near a position where a walk to it can start: one whose centroid lies in the
  // same cell of a coarse grid made by Rebuild (about two triangles a cell), with the cell's
  // side; geo_no_index where the grid has none (no Rebuild, few triangles, an empty cell).
  uint32_t StartTriangle(double easting, double northing, double &cellSize) const;
  // The side of the start grid's cells; 0 without a grid.
  double StartCellSize() const {
    MakeStartGrid();
    return m_startCells.empty() ? 0.0 : 1.0 / m_gridScale;
  }
  // The start grid is made when walks have cost about as much as making it: until then a long
  // walk may start from where the last one ended and report its steps here. True while the
  // grid is neither made nor due; `cellSize` is then the side its cells will have (0 for none).
  bool SparingStartGrid(double &cellSize) const;
  void SpentWalkSteps(uint64_t steps) const { m_stepsWithoutGrid.fetch_add(steps, std::memory_order_relaxed); }
  int GetCapacity() const { return m_capacity; }
  int GetGeneration() const { return m_generation; }
  CGeoTIN *GetTIN() const { return m_tin; }
  bool HasRecords() const { return m_records != nullptr; }

private:
  friend class CGeoTIN;
  friend class Selection;

  // Makes this tree a deep copy of other, bound to tin (the TIN's assignment). False when
  // memory ran out (here, or making the other's nodes); the tree is then empty.
  bool Clone(CGeoTIN *tin, const TinQuadTree &other);

  // (These three throw std::bad_alloc.)
  void BuildTriangles();
  void BuildEdges();
  void AddEdgeNow(uint32_t i);
  void BuildStartGrid();
  void MakeStartGrid() const;
  static constexpr size_t kNoCell = ~size_t{0};
  size_t StartCell(double easting, double northing) const;
  // The side of the start grid's cells over Rebuild's region for that many triangles (0 for an
  // empty region).
  double StartCellSide(size_t triangles) const;
  bool InsertTriangle(Node *node, uint32_t i, const TriangleRecord &record);
  bool Split(Node *node);
  void FileByMidpoint(uint32_t item, double x, double y, const Rect &bounds, bool edge);
  static void Grow(Rect &extent, const Rect &bounds);
  static bool Contains(const Rect &r, double x, double y) {
    return r.left <= x && x <= r.right && r.bottom <= y && y <= r.top;
  }
  void DeleteRecords();

  Node *m_root = nullptr;
  int m_capacity;
  CGeoTIN *m_tin = nullptr;
  vrx_lib::vlVmBuffer *m_recordBuffer = nullptr;
  TriangleRecord *m_records = nullptr;
  uint32_t m_recordCount = 0;
  int m_generation = 0;
  // Rebuild's root region (the TIN's extents then); meaningful while m_rebuilt is set.
  Rect m_region{0, 0, 0, 0};
  bool m_rebuilt = false;
  mutable std::atomic<bool> m_nodesPending{false}; // Rebuild's triangles and edges are not filed yet
  mutable std::atomic<bool> m_gridPending{false}; // nor is its start grid made
  mutable std::mutex m_lazy;               // held while either is made
  mutable std::atomic<uint64_t> m_stepsWithoutGrid{0}; // steps walked by long walks before the grid
  uint64_t m_gridWorth = 0;  // the steps the grid is made after
  double m_expectedCell = 0; // the side its cells will have
  std::vector<uint32_t> m_startCells; // the start grid, row by row from the south-west
  uint32_t m_gridColumns = 0;
  uint32_t m_gridRows = 0;
  double m_gridScale = 0; // cells a metre
};
