#include "foundation/vlAllocator.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/vlSharedMemoryAllocator.h"
#include "foundation/vlSharedMemoryHeap.h"
#include "platform/Debug.h"

using namespace vrx_lib;

namespace {

// Collects what is written to the debugger output while it lives.
class DebugCapture {
public:
  DebugCapture() {
    m_previous = platform::SetDebugSink([this](const std::u16string &s) { m_lines.push_back(s); });
  }
  ~DebugCapture() { platform::SetDebugSink(m_previous); }
  const std::vector<std::u16string> &Lines() const { return m_lines; }

private:
  std::vector<std::u16string> m_lines;
  platform::DebugSink m_previous;
};

bool IsErrorReport(const std::u16string &s) {
  return s.size() > 7 && s.rfind(u"ERROR:", 0) == 0 && s.back() == u'\n';
}

// Chunk files of vlVmAllocator mapped into this process (they have no name in the folder).
int MappedChunkFiles() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int n = 0;
  while (std::getline(maps, line))
    if (line.find("/vma") != std::string::npos && line.find("(deleted)") != std::string::npos) ++n;
  return n;
}

} // namespace

TEST(vlVmAllocator, FillsChunksAndReusesFreedBlocks) {
  const int filesBefore = MappedChunkFiles();
  {
    vlVmAllocator vm(4096, 1024);
    std::vector<uint8_t *> first;
    for (int i = 0; i < 4; ++i) first.push_back(static_cast<uint8_t *>(vm.Alloc(1024)));
    ASSERT_NE(first[0], nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first[i], first[0] + 1024 * i) << i; // offsets 0, 1024, 2048, 3072
    EXPECT_EQ(MappedChunkFiles(), filesBefore + 1);

    // The chunk is full: the fifth block comes from a second file.
    auto *fifth = static_cast<uint8_t *>(vm.Alloc(1024));
    ASSERT_NE(fifth, nullptr);
    EXPECT_TRUE(fifth < first[0] || fifth >= first[0] + 4096);
    EXPECT_EQ(MappedChunkFiles(), filesBefore + 2);

    // The blocks are usable memory of their own.
    for (int i = 0; i < 4; ++i) memset(first[i], 0x10 + i, 1024);
    memset(fifth, 0x7F, 1024);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first[i][1023], 0x10 + i);

    // Freeing a block of the full chunk puts that chunk first again: the next block is the
    // freed one, ahead of the room left in the second chunk.
    vm.Free(first[2]);
    EXPECT_EQ(vm.Alloc(1024), first[2]);

    // Addresses that are not the start of a block in use change nothing: chunk 1 stays
    // full, so the next block comes from chunk 2.
    int onStack = 0;
    vm.Free(first[1] + 1);
    vm.Free(&onStack);
    vm.Free(nullptr);
    auto *sixth = static_cast<uint8_t *>(vm.Alloc(1024));
    EXPECT_EQ(sixth, fifth + 1024);

    // A block freed twice is returned once.
    vm.Free(sixth);
    vm.Free(sixth);
    EXPECT_EQ(vm.Alloc(1024), sixth);
    EXPECT_EQ(MappedChunkFiles(), filesBefore + 2);
  }
  // The chunk files go with the allocator, blocks still in use or not.
  EXPECT_EQ(MappedChunkFiles(), filesBefore);
}

TEST(vlVmAllocator, EmptyChunksAreReusedBeforeANewFile) {
  const int filesBefore = MappedChunkFiles();
  vlVmAllocator vm(4096, 1000); // four blocks a chunk, 96 bytes left over
  std::vector<void *> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(vm.Alloc(1000));
  for (void *p : blocks) vm.Free(p);
  // The chunk is empty now; the next four blocks come from it again.
  for (int i = 0; i < 4; ++i) {
    void *p = vm.Alloc(1000);
    EXPECT_TRUE(p >= blocks[0] && p <= blocks[3]) << i;
  }
  EXPECT_EQ(MappedChunkFiles(), filesBefore + 1);
}

TEST(vlVmAllocator, RefusesOtherSizesAndUnusableGeometry) {
  vlVmAllocator vm(4096, 1024);
  EXPECT_EQ(vm.Alloc(512), nullptr);
  EXPECT_EQ(vm.Alloc(2048), nullptr);
  vlVmAllocator zero(4096, 0);
  EXPECT_EQ(zero.Alloc(0), nullptr);
  vlVmAllocator tooBig(1024, 4096);
  EXPECT_EQ(tooBig.Alloc(4096), nullptr);
}

