#include "surfaces/MeshSeeds.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "foundation/RadixSort.h"

namespace meshseeds {
namespace {

// The turn a -> b -> c in rounded arithmetic, and a bound on its error: where |turn| exceeds the
// bound its sign is the exact one (the bound of the orientation test with floating-point filter,
// (3 + 16u)u of the products' magnitudes, u = 2^-53, taken a little wider).
struct RoundedTurn {
  double turn, bound;
};
RoundedTurn Rounded(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (bx - ax) * (cy - ay), right = (by - ay) * (cx - ax);
  return {left - right, 4e-16 * (std::fabs(left) + std::fabs(right))};
}

// a + b = sum + error, exactly (round to nearest).
void TwoSum(double a, double b, double &sum, double &error) {
  sum = a + b;
  const double bPart = sum - a, aPart = sum - bPart;
  error = (a - aPart) + (b - bPart);
}

// A sum of doubles kept exactly as components that do not overlap, in rising magnitude; the
// sign of the sum is that of the largest (the last).
class ExactSum {
public:
  void Add(double b) {
    double q = b;
    int kept = 0;
    for (int i = 0; i < m_count; ++i) {
      double sum, error;
      TwoSum(q, m_parts[i], sum, error);
      q = sum;
      if (error != 0) m_parts[kept++] = error;
    }
    if (q != 0) m_parts[kept++] = q;
    m_count = kept;
  }
  // b * c, exactly.
  void AddProduct(double b, double c) {
    const double p = b * c;
    Add(std::fma(b, c, -p));
    Add(p);
  }
  int Sign() const { return m_count == 0 ? 0 : m_parts[m_count - 1] > 0 ? 1 : -1; }

private:
  static constexpr int kMaxParts = 17; // one more than the terms added
  double m_parts[kMaxParts];
  int m_count = 0;
};

} // namespace

int Turn(double ax, double ay, double bx, double by, double cx, double cy) {
  const RoundedTurn r = Rounded(ax, ay, bx, by, cx, cy);
  if (r.turn > r.bound) return 1;
  if (r.turn < -r.bound) return -1;
  // Each difference exactly as a rounded one and its error; the turn is the sum of the sixteen
  // products of their parts (each exact as a product and its error).
  double ux, uxe, uy, uye, vx, vxe, vy, vye;
  TwoSum(bx, -ax, ux, uxe);
  TwoSum(by, -ay, uy, uye);
  TwoSum(cx, -ax, vx, vxe);
  TwoSum(cy, -ay, vy, vye);
  ExactSum sum;
  for (const double p : {ux, uxe})
    for (const double q : {vy, vye}) sum.AddProduct(p, q);
  for (const double p : {uy, uye})
    for (const double q : {vx, vxe}) sum.AddProduct(-p, q);
  return sum.Sign();
}

PointHull::PointHull(const double *xy, int points)
    : m_xy(xy), m_points(xy && points > 0 ? static_cast<size_t>(points) : 0) {
  // The points farthest in eight directions, anticlockwise from the west: the polygon they make
  // lies inside the hull (its corners are points), and for a region of the usual shapes it holds
  // most of the points. Farthest by x, y, x + y and x - y, least and greatest; rounded sums may
  // pick a point that is not quite the farthest, and the polygon still lies inside the hull.
  size_t at[8] = {};
  double low[4] = {INFINITY, INFINITY, INFINITY, INFINITY}, high[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < m_points; ++i) {
    const double x = m_xy[2 * i], y = m_xy[2 * i + 1];
    if (!(std::fabs(x) <= DBL_MAX && std::fabs(y) <= DBL_MAX)) continue;
    const double v[4] = {x, y, x + y, x - y};
    for (int k = 0; k < 4; ++k) {
      if (v[k] < low[k]) low[k] = v[k], at[k] = i;
      if (v[k] > high[k]) high[k] = v[k], at[4 + k] = i;
    }
    m_any = true;
  }
  if (!m_any) return;
  m_min = P{low[0], low[1]};
  m_max = P{high[0], high[1]};
  // West (least x), south-west (least x + y), south (least y), south-east (greatest x - y),
  // east, north-east, north, north-west (least x - y).
  const size_t order[8] = {at[0], at[2], at[1], at[7], at[4], at[6], at[5], at[3]};
  for (int k = 0; k < 8; ++k) m_extreme[k] = At(order[k]);
}

bool PointHull::ClearlyInsideExtremes(double x, double y) const {
  // Left of each side between distinct extremes by more than rounding (a point left of every
  // side of a closed chain of points lies inside their hull, the chain convex or not); at least
  // three sides.
  int sides = 0;
  for (int k = 0; k < 8; ++k) {
    const P &a = m_extreme[k], &b = m_extreme[(k + 1) % 8];
    if (a.x == b.x && a.y == b.y) continue;
    const RoundedTurn r = Rounded(a.x, a.y, b.x, b.y, x, y);
    if (!(r.turn > r.bound)) return false;
    ++sides;
  }
  return sides >= 3;
}

void PointHull::Build() {
  m_built = true;
  // The points not clearly inside the extremes' polygon (for a region of a shape the polygon
  // fits badly, as a long bent band, most of them), by x then y: their x as unsigned keys in the
  // same order (-0 taken as 0) sorted by radix, the points then gathered in that order at once
  // and the runs of one x put in order of y.
  std::vector<P> points;
  std::vector<uint64_t> key;
  for (size_t i = 0; i < m_points; ++i) {
    const P p{m_xy[2 * i], m_xy[2 * i + 1]};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || ClearlyInsideExtremes(p.x, p.y)) continue;
    const uint64_t bits = std::bit_cast<uint64_t>(p.x + 0.0);
    key.push_back(bits >> 63 ? ~bits : bits | (uint64_t{1} << 63));
    points.push_back(p);
  }
  const uint32_t n = static_cast<uint32_t>(points.size());
  if (n < 3) return; // (a hull with area has the extremes among them: three at least)
  std::vector<uint64_t> keySpare(n);
  std::vector<uint32_t> index(n), indexSpare(n);
  for (uint32_t k = 0; k < n; ++k) index[k] = k;
  uint64_t *keys = key.data(), *keysTo = keySpare.data();
  uint32_t *sorted = index.data(), *sortedTo = indexSpare.data();
  vrx_util::RadixSortByKey(n, keys, sorted, keysTo, sortedTo);
  std::vector<P> byX(n);
  for (uint32_t k = 0; k < n; ++k) byX[k] = points[sorted[k]];
  for (uint32_t begin = 0, end; begin < n; begin = end) {
    for (end = begin + 1; end < n && keys[end] == keys[begin];) ++end;
    if (end - begin > 1)
      std::sort(byX.begin() + begin, byX.begin() + end, [](const P &a, const P &b) { return a.y < b.y; });
  }
  // The lower chain from left to right, then the upper from right to left, each turning left at
  // every vertex (monotone chain); of points at one position (next to each other) one is taken.
  std::vector<P> &hull = m_hull;
  const auto same = [&](uint32_t j, uint32_t k) { return byX[j].x == byX[k].x && byX[j].y == byX[k].y; };
  const auto chain = [&](uint32_t k, size_t floor) {
    const P p = byX[k];
    while (hull.size() >= floor + 2 &&
           Turn(hull[hull.size() - 2].x, hull[hull.size() - 2].y, hull.back().x, hull.back().y, p.x, p.y) <= 0)
      hull.pop_back();
    hull.push_back(p);
  };
  for (uint32_t k = 0; k < n; ++k)
    if (k == 0 || !same(k - 1, k)) chain(k, 0);
  const size_t lower = hull.size();
  for (uint32_t k = n - 1; k-- > 0;)
    if (!same(k, k + 1)) chain(k, lower - 1);
  hull.pop_back(); // the first point again
  if (hull.size() < 3) hull.clear();
}

