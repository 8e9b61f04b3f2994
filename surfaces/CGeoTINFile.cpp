// The TIN file (.tix) and, with another magic, the cut/fill TIN file (.cux): the block
// container's TIN-family header and six chained sections of 128 items a block:
//   1 points       24 bytes: northing, easting, elevation
//   6 point flags   4 bytes: the flags word without the selected bit (0x4)
//   2 triangles    36 bytes: three vertex references into section 1, then the neighbours across
//                  edges 0, 1, 2 as references into section 2 ({2, 0xFFFE, 0xFFFE}: none); a
//                  deleted triangle has {1, 0xFFFE, 0xFFFE} for its vertices
//   3 segments     12 bytes: references to the first and second point
//   5 holes        16 bytes: the seed's northing and easting
//   4 regions      16 bytes: likewise
// written in the order 1, 6, 2, 3, 5, 4. Edges, rings and segment markers are not stored:
// the reader derives them from the triangles.
#include <algorithm>
#include <bit>
#include <atomic>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/SetError.h"
#include "foundation/vlVmBuffer.h"
#include "geometry/GeoFunctions.h"
#include "platform/ByteIO.h"
#include "platform/LargeBlocks.h"
#include "platform/Parallel.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr uint32_t kNone = geo_no_index;
constexpr uint32_t kWriteMajor = 1;
constexpr uint32_t kWriteMinor = 2;
constexpr uint32_t kPerBlock = 128;
constexpr uint32_t kBlockHeaderSize = 22;
// Triangles or edges checked together by one thread.
constexpr size_t kCheckChunk = 16384;

enum : uint16_t {
  kPoints = 1,
  kTriangles = 2,
  kSegments = 3,
  kRegions = 4,
  kHoles = 5,
  kFlags = 6,
};
constexpr uint32_t kPointSize = 24, kFlagSize = 4, kTriangleSize = 36, kSegmentSize = 12, kSeedSize = 16;
static_assert(kTriangleSize == 6 * blockfile::kItemReferenceSize && kSegmentSize == 2 * blockfile::kItemReferenceSize);
static_assert(blockfile::kTinBlock.size == kBlockHeaderSize);

// While a file's triangles are linked, each keeps the neighbours the file names (kNone: none)
// in the place of its plane's normal, computed after the linking: the linking reads them with
// the triangle's corners, in one fetch from memory.
static_assert(sizeof(geotin_Triangle::normal) == 3 * sizeof(uint32_t));
inline uint32_t Named(const geotin_Triangle &t, int k) {
  uint32_t m;
  std::memcpy(&m, &t.normal[k], sizeof m);
  return m;
}
inline void SetNamed(geotin_Triangle &t, int k, uint32_t m) { std::memcpy(&t.normal[k], &m, sizeof m); }

