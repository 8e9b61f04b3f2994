// Where a road keeps its templates' elements: a pool of the road's own, so that a corridor's tens
// of thousands of templates take their elements from a few blocks on large pages instead of a
// heap block each (the heap grows in small pages, each a page fault of microseconds in a
// virtual machine). Templates elsewhere (copies, interpolations) keep their elements on the heap.
//
// The pool hands out blocks from chunks it takes one after the other (from 64 KiB, doubling to
// 2 MiB, from which on a chunk lies on large pages; a reserved chunk may be larger), and takes a
// block given back for the next request of its size. Its chunks go with the pool. It has no
// lock: the road's lock guards it. A request of more than 64 KiB goes to the heap. Giving a block
// back takes no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

class TemplateElementPool {
public:
  TemplateElementPool() = default;
  TemplateElementPool(const TemplateElementPool &) = delete;
  TemplateElementPool &operator=(const TemplateElementPool &) = delete;
  ~TemplateElementPool();

  void *Allocate(size_t bytes);
  void Free(void *block, size_t bytes);
  // Room for blocks of `bytes` in all, taken at once (on large pages from 2 MiB).
  void Reserve(size_t bytes);

private:
  static constexpr size_t kLargestBlock = size_t{64} << 10;
  static constexpr size_t kFirstChunk = size_t{64} << 10;
  static constexpr size_t kLargestChunk = size_t{2} << 20;
  static constexpr size_t kGrain = 16; // blocks are multiples of it, and aligned to it
  struct FreeList {
    size_t size;
    void *first; // linked through the blocks' first bytes
  };
  void NewChunk(size_t atLeast);

  std::vector<void *> m_chunks;
  size_t m_nextChunk = kFirstChunk;
  char *m_at = nullptr, *m_end = nullptr; // the room of the last chunk not yet handed out
  // The blocks given back, by size, in the order the sizes first came back (giving back takes
  // no memory: a block of a size beyond these stays unused until the pool goes).
  static constexpr size_t kSizes = 32;
  FreeList m_free[kSizes] = {};
  size_t m_sizes = 0;
};

// The allocator of a template's elements: the heap, or a road's pool. A copy of a template takes
// the heap; a template moved or swapped takes its elements' place with them.
template <class T> class TemplateElementAllocator {
public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  TemplateElementAllocator() = default;
  explicit TemplateElementAllocator(TemplateElementPool *pool) : m_pool(pool) {}
  template <class U> TemplateElementAllocator(const TemplateElementAllocator<U> &other) : m_pool(other.Pool()) {}

  T *allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T *>(m_pool ? m_pool->Allocate(n * sizeof(T)) : ::operator new(n * sizeof(T)));
  }
  void deallocate(T *block, size_t n) {
    if (m_pool) m_pool->Free(block, n * sizeof(T));
    else ::operator delete(block);
  }
  TemplateElementAllocator select_on_container_copy_construction() const { return TemplateElementAllocator(); }
  TemplateElementPool *Pool() const { return m_pool; }
  template <class U> bool operator==(const TemplateElementAllocator<U> &other) const { return m_pool == other.Pool(); }

private:
  TemplateElementPool *m_pool = nullptr;
};
