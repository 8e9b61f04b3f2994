// A grid of square cells in which segments are filed, each in every cell within a distance of it,
// for the questions which segments lie near a point or near another segment (the constraint
// segments of a mesh generator run, surfaces/MeshConstraints.h; the sides of a ring that a seed
// must keep clear of, surfaces/SurfaceRings.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace segmentcells {

inline constexpr uint32_t kNone = 0xFFFFFFFFu;
inline constexpr size_t kNoCell = static_cast<size_t>(-1);

struct Vec {
  double x, y;
};
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
inline double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// Whether p lies closer than r to the segment a-b (to the point a where b is a). Squares of
// plan distances, far cheaper than the distances; a square that overflows (a distance beyond
// 1e154) is not closer than any separation.
inline bool Within(Vec p, Vec a, Vec b, double r) {
  const Vec d = b - a, w = p - a;
  const double dd = Dot(d, d);
  const double t = dd > 0 ? std::clamp(Dot(w, d) / dd, 0.0, 1.0) : 0.0;
  const double x = w.x - t * d.x, y = w.y - t * d.y;
  return x * x + y * y < r * r;
}
// Whether p lies closer than r to q.
inline bool Within(Vec p, Vec q, double r) {
  const Vec w = p - q;
  return Dot(w, w) < r * r;
}

// A grid of square cells over a rectangle, in blocks of 8 x 8 cells. Only a block that an
// item reaches has its cells' lists, so that a corridor running across a wide rectangle costs
// the cells along it, not the rectangle's. Built at once from all items: a count of each
// cell's items, then the lists in one pool, each cell's items together.
class Cells {
public:
  static constexpr size_t kSide = 8, kBlock = kSide * kSide;

  // Cells `cell` wide, wider while there would be more than about `blocks` blocks.
  Cells(double minX, double minY, double maxX, double maxY, double cell, size_t blocks) : m_x0(minX), m_y0(minY) {
    // A spread beyond the largest double (coordinates near its ends) is taken as that, so that the
    // cell counts stay finite.
    constexpr double kFar = std::numeric_limits<double>::max();
    const double w = std::clamp(maxX - minX, 0.0, kFar), h = std::clamp(maxY - minY, 0.0, kFar);
    const double cap = static_cast<double>(blocks);
    const double side = static_cast<double>(kSide);
    m_cell = cell > 0 && std::isfinite(cell) ? cell : std::max(w, h) / side;
    if (!(m_cell > 0) || !std::isfinite(m_cell)) m_cell = 1.0;
    while ((std::floor(w / (side * m_cell)) + 1) * (std::floor(h / (side * m_cell)) + 1) > cap) m_cell *= 1.5;
    m_nx = static_cast<size_t>(std::floor(w / m_cell)) + 1;
    m_ny = static_cast<size_t>(std::floor(h / m_cell)) + 1;
    m_bx = (m_nx + kSide - 1) / kSide;
    m_blocks.assign(m_bx * ((m_ny + kSide - 1) / kSide), kNone);
  }

