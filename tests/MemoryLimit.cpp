// The program's operator new and delete, over malloc and free, with the limit of MemoryLimit.h.
// Every form is replaced (plain, array, nothrow, sized, aligned), so that memory always goes
// back through the form of allocator that gave it (as the address sanitizer checks). The C
// allocation functions of MemoryLimit.h count and fail in the same sequence.
#include "tests/MemoryLimit.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

// The C library's own allocation functions where a program wraps the calls to them
// (MemoryLimitC.cpp, linked with --wrap): the limit's blocks come from them, not through the
// wrappers. Elsewhere these names are not defined, and the functions are called by their own.
extern "C" {
void *__real_malloc(std::size_t size) __attribute__((weak));
void *__real_realloc(void *block, std::size_t size) __attribute__((weak));
void __real_free(void *block) __attribute__((weak));
int __real_posix_memalign(void **block, std::size_t alignment, std::size_t size) __attribute__((weak));
}

namespace memlimit {
namespace {

void *RawMalloc(std::size_t size) { return __real_malloc ? __real_malloc(size) : std::malloc(size); }
void *RawRealloc(void *block, std::size_t size) {
  return __real_realloc ? __real_realloc(block, size) : std::realloc(block, size);
}
void RawFree(void *block) { __real_free ? __real_free(block) : std::free(block); }
int RawPosixMemalign(void **block, std::size_t alignment, std::size_t size) {
  return __real_posix_memalign ? __real_posix_memalign(block, alignment, size) : posix_memalign(block, alignment, size);
}

std::atomic<int> g_cAllocations{0}; // CAllocations living

struct Limit {
  std::atomic<bool> armed{false};
  std::mutex lock;
  uint64_t at = UINT64_MAX;
  uint64_t allocations = 0;
  int64_t held = 0;    // bytes taken less bytes given back since Arm
  int64_t ceiling = 0; // the bytes held when allocation `at` came
  bool full = false;   // allocation `at` has come
  bool once = false;   // allocation `at` alone fails
  bool failed = false;
  uint64_t byLastFree = 0; // the allocations when a block last went back through Free
};

Limit &TheLimit() {
  static Limit limit; // (constant-initialised: usable before any other static)
  return limit;
}

// Counts an allocation that would hold `growth` bytes more (the lock held); whether the limit lets
// it be made.
bool Admit(Limit &l, int64_t growth) {
  const uint64_t n = l.allocations++;
  if (l.once && n == l.at) {
    l.failed = true;
    return false;
  }
  if (!l.once && n >= l.at && !l.full) {
    l.full = true;
    l.ceiling = l.held;
  }
  if (l.full && l.held + growth > l.ceiling) {
    l.failed = true;
    return false;
  }
  return true;
}

// The block for `size` bytes (aligned to `alignment` when it is not 0), or null.
void *Take(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  Limit &l = TheLimit();
  const auto allocate = [&]() -> void * {
    if (!alignment) return RawMalloc(size);
    void *p = nullptr;
    return RawPosixMemalign(&p, alignment, size) == 0 ? p : nullptr;
  };
  if (!l.armed.load(std::memory_order_acquire)) return allocate();
  std::lock_guard<std::mutex> hold(l.lock);
  if (!Admit(l, static_cast<int64_t>(size))) return nullptr;
  void *p = allocate();
  if (p) l.held += static_cast<int64_t>(malloc_usable_size(p));
  return p;
}

// The block resized to `size` bytes (as realloc, one allocation counted), or null with the block
// left as it was.
void *Resize(void *block, std::size_t size) {
  if (size == 0) size = 1;
  Limit &l = TheLimit();
  if (!l.armed.load(std::memory_order_acquire)) return RawRealloc(block, size);
  std::lock_guard<std::mutex> hold(l.lock);
  const int64_t before = block ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
  if (!Admit(l, static_cast<int64_t>(size) - before)) return nullptr;
  void *p = RawRealloc(block, size);
  if (p) l.held += static_cast<int64_t>(malloc_usable_size(p)) - before;
  return p;
}

void Give(void *p) noexcept {
  if (!p) return;
  Limit &l = TheLimit();
  if (l.armed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(l.lock);
    l.held -= static_cast<int64_t>(malloc_usable_size(p));
  }
  RawFree(p);
}

void *TakeOrThrow(std::size_t size, std::size_t alignment) {
  void *p = Take(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

} // namespace

namespace {

void Arm(uint64_t at, bool once) {
  Limit &l = TheLimit();
  std::lock_guard<std::mutex> hold(l.lock);
  l.at = at;
  l.once = once;
  l.allocations = 0;
  l.held = l.ceiling = 0;
  l.full = l.failed = false;
  l.byLastFree = 0;
  l.armed.store(true, std::memory_order_release);
}

} // namespace

void Arm(uint64_t at) { Arm(at, false); }
void ArmOnce(uint64_t at) { Arm(at, true); }

void Disarm() { TheLimit().armed.store(false, std::memory_order_release); }

uint64_t Allocations() {
  Limit &l = TheLimit();
  std::lock_guard<std::mutex> hold(l.lock);
  return l.allocations;
}

bool Failed() {
  Limit &l = TheLimit();
  std::lock_guard<std::mutex> hold(l.lock);
  return l.failed;
}

uint64_t AllocationsByLastFree() {
  Limit &l = TheLimit();
  std::lock_guard<std::mutex> hold(l.lock);
  return l.byLastFree;
}

CAllocations::CAllocations() { g_cAllocations.fetch_add(1); }
CAllocations::~CAllocations() { g_cAllocations.fetch_sub(1); }
bool CAllocationsCounted() { return g_cAllocations.load(std::memory_order_relaxed) > 0; }
void *MallocAligned(std::size_t size, std::size_t alignment) { return Take(size, alignment); }

void *Malloc(std::size_t size) { return Take(size, 0); }
void *Realloc(void *block, std::size_t size) { return Resize(block, size); }
void Free(void *block) {
  Limit &l = TheLimit();
  if (block && l.armed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(l.lock);
    l.byLastFree = l.allocations;
  }
  Give(block);
}
char *Strdup(const char *text) {
  const std::size_t size = std::strlen(text) + 1;
  auto *copy = static_cast<char *>(Take(size, 0));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

} // namespace memlimit

void *operator new(std::size_t size) { return memlimit::TakeOrThrow(size, 0); }
void *operator new[](std::size_t size) { return memlimit::TakeOrThrow(size, 0); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return memlimit::Take(size, 0); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return memlimit::Take(size, 0); }
void *operator new(std::size_t size, std::align_val_t a) { return memlimit::TakeOrThrow(size, static_cast<std::size_t>(a)); }
void *operator new[](std::size_t size, std::align_val_t a) { return memlimit::TakeOrThrow(size, static_cast<std::size_t>(a)); }
void *operator new(std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
  return memlimit::Take(size, static_cast<std::size_t>(a));
}
void *operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
  return memlimit::Take(size, static_cast<std::size_t>(a));
}

void operator delete(void *p) noexcept { memlimit::Give(p); }
void operator delete[](void *p) noexcept { memlimit::Give(p); }
void operator delete(void *p, std::size_t) noexcept { memlimit::Give(p); }
void operator delete[](void *p, std::size_t) noexcept { memlimit::Give(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { memlimit::Give(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { memlimit::Give(p); }
void operator delete(void *p, std::align_val_t) noexcept { memlimit::Give(p); }
void operator delete[](void *p, std::align_val_t) noexcept { memlimit::Give(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { memlimit::Give(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { memlimit::Give(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { memlimit::Give(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { memlimit::Give(p); }
