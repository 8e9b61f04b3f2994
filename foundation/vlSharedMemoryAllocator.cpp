/*
 * Manages address space in two stages, reserved first and committed later, over mmap, mprotect and
 * madvise. A reservation is recorded in a table under its start address, and later commits,
 * decommits and releases are checked against that table, so the reserve has to come first. Ranges
 * are walked in pieces cut by CommitPiece and widened to whole pages. The views of
 * vlMMapFileAllocator have a table of their own, and one mutex guards both.
 */
#include "foundation/vlSharedMemoryAllocator.h"

#include <cerrno>
#include <iterator>
#include <map>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

#include "foundation/vlAllocator.h"

namespace vrx_lib {

namespace {

constexpr uintptr_t kSection = 0x2000000; // 32 MB

uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// The reservations made by vlSharedMemoryAllocator (start -> length) and the views made by
// vlMMapFileAllocator (start -> length and handle). The platform keeps these for itself;
// here they tell a release how much to unmap and keep a commit inside its reservation.
struct View {
  size_t length;
  uint32_t handle;
};

std::mutex &TableMutex() {
  static std::mutex m;
  return m;
}
std::map<uintptr_t, size_t> &Reservations() {
  static std::map<uintptr_t, size_t> r;
  return r;
}
std::map<uintptr_t, View> &Views() {
  static std::map<uintptr_t, View> v;
  return v;
}

// True when [start, end) lies within one reservation (the table's lock is held).
bool Reserved(uintptr_t start, uintptr_t end) {
  // upper_bound gives the first reservation that starts above start, so the one before it is the
  // only candidate. With 0x4000 bytes reserved at 0x10000, a range from 0x12000 may end at 0x14000
  // but not beyond.
  auto &table = Reservations();
  auto it = table.upper_bound(start);
  if (it == table.begin()) return false;
  --it;
  return it->first <= start && end <= it->first + it->second;
}

// Commits or decommits [address, address + size) in pieces; the address of the first
// piece (page-aligned), or 0 on failure after a debugger report.
uintptr_t ChangePieces(uintptr_t address, uint32_t size, bool commit) {
  const uintptr_t page = PageSize();
  uintptr_t first = 0;
  uint32_t remaining = size;
  while (remaining > 0) {
    uint32_t piece = vlSharedMemoryAllocator::CommitPiece(address, remaining);
    // Rounding outward takes whole pages, so a decommit also drops neighbouring bytes on the first
    // and last page. It cannot leave the reservation, whose ends lie on page boundaries.
    uintptr_t start = address & ~(page - 1);
    uintptr_t end = (address + piece + page - 1) & ~(page - 1);
    int rc;
    if (commit) {
      rc = mprotect(reinterpret_cast<void *>(start), end - start, PROT_READ | PROT_WRITE);
    } else {
      // MADV_DONTNEED discards the contents, so pages committed again read as zero; PROT_NONE then
      // makes any access fault.
      rc = madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
      if (rc == 0) rc = mprotect(reinterpret_cast<void *>(start), end - start, PROT_NONE);
    }
    if (rc != 0) {
      vlReportSystemError(errno);
      return 0;
    }
    if (!first) first = start;
    address += piece;
    remaining -= piece;
  }
  return first;
}

} // namespace

uint32_t vlSharedMemoryAllocator::CommitPiece(uintptr_t address, uint32_t remaining) {
  uintptr_t r = address % kSection;
  // With 0x3000 bytes left at 0x1FFF000 the sum is 0x2002000, so the piece is the 0x1000 bytes up
  // to the boundary; the next call, at 0x2000000, returns the remaining 0x2000.
  if (r + remaining < kSection) return remaining;
  uintptr_t piece = kSection - r;
  if (piece == kSection) piece = kSection - 1;
  return static_cast<uint32_t>(piece);
}

void *vlSharedMemoryAllocator::Alloc(void *address, uint32_t size, uint32_t op, uint32_t *) {
  const uintptr_t page = PageSize();
  if (op == vlMemReserve) {
    if (size == 0) {
      vlReportSystemError(EINVAL);
      return nullptr;
    }
    uintptr_t wanted = reinterpret_cast<uintptr_t>(address);
    uintptr_t start = wanted & ~(page - 1);
    // The end is rounded up from the unaligned address: with 4 KB pages, 0x1000 bytes at 0x10800
    // touch two pages, so start is 0x10000 and length 0x2000.
    size_t length = ((wanted + size + page - 1) & ~(page - 1)) - start;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (address) flags |= MAP_FIXED_NOREPLACE;
    void *p = mmap(reinterpret_cast<void *>(start), length, PROT_NONE, flags, -1, 0);
    if (p == MAP_FAILED) {
      vlReportSystemError(errno);
      return nullptr;
    }
    if (address && reinterpret_cast<uintptr_t>(p) != start) {
      // A kernel that takes the address only as a hint placed it elsewhere.
      munmap(p, length);
      vlReportSystemError(EEXIST);
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(TableMutex());
    Reservations()[reinterpret_cast<uintptr_t>(p)] = length;
    return p;
  }
  if (op == vlMemCommit) {
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    // Held until the pages are changed, so that no release can unmap the reservation between the
    // check and mprotect.
    std::lock_guard<std::mutex> lock(TableMutex());
    if (!address || size == 0 || !Reserved(start, start + size)) {
      vlReportSystemError(EINVAL);
      return nullptr;
    }
    return reinterpret_cast<void *>(ChangePieces(start, size, true));
  }
  return nullptr;
}

int vlSharedMemoryAllocator::Free(void *address, uint32_t size, uint32_t op, uint32_t) {
  uintptr_t start = reinterpret_cast<uintptr_t>(address);
  if (op == vlMemDecommit) {
    std::lock_guard<std::mutex> lock(TableMutex());
    if (!address || !Reserved(start, start + size)) {
      vlReportSystemError(EINVAL);
      return 0;
    }
    // ChangePieces returns 0 for an empty range, which would read as a failure here.
    if (size == 0) return 1;
    return ChangePieces(start, size, false) != 0 ? 1 : 0;
  }
  if (op == vlMemRelease) {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto it = Reservations().find(start);
    if (it == Reservations().end()) {
      vlReportSystemError(EINVAL);
      return 0;
    }
    // The unmapping and the erase share one lock: the system may give the address to another
    // thread at once, but that thread's entry waits until the old one is gone.
    if (munmap(address, it->second) != 0) {
      vlReportSystemError(errno);
      return 0;
    }
    Reservations().erase(it);
    return 1;
  }
  return 0;
}

void *vlMMapFileAllocator::Alloc(void *address, uint32_t size, uint32_t op, uint32_t *handle) {
  if (op == vlMemReserve) {
    static uint32_t lastHandle = 0;
    void *p = size ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0) : MAP_FAILED;
    if (p == MAP_FAILED) {
      if (handle) *handle = 0;
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(TableMutex());
    // 0 is what a failed reserve stores, so the counter skips it when it wraps.
    if (++lastHandle == 0) ++lastHandle;
    Views()[reinterpret_cast<uintptr_t>(p)] = View{size, lastHandle};
    if (handle) *handle = lastHandle;
    return p;
  }
  if (op == vlMemCommit) return address;
  return nullptr;
}

int vlMMapFileAllocator::Free(void *address, uint32_t, uint32_t op, uint32_t handle) {
  if (op == vlMemDecommit) return 1;
  if (op == vlMemRelease) {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto it = Views().find(reinterpret_cast<uintptr_t>(address));
    // An address can be mapped again after a release; the handle keeps an old owner from removing
    // the new view.
    if (it == Views().end() || it->second.handle != handle) {
      vlReportSystemError(EINVAL);
      return 0;
    }
    if (munmap(address, it->second.length) != 0) {
      vlReportSystemError(errno);
      return 0;
    }
    Views().erase(it);
    return 1;
  }
  return 0;
}

} // namespace vrx_lib
