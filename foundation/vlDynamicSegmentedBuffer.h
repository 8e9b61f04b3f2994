// An append-only sequence of fixed-size items kept in equal segments taken from a shared
// allocator. An item is addressed by a 32-bit position: its segment in the high bits and
// its offset within the segment in the low bits. Appends never move existing items, so
// pointers and positions stay valid until Clear.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "foundation/vlAllocator.h"
#include "foundation/vlAllocatorPtr.h"

namespace vrx_lib {

template <typename T, int SegmentBits = 16, int OffsetBits = 16>
class vlDynamicSegmentedBuffer {
  static_assert(SegmentBits > 0 && OffsetBits > 0 && SegmentBits + OffsetBits == 32,
                "a position is a segment and an offset in 32 bits");
  // Copy moves items as bytes.
  static_assert(std::is_trivially_copyable_v<T>, "items are copied as bytes");

public:
  static constexpr uint32_t kMaxItemsPerSegment = 1u << OffsetBits;
  static constexpr uint32_t kMaxSegments = 1u << SegmentBits;
  static constexpr uint32_t kOffsetMask = kMaxItemsPerSegment - 1;

  static constexpr uint32_t SegmentOf(uint32_t position) { return (position & ~kOffsetMask) >> OffsetBits; }
  static constexpr uint32_t OffsetOf(uint32_t position) { return position & kOffsetMask; }
  static constexpr uint32_t MakePosition(uint32_t segment, uint32_t offset) {
    return (segment << OffsetBits) | (offset & kOffsetMask);
  }

  struct Segment {
    T *data;
    uint32_t count; // items used in the segment
  };

  class iterator {
  public:
    // The end iterator.
    iterator() = default;
    iterator(int32_t segment, int32_t offset, vlDynamicSegmentedBuffer *buffer)
        : m_segment(segment), m_offset(offset), m_buffer(buffer) {}
    // The iterator at a packed position.
    iterator(uint32_t position, vlDynamicSegmentedBuffer *buffer)
        : m_segment(static_cast<int32_t>(SegmentOf(position))), m_offset(static_cast<int32_t>(OffsetOf(position))),
          m_buffer(buffer) {}

    iterator &operator++() {
      if (m_segment < 0 || !m_buffer) return *this;
      ++m_offset;
      const auto &segments = m_buffer->m_segments;
      if (static_cast<uint32_t>(m_offset) >= segments[m_segment].count) {
        m_offset = 0;
        if (static_cast<size_t>(++m_segment) >= segments.size()) {
          m_segment = -1;
          m_offset = -1;
        }
      }
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    T &Item() const { return m_buffer->m_segments[m_segment].data[m_offset]; }
    T &operator*() const { return Item(); }
    T *operator->() const { return &Item(); }
    // Iterators are equal when they are at the same segment and offset (the buffer is not
    // compared).
    bool operator==(const iterator &other) const { return m_segment == other.m_segment && m_offset == other.m_offset; }
    uint32_t Position() const { return MakePosition(static_cast<uint32_t>(m_segment), static_cast<uint32_t>(m_offset)); }
    int32_t SegmentIndex() const { return m_segment; }
    int32_t OffsetInSegment() const { return m_offset; }

  private:
    int32_t m_segment = -1;
    int32_t m_offset = -1;
    vlDynamicSegmentedBuffer *m_buffer = nullptr;
  };

  // An empty buffer whose segments have `segmentBytes` bytes; they come from the given
  // allocator, or from a run-time heap allocator of its own when the handle is empty.
  vlDynamicSegmentedBuffer(uint32_t segmentBytes, vlAllocatorPtr allocator)
      : m_segmentBytes(segmentBytes), m_itemsPerSegment(ItemsFor(segmentBytes)), m_allocator(allocator) {
    if (m_allocator.IsEmpty()) m_allocator = vlAllocatorPtr(new (std::nothrow) vlHeapAllocator);
  }
  ~vlDynamicSegmentedBuffer() { Clear(); }
  vlDynamicSegmentedBuffer(const vlDynamicSegmentedBuffer &) = delete;
  vlDynamicSegmentedBuffer &operator=(const vlDynamicSegmentedBuffer &) = delete;

  // Appends n value-initialised items and returns the first, or null on failure. Contiguous
  // items all lie in one segment (at most a segment's worth); a contiguous append that does
  // not fit the room left in the last segment starts a new one and leaves that room empty.
  // Otherwise the items may run over several segments. The position of the first item is
  // stored through `position` when it is given. A failed non-contiguous append keeps the
  // items of the segments it completed.
  T *Append(uint32_t n, bool contiguous, uint32_t *position = nullptr) {
    if (m_allocator.IsEmpty() || n == 0 || m_itemsPerSegment == 0) return nullptr;
    if (contiguous) {
      if (n > m_itemsPerSegment || !EnsureRoom(n)) return nullptr;
      const uint32_t last = static_cast<uint32_t>(m_segments.size() - 1);
      Segment &s = m_segments[last];
      T *first = Construct(s, n);
      if (position) *position = MakePosition(last, s.count - n);
      return first;
    }
    uint32_t remaining = n;
    uint32_t startSegment = 0, startOffset = 0;
    bool started = false;
    while (remaining > 0) {
      if (!EnsureRoom(remaining)) return nullptr;
      const uint32_t last = static_cast<uint32_t>(m_segments.size() - 1);
      Segment &s = m_segments[last];
      if (!started) {
        startSegment = last;
        startOffset = s.count;
        started = true;
      }
      uint32_t len = m_itemsPerSegment - s.count;
      if (remaining < len) len = remaining;
      Construct(s, len);
      remaining -= len;
    }
    if (position) *position = MakePosition(startSegment, startOffset);
    return &m_segments[startSegment].data[startOffset];
  }
  // As Append; an iterator at the first new item, or the end iterator on failure.
  iterator AppendAt(uint32_t n, bool contiguous) {
    uint32_t position = 0;
    if (!Append(n, contiguous, &position)) return End();
    return iterator(position, this);
  }
  T *AppendOne() { return Append(1, true); }

