// Linking a whole mesh at once, for a mesh whose triangles name their neighbours (see
// CGeoTIN::LinkTrianglesAtOnce).
//
// Linking one by one in order makes, for triangle n and its side k (corners k and k + 1), a new
// edge {corner k, corner k + 1, n, none, boundary} when the neighbour named there is none, n
// itself or a later triangle (the side is "owned"), numbered in the order of n and then k; and
// otherwise takes the edge of the earlier neighbour m that joins the same two points, naming n
// second. In a plain mesh the owned side that names a later triangle is the one that triangle
// takes, so here each owned side's edge is made whole at once, naming the later neighbour
// second (an interior edge), and each side that names an earlier triangle m takes m's edge: the
// one m made for its side that joins the same two corners, which names m first and n second,
// while m's third corner is none of n's. Anything else is not a plain mesh (kNotPlain).
//
// A side that names an earlier neighbour m finds m's edge in no more than m's record and that
// edge (m is mostly near n in the array, its record and edges still at hand). Every triangle is
// linked, its plane and area computed and its corners flagged in one visit, which writes only
// the triangle, its own new edges and its corners' flags.
//
// The triangles are linked in chunks. On one thread the chunks are filled and linked one after
// the other, each while its records are still at hand, and the edges numbered as they come. On
// several, all chunks are filled first (and their owned sides counted, which numbers each
// chunk's first edge), then linked side by side; a side that names a triangle of an earlier
// chunk is left until every chunk is linked. The two give the same TIN, to the last bit of the
// area, which is summed in triangle order.
//
// Every owned side that names a later triangle must be taken by it, unless that triangle is
// deleted (the edge is then a boundary edge, as the linking in order leaves it): the edges
// made naming a second triangle, less those naming a deleted one, are as many as the edges
// taken exactly when every neighbour named names its triangle back.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/vlVmBuffer.h"
#include "geometry/GeoFunctions.h"
#include "platform/LargeBlocks.h"
#include "platform/Parallel.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr uint32_t kNone = geo_no_index;
// A neighbour numbered n or later is owned by triangle n: none (the largest number) included.
static_assert(kNone == UINT32_MAX);
// The corners of the triangle this many places ahead are fetched early: points come in no
// useful order.
constexpr uint32_t kAhead = 16;

// A side whose edge is taken from an earlier triangle of another chunk, once every chunk is
// linked.
struct Deferred {
  uint32_t triangle;
  uint32_t side;
  uint32_t from;
};

} // namespace

