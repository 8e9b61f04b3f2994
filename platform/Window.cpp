/*
 * Keeps a process-wide table from handles to window objects and runs each window's life against
 * it. CreateHeadless checks the rectangles, makes the client picture, registers the handle and
 * calls the handlers; DestroyWindow or the destructor takes the handle out again. A non-null
 * m_hWnd is what makes a window exist, and most operations test it first. The screen is one more
 * picture behind its own lock, used by device contexts made for no window.
 */
#include "platform/Window.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

using platform::BitmapState;
using platform::Image;

const CRuntimeClass *CObject::GetThisClass() {
  static const CRuntimeClass c{"CObject", nullptr, nullptr};
  return &c;
}

const CRuntimeClass *CWnd::GetThisClass() {
  static const CRuntimeClass c{"CWnd", nullptr, CObject::GetThisClass()};
  return &c;
}

const CRuntimeClass *CView::GetThisClass() {
  static const CRuntimeClass c{"CView", nullptr, CWnd::GetThisClass()};
  return &c;
}

namespace {

// The windows that exist, by handle. A handle is a number of its own, never reused while the
// process runs, so a handle kept after its window was destroyed leads to nothing.
struct LiveWindows {
  std::mutex mutex;
  std::unordered_map<HWND, CWnd *> windows;
  uintptr_t next = 0x10010;
};

LiveWindows &Live() {
  static LiveWindows *live = new LiveWindows; // never destroyed: windows may outlive static destructors
  return *live;
}

HWND Register(CWnd *window) {
  LiveWindows &l = Live();
  std::lock_guard<std::mutex> lock(l.mutex);
  HWND h = reinterpret_cast<HWND>(l.next);
  // Handles go up by four and are not handed out twice: 0x10010, 0x10014, 0x10018.
  l.next += 4;
  l.windows.emplace(h, window);
  return h;
}

void Unregister(HWND h) {
  // The destructor passes null when DestroyWindow has already exchanged the handle away, so the
  // second call must do nothing.
  if (!h) return;
  LiveWindows &l = Live();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.windows.erase(h);
}

} // namespace

CWnd *CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  LiveWindows &l = Live();
  std::lock_guard<std::mutex> lock(l.mutex);
  auto it = l.windows.find(hWnd);
  return it != l.windows.end() ? it->second : nullptr;
}

CWnd::~CWnd() {
  // The handlers of a derived class are gone by now: only the window's own state is released.
  Unregister(m_hWnd.exchange(nullptr));
}

BOOL CWnd::CreateHeadless(const CRect &window, const CRect &client, CWnd *parent) {
  if (GetSafeHwnd()) return FALSE;
  // For a window 100 wide and 50 high, a client rectangle of (4, 20, 96, 46) is accepted and one
  // with right = 101 is refused. The client rectangle may be empty, the window may not.
  if (window.IsRectEmpty() || client.left < 0 || client.top < 0 || client.right > window.Width() ||
      client.bottom > window.Height() || client.right < client.left || client.bottom < client.top)
    return FALSE;
  CREATESTRUCT cs{window.left, window.top, window.Width(), window.Height(), 0};
  // A refusal here comes before any member is changed, so creation can be tried again.
  if (!PreCreateWindow(cs)) return FALSE;
  m_parent = parent;
  m_window = window;
  m_client = client;
  // The picture must be in place before the handle is stored: Surface() gives it out as soon as
  // the handle is not null.
  ResizeSurface(client.Width(), client.Height());
  m_hWnd.store(Register(this));
  // The handle is registered by now, so an override can use FromHandle, PostMessage and GetDC on
  // its own window. A result of -1 takes the registration back and OnSize is not called.
  if (OnCreate(&cs) == -1) {
    Unregister(m_hWnd.exchange(nullptr));
    return FALSE;
  }
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  return TRUE;
}

BOOL CWnd::SetWindowRects(const CRect &window, const CRect &client) {
  if (!GetSafeHwnd() || client.left < 0 || client.top < 0 || client.right > window.Width() ||
      client.bottom > window.Height() || client.right < client.left || client.bottom < client.top)
    return FALSE;
  m_window = window;
  m_client = client;
  // The client area gets a new picture even when its size is unchanged; nothing drawn before is
  // carried over.
  ResizeSurface(client.Width(), client.Height());
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!GetSafeHwnd()) return FALSE;
  // The handler runs while the handle is still valid, so an override can still draw or look the
  // window up.
  OnDestroy();
  Unregister(m_hWnd.exchange(nullptr));
  m_region.reset();
  m_visible = false;
  return TRUE;
}

void CWnd::ResizeSurface(int cx, int cy) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_surface = std::make_shared<BitmapState>(Image(cx, cy));
}

std::shared_ptr<BitmapState> CWnd::Surface() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The handle decides, not the pointer: DestroyWindow leaves m_surface set, yet no new device
  // context may draw on it.
  return GetSafeHwnd() ? m_surface : nullptr;
}

void CWnd::GetClientRect(LPRECT rect) const {
  if (rect) *rect = CRect(0, 0, m_client.Width(), m_client.Height());
}

void CWnd::GetWindowRect(LPRECT rect) const {
  if (rect) *rect = m_window;
}

CRect CWnd::ClientRectInWindow() const { return m_client; }

void CWnd::ClientToScreen(LPPOINT point) const {
  if (!point) return;
  // With the window at x = 100 and its client area inset by 4, client x = 10 becomes 100 + 4 + 10
  // = 114.
  point->x += m_window.left + m_client.left;
  point->y += m_window.top + m_client.top;
}

