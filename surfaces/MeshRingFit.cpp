// The fit of a mesh generator run's output to its rings and the judging of its hole seeds
// (surfaces/MeshRingFit.h).
#include "surfaces/MeshRingFit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/GeoCoordinates.h"
#include "geometry/GeoFunctions.h"
#include "platform/Debug.h"
#include "platform/TextCodec.h"
#include "surfaces/MeshConstraints.h"
#include "surfaces/MeshSeeds.h"
#include "surfaces/TriangleBridge.h"

namespace meshringfit {

namespace {

// The plan area inside a polygon's ring, from its first point; false for a polygon without one.
bool RingArea(const geotin_Point *points, const geotin_Polygon &p, double &area) {
  if (!p.ringPoints || p.ringSize < 3) return false;
  const geotin_Point &o = points[p.ringPoints[0]];
  double twice = 0;
  for (uint32_t k = 1; k + 1 < p.ringSize; ++k) {
    const geotin_Point &a = points[p.ringPoints[k]], &b = points[p.ringPoints[k + 1]];
    twice += (a.easting - o.easting) * (b.northing - o.northing) - (b.easting - o.easting) * (a.northing - o.northing);
  }
  area = std::fabs(twice) / 2;
  return true;
}

// The length of a polygon's ring (0 without one).
double RingLength(const geotin_Point *points, const geotin_Polygon &p) {
  if (!p.ringPoints || p.ringSize < 3) return 0;
  double length = 0;
  for (uint32_t k = 0; k < p.ringSize; ++k) {
    const geotin_Point &a = points[p.ringPoints[k]], &b = points[p.ringPoints[(k + 1) % p.ringSize]];
    length += std::hypot(b.easting - a.easting, b.northing - a.northing);
  }
  return length;
}

// The triangles of the polygon `corners` (anticlockwise, positions at `xy`), three corners each
// and anticlockwise, appended to `triangles`: ears cut off one by one, each turning left and
// holding no other corner, the first such ear round the polygon each time. Where that leaves a
// triangle without area (a corner within the rounding of the positions, four units in the last
// place of the largest coordinate, of the line through the other two: three points of a side that
// the generator split lie so), the polygon is cut again, each time at the ear with an area whose
// smallest angle is the largest and that holds no other corner within the rounding: from the
// polygon's bends outward, so that points in line on one hand are joined to points on the other.
// False, with `triangles` as it was, where no such ear is
// left (a polygon that folds onto itself within rounding, or only points in line).
bool CutEars(const std::vector<int> &polygon, const double *xy, std::vector<int> &triangles) {
  const size_t given = triangles.size();
  const double ox = xy[2 * static_cast<size_t>(polygon[0])], oy = xy[2 * static_cast<size_t>(polygon[0]) + 1];
  double largest = 0;
  for (int c : polygon)
    largest = std::max({largest, std::fabs(xy[2 * static_cast<size_t>(c)]), std::fabs(xy[2 * static_cast<size_t>(c) + 1])});
  const double rounding = 4 * std::numeric_limits<double>::epsilon() * largest;
  const auto x = [xy](int p) { return xy[2 * static_cast<size_t>(p)]; };
  const auto y = [xy](int p) { return xy[2 * static_cast<size_t>(p) + 1]; };
  const auto turn = [&](int p, int q, int r) { // > 0: p q r turns left (from the first corner, for the digits)
    const double px = x(p) - ox, py = y(p) - oy, qx = x(q) - ox, qy = y(q) - oy, rx = x(r) - ox, ry = y(r) - oy;
    return (qx - px) * (ry - py) - (qy - py) * (rx - px);
  };
  // The sine of the smallest angle of p q r where each of its corners lies beyond the rounding of
  // the line through the other two (twice its area over its longest side); 0 where one does not.
  const auto shape = [&](int p, int q, int r) {
    const double twice = turn(p, q, r);
    double sides[3] = {std::hypot(x(q) - x(p), y(q) - y(p)), std::hypot(x(r) - x(q), y(r) - y(q)),
                       std::hypot(x(p) - x(r), y(p) - y(r))};
    std::sort(sides, sides + 3);
    return twice > rounding * sides[2] ? twice / (sides[2] * sides[1]) : 0.0;
  };
  // Whether the ear p q r holds no other corner: each lies to the right of one of its sides (by
  // more than the rounding where `margin`: a corner on a side's line within the rounding is held,
  // as one that the side would run through).
  const auto empty = [&](const std::vector<int> &corners, int p, int q, int r, bool margin) {
    const auto length = [&](int a, int b) { return margin ? rounding * std::hypot(x(b) - x(a), y(b) - y(a)) : 0.0; };
    const double pq = length(p, q), qr = length(q, r), rp = length(r, p);
    for (int s : corners)
      if (s != p && s != q && s != r && !(turn(p, q, s) < -pq || turn(q, r, s) < -qr || turn(r, p, s) < -rp))
        return false;
    return true;
  };
  // One cut of the whole polygon: the first ear round it each time, or the best shaped.
  std::vector<int> corners;
  const auto cutAll = [&](bool best) {
    corners = polygon;
    while (corners.size() > 3) {
      const size_t n = corners.size();
      size_t at = n;
      double atShape = 0;
      for (size_t i = 0; i < n; ++i) {
        const int p = corners[(i + n - 1) % n], q = corners[i], r = corners[(i + 1) % n];
        if (!best) {
          if (turn(p, q, r) > 0 && empty(corners, p, q, r, false)) {
            at = i;
            break;
          }
        } else if (const double form = shape(p, q, r); form > atShape && empty(corners, p, q, r, true)) {
          at = i;
          atShape = form;
        }
      }
      if (at == n) return false;
      triangles.insert(triangles.end(), {corners[(at + n - 1) % n], corners[at], corners[(at + 1) % n]});
      corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (!(best ? shape(corners[0], corners[1], corners[2]) > 0 : turn(corners[0], corners[1], corners[2]) > 0))
      return false;
    triangles.insert(triangles.end(), corners.begin(), corners.end());
    return true;
  };
  bool withArea = cutAll(false);
  for (size_t t = given; withArea && t < triangles.size(); t += 3)
    withArea = shape(triangles[t], triangles[t + 1], triangles[t + 2]) > 0;
  if (withArea) return true;
  triangles.resize(given);
  if (cutAll(true)) return true;
  triangles.resize(given);
  return false;
}

// The sides of a run's output with no triangle on their right: the mesh's boundary, each side the
// way its triangle runs along it (from, to), with that triangle and the slot of the neighbour
// across it. Sorted by their ends (OpenSidesOf).
struct OpenSide {
  int from, to, triangle, slot;
};

bool OpenSideBefore(const OpenSide &a, const OpenSide &b) {
  return a.from < b.from || (a.from == b.from && a.to < b.to);
}

std::vector<OpenSide> OpenSidesOf(const geotin_MeshIO &out) {
  std::vector<OpenSide> open;
  for (int t = 0; t < out.numberoftriangles; ++t)
    for (int k = 0; k < 3; ++k)
      if (out.neighborlist[3 * static_cast<size_t>(t) + k] < 0)
        open.push_back({out.trianglelist[3 * static_cast<size_t>(t) + (k + 1) % 3],
                        out.trianglelist[3 * static_cast<size_t>(t) + (k + 2) % 3], t, k});
  std::sort(open.begin(), open.end(), OpenSideBefore);
  return open;
}

const OpenSide *FindOpenSide(const std::vector<OpenSide> &open, int from, int to) {
  const auto at = std::lower_bound(open.begin(), open.end(), OpenSide{from, to, 0, 0}, OpenSideBefore);
  return at != open.end() && at->from == from && at->to == to ? &*at : nullptr;
}

// A side of a triangle, from one corner to the next, as one number; and sides so numbered with
// the slot (3 x triangle + the corner facing the side) of the triangle's neighbour across each,
// sorted, in which FindSide looks one up.
uint64_t SideKey(int from, int to) {
  return static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32 | static_cast<uint32_t>(to);
}
using SideSlots = std::vector<std::pair<uint64_t, size_t>>;
const size_t *FindSide(const SideSlots &sides, uint64_t side) {
  const auto at = std::lower_bound(sides.begin(), sides.end(), std::pair<uint64_t, size_t>{side, 0});
  return at != sides.end() && at->first == side ? &at->second : nullptr;
}

// Links triangles added to a mesh (`added`, three corners each, anticlockwise; numbered from
// `first`) across their sides: to another added one, or to a triangle of the mesh whose side
// without a neighbour runs the other way (`bare`, with its slot). The added ones' neighbours go
// to `across` (three each, -1 none), and the slots of `bare` linked, with the added triangle, to
// `linked`. Throws std::bad_alloc.
void LinkAddedTriangles(const std::vector<int> &added, int first, SideSlots bare, int *across,
                        std::vector<std::pair<size_t, int>> &linked) {
  const size_t A = added.size() / 3;
  const auto corner = [&](size_t s, size_t step) { return added[s - s % 3 + (s + step) % 3]; };
  SideSlots addedSides;
  for (size_t s = 0; s < 3 * A; ++s) addedSides.emplace_back(SideKey(corner(s, 1), corner(s, 2)), s);
  std::sort(bare.begin(), bare.end());
  std::sort(addedSides.begin(), addedSides.end());
  for (size_t s = 0; s < 3 * A; ++s) {
    const uint64_t back = SideKey(corner(s, 2), corner(s, 1));
    across[s] = -1;
    if (const size_t *other = FindSide(addedSides, back)) {
      across[s] = first + static_cast<int>(*other / 3);
    } else if (const size_t *side = FindSide(bare, back)) {
      across[s] = static_cast<int>(*side / 3);
      linked.emplace_back(*side, first + static_cast<int>(s / 3));
    }
  }
}

// Grows the corner and neighbour arrays of a run's output (the generator's) to `room`
// triangles; they keep what they hold. Throws std::bad_alloc, the output then as it was.
void GrowTriangleArrays(geotin_MeshIO &out, size_t room) {
  int *cornerList = static_cast<int *>(std::realloc(out.trianglelist, sizeof(int) * 3 * room));
  if (!cornerList) throw std::bad_alloc();
  out.trianglelist = cornerList;
  int *acrossList = static_cast<int *>(std::realloc(out.neighborlist, sizeof(int) * 3 * room));
  if (!acrossList) throw std::bad_alloc();
  out.neighborlist = acrossList;
}

// Adds triangles to a run's output, as ReplaceMeshTriangles with none taken out (below), without
// making the others anew. Throws std::bad_alloc, the output then as it was.
void AddMeshTriangles(geotin_MeshIO &out, const std::vector<int> &added) {
  const size_t T = static_cast<size_t>(out.numberoftriangles), A = added.size() / 3, total = T + A;
  if (A == 0) return;
  if (total > static_cast<size_t>(INT32_MAX) / 3) throw std::bad_alloc();
  SideSlots bare; // the output's sides without a neighbour
  for (size_t s = 0; s < 3 * T; ++s)
    if (out.neighborlist[s] < 0)
      bare.emplace_back(SideKey(out.trianglelist[s - s % 3 + (s + 1) % 3], out.trianglelist[s - s % 3 + (s + 2) % 3]), s);
  std::vector<int> across(3 * A);
  std::vector<std::pair<size_t, int>> linked;
  LinkAddedTriangles(added, static_cast<int>(T), std::move(bare), across.data(), linked);
  GrowTriangleArrays(out, total);
  std::copy(added.begin(), added.end(), out.trianglelist + 3 * T);
  std::copy(across.begin(), across.end(), out.neighborlist + 3 * T);
  for (const auto &[slot, triangle] : linked) out.neighborlist[slot] = triangle;
  out.numberoftriangles = static_cast<int>(total);
}

// Replaces the triangles of a run's output: those `taken` (per triangle; none where empty) go,
// those `added` (three corners each, anticlockwise) come after the ones kept, in their order.
// Each is linked across its sides to the triangle on the other side (none where that was taken
// out): a kept one, whose sides without a neighbour kept the added ones close, or another added
// one. Throws std::bad_alloc, the output then as it was.
void ReplaceMeshTriangles(geotin_MeshIO &out, const std::vector<char> &taken, const std::vector<int> &added) {
  const int T = out.numberoftriangles;
  if (taken.empty() && !out.triangleattributelist) {
    AddMeshTriangles(out, added);
    return;
  }
  const int *across = out.neighborlist;
  const auto gone = [&](int t) { return !taken.empty() && taken[static_cast<size_t>(t)]; };
  std::vector<int> number(static_cast<size_t>(T), -1); // the new number of each triangle kept
  int kept = 0;
  for (int t = 0; t < T; ++t)
    if (!gone(t)) number[static_cast<size_t>(t)] = kept++;
  const size_t A = added.size() / 3, total = static_cast<size_t>(kept) + A;
  if (total > static_cast<size_t>(INT32_MAX) / 3) throw std::bad_alloc();
  std::vector<int> newCorners(3 * total), newAcross(3 * total, -1);
  SideSlots bare; // the kept triangles' sides without a neighbour
  for (int t = 0; t < T; ++t) {
    const int n = number[static_cast<size_t>(t)];
    if (n < 0) continue;
    for (int k = 0; k < 3; ++k) {
      newCorners[3 * static_cast<size_t>(n) + k] = out.trianglelist[3 * static_cast<size_t>(t) + k];
      const int other = across[3 * static_cast<size_t>(t) + k];
      newAcross[3 * static_cast<size_t>(n) + k] = other < 0 ? -1 : number[static_cast<size_t>(other)];
      if (!added.empty() && newAcross[3 * static_cast<size_t>(n) + k] < 0)
        bare.emplace_back(SideKey(out.trianglelist[3 * static_cast<size_t>(t) + (k + 1) % 3],
                                  out.trianglelist[3 * static_cast<size_t>(t) + (k + 2) % 3]),
                          3 * static_cast<size_t>(n) + k);
    }
  }
  std::copy(added.begin(), added.end(), newCorners.begin() + 3 * static_cast<std::ptrdiff_t>(kept));
  std::vector<std::pair<size_t, int>> linked;
  LinkAddedTriangles(added, kept, std::move(bare), newAcross.data() + 3 * static_cast<size_t>(kept), linked);
  for (const auto &[slot, triangle] : linked) newAcross[slot] = triangle;
  // Into the output's arrays (grown, never shrunk, so that they keep what they hold until the
  // last one has room).
  GrowTriangleArrays(out, std::max(total, static_cast<size_t>(T)));
  if (out.triangleattributelist && out.numberoftriangleattributes > 0) {
    // (No switch asks for attributes; kept in step all the same.)
    const size_t n = static_cast<size_t>(out.numberoftriangleattributes);
    std::vector<double> attributes(n * total, 0.0);
    for (int t = 0; t < T; ++t)
      if (number[static_cast<size_t>(t)] >= 0)
        std::copy_n(out.triangleattributelist + n * static_cast<size_t>(t), n,
                    attributes.begin() + static_cast<std::ptrdiff_t>(n * static_cast<size_t>(number[static_cast<size_t>(t)])));
    double *list = static_cast<double *>(std::realloc(out.triangleattributelist, sizeof(double) * n * std::max(total, static_cast<size_t>(T))));
    if (!list) throw std::bad_alloc();
    out.triangleattributelist = list;
    std::copy(attributes.begin(), attributes.end(), list);
  }
  std::copy(newCorners.begin(), newCorners.end(), out.trianglelist);
  std::copy(newAcross.begin(), newAcross.end(), out.neighborlist);
  out.numberoftriangles = static_cast<int>(total);
}

// Takes out the parts of holes that a run pinched off. Where a point of the surface lies within
// the separation of two sides of a hole (a point 0.3 mm inside a hole 0.73 mm wide), the
// constraint set runs both sides through it, and the hole's seed empties its part on one side of
// the point only: the mesh keeps the part beyond, inside the hole's ring. A side of a hole bounds
// the hole on one hand along its whole length; so where the pieces of a hole's side, split at
// such points (points of `in` that end no segment), have no triangle on one hand along some of
// the side and triangles on both hands along the rest, the mesh on that hand of the rest is taken
// out, as far as the constraint segments bound it (as the generator empties a hole), where
// pieces of holes' sides bound all of it (a part that reaches the mesh's boundary, or another
// segment, is no part of a hole's ring pinched off). PinchedHoleParts marks those triangles (per
// triangle; empty where there are none). Throws std::bad_alloc.
std::vector<char> PinchedHoleParts(const geotin_MeshIO &out, const geotin_MeshIO &in, double reach) {
  const int T = out.numberoftriangles, P = out.numberofpoints, N = std::min(in.numberofpoints, P);
  if (T <= 0 || !in.segmentlist || !in.segmentmarkerlist || !out.segmentlist || !out.segmentmarkerlist ||
      !out.neighborlist || !out.pointlist)
    return {};
  const auto key = [](int from, int to) {
    return static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32 | static_cast<uint32_t>(to);
  };
  // The holes' sides as given, and the points that end a segment.
  std::vector<RingSide> holeSides;
  std::vector<char> ends(static_cast<size_t>(std::max(N, 0)), 0);
  for (int s = 0; s < in.numberofsegments; ++s) {
    const int a = in.segmentlist[2 * static_cast<size_t>(s)], b = in.segmentlist[2 * static_cast<size_t>(s) + 1];
    if (a < 0 || b < 0 || a >= N || b >= N) continue;
    ends[static_cast<size_t>(a)] = ends[static_cast<size_t>(b)] = 1;
    if (in.segmentmarkerlist[s] == geotin_MarkerHole && a != b) holeSides.emplace_back(a, b);
  }
  if (holeSides.empty()) return {};
  const auto free = [&](int p) { return p >= 0 && p < N && !ends[static_cast<size_t>(p)]; };
  bool split = false; // a hole's side split at a point that ends no segment
  for (int s = 0; s < out.numberofsegments && !split; ++s)
    split = out.segmentmarkerlist[s] == geotin_MarkerHole &&
            (free(out.segmentlist[2 * static_cast<size_t>(s)]) || free(out.segmentlist[2 * static_cast<size_t>(s) + 1]));
  if (!split) return {};
  // The pieces of the holes' sides the run kept, each both ways; the constraint segments (made
  // when first asked).
  std::vector<RingSide> pieces;
  for (int s = 0; s < out.numberofsegments; ++s) {
    const int a = out.segmentlist[2 * static_cast<size_t>(s)], b = out.segmentlist[2 * static_cast<size_t>(s) + 1];
    if (a < 0 || b < 0 || a >= P || b >= P || out.segmentmarkerlist[s] != geotin_MarkerHole) continue;
    pieces.emplace_back(a, b);
    pieces.emplace_back(b, a);
  }
  std::sort(pieces.begin(), pieces.end());
  std::vector<uint64_t> constrained;
  const auto isConstrained = [&](int p, int q) {
    if (constrained.empty()) {
      for (int s = 0; s < out.numberofsegments; ++s) {
        const int a = out.segmentlist[2 * static_cast<size_t>(s)], b = out.segmentlist[2 * static_cast<size_t>(s) + 1];
        constrained.push_back(key(std::min(a, b), std::max(a, b)));
      }
      std::sort(constrained.begin(), constrained.end());
    }
    return std::binary_search(constrained.begin(), constrained.end(), key(std::min(p, q), std::max(p, q)));
  };
  const double *xy = out.pointlist;
  const auto x = [xy](int p) { return xy[2 * static_cast<size_t>(p)]; };
  const auto y = [xy](int p) { return xy[2 * static_cast<size_t>(p) + 1]; };
  std::vector<std::pair<uint64_t, int>> sideOf; // each triangle's sides (from, to), made when first asked
  const auto triangleLeftOf = [&](int from, int to) {
    if (sideOf.empty()) {
      sideOf.reserve(3 * static_cast<size_t>(T));
      for (int t = 0; t < T; ++t)
        for (int k = 0; k < 3; ++k)
          sideOf.emplace_back(key(out.trianglelist[3 * static_cast<size_t>(t) + k],
                                  out.trianglelist[3 * static_cast<size_t>(t) + (k + 1) % 3]),
                              t);
      std::sort(sideOf.begin(), sideOf.end());
    }
    const auto at = std::lower_bound(sideOf.begin(), sideOf.end(), std::pair<uint64_t, int>{key(from, to), INT32_MIN});
    return at != sideOf.end() && at->first == key(from, to) ? at->second : -1;
  };
  std::vector<char> taken;
  std::vector<int> chain, part;
  constexpr size_t kLongestChain = 64;
  for (const auto &[a, b] : holeSides) {
    if (std::binary_search(pieces.begin(), pieces.end(), RingSide{a, b})) continue;
    // The pieces from a to b: each a step farther along a-b, within `reach` of it, through points
    // that end no segment.
    const double dx = x(b) - x(a), dy = y(b) - y(a), length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) continue;
    const double length = std::sqrt(length2);
    chain.assign(1, a);
    double place = 0;
    while (chain.back() != b && chain.size() < kLongestChain) {
      int step = -1;
      double stepPlace = 1;
      for (auto at = std::lower_bound(pieces.begin(), pieces.end(), RingSide{chain.back(), INT32_MIN});
           at != pieces.end() && at->first == chain.back() && step != b; ++at) {
        const int v = at->second;
        const double ex = x(v) - x(a), ey = y(v) - y(a);
        const double t = (ex * dx + ey * dy) / length2;
        if (v == b || (free(v) && std::fabs(dx * ey - dy * ex) / length <= reach && t > place && t < stepPlace)) {
          step = v;
          stepPlace = t;
        }
      }
      if (step < 0) break;
      chain.push_back(step);
      place = stepPlace;
    }
    if (chain.back() != b || chain.size() < 3) continue;
    // The hand on which some piece has no triangle while another has: the hole's.
    bool emptyLeft = false, emptyRight = false;
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
      const bool left = triangleLeftOf(chain[k], chain[k + 1]) >= 0, right = triangleLeftOf(chain[k + 1], chain[k]) >= 0;
      emptyLeft = emptyLeft || (right && !left);
      emptyRight = emptyRight || (left && !right);
    }
    if (emptyLeft == emptyRight) continue;
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
      const int u = emptyLeft ? chain[k] : chain[k + 1], v = emptyLeft ? chain[k + 1] : chain[k];
      const int first = triangleLeftOf(u, v);
      if (first < 0 || triangleLeftOf(v, u) < 0 || (!taken.empty() && taken[static_cast<size_t>(first)])) continue;
      // The mesh on the hole's hand of the piece, across every side that is no constraint
      // segment; taken where only pieces of holes' sides bound it.
      if (taken.empty()) taken.assign(static_cast<size_t>(T), 0);
      part.assign(1, first);
      taken[static_cast<size_t>(first)] = 1;
      bool bounded = true;
      for (size_t i = 0; i < part.size() && bounded; ++i)
        for (int j = 0; j < 3 && bounded; ++j) {
          const int t = part[i], n = out.neighborlist[3 * static_cast<size_t>(t) + j];
          const int p = out.trianglelist[3 * static_cast<size_t>(t) + (j + 1) % 3],
                    q = out.trianglelist[3 * static_cast<size_t>(t) + (j + 2) % 3];
          if (n < 0 || n >= T) {
            bounded = false;
          } else if (isConstrained(p, q)) {
            bounded = std::binary_search(pieces.begin(), pieces.end(), RingSide{p, q});
          } else if (!taken[static_cast<size_t>(n)]) {
            taken[static_cast<size_t>(n)] = 1;
            part.push_back(n);
          }
        }
      if (!bounded)
        for (int t : part) taken[static_cast<size_t>(t)] = 0;
    }
  }
  if (std::find(taken.begin(), taken.end(), 1) == taken.end()) taken.clear();
  return taken;
}

