// Where things lie in a TIN file, read from its bytes by the tests: a section's first block, and
// a triangle's item (128 triangles a block, the blocks chained).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/foundation/FileTestSupport.h"

// The offset of the first block of a section, from the directory (0 when absent).
inline uint32_t TinSectionOffset(const Bytes &file, uint16_t type) {
  for (int e = 0; e < 20; ++e)
    if (Get16(file, 98 + 10 * e) == type) return Get32(file, 98 + 10 * e + 6);
  return 0;
}

// Where triangle t's item lies.
inline size_t TinTriangleItem(const Bytes &file, uint32_t t) {
  size_t at = TinSectionOffset(file, 2);
  for (uint32_t block = 0; block < t / 128; ++block) at = Get32(file, at + 14);
  return at + 22 + 36 * (t % 128);
}
