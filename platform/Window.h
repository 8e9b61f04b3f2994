// Headless windows in the manner of the platform's class library: windows, dialogs and views
// that exist without a display server. A window has a rectangle on the screen and a client
// rectangle inside it, a picture of its client area that its device contexts draw on, a
// window region, a visible flag, counts of invalidation and a queue of the messages posted to
// it that a test (or the host) reads. There is no message loop: the message handlers are
// virtual functions that the host or a test calls directly, and the "framework's default"
// of each does what is noted beside it.
//
// The primary screen is a picture of the process whose size the host or a test sets; a
// device context made for no window (CWindowDC(nullptr)) draws on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Gdi.h"
#include "platform/GdiTypes.h"
#include "platform/Region.h"
#include "platform/WinTypes.h"

using HWND = void *;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(low)) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16));
}

// Messages, keys and hit-test codes used by the library.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr int HTCAPTION = 2;
inline constexpr UINT SIZE_RESTORED = 0;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// GetSystemMetrics indexes.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct CREATESTRUCT {
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
};
using LPCREATESTRUCT = CREATESTRUCT *;

class CObject;

// Run-time class information: the class name, its base, and a way to create an object of it.
struct CRuntimeClass {
  const char *m_lpszClassName;
  CObject *(*m_pfnCreateObject)(); // null for a class that cannot be created this way
  const CRuntimeClass *m_pBaseClass;

  // A new object on the heap; null when the class cannot be created.
  CObject *CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass *base) const {
    for (const CRuntimeClass *c = this; c; c = c->m_pBaseClass)
      if (c == base) return true;
    return false;
  }
};

class CObject {
public:
  virtual ~CObject() = default;
  static const CRuntimeClass *GetThisClass();
  virtual const CRuntimeClass *GetRuntimeClass() const { return GetThisClass(); }
  bool IsKindOf(const CRuntimeClass *c) const { return GetRuntimeClass()->IsDerivedFrom(c); }
};

class CWnd : public CObject {
public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd &) = delete;
  CWnd &operator=(const CWnd &) = delete;

  static const CRuntimeClass *GetThisClass();
  const CRuntimeClass *GetRuntimeClass() const override { return GetThisClass(); }

  // Creates the window: `window` is its rectangle on the screen and `client` its client
  // rectangle in window coordinates (inset by the border and caption; equal to the window's
  // size for a window without either). Calls PreCreateWindow, OnCreate (a result of -1 fails
  // the creation) and OnSize. FALSE when the window exists already or the client rectangle
  // does not lie inside the window.
  BOOL CreateHeadless(const CRect &window, const CRect &client, CWnd *parent = nullptr);
  // Gives the window new rectangles (as CreateHeadless takes them) and calls OnSize.
  BOOL SetWindowRects(const CRect &window, const CRect &client);
  // Calls OnDestroy; the window no longer exists afterwards.
  BOOL DestroyWindow();
  // The handle while the window exists, else null. Safe to call from any thread.
  HWND GetSafeHwnd() const { return m_hWnd.load(); }
  // The window object of a handle while that window exists; null for a null handle or the
  // handle of a window that was destroyed (never a dangling object).
  static CWnd *FromHandle(HWND hWnd);
  CWnd *GetParent() const { return m_parent; }

  // The client rectangle in client coordinates: (0, 0, width, height).
  void GetClientRect(LPRECT rect) const;
  // The window rectangle in screen coordinates.
  void GetWindowRect(LPRECT rect) const;
  // The client rectangle in window coordinates.
  CRect ClientRectInWindow() const;
  void ClientToScreen(LPPOINT point) const;
  void ClientToScreen(LPRECT rect) const;

  // The window takes over the region's contents (the region is left not created); null gives
  // the window no region (its whole rectangle). Returns 0 while the window does not exist.
  int SetWindowRgn(CRgn *region, BOOL redraw);
  // Copies the window region into `region`; RGN_ERROR when the window has none.
  int GetWindowRgn(CRgn *region) const;

  // Appends the message to the window's queue; FALSE while the window does not exist.
  // Safe to call from any thread.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // The messages posted so far, oldest first; the queue is emptied.
  std::vector<MSG> TakePostedMessages();

  // Marks the client area for repainting (with or without erasing); ignored while the window
  // does not exist. Safe to call from any thread.
  void Invalidate(BOOL erase = TRUE) { InvalidateRect(nullptr, erase); }
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void ValidateRect(LPCRECT rect);
  // How often the window was invalidated, and whether a repaint is pending.
  unsigned InvalidateCount() const { return m_invalidations.load(); }
  bool UpdatePending() const { return m_updatePending.load(); }

  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const { return m_visible; }

  // A device context that draws on the client area (on nothing while the window does not
  // exist); give it back with ReleaseDC.
  CDC *GetDC();
  int ReleaseDC(CDC *dc);
  // The picture of the client area (as the window's device contexts drew it).
  platform::Image ClientImage() const;
  // Device contexts of this window log their calls there (null: no log).
  void SetDrawCallLog(std::shared_ptr<platform::DrawCallLog> log);
  std::shared_ptr<platform::DrawCallLog> GetDrawCallLog() const;

  // Handlers and the framework's default behaviour.
  virtual BOOL PreCreateWindow(CREATESTRUCT &cs);          // accepts
  virtual int OnCreate(LPCREATESTRUCT cs);                  // 0
  virtual void OnDestroy();                                 // nothing
  virtual void OnSize(UINT type, int cx, int cy);           // nothing
  virtual void OnPaint();                                   // validates the client area
  virtual BOOL OnEraseBkgnd(CDC *dc);                       // fills the client area with white
  virtual void OnLButtonDown(UINT flags, CPoint point);     // nothing
  virtual HBRUSH OnCtlColor(CDC *dc, CWnd *wnd, UINT type); // the stock white brush
  virtual BOOL PreTranslateMessage(MSG *msg);               // FALSE: not handled

