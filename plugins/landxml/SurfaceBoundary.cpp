#include "SurfaceBoundary.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The most entries of sides and points in the cells of the grid a side, on average.
constexpr size_t kEntriesPerSide = 16;
// The most points an outline may have, so that its entries are counted in 32 bits and a point's
// number leaves the entries' top bit free.
constexpr size_t kMostPoints = UINT32_MAX / (2 * kEntriesPerSide);
// The most cells of the grid.
constexpr size_t kMostCells = size_t{1} << 24;
// Twice the area an outline must enclose, relative to the square of its extent: below it the
// points lie on one line within the rounding of their coordinates.
constexpr double kLeastRelativeArea = 1e-12;
// The margin by which a side is filed in the cells near it, relative to the size of the
// coordinates: far beyond their rounding.
constexpr double kMarginPerSize = 1e-9;

} // namespace

std::optional<SurfaceBoundary> SurfaceBoundary::Make(BoundaryKind kind, std::vector<PlanPoint> points, std::string *why) {
  if (points.size() >= 2 && points.front().north == points.back().north && points.front().east == points.back().east)
    points.pop_back();
  if (points.size() < 3) {
    *why = "it has fewer than three points";
    return std::nullopt;
  }
  if (points.size() > kMostPoints) {
    *why = "it has too many points";
    return std::nullopt;
  }
  if (!std::all_of(points.begin(), points.end(),
                   [](const PlanPoint &p) { return std::isfinite(p.north) && std::isfinite(p.east); })) {
    *why = "a point of it is not finite";
    return std::nullopt;
  }
  // Twice the enclosed area, about the first point (which keeps the products small).
  const PlanPoint origin = points.front();
  double area = 0, extent = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    const PlanPoint &a = points[k], &b = points[(k + 1) % points.size()];
    area += (a.east - origin.east) * (b.north - origin.north) - (b.east - origin.east) * (a.north - origin.north);
    extent = std::max({extent, std::fabs(a.north - origin.north), std::fabs(a.east - origin.east)});
  }
  if (!(std::fabs(area) > kLeastRelativeArea * extent * extent)) {
    *why = "it encloses no area";
    return std::nullopt;
  }
  return SurfaceBoundary(kind, std::move(points));
}

SurfaceBoundary::SurfaceBoundary(BoundaryKind kind, std::vector<PlanPoint> points)
    : m_kind(kind), m_points(std::move(points)) {
  m_south = m_north = m_points.front().north;
  m_west = m_east = m_points.front().east;
  for (const PlanPoint &p : m_points) {
    m_south = std::min(m_south, p.north), m_north = std::max(m_north, p.north);
    m_west = std::min(m_west, p.east), m_east = std::max(m_east, p.east);
  }
  const double size = std::max({std::fabs(m_south), std::fabs(m_north), std::fabs(m_west), std::fabs(m_east)}) +
                      std::max(m_north - m_south, m_east - m_west);
  m_margin = kMarginPerSize * size;
  Index();
}

size_t SurfaceBoundary::Row(const Grid &g, double north) const {
  const double at = (north - m_south) / g.rowHeight;
  if (!(at > 0)) return 0;
  if (at >= static_cast<double>(g.rows - 1)) return g.rows - 1;
  return static_cast<size_t>(at);
}

size_t SurfaceBoundary::Column(const Grid &g, double east) const {
  const double at = (east - m_west) / g.columnWidth;
  if (!(at > 0)) return 0;
  if (at >= static_cast<double>(g.columns - 1)) return g.columns - 1;
  return static_cast<size_t>(at);
}

