#include "surfaces/MeshConstraints.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "surfaces/PlanPointHash.h"
#include "surfaces/SegmentCells.h"

namespace meshconstraints {
namespace {

using segmentcells::Cells;
using segmentcells::Cross;
using segmentcells::Dot;
using segmentcells::kNoCell;
using segmentcells::kNone;
using segmentcells::Vec;
using segmentcells::Within;

// !Within(p, a, b, r), at once where p lies that far from the line through a and b.
bool Clear(Vec p, Vec a, Vec b, double r) {
  const Vec d = b - a;
  const double c = Cross(d, p - a);
  return c * c >= r * r * Dot(d, d) || !Within(p, a, b, r);
}

class Separation {
public:
  Separation(const double *xy, int points, const int *segments, const int *markers, int count, int firstRing,
             int secondRing)
      : m_xy(xy), m_points(points > 0 && xy ? static_cast<uint32_t>(points) : 0), m_segments(segments),
        m_markers(markers), m_count(segments && count > 0 ? static_cast<size_t>(count) : 0), m_firstRing(firstRing),
        m_secondRing(secondRing) {}

  // False when the segments as given are such a set already (the out vectors are left as they
  // are); otherwise the set goes to them.
  bool Run(std::vector<int> &outSegments, std::vector<int> &outMarkers);
  // Once Run has answered: whether a point lies within the separation of an end of a kept piece,
  // at another position.
  bool BesideAnEnd() const { return m_besideAnEnd; }

private:
  struct Piece {
    uint32_t a, b;    // canonical vertices
    uint32_t segment; // the segment it belongs to
    bool operator==(const Piece &o) const { return a == o.a && b == o.b && segment == o.segment; }
  };
  struct Crossing {
    Vec at;
    Piece piece; // the kept piece it lies on, other than the one that made it
  };
  enum State : uint8_t { kLeftOut, kWhole, kSplit };

  Vec At(uint32_t p) const { return {m_xy[2 * size_t{p}], m_xy[2 * size_t{p} + 1]}; }
  bool Finite(uint32_t p) const { return std::isfinite(m_xy[2 * size_t{p}]) && std::isfinite(m_xy[2 * size_t{p} + 1]); }
  uint32_t Given(size_t s, int k) const { return static_cast<uint32_t>(m_segments[2 * s + k]); }
  bool Usable(size_t s) const {
    const int a = m_segments[2 * s], b = m_segments[2 * s + 1];
    return a >= 0 && b >= 0 && static_cast<uint32_t>(a) < m_points && static_cast<uint32_t>(b) < m_points &&
           Finite(static_cast<uint32_t>(a)) && Finite(static_cast<uint32_t>(b));
  }
  bool Ring(size_t s) const { return m_markers && (m_markers[s] == m_firstRing || m_markers[s] == m_secondRing); }
  // Calls take(s) for each usable segment in the order they are taken: the rings' sides first.
  template <class Take> void InOrder(Take take) const {
    for (int pass = m_rings ? 0 : 1; pass < 2; ++pass)
      for (size_t s = 0; s < m_count; ++s)
        if (Ring(s) == (pass == 0) && Usable(s)) take(s);
  }
  // The canonical end k of a usable segment (once they are made).
  uint32_t End(size_t s, int k) const { return m_canonical[Given(s, k)]; }
  // The nearest end filed within the separation of v (a point at exactly the separation
  // included); kNone when there is none.
  uint32_t NearestEnd(Vec v) const;
  // The vertex that stands for an end: the first end filed within the separation of it.
  uint32_t Canonical(uint32_t p);
  // The chain of vertices from the segment's first end to its second through every point of
  // `near` within the separation of it; false when the chain would stray too far from the
  // segment.
  bool Chain(uint32_t a, uint32_t b, const std::vector<uint32_t> &near, std::vector<uint32_t> &chain) const;
  // Calls visit(piece) for each piece kept so far of segment s until it answers false; false then.
  template <class Visit> bool Kept(uint32_t s, Visit visit) const;
  // Calls visit(piece) for each kept piece of the segments filed in the cell, each segment once
  // a search, until it answers false; false then.
  template <class Visit> bool KeptIn(size_t cell, Visit visit);
  // Whether every usable segment (all of them, their ends canonical) lies apart from every
  // other but at a common end, none crossing another.
  bool Apart() const;
  // Whether the piece may be kept beside those kept so far; its crossings with them go to
  // `crossings`.
  bool Fits(const Piece &s, std::vector<Crossing> &crossings);
  // Whether the kept piece q lets s be kept; a clean crossing goes to `crossings`.
  bool Beside(Vec A, Vec B, const Piece &s, const Piece &q, std::vector<Crossing> &crossings) const;
  void Keep(const Piece &piece, bool whole, const std::vector<Crossing> &crossings);
  void NewSearch() {
    if (++m_stamp == 0) {
      std::fill(m_seen.begin(), m_seen.end(), 0);
      m_stamp = 1;
    }
  }