private:
  friend class CClientDC;
  friend class CWindowDC;
  std::shared_ptr<platform::BitmapState> Surface() const;
  void ResizeSurface(int cx, int cy);

  std::atomic<HWND> m_hWnd{nullptr};
  CWnd *m_parent = nullptr;
  CRect m_window;
  CRect m_client;
  bool m_visible = false;
  std::unique_ptr<CRgn> m_region;
  std::vector<std::unique_ptr<CDC>> m_dcs;

  mutable std::mutex m_mutex; // the message queue, the surface and the call log
  std::vector<MSG> m_posted;
  std::shared_ptr<platform::BitmapState> m_surface;
  std::shared_ptr<platform::DrawCallLog> m_log;
  std::atomic<unsigned> m_invalidations{0};
  std::atomic<bool> m_updatePending{false};
};

class CDialog : public CWnd {
public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd *parent = nullptr) : m_templateId(templateId), m_parentWnd(parent) {}
  explicit CDialog(const WCHAR *templateName, CWnd *parent = nullptr) : m_templateName(templateName), m_parentWnd(parent) {}

protected:
  UINT m_templateId = 0;
  const WCHAR *m_templateName = nullptr;
  CWnd *m_parentWnd = nullptr;
};

class CView : public CWnd {
public:
  static const CRuntimeClass *GetThisClass();
  const CRuntimeClass *GetRuntimeClass() const override { return GetThisClass(); }
  virtual void OnDraw(CDC *dc) = 0;
};

class CEdit : public CWnd {};
class CButton : public CWnd {};

// A device context of a window's client area (CClientDC) or of the screen (CWindowDC of no
// window); CPaintDC validates the client area when it goes.
class CClientDC : public CDC {
public:
  explicit CClientDC(CWnd *wnd);
};

class CWindowDC : public CDC {
public:
  // Null: the screen.
  explicit CWindowDC(CWnd *wnd);
};

class CPaintDC : public CClientDC {
public:
  explicit CPaintDC(CWnd *wnd) : CClientDC(wnd), m_wnd(wnd) {}
  ~CPaintDC() override {
    if (m_wnd) m_wnd->ValidateRect(nullptr);
  }

private:
  CWnd *m_wnd;
};

int GetSystemMetrics(int index);

namespace platform {

// The primary screen: a picture of the given size (black), or the given picture.
void SetScreenSize(int width, int height);
void SetScreenImage(const Image &image);
Image ScreenImage();

} // namespace platform
