// Per-call cost of the geographic / earth-centred conversions beside GeographicLib's
// Geocentric in the same run, reported as ratios (ours over GeographicLib's) at the end.
#include <benchmark/benchmark.h>

#include <GeographicLib/Geocentric.hpp>

#include <cstdio>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "bench/BenchRatios.h"
#include "geometry/GeoFunctions.h"

namespace {

constexpr int kCount = 1024; // positions cycled through, so that no call sees a constant input

struct Inputs {
  std::vector<geo_llh> llh;          // radians
  std::vector<double> latDeg, lonDeg; // the same in degrees, GeographicLib's unit
  std::vector<geo_vector> xyz;
  Inputs() {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> lat(-89.0, 89.0), lon(-180.0, 180.0), h(-100.0, 3000.0);
    for (int i = 0; i < kCount; ++i) {
      double la = lat(rng), lo = lon(rng), he = h(rng);
      latDeg.push_back(la);
      lonDeg.push_back(lo);
      llh.push_back(geo_llh{la * std::numbers::pi / 180.0, lo * std::numbers::pi / 180.0, he});
      geo_vector v{};
      _llh2xyz(&llh.back(), &v);
      xyz.push_back(v);
    }
  }
};

const Inputs &inputs() {
  static const Inputs in;
  return in;
}

void BM_llh2xyz(benchmark::State &state) {
  const Inputs &in = inputs();
  int i = 0;
  geo_vector out{};
  for (auto _ : state) {
    _llh2xyz(&in.llh[i], &out);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kCount - 1);
  }
}

void BM_GeographicLib_Forward(benchmark::State &state) {
  const Inputs &in = inputs();
  const GeographicLib::Geocentric &earth = GeographicLib::Geocentric::WGS84();
  int i = 0;
  double X, Y, Z;
  for (auto _ : state) {
    earth.Forward(in.latDeg[i], in.lonDeg[i], in.llh[i].height, X, Y, Z);
    benchmark::DoNotOptimize(X);
    benchmark::DoNotOptimize(Y);
    benchmark::DoNotOptimize(Z);
    i = (i + 1) & (kCount - 1);
  }
}

// The latitude tolerance: 5e-10 is what the library's own conversions use; 1e-12 gives
// heights to the micrometre.
void BM_xyz2llh(benchmark::State &state) {
  const Inputs &in = inputs();
  const double tol = state.range(0) == 0 ? 5e-10 : 1e-12;
  int i = 0;
  geo_llh out{};
  for (auto _ : state) {
    _xyz2llh(&in.xyz[i], &out, tol);
    benchmark::DoNotOptimize(out);
    i = (i + 1) & (kCount - 1);
  }
}

void BM_GeographicLib_Reverse(benchmark::State &state) {
  const Inputs &in = inputs();
  const GeographicLib::Geocentric &earth = GeographicLib::Geocentric::WGS84();
  int i = 0;
  double lat, lon, h;
  for (auto _ : state) {
    earth.Reverse(in.xyz[i].x, in.xyz[i].y, in.xyz[i].z, lat, lon, h);
    benchmark::DoNotOptimize(lat);
    benchmark::DoNotOptimize(lon);
    benchmark::DoNotOptimize(h);
    i = (i + 1) & (kCount - 1);
  }
}

BENCHMARK(BM_llh2xyz);
BENCHMARK(BM_GeographicLib_Forward);
BENCHMARK(BM_xyz2llh)->Arg(0)->Arg(1);
BENCHMARK(BM_GeographicLib_Reverse);

void PrintRatios(const bench::RatioReporter &times) {
  const std::pair<const char *, const char *> pairs[] = {
      {"BM_llh2xyz", "BM_GeographicLib_Forward"},
      {"BM_xyz2llh/0", "BM_GeographicLib_Reverse"},
      {"BM_xyz2llh/1", "BM_GeographicLib_Reverse"},
  };
  std::printf("\nRatio of time per call (ours / GeographicLib::Geocentric):\n");
  for (const auto &[ours, theirs] : pairs) {
    const double a = times.Time(ours), b = times.Time(theirs);
    if (a > 0.0 && b > 0.0) std::printf("  %-14s / %-26s %6.2f\n", ours, theirs, a / b);
  }
}

} // namespace

int main(int argc, char **argv) { return bench::RunAndPrintRatios(argc, argv, PrintRatios); }
