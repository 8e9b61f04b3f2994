/*
 * Obtains or prepares memory in whole 2 MiB pages and asks the kernel through madvise to back it
 * with large pages. The result of that advice is ignored, since the memory works the same without
 * it. Heap blocks go back through free and mapped ones through munmap, so the two kinds must not
 * be mixed.
 */
#include "platform/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/Parallel.h"

namespace platform {

namespace {

constexpr uintptr_t kLargePage = kLargePageBytes;
constexpr size_t kSmallest = size_t{2} << 20;

} // namespace

void AdviseLargePages(void *block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (!block || bytes < kSmallest) return;
  // The start rounds up and the end down, keeping the advice inside the block: 3 MiB starting at
  // address 1 MiB gives the range from 2 to 4 MiB.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
  if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void *AllocateLargeBlock(size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes >= kSmallest && bytes <= SIZE_MAX - kLargePage) {
    const size_t whole = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    void *block = nullptr;
    if (posix_memalign(&block, kLargePage, whole) != 0) return nullptr;
    madvise(block, whole, MADV_HUGEPAGE);
    return block;
  }
#endif
  // Zero bytes become one, so that null means only a failed allocation.
  return std::malloc(bytes ? bytes : 1);
}

void TouchPages(void *block, size_t bytes) {
  if (!block || bytes == 0) return;
  char *const bytesAt = static_cast<char *>(block);
  constexpr size_t kPage = 4096;
  ParallelChunks(bytes, kLargePage, [&](size_t begin, size_t end) {
    for (size_t at = begin; at < end; at += kPage) bytesAt[at] = 0;
  });
}

void *MapLargePages(size_t bytes) {
  if (bytes == 0 || bytes % kLargePage || bytes > SIZE_MAX - kLargePage) return nullptr;
  // Mapped with a large page more, then trimmed to the boundary.
  void *mapped = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t start = (at + kLargePage - 1) & ~(kLargePage - 1);
  if (start > at) munmap(mapped, start - at);
  // With the mapping at 5 MiB the start is 6 MiB: 1 MiB goes in front and 1 MiB behind.
  if (start + bytes < at + bytes + kLargePage) munmap(reinterpret_cast<void *>(start + bytes), at + kLargePage - start);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void *>(start), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void *>(start);
}

void UnmapLargePages(void *block, size_t bytes) {
  if (block) munmap(block, bytes);
}

} // namespace platform
