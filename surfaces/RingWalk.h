// Rings walked over links (edges or segments given as pairs of point indices) through the
// points they share: the boundary rings of a TIN, the rings of its hole and region segments,
// the outline of an isolated region, the boundary of a cut/fill build.
//
// From a point the walk takes the first link not yet walked that touches the point and comes
// after the link it arrived by in the list, cyclically. Where several rings meet at a point,
// that keeps them apart in the order in which their links are listed. Each link is walked once;
// a link from a point to itself touches that point once.
//
// Links may be directed (each from its first point to its second, as a TIN's boundary edges run
// with the surface on one side): the walk then takes the first link that leaves the point in
// that order, and one that arrives only where none leaves. So where rings meet at a point a
// ring goes on along a side with the surface on the same side as the one it came by, rather
// than turning back along another ring's side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class RingWalk {
public:
  using Link = std::pair<uint32_t, uint32_t>;

  // The links in their order, directed or not; throws std::bad_alloc when memory runs out.
  explicit RingWalk(std::vector<Link> links, bool directed = false);

  size_t size() const { return m_links.size(); }
  const Link &operator[](size_t link) const { return m_links[link]; }
  bool Walked(size_t link) const { return m_walked[link] != 0; }
  void MarkWalked(size_t link) { m_walked[link] = 1; }

  // Walks from `point`, having arrived by link `last` (which need not be walked yet), until it
  // comes to `stop` or finds no link to take. The point it leaves by each link is appended to
  // `points`, and the link to `links` when given. `point` is left where the walk ended. True
  // when it came to `stop`. Throws std::bad_alloc when memory runs out.
  bool Walk(uint32_t &point, size_t last, uint32_t stop, std::vector<uint32_t> &points,
            std::vector<uint32_t> *links = nullptr);

private:
  // The position of a point among m_points (m_points.size() past the last).
  size_t Rank(uint32_t point) const;

  std::vector<Link> m_links;
  std::vector<uint32_t> m_points; // the points the links touch, ascending
  std::vector<uint32_t> m_start;  // m_points[r]'s links are m_at[m_start[r]] .. m_at[m_start[r + 1] - 1]
  std::vector<uint32_t> m_at;     // link indices by point, ascending
  std::vector<char> m_walked;
  bool m_directed = false;
};
