#include "foundation/vlDynamicSegmentedBuffer.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/vlVector.h"

using namespace vrx_lib;

namespace {

// A 24-byte item, the size of a contour point.
struct Item24 {
  double x, y;
  uint32_t a, b;
};
static_assert(sizeof(Item24) == 24);
using Buffer24 = vlDynamicSegmentedBuffer<Item24, 16, 16>;

// An allocator that counts its blocks, can be told to fail, and tells when it is deleted.
struct CountingAllocator : public vlAllocator {
  explicit CountingAllocator(bool *deleted = nullptr, int failAfter = -1) : deleted(deleted), failAfter(failAfter) {}
  ~CountingAllocator() override {
    if (deleted) *deleted = true;
  }
  void *Alloc(uint32_t size) override {
    if (failAfter >= 0 && allocs >= failAfter) return nullptr;
    ++allocs;
    ++live;
    return malloc(size);
  }
  void Free(void *p) override {
    --live;
    free(p);
  }
  bool *deleted;
  int failAfter;
  int allocs = 0;
  int live = 0;
};

std::vector<uint32_t> Visit(Buffer24 &b) {
  std::vector<uint32_t> seen;
  for (auto it = b.Begin(); it != b.End(); ++it) seen.push_back(it->a);
  return seen;
}

} // namespace

TEST(vlDynamicSegmentedBuffer, OneAtATimeFillsSegmentsOf170) {
  Buffer24 b(4096, vlAllocatorPtr());
  EXPECT_EQ(b.ItemsPerSegment(), 170u);
  EXPECT_EQ(b.Begin(), b.End());

  for (uint32_t i = 0; i < 170; ++i) {
    Item24 *item = b.AppendOne();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->x, 0.0); // value-initialised
    item->a = i;
  }
  uint32_t position = 0;
  Item24 *next = b.Append(1, true, &position);
  ASSERT_NE(next, nullptr);
  next->a = 170;
  EXPECT_EQ(position, 0x10000u);
  EXPECT_EQ(Buffer24::SegmentOf(position), 1u);
  EXPECT_EQ(Buffer24::OffsetOf(position), 0u);
  EXPECT_EQ(b.SegmentCount(), 2u);

  // Appended one at a time, the linear index is the order of appending.
  for (uint32_t i = 0; i <= 170; ++i) ASSERT_EQ(b[i].a, i);
  EXPECT_EQ(Buffer24::iterator(position, &b)->a, 170u);
  EXPECT_EQ(b.At(0x000A9).a, 169u);
}

TEST(vlDynamicSegmentedBuffer, ContiguousAndSplitAppends) {
  Buffer24 b(4096, vlAllocatorPtr());
  // More than a segment cannot be contiguous.
  EXPECT_EQ(b.Append(200, true), nullptr);
  EXPECT_EQ(b.GetCount(), 0u);

  // Not contiguous: 170 in segment 0, 30 in segment 1, starting at position 0.
  uint32_t position = 99;
  Item24 *first = b.Append(200, false, &position);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(first, &b.At(0));
  ASSERT_EQ(b.SegmentCount(), 2u);
  EXPECT_EQ(b.GetSegment(0).count, 170u);
  EXPECT_EQ(b.GetSegment(1).count, 30u);
  EXPECT_EQ(b.GetCount(), 200u);

  // AppendAt gives an iterator at the first new item, the end iterator on failure.
  auto at = b.AppendAt(5, true);
  EXPECT_EQ(at.Position(), 0x1001Eu);
  EXPECT_EQ(b.AppendAt(171, true), b.End());
}

TEST(vlDynamicSegmentedBuffer, ContiguousAppendThatDoesNotFitLeavesRoomEmpty) {
  Buffer24 b(4096, vlAllocatorPtr());
  for (uint32_t i = 0; i < 165; ++i) b.AppendOne()->a = i;
  uint32_t position = 0;
  Item24 *items = b.Append(10, true, &position);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(position, 0x10000u);
  for (uint32_t i = 0; i < 10; ++i) items[i].a = 1000 + i;
  EXPECT_EQ(b.GetSegment(0).count, 165u);
  EXPECT_EQ(b.GetSegment(1).count, 10u);

  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < 165; ++i) expected.push_back(i);
  for (uint32_t i = 0; i < 10; ++i) expected.push_back(1000 + i);
  EXPECT_EQ(Visit(b), expected);

  // The postfix form returns the iterator before the step; the end stays the end.
  auto it = b.Begin();
  EXPECT_EQ((it++)->a, 0u);
  EXPECT_EQ(it->a, 1u);
  auto end = b.End();
  ++end;
  EXPECT_EQ(end, b.End());
}

