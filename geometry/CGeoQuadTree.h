// A point quadtree over points that the caller keeps in its own storage: the tree holds 32-bit
// point indices with the plan positions they had when inserted (to find its candidates), and
// asks the caller for a candidate's coordinates through a callback before it answers. It finds
// the point exactly at a position, the closest point within a radius, and the points in a
// northing/easting box, each under an optional caller filter.
//
// Selections hold the result of a box search and know whether their tree has changed since.
// A selection is attached to at most one tree: a copy attaches itself to the tree of its
// source, an assignment or a search into another tree first detaches it from the old one, and
// whichever of tree and selection is destroyed first unhooks itself from the other.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/GeoTypes.h"
#include "platform/Collections.h"

// Gives the coordinates of point `index`; non-zero when it filled `out`.
typedef int (*geoquad_PointCallback)(uint32_t index, geo_nee &out, void *callerData);
// Non-zero accepts the point; a null filter accepts every point.
typedef int (*geoquad_FilterCallback)(uint32_t index, void *filterData);

class CGeoQuadTree;

// One square of the tree as GetRoot() shows it. A node keeps its items when it is split; later
// points go to its children (low-E/low-N, high-E/low-N, low-E/high-N, high-E/high-N). A point
// on a centre line goes to the high side. The order of a search's results is that of a walk of
// these nodes: a node's items, then its children in that order.
class CGeoQuadTreeNode {
public:
  CGeoQuadTreeNode(uint32_t capacity, double originE, double originN, double size, CGeoQuadTreeNode *parent);
  CGeoQuadTreeNode(const CGeoQuadTreeNode &) = delete;
  CGeoQuadTreeNode &operator=(const CGeoQuadTreeNode &) = delete;
  // Deletes the children (without recursion, however deep the tree).
  virtual ~CGeoQuadTreeNode();

  int m_split = 0;
  double m_size;
  double m_halfSize;
  double m_originE;
  double m_originN;
  double m_centreE;
  double m_centreN;
  std::vector<uint32_t> m_items;
  uint32_t m_capacity;
  CGeoQuadTreeNode *m_parent;
  CGeoQuadTreeNode *m_children[4] = {nullptr, nullptr, nullptr, nullptr};

  // Moves the square to a new origin, keeping its size.
  void SetOrigin(double originE, double originN);
  // The child slot (0..3) a position belongs to.
  int ChildIndex(double easting, double northing) const {
    return (m_centreE <= easting ? 1 : 0) + (m_centreN <= northing ? 2 : 0);
  }
  // Halving the square still moves its centre away from its origin: a node so small that its
  // centre coincides with its origin on both axes is not divided further and keeps every point
  // that reaches it (which bounds the depth, also for many coincident points).
  bool CanDivide() const { return m_centreE > m_originE || m_centreN > m_originN; }
};

class CGeoQuadTreeSelection {
public:
  CGeoQuadTreeSelection() = default;
  // The copy is attached to the source's tree.
  CGeoQuadTreeSelection(const CGeoQuadTreeSelection &other);
  // Detaches from its own tree and attaches to the source's when they differ.
  CGeoQuadTreeSelection &operator=(const CGeoQuadTreeSelection &other);
  virtual ~CGeoQuadTreeSelection();

  // Filled by a search and the tree unchanged since.
  bool IsValid() const { return m_valid && m_tree != nullptr; }
  bool IsAttached() const { return m_tree != nullptr; }
  int GetSize() const { return static_cast<int>(m_indices.GetSize()); }
  uint32_t operator[](int position) const { return m_indices[position]; }
  const CArray<uint32_t, uint32_t &> &GetIndices() const { return m_indices; }
  // Empties the indices and marks the selection out of date; it stays attached.
  void Reset();

private:
  friend class CGeoQuadTree;
  bool m_valid = false;
  CArray<uint32_t, uint32_t &> m_indices;
  CGeoQuadTree *m_tree = nullptr;
};

class CGeoQuadTree {
public:
  struct geoquad_ClosePt {
    uint32_t index;
    double distance;
  };

  // An empty tree whose root square has the origin (-1e11, -1e11) and the side 2e11. A capacity
  // of 0 is taken as 1. The filter given here is kept but not used: every search takes its own.
  CGeoQuadTree(uint32_t capacity, geoquad_PointCallback pointCallback, void *callerData,
               geoquad_FilterCallback filter);
  CGeoQuadTree(const CGeoQuadTree &) = delete;
  // Copies the other tree's points and structure; this tree keeps its callbacks, caller data
  // and split count, and its selections (all marked out of date).
  CGeoQuadTree &operator=(const CGeoQuadTree &other);
  // Detaches every selection (out of date, no tree) and deletes all nodes.
  virtual ~CGeoQuadTree();

  // Indexes the points first .. first + count - 1. 0 when a point cannot be read, a node cannot
  // be split, or the batch would reach index 0xFFFFFFFF (the "none" index); the points inserted
  // before a failure stay. The first batch into an empty tree moves the root's origin to the
  // batch's least easting and northing.
  int AddPoints(uint32_t first, uint32_t count);

