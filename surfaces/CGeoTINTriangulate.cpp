// Triangulation of a TIN's points, breaklines and boundary rings by the mesh generator, through
// the exchange records of the bridge (surfaces/TriangleBridge.h).
#include <algorithm>
#include <bit>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "foundation/GeoCoordinates.h"
#include "foundation/RadixSort.h"
#include "foundation/SetError.h"
#include "foundation/vlVmBuffer.h"
#include "geometry/GeoFunctions.h"
#include "platform/Debug.h"
#include "platform/LargeBlocks.h"
#include "platform/Parallel.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/MeshConstraints.h"
#include "surfaces/TriangleBridge.h"

namespace {

constexpr uint32_t kNone = geo_no_index;

// The generator sizes its arrays with int byte counts: an output of 2n triangles of three ints
// each must stay below 2^31 bytes. Inputs beyond these counts are refused (error 4).
constexpr uint32_t kMaxGeneratorPoints = 1u << 26;
constexpr uint32_t kMaxGeneratorSegments = 1u << 26;

// The largest plan coordinate handed to the generator is geo_max_coordinate: well inside what
// its arithmetic survives (its predicates multiply coordinate differences, and a single point
// near 1e306 or 1e308 makes it crash or recurse without end). Points in use and hole and
// region seeds beyond it are refused with error 1 before the generator runs.
bool Placeable(double northing, double easting) {
  return geo_in_coordinate_range(northing) && geo_in_coordinate_range(easting);
}

// The largest minimum angle a quality mesh may ask for, in degrees. The generator's refinement
// is proven to end up to about 20.7 degrees and in practice ends up to about 33 or 34; above
// that it runs for minutes and takes gigabytes without ending. A larger angle (0.7 rad, or a
// value given in degrees by mistake) is refused at once with error 1.
constexpr double kMaxMinAngleDegrees = 34.0;

// Appends a number with three decimals, independent of the locale (the generator's switch
// parser wants a point).
bool AppendFixed3(std::string &s, double value) {
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (r.ec != std::errc()) return false;
  s.append(buffer, r.ptr);
  return true;
}

// An array of the generator's input; a large one is backed by large pages, as it is filled at
// once.
template <typename T>
T *Allocate(size_t count) {
  const size_t bytes = (count ? count : 1) * sizeof(T);
  return static_cast<T *>(platform::AllocateLargeBlock(bytes));
}

// An order of a TIN's points, in a block of its own (empty: the TIN's order).
struct PointOrder {
  std::unique_ptr<void, decltype(&std::free)> block{nullptr, &std::free};
  uint32_t *points = nullptr;
  uint32_t size = 0;
  bool empty() const { return size == 0; }
};

// The points in use (flag geotin_PointInUse) in the order in which the generator sorts its
// vertices before a plain triangulation: by easting, then by northing. Empty when two of them
// share a plan position: of such points the generator keeps the one its own sort puts first,
// which depends on the order of its input, so that input keeps the TIN's order.
//
// Handed its input in this order, the generator's sort finds it sorted and its vertices lie in
// memory in plan order, which the divide and conquer reaches in blocks; the mesh it makes is
// the same one, triangle for triangle (its halving by medians and its merging depend only on
// the sorted sequence), with the corners numbered in the input's order.
PointOrder PlanOrder(const geotin_Point *points, uint32_t count, uint32_t inUse) {
  // The eastings as unsigned keys in the same order (-0 taken as 0, as the generator compares
  // them), sorted with their points.
  if (inUse == 0) return {};
  // Points and keys twice over, in one block that is filled at once; the order ends at its
  // start, and the rest is given back before the generator runs.
  PointOrder result;
  result.block.reset(platform::AllocateLargeBlock((2 * sizeof(uint32_t) + 2 * sizeof(uint64_t)) * size_t{inUse}));
  if (!result.block) throw std::bad_alloc();
  uint32_t *const start = static_cast<uint32_t *>(result.block.get());
  uint32_t *order = start, *orderTo = start + inUse;
  uint64_t *key = reinterpret_cast<uint64_t *>(orderTo + inUse), *keyTo = key + inUse;
  for (uint32_t i = 0, n = 0; i < count && n < inUse; ++i) {
    if (!(points[i].flags & geotin_PointInUse)) continue;
    const uint64_t bits = std::bit_cast<uint64_t>(points[i].easting + 0.0);
    key[n] = bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
    order[n++] = i;
  }
  vrx_util::RadixSortByKey(inUse, key, order, keyTo, orderTo);
  // Equal eastings by northing; two points at one position end the order.
  const auto northing = [points](uint32_t a, uint32_t b) { return points[a].northing < points[b].northing; };
  for (uint32_t begin = 0, end; begin < inUse; begin = end) {
    for (end = begin + 1; end < inUse && key[end] == key[begin];) ++end;
    if (end - begin < 2) continue;
    std::sort(order + begin, order + end, northing);
    for (uint32_t n = begin + 1; n < end; ++n)
      if (!(points[order[n - 1]].northing < points[order[n]].northing)) return {};
  }
  if (order != start) std::memcpy(start, order, sizeof(uint32_t) * inUse);
  if (void *kept = std::realloc(start, sizeof(uint32_t) * inUse)) {
    static_cast<void>(result.block.release());
    result.block.reset(kept);
  }
  result.points = static_cast<uint32_t *>(result.block.get());
  result.size = inUse;
  return result;
}

// Frees what the generator allocated for a run's output and clears it; the hole and region
// lists, which the output shares with the input, stay with the input.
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

// Twice the plan area of triangle t of a run's output (positive anticlockwise), from its first
// corner so that far coordinates keep their digits.
double TwiceMeshTriangleArea(const geotin_MeshIO &out, int t) {
  const int *c = out.trianglelist + 3 * static_cast<size_t>(t);
  const double *a = out.pointlist + 2 * static_cast<size_t>(c[0]), *b = out.pointlist + 2 * static_cast<size_t>(c[1]),
               *d = out.pointlist + 2 * static_cast<size_t>(c[2]);
  return (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
}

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

// How far from a ring's side the generator may run it: the constraint segments reach it as a
// set in which a point closer to a segment than the separation (1e-10 of the run's largest
// coordinate) becomes a vertex of it, in a chain that bends at most two separations from the
// segment (surfaces/MeshConstraints.h). A little more, for the rounding of the distances.
double ChainReach(const geotin_MeshIO &in) {
  double largest = 1;
  for (size_t c = 0; c < 2 * static_cast<size_t>(std::max(in.numberofpoints, 0)); ++c)
    if (std::isfinite(in.pointlist[c])) largest = std::max(largest, std::fabs(in.pointlist[c]));
  return 2.01 * meshconstraints::kRelativeSeparation * largest;
}

// A side of a hole's or region's ring, as two of the run's input points, from the first to the
// second.
using RingSide = std::pair<int, int>;

// The triangles of the polygon `corners` (anticlockwise, positions at `xy`), three corners each
// and anticlockwise, appended to `triangles`: ears cut off one by one, each turning left and
// holding no other corner. False, with `triangles` as it was, where no such ear is left (a
// polygon that folds onto itself within rounding).
bool CutEars(std::vector<int> corners, const double *xy, std::vector<int> &triangles) {
  const size_t given = triangles.size();
  const double ox = xy[2 * static_cast<size_t>(corners[0])], oy = xy[2 * static_cast<size_t>(corners[0]) + 1];
  const auto turn = [&](int p, int q, int r) { // > 0: p q r turns left (from the first corner, for the digits)
    const double px = xy[2 * static_cast<size_t>(p)] - ox, py = xy[2 * static_cast<size_t>(p) + 1] - oy;
    const double qx = xy[2 * static_cast<size_t>(q)] - ox, qy = xy[2 * static_cast<size_t>(q) + 1] - oy;
    const double rx = xy[2 * static_cast<size_t>(r)] - ox, ry = xy[2 * static_cast<size_t>(r) + 1] - oy;
    return (qx - px) * (ry - py) - (qy - py) * (rx - px);
  };
  while (corners.size() > 3) {
    const size_t n = corners.size();
    bool cut = false;
    for (size_t i = 0; i < n && !cut; ++i) {
      const int p = corners[(i + n - 1) % n], q = corners[i], r = corners[(i + 1) % n];
      if (!(turn(p, q, r) > 0)) continue;
      bool empty = true;
      for (size_t j = 0; j < n && empty; ++j) {
        const int s = corners[j];
        if (s == p || s == q || s == r) continue;
        empty = turn(p, q, s) < 0 || turn(q, r, s) < 0 || turn(r, p, s) < 0;
      }
      if (!empty) continue;
      triangles.insert(triangles.end(), {p, q, r});
      corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(i));
      cut = true;
    }
    if (!cut) {
      triangles.resize(given);
      return false;
    }
  }
  if (!(turn(corners[0], corners[1], corners[2]) > 0)) {
    triangles.resize(given);
    return false;
  }
  triangles.insert(triangles.end(), corners.begin(), corners.end());
  return true;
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

// Replaces the triangles of a run's output: those `taken` (per triangle; none where empty) go,
// those `added` (three corners each, anticlockwise) come after the ones kept, in their order.
// Each is linked across its sides to the triangle on the other side (none where that was taken
// out): a kept one, whose sides without a neighbour kept the added ones close, or another added
// one. Throws std::bad_alloc, the output then as it was.
void ReplaceMeshTriangles(geotin_MeshIO &out, const std::vector<char> &taken, const std::vector<int> &added) {
  const int T = out.numberoftriangles;
  const int *across = out.neighborlist;
  const auto gone = [&](int t) { return !taken.empty() && taken[static_cast<size_t>(t)]; };
  std::vector<int> number(static_cast<size_t>(T), -1); // the new number of each triangle kept
  int kept = 0;
  for (int t = 0; t < T; ++t)
    if (!gone(t)) number[static_cast<size_t>(t)] = kept++;
  const size_t A = added.size() / 3, total = static_cast<size_t>(kept) + A;
  if (total > static_cast<size_t>(INT32_MAX) / 3) throw std::bad_alloc();
  std::vector<int> newCorners(3 * total), newAcross(3 * total, -1);
  const auto key = [](int from, int to) {
    return static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32 | static_cast<uint32_t>(to);
  };
  std::vector<std::pair<uint64_t, size_t>> bare; // the kept triangles' sides without a neighbour: (from, to), slot
  for (int t = 0; t < T; ++t) {
    const int n = number[static_cast<size_t>(t)];
    if (n < 0) continue;
    for (int k = 0; k < 3; ++k) {
      newCorners[3 * static_cast<size_t>(n) + k] = out.trianglelist[3 * static_cast<size_t>(t) + k];
      const int other = across[3 * static_cast<size_t>(t) + k];
      newAcross[3 * static_cast<size_t>(n) + k] = other < 0 ? -1 : number[static_cast<size_t>(other)];
      if (!added.empty() && newAcross[3 * static_cast<size_t>(n) + k] < 0)
        bare.emplace_back(key(out.trianglelist[3 * static_cast<size_t>(t) + (k + 1) % 3],
                              out.trianglelist[3 * static_cast<size_t>(t) + (k + 2) % 3]),
                          3 * static_cast<size_t>(n) + k);
    }
  }
  std::sort(bare.begin(), bare.end());
  std::copy(added.begin(), added.end(), newCorners.begin() + 3 * static_cast<std::ptrdiff_t>(kept));
  std::vector<std::pair<uint64_t, size_t>> addedSides; // (from, to), slot
  for (size_t s = 0; s < 3 * A; ++s) {
    const size_t t = s / 3, k = s % 3;
    addedSides.emplace_back(key(added[3 * t + (k + 1) % 3], added[3 * t + (k + 2) % 3]), s);
  }
  std::sort(addedSides.begin(), addedSides.end());
  const auto lookUp = [](const std::vector<std::pair<uint64_t, size_t>> &list, uint64_t side) -> const size_t * {
    const auto at = std::lower_bound(list.begin(), list.end(), std::pair<uint64_t, size_t>{side, 0});
    return at != list.end() && at->first == side ? &at->second : nullptr;
  };
  for (size_t s = 0; s < 3 * A; ++s) {
    const size_t t = s / 3, k = s % 3, slot = 3 * static_cast<size_t>(kept) + s;
    const int from = added[3 * t + (k + 1) % 3], to = added[3 * t + (k + 2) % 3];
    if (const size_t *other = lookUp(addedSides, key(to, from))) {
      newAcross[slot] = kept + static_cast<int>(*other / 3);
    } else if (const size_t *side = lookUp(bare, key(to, from))) {
      newAcross[slot] = static_cast<int>(*side / 3);
      newAcross[*side] = kept + static_cast<int>(t);
    }
  }
  // Into the output's arrays (the generator's; grown, never shrunk, so that they keep what they
  // hold until the last one has room).
  const size_t room = std::max(total, static_cast<size_t>(T));
  int *cornerList = static_cast<int *>(std::realloc(out.trianglelist, sizeof(int) * 3 * room));
  if (!cornerList) throw std::bad_alloc();
  out.trianglelist = cornerList;
  int *acrossList = static_cast<int *>(std::realloc(out.neighborlist, sizeof(int) * 3 * room));
  if (!acrossList) throw std::bad_alloc();
  out.neighborlist = acrossList;
  if (out.triangleattributelist && out.numberoftriangleattributes > 0) {
    // (No switch asks for attributes; kept in step all the same.)
    const size_t n = static_cast<size_t>(out.numberoftriangleattributes);
    std::vector<double> attributes(n * total, 0.0);
    for (int t = 0; t < T; ++t)
      if (number[static_cast<size_t>(t)] >= 0)
        std::copy_n(out.triangleattributelist + n * static_cast<size_t>(t), n,
                    attributes.begin() + static_cast<std::ptrdiff_t>(n * static_cast<size_t>(number[static_cast<size_t>(t)])));
    double *list = static_cast<double *>(std::realloc(out.triangleattributelist, sizeof(double) * n * room));
    if (!list) throw std::bad_alloc();
    out.triangleattributelist = list;
    std::copy(attributes.begin(), attributes.end(), list);
  }
  std::copy(newCorners.begin(), newCorners.end(), cornerList);
  std::copy(newAcross.begin(), newAcross.end(), acrossList);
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
// segment, is no part of a hole's ring pinched off). Throws std::bad_alloc, the output then as
// it was.
void EmptyPinchedHoleParts(geotin_MeshIO &out, const geotin_MeshIO &in, double reach) {
  const int T = out.numberoftriangles, P = out.numberofpoints, N = std::min(in.numberofpoints, P);
  if (T <= 0 || !in.segmentlist || !in.segmentmarkerlist || !out.segmentlist || !out.segmentmarkerlist ||
      !out.neighborlist || !out.pointlist)
    return;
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
  if (holeSides.empty()) return;
  const auto free = [&](int p) { return p >= 0 && p < N && !ends[static_cast<size_t>(p)]; };
  bool split = false; // a hole's side split at a point that ends no segment
  for (int s = 0; s < out.numberofsegments && !split; ++s)
    split = out.segmentmarkerlist[s] == geotin_MarkerHole &&
            (free(out.segmentlist[2 * static_cast<size_t>(s)]) || free(out.segmentlist[2 * static_cast<size_t>(s) + 1]));
  if (!split) return;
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
  if (taken.empty() || std::find(taken.begin(), taken.end(), 1) == taken.end()) return;
  ReplaceMeshTriangles(out, taken, {});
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
void FitMeshToRings(geotin_MeshIO &out, std::vector<RingSide> sides, double reach) {
  const int T = out.numberoftriangles, P = out.numberofpoints;
  if (T <= 0 || !out.trianglelist || !out.neighborlist || !out.pointlist || sides.empty()) return;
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
  // on a segment), so that no piece is left without width.
  constexpr size_t kLongestChain = 64;
  const double onLine = 1e-3 * reach;
  std::vector<int> chain;
  const auto walk = [&](int a, int b, int hand, const auto &steps) {
    chain.assign(1, a);
    const double dx = x(b) - x(a), dy = y(b) - y(a), length2 = dx * dx + dy * dy;
    if (!(length2 > 0)) return false;
    const double length = std::sqrt(length2);
    double place = 0;
    while (chain.back() != b && chain.size() < kLongestChain) {
      int step = -1;
      double stepPlace = 1;
      steps(chain.back(), [&](int v) {
        if (step == b || v < 0 || v >= P) return;
        const double ex = x(v) - x(a), ey = y(v) - y(a);
        const double off = hand * (dx * ey - dy * ex) / length, t = (ex * dx + ey * dy) / length2;
        if (v == b || (off > onLine && off <= reach && t > place && t < stepPlace)) {
          step = v;
          stepPlace = t;
        }
      });
      if (step < 0) return false;
      chain.push_back(step);
      place = stepPlace;
    }
    return chain.back() == b && chain.size() > 2;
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
  if (added.empty() && taken.empty()) return;
  ReplaceMeshTriangles(out, taken, added);
}

// The triangle of a run's output that each seed lies on (sides included), -1 for none; the
// seeds are (easting, northing) pairs `stride` doubles apart.
std::vector<int> LocateSeeds(const geotin_MeshIO &mesh, const double *seeds, size_t stride, size_t count) {
  std::vector<int> at(count, -1);
  if (!count || !mesh.trianglelist || !mesh.pointlist) return at;
  // The seeds by easting; each triangle looks up those within its extent.
  std::vector<uint32_t> byEasting(count);
  std::iota(byEasting.begin(), byEasting.end(), 0u);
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
      if (at[h] >= 0 || n < minN || n > maxN) continue;
      int sign = 0;
      bool inside = true;
      for (int k = 0; k < 3 && inside; ++k) {
        const double *u = p[k], *v = p[(k + 1) % 3];
        const double side = (v[0] - u[0]) * (n - u[1]) - (v[1] - u[1]) * (e - u[0]);
        const int turn = side > 0 ? 1 : side < 0 ? -1 : 0;
        inside = turn == 0 || sign == 0 || turn == sign;
        if (turn != 0) sign = turn;
      }
      if (inside) at[h] = t;
    }
  }
  return at;
}

// Whether a run kept the surface that its rings and seeds tell: every region's seed lies on a
// triangle, and where every hole and region has a ring, the triangles cover the area of the
// regions less the holes (to 1e-7 of the rings' areas, and 1e-6 m2).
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
  const auto key = [](int a, int b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(std::min(a, b))) << 32) | static_cast<uint32_t>(std::max(a, b));
  };
  std::unordered_set<uint64_t> constrained;
  for (int s = 0; s < bare.numberofsegments; ++s)
    constrained.insert(key(bare.segmentlist[2 * s], bare.segmentlist[2 * s + 1]));
  std::vector<uint32_t> piece(static_cast<size_t>(T));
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
  std::vector<double> pieceArea(static_cast<size_t>(T), 0.0);
  for (int t = 0; t < T; ++t) pieceArea[root(static_cast<uint32_t>(t))] += std::fabs(TwiceMeshTriangleArea(bare, t)) / 2;
  std::vector<char> surface(static_cast<size_t>(T), 0);
  for (int t : LocateSeeds(bare, in.regionlist, 4, static_cast<size_t>(in.numberofregions)))
    if (t >= 0) surface[root(static_cast<uint32_t>(t))] = 1;
  const std::vector<int> at = LocateSeeds(bare, in.holelist, 2, H);
  std::vector<char> emptying(H, 0);
  for (size_t h = 0; h < H; ++h) {
    if (at[h] < 0) continue;
    const uint32_t r = root(static_cast<uint32_t>(at[h]));
    emptying[h] = surface[r] || pieceArea[r] > emptied[h] * (1 + 1e-6) + 1e-6;
  }
  return emptying;
}