  // Files items 0 .. count - 1: reach(item, file) calls file(a, b, r) for the band within r of
  // each segment a-b the item covers.
  template <class Reach> void Build(size_t count, Reach reach) {
    // The blocks the items reach, numbered in order.
    uint32_t blocks = 0;
    for (size_t item = 0; item < count; ++item)
      reach(item, [&](Vec a, Vec b, double r) {
        Cover(a, b, r, [&](size_t col, size_t row) {
          uint32_t &block = m_blocks[(row / kSide) * m_bx + col / kSide];
          if (block == kNone) block = blocks++;
        });
      });
    // The count of each cell's items; then, counted on, where each cell's list ends.
    std::vector<uint32_t> &first = m_first;
    first.assign(size_t{blocks} * kBlock + 1, 0);
    for (size_t item = 0; item < count; ++item)
      reach(item, [&](Vec a, Vec b, double r) {
        Cover(a, b, r, [&](size_t col, size_t row) { ++first[Local(m_blocks[(row / kSide) * m_bx + col / kSide], col, row)]; });
      });
    for (size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
    m_items.resize(first.back());
    // Each item at the end of its cell's list, from the last item back: the lists keep the
    // items' order, and each cell's entry moves down to where its list starts.
    for (size_t item = count; item-- > 0;)
      reach(item, [&](Vec a, Vec b, double r) {
        Cover(a, b, r, [&](size_t col, size_t row) {
          m_items[--first[Local(m_blocks[(row / kSide) * m_bx + col / kSide], col, row)]] = static_cast<uint32_t>(item);
        });
      });
  }

  size_t Count() const { return m_first.empty() ? 0 : m_first.size() - 1; }

  // The cell at p; kNoCell where no item reaches its block.
  size_t CellOf(Vec p) const { return At(Column(p.x), Row(p.y)); }

  // Calls visit(cell) once for every cell within r of the segment a-b that an item reaches,
  // until visit answers false; false then.
  template <class Visit> bool Band(Vec a, Vec b, double r, Visit visit) const {
    bool go = true;
    Cover(a, b, r, [&](size_t col, size_t row) {
      const size_t cell = At(col, row);
      go = cell == kNoCell || visit(cell);
      return go;
    });
    return go;
  }

  // Calls visit(item) for every item of the cell until it answers false; false then.
  template <class Visit> bool Items(size_t cell, Visit visit) const {
    for (uint32_t k = m_first[cell], end = m_first[cell + 1]; k < end; ++k)
      if (!visit(m_items[k])) return false;
    return true;
  }

private:
  static size_t Clamp(double v, size_t n) {
    if (!(v > 0)) return 0;
    return v >= static_cast<double>(n - 1) ? n - 1 : static_cast<size_t>(v);
  }
  size_t Column(double x) const { return Clamp((x - m_x0) / m_cell, m_nx); }
  size_t Row(double y) const { return Clamp((y - m_y0) / m_cell, m_ny); }
  static size_t Local(uint32_t block, size_t col, size_t row) {
    return size_t{block} * kBlock + (row % kSide) * kSide + col % kSide;
  }
  size_t At(size_t col, size_t row) const {
    const uint32_t block = m_blocks[(row / kSide) * m_bx + col / kSide];
    return block == kNone ? kNoCell : Local(block, col, row);
  }

  // Calls cover(col, row) once for every cell within r of the segment a-b; a cover that
  // answers a bool stops the walk by answering false.
  template <class Visit> void Cover(Vec a, Vec b, double r, Visit cover) const {
    const double lowY = std::min(a.y, b.y), highY = std::max(a.y, b.y);
    for (size_t row = Row(lowY - r), last = Row(highY + r); row <= last; ++row) {
      // The part of the segment within the row's band, widened by r.
      const double y0 = std::max(lowY, m_y0 + static_cast<double>(row) * m_cell - r);
      const double y1 = std::min(highY, m_y0 + static_cast<double>(row + 1) * m_cell + r);
      double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
      if (b.y != a.y) {
        const double t0 = std::clamp((y0 - a.y) / (b.y - a.y), 0.0, 1.0);
        const double t1 = std::clamp((y1 - a.y) / (b.y - a.y), 0.0, 1.0);
        x0 = std::min(a.x + t0 * (b.x - a.x), a.x + t1 * (b.x - a.x));
        x1 = std::max(a.x + t0 * (b.x - a.x), a.x + t1 * (b.x - a.x));
      }
      for (size_t col = Column(x0 - r), end = Column(x1 + r); col <= end; ++col) {
        if constexpr (std::is_same_v<decltype(cover(col, row)), bool>) {
          if (!cover(col, row)) return;
        } else {
          cover(col, row);
        }
      }
    }
  }

  double m_x0, m_y0, m_cell = 1;
  size_t m_nx = 1, m_ny = 1, m_bx = 1;
  std::vector<uint32_t> m_blocks; // per block: its number among those an item reaches
  std::vector<uint32_t> m_first;  // per cell of those blocks: where its items start (one more: the end)
  std::vector<uint32_t> m_items;
};

} // namespace segmentcells
