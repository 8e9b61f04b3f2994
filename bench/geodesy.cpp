// Per-call cost of the geographic / earth-centred conversions against GeographicLib's
// Geocentric, measured in turn (bench/BenchRatios.h) with the worker threads capped at 1 and
// uncapped, and printed as ratios (ours over GeographicLib's). Both sides cycle through the
// same 1024 positions, so that no call sees a constant input.
#include <GeographicLib/Geocentric.hpp>

#include <numbers>
#include <random>
#include <vector>

#include "bench/BenchRatios.h"
#include "geometry/GeoFunctions.h"

namespace {

constexpr int kCount = 1024;
constexpr bench::Rounds kRounds{.runs = 31, .calls = 64 * kCount};

struct Inputs {
  std::vector<geo_llh> llh;           // radians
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

// _llh2xyz against Geocentric::Forward.
bench::PairTimes Forward(const Inputs &in) {
  const GeographicLib::Geocentric &earth = GeographicLib::Geocentric::WGS84();
  int i = 0, j = 0;
  return bench::Alternate(
      kRounds,
      [&] {
        geo_vector out;
        _llh2xyz(&in.llh[i], &out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
      },
      [&] {
        double X, Y, Z;
        earth.Forward(in.latDeg[j], in.lonDeg[j], in.llh[j].height, X, Y, Z);
        benchmark::DoNotOptimize(X);
        benchmark::DoNotOptimize(Y);
        benchmark::DoNotOptimize(Z);
        j = (j + 1) & (kCount - 1);
      });
}

// _xyz2llh at the latitude tolerance tol against Geocentric::Reverse.
bench::PairTimes Reverse(const Inputs &in, double tol) {
  const GeographicLib::Geocentric &earth = GeographicLib::Geocentric::WGS84();
  int i = 0, j = 0;
  return bench::Alternate(
      kRounds,
      [&] {
        geo_llh out;
        _xyz2llh(&in.xyz[i], &out, tol);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kCount - 1);
      },
      [&] {
        double lat, lon, h;
        earth.Reverse(in.xyz[j].x, in.xyz[j].y, in.xyz[j].z, lat, lon, h);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lon);
        benchmark::DoNotOptimize(h);
        j = (j + 1) & (kCount - 1);
      });
}

} // namespace

int main() {
  const Inputs in;
  // 5e-10 is the latitude tolerance the library's own conversions use; 1e-12 gives heights to
  // the micrometre, GeographicLib's accuracy.
  bench::RatioTable table("Time per call, ours / GeographicLib::Geocentric (goal for _xyz2llh <= 1.0):");
  bench::ForEachThreadCount([&](int column) {
    table.Add("_llh2xyz / Forward", column, Forward(in));
    table.Add("_xyz2llh(5e-10) / Reverse", column, Reverse(in, 5e-10));
    table.Add("_xyz2llh(1e-12) / Reverse", column, Reverse(in, 1e-12));
  });
  table.Print();
  return 0;
}
