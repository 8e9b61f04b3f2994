// Windows of the host's user interface as the library meets them: a window object has a
// handle, and a handle leads back to its window object (as the platform's class library's
// CWnd::FromHandle does). Every window object gets a handle of its own when it is built and
// gives it up when it is destroyed; a handle of no living window leads to nothing.
#pragma once

#include "platform/WinTypes.h"

struct HWND__;
using HWND = HWND__ *;

class CWnd {
public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd &) = delete;
  CWnd &operator=(const CWnd &) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  // The window object of a handle; null for a null handle or one of no living window.
  static CWnd *FromHandle(HWND hWnd);

private:
  HWND m_hWnd;
};
