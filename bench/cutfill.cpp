// Cut/fill volumes between two TINs of 10,000, 100,000 and 1,000,000 triangles each
// (CGeoCutFillTIN::SetSurfaces: the existing points with their separations, both boundaries
// draped over the other surface, the design points, one triangulation, the triangles off
// either surface removed, the volumes), with the worker threads capped at 1 and uncapped:
//   - the build against the mesh generator called directly on both point sets together, its
//     input staged beforehand (the one step that any build of a cut/fill TIN needs; goal
//     <= 1.5), measured in turn from an allocator that keeps no free memory;
//   - the cost per triangle relative to 10,000 triangles (linear growth keeps it near 1).
// The two TINs are random points of the same density over two squares that overlap in most
// of their area, so that each boundary crosses the other surface; the design is a gentle
// plane and the ground undulates across it, so there is both cut and fill.
// And the partial cut/fill TIN (CGeoCutFillTIN::PartialCutFillTIN: the ground cut to a
// perimeter face by face) by a ring of 10,000 corners round a ground of 20,000, 200,000 and
// 1,000,000 random points (the ring off the ground, so that all of it is kept), against the
// generator called directly on the ground's points; and its cost per ground point at 1,000,000
// against 20,000 (linear growth keeps it near 1).
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "bench/BenchRatios.h"
#include "bench/TinBench.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoPolyLine.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr double kSpacing = 5.0; // mean distance between points, metres

struct Pair {
  std::vector<geo_nee> designPoints, groundPoints;
  std::unique_ptr<CGeoSurface> design, ground;
};

std::vector<geo_nee> RandomPoints(int count, double e0, double n0, double side, uint32_t seed, double (*z)(double, double)) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, side);
  std::vector<geo_nee> p;
  // The corners first, so that each TIN covers its whole square.
  for (const auto &c : {std::pair<double, double>{0, 0}, {side, 0}, {side, side}, {0, side}})
    p.push_back(geo_nee{n0 + c.second, e0 + c.first, z(e0 + c.first, n0 + c.second)});
  while (static_cast<int>(p.size()) < count) {
    const double e = e0 + u(rng), n = n0 + u(rng);
    p.push_back(geo_nee{n, e, z(e, n)});
  }
  return p;
}

double DesignZ(double e, double n) { return 100 + 0.002 * (e - 500000) - 0.001 * (n - 5000000); }
double GroundZ(double e, double n) { return DesignZ(e, n) + 2 * std::sin(e / 37) * std::cos(n / 53); }

CGeoTIN *Triangulated(const std::vector<geo_nee> &points) {
  auto *tin = new CGeoTIN;
  tin->AddPoints(static_cast<uint32_t>(points.size()), points.data(), nullptr, geotin_PointInUse);
  tin->Triangulate(0x42, 0, 0, nullptr);
  return tin;
}

// Two TINs of about `triangles` triangles each, made once.
Pair &Surfaces(int triangles) {
  static std::map<int, std::unique_ptr<Pair>> cache;
  auto &pair = cache[triangles];
  if (!pair) {
    pair = std::make_unique<Pair>();
    const int points = triangles / 2 + 2;
    const double side = std::sqrt(static_cast<double>(points)) * kSpacing;
    pair->designPoints = RandomPoints(points, 500000, 5000000, side, 1, DesignZ);
    pair->groundPoints = RandomPoints(points, 500000 + side * 0.1, 5000000 - side * 0.07, side, 2, GroundZ);
    pair->design = std::make_unique<CGeoSurface>(Triangulated(pair->designPoints), geosurf_TIN);
    pair->ground = std::make_unique<CGeoSurface>(Triangulated(pair->groundPoints), geosurf_TIN);
  }
  return *pair;
}