// The mesh of a run less the parts of holes it pinched off (PinchedHoleParts). Throws
// std::bad_alloc, the output then as it was.
void EmptyPinchedHoleParts(geotin_MeshIO &out, const geotin_MeshIO &in, double reach) {
  const std::vector<char> taken = PinchedHoleParts(out, in, reach);
  if (!taken.empty()) ReplaceMeshTriangles(out, taken, {});
}

// Fits a run's output to the rings it was given, along their sides. The constraint set moves
// the rings' sides by up to a separation (ChainReach): a ring's side with a point of the run
// within a separation of it is run through that point (a point 0.2 mm off a hole's side, or
// inside the outline, at national grid coordinates), and a ring's point within a separation of
// another is taken for that one (a side of the outline 0.3 mm long). Where a ring so moved runs
// inside the surface, the thin piece between it and the ring lies outside the rings the
// generator was given, though the TIN's triangles cover it, and the hole's seed or the outside
// takes it; where it runs outside, the piece is surface that the TIN has not. Each such piece
// lies between a side and a chain along it within `reach`, one of them of the rings and the
// other of the mesh's sides with no triangle beyond them: one beyond the mesh is triangulated
// and added, linked to the triangles round it, where no triangle of the mesh covers any of it;
// one that the mesh's triangles fill exactly is taken out. A chain of the mesh's sides that runs
// along a ring's side is the ring as given, not one the constraint set moved: what lies beyond it
// lies across that ring (inside a hole narrower than `reach`, outside a spit of the outline that
// thin), and is neither added nor taken out. `sides`: the rings' sides, each taken as running
// with the surface on its left (where that is not known, give each side both ways: a piece is
// found only where the mesh's surface lies on the same side). Throws std::bad_alloc, the output
// then as it was.
size_t FitMeshToRings(geotin_MeshIO &out, std::vector<RingSide> sides, double reach) {
  const int T = out.numberoftriangles, P = out.numberofpoints;
  if (T <= 0 || !out.trianglelist || !out.neighborlist || !out.pointlist || sides.empty()) return 0;
  const int *corners = out.trianglelist;
  const int *across = out.neighborlist; // the neighbour opposite each corner
  const auto corner = [corners](int t, int k) { return corners[3 * static_cast<size_t>(t) + static_cast<size_t>(k)]; };
  // The mesh's open sides, and the points of its triangles.
  const std::vector<OpenSide> open = OpenSidesOf(out);
  std::vector<char> used(static_cast<size_t>(std::max(P, 0)), 0);
  for (int t = 0; t < T; ++t)
    for (int k = 0; k < 3; ++k)
      if (corner(t, k) >= 0 && corner(t, k) < P) used[static_cast<size_t>(corner(t, k))] = 1;
  const auto find = [&](int a, int b) { return FindOpenSide(open, a, b); };
  std::sort(sides.begin(), sides.end());
  sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
  const auto ringSide = [&](int a, int b) {
    return std::binary_search(sides.begin(), sides.end(), RingSide{a, b}) ||
           std::binary_search(sides.begin(), sides.end(), RingSide{b, a});
  };
  // The steps of a chain from p: along the mesh's open sides, or along the rings' sides to
  // points in the mesh's triangles (`inMesh`) or in none, or to `end`.
  const auto meshSteps = [&](int p, const auto &visit) {
    for (auto e = std::lower_bound(open.begin(), open.end(), OpenSide{p, INT32_MIN, 0, 0}, OpenSideBefore);
         e != open.end() && e->from == p; ++e)
      visit(e->to);
  };
  const auto ringSteps = [&](bool inMesh, int end) {
    return [&, inMesh, end](int p, const auto &visit) {
      for (auto at = std::lower_bound(sides.begin(), sides.end(), RingSide{p, INT32_MIN});
           at != sides.end() && at->first == p; ++at)
        if (at->second == end || (at->second >= 0 && at->second < P && (used[static_cast<size_t>(at->second)] != 0) == inMesh))
          visit(at->second);
    };
  };
  const double *xy = out.pointlist;
  const auto x = [xy](int p) { return xy[2 * static_cast<size_t>(p)]; };
  const auto y = [xy](int p) { return xy[2 * static_cast<size_t>(p) + 1]; };
  // The chain from a to b through points within `reach` of a-b on its left (`hand` 1) or right
  // (-1), each farther along it, each a step from the one before (steps(p, visit) calls visit(q)
  // for each step p-q); false where no such chain through a point reaches b in kLongestChain.
  // A point within a thousandth of `reach` of the line lies on it (a point the generator added
  // on a segment): the chain may pass through such points (a refinement that splits a side the
  // constraint set moved puts points that close to the line near the side's ends), but one of
  // its points at least lies off the line, so that no piece is left without width.
  constexpr size_t kLongestChain = 64;
  const double onLine = 1e-3 * reach;
  std::vector<int> chain;
  const auto walk = [&](int a, int b, int hand, const auto &steps) {
    chain.assign(1, a);
    const double dx = x(b) - x(a), dy = y(b) - y(a), length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) return false;
    const double length = std::sqrt(length2);
    double place = 0;
    bool wide = false; // a point of the chain off the line
    while (chain.back() != b && chain.size() < kLongestChain) {
      int step = -1;
      double stepPlace = 1, stepOff = 0;
      steps(chain.back(), [&](int v) {
        if (step == b || v < 0 || v >= P) return;
        const double ex = x(v) - x(a), ey = y(v) - y(a);
        const double off = hand * (dx * ey - dy * ex) / length, t = (ex * dx + ey * dy) / length2;
        if (v == b || (off >= -onLine && off <= reach && t > place && t < stepPlace)) {
          step = v;
          stepPlace = t;
          stepOff = off;
        }
      });
      if (step < 0) return false;
      chain.push_back(step);
      place = stepPlace;
      wide = wide || (step != b && stepOff > onLine);
    }
    return chain.back() == b && wide;
  };
  // Whether the chain runs along a ring's side.
  const auto alongRing = [&] {
    for (size_t k = 0; k + 1 < chain.size(); ++k)
      if (ringSide(chain[k], chain[k + 1])) return true;
    return false;
  };
  // Whether the mesh covers any of the piece `polygon` (anticlockwise; its corners points of the
  // mesh's boundary or of no triangle). A triangle over the piece has a corner inside it or at
  // one of its corners (the piece's sides are the mesh's open sides, which no triangle crosses,
  // and one ring's side), and the mesh's boundary runs round it: a point of the boundary lies
  // inside the piece, or a side of the boundary leaves one of its corners into it. The boundary's
  // points by easting and its sides by the point they run to are made when first asked.
  std::vector<int> rim;
  std::vector<RingSide> into; // (to, from)
  const auto covered = [&](const std::vector<int> &polygon) {
    if (rim.empty()) {
      for (const OpenSide &o : open) {
        rim.push_back(o.from);
        into.emplace_back(o.to, o.from);
      }
      std::sort(rim.begin(), rim.end(), [&](int p, int q) { return x(p) < x(q) || (x(p) == x(q) && p < q); });
      rim.erase(std::unique(rim.begin(), rim.end()), rim.end());
      std::sort(into.begin(), into.end());
    }
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
      const int v = polygon[i], u = polygon[(i + n - 1) % n], w = polygon[(i + 1) % n];
      // The piece's angle at v runs anticlockwise from v->w to v->u.
      const double wx = x(w) - x(v), wy = y(w) - y(v), ux = x(u) - x(v), uy = y(u) - y(v);
      const double span = wx * uy - wy * ux;
      const auto into_ = [&](int p) {
        if (p == u || p == w) return false;
        const double dx = x(p) - x(v), dy = y(p) - y(v);
        const double afterW = wx * dy - wy * dx, beforeU = dx * uy - dy * ux;
        if (span > 0) return afterW > 0 && beforeU > 0;
        if (span == 0 && wx * ux + wy * uy > 0) return false; // no angle
        return afterW > 0 || beforeU > 0;                     // more than half a turn
      };
      for (auto e = std::lower_bound(open.begin(), open.end(), OpenSide{v, INT32_MIN, 0, 0}, OpenSideBefore);
           e != open.end() && e->from == v; ++e)
        if (into_(e->to)) return true;
      for (auto e = std::lower_bound(into.begin(), into.end(), RingSide{v, INT32_MIN}); e != into.end() && e->first == v; ++e)
        if (into_(e->second)) return true;
    }
    double minX = x(polygon[0]), maxX = minX, minY = y(polygon[0]), maxY = minY;
    for (int p : polygon) {
      minX = std::min(minX, x(p));
      maxX = std::max(maxX, x(p));
      minY = std::min(minY, y(p));
      maxY = std::max(maxY, y(p));
    }
    for (auto r = std::lower_bound(rim.begin(), rim.end(), minX, [&](int p, double e) { return x(p) < e; });
         r != rim.end() && x(*r) <= maxX; ++r) {
      const int p = *r;
      if (y(p) < minY || y(p) > maxY || std::find(polygon.begin(), polygon.end(), p) != polygon.end()) continue;
      // Inside by the crossings of a ray towards increasing x, and off every side.
      bool inside = false;
      for (size_t k = 0; k < n; ++k) {
        const int a = polygon[k], b = polygon[(k + 1) % n];
        const double ax = x(a) - x(p), ay = y(a) - y(p), bx = x(b) - x(p), by = y(b) - y(p);
        const double dx = bx - ax, dy = by - ay, length = std::hypot(dx, dy);
        if (length > 0 && std::fabs(ax * by - ay * bx) <= onLine * length && ax * dx + ay * dy <= 0 &&
            bx * dx + by * dy >= 0)
          return false; // on a side
        if ((ay > 0) != (by > 0) && ax + (0 - ay) * dx / dy > 0) inside = !inside;
      }
      if (inside) return true;
    }
    return false;
  };
  std::vector<int> added, polygon, piece;
  std::vector<char> taken; // per triangle: taken out (made at the first)
  std::vector<geo_nee> at;
  // Takes out the triangles of the piece `polygon` (anticlockwise) from triangle `first` on,
  // where they fill it exactly: each with its corners among the polygon's and its centroid
  // inside it, as many as a triangulation of the polygon has.
  const auto takeOut = [&](int first) {
    at.clear();
    for (int p : polygon) at.push_back(geo_nee{y(p), x(p), 0});
    const auto inside = [&](int t) {
      for (int k = 0; k < 3; ++k)
        if (std::find(polygon.begin(), polygon.end(), corner(t, k)) == polygon.end()) return false;
      const geo_nee c{(y(corner(t, 0)) + y(corner(t, 1)) + y(corner(t, 2))) / 3,
                      (x(corner(t, 0)) + x(corner(t, 1)) + x(corner(t, 2))) / 3, 0};
      return geo_point_in_poly(static_cast<int>(at.size()), at.data(), &c) != 0;
    };
    if (!inside(first)) return;
    piece.assign(1, first);
    for (size_t k = 0; k < piece.size() && piece.size() + 2 <= polygon.size(); ++k)
      for (int j = 0; j < 3; ++j) {
        const int n = across[3 * static_cast<size_t>(piece[k]) + j];
        if (n >= 0 && std::find(piece.begin(), piece.end(), n) == piece.end() && inside(n)) piece.push_back(n);
      }
    if (piece.size() + 2 != polygon.size()) return;
    if (taken.empty()) taken.assign(static_cast<size_t>(T), 0);
    for (int t : piece) taken[static_cast<size_t>(t)] = 1;
  };
  // Adds the triangles of the piece `polygon` (anticlockwise) where the mesh covers none of it.
  const auto add = [&] {
    if (!covered(polygon)) CutEars(polygon, xy, added);
  };
  // Cuts the mesh back to the ring's side a-b (surface on its left) where it runs beyond it to
  // the chain (on its right, along the mesh's open sides): the triangles round the chain's inner
  // points go, and the polygon they leave between a-b and the rest of their outline is
  // triangulated again, so that triangles that cross a-b (a point off the surface within a
  // separation of the side) are cut at it as ones that fill the piece exactly are taken out.
  // Nothing is done where that outline does not lie wholly on the left of a-b, where a constraint
  // segment runs between those triangles, or where an inner point's triangles do not run round
  // from one step of the chain to the other.
  std::vector<uint64_t> constrained; // the run's segments (lower point, higher), made when first asked
  std::vector<int> star, outline, refill;
  std::vector<std::pair<uint64_t, char>> starSides; // (from, to), and whether a star triangle lies across
  const auto sideKey = [](int from, int to) {
    return static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32 | static_cast<uint32_t>(to);
  };
  const auto cutBack = [&](int a, int b) {
    if (constrained.empty() && out.segmentlist) {
      for (int s = 0; s < out.numberofsegments; ++s) {
        const int p = out.segmentlist[2 * static_cast<size_t>(s)], q = out.segmentlist[2 * static_cast<size_t>(s) + 1];
        constrained.push_back(sideKey(std::min(p, q), std::max(p, q)));
      }
      std::sort(constrained.begin(), constrained.end());
    }
    star.clear();
    for (size_t i = 1; i + 1 < chain.size(); ++i) {
      const int c = chain[i];
      int t = find(c, chain[i + 1])->triangle;
      for (size_t turns = 0;; ++turns) {
        if (turns > kLongestChain || (!taken.empty() && taken[static_cast<size_t>(t)])) return;
        if (std::find(star.begin(), star.end(), t) == star.end()) star.push_back(t);
        int j = 0;
        while (j < 3 && corner(t, j) != c) ++j;
        if (j == 3) return;
        const int n = across[3 * static_cast<size_t>(t) + static_cast<size_t>((j + 1) % 3)];
        if (n < 0) {
          if (corner(t, (j + 2) % 3) != chain[i - 1]) return;
          break;
        }
        t = n;
      }
    }
    // The star's sides; those inside it must be no segment, those round it make its outline.
    starSides.clear();
    for (int t : star)
      for (int k = 0; k < 3; ++k) starSides.emplace_back(sideKey(corner(t, k), corner(t, (k + 1) % 3)), 0);
    std::sort(starSides.begin(), starSides.end());
    for (auto &[side, inside] : starSides) {
      const int from = static_cast<int>(side >> 32), to = static_cast<int>(side & 0xFFFFFFFFu);
      inside = std::binary_search(starSides.begin(), starSides.end(), std::pair<uint64_t, char>{sideKey(to, from), 0},
                                  [](const auto &l, const auto &r) { return l.first < r.first; });
      if (inside && std::binary_search(constrained.begin(), constrained.end(), sideKey(std::min(from, to), std::max(from, to))))
        return;
    }
    // The outline from b round to a, each point on the left of a-b.
    const double dx = x(b) - x(a), dy = y(b) - y(a), length = std::hypot(dx, dy);
    outline.assign({a, b});
    for (int p = b; p != a;) {
      int next = -1;
      for (const auto &[side, inside] : starSides)
        if (!inside && static_cast<int>(side >> 32) == p) {
          if (next >= 0) return; // the outline meets itself
          next = static_cast<int>(side & 0xFFFFFFFFu);
        }
      if (next < 0 || outline.size() > starSides.size()) return;
      if (next != a) {
        if (!((dx * (y(next) - y(a)) - dy * (x(next) - x(a))) / length > onLine)) return;
        outline.push_back(next);
      }
      p = next;
    }
    // The outline holds the chain's steps besides.
    size_t round = 0;
    for (const auto &[side, inside] : starSides) round += !inside;
    if (round != outline.size() - 2 + 1 + chain.size() - 1) return;
    refill.clear();
    if (outline.size() > 2 && !CutEars(outline, xy, refill)) return;
    if (taken.empty()) taken.assign(static_cast<size_t>(T), 0);
    for (int t : star) taken[static_cast<size_t>(t)] = 1;
    added.insert(added.end(), refill.begin(), refill.end());
  };
  // Along a ring's side a-b (surface on its left) that is no open side of the mesh: the mesh's
  // open sides through points on its left (the piece beyond the mesh: added) or on its right
  // (the piece in the mesh: taken out).
  for (const auto &[a, b] : sides) {
    if (a < 0 || b < 0 || a >= P || b >= P || a == b || find(a, b)) continue;
    if (walk(a, b, 1, meshSteps) && !alongRing()) {
      polygon.assign({a, b});
      polygon.insert(polygon.end(), chain.rbegin() + 1, chain.rend() - 1);
      add();
    } else if (walk(a, b, -1, meshSteps) && !alongRing()) {
      cutBack(a, b);
    }
  }
  // Along an open side u-v of the mesh that is no ring's side: the rings' sides through points
  // on its right in no triangle of the mesh (the piece beyond the mesh: added), or through
  // points on its left in the mesh's triangles (the piece in the mesh: taken out).
  for (const OpenSide &o : open) {
    const int u = o.from, v = o.to;
    if (ringSide(u, v)) continue;
    if (walk(u, v, -1, ringSteps(false, v))) {
      polygon = chain;
      add();
    } else if (walk(u, v, 1, ringSteps(true, v))) {
      polygon.assign({u, v});
      polygon.insert(polygon.end(), chain.rbegin() + 1, chain.rend() - 1);
      takeOut(o.triangle);
    }
  }
  if (added.empty() && taken.empty()) return 0;
  ReplaceMeshTriangles(out, taken, added);
  return added.size() / 3;
}

