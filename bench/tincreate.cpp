// Building a TIN from triangles given by their corner positions (CGeoTIN::CreateTriangles, as
// the design import calls it) from 10,000 to 1,000,000 triangles, each size measured in turn
// with 10,000 triangles (bench/BenchRatios.h), with the worker threads capped at 1 and
// uncapped: a build that grows linearly takes the ratio of the numbers of triangles. Beside
// it, the plain pairwise neighbour search on the same meshes at small sizes, which grows with
// the square of the number of triangles.
//
// The meshes cover a jittered grid; every cell is cut along a random diagonal and every
// triangle's corners are randomly rotated and reversed. The triangles come either row by row
// (neighbours lie close in memory) or in random order, as an exported surface may list them:
// the work is linear in both, but random order makes most accesses miss the caches, so its cost
// per triangle rises as the mesh outgrows them. Corners are merged with tolerance 0.
//
// Beside them, a checkerboard of unit cells, each dark cell two triangles, row by row: its
// pieces touch at their corners only, every boundary point has four boundary sides, and the
// build gives every light cell inside a hole of its own, from rings rebuilt from the boundary
// sides. It grows linearly too (the N ratio), and is timed against the jittered mesh of the
// same number of triangles (in row order).
//
// Last, the rings of a comb rebuilt from its sides (CreateHolesAndRegions, one region, no
// holes) at 10,000 to 1,000,000 sides, against the build of the jittered mesh of 10,000
// triangles in row order: teeth 1 m wide and 1 m apart, as many metres long as the comb has
// teeth, their sides given in random order and each either way. Most sides are long, and a
// ray across the comb meets half of them; the rebuild grows with the number of sides times
// its logarithm. Beside them, a 10 m square hole joined to a slit 1 mm wide and 5 m long that
// holds all but four of its 10,004 or 100,004 sides, its ring starting on the slit: none of the
// 64 sides spread round it that are tried first gives a seed, and every side is tried.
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

// The corners of a checkerboard of about `triangles` triangles, made once.
const std::vector<geo_nee> &Checkerboard(int triangles) {
  static std::map<int, std::unique_ptr<std::vector<geo_nee>>> cache;
  auto &c = cache[triangles];
  if (!c) {
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(triangles))));
    c = std::make_unique<std::vector<geo_nee>>();
    for (int i = 0; i < side; ++i)
      for (int j = i % 2; j < side; j += 2) {
        const geo_nee a{double(i), double(j), 0}, b{double(i + 1), double(j), 0}, d{double(i + 1), double(j + 1), 0},
            e{double(i), double(j + 1), 0};
        c->insert(c->end(), {a, e, d, a, d, b});
      }
  }
  return *c;
}

// One build of the checkerboard's TIN: false when it failed or a light cell inside got no hole.
bool BuildCheckerboard(const std::vector<geo_nee> &corners, std::unique_ptr<CGeoTIN> &tin) {
  tin = std::make_unique<CGeoTIN>();
  const uint32_t n = static_cast<uint32_t>(corners.size() / 3);
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(n))));
  return tin->CreateTriangles(n, corners.data(), 0.0, nullptr) &&
         tin->NumberOfHoles() == static_cast<uint32_t>((side - 2) * (side - 2) / 2);
}

// A TIN holding the points and the region segments of a comb of `sides` sides (four a tooth), made once:
// its base from (0, 0) along east, its teeth running north.
CGeoTIN &Comb(int sides) {
  static std::map<int, std::unique_ptr<CGeoTIN>> cache;
  auto &c = cache[sides];
  if (!c) {
    const int teeth = sides / 4;
    const double length = teeth;
    std::vector<geo_nee> points{{0, 0, 0}, {0, 2.0 * teeth - 1, 0}};
    for (int t = teeth - 1; t >= 0; --t) {
      points.push_back({1 + length, 2.0 * t + 1, 0});
      points.push_back({1 + length, 2.0 * t, 0});
      if (t > 0) {
        points.push_back({1, 2.0 * t, 0});
        points.push_back({1, 2.0 * t - 1, 0});
      }
    }
    std::vector<std::pair<uint32_t, uint32_t>> ring;
    const uint32_t n = static_cast<uint32_t>(points.size());
    for (uint32_t k = 0; k < n; ++k) ring.emplace_back(k, (k + 1) % n);
    uint64_t state = 7;
    const auto next = [&] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
    for (size_t k = ring.size(); k > 1; --k) std::swap(ring[k - 1], ring[(next() >> 33) % k]);
    c = std::make_unique<CGeoTIN>();
    c->AddPoints(n, points.data(), nullptr, geotin_PointInUse);
    for (auto [a, b] : ring) {
      if (next() >> 63) std::swap(a, b);
      c->AddSegment(a, b, geotin_MarkerRegion);
    }
  }
  return *c;
}

