// Helpers of the data-file tests (the block container and the surface files): a fixture with a
// private folder for the test's files, files as bytes, and little-endian reads and pokes of an
// expected layout, independent of the library's byte reader and writer.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"
#include "tests/TempFolder.h"

using Bytes = std::vector<uint8_t>;

inline uint16_t Get16(const Bytes &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline uint32_t Get32(const Bytes &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline double GetF64(const Bytes &b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
  return std::bit_cast<double>(v);
}
inline void Put16(Bytes &b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A test whose files live in a private folder, removed with them afterwards.
class FolderTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }

  // A file in the folder, as the library names it.
  std::u16string Path(const std::string &name) const { return m_folder.WideFile(name); }
  // The file's bytes; empty when it cannot be read.
  static Bytes Load(const std::u16string &path) {
    const std::string data = ReadAll(platform::NativePath(path));
    return Bytes(data.begin(), data.end());
  }
  // The first `size` bytes of b as the file. A new file each time: rewriting a truncated one
  // makes some file systems flush on close.
  static void Save(const std::u16string &path, const Bytes &b, size_t size) {
    std::filesystem::remove(platform::NativePath(path));
    WriteAll(platform::NativePath(path), std::string_view(reinterpret_cast<const char *>(b.data()), size));
  }
  static void Save(const std::u16string &path, const Bytes &b) { Save(path, b, b.size()); }

  TempFolder m_folder;
};
