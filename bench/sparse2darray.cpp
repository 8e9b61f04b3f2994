// The sparse 2-D array as a grid's cell store (12-byte cells, tiles of 32, blocks of 128),
// against an ordered map of the same cells as the baseline: filling a 256 x 256 patch around
// the origin and reading every cell back. The two are measured in turn (bench/BenchRatios.h)
// with the worker threads capped at 1 and uncapped.
#include <array>
#include <map>
#include <utility>

#include "bench/BenchRatios.h"
#include "foundation/Sparse2DArray.h"

namespace {

constexpr int kSide = 256;
using CellValue = std::array<float, 3>;

void OrderedMap() {
  std::map<std::pair<int, int>, CellValue> cells;
  for (int y = -kSide / 2; y < kSide / 2; ++y)
    for (int x = -kSide / 2; x < kSide / 2; ++x) cells[{x, y}] = CellValue{float(x), float(y), 1.0f};
  float sum = 0;
  for (int y = -kSide / 2; y < kSide / 2; ++y)
    for (int x = -kSide / 2; x < kSide / 2; ++x) sum += cells.find({x, y})->second[0];
  benchmark::DoNotOptimize(sum);
}

void Sparse2DArray() {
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

} // namespace

int main() {
  bench::RatioTable table("Filling and reading 256 x 256 cells, the sparse array / an ordered map:");
  bench::ForEachThreadCount([&](int column) {
    table.Add("256 x 256 cells", column, bench::Alternate({.runs = 21}, Sparse2DArray, OrderedMap, bench::ReturnMemory));
  });
  table.Print();
  return 0;
}
