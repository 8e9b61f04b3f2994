#include "surfaces/MeshConstraints.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "surfaces/PlanPointHash.h"

namespace meshconstraints {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Vec {
  double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::hypot(a.x, a.y); }

// The plan distance from p to the segment a-b.
double Distance(Vec p, Vec a, Vec b) {
  const Vec d = b - a, w = p - a;
  const double dd = Dot(d, d);
  const double t = dd > 0 ? std::clamp(Dot(w, d) / dd, 0.0, 1.0) : 0.0;
  return std::hypot(w.x - t * d.x, w.y - t * d.y);
}

// A grid of square cells over a rectangle; every cell holds a list of items, all lists in one
// pool.
class Grid {
public:
  Grid(double minX, double minY, double maxX, double maxY, size_t items) : m_x0(minX), m_y0(minY) {
    const double w = std::max(maxX - minX, 0.0), h = std::max(maxY - minY, 0.0);
    // About as many cells as items, at least one; wider cells while there would be far more.
    const double cap = 4.0 * static_cast<double>(items) + 64.0;
    m_cell = std::sqrt(w * h / cap);
    if (!(m_cell > 0)) m_cell = std::max(w, h) / cap;
    if (!(m_cell > 0)) m_cell = 1.0;
    while ((std::floor(w / m_cell) + 1) * (std::floor(h / m_cell) + 1) > cap) m_cell *= 1.5;
    m_nx = static_cast<size_t>(std::floor(w / m_cell)) + 1;
    m_ny = static_cast<size_t>(std::floor(h / m_cell)) + 1;
    m_heads.assign(m_nx * m_ny, kNone);
  }

  size_t Column(double x) const { return Clamp((x - m_x0) / m_cell, m_nx); }
  size_t Row(double y) const { return Clamp((y - m_y0) / m_cell, m_ny); }
  size_t CellOf(Vec p) const { return Row(p.y) * m_nx + Column(p.x); }

  // Calls visit(cell) once for every cell within r of the segment a-b, until visit answers
  // false; false then.
  template <class Visit> bool Band(Vec a, Vec b, double r, Visit visit) const {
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
      for (size_t col = Column(x0 - r), end = Column(x1 + r); col <= end; ++col)
        if (!visit(row * m_nx + col)) return false;
    }
    return true;
  }

  void Add(size_t cell, uint32_t item) {
    m_entries.push_back(Entry{item, m_heads[cell]});
    m_heads[cell] = static_cast<uint32_t>(m_entries.size() - 1);
  }
  // Calls visit(item) for every item of the cell until it answers false; false then.
  template <class Visit> bool Items(size_t cell, Visit visit) const {
    for (uint32_t e = m_heads[cell]; e != kNone; e = m_entries[e].next)
      if (!visit(m_entries[e].item)) return false;
    return true;
  }

private:
  struct Entry {
    uint32_t item, next;
  };
  static size_t Clamp(double v, size_t n) {
    if (!(v > 0)) return 0;
    return v >= static_cast<double>(n - 1) ? n - 1 : static_cast<size_t>(v);
  }

  double m_x0, m_y0, m_cell = 1;
  size_t m_nx = 1, m_ny = 1;
  std::vector<uint32_t> m_heads;
  std::vector<Entry> m_entries;
};

class Separation {
public:
  Separation(const double *xy, int points) : m_xy(xy), m_points(points > 0 ? static_cast<uint32_t>(points) : 0) {}

  void Run(const int *segments, const int *markers, int count, int firstRing, int secondRing,
           std::vector<int> &outSegments, std::vector<int> &outMarkers);

private:
  struct Piece {
    uint32_t a, b;    // canonical vertices
    uint32_t segment; // the segment it belongs to
  };
  struct Crossing {
    Vec at;
    uint32_t piece; // the kept piece it lies on, other than the one that made it
  };

