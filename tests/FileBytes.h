// Support shared by the tests of the binary data files: little-endian values read and written
// at an offset of a file's bytes, the block directory of the container format, and FILETIME
// values as one 64-bit count.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Time.h"

inline uint16_t U16At(const std::string &s, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}
inline uint32_t U32At(const std::string &s, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
inline void PutU16(std::string &s, size_t at, uint16_t v) { std::memcpy(s.data() + at, &v, 2); }
inline void PutU32(std::string &s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

// The block directory of a data file (20 entries of 10 bytes from offset 98): the offset of the
// first chunk of the block type, 0 when the file has none.
inline uint32_t FirstChunk(const std::string &s, uint16_t type) {
  for (size_t i = 0; i < 20; ++i)
    if (U16At(s, 98 + i * 10) == type) return U32At(s, 98 + i * 10 + 6);
  return 0;
}

// The 64-bit FNV-1a hash of bytes: a written file's bytes kept in a test as one number.
inline uint64_t Fnv1a(const std::string &bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

inline uint64_t Ticks(FILETIME ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
