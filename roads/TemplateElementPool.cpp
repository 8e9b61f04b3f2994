/*
 * Serves small requests from returned blocks of the same rounded size, and otherwise by advancing
 * m_at through the newest chunk. Allocate and Free apply the same size limit and rounding, so a
 * caller must give Free the byte count it asked Allocate for. Returned blocks carry their own list
 * links, and their memory stays with the pool until the destructor releases the chunks.
 */
#include "roads/TemplateElementPool.h"

#include <algorithm>
#include <cstdlib>

#include "platform/LargeBlocks.h"

TemplateElementPool::~TemplateElementPool() {
  for (void *chunk : m_chunks) std::free(chunk);
}

void TemplateElementPool::NewChunk(size_t atLeast) {
  const size_t size = std::max(m_nextChunk, atLeast);
  // Room for the new chunk in the list first (growing by a factor): nothing is lost should that fail.
  if (m_chunks.size() == m_chunks.capacity()) m_chunks.reserve(std::max<size_t>(8, 2 * m_chunks.capacity()));
  void *chunk = platform::AllocateLargeBlock(size);
  if (!chunk) throw std::bad_alloc();
  m_chunks.push_back(chunk);
  m_at = static_cast<char *>(chunk);
  m_end = m_at + size;
  m_nextChunk = std::min(2 * m_nextChunk, kLargestChunk);
}

void *TemplateElementPool::Allocate(size_t bytes) {
  if (bytes > kLargestBlock) return ::operator new(bytes);
  // Rounds up to a multiple of 16: 17 becomes 32, and 0 becomes 16. Even the smallest block can
  // therefore hold the link that Free writes into it.
  bytes = std::max(kGrain, (bytes + kGrain - 1) & ~(kGrain - 1));
  for (size_t i = 0; i < m_sizes; ++i) {
    FreeList &list = m_free[i];
    if (list.size == bytes && list.first) {
      void *block = list.first;
      list.first = *static_cast<void **>(block);
      return block;
    }
  }
  // Before the first chunk both pointers are null, so the room is 0 and a chunk is taken.
  if (static_cast<size_t>(m_end - m_at) < bytes) NewChunk(bytes);
  void *block = m_at;
  m_at += bytes;
  return block;
}

void TemplateElementPool::Free(void *block, size_t bytes) {
  if (!block) return;
  if (bytes > kLargestBlock) {
    ::operator delete(block);
    return;
  }
  bytes = std::max(kGrain, (bytes + kGrain - 1) & ~(kGrain - 1));
  FreeList *list = std::find_if(m_free, m_free + m_sizes, [bytes](const FreeList &l) { return l.size == bytes; });
  if (list == m_free + m_sizes) {
    if (m_sizes == kSizes) return; // the block stays unused until the pool goes
    *list = FreeList{bytes, nullptr};
    ++m_sizes;
  }
  *static_cast<void **>(block) = list->first;
  list->first = block;
}

void TemplateElementPool::Reserve(size_t bytes) {
  if (static_cast<size_t>(m_end - m_at) >= bytes) return;
  NewChunk(bytes);
}
