#include "foundation/vlAllocator.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/TextCodec.h"

namespace vrx_lib {

void vlReportSystemError(int errorNumber) {
  char buffer[256];
  // The GNU form returns the text, which may or may not be in the buffer.
  const char *text = strerror_r(errorNumber, buffer, sizeof buffer);
  // The line takes memory, which is what the allocators report running out of: a line that
  // cannot be made is not written (the allocators are called where nothing may be thrown).
  try {
    std::u16string line = u"ERROR:";
    line += platform::Utf8ToUtf16(text ? text : "");
    line += u"\n";
    platform::OutputDebugStringW(line.c_str());
  } catch (const std::bad_alloc &) {
  }
}

// ---------------------------------------------------------------------------------------
// vlHeapAllocator

void *vlHeapAllocator::Alloc(uint32_t size) { return malloc(size); }

void vlHeapAllocator::Free(void *p) { free(p); }

// ---------------------------------------------------------------------------------------
// vlWinHeapAllocator

// The heap keeps every live block with its size, so that it can tell its own blocks from
// others, bound the bytes it holds, and release everything when it is destroyed.
struct vlWinHeapAllocator::Heap {
  std::mutex mutex;
  std::unordered_map<void *, uint32_t> blocks;
  size_t bytes = 0;
  uint32_t maximum = 0;

