// The sparse 2-D array as a grid's cell store (12-byte cells, tiles of 32, blocks of 128),
// against an ordered map of the same cells as the baseline: filling a 256 x 256 patch
// around the origin and reading every cell back. Ratios to the baseline of the same run
// are printed at the end.
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench/BenchRatios.h"
#include "foundation/Sparse2DArray.h"

namespace {

constexpr int kSide = 256;
using CellValue = std::array<float, 3>;

void BM_BaselineOrderedMap(benchmark::State &state) {
  for (auto _ : state) {
    std::map<std::pair<int, int>, CellValue> cells;
    for (int y = -kSide / 2; y < kSide / 2; ++y)
      for (int x = -kSide / 2; x < kSide / 2; ++x) cells[{x, y}] = CellValue{float(x), float(y), 1.0f};
    float sum = 0;
    for (int y = -kSide / 2; y < kSide / 2; ++y)
      for (int x = -kSide / 2; x < kSide / 2; ++x) sum += cells.find({x, y})->second[0];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BaselineOrderedMap)->Unit(benchmark::kMillisecond);

void BM_Sparse2DArray(benchmark::State &state) {
  for (auto _ : state) {
    vrx_util::Sparse2DArray cells(sizeof(CellValue), 32, 128);
    for (int y = -kSide / 2; y < kSide / 2; ++y)
      for (int x = -kSide / 2; x < kSide / 2; ++x) {
        CellValue v{float(x), float(y), 1.0f};
        cells.Insert(x, y, &v);
      }
    float sum = 0;
    for (int y = -kSide / 2; y < kSide / 2; ++y)
      for (int x = -kSide / 2; x < kSide / 2; ++x) sum += static_cast<const float *>(cells.Find(x, y))[0];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Sparse2DArray)->Unit(benchmark::kMillisecond);

// Prints each benchmark's time as a ratio to the baseline's.
void PrintRatios(const bench::RatioReporter &times) {
  double baseline = 0;
  for (const std::string &name : times.Names())
    if (name.rfind("BM_Baseline", 0) == 0) baseline = times.Time(name);
  if (baseline <= 0) return;
  for (const std::string &name : times.Names())
    std::printf("%-30s %.3f x baseline\n", name.c_str(), times.Time(name) / baseline);
}

} // namespace

int main(int argc, char **argv) { return bench::RunAndPrintRatios(argc, argv, PrintRatios); }