  // Radius 0: the first point at exactly the position. Radius above 0: the closest point within
  // the radius (in plan, or in space with useElevation); of equally distant points the one
  // found last. 0xFFFFFFFF when there is none.
  uint32_t FindClosest(const geo_nee &position, double radius, geoquad_FilterCallback filter, void *filterData,
                       int useElevation);

  // The points in the plan box spanned by the two corners, edges included, in the order found.
  void FindAll(const geo_nee &corner1, const geo_nee &corner2, geoquad_FilterCallback filter, void *filterData,
               CArray<uint32_t, uint32_t &> &result);
  // The same into a selection, which is attached to this tree and marked valid.
  void FindAll(const geo_nee &corner1, const geo_nee &corner2, geoquad_FilterCallback filter, void *filterData,
               CGeoQuadTreeSelection *selection);

  // Calls the point callback when the index is below the number of points and a callback and
  // caller data are set; otherwise leaves `out` unchanged.
  void GetNEZ(uint32_t index, geo_nee &out);

  // Empties the tree: no points, extents at their seeds, selections out of date. The root keeps
  // its origin and size; the split count stays.
  void Reset();

  void UpdateCallerData(void *callerData) { m_callerData = callerData; }
  void *GetCallerData() const { return m_callerData; }

  uint32_t NumberOfPoints() const { return m_numPoints; }
  // The number of node splits since construction.
  int GetDepth() const;
  double MinEasting() const { return m_minE; }
  double MaxEasting() const { return m_maxE; }
  double MinNorthing() const { return m_minN; }
  double MaxNorthing() const { return m_maxN; }
  double MinElevation() const { return m_minZ; }
  double MaxElevation() const { return m_maxZ; }

  // The tree as nodes that keep their own points: the root square, the points each node
  // keeps (the first `capacity` that reached it, in insertion order) and its four children
  // once it has split. Made when asked for and kept until the tree changes.
  const CGeoQuadTreeNode *GetRoot() const;
  // The root square's low corner, without making the nodes.
  double RootOriginEasting() const { return m_shapeE; }
  double RootOriginNorthing() const { return m_shapeN; }

protected:
  void InvalidateSelection();

private:
  friend class CGeoQuadTreeSelection;

  // How the tree is held. The answers are those of the tree that GetRoot() shows (its shape:
  // nodes that keep their first `capacity` points, a root square placed by the first batch),
  // but the points are held in another tree, the index, made for searching: only its leaves
  // hold points, each with its plan position as inserted (so that a search tests coordinates
  // before it asks the callback and the filter about the few that pass), a leaf splits at 32
  // points, and searches start at the smallest node that holds every point. The index's root
  // is laid over the first batch and grows to take a later point outside it: it becomes a
  // quarter of a root twice as large, as often as needed. (In the shape, points outside the
  // root square pile up along its edges, and at its low corner in one node that can no longer
  // divide; the index keeps dividing wherever points arrive.) Points that no root can hold
  // (a coordinate that is no finite number, or beyond any square the doubles can split) are
  // kept aside in one list that every search also looks at.
  //
  // The shape matters only for the order of FindAll's results, the choice between equally near
  // points at different positions, GetRoot and GetDepth. It is worked out from the insertion
  // order when first needed and kept up to date point by point from then on: its nodes hold no
  // points, only their counts, and every point in the index knows the shape's node that keeps it.
  struct Entry {
    double e, n;    // plan position when inserted
    uint32_t index; // the caller's point
    uint32_t seq;   // insertion order
  };
  // A square: its low corner, side and centre lines. Positions are placed by the centre lines
  // only (a position on a line goes to the high side), so every test agrees with the filing.
  struct Square {
    double originE, originN, size, half, centreE, centreN;
    Square(double e0, double n0, double sz)
        : originE(e0), originN(n0), size(sz), half(sz / 2), centreE(e0 + sz / 2), centreN(n0 + sz / 2) {}
    int ChildIndex(double easting, double northing) const {
      return (centreE <= easting ? 1 : 0) + (centreN <= northing ? 2 : 0);
    }
    // A quarter: low-E/low-N, high-E/low-N, low-E/high-N, high-E/high-N.
    Square Quarter(int k) const { return Square(k & 1 ? centreE : originE, k & 2 ? centreN : originN, half); }
    bool CanDivide() const { return centreE > originE || centreN > originN; }
  };
  // A node of the index.
  struct Node : Square {
    Node *parent = nullptr;
    Node *children[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<Entry> entries;   // leaves only, in insertion order
    std::vector<uint32_t> keeper; // leaves only, while the shape is known: the shape's node that
                                  // keeps each entry
    uint32_t count = 0;           // non-zero when the subtree holds an entry

    explicit Node(const Square &square) : Square(square) {}
    bool IsLeaf() const { return children[0] == nullptr; }
  };
  // A node of the shape, in m_shape; its four children are consecutive.
  struct ShapeNode : Square {
    uint32_t parent = 0;
    uint32_t children = 0; // the first child; 0 (the root's position) while not split
    uint32_t kept = 0;     // points this node keeps
    uint32_t order = 0;    // its place in the walk of the last box search (FillBox)
    uint16_t depth = 0;
    uint8_t slot = 0;      // child slot in the parent

