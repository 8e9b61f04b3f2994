// Fuzz target of the TIN file (.tix): see fuzz/TinFileCheck.h for what every input must give.
// Seeds: TINs written by the TIN's own writer (empty, one triangle, a square with a hole and a
// breakline, a mesh of random points with a held-back segment).
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/TinFileCheck.h"
#include "surfaces/CGeoTIN.h"

namespace {

int ReadTin(CGeoTIN &tin, const std::u16string &path, geotin_Error *error) {
  return tin.Read(path.c_str(), error, nullptr, nullptr);
}

void Seed(const std::string &folder, const std::string &name, CGeoTIN &tin) {
  if (!tin.Write(mcfuzz::ScratchPath("seed.tix").c_str(), nullptr, nullptr, nullptr)) mcfuzz::Fail("seed not written");
  mcfuzz::SeedFromFile(folder, name, "seed.tix");
}

void WriteSeeds(const std::string &folder) {
  CGeoTIN empty;
  empty.SetName(CString(u"Empty"));
  Seed(folder, "empty", empty);

  CGeoTIN one;
  const geo_nee corners[3] = {{100, 200, 1.5}, {110, 200, 2.5}, {100, 215, 3.5}};
  one.AddPoints(3, corners, nullptr, geotin_PointInUse);
  one.Triangulate(0x42, 0, 0, nullptr);
  one.SetName(CString(u"One triangle"));
  one.SetDescription(CString(u"Written by the library \u00E4"));
  Seed(folder, "one-triangle", one);

  // A square with a square hole: eight triangles, a region and a hole, and a breakline.
  CGeoTIN square;
  const double O[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, I[4][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  std::vector<geo_nee> c;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    for (const double *p : {O[k], O[n], I[n], O[k], I[n], I[k]}) c.push_back(geo_nee{p[1], p[0], double(k)});
  }
  square.CreateTriangles(static_cast<uint32_t>(c.size() / 3), c.data(), nullptr, nullptr, nullptr, 0.0001);
  square.AddSegment(0, 2, geotin_MarkerBreakLine);
  Seed(folder, "square-with-hole", square);

  // A point not in use whose position is not finite (points in use must be finite).
  CGeoTIN unused;
  unused.AddPoints(3, corners, nullptr, geotin_PointInUse);
  unused.Triangulate(0x42, 0, 0, nullptr);
  const geo_nee nowhere{std::numeric_limits<double>::quiet_NaN(), 1e13, 0};
  unused.AddPoints(1, &nowhere, nullptr, 0);
  Seed(folder, "unused-point-not-finite", unused);

  CGeoTIN random;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 50);
  std::vector<geo_nee> points;
  for (int i = 0; i < 24; ++i) points.push_back(geo_nee{u(rng), u(rng), u(rng) / 10});
  random.AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse);
  random.AddSegment(0, 1, geotin_MarkerBreakLine);
  random.AddSegment(2, 3, geotin_MarkerFree);
  random.Triangulate(0x42, 0, 0, nullptr);
  Seed(folder, "random", random);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mcfuzz::CheckTinFile<CGeoTIN>(data, size, "tix", ReadTin, [](const CGeoTIN &, const CGeoTIN &) { return true; });
  return 0;
}
