// What every benchmark program shares.
//
// Fair pairs (Alternate): the library's side and its baseline are timed in turn, the same
// number of times each, and each timed run starts from the same state:
//   - round r runs lib then base when r is even, base then lib when r is odd, so that neither
//     side always runs second (after the other has warmed the caches or the allocator);
//   - `reset` runs, untimed, before every run of either side: it frees what the last run made
//     and returns memory (ReturnMemory), so that no side finds memory faulted in by the other;
//   - one untimed run of each side comes first (the threads of the pool are made, code and
//     the inputs are in the caches for both alike);
//   - a run is `calls` calls of the side's callable (for calls of nanoseconds, so that the
//     clock's cost disappears; 0: as many as fill about 2 ms); the time per call of a side is
//     the median of its runs.
// Example:
//   bench::PairTimes t = bench::Alternate({.runs = 15, .calls = 4096},
//       [&] { ours(in[i++ & mask]); }, [&] { theirs(in[j++ & mask]); });
//   t.Ratio();   // ours / theirs, seconds per call
//
// Both thread counts (ForEachThreadCount, RatioTable): every ratio is measured with the worker
// threads capped at 1 (platform::SetWorkerThreadLimit(1), a host that keeps its processors)
// and uncapped, and printed in one table with a column for each:
//   bench::RatioTable table("AddPoints + Triangulate / Triangle (goal <= 1.2)");
//   bench::ForEachThreadCount([&](int column) {
//     for (uint32_t n : sizes) table.Add(std::to_string(n) + " points", column, bench::Alternate(...));
//   });
//   table.Print();
// shows
//   AddPoints + Triangulate / Triangle (goal <= 1.2)
//                                1 thread                      all threads (8)
//     10000 points               1.05  (3.10 ms / 2.95 ms)     1.02  (3.00 ms / 2.94 ms)
//
// Older programs run Google Benchmark and print ratios of its times (RatioReporter,
// RunAndPrintRatios); their sides run one after the other, not alternately.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Parallel.h"

namespace bench {

// ---------------------------------------------------------------------------------------------
// Fair pairs.

// Seconds per call of each side: the medians of their timed runs.
struct PairTimes {
  double lib = 0, base = 0;
  // lib / base; 0 when either side has no time.
  double Ratio() const { return lib > 0 && base > 0 ? lib / base : 0; }
};

// How a pair is measured.
struct Rounds {
  int runs = 11;  // timed runs of each side
  long calls = 1; // calls of the side's callable in one run; 0: as many as fill about 2 ms
};

// Gives the C library's free memory back to the system, so that the next run faults its
// memory in afresh. A `reset` for pairs whose runs allocate large blocks.
inline void ReturnMemory() { malloc_trim(0); }

// Fixed allocator thresholds: otherwise the C library raises them after the first large
// blocks are freed, and runs after the large ones would get their memory without page faults
// while the first runs pay for them. For programs whose runs allocate large blocks; call it
// at the start of main.
inline void FixAllocatorThresholds() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

namespace detail {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// Seconds taken by `calls` calls of side().
template <class Side> double TimeCalls(Side &side, long calls) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) side();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace detail

// Times lib() and base() alternately as the header's comment describes; reset() runs untimed
// before every run of either side.
template <class Lib, class Base, class Reset>
PairTimes Alternate(const Rounds &rounds, Lib &&lib, Base &&base, Reset &&reset) {
  long calls = rounds.calls;
  // The untimed first runs, which also find the calls that fill about 2 ms.
  reset();
  double once = detail::TimeCalls(lib, calls > 0 ? calls : 1);
  reset();
  once += detail::TimeCalls(base, calls > 0 ? calls : 1);
  for (long n = 1; calls <= 0; n *= 2) {
    if (once >= 4e-3 || n >= (1L << 30)) calls = n;
    else {
      reset();
      once = detail::TimeCalls(lib, 2 * n);
      reset();
      once += detail::TimeCalls(base, 2 * n);
    }
  }
  std::vector<double> libTimes, baseTimes;
  for (int r = 0; r < rounds.runs; ++r) {
    for (int k = 0; k < 2; ++k) {
      reset();
      if ((r + k) % 2 == 0) libTimes.push_back(detail::TimeCalls(lib, calls) / calls);
      else baseTimes.push_back(detail::TimeCalls(base, calls) / calls);
    }
  }
  reset();
  return {detail::Median(libTimes), detail::Median(baseTimes)};
}

template <class Lib, class Base> PairTimes Alternate(const Rounds &rounds, Lib &&lib, Base &&base) {
  return Alternate(rounds, lib, base, [] {});
}

// ---------------------------------------------------------------------------------------------
// Both thread counts.

// Column 0: the worker threads capped at 1; column 1: uncapped.
constexpr int kThreadColumns = 2;

// Runs measure(column) for each column with its cap on the worker threads, then lifts the cap.
template <class Measure> void ForEachThreadCount(Measure &&measure) {
  for (int column = 0; column < kThreadColumns; ++column) {
    platform::SetWorkerThreadLimit(column == 0 ? 1 : 0);
    measure(column);
  }
  platform::SetWorkerThreadLimit(0);
}

// A duration with a unit that suits it ("12.3 us").
inline std::string FormatSeconds(double s) {
  char text[32];
  if (s >= 1) std::snprintf(text, sizeof text, "%.3g s", s);
  else if (s >= 1e-3) std::snprintf(text, sizeof text, "%.3g ms", s * 1e3);
  else if (s >= 1e-6) std::snprintf(text, sizeof text, "%.3g us", s * 1e6);
  else std::snprintf(text, sizeof text, "%.3g ns", s * 1e9);
  return text;
}

// Ratios by row, one column per thread count, printed with the times they come from.
class RatioTable {
public:
  explicit RatioTable(std::string title) : m_title(std::move(title)) {}

