// What every benchmark program shares: a console reporter that also keeps the time per
// iteration of each run, and a main that runs the chosen benchmarks and then hands those
// times to the program's own function, which prints its ratios against the baselines of
// the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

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

// Fixed allocator thresholds: otherwise the C library raises them after the first large
// blocks are freed, and runs after the large ones would get their memory without page faults
// while the first runs pay for them. For programs whose runs allocate large blocks; call it
// before RunAndPrintRatios.
inline void FixAllocatorThresholds() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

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
