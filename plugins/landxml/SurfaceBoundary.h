// The boundaries that trim a surface of a design (a Surface's SourceData/Boundaries/Boundary
// with edgeTrim="true"): outer boundaries, voids and the islands in them, each a closed outline
// in plan. A face is kept where its centroid lies inside an outer boundary (where the surface has
// one) and in no void, or in a void and in an island as well. Faces are kept or left out whole:
// no face is cut at an outline, so the trimmed surface's edge runs along its own faces' sides,
// within a face of the outline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imex/CIESurface.h"

enum class BoundaryKind { Outer, Void, Island };

class SurfaceBoundary {
public:
  struct PlanPoint {
    double north = 0, east = 0;
  };

  // The most points an outline may have, so that the entries of its index are counted in 32 bits.
  static constexpr size_t kMostPoints = UINT32_MAX / 64;

  // The boundary of the outline through the points in order (a last point that repeats the first
  // closes it and is left out). nullopt, with *why, where the points outline no area (fewer than
  // three, on one line, or beyond the finite numbers) or are more than kMostPoints.
  static std::optional<SurfaceBoundary> Make(BoundaryKind kind, std::vector<PlanPoint> points, std::string *why);

  BoundaryKind Kind() const { return m_kind; }
  // Whether the position lies inside the outline (by the count of its sides crossed on the way
  // east from it: odd inside, even outside).
  bool Contains(double north, double east) const;

private:
  SurfaceBoundary(BoundaryKind kind, std::vector<PlanPoint> points);

  // A position is told inside by the count of sides it crosses on the way east, each side's
  // crossing worked out as if every side were looked at, but only a few sides near the position
  // are, whatever their lengths and directions. The outline's northing is cut into rows (about
  // one for every one or two points), and halves of halves of them form a tree of bands: the
  // whole, its two halves, their halves, down to the rows. A side is told to a row in one of two
  // ways:
  // - Where it spans the row (and the margin beyond it), it is crossed by every position of the
  //   row east of its easting there. Such a side is filed in the fewest bands that make up the
  //   rows it spans, at most two a level, so that a row's sides are those of the bands over it.
  //   A band orders its sides west to east where they lie apart by more than the margin across
  //   the whole band, so that their eastings at any northing of it, rounded as EastingAt rounds
  //   them, rise strictly: a position crosses a tail of them, found by halving. The sides out of
  //   that order (crossing one another, or closer than the margin) are looked at one by one.
  // - Where it has an end in the row, it is filed in the columns of the row through which it
  //   passes (its easting over the row, widened by the margin). Those wholly east of a column's
  //   cell are crossed where they span the position's northing: one of their ends lies at or
  //   below it and the other above, so over all such sides that count's parity is that of the
  //   ends at or below the northing, a point counted once for each of its sides east of the
  //   cell. The ends below the row are a constant of the cell; those within it are filed with
  //   the cell (only the points with one side east of the cell and the other not; two cancel).
  //   Each row has as many columns as keeps its entries within a few for each side it holds.
  // So the answer is the count side by side would give, to the same rounding, in a time that
  // depends on the levels of the tree and the sides near the position.
  // The row of a northing (the first or the last beyond the outline).
  size_t Row(double north) const;
  // The column of an easting among `columns` of the outline's width.
  size_t Column(size_t columns, double east) const;
  // The easting of side k's line at a northing, rounded the same way wherever the crossing of a
  // side is worked out.
  double EastingAt(size_t k, double north) const;
  // Files the sides that span rows in the bands of the tree, and orders each band's.
  void IndexBands(const std::vector<std::pair<uint32_t, uint32_t>> &spans);
  // Files in the cells of the rows the sides with an end there (rowSides: each row's, from
  // rowFirst).
  void IndexRows(const std::vector<uint32_t> &rowFirst, const std::vector<uint32_t> &rowSides);
  void Index();

  BoundaryKind m_kind;
  std::vector<PlanPoint> m_points;
  double m_south = 0, m_north = 0, m_west = 0, m_east = 0; // the outline's extents
  double m_margin = 0; // far beyond the rounding of the positions, far below their spacing
  size_t m_levels = 0; // of the tree below its top band: 1 << m_levels rows
  double m_rowHeight = 0;
  // Band b (1 the whole, 2 b and 2 b + 1 its halves, rows + r row r): its ordered sides from
  // m_bandFirst[b], those out of order from m_bandLoose[b], to m_bandFirst[b + 1].
  std::vector<uint32_t> m_bandFirst, m_bandLoose, m_bandSides;
  std::vector<uint32_t> m_rowFirstCell; // of each row, and the end: its columns are the difference
  std::vector<uint32_t> m_firstEntry;   // of each cell in m_entries, and the end
  std::vector<uint32_t> m_entries;      // side k, or point k with kPointEntry set
  std::vector<uint8_t> m_odd;           // per cell: the parity of the ends below its row of the sides east of it
  static constexpr uint32_t kPointEntry = uint32_t{1} << 31;
};

// Leaves out the faces of the surface that its boundaries trim away; returns how many.
size_t TrimAtBoundaries(CIESurface &surface, const std::vector<SurfaceBoundary> &boundaries);
