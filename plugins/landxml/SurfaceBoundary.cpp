#include "SurfaceBoundary.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The most entries of sides and points in the cells of a row, on average for each side it holds.
constexpr size_t kEntriesPerRowSide = 4;
// Twice the area an outline must enclose, relative to the square of its extent: below it the
// points lie on one line within the rounding of their coordinates.
constexpr double kLeastRelativeArea = 1e-12;
// The margin by which a side is filed in the rows and cells near it, and by which the sides of a
// band lie apart in its order, relative to the size of the coordinates: far beyond their rounding.
constexpr double kMarginPerSize = 1e-9;

// Rows of a band of the tree `levels` deep: band b covers rows first to last.
void BandRows(size_t levels, size_t b, size_t *first, size_t *last) {
  size_t depth = 0;
  while ((b >> (depth + 1)) != 0) ++depth;
  const size_t shift = levels - depth;
  *first = (b - (size_t{1} << depth)) << shift;
  *last = *first + (size_t{1} << shift) - 1;
}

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

size_t SurfaceBoundary::Row(double north) const {
  const double at = (north - m_south) / m_rowHeight, last = static_cast<double>((size_t{1} << m_levels) - 1);
  if (!(at > 0)) return 0;
  if (at >= last) return static_cast<size_t>(last);
  return static_cast<size_t>(at);
}

size_t SurfaceBoundary::Column(size_t columns, double east) const {
  const double at = (east - m_west) / ((m_east - m_west) / static_cast<double>(columns));
  if (!(at > 0)) return 0;
  if (at >= static_cast<double>(columns - 1)) return columns - 1;
  return static_cast<size_t>(at);
}

double SurfaceBoundary::EastingAt(size_t k, double north) const {
  const PlanPoint &a = m_points[k], &b = m_points[k + 1 == m_points.size() ? 0 : k + 1];
  return a.east + (north - a.north) / (b.north - a.north) * (b.east - a.east);
}

void SurfaceBoundary::Index() {
  const size_t n = m_points.size();
  // About a row for every one or two points, fewer where the rows would come within a few margins
  // (so that a margin reaches into no more than the next row).
  m_levels = 0;
  while ((size_t{2} << m_levels) <= n && (m_north - m_south) / static_cast<double>(size_t{2} << m_levels) >= 4 * m_margin)
    ++m_levels;
  const size_t rows = size_t{1} << m_levels;
  m_rowHeight = (m_north - m_south) / static_cast<double>(rows);
  // Each side's rows: those it spans (to the bands) and those where it ends (to the cells).
  std::vector<std::pair<uint32_t, uint32_t>> spans(n, {1, 0}); // first and last row spanned
  std::vector<uint32_t> rowFirst(rows + 1, 0);
  const auto visitEnds = [&](auto &&visit) {
    for (size_t k = 0; k < n; ++k) {
      const PlanPoint &a = m_points[k], &b = m_points[k + 1 == n ? 0 : k + 1];
      const double low = std::min(a.north, b.north), high = std::max(a.north, b.north);
      const size_t first = Row(low - m_margin), lowEnd = Row(low + m_margin), highEnd = Row(high - m_margin),
                   last = Row(high + m_margin);
      if (lowEnd + 1 < highEnd) {
        spans[k] = {static_cast<uint32_t>(lowEnd + 1), static_cast<uint32_t>(highEnd - 1)};
        for (size_t row = first; row <= lowEnd; ++row) visit(row, k);
        for (size_t row = highEnd; row <= last; ++row) visit(row, k);
      } else {
        for (size_t row = first; row <= last; ++row) visit(row, k);
      }
    }
  };
  visitEnds([&](size_t row, size_t) { ++rowFirst[row + 1]; });
  for (size_t row = 0; row < rows; ++row) rowFirst[row + 1] += rowFirst[row];
  std::vector<uint32_t> rowSides(rowFirst[rows]), next(rowFirst.begin(), rowFirst.end() - 1);
  visitEnds([&](size_t row, size_t k) { rowSides[next[row]++] = static_cast<uint32_t>(k); });
  IndexBands(spans);
  IndexRows(rowFirst, rowSides);
}