CGeoTIN::LinkResult CGeoTIN::LinkTrianglesAtOnce(const std::function<bool(uint32_t, uint32_t)> &fill,
                                                 const std::function<void(double)> &progress) {
  const uint32_t T = m_numTriangles, P = m_numPoints;
  m_numEdges = 0;
  if (T == 0) return LinkResult::kLinked;
  if (!m_triangles || !m_points || !m_edges || m_edgeBuffer->GetSize() / sizeof(geotin_Edge) < uint64_t{3} * T)
    return LinkResult::kNotPlain;
  geotin_Triangle *const triangles = m_triangles;
  geotin_Edge *const edges = m_edges;
  geotin_Point *const points = m_points;
  const auto live = [triangles](uint32_t t) { return triangles[t].vertex[0] != kNone; };
  const size_t chunks = (size_t{T} + kLinkChunk - 1) / kLinkChunk;
  const auto chunkBegin = [T](size_t c) { return static_cast<uint32_t>(std::min<size_t>(T, c * kLinkChunk)); };

  // Several threads need the areas kept until they are summed in order.
  std::unique_ptr<double[], decltype(&std::free)> areas(nullptr, &std::free);
  if (platform::WorkerThreads() > 1 && chunks > 1)
    areas.reset(static_cast<double *>(platform::AllocateLargeBlock(sizeof(double) * T)));
  const bool spread = areas != nullptr;

  std::atomic<bool> plain{true}, anyDeleted{false};
  std::atomic<uint64_t> named{0}, taken{0};
  std::atomic<uint32_t> liveTriangles{0};

  // The edge that earlier triangle m made for its side that joins the corners of side k of
  // triangle n (corners v): m's own edge, naming n second, where m's third corner is none of
  // n's; else kNone. In the pass over the deferred sides (`deferredPass`), m's edge slot may be
  // one that m's own chunk is filling in that pass at the same time (three triangles named on one
  // side across three chunks: either value makes the mesh not plain); there it is read, and
  // written, as an atomic.
  const auto take = [&](uint32_t n, const uint32_t v[3], int k, uint32_t m, bool deferredPass) {
    geotin_Triangle &M = triangles[m];
    const uint32_t a = v[k], b = v[k == 2 ? 0 : k + 1];
    for (int j = 0; j < 3; ++j) {
      const uint32_t p = M.vertex[j], q = M.vertex[j == 2 ? 0 : j + 1];
      if (!((p == b && q == a) || (p == a && q == b))) continue;
      const uint32_t third = M.vertex[j == 0 ? 2 : j - 1],
                     e = deferredPass ? std::atomic_ref<uint32_t>(M.edge[j]).load(std::memory_order_relaxed)
                                      : M.edge[j];
      if (third == v[0] || third == v[1] || third == v[2] || e >= uint64_t{3} * T) return kNone;
      return edges[e].firstTriangle == m && edges[e].secondTriangle == n ? e : kNone;
    }
    return kNone;
  };

  // Links triangles [begin, end), numbering their own edges from e on (e is left past them). A
  // side naming an earlier triangle from `from` on takes its edge at once, one naming a triangle
  // before `from` is deferred. Each area goes to `areas` or is added to `sum`. False when the
  // mesh is found not plain.
  const auto link = [&](uint32_t begin, uint32_t end, uint32_t &e, uint32_t from, std::vector<Deferred> &deferred,
                        double &sum) {
    uint64_t expects = 0, takes = 0;
    uint32_t count = 0;
    bool deleted = false;
    for (uint32_t n = begin; n < end; ++n) {
      if (n + kAhead < end) {
        const geotin_Triangle &ahead = triangles[n + kAhead];
        for (uint32_t v : ahead.vertex)
          if (v < P) __builtin_prefetch(&points[v]);
      }
      geotin_Triangle &tri = triangles[n];
      if (tri.vertex[0] == kNone) {
        deleted = true;
        tri.edge[0] = tri.edge[1] = tri.edge[2] = kNone;
        tri.normal[0] = tri.normal[1] = tri.normal[2] = 0;
        if (spread) areas[n] = 0;
        else sum += 0.0;
        continue;
      }
      const uint32_t v[3] = {tri.vertex[0], tri.vertex[1], tri.vertex[2]};
      uint32_t nb[3];
      for (int k = 0; k < 3; ++k) {
        nb[k] = NamedNeighbour(tri, k);
        if (nb[k] < n && !live(nb[k])) nb[k] = kNone;
      }
      if (v[0] >= P || v[1] >= P || v[2] >= P || (nb[0] >= T && nb[0] != kNone) || (nb[1] >= T && nb[1] != kNone) ||
          (nb[2] >= T && nb[2] != kNone))
        return false; // (a caller's fill keeps these in range)
      if (!geotin_Distinct(v) || nb[0] == n || nb[1] == n || nb[2] == n ||
          (nb[0] != kNone && (nb[0] == nb[1] || nb[0] == nb[2])) || (nb[1] != kNone && nb[1] == nb[2]))
        return false;
      for (int k = 0; k < 3; ++k) {
        const uint32_t m = nb[k];
        if (m > n) {
          edges[e] = geotin_Edge{v[k], v[k == 2 ? 0 : k + 1], n, m, m == kNone ? geotin_EdgeBoundary : geotin_EdgeInterior};
          expects += m != kNone;
          tri.edge[k] = e++;
        } else if (m >= from) {
          const uint32_t got = take(n, v, k, m, false);
          if (got == kNone) return false;
          tri.edge[k] = got;
          ++takes;
        } else {
          deferred.push_back(Deferred{n, static_cast<uint32_t>(k), m});
          tri.edge[k] = kNone;
        }
      }
      ++count;
      // A point's flags are written once: a line written by one thread is fetched again by
      // the others. Two threads may write the same value at once.
      for (uint32_t p : v)
        if (std::atomic_ref<uint16_t> flags(points[p].flags); flags.load(std::memory_order_relaxed) != geotin_PointInUse)
          flags.store(geotin_PointInUse, std::memory_order_relaxed);
      const geotin_Point &A = points[v[0]], &B = points[v[1]], &C = points[v[2]];
      geotin_PlaneNormal(A, B, C, tri.normal); // in the place of the neighbours named
      const double a = geo_triangle_area(geo_nee{A.northing, A.easting, 0}, geo_nee{B.northing, B.easting, 0},
                                         geo_nee{C.northing, C.easting, 0});
      if (spread) areas[n] = a;
      else sum += a;
    }
    named.fetch_add(expects, std::memory_order_relaxed);
    taken.fetch_add(takes, std::memory_order_relaxed);
    liveTriangles.fetch_add(count, std::memory_order_relaxed);
    if (deleted) anyDeleted.store(true, std::memory_order_relaxed);
    return true;
  };

  uint32_t numEdges = 0;
  double area = m_area;
  try {
    if (!spread) {
      // One chunk at a time: filled, then linked while its records are at hand.
      std::vector<Deferred> none;
      for (size_t c = 0; c < chunks; ++c) {
        if (!fill(chunkBegin(c), chunkBegin(c + 1))) return LinkResult::kFailed;
        if (!link(chunkBegin(c), chunkBegin(c + 1), numEdges, 0, none, area)) return LinkResult::kNotPlain;
        progress(double(c + 1) / double(chunks));
      }
    } else {
      // Every chunk filled, and its owned sides counted (a side naming an earlier triangle that is
      // deleted is owned too: counted again below where a triangle is deleted).
      std::vector<uint32_t> first(chunks + 1, 0);
      std::atomic<bool> filled{true};
      const auto countOwned = [&](size_t c, bool looked) {
        uint32_t owned = 0;
        bool deleted = false;
        for (uint32_t n = chunkBegin(c); n < chunkBegin(c + 1); ++n) {
          const geotin_Triangle &tri = triangles[n];
          if (tri.vertex[0] == kNone) {
            deleted = true;
            continue;
          }
          for (int k = 0; k < 3; ++k) {
            const uint32_t m = NamedNeighbour(tri, k);
            owned += m >= n || (looked && !live(m));
          }
        }
        first[c + 1] = owned;
        if (deleted) anyDeleted.store(true, std::memory_order_relaxed);
      };
      platform::ParallelChunks(
          chunks, 1,
          [&](size_t c, size_t) {
            if (!filled.load(std::memory_order_relaxed)) return;
            if (!fill(chunkBegin(c), chunkBegin(c + 1))) filled = false;
            else countOwned(c, false);
          },
          [&](size_t done, size_t total) { progress(0.5 * double(done) / double(total)); });
      if (!filled) return LinkResult::kFailed;
      if (anyDeleted) platform::ParallelChunks(chunks, 1, [&](size_t c, size_t) { countOwned(c, true); });
      for (size_t c = 0; c < chunks; ++c) first[c + 1] += first[c]; // at most 3 T
      numEdges = first[chunks];
      // Linked side by side; then the sides that name a triangle of an earlier chunk.
      std::vector<std::vector<Deferred>> deferred(chunks);
      platform::ParallelChunks(
          chunks, 1,
          [&](size_t c, size_t) {
            uint32_t e = first[c];
            double unused = 0;
            if (plain.load(std::memory_order_relaxed) &&
                !link(chunkBegin(c), chunkBegin(c + 1), e, chunkBegin(c), deferred[c], unused))
              plain = false;
          },
          [&](size_t done, size_t total) { progress(0.5 + 0.5 * double(done) / double(total)); });
      if (!plain) return LinkResult::kNotPlain;
      platform::ParallelChunks(chunks, 1, [&](size_t c, size_t) {
        uint64_t takes = 0;
        for (const Deferred &d : deferred[c]) {
          geotin_Triangle &tri = triangles[d.triangle];
          const uint32_t got = take(d.triangle, tri.vertex, static_cast<int>(d.side), d.from, true);
          if (got == kNone) {
            plain = false;
            return;
          }
          std::atomic_ref<uint32_t>(tri.edge[d.side]).store(got, std::memory_order_relaxed);
          ++takes;
        }
        taken.fetch_add(takes, std::memory_order_relaxed);
      });
      if (!plain) return LinkResult::kNotPlain;
      for (uint32_t n = 0; n < T; ++n) area += areas[n];
    }
  } catch (const std::bad_alloc &) {
    return LinkResult::kNotPlain;
  }

  // Edges naming a deleted second triangle are boundary edges.
  std::atomic<uint64_t> toDeleted{0};
  if (anyDeleted)
    platform::ParallelChunks(numEdges, kLinkChunk, [&](size_t begin, size_t end) {
      uint64_t count = 0;
      for (size_t e = begin; e < end; ++e)
        if (const uint32_t t = edges[e].secondTriangle; t != kNone && !live(t)) {
          edges[e].secondTriangle = kNone;
          edges[e].flags = geotin_EdgeBoundary;
          ++count;
        }
      toDeleted.fetch_add(count, std::memory_order_relaxed);
    });
  if (taken + toDeleted != named) return LinkResult::kNotPlain;
  m_numEdges = numEdges;
  m_numActiveTriangles = liveTriangles;
  m_area = area;
  return LinkResult::kLinked;
}

CGeoTIN::LinkResult CGeoTIN::LinkNamedNeighboursAtOnce(const uint32_t *across) {
  // The neighbours go into the triangles, all before any edge is made over `across`.
  platform::ParallelChunks(m_numTriangles, kLinkChunk, [&](size_t begin, size_t end) {
    for (size_t n = begin; n < end; ++n) SetNamedNeighbours(m_triangles[n], across + 3 * n);
  });
  return LinkTrianglesAtOnce([](uint32_t, uint32_t) { return true; }, [](double) {});
}
