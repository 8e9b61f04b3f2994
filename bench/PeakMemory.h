// The peak memory of one run of some work in a fresh process: the benchmark program is started
// again with `--peak <threads> <arguments...>`, runs the work once with the worker threads capped
// at <threads> (0: uncapped), without the allocator settings of the timed runs, and leaves its
// peak resident memory (VmHWM) in a file. Everything the process holds at its peak counts, the
// libraries' and the program's own memory too. (The rusage of an exec'd child counts the memory
// of the process it was started from, hence the file.)
//
//   int main(int argc, char **argv) {
//     if (bench::IsPeakChild(argc, argv)) return bench::RunPeakChild(argc, argv, [](char **args) { ... });
//     ...
//     const double bytes = bench::MeasurePeak(threads, {design, output}, folder);   // 0 on failure
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Parallel.h"

extern char **environ;

namespace bench {

inline bool IsPeakChild(int argc, char **argv) { return argc >= 4 && std::strcmp(argv[1], "--peak") == 0; }

// The child: `--peak <threads> <peak file> <arguments...>`; work(arguments) returns true when the
// work was done. Exits 0 when the peak was written.
template <class Work> int RunPeakChild(int argc, char **argv, Work &&work) {
  platform::SetWorkerThreadLimit(static_cast<unsigned>(std::stoul(argv[2])));
  if (!work(argv + 4, argc - 4)) return 1;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) {
      std::ofstream(argv[3]) << std::stol(line.substr(6)) << "\n";
      return 0;
    }
  return 1;
}

// The peak resident memory in bytes of one run of the child with these arguments, at the
// thread count of the column (0 one thread, 1 uncapped); 0 when it failed. `peakFile` is where
// the child leaves its figure.
inline double MeasurePeak(int column, const std::vector<std::string> &arguments, const std::string &peakFile) {
  std::filesystem::remove(peakFile);
  std::vector<std::string> args = {"/proc/self/exe", "--peak", column == 0 ? "1" : "0", peakFile};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  long kilobytes = 0;
  std::ifstream(peakFile) >> kilobytes;
  std::filesystem::remove(peakFile);
  return static_cast<double>(kilobytes) * 1024;
}

} // namespace bench