// The build against the generator called directly on the points of both TINs (its input staged
// beforehand), in turn, each run from an allocator that keeps no free memory.
bench::PairTimes BuildAgainstGenerator(int triangles) {
  Pair &pair = Surfaces(triangles);
  std::vector<geo_nee> points = pair.designPoints;
  points.insert(points.end(), pair.groundPoints.begin(), pair.groundPoints.end());
  bench::DirectInput input(points);
  std::unique_ptr<CGeoCutFillTIN> cf;
  bench::DirectOutput result;
  bool failed = false;
  const bench::PairTimes t = bench::Alternate(
      {.runs = triangles >= 1000000 ? 5 : triangles >= 100000 ? 11 : 21},
      [&] {
        cf = std::make_unique<CGeoCutFillTIN>();
        failed |= !cf->SetSurfaces(pair.design.get(), pair.ground.get(), nullptr, 0) || !(cf->CutVolume() > 0) ||
                  !(cf->FillVolume() > 0);
      },
      [&] { bench::TriangulateDirectly(input, result); },
      [&] {
        cf.reset();
        result.Free();
        bench::ReturnMemory();
      });
  if (failed) std::fprintf(stderr, "a cut/fill build of %d triangles failed\n", triangles);
  return failed ? bench::PairTimes{} : t;
}

const int kSizes[] = {10000, 100000, 1000000};

// The partial cut of the ground of `points` random points by a ring of 10,000 corners round it,
// against the generator on the ground's points (its input staged beforehand), in turn.
bench::PairTimes PartialCutAgainstGenerator(uint32_t points) {
  CGeoTIN &ground = bench::TriangulatedTIN(points);
  const double side = bench::Side(points), radius = 0.75 * side;
  std::vector<geo_nee> corners;
  for (int k = 0; k < 10000; ++k) {
    const double a = 2 * geo_pi * k / 10000;
    corners.push_back(geo_nee{bench::kNorth + side / 2 + radius * std::sin(a),
                              bench::kEast + side / 2 + radius * std::cos(a), 0});
  }
  CGeoPolyLine ring(corners, true);
  bench::DirectInput input(bench::RandomPoints(points));
  std::unique_ptr<CGeoCutFillTIN> cf;
  bench::DirectOutput result;
  bool failed = false;
  const bench::PairTimes t = bench::Alternate(
      {.runs = points >= 1000000 ? 5 : points >= 200000 ? 11 : 21},
      [&] {
        cf = std::make_unique<CGeoCutFillTIN>();
        failed |= !cf->PartialCutFillTIN(&ground, &ring, 0) ||
                  cf->NumberOfTriangles() != ground.NumberOfTriangles();
      },
      [&] { bench::TriangulateDirectly(input, result); },
      [&] {
        cf.reset();
        result.Free();
        bench::ReturnMemory();
      });
  if (failed) std::fprintf(stderr, "a partial cut of a ground of %u points failed\n", points);
  return failed ? bench::PairTimes{} : t;
}

const uint32_t kGrounds[] = {20000, 200000, 1000000};

} // namespace

int main() {
  bench::FixAllocatorThresholds();
  bench::RatioTable table("Cut/fill between two TINs / the generator on both point sets (goal <= 1.5):");
  bench::ForEachThreadCount([&](int column) {
    for (int n : kSizes) table.Add(std::to_string(n) + " triangles", column, BuildAgainstGenerator(n));
  });
  table.Print();
  std::printf("\nCost per triangle at 1,000,000 / at 10,000 triangles each (linear growth keeps it near 1):\n");
  for (int column = 0; column < bench::kThreadColumns; ++column) {
    const double small = table.At("10000 triangles", column).lib, large = table.At("1000000 triangles", column).lib;
    if (small > 0 && large > 0)
      std::printf("  %-12s %6.2f\n", column ? "all threads" : "1 thread", large / 1000000 / (small / 10000));
  }

  bench::RatioTable partial("Partial cut/fill TIN by a ring of 10,000 corners round the ground / the generator on the "
                            "ground's points:");
  bench::ForEachThreadCount([&](int column) {
    for (uint32_t n : kGrounds)
      partial.Add(std::to_string(n) + " ground points", column, PartialCutAgainstGenerator(n));
  });
  partial.Print();
  std::printf("\nPartial cut: cost per ground point at 1,000,000 / at 20,000 (linear growth keeps it near 1):\n");
  for (int column = 0; column < bench::kThreadColumns; ++column) {
    const double small = partial.At("20000 ground points", column).lib,
                 large = partial.At("1000000 ground points", column).lib;
    if (small > 0 && large > 0)
      std::printf("  %-12s %6.2f\n", column ? "all threads" : "1 thread", large / 1000000 / (small / 20000));
  }
  return 0;
}