    explicit ShapeNode(const Square &square) : Square(square) {}
    bool IsSplit() const { return children != 0; }
  };
  // A point found by a search: its leaf and its position there.
  struct Hit {
    const Node *leaf;
    uint32_t at;
  };
  // A box: a centre and half extents (FindClosest), or bounds on each axis (FindAll).
  struct Box {
    double e, n, z;    // centre
    double he, hn, hz; // half extents
    double loE, hiE, loN, hiN;
    bool bounds;       // test against the bounds, not the centre and half extents
    bool useElevation;
    // Whether the box reaches each side of a square's centre lines, tested the way the points
    // themselves are, so that no point that passes the box test is missed by rounding.
    void Reach(const Square &s, bool reach[4]) const;
  };

  bool Fetch(uint32_t index, geo_nee &out) const;
  void Widen(const geo_nee &point);
  void ResetExtents();
  void MakeChildren(Node *node);
  void DeleteBelow(Node *node);
  // Lays an empty index's root over the box of positions; the positions it cannot hold are
  // to be kept aside.
  void PlaceRoot(double minE, double minN, double maxE, double maxN);
  bool Holds(double easting, double northing) const;
  // Grows the index's root until it holds the position; false when no root can.
  bool Take(double easting, double northing);
  bool GrowRoot(double easting, double northing);
  bool BulkInsert(std::vector<Entry> &entries);
  bool InsertPoint(uint32_t index, const geo_nee &point);
  void SplitLeaf(Node *leaf);
  void FindTop();
  bool RoutesIntoTop(double easting, double northing) const;
  // The shape with only its root.
  void ClearShape();
  // Walks an entry down a shape, splitting the full nodes it passes (counted in `splits`):
  // the node that keeps it.
  uint32_t Keep(std::vector<ShapeNode> &shape, double easting, double northing, uint64_t &splits) const;
  // The same for a new entry in the known shape.
  uint32_t KeepNewEntry(double easting, double northing);
  static void SplitShapeNode(std::vector<ShapeNode> &shape, uint32_t at);
  // Works out the shape from the insertion order when it is not known.
  void KnowShape();
  void ForgetShape() { m_shapeKnown = false; }
  bool FoundBefore(const Hit &a, const Hit &b) const;
  // Numbers the shape's nodes that a box reaches in the order a search of the shape meets
  // them.
  void NumberShape(const Box &box);
  template <typename Visit>
  void Search(const Box &box, Visit &&visit) const;
  uint32_t FindExact(const geo_nee &position, geoquad_FilterCallback filter, void *filterData, int useElevation);
  void FillBox(const geo_nee &corner1, const geo_nee &corner2, geoquad_FilterCallback filter, void *filterData,
               CArray<uint32_t, uint32_t &> &result);
  void Attach(CGeoQuadTreeSelection *selection);
  void Detach(CGeoQuadTreeSelection *selection);
  void Changed();
  void BuildView() const;
  // Numbers the entries 0, 1, ... in insertion order again (before the order number overflows).
  void Renumber();
  // Every entry with its leaf and position there, in insertion order.
  std::vector<Hit> InInsertionOrder() const;
  // Calls visit(node) for every leaf of the index and for the list of points kept aside.
  template <typename Visit>
  void ForEachLeaf(Visit &&visit) const;

  Node *m_root;                            // the index's root
  double m_loE, m_hiE, m_loN, m_hiN;       // the positions the index's root holds
  Node *m_top;                             // the smallest node that holds every point
  double m_topLoE, m_topHiE, m_topLoN, m_topHiN; // the positions that route into it
  Node m_aside;                            // the points no root can hold, in insertion order
  double m_shapeE, m_shapeN;               // the low corner of the shape's root square
  std::vector<ShapeNode> m_shape;          // the shape, its root first (while known)
  geoquad_PointCallback m_pointCallback;
  geoquad_FilterCallback m_filter;
  uint32_t m_capacity;
  uint32_t m_numPoints = 0;
  uint32_t m_nextSeq = 0;
  uint32_t m_copiedBelow = 0;   // entries with a smaller seq came with the last assignment
  bool m_shapeKnown = true;
  uint64_t m_splitNodes = 0;    // split nodes of the shape (while known)
  uint64_t m_copiedSplits = 0;  // of them, the splits the assigned entries made
  int64_t m_splitBase = 0;      // splits before the last Reset or assignment
  mutable std::vector<const Node *> m_stack; // a search's nodes to visit
  std::vector<Hit> m_ties;                   // the nearest points of a search
  std::vector<CGeoQuadTreeSelection *> m_selections;
  void *m_callerData;
  double m_minE, m_minN, m_maxE, m_maxN, m_maxZ, m_minZ;
  mutable CGeoQuadTreeNode *m_view = nullptr;
};