// A TIN holding the points and ring segments of a 20 m square outline round a hole made once: a
// 10 m square joined to a slit 1 mm wide and 5 m long running out of the middle of its right side,
// whose two sides hold all but four of the hole's `sides` sides, the ring numbered and its sides
// given from a quarter of the way round (on the slit), in order.
CGeoTIN &SlitHole(int sides) {
  static std::map<int, std::unique_ptr<CGeoTIN>> cache;
  auto &c = cache[sides];
  if (!c) {
    const int perSide = (sides - 4) / 2;
    std::vector<geo_nee> ring{{0, 0, 0}, {0, 10, 0}};
    for (int i = 0; i < perSide; ++i) ring.push_back({5 - 0.0005, 10 + 5.0 * i / (perSide - 1), 0});
    for (int i = perSide - 1; i >= 0; --i) ring.push_back({5 + 0.0005, 10 + 5.0 * i / (perSide - 1), 0});
    ring.push_back({10, 10, 0});
    ring.push_back({10, 0, 0});
    const size_t n = ring.size();
    std::vector<geo_nee> points{{-5, -5, 0}, {-5, 20, 0}, {15, 20, 0}, {15, -5, 0}};
    for (size_t k = 0; k < n; ++k) points.push_back(ring[(k + n / 4) % n]);
    c = std::make_unique<CGeoTIN>();
    c->AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse);
    for (uint32_t k = 0; k < 4; ++k) c->AddSegment(k, (k + 1) % 4, geotin_MarkerRegion);
    for (uint32_t k = 0; k < n; ++k) c->AddSegment(4 + k, 4 + static_cast<uint32_t>((k + 1) % n), geotin_MarkerHole);
  }
  return *c;
}

// One build of the TIN from the corners; false when it failed.
bool Build(const std::vector<geo_nee> &corners, std::unique_ptr<CGeoTIN> &tin) {
  tin = std::make_unique<CGeoTIN>();
  const uint32_t n = static_cast<uint32_t>(corners.size() / 3);
  return tin->CreateTriangles(n, corners.data(), 0.0, nullptr) && tin->NumberOfRegions() == 1;
}

// One build by `build` against one by `base`, in turn, each run from an allocator that keeps no
// free memory; fewer runs for a million triangles.
template <class Large, class Base>
bench::PairTimes Paired(int triangles, const Large &build, const Base &base) {
  std::unique_ptr<CGeoTIN> a, b;
  bool failed = false;
  const bench::PairTimes t = bench::Alternate(
      {.runs = triangles >= 1000000 ? 5 : 11}, [&] { failed |= !build(a); }, [&] { failed |= !base(b); },
      [&] {
        a.reset();
        b.reset();
        bench::ReturnMemory();
      });
  if (failed) std::fprintf(stderr, "a build failed\n");
  return failed ? bench::PairTimes{} : t;
}

// The build of `triangles` triangles against the build of 10,000 (shuffled or row by row).
bench::PairTimes AgainstSmall(int triangles, bool shuffled) {
  const std::vector<geo_nee> &large = Corners(triangles, shuffled), &small = Corners(10000, shuffled);
  return Paired(
      triangles, [&](std::unique_ptr<CGeoTIN> &tin) { return Build(large, tin); },
      [&](std::unique_ptr<CGeoTIN> &tin) { return Build(small, tin); });
}

// The build of the checkerboard of `triangles` triangles against that of 10,000, or against the
// jittered mesh of as many triangles in row order.
bench::PairTimes CheckerboardAgainst(int triangles, bool againstMesh) {
  const std::vector<geo_nee> &large = Checkerboard(triangles),
                             &base = againstMesh ? Corners(triangles, false) : Checkerboard(10000);
  return Paired(
      triangles, [&](std::unique_ptr<CGeoTIN> &tin) { return BuildCheckerboard(large, tin); },
      [&](std::unique_ptr<CGeoTIN> &tin) { return againstMesh ? Build(base, tin) : BuildCheckerboard(base, tin); });
}