// Calls `visit(seed, triangle)` for the triangles of a run's output that each seed lies on (sides
// included), in their order, as long as `wanted(seed)`; the seeds are (easting, northing) pairs
// `stride` doubles apart. (A seed that is not finite, one left out, lies on none.)
template <typename Wanted, typename Visit>
void VisitSeedTriangles(const geotin_MeshIO &mesh, const double *seeds, size_t stride, size_t count, Wanted wanted,
                        Visit visit) {
  if (!count || !seeds || !mesh.trianglelist || !mesh.pointlist) return;
  // The seeds by easting; each triangle looks up those within its extent.
  std::vector<uint32_t> byEasting;
  byEasting.reserve(count);
  for (uint32_t h = 0; h < count; ++h)
    if (std::isfinite(seeds[stride * h]) && std::isfinite(seeds[stride * h + 1])) byEasting.push_back(h);
  const auto east = [&](uint32_t h) { return seeds[stride * h]; };
  std::sort(byEasting.begin(), byEasting.end(), [&](uint32_t a, uint32_t b) { return east(a) < east(b); });
  for (int t = 0; t < mesh.numberoftriangles; ++t) {
    const int *c = mesh.trianglelist + 3 * static_cast<size_t>(t);
    const double *p[3] = {mesh.pointlist + 2 * static_cast<size_t>(c[0]), mesh.pointlist + 2 * static_cast<size_t>(c[1]),
                          mesh.pointlist + 2 * static_cast<size_t>(c[2])};
    const double minE = std::min({p[0][0], p[1][0], p[2][0]}), maxE = std::max({p[0][0], p[1][0], p[2][0]});
    const double minN = std::min({p[0][1], p[1][1], p[2][1]}), maxN = std::max({p[0][1], p[1][1], p[2][1]});
    auto from = std::lower_bound(byEasting.begin(), byEasting.end(), minE,
                                 [&](uint32_t h, double e) { return east(h) < e; });
    for (; from != byEasting.end() && east(*from) <= maxE; ++from) {
      const uint32_t h = *from;
      const double e = east(h), n = seeds[stride * h + 1];
      if (!wanted(h) || n < minN || n > maxN) continue;
      int sign = 0;
      bool inside = true;
      for (int k = 0; k < 3 && inside; ++k) { // (exactly: a seed on a side lies on the triangles on both hands)
        const int turn = meshseeds::Turn(p[k][0], p[k][1], p[(k + 1) % 3][0], p[(k + 1) % 3][1], e, n);
        inside = turn == 0 || sign == 0 || turn == sign;
        if (turn != 0) sign = turn;
      }
      if (inside) visit(h, t);
    }
  }
}

