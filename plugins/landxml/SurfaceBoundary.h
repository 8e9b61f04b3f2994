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
#include <vector>

#include "imex/CIESurface.h"

enum class BoundaryKind { Outer, Void, Island };

class SurfaceBoundary {
public:
  struct PlanPoint {
    double north = 0, east = 0;
  };

  // The boundary of the outline through the points in order (a last point that repeats the first
  // closes it and is left out). nullopt, with *why, where the points outline no area: fewer than
  // three, on one line, or beyond the finite numbers.
  static std::optional<SurfaceBoundary> Make(BoundaryKind kind, std::vector<PlanPoint> points, std::string *why);

  BoundaryKind Kind() const { return m_kind; }
  // Whether the position lies inside the outline (by the count of its sides crossed on the way
  // east from it: odd inside, even outside).
  bool Contains(double north, double east) const;

private:
  SurfaceBoundary(BoundaryKind kind, std::vector<PlanPoint> points);

  // A position is told inside by the count of sides it crosses on the way east, side by side as
  // in InsideBySides, but only the sides near it are looked at: a grid of rows of northing and
  // columns of easting over the outline files in each cell the sides that may pass through it
  // (their easting over the cell's row, widened by the margin), and the points of the row whose
  // sides' crossings there change with the northing (below). The other sides of the row lie
  // wholly west of the cell (never crossed east of a position in it) or wholly east of it, where
  // a side is crossed exactly where it spans the position's northing: one of its two ends lies
  // at or below it and the other above. Over all such sides that count's parity is that of the
  // ends at or below the northing, a point counted once for each of its sides east of the cell:
  // the ends below the row are a constant of the cell, and those within it are filed with it
  // (only the points with one side east of the cell and the other not; two cancel). So the
  // answer is the count side by side would give, to the same rounding, in a time that depends
  // only on the sides near the position.
  struct Grid {
    size_t rows = 1, columns = 1;
    double rowHeight = 0, columnWidth = 0;
  };
  // The row and column of a northing and an easting (the first or the last beyond the outline).
  size_t Row(const Grid &g, double north) const;
  size_t Column(const Grid &g, double east) const;
  // The columns of the row through which side k may pass (its easting over the row's northing
  // and the margin), *first to *last.
  void SideColumns(const Grid &g, size_t k, size_t row, size_t *first, size_t *last) const;
  // Visits the entries of the cells of the grid and the ends of sides below each row.
  template <class Entry, class Toggle> bool Walk(const Grid &g, Entry &&entry, Toggle &&toggle) const;
  // The entries the grid would file; SIZE_MAX past `most`.
  size_t Count(const Grid &g, size_t most) const;
  // Picks the grid that files the fewest entries and files them.
  void Index();

  BoundaryKind m_kind;
  std::vector<PlanPoint> m_points;
  double m_south = 0, m_north = 0, m_west = 0, m_east = 0; // the outline's extents
  double m_margin = 0; // far beyond the rounding of the positions, far below their spacing
  Grid m_grid;
  std::vector<uint32_t> m_firstEntry; // of each cell in m_entries, and the end
  std::vector<uint32_t> m_entries;    // side k, or point k with kPointEntry set
  std::vector<uint8_t> m_odd;         // per cell: the parity of the ends below its row of the sides east of it
  static constexpr uint32_t kPointEntry = uint32_t{1} << 31;
};

// Leaves out the faces of the surface that its boundaries trim away; returns how many.
size_t TrimAtBoundaries(CIESurface &surface, const std::vector<SurfaceBoundary> &boundaries);
