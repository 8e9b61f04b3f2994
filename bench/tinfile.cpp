// The TIN file of 10,000, 100,000 and 1,000,000 random points (one a square metre), reported at
// the end as ratios against the same bytes handled raw in the same run:
//   - CGeoTIN::Write against writing as many bytes through a temporary file beside the target
//     (the same flush and rename), in 64 KiB pieces (goal <= 2);
//   - CGeoTIN::Read followed by the first elevation query at a random position against reading
//     as many bytes in 64 KiB pieces (goal <= 10);
//   - the cost per byte at 1,000,000 points against 10,000.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "bench/TinBench.h"
#include "geometry/CGeoPoint.h"
#include "platform/File.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"

namespace {

constexpr size_t kPiece = 65536;

std::u16string FilePath(const std::string &name) {
  return platform::Utf8ToUtf16(platform::Utf16ToUtf8(platform::GetTempPath()) + "bench-" + std::to_string(getpid()) +
                               "-" + name);
}

// The TINs' files, written once each.
std::map<uint32_t, std::u16string> tixFiles;

// The TIN's file; its size in bytes.
const std::u16string &TixFile(uint32_t n, size_t &size) {
  std::u16string &path = tixFiles[n];
  if (path.empty()) {
    path = FilePath("tin-" + std::to_string(n) + ".tix");
    bench::TriangulatedTIN(n).Write(path.c_str(), nullptr, nullptr, nullptr);
  }
  size = static_cast<size_t>(std::filesystem::file_size(platform::NativePath(path)));
  return path;
}

void BM_WriteTix(benchmark::State &state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  CGeoTIN &tin = bench::TriangulatedTIN(n);
  const std::u16string path = FilePath("write-" + std::to_string(n) + ".tix");
  for (auto _ : state)
    if (!tin.Write(path.c_str(), nullptr, nullptr, nullptr)) state.SkipWithError("write failed");
  std::filesystem::remove(platform::NativePath(path));
}

void BM_WriteRaw(benchmark::State &state) {
  size_t size = 0;
  TixFile(static_cast<uint32_t>(state.range(0)), size);
  const std::u16string path = FilePath("raw-" + std::to_string(state.range(0)) + ".bin");
  const std::vector<uint8_t> data(size, 0x5A);
  for (auto _ : state) {
    platform::AtomicFileWriter out;
    bool ok = out.Open(path.c_str());
    for (size_t at = 0; ok && at < size; at += kPiece) ok = out.GetFile().Write(data.data() + at, std::min(kPiece, size - at));
    if (!ok || !out.Commit()) state.SkipWithError("raw write failed");
  }
  std::filesystem::remove(platform::NativePath(path));
}

void BM_ReadTixAndQuery(benchmark::State &state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  size_t size = 0;
  const std::u16string &path = TixFile(n, size);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.01 * bench::Side(n), 0.99 * bench::Side(n));
  for (auto _ : state) {
    CGeoTIN tin;
    if (!tin.Read(path.c_str(), nullptr, nullptr, nullptr)) state.SkipWithError("read failed");
    CGeoTINIterator it(&tin, 0);
    CGeoPoint p(bench::kNorth + u(rng), bench::kEast + u(rng), 0);
    benchmark::DoNotOptimize(it.Elevation(p));
    state.PauseTiming();
    tin.Reset();
    state.ResumeTiming();
  }
}

void BM_ReadRaw(benchmark::State &state) {
  size_t size = 0;
  const std::u16string &path = TixFile(static_cast<uint32_t>(state.range(0)), size);
  std::vector<uint8_t> in(kPiece);
  for (auto _ : state) {
    platform::File f;
    bool ok = f.Open(path.c_str(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting);
    for (size_t at = 0; ok && at < size; at += kPiece) ok = f.ReadExact(in.data(), std::min(kPiece, size - at));
    if (!ok) state.SkipWithError("raw read failed");
    benchmark::DoNotOptimize(in.data());
  }
}

BENCHMARK(BM_WriteTix)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRaw)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTixAndQuery)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRaw)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RatioReporter &times) {
  const auto t = [&](const std::string &name) { return times.Time(name); };
  std::printf("\n%-10s %22s %30s\n", "points", "write / raw (<= 2)", "read + first query / raw (<= 10)");
  for (uint32_t n : bench::kSizes) {
    const std::string s = std::to_string(n);
    const double w = t("BM_WriteTix/" + s), wr = t("BM_WriteRaw/" + s), r = t("BM_ReadTixAndQuery/" + s),
                 rr = t("BM_ReadRaw/" + s);
    std::printf("%-10u %22.2f %30.2f\n", n, wr > 0 ? w / wr : 0.0, rr > 0 ? r / rr : 0.0);
  }
  std::printf("\nCost at 1,000,000 points / at 10,000, per point:\n");
  for (const char *name : {"BM_WriteTix", "BM_ReadTixAndQuery", "BM_WriteRaw", "BM_ReadRaw"}) {
    const double small = t(std::string(name) + "/10000"), large = t(std::string(name) + "/1000000");
    if (small > 0 && large > 0) std::printf("  %-20s %6.2f\n", name, large / 100 / small);
  }
  for (const auto &file : tixFiles) std::filesystem::remove(platform::NativePath(file.second));
}

} // namespace

int main(int argc, char **argv) {
  bench::FixAllocatorThresholds();
  return bench::RunAndPrintRatios(argc, argv, PrintRatios);
}
