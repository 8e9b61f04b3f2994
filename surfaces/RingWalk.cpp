#include "surfaces/RingWalk.h"

#include <algorithm>
#include <cstdint>

namespace {

// A link to "no point" (0xFFFFFFFF) touches nothing and is never walked.
bool Usable(const RingWalk::Link &l) { return l.first != UINT32_MAX && l.second != UINT32_MAX; }

} // namespace

RingWalk::RingWalk(std::vector<Link> links, bool directed)
    : m_links(std::move(links)), m_walked(m_links.size(), 0), m_directed(directed) {
  for (const Link &l : m_links)
    if (Usable(l)) {
      m_points.push_back(l.first);
      m_points.push_back(l.second);
    }
  std::sort(m_points.begin(), m_points.end());
  m_points.erase(std::unique(m_points.begin(), m_points.end()), m_points.end());
  m_start.assign(m_points.size() + 1, 0);
  for (const Link &l : m_links) {
    if (!Usable(l)) continue;
    ++m_start[Rank(l.first) + 1];
    if (l.second != l.first) ++m_start[Rank(l.second) + 1];
  }
  for (size_t i = 1; i < m_start.size(); ++i) m_start[i] += m_start[i - 1];
  m_at.resize(m_start.back());
  std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
  for (uint32_t k = 0; k < m_links.size(); ++k) {
    const Link &l = m_links[k];
    if (!Usable(l)) continue;
    m_at[fill[Rank(l.first)]++] = k;
    if (l.second != l.first) m_at[fill[Rank(l.second)]++] = k;
  }
}

size_t RingWalk::Rank(uint32_t point) const {
  return static_cast<size_t>(std::lower_bound(m_points.begin(), m_points.end(), point) - m_points.begin());
}

bool RingWalk::Walk(uint32_t &point, size_t last, uint32_t stop, std::vector<uint32_t> &points,
                    std::vector<uint32_t> *links) {
  const auto open = [this](uint32_t k) { return !m_walked[k]; };
  for (;;) {
    const size_t r = Rank(point);
    if (r == m_points.size() || m_points[r] != point) return false; // a point no link touches
    const uint32_t *begin = m_at.data() + m_start[r], *end = m_at.data() + m_start[r + 1];
    const uint32_t *after = std::upper_bound(begin, end, last);
    // The first link that `usable` accepts after the one arrived by, cyclically; `end` if none.
    const auto first = [&](const auto &usable) {
      const uint32_t *found = std::find_if(after, end, usable);
      if (found != end) return found;
      found = std::find_if(begin, after, usable);
      return found == after ? end : found;
    };
    // (A point of two links leaves one to take at most.)
    const uint32_t *take = end;
    if (m_directed && end - begin > 2)
      take = first([&](uint32_t k) { return !m_walked[k] && m_links[k].first == point; });
    if (take == end) take = first(open);
    if (take == end) return false; // nothing left at this point
    const uint32_t k = *take;
    points.push_back(point);
    if (links) links->push_back(k);
    m_walked[k] = 1;
    point = m_links[k].first == point ? m_links[k].second : m_links[k].first;
    last = k;
    if (point == stop) return true;
  }
}
