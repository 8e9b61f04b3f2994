// The triangles of a polygon by its ears (anysurface/PerimeterCutEars.h).
#include "anysurface/PerimeterCutEars.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"

namespace perimetercut {

namespace {

constexpr uint32_t kNone = geo_no_index;

} // namespace

void EarCutter::Cut(const std::vector<uint32_t> &polygon, const std::vector<geo_nee> &at, std::vector<uint32_t> &out) {
  const uint32_t n = static_cast<uint32_t>(polygon.size());
  if (n < 3) return;
  m_id = polygon;
  const geo_nee &o = at[m_id[0]];
  m_x.resize(n);
  m_y.resize(n);
  m_prev.resize(n);
  m_next.resize(n);
  m_reflex.assign(n, 0);
  m_gone.assign(n, 0);
  m_reflexList.clear();
  for (uint32_t i = 0; i < n; ++i) {
    m_x[i] = at[m_id[i]].easting - o.easting;
    m_y[i] = at[m_id[i]].northing - o.northing;
    m_prev[i] = i == 0 ? n - 1 : i - 1;
    m_next[i] = i + 1 == n ? 0 : i + 1;
  }
  // The corners at a point the polygon visits more than once.
  m_twins.clear();
  {
    std::vector<std::pair<uint32_t, uint32_t>> byPoint(n);
    for (uint32_t i = 0; i < n; ++i) byPoint[i] = {m_id[i], i};
    std::sort(byPoint.begin(), byPoint.end());
    for (uint32_t i = 0; i < n; ++i)
      if ((i > 0 && byPoint[i - 1].first == byPoint[i].first) || (i + 1 < n && byPoint[i + 1].first == byPoint[i].first))
        m_twins.push_back(byPoint[i].second);
  }
  m_remaining = n;
  m_any = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (!m_gone[i]) Tidy(i);
  for (uint32_t i = 0; i < n; ++i)
    if (!m_gone[i]) Update(i);
  uint32_t i = m_any, sinceEar = 0;
  while (m_remaining > 3) {
    if (m_gone[i]) i = m_any;
    const uint32_t p = m_prev[i], q = m_next[i];
    if (!m_reflex[i] && !Blocked(p, i, q, false)) {
      out.insert(out.end(), {m_id[p], m_id[i], m_id[q]});
      Remove(i);
      i = m_gone[p] ? m_any : p;
      sinceEar = 0;
      continue;
    }
    i = q;
    if (++sinceEar > m_remaining) {
      i = Unstick(i, out);
      sinceEar = 0;
    }
  }
  if (m_remaining == 3) {
    if (m_gone[i]) i = m_any;
    const uint32_t p = m_prev[i], q = m_next[i];
    if (Turn(p, i, q) > 0) out.insert(out.end(), {m_id[p], m_id[i], m_id[q]});
  }
}

double EarCutter::Turn(uint32_t a, uint32_t b, uint32_t c) const {
  return (m_x[b] - m_x[a]) * (m_y[c] - m_y[a]) - (m_y[b] - m_y[a]) * (m_x[c] - m_x[a]);
}

// A corner turning right or not at all may lie in another's ear.
void EarCutter::Update(uint32_t i) {
  const bool reflex = !(Turn(m_prev[i], i, m_next[i]) > 0);
  if (reflex && !m_reflex[i]) m_reflexList.push_back(i);
  m_reflex[i] = reflex;
}

void EarCutter::Unlink(uint32_t i) {
  const uint32_t p = m_prev[i], q = m_next[i];
  m_next[p] = q;
  m_prev[q] = p;
  m_gone[i] = 1;
  m_reflex[i] = 0;
  --m_remaining;
  m_any = p;
}

// The points given twice in a row, and the spikes (a corner whose neighbours are one point:
// it and one of them go), at corner j.
void EarCutter::Tidy(uint32_t j) {
  while (m_remaining >= 3 && !m_gone[j]) {
    const uint32_t p = m_prev[j], q = m_next[j];
    if (m_id[q] == m_id[j]) {
      Unlink(q);
    } else if (m_id[p] == m_id[q]) {
      Unlink(j);
      Unlink(q);
      j = p;
    } else {
      break;
    }
  }
}

void EarCutter::Remove(uint32_t i) {
  const uint32_t p = m_prev[i], q = m_next[i];
  Unlink(i);
  Tidy(p);
  if (!m_gone[q]) Tidy(q);
  for (uint32_t j : {p, q})
    if (!m_gone[j]) {
      Update(j);
      Update(m_prev[j]);
      Update(m_next[j]);
    }
  if (m_reflexList.size() > 2 * size_t{m_remaining} + 16)
    std::erase_if(m_reflexList, [&](uint32_t r) { return !m_reflex[r]; });
}

// Whether a corner of the polygon lies in the triangle p i q or on its sides (`onSides`: only
// one strictly inside counts). Where the polygon visits a point more than once, a corner there
// that is not reflex may lie in the ear too, and the sides from another visit of one of the
// ear's corners may run into it.
bool EarCutter::Blocked(uint32_t p, uint32_t i, uint32_t q, bool onSides) const {
  const auto inside = [&](uint32_t r) {
    const double a = Turn(p, i, r), b = Turn(i, q, r), c = Turn(q, p, r);
    return a >= 0 && b >= 0 && c >= 0 && !(onSides && (a == 0 || b == 0 || c == 0));
  };
  for (uint32_t r : m_reflexList) {
    if (!m_reflex[r] || r == p || r == i || r == q || m_id[r] == m_id[p] || m_id[r] == m_id[i] || m_id[r] == m_id[q])
      continue;
    if (inside(r)) return true;
  }
  for (uint32_t r : m_twins) {
    if (m_gone[r] || r == p || r == i || r == q) continue;
    // The ear's corner at r's point, with the ear's corners after and before it.
    const uint32_t corner[3][3] = {{p, i, q}, {i, q, p}, {q, p, i}};
    bool at = false;
    for (const auto &c : corner) {
      if (m_id[r] != m_id[c[0]]) continue;
      at = true;
      for (uint32_t n : {m_prev[r], m_next[r]})
        if (m_id[n] != m_id[c[1]] && m_id[n] != m_id[c[2]] && Turn(c[0], c[1], n) > 0 && Turn(c[2], c[0], n) > 0)
          return true;
    }
    if (!at && inside(r)) return true;
  }
  return false;
}

// A whole round found no ear (corners on the lines of others, within rounding): the most
// convex corner whose ear holds no corner strictly inside is cut; else the corner that bounds
// least goes without a triangle. The corner to go on from.
uint32_t EarCutter::Unstick(uint32_t start, std::vector<uint32_t> &out) {
  uint32_t best = kNone, flattest = start;
  double most = 0, least = HUGE_VAL;
  uint32_t i = start;
  do {
    const double t = Turn(m_prev[i], i, m_next[i]);
    if (t > most && !Blocked(m_prev[i], i, m_next[i], true)) most = t, best = i;
    if (std::fabs(t) < least) least = std::fabs(t), flattest = i;
    i = m_next[i];
  } while (i != start);
  const uint32_t cut = best != kNone ? best : flattest;
  if (best != kNone) out.insert(out.end(), {m_id[m_prev[cut]], m_id[cut], m_id[m_next[cut]]});
  const uint32_t p = m_prev[cut];
  Remove(cut);
  return m_gone[p] ? m_any : p;
}

} // namespace perimetercut