TEST(vlWinHeapAllocator, AllocReAllocFreeAndBound) {
  DebugCapture debug;
  vlWinHeapAllocator heap(1000);
  ASSERT_NE(heap.Handle(), nullptr);

  // ReAlloc of null is Alloc.
  auto *a = static_cast<uint8_t *>(heap.ReAlloc(nullptr, 100));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(heap.BytesInUse(), 100u);
  for (int i = 0; i < 100; ++i) a[i] = static_cast<uint8_t>(i);
  a = static_cast<uint8_t *>(heap.ReAlloc(a, 600));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], i);
  EXPECT_EQ(heap.BytesInUse(), 600u);
  EXPECT_TRUE(debug.Lines().empty());

  // Past the maximum size: Alloc fails with a report, ReAlloc fails silently and the old
  // block stays valid.
  EXPECT_EQ(heap.Alloc(500), nullptr);
  ASSERT_EQ(debug.Lines().size(), 1u);
  EXPECT_TRUE(IsErrorReport(debug.Lines()[0]));
  EXPECT_EQ(heap.ReAlloc(a, 1001), nullptr);
  EXPECT_EQ(debug.Lines().size(), 1u);
  EXPECT_EQ(a[99], 99);

  // A block that is not the heap's is reported and left alone.
  int onStack = 0;
  heap.Free(&onStack);
  EXPECT_EQ(debug.Lines().size(), 2u);
  heap.Free(nullptr);
  EXPECT_EQ(debug.Lines().size(), 2u);

  heap.Free(a);
  EXPECT_EQ(heap.BytesInUse(), 0u);
  EXPECT_NE(heap.Alloc(1000), nullptr);
  EXPECT_TRUE(heap.Compact());
  // The block still allocated is released with the heap (the leak checker would see it).
}

namespace {
struct InPrivateHeap : public vlSharedMemoryHeap {
  explicit InPrivateHeap(int v) : value(v) {}
  double payload[8] = {};
  int value;
};
} // namespace

namespace {
// A static object of a host that gets a block of the private heap during the run and gives
// it back when statics are destroyed at exit, in whatever order that happens: the heap must
// still be there (the sanitizers would report a use after free otherwise).
struct HoldsPrivateHeapBlock {
  ~HoldsPrivateHeapBlock() { vlSharedMemoryHeap::Free(block); }
  void *block = nullptr;
} g_holder;
} // namespace

TEST(vlSharedMemoryHeap, OutlivesStaticObjectsThatHoldItsBlocks) {
  g_holder.block = vlSharedMemoryHeap::Alloc(48);
  ASSERT_NE(g_holder.block, nullptr);
}

TEST(vlSharedMemoryHeap, HoldsObjectsMadeWithTheDebuggingNew) {
  ASSERT_NE(vlSharedMemoryHeap::GetHeapHandle(), nullptr);
  EXPECT_EQ(vlSharedMemoryHeap::GetHeapHandle(), vlSharedMemoryHeap::m_heap.Handle());
  const size_t before = vlSharedMemoryHeap::m_heap.BytesInUse();

  InPrivateHeap *p = new (__FILE__, __LINE__) InPrivateHeap(7);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->value, 7);
  EXPECT_EQ(vlSharedMemoryHeap::m_heap.BytesInUse(), before + sizeof(InPrivateHeap));
  delete p;
  EXPECT_EQ(vlSharedMemoryHeap::m_heap.BytesInUse(), before);

  void *block = vlSharedMemoryHeap::Alloc(64);
  ASSERT_NE(block, nullptr);
  vlSharedMemoryHeap::Free(block);
  EXPECT_EQ(vlSharedMemoryHeap::m_heap.BytesInUse(), before);
  EXPECT_TRUE(vlSharedMemoryHeap::Compact());
}

