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
// with the surface on one side): the walk then takes a link that leaves the point, and one that
// arrives only where none leaves. Of several that leave, it takes the first in the list after
// the one it came by, or, where the links' directions in plan are given, the one that turns
// least away from the surface: the first met turning from the way back towards the surface's
// side. That is the side of the surface between the link it came by and the one it takes, so
// where rings meet at a point each goes on round its own piece of surface, whatever the order
// of the links. Undirected links with their directions given (pieces of rings given either way
// round) are chosen by angle too, each as it runs away from the point: the walk then goes round
// the corner next to the link it came by, always on the same side, and the rings it cuts do not
// cross one another, whatever the order of the links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class RingWalk {
public:
  using Link = std::pair<uint32_t, uint32_t>;
  using Direction = std::pair<double, double>; // a link's run in plan, easting then northing

  // A closed ring: the point each of its links leaves from, and the links, in walking order.
  struct Ring {
    std::vector<uint32_t> points, links;
  };

  // The links in their order, directed or not; throws std::bad_alloc when memory runs out.
  explicit RingWalk(std::vector<Link> links, bool directed = false);

  // The run of each link from its first point to its second, and whether the surface lies on
  // the left of directed links (anticlockwise rings round it) or their right; for undirected
  // links, the side the walk turns to. The walk then chooses by angle where a point leaves more
  // than one way on.
  void SetDirections(std::vector<Direction> directions, bool surfaceOnLeft);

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

  // Walks on from link `start` (not walked yet) as if it had just been taken, until it has taken
  // `start` or finds no link to take, and cuts the walk into rings at each point it comes back
  // to: every ring passes through each of its points once. The rings are appended to `rings`
  // in the order they close; a rest that does not close is left out (the links it took stay
  // walked; `start` stays open when the walk did not come to take it); `rest`, when given, gets
  // its points and the point where it ended (emptied first when the rest closes).
  // Undirected links with their directions given are walked by angle too: of the links not yet
  // walked at a point, the one met first turning from the way back towards the side given.
  // Throws std::bad_alloc when memory runs out.
  void WalkRings(size_t start, std::vector<Ring> &rings, std::vector<uint32_t> *rest = nullptr);

private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // The position of a point among m_points (m_points.size() past the last).
  size_t Rank(uint32_t point) const;
  // The link to take from `point` (at rank r), having arrived by `last`; kNone if none is left.
  size_t Next(uint32_t point, size_t r, size_t last) const;

  std::vector<Link> m_links;
  std::vector<uint32_t> m_points; // the points the links touch, ascending
  std::vector<uint32_t> m_rank;   // Rank of each point up to the last of m_points, where they lie close enough
  std::vector<uint32_t> m_start;  // m_points[r]'s links are m_at[m_start[r]] .. m_at[m_start[r + 1] - 1]
  std::vector<uint32_t> m_at;     // link indices by point, ascending
  std::vector<char> m_walked;
  std::vector<Direction> m_directions; // empty unless given
  std::vector<uint32_t> m_place;       // by rank: where a point stands on the walk being cut into rings
  size_t m_open = kNone;               // the start of that walk while it is open at its first point
  bool m_directed = false;
  bool m_surfaceOnLeft = true;
};