// Whether p and q, on one line through s and apart from it, lie the same way from it.
bool PointHull::SameWay(P s, P p, P q) {
  return (p.x < s.x) == (q.x < s.x) && (p.x > s.x) == (q.x > s.x) && (p.y < s.y) == (q.y < s.y) &&
         (p.y > s.y) == (q.y > s.y);
}

bool PointHull::HasArea() {
  if (m_area >= 0) return m_area != 0;
  // Two distinct extremes (none: every point at one position), then a point off their line.
  m_area = 0;
  const P &a = m_extreme[0];
  const P *b = nullptr;
  for (const P &e : m_extreme)
    if (e.x != a.x || e.y != a.y) b = &e;
  if (!b) return false;
  for (const P &e : m_extreme)
    if (Turn(a.x, a.y, b->x, b->y, e.x, e.y) != 0) return (m_area = 1) != 0;
  for (size_t i = 0; i < m_points; ++i) {
    const P p = At(i);
    if (std::isfinite(p.x) && std::isfinite(p.y) && Turn(a.x, a.y, b->x, b->y, p.x, p.y) != 0) return (m_area = 1) != 0;
  }
  return false;
}

bool PointHull::OutsideOfDirections(double x, double y) const {
  // The directions from the seed to the points seen so far lie in the angle from the one to
  // `right` anticlockwise to the one to `left`, of less than a half turn. A point beyond either
  // side widens it; one that would widen it to a half turn or more (the seed between it and
  // those seen), or lies at the seed, ends the pass: the seed lies inside or on the hull.
  bool any = false;
  P right{}, left{};
  for (size_t i = 0; i < m_points; ++i) {
    const P p = At(i);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (p.x == x && p.y == y) return false;
    if (!any) {
      right = left = p;
      any = true;
      continue;
    }
    const int fromRight = Turn(x, y, right.x, right.y, p.x, p.y), toLeft = Turn(x, y, p.x, p.y, left.x, left.y);
    if (fromRight >= 0 && toLeft >= 0) {
      // Within the angle; where it has no width, p may lie on its line the other way.
      if (fromRight == 0 && toLeft == 0 && !SameWay(P{x, y}, p, right)) return false;
      continue;
    }
    if (fromRight > 0 && toLeft < 0) {
      left = p;
    } else if (toLeft > 0 && fromRight < 0) {
      right = p;
    } else {
      return false;
    }
  }
  return true;
}

bool PointHull::Outside(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || !m_any) return true;
  if (x < m_min.x || y < m_min.y || x > m_max.x || y > m_max.y) return true;
  if (ClearlyInsideExtremes(x, y)) return false;
  if (!HasArea()) return true;
  if (!m_built && m_asked < kSeedsBeforeHull) {
    ++m_asked;
    return OutsideOfDirections(x, y);
  }
  if (!m_built) Build();
  if (m_hull.empty()) return true;
  for (size_t k = 0; k < m_hull.size(); ++k) {
    const P &a = m_hull[k], &b = m_hull[(k + 1) % m_hull.size()];
    if (Turn(a.x, a.y, b.x, b.y, x, y) < 0) return true;
  }
  return false;
}

} // namespace meshseeds
