// Array containers in the manner of the platform's class library, over std::vector.
// Indices are signed; out-of-range access is a programming error (asserted in debug builds).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/CString.h"

using INT_PTR = ptrdiff_t;

template <typename TYPE, typename ARG_TYPE = const TYPE &>
class CArray {
public:
  CArray() = default;
  virtual ~CArray() = default;
  CArray(const CArray &) = default;
  CArray(CArray &&) noexcept = default;
  CArray &operator=(const CArray &) = default;
  CArray &operator=(CArray &&) noexcept = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return m_data.empty(); }

  // Resizes; new elements are value-initialised (zero for plain records).
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    (void)growBy;
    assert(newSize >= 0);
    m_data.resize(static_cast<size_t>(newSize < 0 ? 0 : newSize));
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }

  const TYPE &GetAt(INT_PTR i) const { return m_data[Check(i)]; }
  TYPE &GetAt(INT_PTR i) { return m_data[Check(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE v) { m_data[Check(i)] = v; }
  TYPE &ElementAt(INT_PTR i) { return m_data[Check(i)]; }
  const TYPE &ElementAt(INT_PTR i) const { return m_data[Check(i)]; }
  TYPE &operator[](INT_PTR i) { return m_data[Check(i)]; }
  const TYPE &operator[](INT_PTR i) const { return m_data[Check(i)]; }
  TYPE *GetData() { return m_data.data(); }
  const TYPE *GetData() const { return m_data.data(); }

  // Sets the element, growing the array when the index is past its end. The value may be an
  // element of this array: it is copied before the array grows.
  void SetAtGrow(INT_PTR i, ARG_TYPE v) {
    assert(i >= 0);
    if (i < 0) return;
    if (static_cast<size_t>(i) >= m_data.size()) {
      TYPE copy(v);
      m_data.resize(static_cast<size_t>(i) + 1);
      m_data[static_cast<size_t>(i)] = std::move(copy);
    } else {
      m_data[static_cast<size_t>(i)] = v;
    }
  }
  INT_PTR Add(ARG_TYPE v) {
    m_data.push_back(v);
    return GetSize() - 1;
  }
  INT_PTR Append(const CArray &other) {
    INT_PTR first = GetSize();
    m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
    return first;
  }
  void Copy(const CArray &other) {
    if (this != &other) m_data = other.m_data;
  }
  // Inserts `count` copies at `i`; an index past the end grows the array first.
  void InsertAt(INT_PTR i, ARG_TYPE v, INT_PTR count = 1) {
    assert(i >= 0 && count >= 0);
    if (i < 0 || count <= 0) return;
    const size_t at = static_cast<size_t>(i);
    const TYPE copy(v); // `v` may be an element of this array
    if (at > m_data.size()) m_data.resize(at);
    m_data.insert(m_data.begin() + i, static_cast<size_t>(count), copy);
  }
  // Removes `count` elements from `i`; a range beyond the end is a programming error
  // (asserted), and only the part inside the array is removed in a release build.
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    assert(i >= 0 && count >= 0 && i <= GetSize() && count <= GetSize() - i);
    if (i < 0 || count <= 0 || i >= GetSize()) return;
    if (count > GetSize() - i) count = GetSize() - i;
    m_data.erase(m_data.begin() + i, m_data.begin() + i + count);
  }

  // Standard-library access for the library's own code.
  std::vector<TYPE> &vec() { return m_data; }
  const std::vector<TYPE> &vec() const { return m_data; }
  auto begin() { return m_data.begin(); }
  auto end() { return m_data.end(); }
  auto begin() const { return m_data.begin(); }
  auto end() const { return m_data.end(); }

private:
  size_t Check(INT_PTR i) const {
    assert(i >= 0 && static_cast<size_t>(i) < m_data.size());
    return static_cast<size_t>(i);
  }
  std::vector<TYPE> m_data;
};

class CWordArray : public CArray<uint16_t, uint16_t> {};
class CDWordArray : public CArray<uint32_t, uint32_t> {};
class CByteArray : public CArray<uint8_t, uint8_t> {};
class CUIntArray : public CArray<uint32_t, uint32_t> {};
class CStringArray : public CArray<CString, const CString &> {};
class CPtrArray : public CArray<void *, void *> {};

// An array of typed pointers; it does not own what it points at.
template <typename BASE, typename TYPE>
class CTypedPtrArray : public CArray<TYPE, TYPE> {};