// A run's output of the generator's that frees itself (FreeMeshOutput) unless taken.
struct OwnedMeshOutput {
  geotin_MeshIO io{};
  const geotin_MeshIO &in;
  explicit OwnedMeshOutput(const geotin_MeshIO &input) : in(input) { io.numberofcorners = 3; }
  ~OwnedMeshOutput() { FreeMeshOutput(io, in); }
  OwnedMeshOutput(const OwnedMeshOutput &) = delete;
  OwnedMeshOutput &operator=(const OwnedMeshOutput &) = delete;
};

// What fits a run's output to the rings it was given: the parts of holes it pinched off taken
// out (EmptyPinchedHoleParts), then the mesh fitted along the rings' `sides` within `reach`
// (FitMeshToRings).
struct RingFit {
  std::vector<RingSide> sides;
  double reach = 0;

  // Fits `out`, a run of `in`. Throws std::bad_alloc, `out` then as it was.
  void operator()(geotin_MeshIO &out, const geotin_MeshIO &in) const {
    EmptyPinchedHoleParts(out, in, reach);
    FitMeshToRings(out, sides, reach);
  }
};

// Makes the run `in` -> `out` again without the seeds of the holes that empty surface
// (HolesEmptyingSurface, from a run without any hole seeds), naming each, and fits that run to
// the rings (`fit`); `out` is left as it was where none does or a run fails. The holes' seeds in
// `in` are those of `holes`. True where holes were left out. Throws std::bad_alloc when memory
// runs out (here or in a run), `in` and `out` then as they were.
bool MendHoleSeeds(const char *switches, geotin_MeshIO &in, geotin_MeshIO &out, const geotin_Point *points,
                   const geotin_Polygon *holes, uint32_t numHoles, const RingFit &fit) {
  std::vector<double> emptied(numHoles, std::nan(""));
  for (uint32_t h = 0; h < numHoles; ++h)
    if (RingArea(points, holes[h], emptied[h])) emptied[h] += RingLength(points, holes[h]) * fit.reach;
  const std::vector<double> seeds(in.holelist, in.holelist + 2 * size_t{numHoles});
  const int given = in.numberofholes;
  std::vector<char> emptying;
  {
    OwnedMeshOutput bare(in);
    in.numberofholes = 0;
    const geotin_MeshResult result = geotin_RunMeshGenerator(switches, &in, &bare.io);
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
  for (uint32_t h = 0; h < numHoles; ++h) {
    if (emptying[h]) continue;
    in.holelist[2 * kept] = seeds[2 * h];
    in.holelist[2 * kept + 1] = seeds[2 * h + 1];
    ++kept;
  }
  in.numberofholes = kept;
  OwnedMeshOutput again(in);
  const geotin_MeshResult result = geotin_RunMeshGenerator(switches, &in, &again.io);
  if (result != geotin_MeshResult::Ok || again.io.numberoftriangles <= 0 || !again.io.trianglelist ||
      !again.io.pointlist || again.io.numberofpoints < in.numberofpoints) {
    std::copy(seeds.begin(), seeds.end(), in.holelist);
    in.numberofholes = given;
    if (result == geotin_MeshResult::NoMemory) throw std::bad_alloc();
    return false;
  }
  try {
    fit(again.io, in);
  } catch (const std::bad_alloc &) {
    std::copy(seeds.begin(), seeds.end(), in.holelist);
    in.numberofholes = given;
    throw;
  }
  std::swap(out, again.io); // the first run's output goes with `again`
  platform::OutputDebugStringW(platform::Utf8ToUtf16(text).c_str());
  return true;
}

// Names the sides of holes that a run's output (fitted to its rings) covers on both hands: the
// hole is filled along such a side, where the generator ran another side or a corner of the hole
// onto it, closer than it tells apart. Named by their ends, as a host's hole is sides and a seed.
// Throws std::bad_alloc.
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

// ---------------------------------------------------------------------------------------------
// Refinement (a quality mesh, an area bound): the input's own triangulation, which a quality
// mesh is checked against before its run, and whose surface gives the points the run adds their
// heights.

// The thinnest triangle of the input's triangulation that a quality mesh may start from, relative
// to the run's largest coordinate: its height over its longest side. A thinner one has a corner
// within some ten units in the last place of the line through its other two. Refined towards a
// minimum angle, such a sliver among points micrometres apart has the generator place points at
// rounding distance from each other, where its point location goes round between triangles it
// rounds flat without end (adding no point, so that a limit on added points never comes), it
// refines without end, or it reads through null links and ends the process (an 8.8 m square with
// points 0.1 to 50 micrometres from its corners, nearly in line with them; a real surface whose
// points lie in line within rounding along its breaklines, over its hull). Every sliver that did
// so, in some ten thousand random runs, was thinner than 8.1e-16 of the largest coordinate; a real
// surface whose thinnest triangle is 2.2e-15 of it (14 nanometres at national grid coordinates)
// meshes. An area bound alone, or an angle of 0, refines no sliver and runs on such input.
constexpr double kThinnestRefinable = 1.5e-15;

// The error of a run of the generator that failed.
geotin_Error ErrorOf(geotin_MeshResult result) {
  return result == geotin_MeshResult::Precision  ? geotin_ErrorPrecision
         : result == geotin_MeshResult::NoMemory ? geotin_ErrorNoMemory
                                                 : geotin_ErrorNothingToTriangulate;
}

// The largest plan coordinate of a run's input (at least 1).
double LargestCoordinate(const geotin_MeshIO &in) {
  double largest = 1;
  for (size_t c = 0; c < 2 * static_cast<size_t>(std::max(in.numberofpoints, 0)); ++c)
    if (std::isfinite(in.pointlist[c])) largest = std::max(largest, std::fabs(in.pointlist[c]));
  return largest;
}

// The switches of a run that triangulates its input alone: those given, less the refinement
// (q and a, with their numbers) and the splitting of segments (s).
std::string InputSwitches(const std::string &switches) {
  std::string kept;
  for (size_t k = 0; k < switches.size(); ++k) {
    const char c = switches[k];
    if (c == 'q' || c == 'a') {
      while (k + 1 < switches.size() &&
             (std::isdigit(static_cast<unsigned char>(switches[k + 1])) || switches[k + 1] == '.'))
        ++k;
    } else if (c != 's') {
      kept += c;
    }
  }
  return kept;
}

// The triangulation of a run's input alone (InputSwitches), freed with it. The hole and region
// lists the generator hands back are the input's, and stay with it.
struct InputTriangulation {
  OwnedMeshOutput mesh;
  explicit InputTriangulation(const geotin_MeshIO &in) : mesh(in) {}
  geotin_MeshResult Run(const std::string &switches, geotin_MeshIO &in) {
    FreeMeshOutput(mesh.io, in);
    const geotin_MeshResult result = geotin_RunMeshGenerator(InputSwitches(switches).c_str(), &in, &mesh.io);
    mesh.io.holelist = mesh.io.regionlist = nullptr;
    mesh.io.numberofholes = mesh.io.numberofregions = 0;
    return result == geotin_MeshResult::Ok && (mesh.io.numberoftriangles <= 0 || !mesh.io.trianglelist ||
                                               !mesh.io.pointlist || !mesh.io.neighborlist)
               ? geotin_MeshResult::Failed
               : result;
  }
};

// The thinnest triangle of a mesh (its height over its longest side goes to `height`); -1 for
// none.
int ThinnestTriangle(const geotin_MeshIO &mesh, double &height) {
  int thinnest = -1;
  height = HUGE_VAL;
  for (int t = 0; t < mesh.numberoftriangles; ++t) {
    const int *c = mesh.trianglelist + 3 * static_cast<size_t>(t);
    const double *a = mesh.pointlist + 2 * static_cast<size_t>(c[0]), *b = mesh.pointlist + 2 * static_cast<size_t>(c[1]),
                 *d = mesh.pointlist + 2 * static_cast<size_t>(c[2]);
    const double longest = std::max({std::hypot(b[0] - a[0], b[1] - a[1]), std::hypot(d[0] - b[0], d[1] - b[1]),
                                     std::hypot(a[0] - d[0], a[1] - d[1])});
    const double h = longest > 0 ? std::fabs(TwiceMeshTriangleArea(mesh, t)) / longest : 0;
    if (h < height) {
      height = h;
      thinnest = t;
    }
  }
  return thinnest;
}

// The surface of a mesh, linear on each triangle from its corners' first attributes, at plan
// positions: each found by a walk across the triangles from where the last one ended, or from a
// triangle whose centroid lies in the same cell of a coarse grid; where no walk gets there, by
// looking at every triangle. A position on no triangle (beyond the mesh by a rounding) takes the
// height of the nearest triangle at its nearest point, so that no height lies beyond those of
// the corners it comes from.
class MeshSurface {
public:
  // Throws std::bad_alloc.
  explicit MeshSurface(const geotin_MeshIO &mesh) : m_mesh(mesh) {
    const int T = mesh.numberoftriangles;
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (size_t p = 0; p < static_cast<size_t>(mesh.numberofpoints); ++p) {
      minX = std::min(minX, mesh.pointlist[2 * p]);
      maxX = std::max(maxX, mesh.pointlist[2 * p]);
      minY = std::min(minY, mesh.pointlist[2 * p + 1]);
      maxY = std::max(maxY, mesh.pointlist[2 * p + 1]);
    }
    m_beyond = 1e-12 * std::max({1.0, std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)});
    m_side = static_cast<int>(std::clamp(std::sqrt(T / 2.0), 1.0, 4096.0));
    m_minX = minX;
    m_minY = minY;
    m_scaleX = maxX > minX ? m_side / (maxX - minX) : 0;
    m_scaleY = maxY > minY ? m_side / (maxY - minY) : 0;
    m_start.assign(static_cast<size_t>(m_side) * static_cast<size_t>(m_side), -1);
    for (int t = 0; t < T; ++t) {
      double x = 0, y = 0;
      for (int k = 0; k < 3; ++k) {
        x += Corner(t, k)[0] / 3;
        y += Corner(t, k)[1] / 3;
      }
      m_start[Cell(x, y)] = t;
    }
    // A cell without a centroid (in a hole, beyond a bay of the outline) takes the triangle of
    // the cell before it in its row, or after it; a row without any, that of the row below or
    // above.
    const size_t side = static_cast<size_t>(m_side);
    for (size_t row = 0; row < side; ++row) {
      int *cells = m_start.data() + row * side;
      for (size_t c = 1; c < side; ++c)
        if (cells[c] < 0) cells[c] = cells[c - 1];
      for (size_t c = side - 1; c-- > 0;)
        if (cells[c] < 0) cells[c] = cells[c + 1];
    }
    for (size_t row = 1; row < side; ++row)
      if (m_start[row * side] < 0) std::copy_n(m_start.data() + (row - 1) * side, side, m_start.data() + row * side);
    for (size_t row = side - 1; row-- > 0;)
      if (m_start[row * side] < 0) std::copy_n(m_start.data() + (row + 1) * side, side, m_start.data() + row * side);
    m_maxSteps = 64 + 8 * m_side;
  }

  // The height at (x, y).
  double At(double x, double y) {
    int t = Walk(m_current, x, y);
    // (A walk stops at a hole's side: from the cell's triangle, and then from those of the cells
    // round it.)
    const size_t cell = Cell(x, y), side = static_cast<size_t>(m_side), row = cell / side, column = cell % side;
    for (int k = 0; k < 9 && t < 0; ++k) {
      const size_t r = row + static_cast<size_t>((k + 4) / 3 % 3) - 1, c = column + static_cast<size_t>((k + 4) % 3) - 1;
      if (r < side && c < side) t = Walk(m_start[r * side + c], x, y);
    }
    if (t < 0) t = Nearest(x, y);
    m_current = t;
    return OnTriangle(t, x, y);
  }

private:
  const double *Corner(int t, int k) const {
    return m_mesh.pointlist + 2 * static_cast<size_t>(m_mesh.trianglelist[3 * static_cast<size_t>(t) + static_cast<size_t>(k)]);
  }
  double Value(int t, int k) const {
    const size_t p = static_cast<size_t>(m_mesh.trianglelist[3 * static_cast<size_t>(t) + static_cast<size_t>(k)]);
    return m_mesh.pointattributelist ? m_mesh.pointattributelist[p * static_cast<size_t>(m_mesh.numberofpointattributes)] : 0;
  }
  size_t Cell(double x, double y) const {
    const auto index = [this](double v, double from, double scale) {
      const double i = (v - from) * scale;
      return i >= 0 && i < m_side ? static_cast<size_t>(i) : i >= m_side ? static_cast<size_t>(m_side - 1) : size_t{0};
    };
    return index(y, m_minY, m_scaleY) * static_cast<size_t>(m_side) + index(x, m_minX, m_scaleX);
  }
  // How far (x, y) lies to the right of the side from corner k + 1 to corner k + 2 of triangle t
  // (the side facing its neighbour k), times the side's length; from the side's start for the
  // digits.
  double Beyond(int t, int k, double x, double y) const {
    const double *u = Corner(t, (k + 1) % 3), *v = Corner(t, (k + 2) % 3);
    return (v[1] - u[1]) * (x - u[0]) - (v[0] - u[0]) * (y - u[1]);
  }
  // The triangle holding (x, y), walked to from triangle `from`: across a side it lies beyond
  // (those with a triangle beyond them taken in turn, so that the walk does not go round); -1
  // where the walk would leave the mesh by more than a rounding, or takes too long.
  int Walk(int from, double x, double y) {
    if (from < 0 || from >= m_mesh.numberoftriangles) return -1;
    int t = from;
    for (int step = 0; step < m_maxSteps; ++step) {
      int next = -1;
      bool leaves = false;
      for (int j = 0; j < 3 && next < 0; ++j) {
        const int k = static_cast<int>((m_turn + static_cast<unsigned>(j)) % 3);
        const double beyond = Beyond(t, k, x, y);
        if (!(beyond > 0)) continue;
        const int n = m_mesh.neighborlist[3 * static_cast<size_t>(t) + static_cast<size_t>(k)];
        if (n >= 0) {
          next = n;
        } else {
          const double *u = Corner(t, (k + 1) % 3), *v = Corner(t, (k + 2) % 3);
          leaves = leaves || beyond > m_beyond * std::hypot(v[0] - u[0], v[1] - u[1]);
        }
      }
      ++m_turn;
      if (next < 0) return leaves ? -1 : t;
      t = next;
    }
    return -1;
  }
  // The distance from (x, y) to the side of triangle t facing its neighbour k; `along`, where
  // its nearest point lies from corner k + 1 (0) to corner k + 2 (1).
  double FromSide(int t, int k, double x, double y, double &along) const {
    const double *u = Corner(t, (k + 1) % 3), *v = Corner(t, (k + 2) % 3);
    const double dx = v[0] - u[0], dy = v[1] - u[1], length2 = dx * dx + dy * dy;
    along = length2 > 0 ? std::clamp(((x - u[0]) * dx + (y - u[1]) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(x - (u[0] + along * dx), y - (u[1] + along * dy));
  }
  // The distance from (x, y) to triangle t (0 inside it).
  double Distance(int t, double x, double y) const {
    double nearest = HUGE_VAL, along = 0;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      if (Beyond(t, k, x, y) > 0) inside = false;
      nearest = std::min(nearest, FromSide(t, k, x, y, along));
    }
    return inside ? 0 : nearest;
  }
  int Nearest(double x, double y) const {
    int best = 0;
    double distance = HUGE_VAL;
    for (int t = 0; t < m_mesh.numberoftriangles && distance > 0; ++t)
      if (const double d = Distance(t, x, y); d < distance) {
        distance = d;
        best = t;
      }
    return best;
  }
  // The height at (x, y) on triangle t: its plane there, the weights of the corners kept within
  // 0 and 1 (a position beyond it by a rounding, or a sliver's plane). A triangle without area in
  // the digits gives the height at the nearest point of its nearest side.
  double OnTriangle(int t, double x, double y) const {
    const double *a = Corner(t, 0), *b = Corner(t, 1), *c = Corner(t, 2);
    const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    double w[3] = {Beyond(t, 0, x, y) / -twice, Beyond(t, 1, x, y) / -twice, Beyond(t, 2, x, y) / -twice};
    double sum = 0;
    for (double &weight : w) sum += weight = std::isfinite(weight) ? std::max(weight, 0.0) : 0;
    if (sum > 0 && twice != 0) return (w[0] * Value(t, 0) + w[1] * Value(t, 1) + w[2] * Value(t, 2)) / sum;
    double nearest = HUGE_VAL, height = Value(t, 0), along = 0;
    for (int k = 0; k < 3; ++k)
      if (const double d = FromSide(t, k, x, y, along); d < nearest) {
        nearest = d;
        height = Value(t, (k + 1) % 3) + along * (Value(t, (k + 2) % 3) - Value(t, (k + 1) % 3));
      }
    return height;
  }

  const geotin_MeshIO &m_mesh;
  std::vector<int> m_start; // per cell of the grid, a triangle whose centroid lies in it (-1 none)
  int m_side = 1;           // cells a row and a column
  double m_minX = 0, m_minY = 0, m_scaleX = 0, m_scaleY = 0;
  double m_beyond = 0; // how far beyond the mesh a rounding puts a position
  int m_maxSteps = 0;
  int m_current = 0;
  unsigned m_turn = 0;
};

// Gives the points a refinement added to `out` (those after the input's `given`) the height of
// the input's surface at their position: linear on the triangle of the input's triangulation
// `mesh` that holds each. (The generator gives an added point the plane of the triangle it
// refines, and a circumcentre far beyond a thin triangle took a height extrapolated far beyond
// its corners'.) The points are taken in the order of a grid's cells, row by row and each row
// back and forth, so that each walk starts near where the last one ended. Throws std::bad_alloc.
void HeightsFromInput(geotin_MeshIO &out, int given, const geotin_MeshIO &mesh) {
  if (!out.pointattributelist || out.numberofpointattributes < 1 || out.numberofpoints <= given) return;
  MeshSurface surface(mesh);
  const size_t stride = static_cast<size_t>(out.numberofpointattributes);
  std::vector<std::pair<uint64_t, int>> order;
  order.reserve(static_cast<size_t>(out.numberofpoints - given));
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (int p = given; p < out.numberofpoints; ++p) {
    minX = std::min(minX, out.pointlist[2 * static_cast<size_t>(p)]);
    maxX = std::max(maxX, out.pointlist[2 * static_cast<size_t>(p)]);
    minY = std::min(minY, out.pointlist[2 * static_cast<size_t>(p) + 1]);
    maxY = std::max(maxY, out.pointlist[2 * static_cast<size_t>(p) + 1]);
  }
  const double rows = std::max(1.0, std::floor(std::sqrt(out.numberofpoints - given)));
  const double scaleX = maxX > minX ? rows / (maxX - minX) : 0, scaleY = maxY > minY ? rows / (maxY - minY) : 0;
  for (int p = given; p < out.numberofpoints; ++p) {
    const auto row = static_cast<uint64_t>(std::min(rows - 1, (out.pointlist[2 * static_cast<size_t>(p) + 1] - minY) * scaleY));
    auto column = static_cast<uint64_t>(std::min(rows - 1, (out.pointlist[2 * static_cast<size_t>(p)] - minX) * scaleX));
    if (row % 2) column = static_cast<uint64_t>(rows) - 1 - column;
    order.emplace_back(row << 32 | column, p);
  }
  std::sort(order.begin(), order.end());
  for (const auto &[cell, p] : order)
    out.pointattributelist[stride * static_cast<size_t>(p)] =
        surface.At(out.pointlist[2 * static_cast<size_t>(p)], out.pointlist[2 * static_cast<size_t>(p) + 1]);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Exchange records.

void CGeoTIN::ResetDelmesh() {
  geotin_MeshIO &in = m_delmeshIn, &out = m_delmeshOut;
  // The input's arrays are ours (malloc; the point list's block holds the attributes and
  // markers); the output's were made by the generator, except the hole and region lists, which
  // it shares with the input.
  for (void *p : {static_cast<void *>(in.pointlist), static_cast<void *>(in.trianglelist),
                  static_cast<void *>(in.triangleattributelist), static_cast<void *>(in.trianglearealist),
                  static_cast<void *>(in.neighborlist), static_cast<void *>(in.segmentlist),
                  static_cast<void *>(in.segmentmarkerlist), static_cast<void *>(in.holelist),
                  static_cast<void *>(in.regionlist), static_cast<void *>(in.edgelist),
                  static_cast<void *>(in.edgemarkerlist), static_cast<void *>(in.normlist)})
    std::free(p);
  FreeMeshOutput(out, in);
  InitDelmesh();
}

void CGeoTIN::ResetDelmeshInput() {
  geotin_MeshIO &in = m_delmeshIn;
  for (void *p : {static_cast<void *>(in.pointlist), static_cast<void *>(in.trianglelist),
                  static_cast<void *>(in.triangleattributelist), static_cast<void *>(in.trianglearealist),
                  static_cast<void *>(in.neighborlist), static_cast<void *>(in.segmentlist),
                  static_cast<void *>(in.segmentmarkerlist), static_cast<void *>(in.edgelist),
                  static_cast<void *>(in.edgemarkerlist), static_cast<void *>(in.normlist)})
    std::free(p);
  in.pointlist = in.pointattributelist = nullptr;
  in.pointmarkerlist = nullptr;
  in.trianglelist = nullptr;
  in.triangleattributelist = in.trianglearealist = nullptr;
  in.neighborlist = in.segmentlist = in.segmentmarkerlist = nullptr;
  in.edgelist = in.edgemarkerlist = nullptr;
  in.normlist = nullptr;
  in.numberofpoints = in.numberofpointattributes = 0;
  in.numberoftriangles = in.numberoftriangleattributes = 0;
  in.numberofsegments = in.numberofedges = 0;
  // The hole and region lists stay: the output shares them until ResetDelmesh.
}

// ---------------------------------------------------------------------------------------------
// Triangulation.

int CGeoTIN::Triangulate(uint16_t flags, double minAngle, double maxArea, geotin_Error *error) {
  SetError(error, geotin_ErrorNone);
  if (m_numPoints < 3 || !m_points) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  // The points in use are counted first: the generator ends its run fatally with fewer than
  // three, and crashes when they all share one position. Positions that are not finite, or
  // beyond geo_max_coordinate, make no mesh either; nor do such seeds.
  uint32_t inUse = 0;
  bool distinct = false, finite = true;
  const geotin_Point *firstInUse = nullptr;
  for (uint32_t h = 0; h < m_numHoles; ++h) finite = finite && Placeable(m_holes[h].seed.northing, m_holes[h].seed.easting);
  for (uint32_t r = 0; r < m_numRegions; ++r)
    finite = finite && Placeable(m_regions[r].seed.northing, m_regions[r].seed.easting);
  for (uint32_t i = 0; i < m_numPoints; ++i) {
    const geotin_Point &p = m_points[i];
    if (!(p.flags & geotin_PointInUse)) continue;
    ++inUse;
    finite = finite && Placeable(p.northing, p.easting);
    if (!firstInUse)
      firstInUse = &p;
    else if (p.northing != firstInUse->northing || p.easting != firstInUse->easting)
      distinct = true;
  }
  if (inUse < 3 || !distinct || !finite) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  if (inUse > kMaxGeneratorPoints) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }

  // The switches; area and angle go in with three decimals, and must not come out as zero.
  std::string switches = "pnzQ";
  bool angled = false; // a quality mesh with a minimum angle above 0 that may add points
  try {
    if (flags & 0x2) switches += 'c';
    if (!(flags & 0x1) && !(flags & 0x4)) switches += 'S';
    if (!(flags & 0x8)) switches += 'Y';
    if (flags & 0x4) switches += 's';
    if (flags & 0x20) {
      switches += 'a';
      if (!(maxArea >= 0.0005) || !AppendFixed3(switches, maxArea)) {
        SetError(error, geotin_ErrorNothingToTriangulate);
        return 0;
      }
    }
    if (flags & 0x10) {
      switches += 'q';
      const size_t angle = switches.size();
      const double degrees = minAngle * 180.0 / geo_pi;
      if (!(minAngle >= 0) || !(degrees <= kMaxMinAngleDegrees) || !AppendFixed3(switches, degrees)) {
        SetError(error, geotin_ErrorNothingToTriangulate);
        return 0;
      }
      angled = (flags & (0x1 | 0x4)) && switches.compare(angle, std::string::npos, "0.000") != 0;
    }
    if (flags & 0x80) switches += 'i';
  } catch (const std::bad_alloc &) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  // A plain triangulation: no constraint reaches the generator and nothing refines the mesh, so
  // that it adds no point. Its points are not handed back (N) nor its hull (P), and its input
  // goes in plan order (PlanOrder).
  bool constrained = m_numHoles || m_numRegions;
  for (uint32_t s = 0; s < m_numSegments && !constrained; ++s) constrained = m_segments[s].marker != geotin_MarkerFree;
  const bool plain = !constrained && !(flags & (0x4 | 0x10 | 0x20 | 0x80));
  PointOrder order; // input point -> TIN point, in plan order; empty for the TIN's order
  try {
    if (plain) {
      switches += "NP";
      order = PlanOrder(m_points, m_numPoints, inUse);
    }
  } catch (const std::bad_alloc &) {
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }

  // Input: the points in use, renumbered; the constraint segments; hole and region seeds.
  ResetDelmesh();
  geotin_MeshIO &in = m_delmeshIn;
  std::vector<uint32_t> renumber;           // TIN point -> input point, kNone when not in use;
                                            // empty when every point is in use (no change)
  std::vector<uint32_t> heldBack;           // pairs of TIN points of the marker-103 segments
  const auto noMemory = [&]() {
    ResetDelmesh();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  };
  try {
    if (inUse < m_numPoints) renumber.assign(m_numPoints, kNone);
    heldBack.reserve(200);
  } catch (const std::bad_alloc &) {
    return noMemory();
  }
  // The positions, elevations and markers in one block, filled at once (ResetDelmesh frees it
  // through the point list).
  in.pointlist = static_cast<double *>(
      platform::AllocateLargeBlock((3 * sizeof(double) + sizeof(int)) * (inUse ? size_t{inUse} : 1)));
  if (!in.pointlist) return noMemory();
  in.pointattributelist = in.pointlist + 2 * size_t{inUse};
  in.pointmarkerlist = reinterpret_cast<int *>(in.pointattributelist + inUse);
  in.numberofpointattributes = 1;
  for (uint32_t i = 0, n = 0; i < m_numPoints; ++i) {
    if (!(m_points[i].flags & geotin_PointInUse)) continue;
    if (!renumber.empty()) renumber[i] = n;
    const geotin_Point &p = m_points[order.empty() ? i : order.points[n]];
    in.pointlist[2 * n] = p.easting;
    in.pointlist[2 * n + 1] = p.northing;
    in.pointattributelist[n] = p.elevation;
    in.pointmarkerlist[n] = p.flags;
    ++n;
  }
  in.numberofpoints = static_cast<int>(inUse);
  // The input points as the TIN's points after the run (the points in use, in their order).
  if (!renumber.empty())
    for (uint32_t n = 0; n < order.size; ++n) order.points[n] = renumber[order.points[n]];

  // TIN point -> input point; the held-back segments are mapped after the answer has replaced
  // the points, so the count is the one from before.
  const uint32_t given = m_numPoints;
  const auto mapped = [&, given](uint32_t p) { return p >= given ? kNone : renumber.empty() ? p : renumber[p]; };
  // Segment count first: every segment and ring side at most.
  uint64_t room = m_numSegments;
  for (uint32_t h = 0; h < m_numHoles; ++h) room += m_holes[h].ringPoints ? m_holes[h].ringSize : 0;
  for (uint32_t r = 0; r < m_numRegions; ++r) room += m_regions[r].ringPoints ? m_regions[r].ringSize : 0;
  if (room > kMaxGeneratorSegments) return noMemory();
  in.segmentlist = Allocate<int>(2 * room);
  in.segmentmarkerlist = Allocate<int>(room);
  in.holelist = Allocate<double>(2 * size_t{m_numHoles});
  in.regionlist = Allocate<double>(4 * size_t{m_numRegions});
  if (!in.segmentlist || !in.segmentmarkerlist || !in.holelist || !in.regionlist) return noMemory();
  int segments = 0;
  const auto addSegment = [&](uint32_t a, uint32_t b, int marker) {
    const uint32_t ia = mapped(a), ib = mapped(b);
    if (ia == kNone || ib == kNone) return;
    in.segmentlist[2 * segments] = static_cast<int>(ia);
    in.segmentlist[2 * segments + 1] = static_cast<int>(ib);
    in.segmentmarkerlist[segments++] = marker;
  };
  try {
    for (uint32_t s = 0; s < m_numSegments; ++s) {
      const geotin_LineSegment &seg = m_segments[s];
      if (seg.marker == geotin_MarkerFree) {
        heldBack.push_back(seg.firstPoint);
        heldBack.push_back(seg.secondPoint);
      } else {
        addSegment(seg.firstPoint, seg.secondPoint, static_cast<int>(seg.marker));
      }
    }
  } catch (const std::bad_alloc &) {
    return noMemory();
  }
  for (uint32_t h = 0; h < m_numHoles; ++h) {
    const geotin_Polygon &hole = m_holes[h];
    in.holelist[2 * h] = hole.seed.easting;
    in.holelist[2 * h + 1] = hole.seed.northing;
    if (hole.ringPoints)
      for (uint32_t k = 0; k < hole.ringSize; ++k)
        addSegment(hole.ringPoints[k], hole.ringPoints[(k + 1) % hole.ringSize], geotin_MarkerHole);
  }
  in.numberofholes = static_cast<int>(m_numHoles);
  for (uint32_t r = 0; r < m_numRegions; ++r) {
    const geotin_Polygon &region = m_regions[r];
    in.regionlist[4 * r] = region.seed.easting;
    in.regionlist[4 * r + 1] = region.seed.northing;
    in.regionlist[4 * r + 2] = 0;  // attribute (no switch asks for attributes)
    in.regionlist[4 * r + 3] = -1; // no area bound
    if (region.ringPoints)
      for (uint32_t k = 0; k < region.ringSize; ++k)
        addSegment(region.ringPoints[k], region.ringPoints[(k + 1) % region.ringSize], geotin_MarkerRegion);
  }
  in.numberofregions = static_cast<int>(m_numRegions);
  in.numberofsegments = segments;
  // The rings' sides, each both ways (the surface lies on one side of it or the other). Over the
  // hull (0x2) the regions' sides bound no surface: the mesh is fitted to the holes' alone.
  RingFit fit;
  try {
    for (int k = 0; k < segments; ++k) {
      const int marker = in.segmentmarkerlist[k], a = in.segmentlist[2 * k], b = in.segmentlist[2 * k + 1];
      if (marker == geotin_MarkerHole || (marker == geotin_MarkerRegion && !(flags & 0x2))) {
        fit.sides.emplace_back(a, b);
        fit.sides.emplace_back(b, a);
      }
    }
  } catch (const std::bad_alloc &) {
    return noMemory();
  }

  // A refinement's input triangulated alone first: a quality mesh is refused where that has a
  // sliver thinner than the generator can refine (kThinnestRefinable), with error 6 (the
  // generator's arithmetic falls short); the points a refinement adds take their heights from
  // its surface (HeightsFromInput).
  const bool refines = (flags & (0x10 | 0x20)) != 0;
  InputTriangulation input(in);
  geotin_MeshResult inputRun = geotin_MeshResult::Failed;
  const int holesOfInputRun = in.numberofholes;
  if (angled) {
    inputRun = input.Run(switches, in);
    if (inputRun == geotin_MeshResult::NoMemory) return noMemory();
    double height = 0;
    const int thin = inputRun == geotin_MeshResult::Ok ? ThinnestTriangle(input.mesh.io, height) : -1;
    const double thinnest = kThinnestRefinable * LargestCoordinate(in);
    if (thin >= 0 && height < thinnest) {
      try {
        std::string text = "Quality mesh refused: the triangle of the input's points";
        for (int k = 0; k < 3; ++k) {
          const double *at = input.mesh.io.pointlist + 2 * static_cast<size_t>(input.mesh.io.trianglelist[3 * thin + k]);
          char point[80];
          std::snprintf(point, sizeof point, "%sE %.7f N %.7f", k ? ", " : " ", at[0], at[1]);
          text += point;
        }
        char figures[120];
        std::snprintf(figures, sizeof figures, " is %.3g m thin, where the mesh generator refines nothing thinner than %.3g m.\n",
                      height, thinnest);
        platform::OutputDebugStringW(platform::Utf8ToUtf16(text + figures).c_str());
      } catch (const std::bad_alloc &) {
      }
      ResetDelmesh();
      SetError(error, geotin_ErrorPrecision);
      return 0;
    }
  }

  // The run.
  std::string messages;
  const geotin_MeshResult result = geotin_RunMeshGenerator(switches.c_str(), &m_delmeshIn, &m_delmeshOut, &messages);
  const geotin_MeshIO &out = m_delmeshOut;
  // A triangulation within rings keeps the surface that they tell: where the constraint set moved
  // the rings' sides, the mesh is fitted to them again (RingFit), and then every region's seed
  // must lie on a triangle and the triangles must hold the area of the regions less the holes.
  // Where they do not (or nothing is left), a hole's seed may have emptied surface
  // (HolesEmptyingSurface): the run is made again without the seeds of such holes, which are
  // named, as is a hole's side that the mesh covers on both hands (NameHolesRunTogether).
  try {
    if (result == geotin_MeshResult::Ok && !plain && (!fit.sides.empty() || m_numHoles)) {
      fit.reach = ChainReach(m_delmeshIn);
      fit(m_delmeshOut, m_delmeshIn);
      const bool mended =
          m_numHoles && !KeepsSurface(out, m_delmeshIn, m_points, m_holes, m_numHoles, m_regions, m_numRegions) &&
          MendHoleSeeds(switches.c_str(), m_delmeshIn, m_delmeshOut, m_points, m_holes, m_numHoles, fit);
      if (!mended) NameHolesRunTogether(out, m_delmeshIn); // (a hole left out is named already)
    }
  } catch (const std::bad_alloc &) {
    return noMemory();
  }
  if (result != geotin_MeshResult::Ok || out.numberoftriangles <= 0 || !out.trianglelist ||
      (!plain && !out.pointlist) || out.numberofpoints < static_cast<int>(inUse) ||
      (plain && out.numberofpoints != static_cast<int>(inUse))) {
    if (!messages.empty()) platform::OutputDebugStringW(platform::Utf8ToUtf16(messages).c_str());
    ResetDelmesh();
    SetError(error, ErrorOf(result));
    return 0;
  }
  // The heights of the points the refinement added, from the input's triangulation (made again
  // where holes were left out of the run since).
  if (refines && out.numberofpoints > static_cast<int>(inUse)) {
    if (inputRun != geotin_MeshResult::Ok || in.numberofholes != holesOfInputRun) inputRun = input.Run(switches, in);
    if (inputRun != geotin_MeshResult::Ok) {
      ResetDelmesh();
      SetError(error, ErrorOf(inputRun));
      return 0;
    }
    try {
      HeightsFromInput(m_delmeshOut, static_cast<int>(inUse), input.mesh.io);
    } catch (const std::bad_alloc &) {
      return noMemory();
    }
  }
  FreeMeshOutput(input.mesh.io, in);

  // The answer replaces the TIN's geometry. The point buffer stays, to be overwritten.
  ResetKeepingPointBuffer();
  ResetDelmeshInput();
  const uint32_t P = static_cast<uint32_t>(out.numberofpoints), T = static_cast<uint32_t>(out.numberoftriangles);
  const auto outOfMemoryAfter = [&]() {
    ResetDelmesh();
    Reset();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  };
  // (The point buffer keeps its room when it has enough; it holds the points of a plain run
  // already.)
  const uint32_t pointRoom = m_pointBuffer ? m_pointBuffer->GetSize() / sizeof(geotin_Point) : 0;
  if (T > UINT32_MAX / 3 || (pointRoom < P && !ReSizePointBuffer(P)) || !CreateTriangleBuffer(T) ||
      !CreateEdgeBuffer(3 * T))
    return outOfMemoryAfter();
  if (plain) {
    // The generator's points are the points in use, in their order: they move down over the
    // others.
    for (uint32_t i = 0, n = 0; i < given; ++i)
      if (m_points[i].flags & geotin_PointInUse) {
        const geotin_Point p = m_points[i];
        m_points[n++] = geotin_Point{p.northing, p.easting, p.elevation, geotin_PointInUse};
      }
  } else {
    for (uint32_t i = 0; i < P; ++i)
      m_points[i] = geotin_Point{out.pointlist[2 * i + 1], out.pointlist[2 * i],
                                 out.pointattributelist ? out.pointattributelist[i] : 0.0, geotin_PointInUse};
  }
  m_numPoints = m_numActivePoints = P;
  geotin_FreeMeshArray(m_delmeshOut.pointlist);
  geotin_FreeMeshArray(m_delmeshOut.pointattributelist);
  geotin_FreeMeshArray(m_delmeshOut.pointmarkerlist);
  m_delmeshOut.pointlist = m_delmeshOut.pointattributelist = nullptr;
  m_delmeshOut.pointmarkerlist = nullptr;
  DeferPointIndex();
  MaxMinNEE();

  // Breaklines come back as the generator placed them (split where they cross); the rings of
  // holes and regions are derived again below; held-back segments return as they were.
  if (out.segmentlist && out.segmentmarkerlist)
    for (int s = 0; s < out.numberofsegments; ++s) {
      if (out.segmentmarkerlist[s] != geotin_MarkerBreakLine) continue;
      const int a = out.segmentlist[2 * s], b = out.segmentlist[2 * s + 1];
      if (a < 0 || b < 0 || !AddSegment(static_cast<uint32_t>(a), static_cast<uint32_t>(b), geotin_MarkerBreakLine))
        continue;
    }
  for (size_t k = 0; k + 1 < heldBack.size(); k += 2) {
    const uint32_t a = mapped(heldBack[k]), b = mapped(heldBack[k + 1]);
    if (a != kNone && b != kNone) AddSegment(a, b, geotin_MarkerFree);
  }

  // Triangles, with their edges from the neighbour list (neighbour i lies opposite corner i).
  m_numTriangles = m_numActiveTriangles = T;
  BuildGeneratorTriangles(out.trianglelist, out.neighborlist, order.points, order.size);
  order = PointOrder{};
  if (m_numEdges) ReSizeEdgeBuffer(m_numEdges);
  ResetDelmesh();
  CheckTriangleEdgeAssociations();
  RebuildTinQuadTree();
  if (!BuildHolesAndRegions(error)) return 0;
  BuildHoleAndRegionSegments();
  assert(IndicesValid());
  return 1;
}

void CGeoTIN::BuildGeneratorTriangles(const int *corners, const int *neighbours, const uint32_t *pointOfCorner,
                                      uint32_t mapped) {
  const uint32_t T = m_numTriangles, P = m_numPoints;
  geotin_Triangle *const triangles = m_triangles;
  if (!triangles) return;
  // Triangles [begin, end) with their corners; with the neighbours they name across their sides
  // when `named` (side k joins corners k and k + 1 and faces the neighbour opposite corner
  // k + 2). False when one of them is invalid.
  const auto fill = [&](uint32_t begin, uint32_t end, bool named) {
    bool allKnown = true;
    for (uint32_t t = begin; t < end; ++t) {
      const int *c = corners + 3 * size_t{t};
      uint32_t v[3];
      bool known = true;
      for (int k = 0; k < 3; ++k) {
        known = known && c[k] >= 0 && static_cast<uint32_t>(c[k]) < P;
        v[k] = static_cast<uint32_t>(c[k]);
        if (pointOfCorner && v[k] < mapped) v[k] = pointOfCorner[v[k]];
      }
      if (!known) v[0] = v[1] = v[2] = kNone;
      allKnown = allKnown && known;
      geotin_Triangle &tri = triangles[t];
      tri = geotin_Triangle{{v[0], v[1], v[2]}, {kNone, kNone, kNone}, {0, 0, 0}, 0};
      if (named) {
        const int *nb = neighbours + 3 * size_t{t};
        uint32_t across[3];
        for (int k = 0; k < 3; ++k) {
          const int n = nb[k == 0 ? 2 : k - 1];
          across[k] = n >= 0 && static_cast<uint32_t>(n) < T ? static_cast<uint32_t>(n) : kNone;
        }
        SetNamedNeighbours(tri, across);
      }
    }
    return allKnown;
  };
  // On several threads, a plain mesh of several chunks is filled and linked at once, the chunks
  // side by side. Its edges, numbers and fields, planes, area (the areas added in triangle order
  // to the same start) and flags (every corner is a point in use already) are what the linking
  // in order makes (CGeoTINLink.cpp). (On one thread the linking in order is the faster: it
  // checks less.)
  const double area = m_area;
  if (neighbours && T > kLinkChunk && platform::WorkerThreads() > 1 &&
      LinkTrianglesAtOnce([&](uint32_t begin, uint32_t end) { return fill(begin, end, true); }, [](double) {}) ==
          LinkResult::kLinked)
    return;
  // Anything else (an invalid triangle, a neighbour list that is not a plain mesh's), linked in
  // order from a fresh start, a chunk at a time, each filled just before (while it is in the
  // cache).
  m_numEdges = 0;
  m_area = area;
  m_numActiveTriangles = T;
  for (uint32_t first = 0; first < T; first += kLinkChunk) {
    const uint32_t last = first + std::min(kLinkChunk, T - first);
    fill(first, last, false);
    BuildAllTriangleEdges(neighbours, first, last);
  }
}

int CGeoTIN::AddBreakLine(uint32_t count, const geo_nee *vertices) {
  if (count < 2 || !vertices) return 0;
  if (!AddPoints(count, vertices, nullptr, geotin_PointInUse)) return 0;
  uint32_t previous = FindPoint(vertices[0], 0, InUseFilter);
  for (uint32_t i = 1; i < count; ++i) {
    const uint32_t p = FindPoint(vertices[i], 0, InUseFilter);
    if (previous == kNone || p == kNone || !AddSegment(previous, p, geotin_MarkerBreakLine)) break;
    previous = p;
  }
  return 1;
}

void CGeoTIN::ResetKeepingPointBuffer() {
  vrx_lib::vlVmBuffer *const pointBuffer = std::exchange(m_pointBuffer, nullptr);
  m_points = nullptr;
  Reset();
  delete std::exchange(m_pointBuffer, pointBuffer);
  m_points = pointBuffer ? static_cast<geotin_Point *>(pointBuffer->GetData()) : nullptr;
}

int CGeoTIN::SetTriangulation(uint32_t count, const int *corners, const int *neighbours, const uint32_t *breaklines,
                              uint32_t breaklineCount, geotin_Error *error) {
  SetError(error, geotin_ErrorNone);
  const uint32_t P = m_numPoints;
  bool known = count > 0 && corners && neighbours && count <= UINT32_MAX / 3 && (breaklines || !breaklineCount);
  for (size_t c = 0; known && c < 3 * size_t{count}; ++c) known = corners[c] >= 0 && static_cast<uint32_t>(corners[c]) < P;
  for (size_t c = 0; known && c < 2 * size_t{breaklineCount}; ++c) known = breaklines[c] < P;
  if (!known) {
    SetError(error, geotin_ErrorNothingToTriangulate);
    return 0;
  }
  // As Triangulate takes the generator's answer: the point buffer stays, the rest is made anew.
  ResetKeepingPointBuffer();
  ResetDelmesh();
  if (!CreateTriangleBuffer(count) || !CreateEdgeBuffer(3 * count)) {
    Reset();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }
  for (uint32_t i = 0; i < P; ++i) m_points[i].flags = geotin_PointInUse;
  m_numPoints = m_numActivePoints = P;
  DeferPointIndex();
  MaxMinNEE();
  for (uint32_t s = 0; s < breaklineCount; ++s)
    AddSegment(breaklines[2 * s], breaklines[2 * s + 1], geotin_MarkerBreakLine);
  m_numTriangles = m_numActiveTriangles = count;
  BuildGeneratorTriangles(corners, neighbours);
  if (m_numEdges) ReSizeEdgeBuffer(m_numEdges);
  CheckTriangleEdgeAssociations();
  RebuildTinQuadTree();
  if (!BuildHolesAndRegions(error)) return 0;
  BuildHoleAndRegionSegments();
  assert(IndicesValid());
  return 1;
}
