// The TIN reader's linking of the triangles at once on several threads, chunk by chunk, where the
// sides that name a triangle of an earlier chunk are linked in a second pass. Besides the test
// program of the folder, this one is built with ThreadSanitizer on its own (MC_TSAN,
// scripts/test.sh): what the chunks' threads read and write of each other's triangles must be
// no data race.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Parallel.h"
#include "surfaces/CGeoTIN.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/surfaces/RandomMesh.h"
#include "tests/surfaces/SameMesh.h"
#include "tests/surfaces/TinFileLayout.h"

namespace {

using TinLinkingThreads = FolderTest;

// A shuffled mesh of six chunks of the linking, with a fin in the middle of each chunk c from
// the third on: on a side of a triangle m of chunk c - 1 whose neighbour across that side lies
// in an earlier chunk still. The mesh reads back the same on one thread and on all. Then each
// fin names its triangle m across that side, as m names its neighbour: three triangles named on
// one side in three chunks, the sides of m and of the fin both linked in the second pass, which
// reads m's edge while m's chunk (on another thread) links it. The file is refused, on one
// thread and on all, as the linking one by one in order refuses it.
TEST_F(TinLinkingThreads, ThreeTrianglesNamedOnOneSideInThreeChunks) {
  const RandomMesh mesh(215, 215, 5, 1u << 30);
  const uint32_t chunk = CGeoTIN::kLinkChunk, meshTriangles = static_cast<uint32_t>(mesh.Triangles());
  CGeoTIN plain;
  ASSERT_EQ(plain.SetBasicTINData(mesh.xyz.data(), mesh.Points(), mesh.corners.data(), int(meshTriangles), nullptr), 1);
  const uint32_t chunks = (meshTriangles + chunk - 1) / chunk;
  ASSERT_EQ(chunks, 6u);
  // The order: the mesh's triangles, a fin (none yet) at the middle of each chunk from the third.
  std::vector<uint32_t> meshOf; // each triangle's place in the mesh; none for a fin
  for (uint32_t t = 0; meshOf.size() < meshTriangles + chunks - 2;) {
    const uint32_t at = static_cast<uint32_t>(meshOf.size());
    meshOf.push_back(at / chunk >= 2 && at % chunk == chunk / 2 ? geo_no_index : t++);
  }
  const uint32_t T = static_cast<uint32_t>(meshOf.size());
  ASSERT_EQ((T - 1) / chunk + 1, chunks);
  std::vector<uint32_t> placeOf(meshTriangles);
  for (uint32_t at = 0; at < T; ++at)
    if (meshOf[at] != geo_no_index) placeOf[meshOf[at]] = at;
  std::vector<double> xyz = mesh.xyz;
  std::vector<int> corners;
  std::vector<std::pair<uint32_t, uint32_t>> fins; // each fin's place and its triangle m's
  for (uint32_t at = 0; at < T; ++at) {
    if (meshOf[at] != geo_no_index) {
      corners.insert(corners.end(), mesh.corners.begin() + 3 * meshOf[at], mesh.corners.begin() + 3 * meshOf[at] + 3);
      continue;
    }
    // A triangle m of the chunk before whose neighbour across side k lies in a chunk before that.
    const uint32_t c = at / chunk;
    bool found = false;
    for (uint32_t m = (c - 1) * chunk; m < c * chunk && !found; ++m) {
      if (meshOf[m] == geo_no_index) continue;
      const geotin_Triangle &tri = *plain.NthTriangle(meshOf[m]);
      for (uint32_t k = 0; k < 3 && !found; ++k) {
        const geotin_Edge &e = *plain.NthEdge(tri.edge[k]);
        const uint32_t l = e.firstTriangle == meshOf[m] ? e.secondTriangle : e.firstTriangle;
        if (l == geo_no_index || placeOf[l] / chunk + 1 >= c) continue;
        // The fin runs m's side k the way m does: it is left out of the links there.
        xyz.insert(xyz.end(), {5000.0 + c, 5000.0, 0});
        corners.insert(corners.end(), {int(tri.vertex[k]), int(tri.vertex[(k + 1) % 3]), int(xyz.size() / 3 - 1)});
        fins.emplace_back(at, m);
        found = true;
      }
    }
    ASSERT_TRUE(found) << "chunk " << c;
  }
  CGeoTIN tin;
  ASSERT_EQ(tin.SetBasicTINData(xyz.data(), static_cast<int>(xyz.size() / 3), corners.data(), int(T), nullptr), 1);
  ASSERT_EQ(tin.SidesLeftUnlinked().size(), fins.size());
  ASSERT_EQ(tin.Write(Path("fins.tix").c_str(), nullptr, nullptr, nullptr), 1);

  CGeoTIN one, all;
  platform::SetWorkerThreadLimit(1);
  ASSERT_EQ(one.Read(Path("fins.tix").c_str(), nullptr, nullptr, nullptr), 1);
  platform::SetWorkerThreadLimit(0);
  ASSERT_EQ(all.Read(Path("fins.tix").c_str(), nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(SameMesh(one, all));

  Bytes named = Load(Path("fins.tix"));
  for (const auto &[fin, m] : fins) {
    const size_t across = TinTriangleItem(named, fin) + 18; // the fin's side 0
    Put16(named, across + 2, uint16_t(m / 128));
    Put16(named, across + 4, uint16_t(m % 128));
  }
  Save(Path("named.tix"), named);
  for (const unsigned threads : {1u, 0u, 0u, 0u}) {
    SCOPED_TRACE(threads == 1 ? "one thread" : "all threads");
    platform::SetWorkerThreadLimit(threads);
    for (const bool inOrder : {true, false}) {
      CGeoTIN::SetReadLinksInOrder(inOrder);
      CGeoTIN back;
      geotin_Error error = geotin_ErrorNone;
      EXPECT_EQ(back.Read(Path("named.tix").c_str(), &error, nullptr, nullptr), 0);
      EXPECT_EQ(error, geotin_ErrorBadFile);
    }
    CGeoTIN::SetReadLinksInOrder(false);
  }
  platform::SetWorkerThreadLimit(0);
}

} // namespace
