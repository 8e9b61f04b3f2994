// CGeoTIN::AddUniquePoint, one point at a time, on TINs that hold 10,000, 100,000 and
// 1,000,000 random points (one a square metre), beside the structure a user would otherwise
// reach for: a hash of coordinates rounded to the tolerance, searched in the 3 x 3 cells
// around a position. Each measured batch makes 10,000 calls on a fresh copy, half of them at
// an existing point moved by less than the tolerance (found) and half at new positions (added).
// Reported at the end: the cost per call against the hash's (goal <= 5) and the cost per call
// at 1,000,000 points against 10,000 (goal: flat).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatios.h"
#include "bench/TinBench.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr int kCalls = 10000;
constexpr double kTolerance = 0.01;

// The positions of one batch: every other one an existing point moved by under the tolerance.
const std::vector<geo_nee> &Calls(uint32_t n) {
  static std::map<uint32_t, std::vector<geo_nee>> cache;
  std::vector<geo_nee> &calls = cache[n];
  if (calls.empty()) {
    const std::vector<geo_nee> points = bench::RandomPoints(n);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0, bench::Side(n)), shift(-0.003, 0.003);
    for (int i = 0; i < kCalls; ++i) {
      if (i % 2) {
        const geo_nee &p = points[rng() % n];
        calls.push_back(geo_nee{p.northing + shift(rng), p.easting + shift(rng), p.elevation});
      } else {
        calls.push_back(geo_nee{bench::kNorth + u(rng), bench::kEast + u(rng), 120});
      }
    }
  }
  return calls;
}

// A TIN of the random points (not triangulated), made once.
const CGeoTIN &PointTIN(uint32_t n) {
  static std::map<uint32_t, std::unique_ptr<CGeoTIN>> cache;
  std::unique_ptr<CGeoTIN> &tin = cache[n];
  if (!tin) {
    const std::vector<geo_nee> points = bench::RandomPoints(n);
    tin = std::make_unique<CGeoTIN>();
    tin->AddPoints(n, points.data(), nullptr, geotin_PointInUse);
    // One search, so that whatever index the TIN builds on first use is there before copying.
    tin->AddUniquePoint(points[0], kTolerance);
  }
  return *tin;
}

void BM_AddUniquePoint(benchmark::State &state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<geo_nee> &calls = Calls(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto tin = std::make_unique<CGeoTIN>(PointTIN(n));
    state.ResumeTiming();
    for (const geo_nee &p : calls) benchmark::DoNotOptimize(tin->AddUniquePoint(p, kTolerance));
    state.PauseTiming();
    tin.reset();
    state.ResumeTiming();
  }
}

// The peer: points in cells of the tolerance's width, a hash table of the cells (each cell the
// last point filed in it, each point the one filed in its cell before it).
class RoundedHash {
public:
  uint32_t AddUnique(const geo_nee &p, double tolerance) {
    const int64_t ce = static_cast<int64_t>(std::floor(p.easting / tolerance)),
                  cn = static_cast<int64_t>(std::floor(p.northing / tolerance));
    uint32_t best = kNone;
    double threshold = tolerance;
    for (int64_t de = -1; de <= 1; ++de)
      for (int64_t dn = -1; dn <= 1; ++dn) {
        const auto it = m_cells.find(Key(ce + de, cn + dn));
        if (it == m_cells.end()) continue;
        for (uint32_t k = it->second; k != kNone; k = m_next[k]) {
          const double d = std::hypot(m_points[k].easting - p.easting, m_points[k].northing - p.northing);
          if (d <= threshold) {
            best = k;
            threshold = d;
          }
        }
      }
    if (best != kNone) return best;
    const uint32_t index = static_cast<uint32_t>(m_points.size());
    m_points.push_back(p);
    auto [it, added] = m_cells.try_emplace(Key(ce, cn), index);
    m_next.push_back(added ? kNone : it->second);
    it->second = index;
    return index;
  }

  // Room for more points, so that a batch neither rehashes the table nor moves the arrays.
  void Reserve(size_t more) {
    m_cells.reserve(m_cells.size() + more);
    m_points.reserve(m_points.size() + more);
    m_next.reserve(m_next.size() + more);
  }

private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static uint64_t Key(int64_t e, int64_t n) { return static_cast<uint64_t>(e) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(n); }
  std::unordered_map<uint64_t, uint32_t> m_cells;
  std::vector<geo_nee> m_points;
  std::vector<uint32_t> m_next;
};

const RoundedHash &PointHash(uint32_t n) {
  static std::map<uint32_t, std::unique_ptr<RoundedHash>> cache;
  std::unique_ptr<RoundedHash> &hash = cache[n];
  if (!hash) {
    hash = std::make_unique<RoundedHash>();
    for (const geo_nee &p : bench::RandomPoints(n)) hash->AddUnique(p, kTolerance);
  }
  return *hash;
}

void BM_HashAddUnique(benchmark::State &state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<geo_nee> &calls = Calls(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto hash = std::make_unique<RoundedHash>(PointHash(n));
    hash->Reserve(calls.size());
    state.ResumeTiming();
    for (const geo_nee &p : calls) benchmark::DoNotOptimize(hash->AddUnique(p, kTolerance));
    state.PauseTiming();
    hash.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_AddUniquePoint)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashAddUnique)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RatioReporter &times) {
  std::printf("\nAddUniquePoint against the rounded-coordinate hash (goal <= 5):\n");
  for (uint32_t n : bench::kSizes) {
    const double tin = times.Time("BM_AddUniquePoint/" + std::to_string(n)),
                 hash = times.Time("BM_HashAddUnique/" + std::to_string(n));
    if (tin > 0 && hash > 0)
      std::printf("  %8u points: %6.2f   (%.0f ns a call against %.0f ns)\n", n, tin / hash, tin * 1e6 / kCalls,
                  hash * 1e6 / kCalls);
  }
  const double small = times.Time("BM_AddUniquePoint/10000"), large = times.Time("BM_AddUniquePoint/1000000");
  const double hashSmall = times.Time("BM_HashAddUnique/10000"), hashLarge = times.Time("BM_HashAddUnique/1000000");
  if (small > 0 && large > 0) std::printf("Cost a call at 1,000,000 points / at 10,000: %.2f", large / small);
  if (hashSmall > 0 && hashLarge > 0) std::printf("   (the hash: %.2f)", hashLarge / hashSmall);
  std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
  bench::FixAllocatorThresholds();
  return bench::RunAndPrintRatios(argc, argv, PrintRatios);
}