// The triangle of a run's output that each seed lies on (sides included; the first), -1 for none;
// the seeds are (easting, northing) pairs `stride` doubles apart.
std::vector<int> LocateSeeds(const geotin_MeshIO &mesh, const double *seeds, size_t stride, size_t count) {
  std::vector<int> at(count, -1);
  VisitSeedTriangles(
      mesh, seeds, stride, count, [&](uint32_t h) { return at[h] < 0; }, [&](uint32_t h, int t) { at[h] = t; });
  return at;
}

// The pieces of a run's output that no constraint segment parts: for each triangle, the least
// triangle of its piece.
std::vector<uint32_t> MeshPieces(const geotin_MeshIO &bare) {
  const int T = bare.numberoftriangles;
  const auto key = [](int a, int b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(std::min(a, b))) << 32) | static_cast<uint32_t>(std::max(a, b));
  };
  std::unordered_set<uint64_t> constrained;
  for (int s = 0; s < bare.numberofsegments && bare.segmentlist; ++s)
    constrained.insert(key(bare.segmentlist[2 * s], bare.segmentlist[2 * s + 1]));
  std::vector<uint32_t> piece(static_cast<size_t>(std::max(T, 0)));
  std::iota(piece.begin(), piece.end(), 0u);
  const auto root = [&](uint32_t t) {
    while (piece[t] != t) t = piece[t] = piece[piece[t]];
    return t;
  };
  for (int t = 0; t < T && bare.neighborlist; ++t)
    for (int k = 0; k < 3; ++k) {
      const int other = bare.neighborlist[3 * static_cast<size_t>(t) + k];
      if (other <= t) continue;
      const int *c = bare.trianglelist + 3 * static_cast<size_t>(t);
      if (constrained.count(key(c[(k + 1) % 3], c[(k + 2) % 3]))) continue;
      const uint32_t a = root(static_cast<uint32_t>(t)), b = root(static_cast<uint32_t>(other));
      if (a != b) piece[std::max(a, b)] = std::min(a, b);
    }
  for (uint32_t t = 0; t < piece.size(); ++t) piece[t] = root(t);
  return piece;
}

