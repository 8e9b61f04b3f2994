// A reference-counted handle to an allocator, shared by every buffer built or copied from
// it. The last handle to go deletes the allocator.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/vlAllocator.h"

namespace vrx_lib {

class vlAllocatorPtr {
public:
  // An empty handle.
  vlAllocatorPtr() = default;
  // Takes ownership of the allocator; the count starts at 1.
  explicit vlAllocatorPtr(vlAllocator *allocator) : m_allocator(allocator) {
    if (!m_allocator) return;
    m_count = new (std::nothrow) std::atomic<uint32_t>(1);
    if (!m_count) {
      // Without a count the allocator cannot be shared: it goes at once.
      delete m_allocator;
      m_allocator = nullptr;
    }
  }
  vlAllocatorPtr(const vlAllocatorPtr &other) : m_allocator(other.m_allocator), m_count(other.m_count) {
    if (m_count) m_count->fetch_add(1, std::memory_order_relaxed);
  }
  vlAllocatorPtr &operator=(const vlAllocatorPtr &other) {
    vlAllocatorPtr copy(other);
    Swap(copy);
    return *this;
  }
  ~vlAllocatorPtr() { Release(); }

  void Swap(vlAllocatorPtr &other) noexcept {
    std::swap(m_allocator, other.m_allocator);
    std::swap(m_count, other.m_count);
  }

  bool IsEmpty() const { return m_allocator == nullptr; }
  vlAllocator *Get() const { return m_allocator; }
  vlAllocator *operator->() const { return m_allocator; }
  // Number of handles sharing the allocator (0 for an empty handle).
  uint32_t UseCount() const { return m_count ? m_count->load(std::memory_order_relaxed) : 0; }

private:
  void Release() {
    if (m_count && m_count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete m_count;
      delete m_allocator;
    }
    m_count = nullptr;
    m_allocator = nullptr;
  }

  vlAllocator *m_allocator = nullptr;
  std::atomic<uint32_t> *m_count = nullptr;
};

} // namespace vrx_lib
