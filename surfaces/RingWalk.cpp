#include "surfaces/RingWalk.h"

#include "foundation/GeoConstants.h"

#include <algorithm>
#include <cmath>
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
  // Ranks looked up rather than searched for, where the points' numbers are not spread much
  // wider than there are points.
  if (!m_points.empty() && m_points.back() / 4 <= m_points.size()) {
    m_rank.resize(static_cast<size_t>(m_points.back()) + 1);
    for (size_t r = 0, p = 0; p < m_rank.size(); ++p) {
      if (m_points[r] < p) ++r;
      m_rank[p] = static_cast<uint32_t>(r);
    }
  }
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
  if (!m_rank.empty()) return point < m_rank.size() ? m_rank[point] : m_points.size();
  return static_cast<size_t>(std::lower_bound(m_points.begin(), m_points.end(), point) - m_points.begin());
}

void RingWalk::SetDirections(std::vector<Direction> directions, bool surfaceOnLeft) {
  m_directions = std::move(directions);
  m_directions.resize(m_links.size(), Direction{0, 0});
  m_surfaceOnLeft = surfaceOnLeft;
}

size_t RingWalk::Next(uint32_t point, size_t r, size_t last) const {
  const uint32_t *begin = m_at.data() + m_start[r], *end = m_at.data() + m_start[r + 1];
  const uint32_t *after = std::upper_bound(begin, end, last);
  // The first link that `usable` accepts after the one arrived by, cyclically; `end` if none.
  const auto first = [&](const auto &usable) {
    const uint32_t *found = std::find_if(after, end, usable);
    if (found != end) return found;
    found = std::find_if(begin, after, usable);
    return found == after ? end : found;
  };
  // (The link a ring walk started from is open only at the point it leaves from.)
  const auto open = [&](uint32_t k) { return !m_walked[k] || (k == m_open && m_links[k].first == point); };
  const auto leaves = [&](uint32_t k) { return open(k) && m_links[k].first == point; };
  // (At a point of two links there is nothing to choose: the cyclic search below takes the other one.)
  if (end - begin > 2 && !m_directions.empty() && last < m_links.size()) {
    // The way back along the link arrived by, and each link's turn from it towards the
    // surface's side, in (0, 2 pi]: a link back along the way it came turns all round. Directed,
    // the links that leave the point are looked at; undirected, every link open there, each as
    // it runs away from the point.
    Direction back = m_directions[last];
    if (m_links[last].first != point) back = {-back.first, -back.second};
    const double side = m_surfaceOnLeft ? 1 : -1;
    const auto turn = [&](uint32_t k) {
      Direction d = m_directions[k];
      if (m_links[k].first != point) d = {-d.first, -d.second};
      const double cross = back.first * d.second - back.second * d.first,
                   dot = back.first * d.first + back.second * d.second;
      const double a = std::atan2(-side * cross, dot);
      return a > 0 ? a : a + geo_two_pi;
    };
    size_t best = kNone;
    double least = 0;
    for (const uint32_t *at = begin; at != end; ++at)
      if (m_directed ? leaves(*at) : open(*at)) {
        const double a = turn(*at);
        if (best == kNone || a < least) {
          best = *at;
          least = a;
        }
      }
    if (best != kNone) return best;
  } else if (m_directed && end - begin > 2) {
    const uint32_t *take = first(leaves);
    if (take != end) return *take;
  }
  const uint32_t *take = first(open);
  return take == end ? kNone : *take;
}

bool RingWalk::Walk(uint32_t &point, size_t last, uint32_t stop, std::vector<uint32_t> &points,
                    std::vector<uint32_t> *links) {
  for (;;) {
    const size_t r = Rank(point);
    if (r == m_points.size() || m_points[r] != point) return false; // a point no link touches
    const size_t k = Next(point, r, last);
    if (k == kNone) return false; // nothing left at this point
    points.push_back(point);
    if (links) links->push_back(static_cast<uint32_t>(k));
    m_walked[k] = 1;
    point = m_links[k].first == point ? m_links[k].second : m_links[k].first;
    last = k;
    if (point == stop) return true;
  }
}

void RingWalk::WalkRings(size_t start, std::vector<Ring> &rings, std::vector<uint32_t> *rest) {
  if (rest) rest->clear();
  if (start >= m_links.size() || !Usable(m_links[start])) return;
  constexpr uint32_t kOff = UINT32_MAX;
  if (m_place.size() != m_points.size()) m_place.assign(m_points.size(), kOff);
  // The walk so far that has not closed into a ring: points, their ranks and the links taken.
  std::vector<uint32_t> points, ranks, links;
  const auto cut = [&](size_t from) {
    Ring ring;
    ring.points.assign(points.begin() + static_cast<std::ptrdiff_t>(from), points.end());
    ring.links.assign(links.begin() + static_cast<std::ptrdiff_t>(from), links.end());
    rings.push_back(std::move(ring));
    for (size_t i = from; i < ranks.size(); ++i) m_place[ranks[i]] = kOff;
    points.resize(from);
    ranks.resize(from);
    links.resize(from);
  };
  // The start link counts as taken (from its first point to its second) until the walk comes
  // back to its first point, where it is open: it is never walked back the other way.
  m_walked[start] = 1;
  m_open = start;
  const auto done = [&] {
    for (uint32_t r : ranks) m_place[r] = kOff;
    if (m_open == start) m_walked[start] = 0; // not come to: stays open for a later walk
    m_open = kNone;
  };
  try {
    uint32_t point = m_links[start].second;
    size_t last = start;
    for (;;) {
      const size_t r = Rank(point);
      const size_t k = Next(point, r, last);
      if (k == kNone) {
        if (rest) {
          rest->assign(points.begin(), points.end());
          rest->push_back(point);
        }
        break;
      }
      m_place[r] = static_cast<uint32_t>(points.size());
      points.push_back(point);
      ranks.push_back(static_cast<uint32_t>(r));
      links.push_back(static_cast<uint32_t>(k));
      m_walked[k] = 1;
      if (k == start) m_open = kNone;
      point = m_links[k].first == point ? m_links[k].second : m_links[k].first;
      last = k;
      // Back at a point of the walk: the links since it left there close a ring.
      const uint32_t place = m_place[Rank(point)];
      if (place != kOff) cut(place);
      if (k == start) break;
    }
  } catch (...) {
    done();
    throw;
  }
  done();
}
