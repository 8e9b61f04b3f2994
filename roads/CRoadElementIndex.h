// The plan index of a road's horizontal elements for the full station search
// (CGeoRoad::FindStationWithClosestOffset). That search goes through the elements in order and
// takes for a position the element it lies closest to by offset. The index hands out the
// elements in increasing order of a lower bound on the offset with which each could be taken,
// so that the search can look at the few elements near the position and prove that none of the
// others would change its answer.
//
// The bounds. Each element lies inside a plan rectangle: a line's ends; points along a curve,
// widened by the most the curve can bow out between two of them (k D^2 / 8 for a curvature of
// at most k and points D apart). For a position at distance d from the rectangle:
//   - on the element (its local station between 0 and the length), the offset reaches a point
//     of the element, so it is at least d (a spiral finds that point to within the search's
//     tolerance, which the caller's margin covers);
//   - before the first element or beyond the last, the search measures by the larger of the
//     offset and the distance along the element's extension, whose sum is at least the distance
//     to the element's end: the larger one is at least d / 2;
//   - in the wedge outside a bend at the element's end, the search measures by the distance to
//     the bend point, a point of the element: at least d.
// So element i has the bound a_i (d - margin), with a factor a_i of 1, or 0.5 for the first and
// the last element. Elements with a factor of at least 0.5 are filed in a rectangle quadtree
// whose nodes are bounded by the least factor among them; an element without a usable
// rectangle (not finite, no length) has no bound and is handed out first.
//
// The clearance of an element, for the road iterator's walk, which answers a position from the
// stretch of road it walks along: a lower bound, over the points F of the element, of the
// least bound at F of the elements outside its stretch (the element and those before and after
// it that begin within kStretch metres of its ends along the road, at least its two
// neighbours). A bound changes by at most the distance moved (a_i <= 1), so at a position P
// those elements take P with no measure below the clearance less |P - F|: where the walk's
// answer is measured from a point F of the element by less than half the clearance, no
// element outside the stretch could give the search another answer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/GeoCoordinates.h"
#include "geometry/CQuadTree.h"

struct georoad_HorzItem;

class CRoadElementIndex {
public:
  // The index over the elements as they are now; `generation` names that state for the owner.
  CRoadElementIndex(const std::vector<georoad_HorzItem> &items, uint32_t generation);
  ~CRoadElementIndex();
  CRoadElementIndex(const CRoadElementIndex &) = delete;
  CRoadElementIndex &operator=(const CRoadElementIndex &) = delete;

  uint32_t Generation() const { return m_generation; }
  int NumberOfElements() const { return static_cast<int>(m_elements.size()); }

  // How far along the road a stretch reaches beyond its element's ends, and the most clearance
  // worked out (metres).
  static constexpr double kStretch = 60;
  static constexpr double kMostClearance = 200;
  // Element i's stretch: the elements first to last.
  void Stretch(int i, int &first, int &last) const;
  // Element i's clearance (above), at most kMostClearance; -infinity where an element outside
  // its stretch has no bound or i has no points. Worked out at the first request, at a bounded
  // number of points whatever the element's length (a lower one over a very long element), and
  // kept.
  double Clearance(int i, const std::vector<georoad_HorzItem> &items);
  // Element i's bound at a position (-infinity for an element without one).
  double Bound(int i, const geo_nee &position, double margin) const;
  // Whether element i's bound at a position is above `limit` (at least 0), as Bound tells it
  // but without its square root. (The walk's proof asks it of every element of a stretch at
  // every position.)
  bool BoundAbove(int i, const geo_nee &position, double margin, double limit) const {
    const Element &el = m_elements[static_cast<size_t>(i)];
    if (el.factor <= 0) return false;
    // a (d - margin) > limit where d > margin + limit / a.
    const double reach = margin + limit / el.factor;
    double dx, dy;
    Outside(el.box, position.easting, position.northing, dx, dy);
    if (dx > reach || dy > reach) return true;
    return dx * dx + dy * dy > reach * reach;
  }
  // How far a position lies outside a rectangle, east and north (0 inside).
  static void Outside(const yaqt::CRect &r, double east, double north, double &dx, double &dy) {
    dx = std::max(std::max(r.left - east, east - r.right), 0.0);
    dy = std::max(std::max(r.bottom - north, north - r.top), 0.0);
  }
  // Whether a position lies within `distance` of element i's rectangle; true for an element
  // without one (nothing tells how far it is).
  bool Within(int i, const geo_nee &position, double distance) const;

  // The turn from element k's end to element k + 1's start, in (-pi, pi], positive to the
  // right; 0 where they share a tangent (or either has no azimuth). Turn(k) is the same, kept
  // from when the index was made.
  static double JunctionTurn(const std::vector<georoad_HorzItem> &items, int k);
  double Turn(int k) const { return m_turns[static_cast<size_t>(k)]; }

  // The elements for one position, least bound first. `margin` (metres, at least 0) is what an
  // offset may fall short of the distance to the element: the spirals' search tolerance and the
  // rounding of the coordinates.
  class Walk {
  public:
    Walk(const CRoadElementIndex &index, const geo_nee &position, double margin);
    // The least bound of the elements not handed out yet; +infinity when none is left.
    double Remaining();
    // Hands out the element with the least bound; false when none is left.
    bool Next(int &element);

  private:
    struct Entry {
      double bound;
      const void *node; // a quadtree node, or null for the element
      int element;
      bool operator<(const Entry &o) const { return bound > o.bound; } // least bound on top
    };
    void Push(double bound, const void *node, int element);
    Entry Pop();
    // Opens the nodes on top of the heap until an element is on top or the heap is empty.
    void OpenNodes();
    double Bound(int element) const;

    const CRoadElementIndex &m_index;
    double m_east, m_north, m_margin;
    std::vector<Entry> m_heap;
  };

private:
  struct Element {
    yaqt::CRect box;       // holds the element
    double factor = 1;     // a_i; 0: no bound
    bool boxed = false;    // box holds the element
  };
  // An element as the quadtree files it.
  struct Filed {
    int element;
    yaqt::CRect box;
    void MBR(yaqt::CRect &r) const { r = box; }
  };
  using Tree = yaqt::CQuadTree<Filed, 8>;

  uint32_t m_generation;
  std::vector<Element> m_elements;
  std::vector<std::pair<int, int>> m_stretches; // each element's first and last of its stretch
  std::vector<double> m_clearances;             // NaN until worked out
  std::vector<double> m_turns;                  // JunctionTurn of each junction
  std::vector<int> m_apart;         // bounded one by one, or without a bound
  std::unique_ptr<Tree> m_tree;     // the others
  double m_treeFactor = 1;          // the least factor in the tree
};