TEST(vlDynamicSegmentedBuffer, SharedAllocatorCopyAndClear) {
  bool deleted = false;
  auto *counting = new CountingAllocator(&deleted);
  {
    vlAllocatorPtr shared(counting);
    Buffer24 source(4096, shared);
    EXPECT_EQ(shared.UseCount(), 2u);
    for (uint32_t i = 0; i < 400; ++i) source.AppendOne()->a = i;
    EXPECT_EQ(counting->live, 3);

    // A copy into segments of its own run-time heap allocator.
    Buffer24 ownHeap(64, vlAllocatorPtr());
    ASSERT_TRUE(ownHeap.Copy(source, vlAllocatorPtr()));
    EXPECT_EQ(ownHeap.GetCount(), 400u);
    EXPECT_EQ(ownHeap.ItemsPerSegment(), 170u);
    EXPECT_EQ(Visit(ownHeap), Visit(source));
    EXPECT_EQ(counting->live, 3);

    // A copy that adopts the shared allocator.
    Buffer24 adopted(4096, vlAllocatorPtr());
    ASSERT_TRUE(adopted.Copy(source, shared));
    EXPECT_EQ(shared.UseCount(), 3u);
    EXPECT_EQ(counting->live, 6);
    source.Clear();
    EXPECT_EQ(source.GetCount(), 0u);
    EXPECT_EQ(counting->live, 3);
    EXPECT_EQ(adopted[399].a, 399u);

    auto *heapBuffer = new Buffer24(4096, shared);
    heapBuffer->AppendOne();
    Buffer24::DeleteBuffer(&heapBuffer);
    EXPECT_EQ(heapBuffer, nullptr);
    Buffer24::DeleteBuffer(&heapBuffer);
    EXPECT_EQ(counting->live, 3);
  }
  // The last buffer and handle gone, the allocator goes.
  EXPECT_TRUE(deleted);
}

TEST(vlDynamicSegmentedBuffer, AllocationFailures) {
  // Two segments can be had: a split append of 400 keeps its first two segments.
  auto *failing = new CountingAllocator(nullptr, 2);
  Buffer24 b(4096, vlAllocatorPtr(failing));
  EXPECT_EQ(b.Append(400, false), nullptr);
  EXPECT_EQ(b.GetCount(), 340u);
  EXPECT_EQ(b.AppendOne(), nullptr);

  // A copy that runs out leaves the target empty and gives back what it took.
  Buffer24 source(4096, vlAllocatorPtr());
  source.Append(400, false);
  auto *failing2 = new CountingAllocator(nullptr, 2);
  Buffer24 target(4096, vlAllocatorPtr(failing2));
  target.AppendOne();
  EXPECT_FALSE(target.Copy(source, vlAllocatorPtr()));
  EXPECT_EQ(target.GetCount(), 0u);
  EXPECT_EQ(target.SegmentCount(), 0u);
  EXPECT_EQ(failing2->live, 0);
}

TEST(vlDynamicSegmentedBuffer, AtMost65536Segments) {
  // One item a segment: the 65,537th segment is refused.
  vlDynamicSegmentedBuffer<uint32_t, 16, 16> b(4, vlAllocatorPtr());
  EXPECT_EQ(b.ItemsPerSegment(), 1u);
  uint32_t position = 0;
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_NE(b.Append(1, true, &position), nullptr) << i;
  EXPECT_EQ(position, 0xFFFF0000u);
  EXPECT_EQ(b.AppendOne(), nullptr);
  EXPECT_EQ(b.GetCount(), 65536u);

  // A segment too small for one item gives no items at all.
  vlDynamicSegmentedBuffer<Item24, 16, 16> tiny(16, vlAllocatorPtr());
  EXPECT_EQ(tiny.AppendOne(), nullptr);
}

TEST(vlVector, IsAStandardVector) {
  vlVector<int> v(3, 7);
  v.push_back(8);
  vlVector<int> copy = v;
  EXPECT_EQ(copy, (std::vector<int>{7, 7, 7, 8}));
}
