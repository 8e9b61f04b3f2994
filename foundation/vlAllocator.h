// The allocator family of the memory library: one abstract interface and three kinds of
// allocator behind it (the run-time heap, a private heap, and fixed-size blocks kept in
// memory-mapped temporary files).
//
// Allocators own the memory they hand out and are not copyable: a copy would share a heap
// or a chunk list with its source and release it twice.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace vrx_lib {

// Writes "ERROR:", the system's text for the error number and a line feed to the debugger
// output. The allocators report their failures this way; nothing is thrown.
void vlReportSystemError(int errorNumber);

class vlAllocator {
public:
  vlAllocator() = default;
  vlAllocator(const vlAllocator &) = delete;
  vlAllocator &operator=(const vlAllocator &) = delete;
  virtual ~vlAllocator() = default;

  // A block of `size` bytes, or null on failure.
  virtual void *Alloc(uint32_t size) = 0;
  virtual void Free(void *p) = 0;
};

// The run-time library's heap.
class vlHeapAllocator : public vlAllocator {
public:
  vlHeapAllocator() = default;
  ~vlHeapAllocator() override = default;
  void *Alloc(uint32_t size) override;
  void Free(void *p) override;
};

// A private heap: every block it hands out is released when the heap is destroyed, so a
// user can drop a whole family of objects in one step. Calls are serialised internally, so
// one heap may be used from any thread. A non-zero maximum size bounds the bytes held at
// once; 0 makes the heap growable.
class vlWinHeapAllocator : public vlAllocator {
public:
  explicit vlWinHeapAllocator(uint32_t maximumSize);
  ~vlWinHeapAllocator() override;

  void *Alloc(uint32_t size) override;
  void Free(void *p) override;
  // Resizes a block in place or by moving it; null (and the old block still valid) on
  // failure. A null pointer allocates.
  virtual void *ReAlloc(void *p, uint32_t size);

  // Returns unused memory of the heap to the system; false (after a debugger report) when
  // the heap does not exist.
  bool Compact();
  // The heap's handle; null when the heap could not be created.
  HANDLE Handle() const;

  // Bytes in the live blocks of the heap (diagnostics and tests).
  size_t BytesInUse() const;

private:
  struct Heap;
  Heap *m_heap;
};

// Fixed-size blocks kept in chunks, each chunk a temporary file mapped whole, so that many
// equal blocks do not load the process heap. Only the small bookkeeping records come from
// the run-time heap. Free blocks and empty chunks are reused before anything new is made;
// the allocator gives its chunks back only when it is destroyed. One instance is used by
// one thread at a time.
class vlVmAllocator : public vlAllocator {
public:
  // The block size must be non-zero and not larger than the chunk size; otherwise every
  // Alloc fails.
  vlVmAllocator(uint32_t chunkBytes, uint32_t blockBytes);
  ~vlVmAllocator() override;

  // A block when `size` is the block size, else null.
  void *Alloc(uint32_t size) override;
  // Returns a block; a pointer that is not the start of a block in use is ignored.
  void Free(void *p) override;

  // One chunk's mapping of its (already unlinked) temporary file.
  struct MemoryMappedFile {
    int file;   // descriptor of the file while it is being set up, -1 once it is mapped
    void *view; // the whole chunk
  };

private:
  struct BlockRecord {
    BlockRecord *next;
    uint32_t offset;
  };
  struct ChunkRecord {
    ChunkRecord *next;
    BlockRecord *used;
    BlockRecord *free;
    uint32_t highWater;
    MemoryMappedFile *file;
  };

  MemoryMappedFile *CreateMemoryMappedFile();
  void DestroyMemoryMappedFile(MemoryMappedFile *file);
  static void Unlink(ChunkRecord *&list, ChunkRecord *chunk);

  ChunkRecord *m_empty = nullptr;
  ChunkRecord *m_partial = nullptr;
  ChunkRecord *m_full = nullptr;
  uint32_t m_chunkBytes;
  uint32_t m_blockBytes;
  vlHeapAllocator *m_bookkeeping;
};

} // namespace vrx_lib
