#include "SurfaceBoundary.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The most entries of sides in bands a side, on average, before the bands are made fewer.
constexpr size_t kEntriesPerSide = 8;
// The most points an outline may have, so that its entries are counted in 32 bits.
constexpr size_t kMostPoints = UINT32_MAX / (2 * kEntriesPerSide);
// Twice the area an outline must enclose, relative to the square of its extent: below it the
// points lie on one line within the rounding of their coordinates.
constexpr double kLeastRelativeArea = 1e-12;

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
  Index();
}

size_t SurfaceBoundary::Band(double north) const {
  const double at = (north - m_south) / m_bandHeight;
  if (!(at > 0)) return 0;
  if (at >= static_cast<double>(m_bands - 1)) return m_bands - 1;
  return static_cast<size_t>(at);
}

void SurfaceBoundary::Index() {
  const size_t n = m_points.size();
  const auto span = [&](size_t k, size_t *first, size_t *last) {
    const double a = m_points[k].north, b = m_points[(k + 1) % n].north;
    *first = Band(std::min(a, b));
    *last = Band(std::max(a, b));
  };
  m_bands = n;
  for (;;) {
    m_bandHeight = (m_north - m_south) / static_cast<double>(m_bands);
    size_t entries = 0, first = 0, last = 0;
    for (size_t k = 0; k < n; ++k) {
      span(k, &first, &last);
      entries += last - first + 1;
    }
    if (entries <= kEntriesPerSide * n || m_bands == 1) break;
    m_bands /= 2;
  }
  // The sides by band, in two passes: the count of each band, then the sides.
  m_firstSide.assign(m_bands + 1, 0);
  size_t first = 0, last = 0;
  for (size_t k = 0; k < n; ++k) {
    span(k, &first, &last);
    for (size_t b = first; b <= last; ++b) ++m_firstSide[b + 1];
  }
  for (size_t b = 0; b < m_bands; ++b) m_firstSide[b + 1] += m_firstSide[b];
  m_sides.resize(m_firstSide[m_bands]);
  std::vector<uint32_t> next(m_firstSide.begin(), m_firstSide.end() - 1);
  for (size_t k = 0; k < n; ++k) {
    span(k, &first, &last);
    for (size_t b = first; b <= last; ++b) m_sides[next[b]++] = static_cast<uint32_t>(k);
  }
}

bool SurfaceBoundary::Contains(double north, double east) const {
  if (!(north >= m_south && north <= m_north && east >= m_west && east <= m_east)) return false;
  const size_t n = m_points.size(), band = Band(north);
  bool inside = false;
  for (uint32_t k = m_firstSide[band]; k < m_firstSide[band + 1]; ++k) {
    const size_t side = m_sides[k];
    const PlanPoint &a = m_points[side], &b = m_points[side + 1 == n ? 0 : side + 1];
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