  Vec At(uint32_t p) const { return {m_xy[2 * size_t{p}], m_xy[2 * size_t{p} + 1]}; }
  bool Finite(uint32_t p) const { return std::isfinite(m_xy[2 * size_t{p}]) && std::isfinite(m_xy[2 * size_t{p} + 1]); }
  // The vertex that stands for an end: the first end filed within the separation of it.
  uint32_t Canonical(uint32_t p);
  // The chain of vertices from the segment's first end to its second through every point of
  // `near` within the separation of it; false when the chain would stray too far from the
  // segment.
  bool Chain(uint32_t a, uint32_t b, const std::vector<uint32_t> &near, std::vector<uint32_t> &chain) const;
  // Whether the piece may be kept beside those kept so far; its crossings with them go to
  // `crossings`.
  bool Fits(const Piece &s, std::vector<Crossing> &crossings);
  // Whether the kept piece p lets s be kept; a clean crossing goes to `crossings`.
  bool Beside(Vec A, Vec B, const Piece &s, uint32_t p, std::vector<Crossing> &crossings) const;

  const double *m_xy;
  uint32_t m_points;
  double m_eps = 0;
  std::vector<uint32_t> m_canonical; // per point: its canonical vertex, kNone until asked
  std::vector<Piece> m_kept;
  std::vector<uint32_t> m_seen; // per kept piece: the stamp of the last test against it
  uint32_t m_stamp = 0;
  std::unique_ptr<Grid> m_grid;  // kept pieces, each in every cell within 2 separations
  std::unique_ptr<Grid> m_xgrid; // the crossings, each in its cell
  std::vector<Vec> m_crossings;
  std::unique_ptr<PlanPointHash> m_ends;  // the canonical vertices
  std::unique_ptr<PlanPointHash> m_close; // the points near any segment
};

uint32_t Separation::Canonical(uint32_t p) {
  if (m_canonical[p] != kNone) return m_canonical[p];
  const Vec v = At(p);
  uint32_t c = m_ends->Nearest(v.y, v.x, m_eps);
  if (c == kNone) {
    m_ends->Add(p, v.y, v.x);
    c = p;
  }
  return m_canonical[p] = c;
}

bool Separation::Chain(uint32_t a, uint32_t b, const std::vector<uint32_t> &near, std::vector<uint32_t> &chain) const {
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
      for (size_t i = low; i <= high + 1; ++i) atVertex = atVertex || Length(v - At(chain[i])) < m_eps;
      for (size_t i = low; i <= high && !atVertex; ++i)
        close = close || Distance(v, At(chain[i]), At(chain[i + 1])) < m_eps;
      if (atVertex) p.placed = true;
      if (atVertex || !close) continue;
      // A chain that would bend farther than twice the separation from its segment is given
      // up: points so close together along it are not to be sorted out.
      if (!(Distance(v, A, B) < 2 * m_eps)) return false;
      const double t = std::clamp(p.t, places[piece], places[piece + 1]);
      chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(piece) + 1, p.point);
      places.insert(places.begin() + static_cast<std::ptrdiff_t>(piece) + 1, t);
      p.placed = taken = true;
    }
    if (!taken) return true;
  }
  return false;
}

bool Separation::Beside(Vec A, Vec B, const Piece &s, uint32_t p, std::vector<Crossing> &crossings) const {
  const Piece &q = m_kept[p];
  const Vec C = At(q.a), D = At(q.b);
  if ((s.a == q.a && s.b == q.b) || (s.a == q.b && s.b == q.a)) return false; // the same piece again
  if (s.a == q.a || s.a == q.b || s.b == q.a || s.b == q.b) {
    // One common end: apart elsewhere unless they fold onto each other.
    const Vec sFar = s.a == q.a || s.a == q.b ? B : A, qFar = q.a == s.a || q.a == s.b ? D : C;
    return Distance(qFar, A, B) >= m_eps && Distance(sFar, C, D) >= m_eps;
  }
  if (Distance(C, A, B) < m_eps || Distance(D, A, B) < m_eps || Distance(A, C, D) < m_eps || Distance(B, C, D) < m_eps)
    return false;
  // Every end lies a separation or more from the other piece: they are a separation apart, or
  // cross. The signed distances of the ends from the other's line are far more exact than the
  // separation; an end on the other's line (within a ten-thousandth of it) lies beyond the
  // other's ends, and then the two cannot cross without an end coming closer than that.
  const Vec d = B - A, e = D - C;
  const double ls = Length(d), lq = Length(e);
  const double sc = Cross(d, C - A) / ls, sd = Cross(d, D - A) / ls;
  const double sa = Cross(e, A - C) / lq, sb = Cross(e, B - C) / lq;
  const double onLine = 1e-4 * m_eps;
  if (std::fabs(sc) < onLine || std::fabs(sd) < onLine || std::fabs(sa) < onLine || std::fabs(sb) < onLine) return true;
  if ((sc < 0) == (sd < 0) || (sa < 0) == (sb < 0)) return true;
  if (std::fabs(Cross(d, e)) < kMinSine * ls * lq) return false;
  const double t = sa / (sa - sb);
  crossings.push_back(Crossing{Vec{A.x + t * d.x, A.y + t * d.y}, p});
  return true;
}