// The holes of a run whose seeds empty surface: where the generator joined a hole to the surface
// round it (its sides closer together than it tells apart, or one of them left out where it
// crossed another), the seed empties that surface too. `bare` is the run without hole seeds;
// its triangles are taken in pieces that no constraint segment parts. A hole empties surface
// where its seed lies on a piece that holds a region's seed, or a piece larger than `emptied`
// allows it (NaN where the hole has no ring): its ring's area, and the thin pieces along its
// sides that the constraint set moves it by (ChainReach; FitMeshToRings puts them back). A
// seed on no triangle empties nothing.
std::vector<char> HolesEmptyingSurface(const geotin_MeshIO &bare, const geotin_MeshIO &in,
                                       const std::vector<double> &emptied) {
  const int T = bare.numberoftriangles;
  const size_t H = emptied.size();
  const std::vector<uint32_t> piece = MeshPieces(bare);
  std::vector<double> pieceArea(static_cast<size_t>(T), 0.0);
  for (int t = 0; t < T; ++t) pieceArea[piece[static_cast<size_t>(t)]] += std::fabs(TwiceMeshTriangleArea(bare, t)) / 2;
  // (A region's seed on a side or a point of the pieces, on the sides of a hole's ring say, holds
  // every piece there: judged by whichever triangle at it came first, a hole was left out with one
  // algorithm and kept with the other.)
  std::vector<char> surface(static_cast<size_t>(T), 0);
  VisitSeedTriangles(
      bare, in.regionlist, 4, static_cast<size_t>(std::max(in.numberofregions, 0)), [](uint32_t) { return true; },
      [&](uint32_t, int t) { surface[piece[static_cast<size_t>(t)]] = 1; });
  const std::vector<int> at = LocateSeeds(bare, in.holelist, 2, H);
  std::vector<char> emptying(H, 0);
  for (size_t h = 0; h < H; ++h) {
    if (at[h] < 0) continue;
    const uint32_t r = piece[static_cast<size_t>(at[h])];
    emptying[h] = surface[r] || pieceArea[r] > emptied[h] * (1 + 1e-6) + 1e-6;
  }
  return emptying;
}