void CWnd::ClientToScreen(LPRECT rect) const {
  if (!rect) return;
  CRect r(*rect);
  r.OffsetRect(m_window.left + m_client.left, m_window.top + m_client.top);
  *rect = r;
}

int CWnd::SetWindowRgn(CRgn *region, BOOL redraw) {
  if (!GetSafeHwnd()) return 0;
  if (region && region->IsCreated()) {
    // The contents move into a region the window owns, and the caller's object is then emptied so
    // that the two do not share one region.
    m_region = std::make_unique<CRgn>(std::move(*region));
    region->DeleteObject();
  } else {
    m_region.reset();
  }
  if (redraw) InvalidateRect(nullptr, TRUE);
  return 1;
}

int CWnd::GetWindowRgn(CRgn *region) const {
  if (!region || !m_region) return RGN_ERROR;
  return region->CopyRgn(m_region.get());
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = GetSafeHwnd();
  if (!hwnd) return FALSE;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_posted.push_back(MSG{hwnd, message, wParam, lParam, 0, POINT{0, 0}});
  return TRUE;
}

std::vector<MSG> CWnd::TakePostedMessages() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Swapping under the lock puts a message posted at the same moment either in this batch or in
  // the next, never in both.
  return std::exchange(m_posted, {});
}

// The rectangle and the erase flag are not recorded: any call marks the whole client area and adds
// one to the count.
void CWnd::InvalidateRect(LPCRECT, BOOL) {
  if (!GetSafeHwnd()) return;
  m_updatePending.store(true);
  m_invalidations.fetch_add(1);
}

void CWnd::ValidateRect(LPCRECT) { m_updatePending.store(false); }

BOOL CWnd::ShowWindow(int command) {
  // The result is the visibility before the call, not whether the call succeeded.
  const bool was = m_visible;
  m_visible = command != SW_HIDE;
  return was ? TRUE : FALSE;
}

CDC *CWnd::GetDC() {
  // The window owns the context, so the returned pointer is valid until ReleaseDC or the end of
  // the window object.
  m_dcs.push_back(std::make_unique<CClientDC>(this));
  return m_dcs.back().get();
}

int CWnd::ReleaseDC(CDC *dc) {
  auto it = std::find_if(m_dcs.begin(), m_dcs.end(), [dc](const auto &p) { return p.get() == dc; });
  if (it == m_dcs.end()) return 0;
  m_dcs.erase(it);
  return 1;
}

Image CWnd::ClientImage() const {
  // The handle is not tested, so the last picture can still be read after DestroyWindow.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_surface ? m_surface->image : Image();
}

void CWnd::SetDrawCallLog(std::shared_ptr<platform::DrawCallLog> log) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log = std::move(log);
}

std::shared_ptr<platform::DrawCallLog> CWnd::GetDrawCallLog() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_log;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT &) { return TRUE; }
int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnDestroy() {}
void CWnd::OnSize(UINT, int, int) {}
// Making and dropping the context is the whole work, since its destructor clears the pending
// update. An override that makes no CPaintDC has to call ValidateRect itself.
void CWnd::OnPaint() { CPaintDC dc(this); }

BOOL CWnd::OnEraseBkgnd(CDC *dc) {
  if (!dc) return FALSE;
  CRect client;
  GetClientRect(client);
  dc->FillSolidRect(client, RGB(255, 255, 255));
  return TRUE;
}

void CWnd::OnLButtonDown(UINT, CPoint) {}
HBRUSH CWnd::OnCtlColor(CDC *, CWnd *, UINT) { return platform::StockObject(WHITE_BRUSH)->GetSafeHandle(); }
BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

// ---------------------------------------------------------------------------------------
// Device contexts of windows and of the screen

namespace {

// Guards the pointer to the screen picture, not the pixels in it.
std::mutex g_screenMutex;

std::shared_ptr<BitmapState> &ScreenState() {
  static std::shared_ptr<BitmapState> screen = std::make_shared<BitmapState>(Image());
  return screen;
}

// Returns a shared pointer by value, so a caller keeps its picture alive while SetScreenImage puts
// another in place.
std::shared_ptr<BitmapState> CurrentScreen() {
  std::lock_guard<std::mutex> lock(g_screenMutex);
  return ScreenState();
}

} // namespace

CClientDC::CClientDC(CWnd *wnd) {
  if (wnd)
    AttachSurface(wnd->Surface(), wnd->GetDrawCallLog());
  else
    AttachSurface(CurrentScreen(), nullptr);
}

CWindowDC::CWindowDC(CWnd *wnd) {
  if (wnd)
    AttachSurface(wnd->Surface(), wnd->GetDrawCallLog());
  else
    AttachSurface(CurrentScreen(), nullptr);
}

int GetSystemMetrics(int index) {
  const std::shared_ptr<BitmapState> screen = CurrentScreen();
  if (index == SM_CXSCREEN) return screen->image.Width();
  if (index == SM_CYSCREEN) return screen->image.Height();
  return 0;
}

namespace platform {

void SetScreenSize(int width, int height) { SetScreenImage(Image(width, height)); }

void SetScreenImage(const Image &image) {
  // The picture is copied before the lock is taken, so readers wait only for the pointer to
  // change.
  auto next = std::make_shared<BitmapState>(image);
  std::lock_guard<std::mutex> lock(g_screenMutex);
  ScreenState() = std::move(next);
}

Image ScreenImage() { return CurrentScreen()->image; }

} // namespace platform