bool Separation::Fits(const Piece &s, std::vector<Crossing> &crossings) {
  const Vec A = At(s.a), B = At(s.b);
  if (s.a == s.b || !(Length(B - A) >= m_eps)) return false;
  crossings.clear();
  if (++m_stamp == 0) {
    std::fill(m_seen.begin(), m_seen.end(), 0);
    m_stamp = 1;
  }
  const double r = 2 * m_eps;
  const bool apart = m_grid->Band(A, B, r, [&](size_t cell) {
    return m_grid->Items(cell,
                         [&](uint32_t p) {
                           if (m_seen[p] == m_stamp) return true;
                           m_seen[p] = m_stamp;
                           return Beside(A, B, s, p, crossings);
                         }) &&
           // A crossing already made must stay clear of every other piece.
           m_xgrid->Items(cell, [&](uint32_t x) { return !(Distance(m_crossings[x], A, B) < r); });
  });
  if (!apart) return false;
  // The new crossings: clear of each other, of every other piece and of every point.
  for (size_t i = 0; i < crossings.size(); ++i) {
    const Vec X = crossings[i].at;
    for (size_t j = i + 1; j < crossings.size(); ++j)
      if (Length(X - crossings[j].at) < r) return false;
    if (m_close->Nearest(X.y, X.x, r) != kNone) return false;
    const bool clear = m_grid->Items(m_grid->CellOf(X), [&](uint32_t p) {
      if (p == crossings[i].piece) return true;
      return !(Distance(X, At(m_kept[p].a), At(m_kept[p].b)) < r);
    });
    if (!clear) return false;
  }
  return true;
}

