#include "foundation/vlVmBuffer.h"

#include <cstring>

#include <gtest/gtest.h>

using vrx_lib::vlVmBuffer;

TEST(vlVmBuffer, GrowsInGranulesAndShrinksExactly) {
  vlVmBuffer buffer(0x1000, 0x200000, 0x100000);
  ASSERT_NE(buffer.GetData(), nullptr);
  EXPECT_EQ(buffer.GetSize(), 0x100000u);

  auto *p = static_cast<uint8_t *>(buffer.ReSize(0x180000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(buffer.GetSize(), 0x200000u);
  p[0] = 0xA5;
  p[0x1FFFFF] = 0x5A;

  // The current size: the same block, nothing moved.
  EXPECT_EQ(buffer.ReSize(0x200000), p);
  EXPECT_EQ(buffer.GetSize(), 0x200000u);

  // An exact multiple above the size still gains one granule.
  p = static_cast<uint8_t *>(buffer.ReSize(0x300000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(buffer.GetSize(), 0x400000u);
  EXPECT_EQ(p[0], 0xA5);
  EXPECT_EQ(p[0x1FFFFF], 0x5A);

  // Shrinking is exact.
  p = static_cast<uint8_t *>(buffer.ReSize(0x800));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(buffer.GetSize(), 0x800u);
  EXPECT_EQ(p[0], 0xA5);

  EXPECT_EQ(buffer.ReSize(0), nullptr);
  EXPECT_EQ(buffer.GetData(), nullptr);
  EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST(vlVmBuffer, ExactSizesWithoutGranuleAndFailuresKeepTheBlock) {
  vlVmBuffer multiple(0x200000, 0x200000, 0x100000);
  EXPECT_EQ(multiple.GetSize(), 0x300000u);

  vlVmBuffer exact(0x200000, 0x200000, 0);
  EXPECT_EQ(exact.GetSize(), 0x200000u);
  ASSERT_NE(exact.ReSize(0x200001), nullptr);
  EXPECT_EQ(exact.GetSize(), 0x200001u);

  // The next multiple of the granule above this size does not fit 32 bits: refused, and
  // the buffer keeps its block.
  vlVmBuffer rounded(0x10, 0, 0x100000);
  void *before = rounded.GetData();
  memset(before, 7, rounded.GetSize());
  EXPECT_EQ(rounded.ReSize(0xFFFFFFF0u), nullptr);
  EXPECT_EQ(rounded.GetData(), before);
  EXPECT_EQ(rounded.GetSize(), 0x100000u);
  EXPECT_EQ(static_cast<uint8_t *>(before)[0xFFFFF], 7);
}
