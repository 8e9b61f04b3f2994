// The TIN of 10,000, 100,000 and 1,000,000 random points (one a square metre), reported at the
// end as ratios against the peer measured in the same run:
//   - AddPoints and Triangulate(0x42) (the points added with duplicates skipped, the input
//     staged, the generator's run through the bridge, the TIN built from the answer with its
//     edges, planes and boundary rings, and whatever index it builds at once) against one
//     call of the generator's triangulate on the same points and switches, its input staged
//     beforehand;
//   - the cost per point relative to 10,000 points;
//   - the peak memory of a process that builds the TIN against one that runs the generator
//     directly (each a fresh process running this program with --peak=tin:N or
//     --peak=direct:N; both hold the same random points).
// Each timed benchmark is measured in its own steady state: it starts from an allocator that
// keeps no free memory (malloc_trim) and makes one untimed run first. Otherwise the one
// iteration of the second 1,000,000-point benchmark would find the hundreds of megabytes that
// the first one freed still mapped, and fill its arrays without the page faults that the first
// one paid for.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "bench/TinBench.h"
#include "surfaces/CGeoTIN.h"

namespace {

const std::vector<geo_nee> &Points(uint32_t n) {
  static std::map<uint32_t, std::vector<geo_nee>> cache;
  std::vector<geo_nee> &p = cache[n];
  if (p.empty()) p = bench::RandomPoints(n);
  return p;
}

// One TIN made from the points; false when the triangulation failed.
bool MakeTIN(const std::vector<geo_nee> &points, std::unique_ptr<CGeoTIN> &tin) {
  tin = std::make_unique<CGeoTIN>();
  geotin_Error error;
  return tin->AddPoints(static_cast<uint32_t>(points.size()), points.data(), &error, geotin_PointInUse) &&
         tin->Triangulate(0x42, 0, 0, &error);
}

void BM_AddPointsAndTriangulate(benchmark::State &state) {
  const std::vector<geo_nee> &points = Points(static_cast<uint32_t>(state.range(0)));
  std::unique_ptr<CGeoTIN> tin;
  malloc_trim(0);
  MakeTIN(points, tin);
  tin.reset();
  for (auto _ : state) {
    if (!MakeTIN(points, tin)) state.SkipWithError("triangulation failed");
    benchmark::DoNotOptimize(tin->NumberOfTriangles());
    state.PauseTiming();
    tin.reset();
    state.ResumeTiming();
  }
}

void BM_TriangulateDirectly(benchmark::State &state) {
  bench::DirectInput input(Points(static_cast<uint32_t>(state.range(0))));
  malloc_trim(0);
  {
    bench::DirectOutput warmUp;
    bench::TriangulateDirectly(input, warmUp);
    warmUp.Free();
  }
  for (auto _ : state) {
    bench::DirectOutput result;
    bench::TriangulateDirectly(input, result);
    benchmark::DoNotOptimize(result.out.numberoftriangles);
    state.PauseTiming();
    result.Free();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_AddPointsAndTriangulate)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateDirectly)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The peak resident memory, in KiB, of this program run as `--peak=<what>:<n>`; 0 when it
// could not be measured.
long PeakOfChild(const char *what, uint32_t n) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 0;
  self[len] = 0;
  const std::string command = std::string("'") + self + "' --peak=" + what + ":" + std::to_string(n);
  FILE *child = popen(command.c_str(), "r");
  if (!child) return 0;
  long kib = 0;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = 0;
  return pclose(child) == 0 ? kib : 0;
}

// Runs one side of the memory comparison in this process and prints its peak (KiB).
int MeasurePeak(const char *spec) {
  const char *colon = std::strchr(spec, ':');
  if (!colon) return 1;
  const std::string what(spec, colon);
  const uint32_t n = static_cast<uint32_t>(std::strtoul(colon + 1, nullptr, 10));
  const std::vector<geo_nee> points = bench::RandomPoints(n);
  if (what == "tin") {
    CGeoTIN tin;
    if (!tin.AddPoints(n, points.data(), nullptr, geotin_PointInUse) || !tin.Triangulate(0x42, 0, 0, nullptr)) return 1;
  } else if (what == "direct") {
    bench::DirectInput input(points);
    bench::DirectOutput result;
    bench::TriangulateDirectly(input, result);
    result.Free();
  } else {
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

void PrintRatios(const bench::RatioReporter &times) {
  std::printf("\nAddPoints + Triangulate(0x42) against the generator called directly (goal <= 1.2):\n");
  for (uint32_t n : bench::kSizes) {
    const double tin = times.Time("BM_AddPointsAndTriangulate/" + std::to_string(n)),
                 direct = times.Time("BM_TriangulateDirectly/" + std::to_string(n));
    if (tin > 0 && direct > 0) std::printf("  %8u points: %6.2f\n", n, tin / direct);
  }
  const double small = times.Time("BM_AddPointsAndTriangulate/10000"), large = times.Time("BM_AddPointsAndTriangulate/1000000");
  if (small > 0 && large > 0)
    std::printf("  cost per point at 1,000,000 / at 10,000: %.2f\n", large / 1000000 / (small / 10000));
  const double smallDirect = times.Time("BM_TriangulateDirectly/10000"), largeDirect = times.Time("BM_TriangulateDirectly/1000000");
  if (smallDirect > 0 && largeDirect > 0)
    std::printf("  (the generator alone: %.2f)\n", largeDirect / 1000000 / (smallDirect / 10000));

  std::printf("\nPeak memory of the TIN's process against the generator's (goal <= 1.3):\n");
  for (uint32_t n : bench::kSizes) {
    const long tin = PeakOfChild("tin", n), direct = PeakOfChild("direct", n);
    if (tin > 0 && direct > 0)
      std::printf("  %8u points: %6.2f   (%ld MiB against %ld MiB)\n", n, static_cast<double>(tin) / direct, tin / 1024,
                  direct / 1024);
  }
}

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--peak=", 7) == 0) return MeasurePeak(argv[i] + 7);
  bench::FixAllocatorThresholds();
  return bench::RunAndPrintRatios(argc, argv, PrintRatios);
}
