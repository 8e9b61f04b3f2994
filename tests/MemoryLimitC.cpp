// The C allocation functions that the library's own code calls, under the limit of MemoryLimit.h
// while a memlimit::CAllocations lives, in the programs whose tests fail them in turn: the
// program is linked with --wrap for each (tests/CMakeLists.txt), so that the library's calls come
// here and the C library's own functions are reached as __real_*. (A C library linked as a shared
// one, and the C library itself, keep their own calls.) The limit's blocks come from the real
// functions (MemoryLimit.cpp), whatever a CAllocations says.
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "tests/MemoryLimit.h"

extern "C" {

void *__real_malloc(std::size_t size);
void *__real_calloc(std::size_t count, std::size_t size);
void *__real_realloc(void *block, std::size_t size);
void __real_free(void *block);
int __real_posix_memalign(void **block, std::size_t alignment, std::size_t size);

void *__wrap_malloc(std::size_t size) {
  return memlimit::CAllocationsCounted() ? memlimit::Malloc(size) : __real_malloc(size);
}

void *__wrap_calloc(std::size_t count, std::size_t size) {
  if (!memlimit::CAllocationsCounted()) return __real_calloc(count, size);
  if (size && count > static_cast<std::size_t>(-1) / size) return nullptr;
  void *block = memlimit::Malloc(count * size);
  if (block) std::memset(block, 0, count * size);
  return block;
}

void *__wrap_realloc(void *block, std::size_t size) {
  return memlimit::CAllocationsCounted() ? memlimit::Realloc(block, size) : __real_realloc(block, size);
}

void __wrap_free(void *block) {
  if (memlimit::CAllocationsCounted()) {
    memlimit::Free(block);
  } else {
    __real_free(block);
  }
}

int __wrap_posix_memalign(void **block, std::size_t alignment, std::size_t size) {
  if (!memlimit::CAllocationsCounted()) return __real_posix_memalign(block, alignment, size);
  void *taken = memlimit::MallocAligned(size, alignment);
  if (!taken) return ENOMEM;
  *block = taken;
  return 0;
}

} // extern "C"