void Separation::Run(const int *segments, const int *markers, int count, int firstRing, int secondRing,
                     std::vector<int> &outSegments, std::vector<int> &outMarkers) {
  outSegments.clear();
  outMarkers.clear();
  if (!segments || count <= 0 || !m_xy || m_points == 0) return;
  const size_t n = static_cast<size_t>(count);
  // The segments whose ends are finite points of the run, rings first.
  std::vector<uint32_t> order;
  order.reserve(n);
  const auto usable = [&](size_t s) {
    const int a = segments[2 * s], b = segments[2 * s + 1];
    return a >= 0 && b >= 0 && static_cast<uint32_t>(a) < m_points && static_cast<uint32_t>(b) < m_points &&
           Finite(static_cast<uint32_t>(a)) && Finite(static_cast<uint32_t>(b));
  };
  const auto ring = [&](size_t s) { return markers && (markers[s] == firstRing || markers[s] == secondRing); };
  for (int pass = 0; pass < 2; ++pass)
    for (size_t s = 0; s < n; ++s)
      if (usable(s) && ring(s) == (pass == 0)) order.push_back(static_cast<uint32_t>(s));
  if (order.empty()) return;

  // The separation, from the largest coordinate; the rectangle of the segments.
  double largest = 1, minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (uint32_t p = 0; p < m_points; ++p)
    if (Finite(p)) largest = std::max({largest, std::fabs(At(p).x), std::fabs(At(p).y)});
  m_eps = kRelativeSeparation * largest;
  for (uint32_t s : order)
    for (int k = 0; k < 2; ++k) {
      const Vec v = At(static_cast<uint32_t>(segments[2 * s + k]));
      minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
  const double margin = 8 * m_eps;
  minX -= margin, minY -= margin, maxX += margin, maxY += margin;

  // Canonical ends, in the order the segments are taken.
  m_canonical.assign(m_points, kNone);
  m_ends = std::make_unique<PlanPointHash>(m_eps, minX, minY);
  m_ends->Reserve(2 * order.size());
  std::vector<uint32_t> ends(2 * n, kNone);
  for (uint32_t s : order)
    for (int k = 0; k < 2; ++k) ends[2 * s + k] = Canonical(static_cast<uint32_t>(segments[2 * s + k]));

  // The points within four separations of each segment (a chain bends at most two from it, and
  // a point within a separation of a piece must be among them).
  Grid bands(minX, minY, maxX, maxY, order.size());
  for (uint32_t s : order) {
    if (ends[2 * s] == ends[2 * s + 1]) continue;
    bands.Band(At(ends[2 * s]), At(ends[2 * s + 1]), 4 * m_eps, [&](size_t cell) {
      bands.Add(cell, s);
      return true;
    });
  }
  std::vector<std::pair<uint32_t, uint32_t>> near; // (segment, point)
  m_close = std::make_unique<PlanPointHash>(2 * m_eps, minX, minY);
  for (uint32_t p = 0; p < m_points; ++p) {
    if (!Finite(p)) continue;
    const Vec v = At(p);
    if (!(v.x >= minX && v.x <= maxX && v.y >= minY && v.y <= maxY)) continue;
    size_t before = near.size();
    const size_t cell = bands.CellOf(v);
    bands.Items(cell, [&](uint32_t s) {
      // A segment comes once a cell, and a point is looked for in one cell only.
      if (Distance(v, At(ends[2 * s]), At(ends[2 * s + 1])) < 4 * m_eps) near.emplace_back(s, p);
      return true;
    });
    if (near.size() > before) m_close->Add(p, v.y, v.x);
  }
  std::sort(near.begin(), near.end());

  // The pieces, and which of them fit.
  m_grid = std::make_unique<Grid>(minX, minY, maxX, maxY, order.size());
  m_xgrid = std::make_unique<Grid>(minX, minY, maxX, maxY, order.size());
  std::vector<std::vector<Piece>> kept(n); // per segment, in order along it
  std::vector<uint32_t> candidates;
  std::vector<uint32_t> chain;
  std::vector<Crossing> crossings;
  for (uint32_t s : order) {
    const uint32_t a = ends[2 * s], b = ends[2 * s + 1];
    if (a == b) continue;
    candidates.clear();
    auto it = std::lower_bound(near.begin(), near.end(), std::pair<uint32_t, uint32_t>{s, 0});
    for (; it != near.end() && it->first == s; ++it) {
      // A point within the separation of an end stands for that end.
      uint32_t c = m_canonical[it->second];
      if (c == kNone) {
        const Vec v = At(it->second);
        c = m_ends->Nearest(v.y, v.x, m_eps);
        if (c == kNone) c = it->second;
      }
      if (c != a && c != b) candidates.push_back(c);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (!Chain(a, b, candidates, chain)) continue;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      const Piece piece{chain[i], chain[i + 1], s};
      if (!Fits(piece, crossings)) continue;
      const uint32_t id = static_cast<uint32_t>(m_kept.size());
      m_kept.push_back(piece);
      m_seen.push_back(0);
      m_grid->Band(At(piece.a), At(piece.b), 2 * m_eps, [&](size_t cell) {
        m_grid->Add(cell, id);
        return true;
      });
      for (const Crossing &x : crossings) {
        m_xgrid->Add(m_xgrid->CellOf(x.at), static_cast<uint32_t>(m_crossings.size()));
        m_crossings.push_back(x.at);
      }
      kept[s].push_back(piece);
    }
  }

  for (size_t s = 0; s < n; ++s)
    for (const Piece &piece : kept[s]) {
      outSegments.push_back(static_cast<int>(piece.a));
      outSegments.push_back(static_cast<int>(piece.b));
      outMarkers.push_back(markers ? markers[s] : 0);
    }
}

} // namespace

void Separate(const double *xy, int points, const int *segments, const int *markers, int count, int firstRing,
              int secondRing, std::vector<int> &outSegments, std::vector<int> &outMarkers) {
  Separation(xy, points).Run(segments, markers, count, firstRing, secondRing, outSegments, outMarkers);
}

} // namespace meshconstraints
