// Closest-point search of the point quadtree (256 indices a node, as the TIN uses it) beside a
// brute-force scan of the same points in the same run, and the growth of the search cost from
// 10,000 to 1,000,000 points, reported as ratios at the end.
//
// The points are uniformly random at a density of one per square metre and the search radius
// is 2 m, so every search has the same expected number of candidates whatever the number of
// points: what grows is the walk down the tree. The root square is 2e11 m wide, so a site of
// any size sits below some 27 to 30 levels that each hold a full node of points; a search tests
// those points whatever the size of the site, and they set the cost up to about a million
// points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "geometry/CGeoQuadTree.h"

namespace {

constexpr double kRadius = 2.0;
constexpr int kQueries = 4096;

struct Cloud {
  std::vector<geo_nee> points;
  std::vector<geo_nee> queries;
  std::unique_ptr<CGeoQuadTree> tree;

  static int Get(uint32_t index, geo_nee &out, void *data) {
    const auto *self = static_cast<const Cloud *>(data);
    if (index >= self->points.size()) return 0;
    out = self->points[index];
    return 1;
  }

  explicit Cloud(uint32_t n) {
    std::mt19937_64 rng(n);
    const double side = std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> coord(0, side), height(0, 50);
    points.reserve(n);
    for (uint32_t i = 0; i < n; ++i) points.push_back({coord(rng), coord(rng), height(rng)});
    for (int i = 0; i < kQueries; ++i) queries.push_back({coord(rng), coord(rng), 0});
    tree = std::make_unique<CGeoQuadTree>(256, Get, this, nullptr);
    tree->AddPoints(0, n);
  }
};

const Cloud &cloud(uint32_t n) {
  static std::map<uint32_t, std::unique_ptr<Cloud>> clouds;
  auto &c = clouds[n];
  if (!c) c = std::make_unique<Cloud>(n);
  return *c;
}

void BM_FindClosest(benchmark::State &state) {
  const Cloud &c = cloud(static_cast<uint32_t>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.tree->FindClosest(c.queries[i], kRadius, nullptr, nullptr, 0));
    i = (i + 1) & (kQueries - 1);
  }
}

// The same answer by looking at every point through the same callback.
void BM_BruteForce(benchmark::State &state) {
  const Cloud &c = cloud(static_cast<uint32_t>(state.range(0)));
  const uint32_t n = static_cast<uint32_t>(c.points.size());
  void *data = const_cast<Cloud *>(&c);
  // Called through a pointer, as the tree calls it.
  geoquad_PointCallback get = Cloud::Get;
  benchmark::DoNotOptimize(get);
  int i = 0;
  for (auto _ : state) {
    const geo_nee &q = c.queries[i];
    uint32_t best = 0xFFFFFFFFu;
    double threshold = kRadius;
    for (uint32_t k = 0; k < n; ++k) {
      geo_nee p;
      if (!get(k, p, data)) continue;
      const double dE = q.easting - p.easting, dN = q.northing - p.northing;
      if (std::fabs(dE) > kRadius || std::fabs(dN) > kRadius) continue;
      const double d = std::sqrt(dN * dN + dE * dE);
      if (d <= threshold) {
        best = k;
        threshold = d;
      }
    }
    benchmark::DoNotOptimize(best);
    i = (i + 1) & (kQueries - 1);
  }
}

BENCHMARK(BM_FindClosest)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_BruteForce)->Arg(1000000);

void PrintRatios(const bench::RatioReporter &times) {
  const double brute = times.Time("BM_BruteForce/1000000"), base = times.Time("BM_FindClosest/10000");
  const double big = times.Time("BM_FindClosest/1000000");
  if (brute > 0 && big > 0) std::printf("\nBrute-force scan / FindClosest on 1,000,000 points: %.0f\n", brute / big);
  if (base > 0) {
    std::printf("\nCost of FindClosest relative to 10,000 points (logarithmic growth would be\n"
                "the ratio of log N; linear growth the ratio of N):\n");
    for (const char *name : {"BM_FindClosest/100000", "BM_FindClosest/1000000"}) {
      const double n = std::stod(std::string(name).substr(std::string(name).find('/') + 1));
      if (times.Time(name) > 0)
        std::printf("  %-24s %6.2f   (log N ratio %.2f, N ratio %.0f)\n", name, times.Time(name) / base,
                    std::log(n) / std::log(10000.0), n / 10000.0);
    }
  }
}

} // namespace

int main(int argc, char **argv) { return bench::RunAndPrintRatios(argc, argv, PrintRatios); }
