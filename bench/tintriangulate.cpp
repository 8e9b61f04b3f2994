// The TIN of 10,000, 100,000 and 1,000,000 random points (one a square metre) against the mesh
// generator (the Triangle library) called directly, with the worker threads capped at 1 and
// uncapped:
//   - AddPoints and Triangulate(0x42) (the points added with duplicates skipped, the input
//     staged, the generator's run through the bridge, the TIN built from the answer with its
//     edges, planes and boundary rings, and whatever index it builds at once) against one
//     call of the generator's triangulate on the same points and switches, its input staged
//     beforehand (goal <= 1.2 at 100,000 and 1,000,000 points);
//   - the cost per point relative to 10,000 points, of both;
//   - a quality mesh of 25 degrees over the hull, Triangulate(0x53) (the input's own
//     triangulation, the refinement, and the added points' heights from the first) against one
//     call of the generator with the same refinement ("pnzQcYq25"), at 10,000 and 100,000
//     points (no goal: the row shows what the heights of the added points cost);
//   - the peak memory of a process that builds the TIN against one that runs the generator
//     directly (each a fresh process running this program with --peak=tin:N:T or
//     --peak=direct:N:T, T the cap on the worker threads; both hold the same random points).
// Both sides get the same memory: the generator's blocks come from the same allocator with the
// same large-page advice whether it runs through the bridge or directly (TriangleBridge.cpp's
// trimalloc), and the sides are timed in turn, each run starting from an allocator that keeps
// no free memory (bench/BenchRatios.h), so that neither finds memory the other faulted in.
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
#include "platform/Parallel.h"
#include "surfaces/CGeoTIN.h"

namespace {

// One TIN made from the points with `flags` (and `angle`, radians); false when the triangulation
// failed.
bool MakeTIN(const std::vector<geo_nee> &points, std::unique_ptr<CGeoTIN> &tin, uint16_t flags = 0x42,
             double angle = 0) {
  tin = std::make_unique<CGeoTIN>();
  geotin_Error error;
  return tin->AddPoints(static_cast<uint32_t>(points.size()), points.data(), &error, geotin_PointInUse) &&
         tin->Triangulate(flags, angle, 0, &error);
}

// The TIN's build with `flags` against the generator's direct run with `switches` on n points.
bench::PairTimes TINAgainstDirect(uint32_t n, uint16_t flags = 0x42, double angle = 0,
                                  const char *switches = bench::kPlainSwitches) {
  const std::vector<geo_nee> points = bench::RandomPoints(n);
  bench::DirectInput input(points);
  std::unique_ptr<CGeoTIN> tin;
  bench::DirectOutput result;
  bool failed = false;
  const bool refines = flags & 0x10;
  const bench::Rounds rounds{.runs = n >= 1000000 ? 9 : n >= 100000 ? (refines ? 9 : 21) : refines ? 21 : 41};
  const bench::PairTimes t = bench::Alternate(
      rounds, [&] { failed |= !MakeTIN(points, tin, flags, angle); },
      [&] {
        bench::TriangulateDirectly(input, result, switches);
        failed |= result.out.numberoftriangles == 0;
      },
      [&] {
        tin.reset();
        result.Free();
        bench::ReturnMemory();
      });
  if (failed) std::fprintf(stderr, "a triangulation of %u points failed\n", n);
  return failed ? bench::PairTimes{} : t;
}

// A quality mesh of 25 degrees over the hull of n points against the generator's direct run
// with the same refinement.
bench::PairTimes QualityMeshAgainstDirect(uint32_t n) {
  return TINAgainstDirect(n, 0x53, 25 * 3.14159265358979323846 / 180, "pnzQcYq25");
}

// The peak resident memory, in KiB, of this program run as `--peak=<what>:<n>:<threads>`; 0
// when it could not be measured.
long PeakOfChild(const char *what, uint32_t n, unsigned threads) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 0;
  self[len] = 0;
  const std::string command =
      std::string("'") + self + "' --peak=" + what + ":" + std::to_string(n) + ":" + std::to_string(threads);
  FILE *child = popen(command.c_str(), "r");
  if (!child) return 0;
  long kib = 0;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = 0;
  return pclose(child) == 0 ? kib : 0;
}

// Runs one side of the memory comparison in this process and prints its peak (KiB).
int MeasurePeak(const char *spec) {
  char what[16] = {};
  unsigned n = 0, threads = 0;
  if (std::sscanf(spec, "%15[a-z]:%u:%u", what, &n, &threads) != 3) return 1;
  platform::SetWorkerThreadLimit(threads);
  const std::vector<geo_nee> points = bench::RandomPoints(n);
  if (std::strcmp(what, "tin") == 0) {
    CGeoTIN tin;
    if (!tin.AddPoints(n, points.data(), nullptr, geotin_PointInUse) || !tin.Triangulate(0x42, 0, 0, nullptr)) return 1;
  } else if (std::strcmp(what, "direct") == 0) {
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

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--peak=", 7) == 0) return MeasurePeak(argv[i] + 7);
  bench::FixAllocatorThresholds();

  bench::RatioTable time("AddPoints + Triangulate(0x42) / the generator called directly (goal <= 1.2 at 100k and 1M):");
  // A size on the command line measures that size alone.
  std::vector<uint32_t> sizes(std::begin(bench::kSizes), std::end(bench::kSizes));
  if (argc > 1) sizes.assign(1, static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)));
  bench::ForEachThreadCount([&](int column) {
    for (uint32_t n : sizes) time.Add(std::to_string(n) + " points", column, TINAgainstDirect(n));
  });
  time.Print();
  std::printf("\nCost per point at 1,000,000 / at 10,000 points (the TIN's, and the generator's):\n");
  for (int column = 0; column < bench::kThreadColumns; ++column) {
    const bench::PairTimes small = time.At("10000 points", column), large = time.At("1000000 points", column);
    if (small.Ratio() > 0 && large.Ratio() > 0)
      std::printf("  %-12s %6.2f   (%.2f)\n", column ? "all threads" : "1 thread", large.lib / small.lib / 100,
                  large.base / small.base / 100);
  }

  bench::RatioTable quality("Triangulate(0x53, 25 degrees) / the generator's quality mesh called directly:");
  bench::ForEachThreadCount([&](int column) {
    for (uint32_t n : sizes)
      if (n <= 100000) quality.Add(std::to_string(n) + " points", column, QualityMeshAgainstDirect(n));
  });
  quality.Print();

  std::printf("\nPeak memory of the TIN's process / the generator's (goal <= 1.3):\n");
  for (unsigned threads : {1u, 0u})
    for (uint32_t n : bench::kSizes) {
      const long tin = PeakOfChild("tin", n, threads), direct = PeakOfChild("direct", n, threads);
      if (tin > 0 && direct > 0)
        std::printf("  %-12s %8u points: %6.2f   (%ld MiB against %ld MiB)\n", threads ? "1 thread" : "all threads", n,
                    static_cast<double>(tin) / direct, tin / 1024, direct / 1024);
    }
  return 0;
}
