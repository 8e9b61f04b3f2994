// An index from names to positions in their owner's list: for each name the first position added
// under it. The names stay with their owner, which the index asks for them (nameOf(position)),
// so that nothing is copied and an owner may move its names; the index keeps only each
// position with its name's hash, in a table of open addressing that doubles when half full.
// Hash and Equal say which names are one (exactly, or ignoring case): names that Equal takes for
// one must have one hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

// Names as one ignoring case unit by unit (as platform::WideCompareNoCase compares them), and a
// hash that agrees.
struct NoCaseNameHash {
  size_t operator()(std::u16string_view name) const;
};
struct NoCaseNameEqual {
  bool operator()(std::u16string_view a, std::u16string_view b) const;
};

template <class Hash, class Equal> class NameIndex {
public:
  void Clear() {
    m_slots.clear();
    m_count = 0;
  }
  size_t Size() const { return m_count; }
  // Room for `count` names without growing.
  void Reserve(size_t count) {
    if (2 * count > m_slots.size()) Rehash(Capacity(2 * count));
  }

  // Adds the position under its name, unless the name has a position already; true when added.
  template <class NameOf> bool Add(int position, const NameOf &nameOf) {
    if (2 * (m_count + 1) > m_slots.size()) Rehash(Capacity(2 * (m_count + 1)));
    const std::u16string_view name = nameOf(position);
    const uint32_t hash = static_cast<uint32_t>(Hash()(name));
    for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      Slot &s = m_slots[i];
      if (s.position < 0) {
        s = {hash, position};
        ++m_count;
        return true;
      }
      if (s.hash == hash && Equal()(nameOf(s.position), name)) return false;
    }
  }

  // The position of the name; -1 when it has none.
  template <class NameOf> int Find(std::u16string_view name, const NameOf &nameOf) const {
    if (m_count == 0) return -1;
    const uint32_t hash = static_cast<uint32_t>(Hash()(name));
    for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      const Slot &s = m_slots[i];
      if (s.position < 0) return -1;
      if (s.hash == hash && Equal()(nameOf(s.position), name)) return s.position;
    }
  }

private:
  struct Slot {
    uint32_t hash = 0;
    int32_t position = -1; // -1: free
  };
  size_t Mask() const { return m_slots.size() - 1; }
  static size_t Capacity(size_t atLeast) {
    size_t c = 16;
    while (c < atLeast) c *= 2;
    return c;
  }
  void Rehash(size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(m_slots);
    for (const Slot &s : old) {
      if (s.position < 0) continue;
      size_t i = s.hash & Mask();
      while (m_slots[i].position >= 0) i = (i + 1) & Mask();
      m_slots[i] = s;
    }
  }

  std::vector<Slot> m_slots; // a power of two in size, or empty
  size_t m_count = 0;
};

// The first position of a name in a list that grows at its end and is looked up by name as it
// grows (a project's layers, one looked up for each line of a design): the positions appended
// since the last lookup join the index at the next one. The owner calls Forget where a name in
// the list changes or positions are removed, and the next lookup takes the list afresh. Where the
// index cannot grow (memory ran out), it lets its table go, which needs no memory, and the lookup
// searches the list from the front.
class ListNameIndex {
public:
  // The first of the `count` positions whose name (nameOf(position)) is `name`; -1 when none is.
  template <class NameOf> int Find(std::u16string_view name, size_t count, const NameOf &nameOf) {
    if (count < m_added) Forget(); // positions removed without a word
    try {
      for (; m_added < count; ++m_added) m_index.Add(static_cast<int>(m_added), nameOf);
    } catch (const std::bad_alloc &) {
      Forget();
      for (size_t i = 0; i < count; ++i)
        if (nameOf(static_cast<int>(i)) == name) return static_cast<int>(i);
      return -1;
    }
    return m_index.Find(name, nameOf);
  }
  // Every position joins the index again at the next lookup.
  void Forget() noexcept {
    m_index.Clear();
    m_added = 0;
  }

private:
  NameIndex<std::hash<std::u16string_view>, std::equal_to<std::u16string_view>> m_index;
  size_t m_added = 0; // the positions in the index, from the first
};