// The hole seeds of `in` (its first `count`) that lie exactly on one of its constraint segments,
// its ends included, or at one of its points: 1 for each, 0 for the others.
std::vector<char> SeedsOnSegments(const geotin_MeshIO &in, size_t count) {
  std::vector<char> on(count, 0);
  if (!in.holelist || !in.pointlist || count == 0) return on;
  const double *seeds = in.holelist, *xy = in.pointlist;
  // The seeds by easting; each segment looks at those within its extent.
  std::vector<uint32_t> byEasting;
  for (uint32_t h = 0; h < count; ++h)
    if (std::isfinite(seeds[2 * h]) && std::isfinite(seeds[2 * h + 1])) byEasting.push_back(h);
  const auto east = [&](uint32_t h) { return seeds[2 * h]; };
  std::sort(byEasting.begin(), byEasting.end(), [&](uint32_t a, uint32_t b) { return east(a) < east(b); });
  if (byEasting.empty()) return on;
  for (size_t p = 0; p < static_cast<size_t>(std::max(in.numberofpoints, 0)); ++p) {
    auto from = std::lower_bound(byEasting.begin(), byEasting.end(), xy[2 * p],
                                 [&](uint32_t h, double e) { return east(h) < e; });
    for (; from != byEasting.end() && east(*from) == xy[2 * p]; ++from)
      if (seeds[2 * *from + 1] == xy[2 * p + 1]) on[*from] = 1;
  }
  for (int s = 0; in.segmentlist && s < in.numberofsegments; ++s) {
    const int a = in.segmentlist[2 * static_cast<size_t>(s)], b = in.segmentlist[2 * static_cast<size_t>(s) + 1];
    if (a < 0 || b < 0 || a >= in.numberofpoints || b >= in.numberofpoints) continue;
    const double *p = xy + 2 * static_cast<size_t>(a), *q = xy + 2 * static_cast<size_t>(b);
    const double minE = std::min(p[0], q[0]), maxE = std::max(p[0], q[0]);
    const double minN = std::min(p[1], q[1]), maxN = std::max(p[1], q[1]);
    auto from = std::lower_bound(byEasting.begin(), byEasting.end(), minE,
                                 [&](uint32_t h, double e) { return east(h) < e; });
    for (; from != byEasting.end() && east(*from) <= maxE; ++from) {
      const double e = east(*from), n = seeds[2 * *from + 1];
      if (n >= minN && n <= maxN && meshseeds::Turn(p[0], p[1], q[0], q[1], e, n) == 0) on[*from] = 1;
    }
  }
  return on;
}

} // namespace

// What the header declares.

void FreeMeshOutput(geotin_MeshIO &out, const geotin_MeshIO &in) {
  for (void *p : {static_cast<void *>(out.pointlist), static_cast<void *>(out.pointattributelist),
                  static_cast<void *>(out.pointmarkerlist), static_cast<void *>(out.trianglelist),
                  static_cast<void *>(out.triangleattributelist), static_cast<void *>(out.trianglearealist),
                  static_cast<void *>(out.neighborlist), static_cast<void *>(out.segmentlist),
                  static_cast<void *>(out.segmentmarkerlist), static_cast<void *>(out.edgelist),
                  static_cast<void *>(out.edgemarkerlist), static_cast<void *>(out.normlist)})
    geotin_FreeMeshArray(p);
  if (out.holelist && out.holelist != in.holelist) std::free(out.holelist);
  if (out.regionlist && out.regionlist != in.regionlist) std::free(out.regionlist);
  out = geotin_MeshIO{};
  out.numberofcorners = 3;
}

void CopyMeshOutput(const geotin_MeshIO &from, geotin_MeshIO &to, const geotin_MeshIO &in) {
  FreeMeshOutput(to, in);
  to = from;
  to.pointlist = to.pointattributelist = to.triangleattributelist = to.trianglearealist = to.normlist = nullptr;
  to.pointmarkerlist = to.trianglelist = to.neighborlist = to.segmentlist = to.segmentmarkerlist = nullptr;
  to.edgelist = to.edgemarkerlist = nullptr;
  to.holelist = in.holelist;
  to.regionlist = in.regionlist;
  const auto count = [](int n, int each) { return static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(std::max(each, 0)); };
  bool copied = true;
  const auto copy = [&copied](auto *&target, const auto *source, size_t items) {
    if (!source || items == 0 || !copied) return;
    target = static_cast<std::remove_reference_t<decltype(target)>>(std::malloc(sizeof(*source) * items));
    if (target)
      std::copy_n(source, items, target);
    else
      copied = false;
  };
  copy(to.pointlist, from.pointlist, count(from.numberofpoints, 2));
  copy(to.pointattributelist, from.pointattributelist, count(from.numberofpoints, from.numberofpointattributes));
  copy(to.pointmarkerlist, from.pointmarkerlist, count(from.numberofpoints, 1));
  copy(to.trianglelist, from.trianglelist, count(from.numberoftriangles, from.numberofcorners));
  copy(to.triangleattributelist, from.triangleattributelist,
       count(from.numberoftriangles, from.numberoftriangleattributes));
  copy(to.trianglearealist, from.trianglearealist, count(from.numberoftriangles, 1));
  copy(to.neighborlist, from.neighborlist, count(from.numberoftriangles, 3));
  copy(to.segmentlist, from.segmentlist, count(from.numberofsegments, 2));
  copy(to.segmentmarkerlist, from.segmentmarkerlist, count(from.numberofsegments, 1));
  copy(to.edgelist, from.edgelist, count(from.numberofedges, 2));
  copy(to.edgemarkerlist, from.edgemarkerlist, count(from.numberofedges, 1));
  copy(to.normlist, from.normlist, count(from.numberofedges, 2));
  if (!copied) {
    FreeMeshOutput(to, in);
    throw std::bad_alloc();
  }
}

double BoundaryLength(const geotin_MeshIO &out, size_t *sides) {
  double length = 0;
  size_t count = 0;
  for (size_t s = 0; out.neighborlist && s < 3 * static_cast<size_t>(std::max(out.numberoftriangles, 0)); ++s)
    if (out.neighborlist[s] < 0) {
      const int *c = out.trianglelist + (s - s % 3);
      const double *u = out.pointlist + 2 * static_cast<size_t>(c[(s + 1) % 3]);
      const double *v = out.pointlist + 2 * static_cast<size_t>(c[(s + 2) % 3]);
      length += std::hypot(v[0] - u[0], v[1] - u[1]);
      ++count;
    }
  if (sides) *sides = count;
  return length;
}