void SurfaceBoundary::IndexBands(const std::vector<std::pair<uint32_t, uint32_t>> &spans) {
  const size_t rows = size_t{1} << m_levels, bands = 2 * rows;
  // The sides that span rows, west to east where their lines cross the outline's middle: the
  // order of each band where the sides run alike (as the teeth of a comb), filed in it as it comes.
  std::vector<std::pair<double, uint32_t>> byEasting;
  const double middle = (m_south + m_north) / 2;
  for (size_t k = 0; k < spans.size(); ++k)
    if (spans[k].first <= spans[k].second) byEasting.emplace_back(EastingAt(k, middle), static_cast<uint32_t>(k));
  std::sort(byEasting.begin(), byEasting.end());
  // The fewest bands that make up rows first to last: at most two a level.
  const auto visitBands = [&](auto &&visit) {
    for (const auto &[easting, k] : byEasting)
      for (size_t low = spans[k].first + rows, high = spans[k].second + rows + 1; low < high; low /= 2, high /= 2) {
        if (low & 1) visit(low++, k);
        if (high & 1) visit(--high, k);
      }
  };
  m_bandFirst.assign(bands + 1, 0);
  visitBands([&](size_t b, uint32_t) { ++m_bandFirst[b + 1]; });
  for (size_t b = 0; b < bands; ++b) m_bandFirst[b + 1] += m_bandFirst[b];
  m_bandSides.resize(m_bandFirst[bands]);
  std::vector<uint32_t> next(m_bandFirst.begin(), m_bandFirst.end() - 1);
  visitBands([&](size_t b, uint32_t k) { m_bandSides[next[b]++] = k; });
  // Each band keeps the order of those sides that lie east of the last one kept by the margin at
  // both its edges (and so all across it, the sides being straight); the others are out of order.
  // Where that leaves sides out, the band's sides are ordered by their eastings at its middle and
  // taken again.
  m_bandLoose.assign(bands, 0);
  struct Side {
    double south, north; // eastings at the band's edges, widened by the margin
    uint32_t k;
  };
  std::vector<Side> sides;
  std::vector<uint32_t> loose;
  for (size_t b = 1; b < bands; ++b) {
    const uint32_t begin = m_bandFirst[b], end = m_bandFirst[b + 1];
    size_t first = 0, last = 0;
    BandRows(m_levels, b, &first, &last);
    const double south = m_south + static_cast<double>(first) * m_rowHeight - m_margin,
                 north = m_south + static_cast<double>(last + 1) * m_rowHeight + m_margin;
    sides.clear();
    for (uint32_t i = begin; i < end; ++i)
      sides.push_back({EastingAt(m_bandSides[i], south), EastingAt(m_bandSides[i], north), m_bandSides[i]});
    const auto order = [&] {
      loose.clear();
      uint32_t kept = begin;
      const Side *before = nullptr;
      for (const Side &side : sides) {
        if (before && !(side.south - before->south >= m_margin && side.north - before->north >= m_margin)) {
          loose.push_back(side.k);
          continue;
        }
        m_bandSides[kept++] = side.k;
        before = &side;
      }
      m_bandLoose[b] = kept;
      std::copy(loose.begin(), loose.end(), m_bandSides.begin() + kept);
    };
    order();
    if (!loose.empty()) {
      std::sort(sides.begin(), sides.end(),
                [](const Side &x, const Side &y) { return x.south + x.north < y.south + y.north; });
      order();
    }
  }
}

