// Closest-point search of the point quadtree (256 indices a node, as the TIN uses it) against a
// brute-force scan of the same points, and the growth of the search cost from 10,000 to
// 1,000,000 points, each pair measured in turn (bench/BenchRatios.h) with the worker threads
// capped at 1 and uncapped.
//
// The points are uniformly random at a density of one per square metre and the search radius
// is 2 m, so every search has the same expected number of candidates whatever the number of
// points: what grows is the walk down the tree. The root square is 2e11 m wide, so a site of
// any size sits below some 27 to 30 levels that each hold a full node of points; a search tests
// those points whatever the size of the site, and they set the cost up to about a million
// points.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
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

// The search at a position of the cycle.
struct Finder {
  const Cloud &c;
  int i = 0;
  void operator()() {
    benchmark::DoNotOptimize(c.tree->FindClosest(c.queries[i], kRadius, nullptr, nullptr, 0));
    i = (i + 1) & (kQueries - 1);
  }
};

// The same answer by looking at every point through the same callback.
struct BruteForce {
  const Cloud &c;
  int i = 0;
  void operator()() {
    const uint32_t n = static_cast<uint32_t>(c.points.size());
    void *data = const_cast<Cloud *>(&c);
    // Called through a pointer, as the tree calls it.
    geoquad_PointCallback get = Cloud::Get;
    benchmark::DoNotOptimize(get);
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
};

} // namespace

int main() {
  bench::RatioTable brute("A brute-force scan of 1,000,000 points / FindClosest on them:");
  bench::RatioTable growth("FindClosest at N points / at 10,000 (logarithmic growth: the ratio of log N; linear: of N):");
  bench::ForEachThreadCount([&](int column) {
    const Cloud &small = cloud(10000), &large = cloud(1000000);
    brute.Add("1000000 points", column,
              bench::Alternate({.runs = 7, .calls = 4}, BruteForce{large}, Finder{large}));
    for (uint32_t n : {100000u, 1000000u}) {
      char row[64];
      std::snprintf(row, sizeof row, "%u (log %.2f, N %.0f)", n, std::log(n) / std::log(10000.0), n / 10000.0);
      growth.Add(row, column, bench::Alternate({.runs = 15, .calls = kQueries}, Finder{cloud(n)}, Finder{small}));
    }
  });
  brute.Print();
  growth.Print();
  return 0;
}
