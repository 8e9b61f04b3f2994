// Large blocks of memory that are about to be filled, backed by large pages where the kernel
// can: filling a block of a hundred megabytes then takes some fifty page faults instead of
// twenty-five thousand (a page fault in a virtual machine costs some microseconds). Blocks
// below two megabytes (one large page) are left alone. The pages change no content and may be
// refused; nothing depends on them but speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace platform {

// Advises the whole large pages inside an existing block (a block from malloc starts and ends
// inside large pages, which stay small ones).
void AdviseLargePages(void *block, size_t bytes);

// malloc for a block that is about to be filled: from two megabytes up, the block starts on a
// large page and owns the rest of its last one, and all of it is advised, so that no part of it
// is filled in small pages. Released by free() and resized by realloc() as any block of malloc
// (a block that realloc moves keeps no alignment). Null when out of memory.
void *AllocateLargeBlock(size_t bytes);

// Whole large pages straight from the system, starting on a large-page boundary, for blocks made
// and given back often: MapLargePages(bytes) (a multiple of 2 MiB; null when out of memory) and
// UnmapLargePages with the same size, which returns them to the system at once (a block of
// malloc may stay with the process).
inline constexpr size_t kLargePageBytes = size_t{2} << 20;
void *MapLargePages(size_t bytes);
void UnmapLargePages(void *block, size_t bytes);

// Makes the pages of a block that is about to be filled, a large page at a time side by side on
// the worker threads (platform/Parallel.h), so that the filling, on one thread, does not wait
// for each page to be made and cleared. Writes zeros; for room not yet holding anything.
void TouchPages(void *block, size_t bytes);

// Room for n items in the vector, its block advised as above before anything is written to it.
template <class T> void ReserveLarge(std::vector<T> &v, size_t n) {
  v.reserve(n);
  AdviseLargePages(v.data(), v.capacity() * sizeof(T));
}

// The allocator of a container whose blocks are large blocks (AllocateLargeBlock): a vector of
// it that grows by its factor moves its items into a block that is already on large pages, not
// through a small-page fault every few items. A block of half a large page or more takes a
// whole one (at most twice its size, against 256 to 512 small-page faults).
template <class T> struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U> LargeBlockAllocator(const LargeBlockAllocator<U> &) {}
  T *allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    void *block = AllocateLargeBlock(bytes >= kLargePageBytes / 2 && bytes < kLargePageBytes ? kLargePageBytes : bytes);
    if (!block) throw std::bad_alloc();
    return static_cast<T *>(block);
  }
  void deallocate(T *block, size_t) { std::free(block); }
  template <class U> bool operator==(const LargeBlockAllocator<U> &) const { return true; }
};
template <class T> using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

} // namespace platform