double TwiceMeshTriangleArea(const geotin_MeshIO &out, int t) {
  const int *c = out.trianglelist + 3 * static_cast<size_t>(t);
  const double *a = out.pointlist + 2 * static_cast<size_t>(c[0]), *b = out.pointlist + 2 * static_cast<size_t>(c[1]),
               *d = out.pointlist + 2 * static_cast<size_t>(c[2]);
  return (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
}

double ChainReach(const geotin_MeshIO &in) {
  double largest = 1;
  for (size_t c = 0; c < 2 * static_cast<size_t>(std::max(in.numberofpoints, 0)); ++c)
    if (std::isfinite(in.pointlist[c])) largest = std::max(largest, std::fabs(in.pointlist[c]));
  return 2.01 * meshconstraints::kRelativeSeparation * largest;
}

bool KeepsSurface(const geotin_MeshIO &out, const geotin_MeshIO &in, const geotin_Point *points,
                  const geotin_Polygon *holes, uint32_t numHoles, const geotin_Polygon *regions, uint32_t numRegions) {
  if (out.numberoftriangles <= 0 || !out.trianglelist || !out.pointlist) return false;
  const std::vector<int> onRegions = LocateSeeds(out, in.regionlist, 4, static_cast<size_t>(in.numberofregions));
  if (std::find(onRegions.begin(), onRegions.end(), -1) != onRegions.end()) return false;
  double net = 0, gross = 0, area = 0;
  for (uint32_t r = 0; r < numRegions; ++r) {
    if (!RingArea(points, regions[r], area)) return true;
    net += area;
    gross += area;
  }
  for (uint32_t h = 0; h < numHoles; ++h) {
    if (!RingArea(points, holes[h], area)) return true;
    net -= area;
    gross += area;
  }
  double kept = 0;
  for (int t = 0; t < out.numberoftriangles; ++t) kept += std::fabs(TwiceMeshTriangleArea(out, t)) / 2;
  return kept >= net - 1e-7 * gross - 1e-6;
}

std::vector<double> PinchedHolePartSeeds(const geotin_MeshIO &mesh, const geotin_MeshIO &in, double reach) {
  std::vector<double> seeds;
  const std::vector<char> taken = PinchedHoleParts(mesh, in, reach);
  for (size_t t = 0; t < taken.size(); ++t) {
    if (!taken[t]) continue;
    // The centroid, from the first corner for the digits, where it lies clearly inside: a seed on
    // a side could take the triangle beyond it.
    const int *c = mesh.trianglelist + 3 * t;
    const double *a = mesh.pointlist + 2 * static_cast<size_t>(c[0]);
    const double *b = mesh.pointlist + 2 * static_cast<size_t>(c[1]), *d = mesh.pointlist + 2 * static_cast<size_t>(c[2]);
    const double bx = b[0] - a[0], by = b[1] - a[1], dx = d[0] - a[0], dy = d[1] - a[1];
    const double e = a[0] + (bx + dx) / 3, n = a[1] + (by + dy) / 3, x = e - a[0], y = n - a[1];
    const double twice = bx * dy - by * dx, hand = twice > 0 ? 1 : -1;
    const double turns[3] = {bx * y - by * x, (dx - bx) * (y - by) - (dy - by) * (x - bx), x * dy - y * dx};
    if (!(std::min({hand * turns[0], hand * turns[1], hand * turns[2]}) > 1e-3 * std::fabs(twice))) continue;
    seeds.push_back(e);
    seeds.push_back(n);
  }
  return seeds;
}

std::string UnsoundMesh(const geotin_MeshIO &out, const geotin_MeshIO *input, double off, double reach,
                        double inputArea, int from) {
  const int P = out.numberofpoints, T = out.numberoftriangles;
  const auto number = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return std::string(text);
  };
  if (P <= 0 || T <= 0 || !out.pointlist || !out.trianglelist) return "it holds no triangle";
  // Each triangle's turn in rounded arithmetic where its error cannot change the sign (the filter
  // of meshseeds::Turn), else exactly; the triangles' areas, twice, from the same products. (A corner
  // that is not finite makes the rounded turn no number, and is named where it is looked at.)
  const double *xy = out.pointlist;
  const auto finite = [](const double *p) { return std::fabs(p[0]) <= DBL_MAX && std::fabs(p[1]) <= DBL_MAX; };
  double twice = 0;
  const size_t first = input ? 0 : static_cast<size_t>(std::clamp(from, 0, T));
  const int *corner = out.trianglelist + 3 * first;
  for (size_t t = first; t < static_cast<size_t>(T); ++t, corner += 3) {
    const unsigned i = static_cast<unsigned>(corner[0]), j = static_cast<unsigned>(corner[1]),
                   k = static_cast<unsigned>(corner[2]), n = static_cast<unsigned>(P);
    if (i >= n || j >= n || k >= n) // (a corner below 0 comes out above INT32_MAX)
      return "its triangle " + std::to_string(t + 1) + " has a corner that is no point";
    const double *a = xy + 2 * size_t{i}, *b = xy + 2 * size_t{j}, *d = xy + 2 * size_t{k};
    const double left = (b[0] - a[0]) * (d[1] - a[1]), right = (b[1] - a[1]) * (d[0] - a[0]);
    const double turn = left - right;
    if (turn > 4e-16 * (std::fabs(left) + std::fabs(right))) [[likely]] {
      twice += turn;
      continue;
    }
    for (const unsigned c : {i, j, k})
      if (!finite(xy + 2 * size_t{c})) return "its point " + std::to_string(c + 1) + " is not finite";
    if (meshseeds::Turn(a[0], a[1], b[0], b[1], d[0], d[1]) <= 0)
      return "its triangle " + std::to_string(t + 1) + " is turned the other way or has no area";
    twice += turn;
  }
  if (!input || input->numberoftriangles <= 0 || !input->trianglelist || !input->pointlist) return {};
  if (off > reach) return "a point it added lies " + number(off) + " m off the surface of its input";
  // The input's area, twice; where the answer's differs by more than 1e-9 of it, the length of the
  // input's boundary, along which the fit may have put back or taken out what it did not.
  double covered = 2 * inputArea;
  if (!(inputArea >= 0)) {
    covered = 0;
    for (int t = 0; t < input->numberoftriangles; ++t) covered += std::fabs(TwiceMeshTriangleArea(*input, t));
  }
  if (!(std::fabs(twice - covered) > 1e-9 * covered)) return {};
  const double boundary = BoundaryLength(*input);
  if (std::fabs(twice - covered) / 2 > 1e-9 * covered / 2 + reach * boundary)
    return "its triangles' areas sum to " + number(twice / 2) + " m2 where its input covers " + number(covered / 2) + " m2";
  return {};
}

std::string SideRunTwice(const geotin_MeshIO &out, int from) {
  const size_t T = static_cast<size_t>(std::max(out.numberoftriangles, 0)), first = static_cast<size_t>(std::max(from, 0));
  if (!out.trianglelist || T == 0 || first >= T) return {};
  const auto named = [](uint32_t t, uint32_t u) {
    return "its triangles " + std::to_string(std::min(t, u) + 1) + " and " + std::to_string(std::max(t, u) + 1) +
           " run one side the same way";
  };
  // The sides of the triangles from `first` on, each as its two ends, first to second, with its
  // triangle, sorted.
  std::vector<std::pair<uint64_t, uint32_t>> sides(3 * (T - first));
  for (size_t t = first; t < T; ++t)
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t a = static_cast<uint32_t>(out.trianglelist[3 * t + k]), b = static_cast<uint32_t>(out.trianglelist[3 * t + (k + 1) % 3]);
      sides[3 * (t - first) + k] = {static_cast<uint64_t>(a) << 32 | b, static_cast<uint32_t>(t)};
    }
  std::sort(sides.begin(), sides.end());
  for (size_t s = 1; s < sides.size(); ++s)
    if (sides[s].first == sides[s - 1].first) return named(sides[s - 1].second, sides[s].second);
  if (first == 0) return {};
  // The triangles before `first` against them: only a side that starts where one of theirs starts.
  const size_t P = static_cast<size_t>(std::max(out.numberofpoints, 0));
  std::vector<char> starts(P, 0);
  for (const auto &side : sides)
    if ((side.first >> 32) < P) starts[side.first >> 32] = 1;
  for (size_t t = 0; t < first; ++t)
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t a = static_cast<uint32_t>(out.trianglelist[3 * t + k]);
      if (a >= P || !starts[a]) continue;
      const uint64_t key = static_cast<uint64_t>(a) << 32 | static_cast<uint32_t>(out.trianglelist[3 * t + (k + 1) % 3]);
      const auto at = std::lower_bound(sides.begin(), sides.end(), std::pair<uint64_t, uint32_t>{key, 0});
      if (at != sides.end() && at->first == key) return named(static_cast<uint32_t>(t), at->second);
    }
  return {};
}

void DropPointsOfNoTriangle(geotin_MeshIO &out, int from) {
  const int P = out.numberofpoints;
  if (from < 0 || P <= from || !out.trianglelist || !out.pointlist) return;
  // The new number of each point from `from` (-1: it goes).
  std::vector<int> number(static_cast<size_t>(P) - static_cast<size_t>(from), -1);
  const size_t corners = 3 * static_cast<size_t>(std::max(out.numberoftriangles, 0));
  for (size_t c = 0; c < corners; ++c)
    if (out.trianglelist[c] >= from && out.trianglelist[c] < P) number[static_cast<size_t>(out.trianglelist[c] - from)] = 0;
  int kept = from;
  for (int &n : number)
    if (n == 0) n = kept++;
  if (kept == P) return;
  const auto renumbered = [&](int p) { return p < from || p >= P ? p : number[static_cast<size_t>(p - from)]; };
  const size_t attributes = out.pointattributelist ? static_cast<size_t>(std::max(out.numberofpointattributes, 0)) : 0;
  for (int p = from; p < P; ++p) {
    const int n = renumbered(p);
    if (n < 0 || n == p) continue;
    std::copy_n(out.pointlist + 2 * static_cast<size_t>(p), 2, out.pointlist + 2 * static_cast<size_t>(n));
    std::copy_n(out.pointattributelist + attributes * static_cast<size_t>(p), attributes,
                out.pointattributelist + attributes * static_cast<size_t>(n));
    if (out.pointmarkerlist) out.pointmarkerlist[n] = out.pointmarkerlist[p];
  }
  for (size_t c = 0; c < corners; ++c) out.trianglelist[c] = renumbered(out.trianglelist[c]);
  int segments = 0;
  for (int s = 0; out.segmentlist && s < out.numberofsegments; ++s) {
    const int a = renumbered(out.segmentlist[2 * static_cast<size_t>(s)]);
    const int b = renumbered(out.segmentlist[2 * static_cast<size_t>(s) + 1]);
    if (a < 0 || b < 0) continue;
    out.segmentlist[2 * static_cast<size_t>(segments)] = a;
    out.segmentlist[2 * static_cast<size_t>(segments) + 1] = b;
    if (out.segmentmarkerlist) out.segmentmarkerlist[segments] = out.segmentmarkerlist[s];
    ++segments;
  }
  if (out.segmentlist) out.numberofsegments = segments;
  out.numberofpoints = kept;
}

int RingFit::operator()(geotin_MeshIO &out, const geotin_MeshIO &in) const {
  EmptyPinchedHoleParts(out, in, reach);
  return static_cast<int>(FitMeshToRings(out, sides, reach));
}

