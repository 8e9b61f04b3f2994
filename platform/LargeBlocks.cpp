#include "platform/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
constexpr size_t kSmallest = size_t{4} << 20;

} // namespace

void AdviseLargePages(void *block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (!block || bytes < kSmallest) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
  if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void *AllocateLarge(size_t bytes) {
  if (bytes < kSmallest) return std::malloc(bytes ? bytes : 1);
  if (bytes > SIZE_MAX - kLargePage) return nullptr;
  const size_t whole = (bytes + kLargePage - 1) & ~(kLargePage - 1);
  void *block = nullptr;
  if (posix_memalign(&block, kLargePage, whole) != 0) return nullptr;
  AdviseLargePages(block, whole);
  return block;
}

} // namespace platform
