// The owning list that every container of the data model keeps its children in: the list owns
// what is added, and a look-up outside the list gives null instead of failing.
#pragma once

#include <memory>
#include <vector>

template <class T> class CIEOwnedList {
public:
  // Takes ownership and returns the object (null when given null).
  T *Add(std::unique_ptr<T> item) {
    if (!item) return nullptr;
    m_items.push_back(std::move(item));
    return m_items.back().get();
  }
  int Size() const { return static_cast<int>(m_items.size()); }
  T *At(int index) const {
    if (index < 0 || index >= Size()) return nullptr;
    return m_items[static_cast<size_t>(index)].get();
  }
  void Reserve(size_t n) { m_items.reserve(n); }

private:
  std::vector<std::unique_ptr<T>> m_items;
};