blockfile::SectionSpec Spec(uint16_t type, uint32_t itemSize) {
  return blockfile::SectionSpec{.type = type,
                                .itemSize = itemSize,
                                .perBlock = kPerBlock,
                                .entrySize = kBlockHeaderSize,
                                .referenced = type == kPoints || type == kTriangles};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The header.

blockfile::HeaderLayout geotin_HeaderLayout(const char *magic) {
  return blockfile::TinFamilyHeader(magic, 1, 2);
}

double geotin_FileVersion(const tixdef_FileHeader &header) { return blockfile::Version(header.major, header.minor); }

int geotin_ReadHeader(blockfile::Reader &file, const char *magic, tixdef_FileHeader *header) {
  if (!file.IsOpen() || !magic || !header) return 0;
  return file.ReadHeader(geotin_HeaderLayout(magic), *header) ? 1 : 0;
}

int geotin_GetInternalName(const WCHAR *path, WCHAR *name, WCHAR *description) {
  blockfile::Reader in;
  tixdef_FileHeader header;
  if (!path || !in.Open(path) || !geotin_ReadHeader(in, "Varnel TIX", &header)) return 0;
  if (name) platform::WideCopyTruncate(name, 33, header.name);
  if (description) platform::WideCopyTruncate(description, 65, header.description);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Writing.

int CGeoTIN::Write(const WCHAR *path, geotin_Error *error, geotin_ProgressCallback progress, void *user) {
  blockfile::Writer out(geotin_HeaderLayout(m_fileMagic));
  if (!path || !out.Create(path)) {
    SetError(error, geotin_ErrorCannotCreate);
    return 0;
  }
  if (progress) progress(user, 0);
  ApplyTriangleDeletions();

  blockfile::Header &h = out.GetHeader();
  h.major = kWriteMajor;
  h.minor = kWriteMinor;
  h.name = std::u16string(platform::TruncateUnits(std::u16string_view(Name()), 32));
  h.description = std::u16string(platform::TruncateUnits(std::u16string_view(Description()), 64));
  out.WriteHeader();

  const auto reference = [](uint16_t type, uint32_t n, blockfile::ItemReference &ref) {
    if (n == kNone) {
      ref = blockfile::NoReference(type);
      return true;
    }
    return blockfile::MakeReference(type, n, kPerBlock, ref);
  };
  bool ok = true;
  platform::ByteWriter item(64);
  const auto add = [&](blockfile::ChainWriter &chain) {
    ok = ok && chain.Add(item);
    item.Buffer().clear();
  };

  // The points, the flags and the triangles are laid out a record at a time (little-endian, as
  // the host is), the triangles a batch at a time side by side: each looks up its neighbours
  // through its edges, which are reached in no useful order.
  if (m_numPoints && m_points) {
    blockfile::ChainWriter points(out, blockfile::kTinBlock, Spec(kPoints, kPointSize));
    for (uint32_t i = 0; i < m_numPoints && ok; ++i) {
      const double nee[3] = {m_points[i].northing, m_points[i].easting, m_points[i].elevation};
      static_assert(sizeof nee == kPointSize);
      ok = points.Add(nee, sizeof nee);
    }
    ok = ok && points.Finish();
    blockfile::ChainWriter flags(out, blockfile::kTinBlock, Spec(kFlags, kFlagSize));
    for (uint32_t i = 0; i < m_numPoints && ok; ++i) {
      m_points[i].flags &= static_cast<uint16_t>(~geotin_PointSelected);
      const uint32_t f = m_points[i].flags;
      ok = flags.Add(&f, sizeof f);
    }
    ok = ok && flags.Finish();
  }
  if (m_numTriangles && m_triangles) {
    blockfile::ChainWriter triangles(out, blockfile::kTinBlock, Spec(kTriangles, kTriangleSize));
    constexpr uint32_t kBatch = 65536, kFields = kTriangleSize / 2;
    std::vector<uint16_t> batch(size_t{std::min(kBatch, m_numTriangles)} * kFields);
    std::atomic<bool> referenced{true};
    for (uint32_t base = 0; base < m_numTriangles && ok; base += kBatch) {
      const uint32_t count = std::min(kBatch, m_numTriangles - base);
      platform::ParallelChunks(count, 4096, [&](size_t begin, size_t end) {
        bool fits = true;
        for (size_t i = begin; i < end; ++i) {
          const uint32_t t = base + static_cast<uint32_t>(i);
          geotin_Triangle &tri = m_triangles[t];
          if (tri.flags & geotin_TriangleDeleted) tri.vertex[0] = tri.vertex[1] = tri.vertex[2] = kNone;
          uint16_t *field = &batch[i * kFields];
          blockfile::ItemReference ref;
          const auto put = [&](int k) {
            field[3 * k] = ref.type;
            field[3 * k + 1] = ref.block;
            field[3 * k + 2] = ref.index;
          };
          for (int k = 0; k < 3; ++k) {
            const uint32_t v = tri.vertex[k];
            fits = reference(kPoints, v < m_numPoints ? v : kNone, ref) && fits;
            put(k);
          }
          for (int k = 0; k < 3; ++k) {
            const uint32_t e = tri.edge[k];
            uint32_t across = kNone;
            if (tri.vertex[0] != kNone && e < m_numEdges && m_edges)
              across = m_edges[e].firstTriangle == t ? m_edges[e].secondTriangle : m_edges[e].firstTriangle;
            fits = reference(kTriangles, across < m_numTriangles ? across : kNone, ref) && fits;
            put(3 + k);
          }
        }
        if (!fits) referenced = false;
      });
      for (uint32_t i = 0; i < count && ok; ++i) ok = triangles.Add(&batch[size_t{i} * kFields], kTriangleSize);
      ok = ok && referenced;
    }
    ok = ok && triangles.Finish();
  }
  if (m_numSegments && m_segments) {
    blockfile::ChainWriter segments(out, blockfile::kTinBlock, Spec(kSegments, kSegmentSize));
    for (uint32_t s = 0; s < m_numSegments && ok; ++s) {
      blockfile::ItemReference ref;
      for (uint32_t p : {m_segments[s].firstPoint, m_segments[s].secondPoint}) {
        ok = ok && reference(kPoints, p < m_numPoints ? p : kNone, ref);
        ref.Write(item);
      }
      add(segments);
    }
    ok = ok && segments.Finish();
  }
  for (uint16_t type : {kHoles, kRegions}) {
    const uint32_t n = type == kHoles ? m_numHoles : m_numRegions;
    const geotin_Polygon *polygons = type == kHoles ? m_holes : m_regions;
    if (!n || !polygons) continue;
    blockfile::ChainWriter seeds(out, blockfile::kTinBlock, Spec(type, kSeedSize));
    for (uint32_t i = 0; i < n && ok; ++i) {
      item.F64(polygons[i].seed.northing);
      item.F64(polygons[i].seed.easting);
      add(seeds);
    }
    ok = ok && seeds.Finish();
  }
  if (!ok) out.Fail(blockfile::Error::TooLarge);
  if (!out.Commit()) {
    SetError(error, geotin_ErrorCannotCreate);
    return 0;
  }
  SetFilePath(CString(path));
  m_modified = 0;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Reading.

// Triangle n of a file, its vertices read and its neighbours `named` (positions, kNone for
// none), checked before BuildTriangleEdges links any of its edges: three distinct corners,
// distinct neighbours, and each neighbour read earlier holding the side it shares as an edge
// that names that neighbour and no second triangle yet. BuildTriangleEdges then links every
// side; it never drops the triangle half-way.
bool CGeoTIN::ValidateTriangle(const geotin_Triangle &tri, uint32_t n, const uint32_t named[3]) const {
  if (!geotin_Distinct(tri.vertex)) return false;
  for (int k = 0; k < 3; ++k) {
    const uint32_t m = named[k];
    if (m == kNone) continue;
    if (m == named[(k + 1) % 3] || m == named[(k + 2) % 3]) return false;
    if (m >= n) continue; // linked when m is read
    const uint64_t side = geotin_PairKey(tri.vertex[k], tri.vertex[(k + 1) % 3]);
    bool shared = false;
    for (uint32_t e : m_triangles[m].edge) {
      if (e == kNone || e >= m_numEdges) return false;
      const geotin_Edge &edge = m_edges[e];
      if (geotin_PairKey(edge.firstPoint, edge.secondPoint) == side)
        shared = edge.firstTriangle == m && edge.secondTriangle == kNone;
    }
    if (!shared) return false;
  }
  return true;
}

// The linked mesh against the neighbours the file named: every side of every triangle is an
// edge joining that side's corners and naming the triangle, and the triangle across it is the
// one named (a side whose named neighbour is none may still be shared with a triangle that
// named this one); every edge names triangles that are not deleted.
bool CGeoTIN::MeshMatchesFile(const uint32_t *named) const {
  const auto live = [this](uint32_t t) { return t < m_numTriangles && m_triangles[t].vertex[0] != kNone; };
  // Edges and neighbours are fetched early: they are reached in no useful order. The triangles,
  // then the edges, are checked in chunks spread over the processors (only read here).
  constexpr uint32_t kAhead = 16;
  std::atomic<bool> sound{true};
  platform::ParallelChunks(m_numTriangles, kCheckChunk, [&](size_t begin, size_t end) {
    for (uint32_t t = static_cast<uint32_t>(begin); t < end && sound.load(std::memory_order_relaxed); ++t) {
      if (t + kAhead < end) {
        for (uint32_t e : m_triangles[t + kAhead].edge)
          if (e < m_numEdges) __builtin_prefetch(&m_edges[e]);
        for (int k = 0; k < 3; ++k)
          if (const uint32_t m = named[size_t{3} * (t + kAhead) + k]; m < m_numTriangles)
            __builtin_prefetch(&m_triangles[m]);
      }
      const geotin_Triangle &tri = m_triangles[t];
      if (tri.vertex[0] == kNone) continue;
      for (int k = 0; k < 3; ++k) {
        const uint32_t e = tri.edge[k];
        const geotin_Edge *edge = e < m_numEdges ? &m_edges[e] : nullptr;
        const uint32_t m = named[size_t{3} * t + k];
        const uint32_t other = edge && edge->firstTriangle == t ? edge->secondTriangle : edge ? edge->firstTriangle : kNone;
        if (!edge ||
            geotin_PairKey(edge->firstPoint, edge->secondPoint) !=
                geotin_PairKey(tri.vertex[k], tri.vertex[(k + 1) % 3]) ||
            (edge->firstTriangle != t && edge->secondTriangle != t) ||
            (live(m) ? other != m : (other != kNone && !live(other)))) {
          sound = false;
          return;
        }
      }
    }
  });
  if (!sound) return false;
  platform::ParallelChunks(m_numEdges, kCheckChunk, [&](size_t begin, size_t end) {
    for (uint32_t e = static_cast<uint32_t>(begin); e < end && sound.load(std::memory_order_relaxed); ++e) {
      if (e + kAhead < end)
        for (uint32_t t : {m_edges[e + kAhead].firstTriangle, m_edges[e + kAhead].secondTriangle})
          if (t < m_numTriangles) __builtin_prefetch(&m_triangles[t]);
      if (!live(m_edges[e].firstTriangle) || (m_edges[e].secondTriangle != kNone && !live(m_edges[e].secondTriangle)))
        sound = false;
    }
  });
  return sound;
}

namespace {
std::atomic<bool> g_readLinksInOrder{false};
} // namespace

void CGeoTIN::SetReadLinksInOrder(bool inOrder) { g_readLinksInOrder = inOrder; }

// Linking one by one in order makes, for triangle n and its side k (corners k and k + 1), a new
// edge {corner k, corner k + 1, n, none, boundary} when the neighbour the file names there is
// none, n itself or a later triangle (the side is "owned"), numbered in the order of n and then
// k; and otherwise takes the edge of the earlier neighbour m that joins the same two points,
// naming n second. Here the sides are counted in chunks; then the owned sides are numbered and
// made, each handed at once to the later neighbour named there if that one names the maker
// back, each step spread over the processors. Whatever the linking in order would check or do
// otherwise gives kNotPlain: a triangle that names one neighbour twice (one with two equal
// corners is `cornersDistinct`, found while reading); an earlier neighbour whose first side
// joining two of n's corners is not the side k, is not its own edge, or joins them twice; an
// earlier neighbour that does not name n back. The last is found by counting: every hand-over
// fills one side naming an earlier triangle and one owned side naming a later live one, each
// once, so there are as many as sides of either kind exactly when every side has its edge and
// every edge names the neighbours the file names on both its sides (what the mesh check asks).
// `anyDeleted`: whether a triangle of the file is deleted (without, none is looked up).
CGeoTIN::ReadLinking CGeoTIN::LinkReadTrianglesAtOnce(bool cornersDistinct, bool anyDeleted) {
  if (!cornersDistinct) return ReadLinking::kNotPlain;
  const uint32_t T = m_numTriangles;
  const auto live = [this](uint32_t t) { return m_triangles[t].vertex[0] != kNone; };
  const size_t chunks = (size_t{T} + kCheckChunk - 1) / kCheckChunk;
  std::vector<uint32_t> first; // the first edge of each chunk's owned sides
  try {
    first.assign(chunks + 1, 0);
  } catch (const std::bad_alloc &) {
    return ReadLinking::kNotPlain;
  }
  std::atomic<bool> plain{true};
  std::atomic<uint64_t> toTake{0}, toGive{0}, taken{0};
  // Earlier neighbours that are deleted count as none; then the owned sides a chunk, and those
  // a live triangle is to take.
  // (A neighbour numbered n or later, none included, is owned: kNone is the largest number. The
  // sides are counted without branches: which are owned follows no pattern.)
  static_assert(kNone == UINT32_MAX);
  platform::ParallelChunks(T, kCheckChunk, [&](size_t begin, size_t end) {
    uint32_t count = 0, later = 0, earlier = 0;
    bool twice = false;
    for (uint32_t n = static_cast<uint32_t>(begin); n < end; ++n) {
      geotin_Triangle &tri = m_triangles[n];
      if (anyDeleted) {
        if (!live(n)) continue;
        for (int k = 0; k < 3; ++k)
          if (const uint32_t m = Named(tri, k); m != kNone && m < n && !live(m)) SetNamed(tri, k, kNone);
        for (int k = 0; k < 3; ++k)
          if (const uint32_t m = Named(tri, k); m != kNone && m >= n && !live(m)) --later;
      }
      const uint32_t a = Named(tri, 0), b = Named(tri, 1), c = Named(tri, 2);
      twice |= (a != kNone) & ((a == b) | (a == c));
      twice |= (b != kNone) & (b == c);
      const uint32_t ownedSides = (a >= n) + (b >= n) + (c >= n);
      count += ownedSides;
      later += ownedSides - (a == kNone) - (b == kNone) - (c == kNone);
      earlier += 3 - ownedSides;
    }
    if (twice) plain = false;
    first[begin / kCheckChunk + 1] = count;
    toTake.fetch_add(later, std::memory_order_relaxed);
    toGive.fetch_add(earlier, std::memory_order_relaxed);
  });
  if (!plain) return ReadLinking::kNotPlain;
  for (size_t c = 0; c < chunks; ++c) {
    if (first[c + 1] > UINT32_MAX - first[c]) return ReadLinking::kNotPlain;
    first[c + 1] += first[c];
  }
  if (!m_edges || m_edgeBuffer->GetSize() / sizeof(geotin_Edge) < first[chunks]) return ReadLinking::kNotPlain;
  // The owned sides, numbered as the linking in order numbers them; and each handed to the later
  // neighbour named there, which takes it on its side k that names this triangle m if the
  // linking in order would: m's first side joining two of n's corners is side j, joins the
  // corners of side k, and is the only one. That is, side j of m joins the corners of side k of
  // n, and m's third corner is not one of n's (else m would join them thrice). Each triangle
  // writes only its owned sides and the later neighbours' sides that name it. Which sides are
  // owned follows no pattern: they are written without branches, the others aside. The later
  // neighbours are reached in no useful order: their records are fetched 16 triangles ahead.
  constexpr uint32_t kAhead = 16;
  platform::ParallelChunks(T, kCheckChunk, [&](size_t begin, size_t end) {
    uint32_t e = first[begin / kCheckChunk];
    uint64_t takes = 0;
    geotin_Edge asideEdge;
    uint32_t asideIndex;
    for (uint32_t m = static_cast<uint32_t>(begin); m < end; ++m) {
      if (m + kAhead < end)
        for (int j = 0; j < 3; ++j)
          if (const uint32_t n = Named(m_triangles[m + kAhead], j); n != kNone && n > m + kAhead) {
            // A record may lie across two lines of the cache.
            __builtin_prefetch(&m_triangles[n], 1);
            __builtin_prefetch(reinterpret_cast<const char *>(&m_triangles[n + 1]) - 1, 1);
          }
      geotin_Triangle &tri = m_triangles[m];
      if (anyDeleted && !live(m)) continue;
      const uint32_t nb[3] = {Named(tri, 0), Named(tri, 1), Named(tri, 2)};
      const uint32_t *v = tri.vertex;
      uint32_t edgeOf[3];
      unsigned hand = 0; // the owned sides that name a later triangle
      for (int j = 0; j < 3; ++j) {
        const bool mine = nb[j] >= m;
        *(mine ? &m_edges[e] : &asideEdge) = geotin_Edge{v[j], v[(j + 1) % 3], m, kNone, geotin_EdgeBoundary};
        *(mine ? &tri.edge[j] : &asideIndex) = e;
        edgeOf[j] = e;
        e += mine;
        hand |= static_cast<unsigned>((nb[j] > m) & (nb[j] != kNone)) << j;
      }
      for (; hand; hand &= hand - 1) {
        const int j = std::countr_zero(hand);
        const uint32_t n = nb[j];
        if (anyDeleted && !live(n)) continue;
        geotin_Triangle &other = m_triangles[n];
        const int k = Named(other, 0) == m ? 0 : Named(other, 1) == m ? 1 : Named(other, 2) == m ? 2 : -1;
        if (k < 0) continue; // n does not name m: found by the counts below
        const uint32_t *w = other.vertex, third = v[(j + 2) % 3];
        if (geotin_PairKey(v[j], v[(j + 1) % 3]) != geotin_PairKey(w[k], w[(k + 1) % 3]) || third == w[0] ||
            third == w[1] || third == w[2]) {
          plain = false;
          return;
        }
        m_edges[edgeOf[j]].secondTriangle = n;
        m_edges[edgeOf[j]].flags = geotin_EdgeInterior;
        other.edge[k] = edgeOf[j];
        ++takes;
      }
    }
    taken.fetch_add(takes, std::memory_order_relaxed);
  });
  m_numEdges = first[chunks];
  if (!plain) return ReadLinking::kNotPlain;
  // Every take fills one side that names an earlier triangle, and one owned side that names a
  // later live one, each once. As many takes as either kind of side: every side has its edge.
  // Fewer: a side named a neighbour that does not name it back, which the linking in order
  // may take or refuse.
  return taken == toTake && taken == toGive ? ReadLinking::kLinked : ReadLinking::kNotPlain;
}

bool CGeoTIN::LinkTrianglesAtOnce(const uint32_t *across) {
  const uint32_t T = m_numTriangles;
  // The neighbours go where the linking reads them, all before any edge is made; the sides
  // that make an edge are counted.
  std::atomic<uint64_t> owned{0};
  platform::ParallelChunks(T, kCheckChunk, [&](size_t begin, size_t end) {
    uint64_t count = 0;
    for (size_t n = begin; n < end; ++n)
      for (int k = 0; k < 3; ++k) {
        const uint32_t m = across[3 * n + k];
        SetNamed(m_triangles[n], k, m);
        count += m >= n; // none included
      }
    owned.fetch_add(count, std::memory_order_relaxed);
  });
  if (owned > UINT32_MAX) return false;
  const bool room = m_edges && m_edgeBuffer->GetSize() / sizeof(geotin_Edge) >= owned;
  if (!room && !CreateEdgeBuffer(static_cast<uint32_t>(owned))) return false;
  return LinkReadTrianglesAtOnce(true, false) == ReadLinking::kLinked;
}

int CGeoTIN::Read(const WCHAR *path, geotin_Error *error, geotin_ProgressCallback progress, void *user) {
  const auto report = [&](double percent) {
    if (progress) progress(user, percent);
  };
  report(0);
  Reset();
  blockfile::Reader in;
  tixdef_FileHeader header;
  if (!path || !in.Open(path) || !geotin_ReadHeader(in, m_fileMagic, &header)) {
    SetError(error, geotin_ErrorBadFile);
    return 0;
  }
  // Every section is read through (twice): the file is read into memory once instead of a
  // block at a time; without the memory it is read block by block.
  in.LoadWhole();
  SetFilePath(CString(path));
  SetName(CString(platform::TruncateUnits(header.name, 32)));
  SetDescription(CString(platform::TruncateUnits(header.description, 64)));
  const bool version100 = geotin_FileVersion(header) < blockfile::Version(1, 1);

  const blockfile::DirectoryEntry *entries[7] = {};
  for (uint16_t type = kPoints; type <= kFlags; ++type) entries[type] = header.directory.Find(type);
  if (!entries[kPoints]) return 1; // an empty TIN

  int result = 1;
  const auto fail = [&](geotin_Error e) {
    if (result) SetError(error, e);
    result = 0;
  };
  // Counting pass over a section: its item count and its largest block (the block size that
  // references resolve by).
  struct Count {
    uint64_t items = 0;
    uint32_t largest = 0;
  };
  // With the file in memory, the blocks of the sections read below are kept on the way (the
  // seeds' are not read); without the memory for the list, a section's chain is walked again.
  struct Block {
    platform::ByteReader items;
    uint64_t first;
    uint32_t count;
  };
  std::vector<Block> blocksOf[kFlags + 1];
  bool listed[kFlags + 1] = {};
  const auto count = [&](uint16_t type, uint32_t itemSize, Count &c) {
    if (!entries[type]) return true;
    blockfile::ChainReader chain(in, blockfile::kTinBlock, Spec(type, itemSize), *entries[type]);
    std::vector<Block> &blocks = blocksOf[type];
    listed[type] = in.Loaded() && type != kHoles && type != kRegions;
    uint64_t n = 0;
    while (chain.Next()) {
      if (listed[type]) {
        try {
          blocks.push_back(Block{chain.Items(), n, chain.Count()});
        } catch (const std::bad_alloc &) {
          listed[type] = false;
          std::vector<Block>().swap(blocks);
        }
      }
      n += chain.Count();
    }
    if (chain.Failed() || chain.TotalItems() >= kNone) return false;
    c.items = chain.TotalItems();
    c.largest = chain.MaxCount();
    return true;
  };
  Count points, triangles, segments, flagItems, holes, regions;
  // Every section is walked, the seeds' too (they are not used), so that a damaged or cut
  // file is refused as a whole.
  if (!count(kPoints, kPointSize, points) || !count(kTriangles, kTriangleSize, triangles) ||
      !count(kSegments, kSegmentSize, segments) || !count(kFlags, kFlagSize, flagItems) ||
      !count(kHoles, kSeedSize, holes) || !count(kRegions, kSeedSize, regions)) {
    Reset();
    SetError(error, geotin_ErrorBadFile);
    return 0;
  }
  const uint32_t P = static_cast<uint32_t>(points.items), T = static_cast<uint32_t>(triangles.items),
                 S = static_cast<uint32_t>(segments.items);
  // Fresh buffers (Reset left small ones, which growing would copy); every record is read over.
  if ((S && !ReserveSegments(S)) || (P && !CreatePointBuffer(P)) || (T && !CreateTriangleBuffer(T)) ||
      (T && (T > UINT32_MAX / 3 || !CreateEdgeBuffer(3 * T)))) {
    Reset();
    SetError(error, geotin_ErrorNoMemory);
    return 0;
  }

  // Walks a section's chain again: onBlock(items, first, count) takes each block's items and
  // the number of the first. False when the chain fails, holds other items than counted, or
  // onBlock says so.
  const auto eachBlock = [&](uint16_t type, uint32_t itemSize, uint64_t expected, auto &&onBlock) {
    blockfile::ChainReader chain(in, blockfile::kTinBlock, Spec(type, itemSize), *entries[type]);
    uint64_t n = 0;
    while (chain.Next()) {
      if (n + chain.Count() > expected || !onBlock(chain.Items(), n, chain.Count())) return false;
      n += chain.Count();
    }
    return !chain.Failed() && n == expected;
  };
  // One block's items: `each` takes item n.
  const auto decode = [](platform::ByteReader items, uint64_t first, uint32_t count, auto &&each) {
    for (uint32_t k = 0; k < count; ++k)
      if (!each(static_cast<uint32_t>(first + k), items)) return false;
    return items.Ok();
  };
  // Reads the items of a section, one block at a time.
  const auto walk = [&](uint16_t type, uint32_t itemSize, uint64_t expected, auto &&each, auto &&afterBlock) {
    const auto onBlock = [&](platform::ByteReader items, uint64_t first, uint32_t count) {
      if (!decode(items, first, count, each)) return false;
      afterBlock(first + count);
      return true;
    };
    if (!listed[type]) return eachBlock(type, itemSize, expected, onBlock);
    for (const Block &b : blocksOf[type])
      if (!onBlock(b.items, b.first, b.count)) return false;
    return true;
  };

  // As walk, for a section whose items are decoded each on its own (item n writes only what
  // belongs to n): with its blocks listed, their items are decoded in chunks of blocks spread
  // over the processors; progress goes from `from` to `to`.
  const auto walkSpread = [&](uint16_t type, uint32_t itemSize, uint64_t expected, auto &&each, double from,
                              double to) {
    if (!listed[type])
      return walk(type, itemSize, expected, each,
                  [&](uint64_t n) { report(expected ? from + (to - from) * n / expected : to); });
    const std::vector<Block> &blocks = blocksOf[type];
    std::atomic<bool> ok{true};
    platform::ParallelChunks(
        blocks.size(), 64,
        [&](size_t begin, size_t end) {
          for (size_t k = begin; k < end && ok.load(std::memory_order_relaxed); ++k)
            if (!decode(blocks[k].items, blocks[k].first, blocks[k].count, each)) ok = false;
        },
        [&](size_t done, size_t total) { report(from + (to - from) * done / total); });
    return ok.load();
  };

  // Points.
  const bool pointsRead = walkSpread(
      kPoints, kPointSize, P,
      [&](uint32_t n, platform::ByteReader &r) {
        double nee[3];
        static_assert(sizeof nee == kPointSize);
        r.Bytes(nee, sizeof nee);
        m_points[n] = geotin_Point{nee[0], nee[1], nee[2], 0};
        return true;
      },
      0, 35);
  if (!pointsRead) fail(geotin_ErrorBadFile);
  m_numPoints = result ? P : 0;
  if (result) DeferPointIndex();
  report(40);

  // Flags.
  if (result && entries[kFlags]) {
    const bool flagsRead = walk(
        kFlags, kFlagSize, flagItems.items,
        [&](uint32_t n, platform::ByteReader &r) {
          uint32_t f = r.U32();
          if (version100) f = f == 0 ? geotin_PointInUse : f == 3 ? geotin_PointDeleted : 0;
          // The selected bit is never written; one found in a file is dropped, so the TIN read
          // is the one a write and a second read give.
          if (n < P) m_points[n].flags = static_cast<uint16_t>(f) & static_cast<uint16_t>(~geotin_PointSelected);
          return true;
        },
        [](uint64_t) {});
    if (!flagsRead) fail(geotin_ErrorBadFile);
  }

  // Triangles. Each is checked before any of its edges is linked (ValidateTriangle), and the
  // mesh as a whole once all are linked (MeshMatchesFile): a damaged reference must not leave
  // edges naming a triangle that was dropped half-way, sides that do not name their triangle,
  // or rings that come out otherwise on the next write and read. The neighbours the file
  // names are kept in the triangles (Named) while they are linked all at once; where they are
  // linked one by one, in `across` (kNone: none, or one read earlier that is deleted).
  std::unique_ptr<uint32_t[]> across;
  if (result && T) {
    m_numTriangles = T;
    m_numEdges = 0;
    // Three steps: the triangles as the file gives them; then their edges linked (all at
    // once, or each checked and linked in order); then the planes, the points in use and the
    // area (summed in order), with the points of the triangles ahead fetched early: the points
    // are reached in no useful order, and waiting for each one in turn is most of the work.
    std::atomic<bool> cornersDistinct{true}, anyDeleted{false};
    const bool trianglesRead = walkSpread(
        kTriangles, kTriangleSize, T,
        [&](uint32_t n, platform::ByteReader &r) {
          // Six references of three 16-bit fields, taken at once.
          uint16_t field[3 * 6];
          static_assert(sizeof field == kTriangleSize);
          r.Bytes(field, sizeof field);
          blockfile::ItemReference refs[6];
          for (int k = 0; k < 6; ++k) refs[k] = blockfile::ItemReference{field[3 * k], field[3 * k + 1], field[3 * k + 2]};
          geotin_Triangle &tri = m_triangles[n];
          tri = geotin_Triangle{{kNone, kNone, kNone}, {kNone, kNone, kNone}, {0, 0, 0}, 0};
          for (int k = 0; k < 3; ++k) SetNamed(tri, k, kNone);
          if (refs[0].block == blockfile::kNoBlock) {
            tri.flags = geotin_TriangleDeleted;
            if (!anyDeleted.load(std::memory_order_relaxed)) anyDeleted.store(true, std::memory_order_relaxed);
            return true;
          }
          uint64_t position;
          for (int k = 0; k < 3; ++k) {
            // A vertex outside the points is a damaged file.
            if (!blockfile::ReferencePosition(refs[k], kPoints, points.largest, P, position)) return false;
            tri.vertex[k] = static_cast<uint32_t>(position);
          }
          if (!geotin_Distinct(tri.vertex) && cornersDistinct.load(std::memory_order_relaxed))
            cornersDistinct.store(false, std::memory_order_relaxed);
          for (int k = 0; k < 3; ++k) {
            const blockfile::ItemReference &ref = refs[3 + k];
            if (ref.block == blockfile::kNoBlock || ref.index == blockfile::kNoBlock) continue;
            if (!blockfile::ReferencePosition(ref, kTriangles, triangles.largest, T, position)) return false;
            SetNamed(tri, k, static_cast<uint32_t>(position));
          }
          return true;
        },
        40, 95);
    bool linked = trianglesRead;
    // Linking in order, the neighbours read earlier and their edges are fetched early: the
    // neighbours' records 32 triangles ahead, their edges 16 ahead (by then the records are at
    // hand).
    constexpr uint32_t kNear = 16, kFar = 32;
    const auto fetchNeighbours = [&](uint32_t n, bool edges) {
      const uint32_t *named = &across[size_t{3} * n];
      for (int k = 0; k < 3; ++k) {
        const uint32_t m = named[k];
        if (m >= n) continue;
        if (!edges) {
          __builtin_prefetch(&m_triangles[m]);
          continue;
        }
        for (uint32_t e : m_triangles[m].edge)
          if (e < m_numEdges) __builtin_prefetch(&m_edges[e], 1);
      }
    };
    // Linked all at once where the file's neighbours are a plain mesh, else one by one in
    // order: the same TIN either way.
    const ReadLinking atOnce =
        linked && !g_readLinksInOrder ? LinkReadTrianglesAtOnce(cornersDistinct, anyDeleted) : ReadLinking::kNotPlain;
    if (linked && atOnce == ReadLinking::kNotPlain) {
      m_numEdges = 0;
      across.reset(new (std::nothrow) uint32_t[size_t{3} * T]);
      if (across) {
        platform::ParallelChunks(T, kCheckChunk, [&](size_t begin, size_t end) {
          for (size_t n = begin; n < end; ++n)
            for (int k = 0; k < 3; ++k) across[3 * n + k] = Named(m_triangles[n], k);
        });
      } else {
        linked = false;
        fail(geotin_ErrorNoMemory);
      }
    }
    for (uint32_t n = 0; linked && atOnce == ReadLinking::kNotPlain && n < T; ++n) {
      if (n + kFar < T) fetchNeighbours(n + kFar, false);
      if (n + kNear < T) fetchNeighbours(n + kNear, true);
      geotin_Triangle &tri = m_triangles[n];
      if (tri.vertex[0] == kNone) continue; // deleted
      uint32_t *named = &across[size_t{3} * n];
      geotin_Triangle *nb[3] = {nullptr, nullptr, nullptr};
      for (int k = 0; k < 3; ++k) {
        const uint32_t m = named[k];
        if (m == kNone) continue;
        // A neighbour read earlier that is deleted counts as none.
        if (m < n && m_triangles[m].vertex[0] == kNone) {
          named[k] = kNone;
          continue;
        }
        nb[k] = &m_triangles[m];
      }
      linked = ValidateTriangle(tri, n, named);
      if (linked) LinkTriangleEdges(&tri, nb[0], nb[1], nb[2]);
    }
    if (linked) {
      // The planes, the points in use and each triangle's area in chunks spread over the
      // processors (a point's flags may be set by two at once, to the same value); then the
      // area summed in triangle order.
      // A point's flags are written once (a line written by one thread is fetched again by the
      // others); a deleted triangle's area is 0, which leaves the sum as it is.
      std::unique_ptr<double[]> area(new (std::nothrow) double[T]);
      if (area) {
        constexpr uint32_t kAhead = 16;
        std::atomic<uint32_t> live{0};
        platform::ParallelChunks(T, kCheckChunk, [&](size_t begin, size_t end) {
          uint32_t count = 0;
          for (uint32_t n = static_cast<uint32_t>(begin); n < end; ++n) {
            if (n + kAhead < end) {
              const geotin_Triangle &ahead = m_triangles[n + kAhead];
              if (ahead.vertex[0] != kNone)
                for (uint32_t v : ahead.vertex) __builtin_prefetch(&m_points[v]);
            }
            geotin_Triangle &tri = m_triangles[n];
            area[n] = 0;
            if (tri.vertex[0] == kNone) {
              tri.normal[0] = tri.normal[1] = tri.normal[2] = 0; // held its neighbours until now
              continue;
            }
            ++count;
            for (uint32_t v : tri.vertex)
              if (std::atomic_ref<uint16_t> flags(m_points[v].flags); flags.load(std::memory_order_relaxed) != geotin_PointInUse)
                flags.store(geotin_PointInUse, std::memory_order_relaxed);
            UpdatePlaneEquation(&tri);
            area[n] = geo_triangle_area(geo_nee{m_points[tri.vertex[0]].northing, m_points[tri.vertex[0]].easting, 0},
                                        geo_nee{m_points[tri.vertex[1]].northing, m_points[tri.vertex[1]].easting, 0},
                                        geo_nee{m_points[tri.vertex[2]].northing, m_points[tri.vertex[2]].easting, 0});
          }
          live.fetch_add(count, std::memory_order_relaxed);
        });
        m_numActiveTriangles = live;
        for (uint32_t n = 0; n < T; ++n) m_area += area[n];
      } else {
        fail(geotin_ErrorNoMemory);
      }
    }
    // The mesh check: made already by the linking all at once.
    if (!linked || (atOnce == ReadLinking::kNotPlain && !MeshMatchesFile(across.get()))) fail(geotin_ErrorBadFile);
    if (result) {
      if (m_numEdges) ReSizeEdgeBuffer(m_numEdges);
      // Every side of a triangle linked at once has its edge.
      if (atOnce != ReadLinking::kLinked) CheckTriangleEdgeAssociations();
    }
  }
  // The points in use, counted in chunks side by side.
  std::atomic<uint32_t> active{0};
  platform::ParallelChunks(m_numPoints, kCheckChunk, [&](size_t begin, size_t end) {
    uint32_t count = 0;
    for (size_t i = begin; i < end; ++i) count += m_points[i].flags == geotin_PointInUse;
    active.fetch_add(count, std::memory_order_relaxed);
  });
  m_numActivePoints = active;

  // Segments: breaklines between points in use, held back otherwise; the ring sides become
  // 100 and 101 below.
  if (result && S) {
    const bool segmentsRead = walk(
        kSegments, kSegmentSize, S,
        [&](uint32_t n, platform::ByteReader &r) {
          uint64_t a, b;
          const blockfile::ItemReference first = blockfile::ItemReference::Read(r),
                                         second = blockfile::ItemReference::Read(r);
          if (!blockfile::ReferencePosition(first, kPoints, points.largest, P, a) ||
              !blockfile::ReferencePosition(second, kPoints, points.largest, P, b))
            return false;
          const bool used = (m_points[a].flags & geotin_PointInUse) && (m_points[b].flags & geotin_PointInUse);
          m_segments[n] = geotin_LineSegment{static_cast<uint32_t>(a), static_cast<uint32_t>(b),
                                             used ? geotin_MarkerBreakLine : geotin_MarkerFree};
          m_numSegments = n + 1;
          return true;
        },
        [](uint64_t) {});
    if (!segmentsRead) fail(geotin_ErrorBadFile);
  }

  if (result && !BuildHolesAndRegions(error)) result = 0;
  if (result && (m_numHoles || m_numRegions)) {
    // Per point, the rings through it (hole rings as 2i, region rings as 2i + 1).
    try {
      std::vector<uint32_t> start(static_cast<size_t>(m_numPoints) + 1, 0), rings;
      for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0, n = pass ? m_numRegions : m_numHoles; i < n; ++i) {
          const geotin_Polygon &g = pass ? m_regions[i] : m_holes[i];
          for (uint32_t k = 0; k < g.ringSize; ++k) ++start[g.ringPoints[k] + 1];
        }
      for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
      rings.resize(start.back());
      std::vector<uint32_t> fill(start.begin(), start.end() - 1);
      for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0, n = pass ? m_numRegions : m_numHoles; i < n; ++i) {
          const geotin_Polygon &g = pass ? m_regions[i] : m_holes[i];
          for (uint32_t k = 0; k < g.ringSize; ++k) rings[fill[g.ringPoints[k]]++] = 2 * i + pass;
        }
      const auto shared = [&](uint32_t a, uint32_t b, int kind) {
        for (uint32_t x = start[a]; x < start[a + 1]; ++x)
          if (rings[x] % 2 == static_cast<uint32_t>(kind))
            for (uint32_t y = start[b]; y < start[b + 1]; ++y)
              if (rings[y] == rings[x]) return true;
        return false;
      };
      for (uint32_t s = 0; s < m_numSegments; ++s) {
        geotin_LineSegment &seg = m_segments[s];
        if (shared(seg.firstPoint, seg.secondPoint, 0))
          seg.marker = geotin_MarkerHole;
        else if (shared(seg.firstPoint, seg.secondPoint, 1))
          seg.marker = geotin_MarkerRegion;
      }
    } catch (const std::bad_alloc &) {
      fail(geotin_ErrorNoMemory);
    }
  }
  if (result) MaxMinNEE();
  RebuildTinQuadTree();
  in.Close();
  report(0);
  if (!result) {
    Reset();
    return 0;
  }
  assert(IndicesValid());
  m_modified = 0;
  return 1;
}