void SurfaceBoundary::IndexRows(const std::vector<uint32_t> &rowFirst, const std::vector<uint32_t> &rowSides) {
  const size_t n = m_points.size(), rows = size_t{1} << m_levels;
  // Per side of the row at hand: the easting it spans there (widened by the margin).
  std::vector<double> west(n), east(n);
  std::vector<double> below; // the sides' westmost eastings whose ends below the row count once
  struct Point {
    double one, other; // of its sides' westmost eastings: the cells between count it
    uint32_t k;
  };
  std::vector<Point> points;
  std::vector<uint32_t> counts;
  std::vector<uint8_t> toggles;
  m_rowFirstCell.assign(rows + 1, 0);
  m_firstEntry.assign(1, 0);
  m_entries.clear();
  m_odd.clear();
  for (size_t row = 0; row < rows; ++row) {
    const uint32_t *sides = rowSides.data() + rowFirst[row];
    const size_t count = rowFirst[row + 1] - rowFirst[row];
    const double low = m_south + static_cast<double>(row) * m_rowHeight - m_margin,
                 high = m_south + static_cast<double>(row + 1) * m_rowHeight + m_margin;
    below.clear();
    points.clear();
    for (size_t i = 0; i < count; ++i) {
      const size_t k = sides[i];
      const PlanPoint &a = m_points[k], &b = m_points[k + 1 == n ? 0 : k + 1];
      // The side's easting where its northing lies within the row's, widened by the margin.
      double from = a.east, to = b.east;
      if (a.north != b.north) {
        const auto at = [&](double north) {
          const double t = std::clamp((north - a.north) / (b.north - a.north), 0.0, 1.0);
          return a.east + t * (b.east - a.east);
        };
        from = at(std::max(low, std::min(a.north, b.north)));
        to = at(std::min(high, std::max(a.north, b.north)));
      }
      west[k] = std::min(from, to) - m_margin;
      east[k] = std::max(from, to) + m_margin;
      for (const PlanPoint *end : {&a, &b})
        if (Row(end->north + m_margin) < row) below.push_back(west[k]);
    }
    // The sides' starts within the row (whose side before ends there too, and so is of the row).
    for (size_t i = 0; i < count; ++i) {
      const size_t k = sides[i], before = k == 0 ? n - 1 : k - 1;
      const double north = m_points[k].north;
      if (Row(north - m_margin) <= row && row <= Row(north + m_margin))
        points.push_back({west[k], west[before], static_cast<uint32_t>(k)});
    }
    // As many columns as keep the row's entries within a few a side, up to two a side.
    const auto entries = [&](size_t columns) {
      size_t total = 0;
      for (size_t i = 0; i < count; ++i) total += Column(columns, east[sides[i]]) - Column(columns, west[sides[i]]) + 1;
      for (const Point &p : points) {
        const size_t one = Column(columns, p.one), other = Column(columns, p.other);
        total += one > other ? one - other : other - one;
      }
      return total;
    };
    size_t columns = 1;
    while (columns < 2 * count && entries(2 * columns) <= kEntriesPerRowSide * count) columns *= 2;
    // The entries by cell, in two passes: the count of each cell, then the entries.
    const size_t cell = m_rowFirstCell[row], filed = m_entries.size();
    m_rowFirstCell[row + 1] = static_cast<uint32_t>(cell + columns);
    m_firstEntry.resize(cell + columns + 1, 0);
    const auto visit = [&](auto &&entry) {
      for (size_t i = 0; i < count; ++i) {
        const size_t k = sides[i];
        for (size_t c = Column(columns, west[k]), last = Column(columns, east[k]); c <= last; ++c)
          entry(c, static_cast<uint32_t>(k));
      }
      for (const Point &p : points) {
        const size_t one = Column(columns, p.one), other = Column(columns, p.other);
        for (size_t c = std::min(one, other); c < std::max(one, other); ++c) entry(c, p.k | kPointEntry);
      }
    };
    counts.assign(columns + 1, 0);
    visit([&](size_t c, uint32_t) { ++counts[c + 1]; });
    for (size_t c = 0; c < columns; ++c) {
      counts[c + 1] += counts[c];
      m_firstEntry[cell + c + 1] = static_cast<uint32_t>(filed + counts[c + 1]);
    }
    m_entries.resize(filed + counts[columns]);
    visit([&](size_t c, uint32_t value) { m_entries[filed + counts[c]++] = value; });
    // A cell counts the ends below the row of the sides wholly east of it.
    toggles.assign(columns, 0);
    for (const double w : below) toggles[Column(columns, w)] ^= 1;
    m_odd.resize(cell + columns);
    uint8_t odd = 0;
    for (size_t c = columns; c-- > 0;) {
      m_odd[cell + c] = odd;
      odd ^= toggles[c];
    }
  }
}

bool SurfaceBoundary::Contains(double north, double east) const {
  if (!(north >= m_south && north <= m_north && east >= m_west && east <= m_east)) return false;
  const size_t n = m_points.size(), row = Row(north), rows = size_t{1} << m_levels;
  bool inside = false;
  // The sides that span the row, band by band from the whole down to the row.
  for (size_t level = m_levels + 1; level-- > 0;) {
    const size_t b = (rows + row) >> level;
    uint32_t low = m_bandFirst[b], high = m_bandLoose[b];
    const uint32_t ordered = high;
    while (low < high) { // the first side east of the position
      const uint32_t middle = low + (high - low) / 2;
      if (east < EastingAt(m_bandSides[middle], north))
        high = middle;
      else
        low = middle + 1;
    }
    if ((ordered - low) & 1) inside = !inside;
    for (uint32_t i = ordered; i < m_bandFirst[b + 1]; ++i)
      if (east < EastingAt(m_bandSides[i], north)) inside = !inside;
  }
  // The sides that end in the row, in the position's cell.
  const size_t cell = m_rowFirstCell[row] + Column(m_rowFirstCell[row + 1] - m_rowFirstCell[row], east);
  if (m_odd[cell]) inside = !inside;
  for (uint32_t k = m_firstEntry[cell]; k < m_firstEntry[cell + 1]; ++k) {
    const uint32_t entry = m_entries[k];
    if (entry & kPointEntry) {
      // A point of the row at or below the northing, an end of a side east of the cell.
      if (!(m_points[entry & ~kPointEntry].north > north)) inside = !inside;
      continue;
    }
    const PlanPoint &a = m_points[entry], &b = m_points[entry + 1 == n ? 0 : entry + 1];
    if ((a.north > north) == (b.north > north)) continue;
    if (east < EastingAt(entry, north)) inside = !inside;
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
