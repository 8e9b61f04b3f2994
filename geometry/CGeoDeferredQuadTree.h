// A point quadtree (CGeoQuadTree) that is made when it is first searched. Until then it is
// pending: it keeps what the tree would know, the points given to it (the first batch, laid out
// at once, and the later ones one at a time, as CGeoQuadTree::AddPoints takes them) and the
// extents of their positions as the tree widens them. Reading a file of a million points, or
// adding them one by one, then costs no filing; the first search files them all as the tree
// would have, and answers as it would have.
//
// The tree reads the positions through its callback when it is made, not when they are given:
// an owner that moves a point makes its tree anew (Make, AddPoints), as it must for a tree that
// is already made. Like every search of a quadtree, the first one must not run beside another
// search of the same tree.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/CGeoQuadTree.h"

class CGeoDeferredQuadTree {
public:
  // No tree.
  CGeoDeferredQuadTree() = default;
  CGeoDeferredQuadTree(CGeoDeferredQuadTree &&other) noexcept = default;
  CGeoDeferredQuadTree &operator=(CGeoDeferredQuadTree &&other) noexcept = default;
  ~CGeoDeferredQuadTree();

  // Whether there is a tree (made or pending).
  bool Exists() const { return m_tree || m_pending; }
  // An empty tree (CGeoQuadTree(capacity, pointCallback, callerData, no filter)), in place of
  // any tree there was.
  void Make(uint32_t capacity, geoquad_PointCallback pointCallback, void *callerData);
  // No tree.
  void Drop();
  // Takes the points first .. first + count - 1 (there must be a tree): into the tree when it
  // is made, else into the pending tree's count and extents. 0 when a point cannot be read
  // (nothing is then taken from a first batch), as CGeoQuadTree::AddPoints.
  int AddPoints(uint32_t first, uint32_t count);
  // The tree, made now when it is pending; null when there is none (or it cannot be made).
  CGeoQuadTree *Tree();
  // A copy of the other's tree (its capacity and callback) over this caller data: a made tree
  // is assigned (CGeoQuadTree::operator=), a pending one stays pending; none gives none.
  void CopyFrom(const CGeoDeferredQuadTree &other, void *callerData);
  void UpdateCallerData(void *callerData);

  uint32_t NumberOfPoints() const;
  // The extents of the points taken (the tree's seeds 1e308 / -1e308 while there are none).
  double MinEasting() const;
  double MaxEasting() const;
  double MinNorthing() const;
  double MaxNorthing() const;

private:
  uint32_t m_capacity = 0;
  geoquad_PointCallback m_callback = nullptr;
  std::unique_ptr<CGeoQuadTree> m_tree;
  // The pending tree.
  bool m_pending = false;
  void *m_callerData = nullptr;
  uint32_t m_batch = 0; // the first batch
  uint32_t m_count = 0; // every point taken
  double m_minE = 0, m_maxE = 0, m_minN = 0, m_maxN = 0, m_minZ = 0, m_maxZ = 0;
};
