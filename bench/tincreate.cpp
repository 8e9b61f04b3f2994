// Building a TIN from triangles given by their corner positions (CGeoTIN::CreateTriangles, as
// the design import calls it) from 10,000 to 1,000,000 triangles, reported at the end as the
// cost per triangle relative to 10,000 triangles: a build that grows linearly keeps the ratio
// near 1. Beside it, the plain pairwise neighbour search on the same meshes at small sizes,
// which grows with the square of the number of triangles.
//
// The meshes cover a jittered grid; every cell is cut along a random diagonal and every
// triangle's corners are randomly rotated and reversed. The triangles come either row by row
// (neighbours lie close in memory) or in random order, as an exported surface may list them:
// the work is linear in both, but random order makes most accesses miss the caches, so its cost
// per triangle rises as the mesh outgrows them. Corners are merged with tolerance 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchRatios.h"
#include "surfaces/CGeoTIN.h"
#include "tests/surfaces/RandomMesh.h"

namespace {

// The corners of a mesh of about `triangles` triangles, made once: row by row, or shuffled
// into random order.
const std::vector<geo_nee> &Corners(int triangles, bool shuffled = true) {
  static std::map<std::pair<int, bool>, std::unique_ptr<std::vector<geo_nee>>> cache;
  auto &c = cache[{triangles, shuffled}];
  if (!c) {
    const int side = static_cast<int>(std::lround(std::sqrt(triangles / 2.0)));
    const RandomMesh mesh(side, side, static_cast<uint32_t>(triangles), shuffled ? SIZE_MAX : 0);
    c = std::make_unique<std::vector<geo_nee>>(mesh.CornerPositions());
  }
  return *c;
}

void BM_CreateTriangles(benchmark::State &state) {
  const std::vector<geo_nee> &corners = Corners(static_cast<int>(state.range(0)), state.range(1) != 0);
  const uint32_t n = static_cast<uint32_t>(corners.size() / 3);
  for (auto _ : state) {
    CGeoTIN tin;
    if (!tin.CreateTriangles(n, corners.data(), 0.0, nullptr) || tin.NumberOfRegions() != 1)
      state.SkipWithError("the build failed");
    benchmark::DoNotOptimize(tin.NumberOfEdges());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The neighbour table by the plain pairwise search of each triangle against the later ones.
class PairwiseTIN : public CGeoTIN {
public:
  void Run() {
    std::vector<geotin_TriNeighbours> table(NumberOfTriangles(),
                                            geotin_TriNeighbours{{geo_no_index, geo_no_index, geo_no_index}});
    for (uint32_t t = 0; t < NumberOfTriangles(); ++t) AssignTriangleNeighbours(table.data(), t);
    benchmark::DoNotOptimize(table.data());
  }
  void RunLinear() {
    std::vector<geotin_TriNeighbours> table(NumberOfTriangles(),
                                            geotin_TriNeighbours{{geo_no_index, geo_no_index, geo_no_index}});
    AssignAllTriangleNeighbours(table.data(), NumberOfTriangles(), {}, nullptr);
    benchmark::DoNotOptimize(table.data());
  }
};

void BM_PairwiseNeighbours(benchmark::State &state) {
  const std::vector<geo_nee> &corners = Corners(static_cast<int>(state.range(0)));
  PairwiseTIN tin;
  tin.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0.0, nullptr);
  for (auto _ : state) tin.Run();
}

void BM_LinearNeighbours(benchmark::State &state) {
  const std::vector<geo_nee> &corners = Corners(static_cast<int>(state.range(0)));
  PairwiseTIN tin;
  tin.CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0.0, nullptr);
  for (auto _ : state) tin.RunLinear();
}

// Second argument: 0 row by row, 1 random order.
BENCHMARK(BM_CreateTriangles)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearNeighbours)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairwiseNeighbours)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RatioReporter &times) {
  for (int order : {0, 1}) {
    const std::string suffix = "/" + std::to_string(order);
    const double base = times.Time("BM_CreateTriangles/10000" + suffix) / 10000;
    if (base <= 0) continue;
    std::printf("\nCreateTriangles, triangles %s: cost per triangle relative to 10,000 triangles\n"
                "(linear growth keeps it near 1; a quadratic search would multiply it by the N ratio):\n",
                order ? "in random order" : "row by row");
    for (int n : {100000, 1000000}) {
      const std::string name = "BM_CreateTriangles/" + std::to_string(n) + suffix;
      if (times.Time(name) > 0)
        std::printf("  %-30s %6.2f   (N ratio %.0f)\n", name.c_str(), times.Time(name) / n / base, n / 10000.0);
    }
  }
  std::printf("\n");
  for (const char *kind : {"BM_LinearNeighbours", "BM_PairwiseNeighbours"}) {
    const double small = times.Time(std::string(kind) + "/5000"), large = times.Time(std::string(kind) + "/20000");
    if (small > 0 && large > 0) std::printf("%s: 4 x the triangles costs %.1f x the time\n", kind, large / small);
  }
  const double linear = times.Time("BM_LinearNeighbours/20000"), pairwise = times.Time("BM_PairwiseNeighbours/20000");
  if (linear > 0 && pairwise > 0)
    std::printf("Pairwise / linear neighbour search on 20,000 triangles: %.0f\n", pairwise / linear);
}

} // namespace

int main(int argc, char **argv) {
  bench::FixAllocatorThresholds();
  return bench::RunAndPrintRatios(argc, argv, PrintRatios);
}
