/*
 * Sends the static calls and the class's own new and delete to one private heap, reached through
 * Heap().
 */
#include "foundation/vlSharedMemoryHeap.h"

namespace vrx_lib {

vlWinHeapAllocator &vlSharedMemoryHeap::Heap() {
  // Made on first use and deliberately never destroyed (see the header).
  static vlWinHeapAllocator *heap = new vlWinHeapAllocator(0);
  return *heap;
}

// Bound during static initialisation; the functions below call Heap() instead, so they also work
// before that.
vlWinHeapAllocator &vlSharedMemoryHeap::m_heap = vlSharedMemoryHeap::Heap();

void *vlSharedMemoryHeap::Alloc(uint32_t size) { return Heap().Alloc(size); }

void vlSharedMemoryHeap::Free(void *p) { Heap().Free(p); }

bool vlSharedMemoryHeap::Compact() { return Heap().Compact(); }

HANDLE vlSharedMemoryHeap::GetHeapHandle() { return Heap().Handle(); }

void *vlSharedMemoryHeap::operator new(size_t size, const char *, int) noexcept {
  if (size > UINT32_MAX) return nullptr;
  return Alloc(static_cast<uint32_t>(size));
}

// The language calls this form when the constructor of an object made with the matching new
// throws.
void vlSharedMemoryHeap::operator delete(void *p, const char *, int) noexcept { Free(p); }

void vlSharedMemoryHeap::operator delete(void *p) noexcept { Free(p); }

} // namespace vrx_lib
