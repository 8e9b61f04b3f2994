// A point quadtree over points that the caller keeps in its own storage: the tree holds only
// 32-bit point indices and asks the caller for coordinates through a callback whenever it
// needs them. It finds the point exactly at a position, the closest point within a radius, and
// the points in a northing/easting box, each under an optional caller filter.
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

// One square of the tree. A node keeps its items when it is split; later points go to its
// children (low-E/low-N, high-E/low-N, low-E/high-N, high-E/high-N). A point on a centre line
// goes to the high side.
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
  int GetDepth() const { return m_splitCount; }
  double MinEasting() const { return m_minE; }
  double MaxEasting() const { return m_maxE; }
  double MinNorthing() const { return m_minN; }
  double MaxNorthing() const { return m_maxN; }
  double MinElevation() const { return m_minZ; }
  double MaxElevation() const { return m_maxZ; }

  const CGeoQuadTreeNode *GetRoot() const { return m_root; }

protected:
  void InvalidateSelection();

private:
  friend class CGeoQuadTreeSelection;

  // A box: a centre and half extents (FindClosest), or bounds on each axis (FindAll).
  struct Box {
    double e, n, z;    // centre
    double he, hn, hz; // half extents
    double loE, hiE, loN, hiN;
    bool bounds;       // test against the bounds, not the centre and half extents
    bool useElevation;
  };

  bool Fetch(uint32_t index, geo_nee &out) const;
  bool InsertPoint(uint32_t index, const geo_nee &point);
  void Widen(const geo_nee &point);
  void SearchBox(const Box &box, geoquad_FilterCallback filter, void *filterData, bool wantDistance);
  uint32_t FindExact(const geo_nee &position, geoquad_FilterCallback filter, void *filterData, int useElevation);
  void FillBox(const geo_nee &corner1, const geo_nee &corner2, geoquad_FilterCallback filter, void *filterData,
               CArray<uint32_t, uint32_t &> &result);
  void Attach(CGeoQuadTreeSelection *selection);
  void Detach(CGeoQuadTreeSelection *selection);
  void ResetExtents();

  CGeoQuadTreeNode *m_root;
  geoquad_PointCallback m_pointCallback;
  geoquad_FilterCallback m_filter;
  uint32_t m_numPoints = 0;
  int m_splitCount = 0;
  CArray<geoquad_ClosePt> m_candidates;
  std::vector<CGeoQuadTreeSelection *> m_selections;
  void *m_callerData;
  double m_minE, m_minN, m_maxE, m_maxN, m_maxZ, m_minZ;
};