  bool Fits(size_t more) const { return maximum == 0 || bytes + more <= maximum; }
};

vlWinHeapAllocator::vlWinHeapAllocator(uint32_t maximumSize) : m_heap(new (std::nothrow) Heap) {
  if (m_heap)
    m_heap->maximum = maximumSize;
  else
    vlReportSystemError(ENOMEM);
}

vlWinHeapAllocator::~vlWinHeapAllocator() {
  if (!m_heap) return;
  for (auto &entry : m_heap->blocks) free(entry.first);
  delete m_heap;
}

void *vlWinHeapAllocator::Alloc(uint32_t size) {
  if (!m_heap) {
    vlReportSystemError(EINVAL);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_heap->mutex);
  void *p = m_heap->Fits(size) ? malloc(size ? size : 1) : nullptr;
  if (p) {
    try {
      m_heap->blocks.emplace(p, size);
    } catch (...) {
      free(p);
      p = nullptr;
    }
  }
  if (!p) {
    vlReportSystemError(ENOMEM);
    return nullptr;
  }
  m_heap->bytes += size;
  return p;
}

void *vlWinHeapAllocator::ReAlloc(void *p, uint32_t size) {
  if (!p) return Alloc(size);
  if (!m_heap) return nullptr;
  std::lock_guard<std::mutex> lock(m_heap->mutex);
  auto it = m_heap->blocks.find(p);
  if (it == m_heap->blocks.end()) return nullptr;
  uint32_t old = it->second;
  if (size > old && !m_heap->Fits(size - old)) return nullptr;
  void *q = realloc(p, size ? size : 1);
  if (!q) return nullptr;
  if (q != p) {
    m_heap->blocks.erase(it);
    try {
      m_heap->blocks.emplace(q, size);
    } catch (...) {
      // The block has moved and cannot be recorded: give it up rather than lose track.
      free(q);
      m_heap->bytes -= old;
      return nullptr;
    }
  } else {
    it->second = size;
  }
  m_heap->bytes = m_heap->bytes - old + size;
  return q;
}

void vlWinHeapAllocator::Free(void *p) {
  if (!p) return;
  if (!m_heap) {
    vlReportSystemError(EINVAL);
    return;
  }
  std::lock_guard<std::mutex> lock(m_heap->mutex);
  auto it = m_heap->blocks.find(p);
  if (it == m_heap->blocks.end()) {
    // Not a block of this heap: reported and left alone.
    vlReportSystemError(EINVAL);
    return;
  }
  m_heap->bytes -= it->second;
  m_heap->blocks.erase(it);
  free(p);
}

bool vlWinHeapAllocator::Compact() {
  if (!m_heap) {
    vlReportSystemError(EINVAL);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_heap->mutex);
  malloc_trim(0);
  return true;
}

HANDLE vlWinHeapAllocator::Handle() const { return m_heap; }

size_t vlWinHeapAllocator::BytesInUse() const {
  if (!m_heap) return 0;
  std::lock_guard<std::mutex> lock(m_heap->mutex);
  return m_heap->bytes;
}

// ---------------------------------------------------------------------------------------
// vlVmAllocator

vlVmAllocator::vlVmAllocator(uint32_t chunkBytes, uint32_t blockBytes)
    : m_chunkBytes(chunkBytes), m_blockBytes(blockBytes), m_bookkeeping(new (std::nothrow) vlHeapAllocator) {}

vlVmAllocator::~vlVmAllocator() {
  if (m_bookkeeping) {
    for (ChunkRecord *list : {m_empty, m_partial, m_full}) {
      while (list) {
        ChunkRecord *chunk = list;
        list = chunk->next;
        for (BlockRecord *blocks : {chunk->used, chunk->free}) {
          while (blocks) {
            BlockRecord *block = blocks;
            blocks = block->next;
            m_bookkeeping->Free(block);
          }
        }
        DestroyMemoryMappedFile(chunk->file);
        m_bookkeeping->Free(chunk);
      }
    }
  }
  m_empty = m_partial = m_full = nullptr;
  delete m_bookkeeping;
}

void vlVmAllocator::Unlink(ChunkRecord *&list, ChunkRecord *chunk) {
  for (ChunkRecord **link = &list; *link; link = &(*link)->next) {
    if (*link == chunk) {
      *link = chunk->next;
      chunk->next = nullptr;
      return;
    }
  }
}

void *vlVmAllocator::Alloc(uint32_t size) {
  if (!m_bookkeeping || size != m_blockBytes) return nullptr;
  if (m_blockBytes == 0 || m_blockBytes > m_chunkBytes) return nullptr;

  ChunkRecord *chunk = m_partial;
  if (!chunk) {
    chunk = m_empty;
    if (chunk) {
      m_empty = chunk->next;
    } else {
      chunk = static_cast<ChunkRecord *>(m_bookkeeping->Alloc(sizeof(ChunkRecord)));
      if (!chunk) return nullptr;
      *chunk = ChunkRecord{nullptr, nullptr, nullptr, 0, nullptr};
      chunk->file = CreateMemoryMappedFile();
      if (!chunk->file) {
        m_bookkeeping->Free(chunk);
        return nullptr;
      }
    }
    chunk->next = m_partial;
    m_partial = chunk;
  }

  BlockRecord *block = chunk->free;
  if (block) {
    chunk->free = block->next;
  } else {
    block = static_cast<BlockRecord *>(m_bookkeeping->Alloc(sizeof(BlockRecord)));
    if (!block) return nullptr;
    block->offset = chunk->highWater;
    chunk->highWater += m_blockBytes;
  }
  block->next = chunk->used;
  chunk->used = block;

  // Full when no freed block is left and no further block can be carved.
  if (!chunk->free && static_cast<uint64_t>(chunk->highWater) + m_blockBytes > m_chunkBytes) {
    m_partial = chunk->next;
    chunk->next = m_full;
    m_full = chunk;
  }
  return static_cast<uint8_t *>(chunk->file->view) + block->offset;
}

void vlVmAllocator::Free(void *p) {
  if (!m_bookkeeping || !p) return;
  auto address = reinterpret_cast<uintptr_t>(p);
  auto contains = [&](ChunkRecord *c) {
    auto view = reinterpret_cast<uintptr_t>(c->file->view);
    return view <= address && address < view + m_chunkBytes;
  };
  bool inFull = false;
  ChunkRecord *chunk = m_partial;
  while (chunk && !contains(chunk)) chunk = chunk->next;
  if (!chunk) {
    chunk = m_full;
    while (chunk && !contains(chunk)) chunk = chunk->next;
    inFull = chunk != nullptr;
  }
  if (!chunk) return;

  auto view = static_cast<uint8_t *>(chunk->file->view);
  BlockRecord **link = &chunk->used;
  while (*link && view + (*link)->offset != p) link = &(*link)->next;
  BlockRecord *block = *link;
  if (!block) return;
  *link = block->next;
  block->next = chunk->free;
  chunk->free = block;

  if (inFull) {
    Unlink(m_full, chunk);
    chunk->next = m_partial;
    m_partial = chunk;
  } else if (!chunk->used) {
    Unlink(m_partial, chunk);
    chunk->next = m_empty;
    m_empty = chunk;
  }
}

vlVmAllocator::MemoryMappedFile *vlVmAllocator::CreateMemoryMappedFile() {
  auto *file = static_cast<MemoryMappedFile *>(m_bookkeeping->Alloc(sizeof(MemoryMappedFile)));
  if (!file) return nullptr;
  file->file = -1;
  file->view = nullptr;

  std::string name = platform::NativePath(platform::GetTempPath()) + "vmaXXXXXX";
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    m_bookkeeping->Free(file);
    return nullptr;
  }
  // The file has no name from here on: it disappears with its last user, whatever happens
  // to the process.
  unlink(name.c_str());
  file->file = fd;
  // The file's space is claimed before it is mapped, so that a full disk gives a failed
  // allocation rather than a fault on first touch.
  void *view = MAP_FAILED;
  if (posix_fallocate(fd, 0, m_chunkBytes) == 0)
    view = mmap(nullptr, m_chunkBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping keeps the file alive; the descriptor is not needed any more.
  close(fd);
  file->file = -1;
  if (view == MAP_FAILED) {
    m_bookkeeping->Free(file);
    return nullptr;
  }
  file->view = view;
  return file;
}

void vlVmAllocator::DestroyMemoryMappedFile(MemoryMappedFile *file) {
  if (!file) return;
  if (file->view) munmap(file->view, m_chunkBytes);
  if (file->file >= 0) close(file->file);
  m_bookkeeping->Free(file);
}

} // namespace vrx_lib