void SurfaceBoundary::SideColumns(const Grid &g, size_t k, size_t row, size_t *first, size_t *last) const {
  const PlanPoint &a = m_points[k], &b = m_points[k + 1 == m_points.size() ? 0 : k + 1];
  // The side's easting where its northing lies within the row's, widened by the margin.
  const double low = m_south + static_cast<double>(row) * g.rowHeight - m_margin,
               high = m_south + static_cast<double>(row + 1) * g.rowHeight + m_margin;
  double from = a.east, to = b.east;
  if (a.north != b.north) {
    const auto at = [&](double north) {
      const double t = std::clamp((north - a.north) / (b.north - a.north), 0.0, 1.0);
      return a.east + t * (b.east - a.east);
    };
    from = at(std::max(low, std::min(a.north, b.north)));
    to = at(std::min(high, std::max(a.north, b.north)));
  }
  *first = Column(g, std::min(from, to) - m_margin);
  *last = Column(g, std::max(from, to) + m_margin);
}

// Visits each entry of the grid, entry(cell, value) (false: give up), and each end of a side
// below a row, toggle(row, column): the cells of the row west of that column count it.
template <class Entry, class Toggle>
bool SurfaceBoundary::Walk(const Grid &g, Entry &&entry, Toggle &&toggle) const {
  const size_t n = m_points.size();
  for (size_t k = 0; k < n; ++k) {
    const PlanPoint &a = m_points[k], &b = m_points[k + 1 == n ? 0 : k + 1];
    const size_t before = k == 0 ? n - 1 : k - 1;
    const size_t first = Row(g, std::min(a.north, b.north) - m_margin),
                 last = Row(g, std::max(a.north, b.north) + m_margin);
    for (size_t row = first; row <= last; ++row) {
      size_t west = 0, east = 0;
      SideColumns(g, k, row, &west, &east);
      const size_t base = row * g.columns;
      for (size_t c = west; c <= east; ++c)
        if (!entry(base + c, static_cast<uint32_t>(k))) return false;
      for (const PlanPoint *end : {&a, &b})
        if (Row(g, end->north + m_margin) < row) toggle(row, west);
      // The side's start within the row, where its two sides lie east of different cells.
      if (Row(g, a.north - m_margin) <= row && row <= Row(g, a.north + m_margin)) {
        size_t otherWest = 0, otherEast = 0;
        SideColumns(g, before, row, &otherWest, &otherEast);
        for (size_t c = std::min(west, otherWest); c < std::max(west, otherWest); ++c)
          if (!entry(base + c, static_cast<uint32_t>(k) | kPointEntry)) return false;
      }
    }
  }
  return true;
}

size_t SurfaceBoundary::Count(const Grid &g, size_t most) const {
  size_t entries = 0;
  const bool whole = Walk(g, [&](size_t, uint32_t) { return ++entries <= most; }, [](size_t, size_t) {});
  return whole ? entries : SIZE_MAX;
}