  // Sets the pair measured for `row` (added in the order first given) in `column`.
  void Add(const std::string &row, int column, const PairTimes &times) {
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &r) { return r.name == row; });
    if (it == m_rows.end()) it = m_rows.insert(m_rows.end(), Row{row, {}});
    if (column < 0 || column >= kThreadColumns) return;
    it->cells[column] = times;
    m_threads[column] = platform::WorkerThreads();
  }

  // The pair measured for `row` in `column` (zeros where none was).
  PairTimes At(const std::string &row, int column) const {
    for (const Row &r : m_rows)
      if (r.name == row && column >= 0 && column < kThreadColumns) return r.cells[column];
    return {};
  }

  void Print() const {
    std::printf("\n%s\n  %-28s", m_title.c_str(), "");
    for (int c = 0; c < kThreadColumns; ++c) {
      const std::string heading = c == 0 ? "1 thread" : "all threads (" + std::to_string(m_threads[c]) + ")";
      std::printf("  %-32s", heading.c_str());
    }
    std::printf("\n");
    for (const Row &r : m_rows) {
      std::printf("  %-28s", r.name.c_str());
      for (const PairTimes &t : r.cells) {
        char cell[64] = "-";
        if (t.Ratio() > 0)
          std::snprintf(cell, sizeof cell, "%6.2f  (%s / %s)", t.Ratio(), FormatSeconds(t.lib).c_str(),
                        FormatSeconds(t.base).c_str());
        std::printf("  %-32s", cell);
      }
      std::printf("\n");
    }
    std::fflush(stdout);
  }

private:
  struct Row {
    std::string name;
    PairTimes cells[kThreadColumns];
  };
  std::string m_title;
  std::vector<Row> m_rows;
  unsigned m_threads[kThreadColumns] = {}; // the worker threads in use when each column was added
};

// ---------------------------------------------------------------------------------------------
// Google Benchmark's runs and ratios of their times.

// Shows the runs on the console as usual and keeps the time per iteration of every plain run
// that did not fail, by the benchmark's name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        const std::string name = r.benchmark_name();
        if (m_times.find(name) == m_times.end()) m_names.push_back(name);
        m_times[name] = r.GetAdjustedRealTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }

  // The time per iteration of the named run; 0 where it did not run or failed.
  double Time(const std::string &name) const {
    const auto it = m_times.find(name);
    return it == m_times.end() ? 0.0 : it->second;
  }

  // The names of the runs kept, in the order they first ran.
  const std::vector<std::string> &Names() const { return m_names; }

private:
  std::map<std::string, double> m_times;
  std::vector<std::string> m_names;
};

// The body of a benchmark program's main: runs the benchmarks chosen on the command line, then
// calls printRatios with the times kept.
inline int RunAndPrintRatios(int argc, char **argv, void (*printRatios)(const RatioReporter &)) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}

} // namespace bench
