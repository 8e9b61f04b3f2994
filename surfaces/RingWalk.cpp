#include "surfaces/RingWalk.h"

#include <algorithm>
#include <cstdint>

namespace {

// A link to "no point" (0xFFFFFFFF) touches nothing and is never walked.
bool Usable(const RingWalk::Link &l) { return l.first != UINT32_MAX && l.second != UINT32_MAX; }

} // namespace

RingWalk::RingWalk(std::vector<Link> links) : m_links(std::move(links)), m_walked(m_links.size(), 0) {
  uint32_t points = 0;
  for (const Link &l : m_links)
    if (Usable(l)) points = std::max({points, l.first + 1, l.second + 1});
  m_start.assign(static_cast<size_t>(points) + 1, 0);
  for (const Link &l : m_links) {
    if (!Usable(l)) continue;
    ++m_start[l.first + 1];
    if (l.second != l.first) ++m_start[l.second + 1];
  }
  for (size_t i = 1; i < m_start.size(); ++i) m_start[i] += m_start[i - 1];
  m_at.resize(m_start.back());
  std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
  for (uint32_t k = 0; k < m_links.size(); ++k) {
    const Link &l = m_links[k];
    if (!Usable(l)) continue;
    m_at[fill[l.first]++] = k;
    if (l.second != l.first) m_at[fill[l.second]++] = k;
  }
}

bool RingWalk::Walk(uint32_t &point, size_t last, uint32_t stop, std::vector<uint32_t> &points,
                    std::vector<uint32_t> *links) {
  const auto open = [this](uint32_t k) { return !m_walked[k]; };
  for (;;) {
    if (static_cast<size_t>(point) + 1 >= m_start.size()) return false; // a point no link touches
    const uint32_t *begin = m_at.data() + m_start[point], *end = m_at.data() + m_start[point + 1];
    const uint32_t *after = std::upper_bound(begin, end, last);
    const uint32_t *take = std::find_if(after, end, open);
    if (take == end) {
      take = std::find_if(begin, after, open);
      if (take == after) return false; // nothing left at this point
    }
    const uint32_t k = *take;
    points.push_back(point);
    if (links) links->push_back(k);
    m_walked[k] = 1;
    point = m_links[k].first == point ? m_links[k].second : m_links[k].first;
    last = k;
    if (point == stop) return true;
  }
}