void SurfaceBoundary::Index() {
  const size_t n = m_points.size(), most = kEntriesPerSide * n;
  // Grids of about two cells a point, of every shape from one row to one column, by the cells
  // their sides' boxes span (a side crosses about as many cells as its box spans rows and
  // columns), tried from the fewest until one files few enough entries; fewer cells where none
  // does. One cell files each side once.
  Grid best;
  best.rowHeight = m_north - m_south;
  best.columnWidth = m_east - m_west;
  bool found = false;
  for (size_t cells = std::min<size_t>(2 * n, kMostCells); !found && cells > 1; cells /= 4) {
    std::vector<std::pair<double, Grid>> shapes;
    for (size_t rows = 1; rows <= cells; rows *= 2) {
      Grid g;
      g.rows = rows;
      g.columns = std::max<size_t>(1, cells / rows);
      g.rowHeight = (m_north - m_south) / static_cast<double>(g.rows);
      g.columnWidth = (m_east - m_west) / static_cast<double>(g.columns);
      double spanned = 0;
      for (size_t k = 0; k < n; ++k) {
        const PlanPoint &a = m_points[k], &b = m_points[k + 1 == n ? 0 : k + 1];
        spanned += static_cast<double>(Row(g, std::max(a.north, b.north)) - Row(g, std::min(a.north, b.north)) +
                                       Column(g, std::max(a.east, b.east)) - Column(g, std::min(a.east, b.east)) + 1);
      }
      shapes.emplace_back(spanned, g);
    }
    std::stable_sort(shapes.begin(), shapes.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (const auto &[spanned, g] : shapes)
      if (Count(g, most) != SIZE_MAX) {
        best = g;
        found = true;
        break;
      }
  }
  m_grid = best;
  // The entries by cell, in two passes: the count of each cell (and the ends below each row),
  // then the entries.
  const size_t cells = m_grid.rows * m_grid.columns;
  m_firstEntry.assign(cells + 1, 0);
  std::vector<uint8_t> toggles(m_grid.rows * (m_grid.columns + 1), 0);
  Walk(m_grid, [&](size_t cell, uint32_t) { return ++m_firstEntry[cell + 1], true; },
       [&](size_t row, size_t column) { toggles[row * (m_grid.columns + 1) + column] ^= 1; });
  for (size_t c = 0; c < cells; ++c) m_firstEntry[c + 1] += m_firstEntry[c];
  m_entries.resize(m_firstEntry[cells]);
  std::vector<uint32_t> next(m_firstEntry.begin(), m_firstEntry.end() - 1);
  Walk(m_grid, [&](size_t cell, uint32_t value) { return m_entries[next[cell]++] = value, true; },
       [](size_t, size_t) {});
  // A cell counts the ends toggled at the columns east of it.
  m_odd.assign(cells, 0);
  for (size_t row = 0; row < m_grid.rows; ++row) {
    uint8_t odd = toggles[row * (m_grid.columns + 1) + m_grid.columns];
    for (size_t c = m_grid.columns; c-- > 0;) {
      m_odd[row * m_grid.columns + c] = odd;
      odd ^= toggles[row * (m_grid.columns + 1) + c];
    }
  }
}

bool SurfaceBoundary::Contains(double north, double east) const {
  if (!(north >= m_south && north <= m_north && east >= m_west && east <= m_east)) return false;
  const size_t n = m_points.size(), cell = Row(m_grid, north) * m_grid.columns + Column(m_grid, east);
  bool inside = m_odd[cell] != 0;
  for (uint32_t k = m_firstEntry[cell]; k < m_firstEntry[cell + 1]; ++k) {
    const uint32_t entry = m_entries[k];
    if (entry & kPointEntry) {
      // A point of the row at or below the northing, an end of a side east of the cell.
      if (!(m_points[entry & ~kPointEntry].north > north)) inside = !inside;
      continue;
    }
    const PlanPoint &a = m_points[entry], &b = m_points[entry + 1 == n ? 0 : entry + 1];
    if ((a.north > north) == (b.north > north)) continue;
    const double crossing = a.east + (north - a.north) / (b.north - a.north) * (b.east - a.east);
    if (east < crossing) inside = !inside;
  }
  return inside;
}

size_t TrimAtBoundaries(CIESurface &surface, const std::vector<SurfaceBoundary> &boundaries) {
  if (boundaries.empty()) return 0;
  const bool outer = std::any_of(boundaries.begin(), boundaries.end(),
                                 [](const SurfaceBoundary &b) { return b.Kind() == BoundaryKind::Outer; });
  return surface.KeepTriangles([&](const CIETriangle &t) {
    double north = 0, east = 0;
    for (uint32_t c : t.corner) {
      const CIEPosition3D *p = surface.GetPositionAt(static_cast<int>(c));
      north += p->north / 3;
      east += p->east / 3;
    }
    bool inOuter = !outer, inVoid = false, inIsland = false;
    for (const SurfaceBoundary &b : boundaries) {
      bool &in = b.Kind() == BoundaryKind::Outer ? inOuter : b.Kind() == BoundaryKind::Void ? inVoid : inIsland;
      if (!in && b.Contains(north, east)) in = true;
    }
    return inOuter && (!inVoid || inIsland);
  });
}
