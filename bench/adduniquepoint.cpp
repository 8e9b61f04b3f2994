// CGeoTIN::AddUniquePoint, one point at a time, beside the structure a user would otherwise
// reach for: a hash of coordinates rounded to the tolerance, searched in the 3 x 3 cells around
// a position (RoundedHash below). The two are timed in turn from the same state, with the
// worker threads capped at 1 and uncapped (bench/BenchRatios.h).
//
// From empty (the goal): a fresh TIN and a fresh hash each take 10,000, 100,000 or 1,000,000
// calls at random points (one a square metre), in random order and sorted by northing and
// easting. A quarter of the calls repeat an earlier position moved by less than the tolerance
// (found), the rest are new (added). A run is the whole sequence, from the empty object on; the
// object is freed and its memory returned between runs. Goal: at most 5 times the hash at
// 100,000 and 1,000,000 calls, and the cost a call flat from 10,000 to 1,000,000.
//
// Onto a full TIN: 10,000 such calls on a copy of a TIN that holds 10,000, 100,000 or 1,000,000
// random points and its point index, beside a copy of the hash of the same points.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatios.h"
#include "bench/TinBench.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr double kTolerance = 0.01;
constexpr int kCallsOntoFull = 10000;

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

  size_t Size() const { return m_points.size(); }

  // Room for more points, so that the calls onto a full hash neither rehash the table nor move
  // the arrays (the TIN gets no such help).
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

// n calls: three in four at new random points, every fourth an earlier one moved by less
// than the tolerance; sorted by northing and easting when asked.
std::vector<geo_nee> Calls(uint32_t n, bool sorted, uint64_t seed = 5) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, bench::Side(n)), shift(-0.003, 0.003), z(100, 140);
  std::vector<geo_nee> calls;
  calls.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (i % 4 == 3) {
      const geo_nee &p = calls[rng() % i];
      calls.push_back(geo_nee{p.northing + shift(rng), p.easting + shift(rng), p.elevation});
    } else {
      calls.push_back(geo_nee{bench::kNorth + u(rng), bench::kEast + u(rng), z(rng)});
    }
  }
  if (sorted)
    std::sort(calls.begin(), calls.end(), [](const geo_nee &a, const geo_nee &b) {
      return a.northing != b.northing ? a.northing < b.northing : a.easting < b.easting;
    });
  return calls;
}

// Every call of a sequence from an empty TIN and from an empty hash, in turn.
bench::PairTimes FromEmpty(const std::vector<geo_nee> &calls, int runs) {
  std::unique_ptr<CGeoTIN> tin;
  std::unique_ptr<RoundedHash> hash;
  size_t tinPoints = 0, hashPoints = 0;
  const bench::PairTimes t = bench::Alternate(
      {.runs = runs, .calls = 1},
      [&] {
        tin = std::make_unique<CGeoTIN>();
        for (const geo_nee &p : calls) benchmark::DoNotOptimize(tin->AddUniquePoint(p, kTolerance));
        tinPoints = tin->NumberOfPoints();
      },
      [&] {
        hash = std::make_unique<RoundedHash>();
        for (const geo_nee &p : calls) benchmark::DoNotOptimize(hash->AddUnique(p, kTolerance));
        hashPoints = hash->Size();
      },
      [&] {
        tin.reset();
        hash.reset();
        bench::ReturnMemory();
      });
  if (tinPoints != hashPoints)
    std::printf("warning: the TIN kept %zu points, the hash %zu\n", tinPoints, hashPoints);
  return t;
}

// 10,000 calls on a copy of a TIN of n points (with its index) and on a copy of their hash.
bench::PairTimes OntoFull(uint32_t n, int runs) {
  const std::vector<geo_nee> points = bench::RandomPoints(n);
  CGeoTIN full;
  full.AddPoints(n, points.data(), nullptr, geotin_PointInUse);
  // One search, so that the index the TIN makes on first use is there to be copied.
  full.AddUniquePoint(points[0], kTolerance);
  RoundedHash fullHash;
  for (const geo_nee &p : points) fullHash.AddUnique(p, kTolerance);
  // The calls: every other one at an existing point moved by less than the tolerance.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, bench::Side(n)), shift(-0.003, 0.003);
  std::vector<geo_nee> calls;
  for (int i = 0; i < kCallsOntoFull; ++i) {
    const geo_nee &p = points[rng() % n];
    calls.push_back(i % 2 ? geo_nee{p.northing + shift(rng), p.easting + shift(rng), p.elevation}
                          : geo_nee{bench::kNorth + u(rng), bench::kEast + u(rng), 120});
  }
  std::unique_ptr<CGeoTIN> tin;
  std::unique_ptr<RoundedHash> hash;
  return bench::Alternate(
      {.runs = runs, .calls = 1},
      [&] {
        for (const geo_nee &p : calls) benchmark::DoNotOptimize(tin->AddUniquePoint(p, kTolerance));
      },
      [&] {
        for (const geo_nee &p : calls) benchmark::DoNotOptimize(hash->AddUnique(p, kTolerance));
      },
      [&] {
        tin.reset();
        hash.reset();
        bench::ReturnMemory();
        tin = std::make_unique<CGeoTIN>(full);
        hash = std::make_unique<RoundedHash>(fullHash);
        hash->Reserve(calls.size());
      });
}

int Runs(uint32_t n) { return n >= 1000000 ? 5 : n >= 100000 ? 9 : 15; }

std::string Row(const char *order, uint32_t n) { return std::string(order) + ", " + std::to_string(n); }

} // namespace

int main() {
  bench::FixAllocatorThresholds();
  const uint32_t sizes[] = {10000, 100000, 1000000};
  const char *orders[] = {"random", "sorted"};
  bench::RatioTable fromEmpty("AddUniquePoint from empty / rounded-coordinate hash, per sequence of calls "
                              "(goal <= 5 at 100,000 and 1,000,000):");
  bench::RatioTable ontoFull("AddUniquePoint, 10,000 calls onto a TIN of n points / the hash of the same points:");
  bench::ForEachThreadCount([&](int column) {
    for (int sorted = 0; sorted < 2; ++sorted)
      for (uint32_t n : sizes) fromEmpty.Add(Row(orders[sorted], n), column, FromEmpty(Calls(n, sorted), Runs(n)));
    for (uint32_t n : sizes) ontoFull.Add(Row("random", n), column, OntoFull(n, Runs(n)));
  });
  fromEmpty.Print();
  // The cost a call at 1,000,000 against 10,000, ours and the hash's.
  std::printf("\nCost a call at 1,000,000 / at 10,000 (goal: flat), ours (the hash's):\n");
  for (int sorted = 0; sorted < 2; ++sorted) {
    std::printf("  %-28s", orders[sorted]);
    for (int column = 0; column < bench::kThreadColumns; ++column) {
      const bench::PairTimes small = fromEmpty.At(Row(orders[sorted], 10000), column),
                             large = fromEmpty.At(Row(orders[sorted], 1000000), column);
      if (small.lib > 0 && large.lib > 0 && small.base > 0 && large.base > 0)
        std::printf("  %6.2f (%.2f)%20s", large.lib / 100 / small.lib, large.base / 100 / small.base, "");
    }
    std::printf("\n");
  }
  ontoFull.Print();
  return 0;
}
