// Points found by plan position without a TIN's point index: each point is filed in a square
// cell of a grid laid from an origin, in a hash table of the cells that hold points. A search
// within a tolerance no wider than a cell looks at the 3 x 3 cells around the position. Used to
// merge the corners of a TIN built from triangles and to find the points a cut/fill build adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class PlanPointHash {
public:
  // Cells `cell` wide (> 0) from the origin (easting, northing).
  PlanPointHash(double cell, double originE, double originN);

  // Files point `index` at the position. A position that is not finite or lies beyond 1e16
  // cells of the origin is not filed (nothing is found there). Throws std::bad_alloc when
  // memory runs out.
  void Add(uint32_t index, double northing, double easting);
  // Room for `points` points in as many cells, so that filing them grows nothing.
  void Reserve(size_t points);
  // Fetches the table's slot for the position into the cache ahead of a search or filing there.
  void Prefetch(double northing, double easting) const;
  // Exact, and where it finds no point, Add: the point found, or 0xFFFFFFFF when the point was
  // filed (or, like Add, not filed for its position).
  uint32_t AddUnlessExact(uint32_t index, double northing, double easting) { return AddUnless(true, index, northing, easting); }

  // The nearest point within the tolerance (at most a cell; plan distance, a point at exactly
  // the tolerance included); of points equally near, the last one the search meets (it looks
  // at the cells column by column from the west, each from the south, and in a cell from the
  // point filed last). Tolerance 0: Exact. A negative tolerance, or one that is not a number,
  // finds nothing. 0xFFFFFFFF when there is none.
  uint32_t Nearest(double northing, double easting, double tolerance) const;
  // The point filed last at exactly the position; 0xFFFFFFFF when there is none.
  uint32_t Exact(double northing, double easting) const;

private:
  struct Cell {
    int64_t e, n;
    bool operator==(const Cell &o) const { return e == o.e && n == o.n; }
  };
  struct Entry {
    double northing, easting;
    uint32_t index;
    uint32_t next; // the entry filed before it in its cell; kNone: the first
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  bool CellOf(double northing, double easting, Cell &cell) const;
  // Add, and with `exact` first Exact: the point found there, else 0xFFFFFFFF.
  uint32_t AddUnless(bool exact, uint32_t index, double northing, double easting);
  // The slot where the search for the cell starts.
  size_t Home(const Cell &cell) const;
  // The slot of the cell in the table: where it is, or the free slot where it would go.
  size_t Slot(const Cell &cell) const;
  // The last entry filed in the cell; kNone when the cell holds none.
  uint32_t Head(const Cell &cell) const;
  void Rehash(size_t slots);

  // An allocator whose elements made without a value are left as they are: the cell of a free
  // slot is never read, so a new table writes only its heads.
  template <class T> struct LeftAsIs : std::allocator<T> {
    template <class U> struct rebind {
      using other = LeftAsIs<U>;
    };
    LeftAsIs() = default;
    template <class U> LeftAsIs(const LeftAsIs<U> &) {}
    template <class U, class... Args> void construct(U *p, Args &&...args) {
      if constexpr (sizeof...(Args) == 0) ::new (static_cast<void *>(p)) U;
      else ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
  };

  double m_cell, m_originE, m_originN;
  std::vector<Cell, LeftAsIs<Cell>> m_cells; // the cell of each slot of the table (free slots'
                                             // cells unset)
  std::vector<uint32_t> m_heads; // the last entry filed in the slot's cell; kNone: a free slot
  size_t m_used = 0;             // slots in use
  std::vector<Entry> m_entries;
};
