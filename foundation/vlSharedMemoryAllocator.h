// Callbacks of one form for a client that reserves address space first and commits it
// later. The operation codes are those of the platform's virtual-memory calls.
#pragma once

#include <cstdint>

namespace vrx_lib {

constexpr uint32_t vlMemCommit = 0x1000;
constexpr uint32_t vlMemReserve = 0x2000;
constexpr uint32_t vlMemDecommit = 0x4000;
constexpr uint32_t vlMemRelease = 0x8000;

// Address space of the process: reserved with no access, committed read/write in pieces
// that never cross a 32 MB boundary.
class vlSharedMemoryAllocator {
public:
  vlSharedMemoryAllocator() = delete;

  // vlMemReserve: reserves `size` bytes at `address` (anywhere when null) with no access and
  // returns the start of the reservation. vlMemCommit: commits [address, address + size),
  // which must lie within one reservation, and returns the address of the first piece.
  // Null on failure or for another operation. `handle` is not used.
  static void *Alloc(void *address, uint32_t size, uint32_t op, uint32_t *handle);
  // vlMemDecommit: decommits [address, address + size) in the same pieces. vlMemRelease:
  // releases the whole reservation that starts at `address` (`size` is not used).
  // Nonzero on success.
  static int Free(void *address, uint32_t size, uint32_t op, uint32_t handle);

  // The size of the next piece of a commit or decommit that has `remaining` bytes left at
  // `address`: the rest of the 32 MB section the address lies in, or all that remains when
  // it ends inside that section; a whole 32 MB section is taken as 0x1FFFFFF bytes.
  static uint32_t CommitPiece(uintptr_t address, uint32_t remaining);
};

// Shared memory not backed by any file: reserving maps it whole, committing is implicit.
class vlMMapFileAllocator {
public:
  vlMMapFileAllocator() = delete;

  // vlMemReserve: maps `size` bytes, stores the mapping's handle through `handle` and
  // returns the view (null when the mapping fails; `address` is not used).
  // vlMemCommit: returns `address` unchanged. Null for other operations.
  static void *Alloc(void *address, uint32_t size, uint32_t op, uint32_t *handle);
  // vlMemDecommit: 1 (nothing to decommit). vlMemRelease: removes the view at `address`
  // made with the mapping `handle`; nonzero on success. 0 for other operations.
  static int Free(void *address, uint32_t size, uint32_t op, uint32_t handle);
};

} // namespace vrx_lib