// The rings of a TIN's ring segments rebuilt (`Comb` or `SlitHole`, which has `holes` holes)
// against the build of the jittered mesh of 10,000 triangles in row order, `runs` times.
bench::PairTimes RingsAgainstMesh(CGeoTIN &tin, uint32_t holes, int runs) {
  const std::vector<geo_nee> &base = Corners(10000, false);
  std::unique_ptr<CGeoTIN> b;
  bool failed = false;
  const bench::PairTimes t = bench::Alternate(
      {.runs = runs},
      [&] { failed |= tin.CreateHolesAndRegions() != 1 || tin.NumberOfRegions() != 1 || tin.NumberOfHoles() != holes; },
      [&] { failed |= !Build(base, b); },
      [&] {
        b.reset();
        bench::ReturnMemory();
      });
  if (failed) std::fprintf(stderr, "a build failed\n");
  return failed ? bench::PairTimes{} : t;
}

// The neighbour table by the plain pairwise search of each triangle against the later ones, and
// by the linear linking.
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

std::unique_ptr<PairwiseTIN> Made(int triangles) {
  const std::vector<geo_nee> &corners = Corners(triangles);
  auto tin = std::make_unique<PairwiseTIN>();
  tin->CreateTriangles(static_cast<uint32_t>(corners.size() / 3), corners.data(), 0.0, nullptr);
  return tin;
}

} // namespace

int main() {
  bench::FixAllocatorThresholds();
  bench::RatioTable growth[2] = {
      bench::RatioTable("CreateTriangles, row by row: N triangles / 10,000 (linear growth: the N ratio):"),
      bench::RatioTable("CreateTriangles, in random order: N triangles / 10,000 (linear growth: the N ratio):")};
  bench::RatioTable checkerboard(
      "CreateTriangles on a checkerboard (pieces touching at their corners, a hole in each gap): N triangles / "
      "10,000 (linear growth: the N ratio), and / the jittered mesh of N triangles:");
  bench::RatioTable comb("CreateHolesAndRegions of a comb outline (one region, no holes), and of a square hole joined "
                         "to a long slit (its ring starting on the slit: every side tried for its seed) / "
                         "CreateTriangles of the jittered mesh of 10,000 triangles:");
  bench::RatioTable search("The neighbour search on 20,000 triangles / on 5,000 (linear: 4), and pairwise / linear:");
  const std::unique_ptr<PairwiseTIN> small = Made(5000), large = Made(20000);
  bench::ForEachThreadCount([&](int column) {
    for (int order : {0, 1})
      for (int n : {100000, 1000000})
        growth[order].Add(std::to_string(n) + " (N ratio " + std::to_string(n / 10000) + ")", column,
                          AgainstSmall(n, order == 1));
    for (int n : {100000, 1000000})
      checkerboard.Add(std::to_string(n) + " (N ratio " + std::to_string(n / 10000) + ")", column,
                       CheckerboardAgainst(n, false));
    checkerboard.Add("100000, / the jittered mesh", column, CheckerboardAgainst(100000, true));
    for (int n : {10000, 100000, 1000000})
      comb.Add(std::to_string(n) + " sides", column, RingsAgainstMesh(Comb(n), 0, n >= 1000000 ? 3 : 11));
    for (int n : {10004, 100004})
      comb.Add("a hole with a slit, " + std::to_string(n) + " sides", column, RingsAgainstMesh(SlitHole(n), 1, 11));
    search.Add("linear, 20,000 / 5,000", column,
               bench::Alternate({.runs = 11}, [&] { large->RunLinear(); }, [&] { small->RunLinear(); }));
    search.Add("pairwise, 20,000 / 5,000", column,
               bench::Alternate({.runs = 3}, [&] { large->Run(); }, [&] { small->Run(); }));
    search.Add("pairwise / linear, 20,000", column,
               bench::Alternate({.runs = 3}, [&] { large->Run(); }, [&] { large->RunLinear(); }));
  });
  growth[0].Print();
  growth[1].Print();
  checkerboard.Print();
  comb.Print();
  search.Print();
  return 0;
}