  const double *m_xy;
  uint32_t m_points;
  const int *m_segments;
  const int *m_markers;
  size_t m_count;
  int m_firstRing, m_secondRing;
  bool m_rings = true; // some segment is a ring's side
  double m_eps = 0;
  std::vector<uint32_t> m_canonical; // per point: its canonical vertex, kNone until asked
  // Every usable segment, in each cell within six separations of it as given (its canonical
  // ends lie within one of its own, its pieces within two of those, and a point or crossing
  // near a piece within two of it).
  std::unique_ptr<Cells> m_cells;
  std::vector<uint8_t> m_state;    // per segment: a State
  std::vector<uint32_t> m_splitAt; // per segment kept in pieces: its first in m_split (made at the first)
  std::vector<Piece> m_split;      // the pieces of segments kept in pieces, in the order kept
  std::vector<uint16_t> m_seen;    // per segment: the stamp of the last search that met it
  uint16_t m_stamp = 0;
  // The crossings kept, each in its cell (made at the first).
  std::vector<Vec> m_crossings;
  std::vector<uint32_t> m_crossingNext, m_crossingHeads;
  std::unique_ptr<PlanPointHash> m_close; // the points near a segment they do not end (made at the first)
  bool m_besideAnEnd = false;             // see BesideAnEnd
};

uint32_t Separation::NearestEnd(Vec v) const {
  const size_t cell = m_cells->CellOf(v);
  uint32_t best = kNone;
  double nearest = m_eps * m_eps;
  if (cell == kNoCell) return best;
  m_cells->Items(cell, [&](uint32_t s) {
    for (int k = 0; k < 2; ++k) {
      const uint32_t q = Given(s, k);
      if (m_canonical[q] != q) continue; // not filed
      const Vec w = At(q) - v;
      const double d = Dot(w, w);
      if (d < nearest || (d == nearest && best == kNone)) {
        nearest = d;
        best = q;
      }
    }
    return true;
  });
  return best;
}

uint32_t Separation::Canonical(uint32_t p) {
  if (m_canonical[p] != kNone) return m_canonical[p];
  const uint32_t c = NearestEnd(At(p));
  return m_canonical[p] = c == kNone ? p : c;
}

bool Separation::Chain(uint32_t a, uint32_t b, const std::vector<uint32_t> &near, std::vector<uint32_t> &chain) const {
  if (near.empty()) {
    chain.assign({a, b});
    return true;
  }
  const Vec A = At(a), B = At(b), d = B - A;
  const double dd = Dot(d, d);
  // The points by their place along the segment; the chain's vertices keep that order.
  struct Along {
    double t;
    uint32_t point;
    bool placed;
  };
  std::vector<Along> along;
  along.reserve(near.size());
  for (uint32_t p : near) along.push_back(Along{Dot(At(p) - A, d) / dd, p, false});
  std::sort(along.begin(), along.end(), [](const Along &x, const Along &y) { return x.t < y.t; });
  chain.assign({a, b});
  std::vector<double> places = {0, 1};
  // Until nothing more is taken in (a vertex taken in bends the chain, which may bring other
  // points within the separation): each point within the separation of the pieces around its
  // place is taken in there, unless it lies within the separation of a vertex (it stands at that
  // vertex then).
  for (size_t pass = 0; pass <= along.size(); ++pass) {
    bool taken = false;
    for (Along &p : along) {
      if (p.placed) continue;
      const size_t at = static_cast<size_t>(std::upper_bound(places.begin(), places.end(), p.t) - places.begin());
      const size_t piece = std::min(at == 0 ? 0 : at - 1, chain.size() - 2);
      const size_t low = piece == 0 ? 0 : piece - 1, high = std::min(piece + 1, chain.size() - 2);
      const Vec v = At(p.point);
      bool atVertex = false, close = false;
      for (size_t i = low; i <= high + 1; ++i) atVertex = atVertex || Within(v, At(chain[i]), m_eps);
      for (size_t i = low; i <= high && !atVertex; ++i) close = close || Within(v, At(chain[i]), At(chain[i + 1]), m_eps);
      if (atVertex) p.placed = true;
      if (atVertex || !close) continue;
      // A chain that would bend farther than twice the separation from its segment is given
      // up: points so close together along it are not to be sorted out.
      if (!Within(v, A, B, 2 * m_eps)) return false;
      const double t = std::clamp(p.t, places[piece], places[piece + 1]);
      chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(piece) + 1, p.point);
      places.insert(places.begin() + static_cast<std::ptrdiff_t>(piece) + 1, t);
      p.placed = taken = true;
    }
    if (!taken) return true;
  }
  return false;
}

template <class Visit> bool Separation::Kept(uint32_t s, Visit visit) const {
  if (m_state[s] == kWhole) return visit(Piece{End(s, 0), End(s, 1), s});
  if (m_state[s] != kSplit) return true;
  for (size_t k = m_splitAt[s]; k < m_split.size() && m_split[k].segment == s; ++k)
    if (!visit(m_split[k])) return false;
  return true;
}

template <class Visit> bool Separation::KeptIn(size_t cell, Visit visit) {
  return m_cells->Items(cell, [&](uint32_t s) {
    if (m_seen[s] == m_stamp) return true;
    m_seen[s] = m_stamp;
    return Kept(s, visit);
  });
}

bool Separation::Beside(Vec A, Vec B, const Piece &s, const Piece &q, std::vector<Crossing> &crossings) const {
  const Vec C = At(q.a), D = At(q.b);
  if ((s.a == q.a && s.b == q.b) || (s.a == q.b && s.b == q.a)) return false; // the same piece again
  if (s.a == q.a || s.a == q.b || s.b == q.a || s.b == q.b) {
    // One common end: apart elsewhere unless they fold onto each other.
    const Vec sFar = s.a == q.a || s.a == q.b ? B : A, qFar = q.a == s.a || q.a == s.b ? D : C;
    return Clear(qFar, A, B, m_eps) && Clear(sFar, C, D, m_eps);
  }
  // Pieces a separation apart across or along the grid (most that share a cell) neither come
  // closer nor cross.
  if (std::min(C.x, D.x) - std::max(A.x, B.x) >= m_eps || std::min(A.x, B.x) - std::max(C.x, D.x) >= m_eps ||
      std::min(C.y, D.y) - std::max(A.y, B.y) >= m_eps || std::min(A.y, B.y) - std::max(C.y, D.y) >= m_eps)
    return true;
  if (Within(C, A, B, m_eps) || Within(D, A, B, m_eps) || Within(A, C, D, m_eps) || Within(B, C, D, m_eps))
    return false;
  // Every end lies a separation or more from the other piece: they are a separation apart, or
  // cross. The signed distances of the ends from the other's line are far more exact than the
  // separation; an end on the other's line (within a ten-thousandth of it) lies beyond the
  // other's ends, and then the two cannot cross without an end coming closer than that.
  const Vec d = B - A, e = D - C;
  const double ls = std::sqrt(Dot(d, d)), lq = std::sqrt(Dot(e, e));
  const double sc = Cross(d, C - A) / ls, sd = Cross(d, D - A) / ls;
  const double sa = Cross(e, A - C) / lq, sb = Cross(e, B - C) / lq;
  const double onLine = 1e-4 * m_eps;
  if (std::fabs(sc) < onLine || std::fabs(sd) < onLine || std::fabs(sa) < onLine || std::fabs(sb) < onLine) return true;
  if ((sc < 0) == (sd < 0) || (sa < 0) == (sb < 0)) return true;
  if (std::fabs(Cross(d, e)) < kMinSine * ls * lq) return false;
  const double t = sa / (sa - sb);
  crossings.push_back(Crossing{Vec{A.x + t * d.x, A.y + t * d.y}, q});
  return true;
}

bool Separation::Apart() const {
  for (size_t s = 0; s < m_count; ++s) {
    const uint32_t a = Given(s, 0), b = Given(s, 1);
    const Vec A = At(a), B = At(b);
    if (a == b || Within(B, A, m_eps)) return false;
    const Piece piece{a, b, static_cast<uint32_t>(s)};
    std::vector<Crossing> none;
    const bool apart = m_cells->Band(A, B, 2 * m_eps, [&](size_t cell) {
      return m_cells->Items(cell, [&](uint32_t q) {
        // Each pair once, the later segment against the earlier.
        if (q >= s) return true;
        return Beside(A, B, piece, Piece{Given(q, 0), Given(q, 1), q}, none) && none.empty();
      });
    });
    if (!apart) return false;
  }
  return true;
}

bool Separation::Fits(const Piece &s, std::vector<Crossing> &crossings) {
  const Vec A = At(s.a), B = At(s.b);
  if (s.a == s.b || Within(B, A, m_eps)) return false;
  crossings.clear();
  NewSearch();
  const double r = 2 * m_eps;
  const bool apart = m_cells->Band(A, B, r, [&](size_t cell) {
    if (!KeptIn(cell, [&](const Piece &q) { return Beside(A, B, s, q, crossings); })) return false;
    // A crossing already made must stay clear of every other piece.
    if (m_crossingHeads.empty()) return true;
    for (uint32_t x = m_crossingHeads[cell]; x != kNone; x = m_crossingNext[x])
      if (Within(m_crossings[x], A, B, r)) return false;
    return true;
  });
  if (!apart) return false;
  // The new crossings: clear of each other, of every other piece and of every point.
  for (size_t i = 0; i < crossings.size(); ++i) {
    const Vec X = crossings[i].at;
    for (size_t j = i + 1; j < crossings.size(); ++j)
      if (Within(X, crossings[j].at, r)) return false;
    if (m_close && m_close->Nearest(X.y, X.x, r) != kNone) return false;
    const size_t cell = m_cells->CellOf(X);
    NewSearch();
    const bool clear = cell == kNoCell || KeptIn(cell, [&](const Piece &q) {
                         return q == crossings[i].piece || !Within(X, At(q.a), At(q.b), r);
                       });
    if (!clear) return false;
  }
  return true;
}

void Separation::Keep(const Piece &piece, bool whole, const std::vector<Crossing> &crossings) {
  const uint32_t s = piece.segment;
  if (whole) {
    m_state[s] = kWhole;
  } else {
    if (m_splitAt.empty()) m_splitAt.assign(m_count, kNone);
    if (m_state[s] != kSplit) {
      m_state[s] = kSplit;
      m_splitAt[s] = static_cast<uint32_t>(m_split.size());
    }
    m_split.push_back(piece);
  }
  for (const Crossing &x : crossings) {
    if (m_crossingHeads.empty()) m_crossingHeads.assign(m_cells->Count(), kNone);
    const size_t cell = m_cells->CellOf(x.at);
    if (cell == kNoCell) continue; // (a crossing lies on its pieces, within their segments' cells)
    m_crossingNext.push_back(m_crossingHeads[cell]);
    m_crossingHeads[cell] = static_cast<uint32_t>(m_crossings.size());
    m_crossings.push_back(x.at);
  }
}

bool Separation::Run(std::vector<int> &outSegments, std::vector<int> &outMarkers) {
  // The separation, from the largest coordinate; the rectangle of the usable segments and
  // their mean length.
  double largest = 1, minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY, length = 0;
  size_t usable = 0;
  m_rings = false;
  for (size_t s = 0; s < m_count && !m_rings; ++s) m_rings = Ring(s);
  for (uint32_t p = 0; p < m_points; ++p)
    if (Finite(p)) largest = std::max({largest, std::fabs(At(p).x), std::fabs(At(p).y)});
  InOrder([&](size_t s) {
    const Vec a = At(Given(s, 0)), b = At(Given(s, 1));
    minX = std::min({minX, a.x, b.x}), maxX = std::max({maxX, a.x, b.x});
    minY = std::min({minY, a.y, b.y}), maxY = std::max({maxY, a.y, b.y});
    length += std::sqrt(Dot(b - a, b - a));
    ++usable;
  });
  if (usable == 0) {
    outSegments.clear();
    outMarkers.clear();
    return m_count > 0;
  }
  m_eps = kRelativeSeparation * largest;
  const double margin = 8 * m_eps;
  minX -= margin, minY -= margin, maxX += margin, maxY += margin;

  // Cells about as wide as a segment is long on average (a few cells a segment, a few segments
  // a cell where they lie close together as a mesh's), and far wider than the bands.
  const double cell = std::max(length / static_cast<double>(usable), 64 * m_eps);
  m_cells = std::make_unique<Cells>(minX, minY, maxX, maxY, cell, 2 * usable + 64);
  m_cells->Build(m_count, [&](size_t s, auto file) {
    if (Usable(s)) file(At(Given(s, 0)), At(Given(s, 1)), 6 * m_eps);
  });

  // Canonical ends: first each end for itself, which they are, whatever the order, where no end
  // lies within the separation of another (where segments meet only at points they share).
  m_canonical.assign(m_points, kNone);
  InOrder([&](size_t s) {
    for (int k = 0; k < 2; ++k) m_canonical[Given(s, k)] = Given(s, k);
  });
  // The points within four separations of each segment (a chain bends at most two from it, and
  // a point within a separation of a piece must be among them). A segment's own ends and the
  // points that stand for them are not listed: its chain leaves them out, and a crossing near
  // one of them lies near the other piece too, whose list has the point. Where segments meet
  // only at their ends nothing is listed. `ends`: whether to look for ends near one another.
  std::vector<std::pair<uint32_t, uint32_t>> near; // (segment, point)
  bool apart = true;                               // no end within the separation of another
  const auto listNear = [&](bool ends) {
    near.clear();
    m_close.reset();
    for (uint32_t p = 0; p < m_points; ++p) {
      if (!Finite(p)) continue;
      const Vec v = At(p);
      if (!(v.x >= minX && v.x <= maxX && v.y >= minY && v.y <= maxY)) continue;
      const size_t cell = m_cells->CellOf(v);
      if (cell == kNoCell) continue;
      const size_t before = near.size();
      const uint32_t c = m_canonical[p];
      m_cells->Items(cell, [&](uint32_t s) {
        // A segment comes once a cell, and a point is looked for in one cell only.
        const uint32_t a = End(s, 0), b = End(s, 1);
        if (ends && c == p)
          for (const uint32_t q : {Given(s, 0), Given(s, 1)})
            if (q != p && !(Dot(At(q) - v, At(q) - v) > m_eps * m_eps)) apart = false;
        if (a == b || (c != kNone && (c == a || c == b))) return true;
        if (Within(v, At(a), At(b), 4 * m_eps)) near.emplace_back(s, p);
        return true;
      });
      if (near.size() > before) {
        if (!m_close) m_close = std::make_unique<PlanPointHash>(2 * m_eps, minX, minY);
        m_close->Add(p, v.y, v.x);
      }
    }
  };
  listNear(true);
  bool same = usable == m_count; // the segments as given are the set so far
  if (!apart) {
    // Ends within the separation of each other: the first filed of them stands for the others,
    // in the order the segments are taken.
    m_canonical.assign(m_points, kNone);
    InOrder([&](size_t s) {
      for (int k = 0; k < 2; ++k) Canonical(Given(s, k));
    });
    same = false;
    listNear(false);
  }
  std::sort(near.begin(), near.end());
  same = same && near.empty();
  // Where no point lies near a segment it does not end, each segment is one piece; where
  // besides no two of them meet but at a common end (none again, none folding onto another,
  // none crossing) every piece fits: the set is the segments as given, whatever the order.
  if (same && Apart()) return false;

  // The pieces, and which of them fit.
  m_state.assign(m_count, kLeftOut);
  m_seen.assign(m_count, 0);
  std::vector<uint32_t> candidates;
  std::vector<uint32_t> chain;
  std::vector<Crossing> crossings;
  InOrder([&](size_t s) {
    const uint32_t a = End(s, 0), b = End(s, 1);
    if (a == b) {
      same = false;
      return;
    }
    candidates.clear();
    auto it = near.empty() ? near.end()
                           : std::lower_bound(near.begin(), near.end(),
                                              std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(s), 0});
    for (; it != near.end() && it->first == s; ++it) {
      // A point within the separation of an end stands for that end.
      uint32_t c = m_canonical[it->second];
      if (c == kNone) {
        c = NearestEnd(At(it->second));
        if (c == kNone) c = it->second;
      }
      if (c != a && c != b) candidates.push_back(c);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (!Chain(a, b, candidates, chain)) {
      same = false;
      return;
    }
    const bool whole = chain.size() == 2;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      const Piece piece{chain[i], chain[i + 1], static_cast<uint32_t>(s)};
      if (!Fits(piece, crossings)) continue;
      Keep(piece, whole, crossings);
    }
    same = same && m_state[s] == kWhole;
  });
  // A point within the separation of a piece's end, at another position: one listed near the
  // segment (within the separation of a vertex of its pieces), or an end that another stands for.
  const auto beside = [&](uint32_t p, uint32_t v) {
    const Vec w = At(p) - At(v);
    return p != v && !(Dot(w, w) > m_eps * m_eps) && (w.x != 0 || w.y != 0);
  };
  for (const std::pair<uint32_t, uint32_t> &listed : near)
    if (!m_besideAnEnd)
      Kept(listed.first, [&](const Piece &piece) {
        m_besideAnEnd = beside(listed.second, piece.a) || beside(listed.second, piece.b);
        return !m_besideAnEnd;
      });
  for (uint32_t p = 0; p < m_points && !m_besideAnEnd; ++p)
    m_besideAnEnd = m_canonical[p] != kNone && beside(p, m_canonical[p]);
  if (same) return false;