TEST(vlSharedMemoryAllocator, CommitPiecesNeverCrossA32MBBoundary) {
  struct Case {
    uintptr_t address;
    uint32_t size;
    std::vector<uint32_t> pieces;
  };
  const Case cases[] = {
      // 48 MB starting 1 MB below a boundary.
      {0x2000000 - 0x100000, 0x3000000, {0x100000, 0x1FFFFFF, 1, 0xF00000}},
      // A whole 32 MB section is taken one byte short.
      {0x4000000, 0x2000000, {0x1FFFFFF, 1}},
      {0x4000000 + 0x1000, 0x2000, {0x2000}},
      // Ending exactly on a boundary.
      {0x2000000 - 0x1000, 0x1000, {0x1000}},
  };
  for (const Case &c : cases) {
    std::vector<uint32_t> pieces;
    uintptr_t address = c.address;
    for (uint32_t remaining = c.size; remaining > 0;) {
      uint32_t piece = vlSharedMemoryAllocator::CommitPiece(address, remaining);
      ASSERT_GT(piece, 0u);
      pieces.push_back(piece);
      address += piece;
      remaining -= piece;
    }
    EXPECT_EQ(pieces, c.pieces) << std::hex << c.address;
  }
}

TEST(vlSharedMemoryAllocator, ReserveCommitDecommitRelease) {
  DebugCapture debug;
  const uint32_t reserved = 0x5000000;
  auto *base = static_cast<uint8_t *>(vlSharedMemoryAllocator::Alloc(nullptr, reserved, vlMemReserve, nullptr));
  ASSERT_NE(base, nullptr);
  // 48 MB from 1 MB below the first 32 MB boundary inside the reservation.
  uintptr_t boundary = (reinterpret_cast<uintptr_t>(base) + 0x2000000 + 0x100000) & ~uintptr_t{0x1FFFFFF};
  auto *start = reinterpret_cast<uint8_t *>(boundary - 0x100000);
  ASSERT_GE(start, base);
  ASSERT_LE(start + 0x3000000, base + reserved);
  EXPECT_EQ(vlSharedMemoryAllocator::Alloc(start, 0x3000000, vlMemCommit, nullptr), start);
  start[0] = 1;
  start[0x1FFFFF] = 2;
  start[0x2FFFFFF] = 3;
  EXPECT_EQ(start[0] + start[0x1FFFFF] + start[0x2FFFFFF], 6);
  EXPECT_EQ(vlSharedMemoryAllocator::Free(start, 0x3000000, vlMemDecommit, 0), 1);
  // Committed again, the pages read as zero.
  EXPECT_EQ(vlSharedMemoryAllocator::Alloc(start, 0x1000, vlMemCommit, nullptr), start);
  EXPECT_EQ(start[0], 0);
  EXPECT_TRUE(debug.Lines().empty());

  // A commit outside every reservation, an unknown operation and a release of what was
  // never reserved fail; the failures of the address space are reported.
  EXPECT_EQ(vlSharedMemoryAllocator::Alloc(base + reserved, 0x1000, vlMemCommit, nullptr), nullptr);
  EXPECT_EQ(vlSharedMemoryAllocator::Alloc(base, 0x1000, 0x400000, nullptr), nullptr);
  EXPECT_EQ(vlSharedMemoryAllocator::Free(base + 0x1000, 0, vlMemRelease, 0), 0);
  EXPECT_EQ(debug.Lines().size(), 2u);
  for (const auto &line : debug.Lines()) EXPECT_TRUE(IsErrorReport(line));

  EXPECT_EQ(vlSharedMemoryAllocator::Free(base, 0, vlMemRelease, 0), 1);
  EXPECT_EQ(vlSharedMemoryAllocator::Free(base, 0, vlMemRelease, 0), 0);
}

TEST(vlMMapFileAllocator, MapsAndReleasesByHandle) {
  DebugCapture debug;
  uint32_t handle = 0;
  auto *view = static_cast<uint8_t *>(vlMMapFileAllocator::Alloc(nullptr, 0x10000, vlMemReserve, &handle));
  ASSERT_NE(view, nullptr);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(vlMMapFileAllocator::Alloc(view, 0x10000, vlMemCommit, nullptr), view);
  view[0] = 5;
  view[0xFFFF] = 6;
  EXPECT_EQ(vlMMapFileAllocator::Free(view, 0x10000, vlMemDecommit, handle), 1);
  EXPECT_EQ(vlMMapFileAllocator::Free(view, 0x10000, vlMemRelease, handle + 1), 0);
  EXPECT_EQ(vlMMapFileAllocator::Free(view, 0x10000, vlMemRelease, handle), 1);
  EXPECT_EQ(vlMMapFileAllocator::Free(view, 0x10000, vlMemRelease, handle), 0);
  EXPECT_EQ(debug.Lines().size(), 2u);

  uint32_t none = 99;
  EXPECT_EQ(vlMMapFileAllocator::Alloc(nullptr, 0, vlMemReserve, &none), nullptr);
  EXPECT_EQ(none, 0u);
}