  iterator Begin() { return m_total ? iterator(0, 0, this) : End(); }
  iterator End() { return iterator(); }

  // The item at a linear index: segment index / items per segment, offset index % items per
  // segment. This is the index-th item only while every segment before the last is full, as
  // when items are appended one at a time.
  T &operator[](uint32_t index) { return m_segments[index / m_itemsPerSegment].data[index % m_itemsPerSegment]; }
  // The item at a packed position.
  T &At(uint32_t position) { return m_segments[SegmentOf(position)].data[OffsetOf(position)]; }

  // Replaces the contents by a copy of the source, in segments taken from the given
  // allocator (which the buffer then shares) or, when that handle is empty, from the
  // buffer's own. False, with the buffer left empty, when memory runs out.
  bool Copy(const vlDynamicSegmentedBuffer &source, vlAllocatorPtr allocator) {
    if (&source == this) return true;
    Clear();
    if (!allocator.IsEmpty())
      m_allocator = allocator;
    else if (m_allocator.IsEmpty())
      m_allocator = vlAllocatorPtr(new (std::nothrow) vlHeapAllocator);
    if (m_allocator.IsEmpty()) return false;
    m_segmentBytes = source.m_segmentBytes;
    m_itemsPerSegment = source.m_itemsPerSegment;
    try {
      m_segments.reserve(source.m_segments.size());
    } catch (...) {
      return false;
    }
    for (const Segment &s : source.m_segments) {
      void *block = m_allocator->Alloc(m_segmentBytes);
      if (!block) {
        Clear();
        return false;
      }
      size_t bytes = static_cast<size_t>(s.count) * sizeof(T);
      if (bytes > m_segmentBytes) {
        m_allocator->Free(block);
        Clear();
        return false;
      }
      if (bytes) std::memcpy(block, s.data, bytes);
      m_segments.push_back(Segment{static_cast<T *>(block), s.count}); // room reserved above
      m_total += s.count;
    }
    return true;
  }

  // Empties the buffer and gives every segment back to the allocator.
  void Clear() {
    if (!m_allocator.IsEmpty()) {
      for (Segment &s : m_segments) {
        for (uint32_t i = 0; i < s.count; ++i) s.data[i].~T();
        m_allocator->Free(s.data);
      }
    }
    m_segments.clear();
    m_total = 0;
  }

  // Deletes the buffer *buffer points to, if any, and sets *buffer to null.
  static void DeleteBuffer(vlDynamicSegmentedBuffer **buffer) {
    if (!buffer) return;
    delete *buffer;
    *buffer = nullptr;
  }

  // Number of items.
  uint32_t GetCount() const { return m_total; }
  uint32_t SegmentCount() const { return static_cast<uint32_t>(m_segments.size()); }
  uint32_t ItemsPerSegment() const { return m_itemsPerSegment; }
  uint32_t SegmentBytes() const { return m_segmentBytes; }
  const Segment &GetSegment(uint32_t index) const { return m_segments[index]; }
  const vlAllocatorPtr &Allocator() const { return m_allocator; }

private:
  static uint32_t ItemsFor(uint32_t segmentBytes) {
    uint32_t n = segmentBytes / static_cast<uint32_t>(sizeof(T));
    return n > kMaxItemsPerSegment ? kMaxItemsPerSegment : n;
  }

  // Makes sure the last segment has room for n more items, starting a new segment when it
  // does not.
  bool EnsureRoom(uint32_t n) {
    if (m_total > 0 && !m_segments.empty() && m_segments.back().count + n <= m_itemsPerSegment) return true;
    if (m_segments.size() >= kMaxSegments) return false;
    void *block = m_allocator->Alloc(m_segmentBytes);
    if (!block) return false;
    try {
      m_segments.push_back(Segment{static_cast<T *>(block), 0});
    } catch (...) {
      m_allocator->Free(block);
      return false;
    }
    return true;
  }

  // Constructs n items at the end of the segment.
  T *Construct(Segment &s, uint32_t n) {
    T *first = s.data + s.count;
    for (uint32_t i = 0; i < n; ++i) new (first + i) T();
    s.count += n;
    m_total += n;
    return first;
  }

  std::vector<Segment> m_segments;
  uint32_t m_total = 0;
  uint32_t m_segmentBytes;
  uint32_t m_itemsPerSegment;
  vlAllocatorPtr m_allocator;
};

} // namespace vrx_lib