  // The pieces kept, by the segments they belong to, each segment's in order along it.
  outSegments.clear();
  outMarkers.clear();
  for (uint32_t s = 0; s < m_count; ++s)
    Kept(s, [&](const Piece &piece) {
      outSegments.push_back(static_cast<int>(piece.a));
      outSegments.push_back(static_cast<int>(piece.b));
      outMarkers.push_back(m_markers ? m_markers[s] : 0);
      return true;
    });
  return true;
}

} // namespace

bool SeparateWhereNeeded(const double *xy, int points, const int *segments, const int *markers, int count,
                         int firstRing, int secondRing, std::vector<int> &outSegments, std::vector<int> &outMarkers,
                         bool *besideAnEnd) {
  Separation separation(xy, points, segments, markers, count, firstRing, secondRing);
  const bool made = separation.Run(outSegments, outMarkers);
  if (besideAnEnd) *besideAnEnd = separation.BesideAnEnd();
  return made;
}

void Separate(const double *xy, int points, const int *segments, const int *markers, int count, int firstRing,
              int secondRing, std::vector<int> &outSegments, std::vector<int> &outMarkers) {
  if (!segments || count <= 0) {
    outSegments.clear();
    outMarkers.clear();
    return;
  }
  if (SeparateWhereNeeded(xy, points, segments, markers, count, firstRing, secondRing, outSegments, outMarkers)) return;
  outSegments.assign(segments, segments + 2 * static_cast<size_t>(count));
  outMarkers.resize(static_cast<size_t>(count));
  for (size_t s = 0; s < outMarkers.size(); ++s) outMarkers[s] = markers ? markers[s] : 0;
}

} // namespace meshconstraints
