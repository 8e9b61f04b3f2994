// The TIN file of 10,000, 100,000 and 1,000,000 random points (one a square metre), as a host
// meets it: each ratio against the same bytes handled raw, the two sides timed in turn
// (bench/BenchRatios.h), with the worker threads capped at 1 and uncapped:
//   - CGeoTIN::Read of the file into a new TIN, then the first elevation query at a random
//     position, against reading the file's bytes into a new buffer of its size that keeps them
//     (one read; the buffer allocated as the reader allocates its copy of the file,
//     platform::AllocateLargeBlock). Before every run of either side the last run's TIN or buffer is freed and the
//     memory returned to the system, so each run faults its memory in afresh, as the one read
//     of a file in a host's process does; both find the file in the page cache.
//     Goal at 1,000,000 points: <= 20 on one thread, <= 10 on all.
//   - CGeoTIN::Write against writing as many bytes through a temporary file beside the target
//     (the same flush and rename), in 64 KiB pieces. Goal <= 2.
// Then the cost per byte at 1,000,000 points against 10,000, for each side.
//
// Arguments: the sizes to run (default 10000 100000 1000000).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "bench/TinBench.h"
#include "geometry/CGeoPoint.h"
#include "platform/File.h"
#include "platform/LargeBlocks.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoTINIterator.h"

namespace {

constexpr size_t kPiece = 65536;

std::u16string FilePath(const std::string &name) {
  return platform::Utf8ToUtf16(platform::Utf16ToUtf8(platform::GetTempPath()) + "bench-" + std::to_string(getpid()) +
                               "-" + name);
}

size_t FileSize(const std::u16string &path) {
  return static_cast<size_t>(std::filesystem::file_size(platform::NativePath(path)));
}

// More timed runs for the small files, whose times vary more.
bench::Rounds RoundsFor(uint32_t n) { return {.runs = n >= 1000000 ? 7 : n >= 100000 ? 11 : 21, .calls = 1}; }

// The read and first query against the raw read, for the file of n points at `path`.
bench::PairTimes ReadPair(uint32_t n, const std::u16string &path) {
  const size_t size = FileSize(path);
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.01 * bench::Side(n), 0.99 * bench::Side(n));
  std::unique_ptr<CGeoTIN> tin;
  std::unique_ptr<uint8_t[], decltype(&std::free)> bytes(nullptr, &std::free);
  bool ok = true;
  const bench::PairTimes t = bench::Alternate(
      RoundsFor(n),
      [&] {
        tin = std::make_unique<CGeoTIN>();
        ok = tin->Read(path.c_str(), nullptr, nullptr, nullptr) && ok;
        CGeoTINIterator it(tin.get(), 0);
        CGeoPoint p(bench::kNorth + u(rng), bench::kEast + u(rng), 0);
        benchmark::DoNotOptimize(it.Elevation(p));
      },
      [&] {
        bytes.reset(static_cast<uint8_t *>(platform::AllocateLargeBlock(size)));
        platform::File f;
        ok = f.Open(path.c_str(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting) &&
             f.ReadExact(bytes.get(), size) && ok;
      },
      [&] {
        tin.reset();
        bytes.reset();
        bench::ReturnMemory();
      });
  if (!ok) std::fprintf(stderr, "the read of %u points failed\n", n);
  return t;
}

// The write against the raw write of as many bytes.
bench::PairTimes WritePair(uint32_t n, const std::u16string &target, size_t size) {
  CGeoTIN &tin = bench::TriangulatedTIN(n);
  const std::u16string raw = FilePath("raw-" + std::to_string(n) + ".bin");
  const std::vector<uint8_t> data(size, 0x5A);
  bool ok = true;
  const bench::PairTimes t = bench::Alternate(
      RoundsFor(n), [&] { ok = tin.Write(target.c_str(), nullptr, nullptr, nullptr) && ok; },
      [&] {
        platform::AtomicFileWriter out;
        bool written = out.Open(raw.c_str());
        for (size_t at = 0; written && at < size; at += kPiece)
          written = out.GetFile().Write(data.data() + at, std::min(kPiece, size - at));
        ok = written && out.Commit() && ok;
      });
  std::filesystem::remove(platform::NativePath(raw));
  if (!ok) std::fprintf(stderr, "the write of %u points failed\n", n);
  return t;
}

} // namespace

int main(int argc, char **argv) {
  bench::FixAllocatorThresholds();
  std::vector<uint32_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
  if (sizes.empty()) sizes.assign(std::begin(bench::kSizes), std::end(bench::kSizes));

  // The files, written once each (the TINs stay for the write's runs).
  std::vector<std::u16string> files;
  for (uint32_t n : sizes) {
    files.push_back(FilePath("tin-" + std::to_string(n) + ".tix"));
    bench::TriangulatedTIN(n).Write(files.back().c_str(), nullptr, nullptr, nullptr);
  }

  bench::RatioTable read("CGeoTIN::Read + first query / raw read into a new buffer (goal at 1M: <= 20 on 1 thread, "
                         "<= 10 on all)");
  bench::RatioTable write("CGeoTIN::Write / raw write of as many bytes, same flush and rename (goal <= 2)");
  bench::ForEachThreadCount([&](int column) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string row = std::to_string(sizes[i]) + " points";
      read.Add(row, column, ReadPair(sizes[i], files[i]));
      const std::u16string target = FilePath("write-" + std::to_string(sizes[i]) + ".tix");
      write.Add(row, column, WritePair(sizes[i], target, FileSize(files[i])));
      std::filesystem::remove(platform::NativePath(target));
    }
  });
  read.Print();
  write.Print();

  // Growth: the cost per byte at the largest size against the smallest.
  if (sizes.size() > 1) {
    const std::string small = std::to_string(sizes.front()) + " points", large = std::to_string(sizes.back()) + " points";
    const double bytes = static_cast<double>(FileSize(files.back())) / static_cast<double>(FileSize(files.front()));
    std::printf("\nCost per byte at %s / at %s:\n  %-28s  %-12s  %-12s\n", large.c_str(), small.c_str(), "",
                "1 thread", "all threads");
    for (const auto &[name, table] : {std::pair{"read + first query", &read}, std::pair{"write", &write}})
      for (int side = 0; side < 2; ++side) {
        std::printf("  %-28s", (std::string(name) + (side ? " (raw)" : "")).c_str());
        for (int column = 0; column < bench::kThreadColumns; ++column) {
          const bench::PairTimes a = table->At(small, column), b = table->At(large, column);
          const double s = side ? a.base : a.lib, l = side ? b.base : b.lib;
          std::printf("  %-12.2f", s > 0 ? l / s / bytes : 0.0);
        }
        std::printf("\n");
      }
  }
  for (const std::u16string &file : files) std::filesystem::remove(platform::NativePath(file));
  return 0;
}