bool MendHoleSeeds(const char *switches, const char *bareSwitches, geotin_MeshIO &in, geotin_MeshIO &out,
                   const geotin_Point *points, const geotin_Polygon *holes, uint32_t numHoles, const RingFit &fit,
                   std::string *unended, int *fitted) {
  std::vector<double> emptied(numHoles, std::nan(""));
  for (uint32_t h = 0; h < numHoles; ++h)
    if (RingArea(points, holes[h], emptied[h])) emptied[h] += RingLength(points, holes[h]) * fit.reach;
  const int given = in.numberofholes;
  const std::vector<double> seeds(in.holelist, in.holelist + 2 * static_cast<size_t>(std::max(given, 0)));
  std::vector<char> emptying;
  {
    OwnedMeshOutput bare(in);
    in.numberofholes = 0;
    const geotin_MeshResult result = geotin_RunMeshGenerator(bareSwitches, &in, &bare.io);
    in.numberofholes = given;
    if (result == geotin_MeshResult::NoMemory) throw std::bad_alloc();
    if (result == geotin_MeshResult::Ok && bare.io.trianglelist && bare.io.pointlist)
      emptying = HolesEmptyingSurface(bare.io, in, emptied);
  }
  if (std::find(emptying.begin(), emptying.end(), 1) == emptying.end()) return false;
  std::string text;
  for (uint32_t h = 0; h < numHoles; ++h)
    if (emptying[h])
      text += "Hole " + std::to_string(h + 1) + " (seed E " + std::to_string(seeds[2 * h]) + " N " +
              std::to_string(seeds[2 * h + 1]) +
              ") left out of the triangulation: the mesh generator joined it to the surface round it, which its "
              "seed would have emptied.\n";
  // The seeds kept, in their order, in place of the given ones; the run made again with them.
  int kept = 0;
  for (size_t h = 0; 2 * h < seeds.size(); ++h) {
    if (h < numHoles && emptying[h]) continue;
    in.holelist[2 * kept] = seeds[2 * h];
    in.holelist[2 * kept + 1] = seeds[2 * h + 1];
    ++kept;
  }
  in.numberofholes = kept;
  OwnedMeshOutput again(in);
  std::string bound;
  const geotin_MeshResult result = geotin_RunMeshGenerator(switches, &in, &again.io, &bound);
  if (result != geotin_MeshResult::Ok || again.io.numberoftriangles <= 0 || !again.io.trianglelist ||
      !again.io.pointlist || again.io.numberofpoints < in.numberofpoints) {
    std::copy(seeds.begin(), seeds.end(), in.holelist);
    in.numberofholes = given;
    if (result == geotin_MeshResult::NoMemory) throw std::bad_alloc();
    if (result == geotin_MeshResult::Unended && unended) *unended = bound;
    return false;
  }
  try {
    const int added = fit(again.io, in);
    if (fitted) *fitted = added;
  } catch (const std::bad_alloc &) {
    std::copy(seeds.begin(), seeds.end(), in.holelist);
    in.numberofholes = given;
    throw;
  }
  std::swap(out, again.io); // the first run's output goes with `again`
  platform::OutputDebugStringW(platform::Utf8ToUtf16(text).c_str());
  return true;
}

bool LeaveOutSeedsOnSegments(const char *bareSwitches, geotin_MeshIO &in, uint32_t numHoles) {
  const size_t H = std::min<size_t>(numHoles, static_cast<size_t>(std::max(in.numberofholes, 0)));
  const std::vector<char> on = SeedsOnSegments(in, H);
  if (std::find(on.begin(), on.end(), 1) == on.end()) return false;
  OwnedMeshOutput bare(in);
  const int given = in.numberofholes;
  in.numberofholes = 0;
  const geotin_MeshResult result = geotin_RunMeshGenerator(bareSwitches, &in, &bare.io);
  in.numberofholes = given;
  if (result == geotin_MeshResult::NoMemory) throw std::bad_alloc();
  const geotin_MeshIO &mesh = bare.io;
  if (result != geotin_MeshResult::Ok || mesh.numberoftriangles <= 0 || !mesh.trianglelist || !mesh.pointlist ||
      !mesh.neighborlist)
    return false;
  const int T = mesh.numberoftriangles;
  const std::vector<uint32_t> piece = MeshPieces(mesh);
  std::string text;
  for (size_t h = 0; h < H; ++h) {
    if (!on[h]) continue;
    const double e = in.holelist[2 * h], n = in.holelist[2 * h + 1];
    // The pieces of the triangles the seed lies on (sides included), and whether it lies on the
    // mesh's boundary.
    std::vector<uint32_t> pieces;
    bool boundary = false;
    for (int t = 0; t < T; ++t) {
      const int *c = mesh.trianglelist + 3 * static_cast<size_t>(t);
      const double *p[3] = {mesh.pointlist + 2 * static_cast<size_t>(c[0]), mesh.pointlist + 2 * static_cast<size_t>(c[1]),
                            mesh.pointlist + 2 * static_cast<size_t>(c[2])};
      if (e < std::min({p[0][0], p[1][0], p[2][0]}) || e > std::max({p[0][0], p[1][0], p[2][0]}) ||
          n < std::min({p[0][1], p[1][1], p[2][1]}) || n > std::max({p[0][1], p[1][1], p[2][1]}))
        continue;
      int turns[3];
      for (int k = 0; k < 3; ++k) turns[k] = meshseeds::Turn(p[(k + 1) % 3][0], p[(k + 1) % 3][1], p[(k + 2) % 3][0], p[(k + 2) % 3][1], e, n);
      if (std::min({turns[0], turns[1], turns[2]}) < 0) continue;
      pieces.push_back(piece[static_cast<size_t>(t)]);
      for (int k = 0; k < 3; ++k) boundary = boundary || (turns[k] == 0 && mesh.neighborlist[3 * static_cast<size_t>(t) + k] < 0);
    }
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    // (On no triangle, or inside one piece, which any search finds.)
    if (pieces.empty() || (pieces.size() == 1 && !boundary)) continue;
    text += "Hole " + std::to_string(h + 1) + " (seed E " + std::to_string(e) + " N " + std::to_string(n) +
            ") left out of the triangulation: its seed lies exactly on a side or a point of the rings or break lines, "
            "where the mesh generator empties whichever surface at it its search comes to first.\n";
    in.holelist[2 * h] = in.holelist[2 * h + 1] = std::nan("");
  }
  if (text.empty()) return false;
  platform::OutputDebugStringW(platform::Utf8ToUtf16(text).c_str());
  return true;
}

void NameHolesRunTogether(const geotin_MeshIO &out, const geotin_MeshIO &in) {
  const int P = out.numberofpoints;
  if (!in.segmentlist || !in.segmentmarkerlist || !out.pointlist || !out.neighborlist || P <= 0) return;
  // The holes' sides (lower point, higher), and their ends.
  std::vector<RingSide> sides;
  for (int s = 0; s < in.numberofsegments; ++s) {
    const int a = in.segmentlist[2 * static_cast<size_t>(s)], b = in.segmentlist[2 * static_cast<size_t>(s) + 1];
    if (in.segmentmarkerlist[s] != geotin_MarkerHole || a < 0 || b < 0 || a >= P || b >= P || a == b) continue;
    sides.emplace_back(std::min(a, b), std::max(a, b));
  }
  if (sides.empty()) return;
  std::sort(sides.begin(), sides.end());
  sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
  std::vector<char> end(static_cast<size_t>(P), 0);
  for (const auto &[a, b] : sides) end[static_cast<size_t>(a)] = end[static_cast<size_t>(b)] = 1;
  // The holes' sides that are sides of the mesh with a triangle on one hand only, or on both.
  // Most are of the first kind; where all are, none is of the second, and the mesh is not looked
  // through again.
  std::vector<char> kind(sides.size());
  const auto sidesOfKind = [&](bool bothHands) {
    std::fill(kind.begin(), kind.end(), 0);
    size_t count = 0;
    for (int t = 0; t < out.numberoftriangles; ++t)
      for (int k = 0; k < 3; ++k) {
        if ((out.neighborlist[3 * static_cast<size_t>(t) + k] >= 0) != bothHands) continue;
        const int a = out.trianglelist[3 * static_cast<size_t>(t) + (k + 1) % 3],
                  b = out.trianglelist[3 * static_cast<size_t>(t) + (k + 2) % 3];
        if (a < 0 || b < 0 || a >= P || b >= P || !end[static_cast<size_t>(a)] || !end[static_cast<size_t>(b)]) continue;
        const auto at = std::lower_bound(sides.begin(), sides.end(), RingSide{std::min(a, b), std::max(a, b)});
        if (at == sides.end() || at->first != std::min(a, b) || at->second != std::max(a, b)) continue;
        char &seen = kind[static_cast<size_t>(at - sides.begin())];
        count += !seen;
        seen = 1;
      }
    return count;
  };
  if (sidesOfKind(false) == sides.size() || sidesOfKind(true) == 0) return;
  const auto position = [&](int p) {
    return "E " + std::to_string(out.pointlist[2 * static_cast<size_t>(p)]) + " N " +
           std::to_string(out.pointlist[2 * static_cast<size_t>(p) + 1]);
  };
  std::string text;
  for (size_t i = 0; i < sides.size(); ++i) {
    if (!kind[i]) continue;
    const auto [a, b] = sides[i];
    text += "A hole's side from " + position(a) + " to " + position(b) +
            " has surface on both hands: the mesh generator ran another side or corner of the hole onto it "
            "(closer than it tells apart), and filled the hole along it.\n";
  }
  platform::OutputDebugStringW(platform::Utf8ToUtf16(text).c_str());
}
} // namespace meshringfit
