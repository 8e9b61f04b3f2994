// Memory that runs out, made to order for the tests of the programs that link MemoryLimit.cpp
// (tests/CMakeLists.txt names them). Their operator new and delete (MemoryLimit.cpp) count,
// while a limit is armed, the allocations made and the bytes that come and go. From the
// allocation numbered `at` on (0 the first after arming) the address space counts as full: an
// allocation fails (bad_alloc, or null for the nothrow forms) whenever it would hold more bytes
// than were held when allocation `at` came, so that what is given back makes room again, as
// under a real limit. Allocations are counted in the order they come: arm a limit only around
// work that runs on the calling thread alone (OneThread below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Parallel.h"

namespace memlimit {

// The allocations from `at` on are limited; UINT64_MAX only counts them.
void Arm(uint64_t at);
// Allocation `at` alone fails: memory short for a moment (another thread's, given back), there
// again for the allocations after it.
void ArmOnce(uint64_t at);
// No limit, nothing counted.
void Disarm();
// The allocations made since Arm (those that failed too).
uint64_t Allocations();
// Whether an allocation failed since Arm.
bool Failed();

// The limit for a C library whose allocation functions can be replaced (libxml2's,
// MemoryLimitXml.cpp), counted in one sequence with operator new: malloc, realloc (one
// allocation; null leaves the block as it was), free and strdup under the limit.
void *Malloc(std::size_t size);
void *Realloc(void *block, std::size_t size);
void Free(void *block);
char *Strdup(const char *text);
// How many allocations there were since Arm when a block last went back through Free (0 for
// none): in a design's conversion, those up to the end of its reading, where the parser goes.
uint64_t AllocationsByLastFree();

// While one lives, the C allocation functions that the library's own code calls (malloc, calloc,
// realloc, free and posix_memalign: a TIN's growing arrays, the mesh generator's blocks) count and
// fail in the same sequence as operator new, in the programs linked with MemoryLimitC.cpp and
// those calls wrapped (tests/CMakeLists.txt names them); elsewhere it changes nothing. (Their
// frees count as Free's.)
class CAllocations {
public:
  CAllocations();
  ~CAllocations();
  CAllocations(const CAllocations &) = delete;
  CAllocations &operator=(const CAllocations &) = delete;
};
// For MemoryLimitC.cpp: whether a CAllocations lives, and posix_memalign under the limit (the
// block, or null).
bool CAllocationsCounted();
void *MallocAligned(std::size_t size, std::size_t alignment);

// Arms a limit for its lifetime (with kOnce, allocation `at` alone fails).
class Scope {
public:
  static constexpr bool kOnce = true;
  explicit Scope(uint64_t at, bool once = false) { once ? ArmOnce(at) : Arm(at); }
  ~Scope() { Disarm(); }
  Scope(const Scope &) = delete;
  Scope &operator=(const Scope &) = delete;
};

// The allocations `work` makes, run once and counted.
template <class Work> uint64_t CountAllocations(Work &&work) {
  Scope count(UINT64_MAX);
  work();
  return Allocations();
}

// Runs `work` with the allocations from `at` on limited; whether one of them failed.
template <class Work> bool FailingFrom(uint64_t at, Work &&work) {
  Scope limit(at);
  work();
  return Failed();
}

// Runs `work` with allocation `at` alone failing (ArmOnce); whether it came.
template <class Work> bool FailingOnly(uint64_t at, Work &&work) {
  Scope limit(at, Scope::kOnce);
  work();
  return Failed();
}

// The calling thread alone does the work of ParallelChunks for its lifetime, so that the
// allocations come in one order.
class OneThread {
public:
  OneThread() { platform::SetWorkerThreadLimit(1); }
  ~OneThread() { platform::SetWorkerThreadLimit(0); }
  OneThread(const OneThread &) = delete;
  OneThread &operator=(const OneThread &) = delete;
};

} // namespace memlimit
