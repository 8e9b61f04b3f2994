// Holds a handle for the length of a scope and closes it, through the closer given as the
// template argument, when the scope ends.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace vrx_util {

// The handle value that the platform's calls return on failure (all bits set).
inline HANDLE InvalidHandleValue() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

// Closer: a type with a static `void Close(HANDLE)`.
template <class Closer>
class HANDLEScoperBase {
public:
  explicit HANDLEScoperBase(HANDLE handle) : m_handle(handle) {}
  virtual ~HANDLEScoperBase() {
    if (m_handle && m_handle != InvalidHandleValue()) Closer::Close(m_handle);
    m_handle = nullptr;
  }
  HANDLEScoperBase(const HANDLEScoperBase &) = delete;
  HANDLEScoperBase &operator=(const HANDLEScoperBase &) = delete;

  HANDLE Get() const { return m_handle; }

private:
  HANDLE m_handle;
};

} // namespace vrx_util
