// The pool of a road's template elements: blocks of any size handed out apart and aligned, a
// block given back handed out again for its size, and what the pool does not keep (blocks
// beyond its largest) taken from the heap and given back to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "roads/TemplateElementPool.h"

namespace {

TEST(TemplateElementPool, BlocksApartAlignedAndReusedBySize) {
  TemplateElementPool pool;
  struct Block {
    char *at;
    size_t size;
  };
  std::vector<Block> blocks;
  // Enough to take several chunks, each block filled with its own byte.
  for (size_t i = 0; i < 4000; ++i) {
    const size_t size = 152 * (1 + i % 9) + (i % 50 == 0 ? 100000 : 0);
    char *at = static_cast<char *>(pool.Allocate(size));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % 16, 0u);
    memset(at, static_cast<int>(i % 251), size);
    blocks.push_back({at, size});
  }
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t k : {size_t{0}, blocks[i].size - 1}) ASSERT_EQ(static_cast<unsigned char>(blocks[i].at[k]), i % 251) << i;
  // A block given back is the next one handed out for its size.
  std::set<char *> given;
  for (size_t i = 1; i < blocks.size(); i += 2) {
    if (blocks[i].size > 152 * 9) continue;
    pool.Free(blocks[i].at, blocks[i].size);
    given.insert(blocks[i].at);
  }
  for (size_t i = 1; i < blocks.size(); i += 2) {
    if (blocks[i].size <= 152 * 9) {
      EXPECT_TRUE(given.count(static_cast<char *>(pool.Allocate(blocks[i].size))));
    }
  }
  for (const Block &b : blocks)
    if (b.size > 152 * 9) pool.Free(b.at, b.size);
  pool.Free(nullptr, 8);
  // Room reserved at once serves blocks that follow one another.
  TemplateElementPool reserved;
  reserved.Reserve(1000 * 304);
  char *first = static_cast<char *>(reserved.Allocate(304));
  for (int i = 1; i < 1000; ++i) EXPECT_EQ(static_cast<char *>(reserved.Allocate(304)), first + 304 * i);
}

} // namespace
