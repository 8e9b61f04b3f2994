// Shared by the fuzz targets. Each target fuzz/<target>.cpp defines LLVMFuzzerTestOneInput and
// a function that writes its seeds with the library's own writers; its LLVMFuzzerInitialize
// calls HandleSeedOption, so that
//   build-fuzz/fuzz/fuzz_<target> --write-seeds=fuzz/seeds/<target>
// writes the seeds and ends (libFuzzer itself ignores options that begin with "--").
// A check that fails calls Fail, which aborts: libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace mcfuzz {

[[noreturn]] inline void Fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool ok, const char *what) {
  if (!ok) Fail(what);
}

// Writes one seed file into the folder (created when missing).
inline void WriteSeed(const std::string &folder, const std::string &name, std::string_view data) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) Fail("cannot write a seed");
}

// "--write-seeds=DIR" on the command line: writes the seeds into DIR and ends the process.
inline void HandleSeedOption(int *argc, char ***argv, void (*writeSeeds)(const std::string &folder)) {
  constexpr std::string_view kOption = "--write-seeds=";
  for (int i = 1; argc && i < *argc; ++i) {
    const std::string_view arg = (*argv)[i];
    if (arg.substr(0, kOption.size()) == kOption) {
      writeSeeds(std::string(arg.substr(kOption.size())));
      std::exit(0);
    }
  }
}

} // namespace mcfuzz
