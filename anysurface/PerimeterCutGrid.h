// A grid of cells over a rectangle, each cell listing the items filed in it: where the ground's cut
// to a perimeter (anysurface/PerimeterCutter.h) looks for the perimeter's sides and corners near a
// position, a segment or a box.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/GeoTypes.h"

namespace perimetercut {

class CellGrid {
public:
  // About `cells` cells over lo .. hi, about square.
  void Lay(const geo_nee &lo, const geo_nee &hi, uint64_t cells) {
    m_lo = lo;
    const double w = hi.easting - lo.easting, h = hi.northing - lo.northing;
    cells = std::clamp<uint64_t>(cells, 1, uint64_t{1} << 22);
    uint64_t cols = 1, rows = 1;
    if (w > 0 && h > 0) {
      const double c = std::sqrt(static_cast<double>(cells) * w / h);
      cols = static_cast<uint64_t>(std::clamp(std::llround(c), 1ll, static_cast<long long>(cells)));
      rows = std::max<uint64_t>(1, cells / cols);
    } else if (w > 0) {
      cols = cells;
    } else if (h > 0) {
      rows = cells;
    }
    m_cols = static_cast<uint32_t>(cols);
    m_rows = static_cast<uint32_t>(rows);
    m_scaleE = w > 0 ? m_cols / w : 0;
    m_scaleN = h > 0 ? m_rows / h : 0;
  }

  uint32_t Cells() const { return m_cols * m_rows; }
  uint32_t Columns() const { return m_cols; }
  uint32_t ColumnOf(double e) const { return Clamp((e - m_lo.easting) * m_scaleE, m_cols); }
  uint32_t RowOf(double n) const { return Clamp((n - m_lo.northing) * m_scaleN, m_rows); }

  // Calls cell(c) once for each cell that the segment a b, widened by m, reaches.
  template <typename Cell> void ForCellsOfSegment(const geo_nee &a, const geo_nee &b, double m, Cell &&cell) const {
    const double nmin = std::min(a.northing, b.northing), nmax = std::max(a.northing, b.northing);
    const double dN = b.northing - a.northing;
    const auto eastingAt = [&](double n) {
      return a.easting + std::clamp((n - a.northing) / dN, 0.0, 1.0) * (b.easting - a.easting);
    };
    for (uint32_t r = RowOf(nmin - m), r1 = RowOf(nmax + m); r <= r1; ++r) {
      double e0 = std::min(a.easting, b.easting), e1 = std::max(a.easting, b.easting);
      if (m_rows > 1 && dN != 0) {
        const double lo = r == 0 ? -HUGE_VAL : m_lo.northing + r / m_scaleN;
        const double hi = r + 1 == m_rows ? HUGE_VAL : m_lo.northing + (r + 1) / m_scaleN;
        // (The band widened by the margin too: on a side that runs nearly along a row a rounding
        // of the band's northing is a long way in easting.)
        const double y0 = std::max(nmin, lo - m), y1 = std::min(nmax, hi + m);
        if (y0 <= y1) {
          e0 = eastingAt(y0);
          e1 = eastingAt(y1);
          if (e0 > e1) std::swap(e0, e1);
        } else {
          e0 = e1 = eastingAt(y0 > nmax ? nmax : nmin);
        }
      }
      for (uint32_t c = ColumnOf(e0 - m), c1 = ColumnOf(e1 + m); c <= c1; ++c) cell(r * m_cols + c);
    }
  }
  template <typename Cell> void ForCellsOfBox(const geo_nee &lo, const geo_nee &hi, Cell &&cell) const {
    for (uint32_t r = RowOf(lo.northing), r1 = RowOf(hi.northing); r <= r1; ++r)
      for (uint32_t c = ColumnOf(lo.easting), c1 = ColumnOf(hi.easting); c <= c1; ++c) cell(r * m_cols + c);
  }

  // Files items 0 .. n - 1: cellsOf(i, cell) calls cell(c) for each cell item i goes in. False,
  // with nothing filed, where that would make more than `most` entries.
  template <typename CellsOf> bool File(uint32_t n, uint64_t most, CellsOf &&cellsOf) {
    m_start.assign(size_t{Cells()} + 1, 0);
    uint64_t entries = 0;
    for (uint32_t i = 0; i < n; ++i)
      cellsOf(i, [&](uint32_t c) {
        ++m_start[c + 1];
        ++entries;
      });
    if (entries > most) return false;
    for (uint32_t c = 0; c < Cells(); ++c) m_start[c + 1] += m_start[c];
    m_items.resize(entries);
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (uint32_t i = 0; i < n; ++i) cellsOf(i, [&](uint32_t c) { m_items[fill[c]++] = i; });
    return true;
  }
  const uint32_t *Begin(uint32_t c) const { return m_items.data() + m_start[c]; }
  const uint32_t *End(uint32_t c) const { return m_items.data() + m_start[c + 1]; }

private:
  static uint32_t Clamp(double x, uint32_t count) {
    const double f = std::floor(x);
    return !(f > 0) ? 0 : f >= count - 1 ? count - 1 : static_cast<uint32_t>(f);
  }

  geo_nee m_lo{};
  uint32_t m_cols = 1, m_rows = 1;
  double m_scaleE = 0, m_scaleN = 0;
  std::vector<uint32_t> m_start{0, 0}, m_items;
};

} // namespace perimetercut
