// The cut of one face of the ground to a perimeter (anysurface/PerimeterCutter.h): the face's
// outline through the points the perimeter cuts its sides at, the polygons of the face inside the
// perimeter from the pieces of the rings in it, and those polygons cut into triangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "anysurface/PerimeterCutter.h"
#include "foundation/GeoConstants.h"
#include "geometry/GeoFunctions.h"
#include "platform/Debug.h"

namespace perimetercut {

namespace {

// The angle from the direction (ue, un) anticlockwise to (ve, vn), in [0, 2 pi).
double AngleFrom(double ue, double un, double ve, double vn) {
  const double a = std::atan2(ue * vn - un * ve, ue * ve + un * vn);
  return a < 0 ? a + 2 * geo_pi : a;
}

// Whether p lies inside the polygon of positions (even-odd).
bool InsidePolygon(const std::vector<uint32_t> &polygon, const std::vector<geo_nee> &at, const geo_nee &p) {
  bool inside = false;
  for (size_t k = 0; k < polygon.size(); ++k) {
    const geo_nee &a = at[polygon[k]], &c = at[polygon[(k + 1) % polygon.size()]];
    if ((a.northing > p.northing) != (c.northing > p.northing) &&
        p.easting < a.easting + (p.northing - a.northing) / (c.northing - a.northing) * (c.easting - a.easting))
      inside = !inside;
  }
  return inside;
}
double TwiceArea(const std::vector<uint32_t> &polygon, const std::vector<geo_nee> &at) {
  double twice = 0;
  for (size_t k = 1; k + 1 < polygon.size(); ++k) twice += geo_plan_turn(at[polygon[0]], at[polygon[k]], at[polygon[k + 1]]);
  return twice;
}

// A polygon that visits a point more than once (where rings touch, or a ring touches itself)
// goes on at that point along the side that keeps what it bounds on its left nearest: from each
// side coming in, the first side going out clockwise from it. So it falls into polygons whose
// visits of a point each bound their own angle there.
void SeparateAtTouches(const std::vector<uint32_t> &given, const std::vector<geo_nee> &at,
                       std::vector<std::vector<uint32_t>> &out) {
  // (A point given twice in a row, as where one chain ends and the next begins, is one visit.)
  std::vector<uint32_t> polygon;
  for (uint32_t p : given)
    if (polygon.empty() || polygon.back() != p) polygon.push_back(p);
  while (polygon.size() > 1 && polygon.back() == polygon.front()) polygon.pop_back();
  const size_t n = polygon.size();
  if (n < 3) return;
  std::vector<std::pair<uint32_t, uint32_t>> byPoint(n);
  for (size_t i = 0; i < n; ++i) byPoint[i] = {polygon[i], static_cast<uint32_t>(i)};
  std::sort(byPoint.begin(), byPoint.end());
  // next[i]: the visit whose side out follows the side into visit i.
  std::vector<uint32_t> next(n);
  for (size_t i = 0; i < n; ++i) next[i] = static_cast<uint32_t>(i);
  bool touches = false;
  for (size_t g = 0; g < n;) {
    size_t h = g + 1;
    while (h < n && byPoint[h].first == byPoint[g].first) ++h;
    if (h - g > 1) {
      touches = true;
      const geo_nee &x = at[byPoint[g].first];
      const auto angle = [&](uint32_t point) {
        return std::atan2(at[point].northing - x.northing, at[point].easting - x.easting);
      };
      for (size_t a = g; a < h; ++a) {
        const uint32_t in = byPoint[a].second;
        const double from = angle(polygon[(in + n - 1) % n]);
        double least = HUGE_VAL;
        for (size_t b = g; b < h; ++b) {
          const uint32_t outVisit = byPoint[b].second;
          double turn = from - angle(polygon[(outVisit + 1) % n]);
          while (turn <= 0) turn += 2 * geo_pi;
          while (turn > 2 * geo_pi) turn -= 2 * geo_pi;
          if (turn < least) least = turn, next[in] = outVisit;
        }
      }
    }
    g = h;
  }
  if (!touches) {
    out.push_back(polygon);
    return;
  }
  std::vector<char> used(n, 0);
  for (size_t start = 0; start < n; ++start) {
    if (used[start]) continue;
    std::vector<uint32_t> cycle;
    // Visit v's side out runs to visit v + 1, whose side in leads on to next[v + 1].
    for (uint32_t v = next[start]; !used[v] && cycle.size() <= n; v = next[(v + 1) % n]) {
      used[v] = 1;
      cycle.push_back(polygon[v]);
    }
    out.push_back(std::move(cycle));
  }
}

} // namespace

void Cutter::CutFace(uint32_t f, const uint32_t *pieces, const uint32_t *piecesEnd) {
  const Face &face = m_faces[f];
  // The outline: each corner, then the points the perimeter cuts the side from it at.
  m_cycle.clear();
  bool cut = false;
  for (int k = 0; k < 3; ++k) {
    m_cycle.push_back(GroundPoint(face.v[k]));
    const Side &s = m_sides[face.side[k]];
    cut = cut || s.count;
    if (Forward(face, k))
      for (uint32_t j = 0; j < s.count; ++j) m_cycle.push_back(m_breaks[s.first + j].point);
    else
      for (uint32_t j = s.count; j-- > 0;) m_cycle.push_back(m_breaks[s.first + j].point);
  }
  m_polygons.clear();
  if (pieces == piecesEnd) {
    if (m_inside[f] != 1) return;
    if (!cut) {
      m_triangles.insert(m_triangles.end(), m_cycle.begin(), m_cycle.end());
      return;
    }
    m_polygons.push_back(m_cycle);
  } else if (!FacePolygons(f, pieces, piecesEnd)) {
    // The rings' pieces in the face do not make its polygons (places that disagree within
    // rounding, where the perimeter and the ground's points lie micrometres apart): the face's
    // outline through the points its sides are cut at is cut into triangles, and those whose
    // middle lies inside are kept, so that the face still meets its neighbours point for point.
    const geo_nee centroid = Centroid(face);
    platform::OutputDebugStringA(("Partial cut/fill TIN: the perimeter's pieces in the ground's triangle at E " +
                                  std::to_string(centroid.easting) + " N " + std::to_string(centroid.northing) +
                                  " do not close; its parts are kept or left out as their middles lie\n")
                                     .c_str());
    std::vector<uint32_t> fan;
    m_ears.Cut(m_cycle, m_points, fan);
    for (size_t t = 0; t + 2 < fan.size(); t += 3) {
      const geo_nee &a = m_points[fan[t]], &b = m_points[fan[t + 1]], &c = m_points[fan[t + 2]];
      const geo_nee middle{a.northing + ((b.northing - a.northing) + (c.northing - a.northing)) / 3,
                           a.easting + ((b.easting - a.easting) + (c.easting - a.easting)) / 3, 0};
      if (InsidePerimeter(middle, kNone)) m_triangles.insert(m_triangles.end(), fan.begin() + t, fan.begin() + t + 3);
    }
    return;
  }
  std::vector<std::vector<uint32_t>> separate;
  for (const std::vector<uint32_t> &polygon : m_polygons) SeparateAtTouches(polygon, m_points, separate);
  for (const std::vector<uint32_t> &polygon : separate) m_ears.Cut(polygon, m_points, m_triangles);
}

// The polygons of face f inside the perimeter, from the ring pieces in it. False where they do
// not close.
bool Cutter::FacePolygons(uint32_t f, const uint32_t *pieces, const uint32_t *piecesEnd) {
  const uint32_t m = static_cast<uint32_t>(m_cycle.size());
  m_cyclePositions.clear();
  for (uint32_t p = 0; p < m; ++p) m_cyclePositions.push_back({m_cycle[p], p});
  std::sort(m_cyclePositions.begin(), m_cyclePositions.end());
  const auto positionOf = [&](uint32_t point) {
    const auto at = std::lower_bound(m_cyclePositions.begin(), m_cyclePositions.end(), std::pair{point, 0u});
    return at != m_cyclePositions.end() && at->first == point ? at->second : kNone;
  };
  // The chains: runs of the face's pieces one after the other in their ring, each from the
  // outline to the outline (a run that touches the outline between is two chains there: what it
  // bounds on its left lies on both sides of it there, in two pieces), and whole loops that do
  // not reach the outline.
  struct Chain {
    std::vector<uint32_t> points;
    bool open;
  };
  std::vector<Chain> chains;
  std::vector<char> taken(static_cast<size_t>(piecesEnd - pieces), 0);
  const auto indexOf = [&](uint32_t piece) {
    const uint32_t *at = std::lower_bound(pieces, piecesEnd, piece);
    return at != piecesEnd && *at == piece ? static_cast<size_t>(at - pieces) : SIZE_MAX;
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const uint32_t *i = pieces; i != piecesEnd; ++i) {
      if (taken[i - pieces] ||
          (pass == 0 && m_owner[PrevPiece(*i)] == f && positionOf(m_ring[*i].point) == kNone))
        continue;
      Chain chain{{m_ring[*i].point}, pass == 0};
      for (uint32_t j = *i;;) {
        const size_t at = indexOf(j);
        if (at == SIZE_MAX || taken[at]) break;
        taken[at] = 1;
        j = NextPiece(j);
        chain.points.push_back(m_ring[j].point);
        if (m_owner[j] != f || (chain.open && positionOf(m_ring[j].point) != kNone)) break;
      }
      if (!chain.open) chain.points.pop_back(); // the loop's first point again
      // (A chain from a point back to it that bounds nothing, a spike along a line, divides
      // nothing.)
      if ((!chain.open || chain.points.front() == chain.points.back()) && TwiceArea(chain.points, m_points) == 0)
        continue;
      chains.push_back(std::move(chain));
    }
  // Two chains that run one way and back the same way bound nothing.
  for (size_t a = 0; a < chains.size(); ++a)
    for (size_t b = a + 1; b < chains.size(); ++b)
      if (chains[a].open && chains[b].open && chains[a].points.size() == chains[b].points.size() &&
          std::equal(chains[a].points.begin(), chains[a].points.end(), chains[b].points.rbegin())) {
        chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(b));
        chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(a));
        --a;
        break;
      }

  // The ends of the open chains round the outline: by position, and at one position by the
  // direction the chain leaves it in, from the outline onwards round to the outline behind.
  struct End {
    uint32_t position;
    double angle;
    uint32_t chain;
    bool entry;
  };
  std::vector<End> ends;
  for (uint32_t c = 0; c < chains.size(); ++c) {
    if (!chains[c].open) continue;
    const std::vector<uint32_t> &pts = chains[c].points;
    for (const bool entry : {true, false}) {
      const uint32_t point = entry ? pts.front() : pts.back(), toward = entry ? pts[1] : pts[pts.size() - 2];
      const uint32_t p = positionOf(point);
      if (p == kNone) return false;
      const geo_nee &v = m_points[point], &next = m_points[m_cycle[(p + 1) % m]], &prev = m_points[m_cycle[(p + m - 1) % m]],
                    &w = m_points[toward];
      const double wedge = AngleFrom(next.easting - v.easting, next.northing - v.northing, prev.easting - v.easting,
                                     prev.northing - v.northing);
      double angle = AngleFrom(next.easting - v.easting, next.northing - v.northing, w.easting - v.easting,
                               w.northing - v.northing);
      if (angle > wedge) angle = angle > (wedge + 2 * geo_pi) / 2 ? 0 : wedge;
      ends.push_back(End{p, angle, c, entry});
    }
  }
  // (A chain that leaves a point and comes back to it the same way, a spike: what it bounds on
  // its left lies inside it where it turns anticlockwise, so that it is left at once, else round
  // it, so that the outline round it is taken.)
  const auto spikeInside = [&](uint32_t c) { return TwiceArea(chains[c].points, m_points) > 0; };
  std::sort(ends.begin(), ends.end(), [&](const End &x, const End &y) {
    if (x.position != y.position) return x.position < y.position;
    if (x.angle != y.angle) return x.angle > y.angle;
    if (x.chain != y.chain) return x.chain < y.chain;
    return x.entry != y.entry && (x.entry ? !spikeInside(x.chain) : spikeInside(x.chain));
  });
  // Round the outline the chains come in and go out by turns. Where the directions at one point
  // are too close to tell apart (a spike thinner than the rounding), the ends at each point are
  // put in the turns that fit: entries in their order into the places for entries, exits into
  // those for exits.
  const size_t E = ends.size();
  const auto alternate = [&] {
    for (size_t e = 0; e < E; ++e)
      if (ends[e].entry == ends[(e + 1) % E].entry) return false;
    return true;
  };
  if (!alternate()) {
    bool fitted = false;
    std::vector<End> order;
    for (size_t phase = 0; phase < 2 && !fitted; ++phase) {
      order.clear();
      fitted = true;
      for (size_t g = 0; g < E && fitted;) {
        size_t h = g;
        while (h < E && ends[h].position == ends[g].position) ++h;
        std::vector<End> entries, exits;
        for (size_t e = g; e < h; ++e) (ends[e].entry ? entries : exits).push_back(ends[e]);
        size_t ne = 0, nx = 0;
        for (size_t e = g; e < h && fitted; ++e) {
          const bool entry = (e + phase) % 2 == 0;
          if (entry ? ne == entries.size() : nx == exits.size())
            fitted = false;
          else
            order.push_back(entry ? entries[ne++] : exits[nx++]);
        }
        g = h;
      }
    }
    if (!fitted) return false;
    ends.swap(order);
  }

  // From each chain's last point round the outline to the next chain's first, and along it.
  std::vector<size_t> exitOf(chains.size(), SIZE_MAX);
  for (size_t e = 0; e < E; ++e)
    if (!ends[e].entry) exitOf[ends[e].chain] = e;
  std::vector<char> used(chains.size(), 0);
  for (uint32_t c0 = 0; c0 < chains.size(); ++c0) {
    if (!chains[c0].open || used[c0]) continue;
    std::vector<uint32_t> polygon;
    for (uint32_t c = c0; !used[c];) {
      used[c] = 1;
      polygon.insert(polygon.end(), chains[c].points.begin(), chains[c].points.end());
      // (Two ends at one position: nothing between them, unless the way round passed the
      // outline's first position, which takes the whole outline but that position.)
      const size_t e = exitOf[c], n = (e + 1) % E;
      const uint32_t from = ends[e].position, to = ends[n].position;
      if (from != to || n <= e)
        for (uint32_t p = (from + 1) % m; p != to; p = (p + 1) % m) polygon.push_back(m_cycle[p]);
      c = ends[n].chain;
    }
    m_polygons.push_back(std::move(polygon));
  }

  // Whole loops in the face: one that bounds what it holds is a polygon; one that bounds what
  // lies round it (a hole) goes into the polygon that holds it, through a point they share.
  std::vector<std::vector<uint32_t>> holes;
  bool outlineInside = false, outlineKnown = E > 0;
  for (const Chain &chain : chains) {
    if (chain.open) continue;
    if (TwiceArea(chain.points, m_points) > 0)
      m_polygons.push_back(chain.points);
    else
      holes.push_back(chain.points);
  }
  if (!outlineKnown) {
    // No chain meets the outline: the face round the loops lies inside where its middle lies
    // inside the perimeter but for the loops that hold it.
    const geo_nee centroid = Centroid(m_faces[f]);
    outlineInside = InsidePerimeter(centroid, kNone);
    for (const Chain &chain : chains)
      if (InsidePolygon(chain.points, m_points, centroid)) outlineInside = !outlineInside;
    if (outlineInside) m_polygons.push_back(m_cycle);
  }
  for (bool progress = true; !holes.empty() && progress;) {
    progress = false;
    for (size_t h = 0; h < holes.size(); ++h) {
      const std::vector<uint32_t> &hole = holes[h];
      size_t longest = 0;
      for (size_t k = 0; k < hole.size(); ++k)
        if (Length(m_points[hole[k]], m_points[hole[(k + 1) % hole.size()]]) >
            Length(m_points[hole[longest]], m_points[hole[(longest + 1) % hole.size()]]))
          longest = k;
      const geo_nee mid = Lerp(m_points[hole[longest]], m_points[hole[(longest + 1) % hole.size()]], 0.5);
      for (std::vector<uint32_t> &polygon : m_polygons) {
        if (!InsidePolygon(polygon, m_points, mid)) continue;
        size_t at = SIZE_MAX, from = 0;
        for (size_t p = 0; p < polygon.size() && at == SIZE_MAX; ++p)
          for (size_t k = 0; k < hole.size(); ++k)
            if (hole[k] == polygon[p]) {
              at = p;
              from = k;
              break;
            }
        if (at == SIZE_MAX) continue;
        std::vector<uint32_t> spliced(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        for (size_t k = 1; k <= hole.size(); ++k) spliced.push_back(hole[(from + k) % hole.size()]);
        spliced.insert(spliced.end(), polygon.begin() + static_cast<std::ptrdiff_t>(at) + 1, polygon.end());
        polygon.swap(spliced);
        holes.erase(holes.begin() + static_cast<std::ptrdiff_t>(h));
        progress = true;
        break;
      }
      if (progress) break;
    }
  }
  if (!holes.empty())
    platform::OutputDebugStringA("Partial cut/fill TIN: a loop of the perimeter that bounds a hole inside one of the "
                                 "ground's triangles shares no point with what holds it; the hole is filled\n");
  return true;
}

} // namespace perimetercut
