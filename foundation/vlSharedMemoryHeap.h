// The library-wide private heap. It holds the long-lived variable-size objects of the
// library (road elements, polyline vertex arrays, the cells of the sparse 2-D arrays), apart
// from the process heap.
//
// The heap is built on first use and is never destroyed before the library is unloaded, so
// that static objects of the library or of its host that still hold blocks of it may free
// them during their own destruction, in whatever order that happens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/vlAllocator.h"

namespace vrx_lib {

class vlSharedMemoryHeap {
public:
  // The heap itself (a growable private heap).
  static vlWinHeapAllocator &m_heap;

  static void *Alloc(uint32_t size);
  static void Free(void *p);
  static bool Compact();
  static HANDLE GetHeapHandle();

  // The debugging form of `new` (file and line are accepted and not used): objects of
  // classes derived from this one, made with `new (__FILE__, __LINE__) T`, live in the
  // private heap. A failed allocation gives a null pointer (the constructor is not run).
  static void *operator new(size_t size, const char *file, int line) noexcept;
  static void operator delete(void *p, const char *file, int line) noexcept;
  // `delete` of such an object gives its block back to the private heap.
  static void operator delete(void *p) noexcept;

private:
  static vlWinHeapAllocator &Heap();
};

} // namespace vrx_lib
