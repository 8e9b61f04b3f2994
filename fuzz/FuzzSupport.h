// Shared by the fuzz targets. Each target fuzz/<target>.cpp defines LLVMFuzzerTestOneInput and
// a function that writes its seeds with the library's own writers; its LLVMFuzzerInitialize
// calls HandleSeedOption, so that
//   build-fuzz/fuzz/fuzz_<target> --write-seeds=fuzz/seeds/<target>
// writes the seeds and ends (libFuzzer itself ignores options that begin with "--").
// A check that fails calls Fail, which aborts: libFuzzer keeps the input as a crash.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"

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

// A private folder for the files a target reads and writes: in memory (/dev/shm) when the
// machine has one, else in the temporary folder; removed when the process ends.
inline const std::string &ScratchFolder() {
  static const std::string folder = [] {
    std::error_code ec;
    std::string base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || access(base.c_str(), W_OK) != 0)
      base = std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/mc-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) Fail("cannot make the scratch folder");
    return pattern;
  }();
  static const bool removed = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }) == 0;
  (void)removed;
  return folder;
}

// A file of the scratch folder: as a native path, and as the library's UTF-16 path.
inline std::string ScratchFile(const std::string &name) { return ScratchFolder() + "/" + name; }
inline std::u16string ScratchPath(const std::string &name) { return platform::Utf8ToUtf16(ScratchFile(name)); }

// Puts the bytes into a scratch file (replacing it).
inline void PutFile(const std::string &name, const uint8_t *data, size_t size) {
  std::ofstream out(ScratchFile(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  if (!out) Fail("cannot write a scratch file");
}

// The bytes of a scratch file; empty when it cannot be read.
inline std::string GetFile(const std::string &name) {
  std::ifstream in(ScratchFile(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies a scratch file that a library writer wrote into the seed folder.
inline void SeedFromFile(const std::string &folder, const std::string &seed, const std::string &name) {
  const std::string bytes = GetFile(name);
  if (bytes.empty()) Fail("a seed writer wrote nothing");
  WriteSeed(folder, seed, bytes);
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
