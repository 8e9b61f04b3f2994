/*
 * Keeps one background bitmap for a dialog, paints it and cuts the window's shape out of it. Every
 * way of setting a bitmap releases the one before and, when it succeeds, ends in Install, which
 * records who owns the new one and works out the region again. The painting and region code borrow
 * the bitmap by selecting it into a short-lived memory context and put the previous one back,
 * because GDI lets a bitmap be in one context at a time. The screenshot is a separate path that
 * copies the screen and not this bitmap.
 */
#include "ui/CBitmapDialog.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/Conversions.h"
#include "foundation/SystemQueries.h"
#include "platform/BmpFile.h"
#include "platform/CString.h"
#include "platform/File.h"
#include "platform/Region.h"
#include "ui/Sounds.h"

namespace {

// Names tried for one screenshot: the plain one, then with "-1" up to "-99".
constexpr int kScreenshotNames = 100;

} // namespace

CBitmapDialog::CBitmapDialog(const WCHAR *templateName, CWnd *parent, const WCHAR *bitmapName, UINT bitmapId,
                             const WCHAR *text, CBitmap *bitmap)
    : CDialog(templateName, parent) {
  Constructor(bitmapName, bitmapId, text, bitmap);
}

CBitmapDialog::CBitmapDialog(UINT templateId, CWnd *parent, const WCHAR *bitmapName, UINT bitmapId, const WCHAR *text,
                             CBitmap *bitmap)
    : CDialog(templateId, parent) {
  Constructor(bitmapName, bitmapId, text, bitmap);
}

CBitmapDialog::CBitmapDialog(const WCHAR *bitmapName, UINT bitmapId, const WCHAR *text, CBitmap *bitmap) {
  Constructor(bitmapName, bitmapId, text, bitmap);
}

CBitmapDialog::~CBitmapDialog() { ReleaseBitmap(); }

// Meant for an object that owns no bitmap yet: m_bitmap is set to null without a release. Called
// from a constructor there is no window, so the MakeWindowRgn reached through Install returns at
// once.
void CBitmapDialog::Constructor(const WCHAR *bitmapName, UINT bitmapId, const WCHAR *, CBitmap *bitmap) {
  m_transparent = m_staticTransparent = m_ownsBitmap = m_hasBitmap = m_clickAnywhereMove = m_exclusionSet = 0;
  m_bitmap = nullptr;
  if (!m_hollowBrush.GetSafeHandle()) m_hollowBrush.CreateStockObject(NULL_BRUSH);
  if (bitmapName)
    LoadBitmapW(bitmapName, nullptr);
  else if (bitmapId)
    LoadBitmapW(bitmapId);
  else if (bitmap)
    SetBitmap(bitmap);
}

// ---------------------------------------------------------------------------------------
// Background bitmap

void CBitmapDialog::Install(CBitmap *bitmap, bool owned) {
  // The pointer is overwritten without a release, so callers release first. MakeWindowRgn comes
  // last because it reads m_bitmap and m_hasBitmap.
  m_bitmap = bitmap;
  m_ownsBitmap = owned ? 1 : 0;
  m_hasBitmap = bitmap ? 1 : 0;
  MakeWindowRgn();
}

int CBitmapDialog::LoadBitmapW(const WCHAR *resourceName, const WCHAR *fileName) {
  // A resource name wins; the file name is then ignored.
  if (resourceName) {
    ReleaseBitmap();
    auto bitmap = std::make_unique<CBitmap>();
    const BOOL loaded = bitmap->LoadBitmap(resourceName);
    return TakeLoaded(std::move(bitmap), loaded);
  }
  // A file from outside: read with every size checked, refused when it is anything else.
  platform::Image image;
  CBitmap loaded;
  // The tests run left to right: a null file name never reaches the reader, and an image is only
  // turned into a bitmap once it was read in full.
  if (!fileName || platform::LoadBmpFile(fileName, image) != platform::BmpStatus::Ok || !loaded.CreateFromImage(image)) {
    ReleaseBitmap();
    m_bitmap = nullptr;
    return 0;
  }
  // `loaded` is a local, so the dialog keeps a copy of it that it owns.
  const int result = CopyBitmapFrom(&loaded);
  loaded.DeleteObject();
  return result;
}

int CBitmapDialog::LoadBitmapW(UINT resourceId) {
  ReleaseBitmap();
  auto bitmap = std::make_unique<CBitmap>();
  const BOOL loaded = bitmap->LoadBitmap(resourceId);
  return TakeLoaded(std::move(bitmap), loaded);
}

int CBitmapDialog::TakeLoaded(std::unique_ptr<CBitmap> bitmap, BOOL loaded) {
  // The bitmap that did not load is deleted by the unique_ptr on return. Install is not reached,
  // so the window keeps the region it had.
  if (!loaded) {
    m_bitmap = nullptr;
    return 0;
  }
  // From here the raw pointer in m_bitmap is the owner, and ReleaseBitmap deletes it.
  Install(bitmap.release(), true);
  return 1;
}

int CBitmapDialog::CopyBitmapFrom(CBitmap *source) {
  BITMAP info{};
  if (!source || !source->GetBitmap(&info)) {
    ReleaseBitmap();
    m_bitmap = nullptr;
    return 0;
  }
  // The copy is made before the bitmap shown so far is released: the source may be that one.
  CDC sourceDC, copyDC;
  sourceDC.CreateCompatibleDC(nullptr);
  copyDC.CreateCompatibleDC(nullptr);
  CBitmap *oldSource = sourceDC.SelectObject(source);
  auto copy = std::make_unique<CBitmap>();
  // A null oldSource means the source could not be selected, for instance because another context
  // holds it. It is selected before this call because in GDI a compatible bitmap takes its colour
  // format from what the memory context holds.
  const bool made = oldSource && copy->CreateCompatibleBitmap(&sourceDC, info.bmWidth, info.bmHeight);
  if (made) {
    CBitmap *oldCopy = copyDC.SelectObject(copy.get());
    copyDC.BitBlt(0, 0, info.bmWidth, info.bmHeight, &sourceDC, 0, 0, SRCCOPY);
    copyDC.SelectObject(oldCopy);
  }
  // The source may be the caller's, so it must leave this context before the context goes.
  if (oldSource) sourceDC.SelectObject(oldSource);
  sourceDC.DeleteDC();
  copyDC.DeleteDC();
  ReleaseBitmap();
  if (!made) {
    m_bitmap = nullptr;
    return 0;
  }
  Install(copy.release(), true);
  return 1;
}

void CBitmapDialog::SetBitmap(CBitmap *bitmap) {
  ReleaseBitmap();
  Install(bitmap, false);
}

// Clearing m_hasBitmap is what stops a caller's bitmap from being painted or shaping the window,
// since its pointer stays in m_bitmap.
void CBitmapDialog::ReleaseBitmap() {
  if (m_ownsBitmap && m_bitmap) {
    m_bitmap->DeleteObject();
    delete m_bitmap;
    m_bitmap = nullptr;
  }
  m_ownsBitmap = 0;
  m_hasBitmap = 0;
}

// ---------------------------------------------------------------------------------------
// Window region

void CBitmapDialog::MakeWindowRgn() {
  if (!GetSafeHwnd()) return;
  CRect window;
  GetWindowRect(window);
  CRgn region;
  // Window regions count from the window's own corner, not the screen's, hence the origin of 0, 0.
  region.CreateRectRgn(0, 0, window.Width(), window.Height());
  if (!m_transparent || !m_hasBitmap || !m_bitmap) {
    SetWindowRgn(&region, TRUE);
    return;
  }
  CDC memory;
  memory.CreateCompatibleDC(nullptr);
  CBitmap *old = memory.SelectObject(m_bitmap);
  BITMAP info{};
  if (!old || !m_bitmap->GetBitmap(&info)) {
    // The bitmap cannot be read (another context holds it): the whole window.
    if (old) memory.SelectObject(old);
    SetWindowRgn(&region, TRUE);
    return;
  }
  // The frame, then the runs of kept pixels, all in window coordinates.
  const CRect client = ClientRectInWindow();
  CRgn inner;
  inner.CreateRectRgnIndirect(client);
  // The whole window less the client rectangle leaves the frame, which stays visible whatever the
  // bitmap holds.
  region.CombineRgn(&region, &inner, RGN_DIFF);

  // Client area beyond the bitmap gets no runs and so drops out of the window: with a 200 x 100
  // bitmap in a 300 x 150 client area, columns from 200 and rows from 100 are cut away.
  const int w = std::min<int>(info.bmWidth, client.Width()), h = std::min<int>(info.bmHeight, client.Height());
  auto excluded = [this](int x, int y) {
    return m_exclusionSet && x >= m_exclusion.left && x <= m_exclusion.right && y >= m_exclusion.top && y <= m_exclusion.bottom;
  };
  std::vector<RECT> runs;
  // Each row becomes rectangles one pixel high. In a row of 6 with pixels 2 and 3 transparent, x =
  // 2 closes the run 0 to 2, x = 3 finds start == x and adds nothing, and the end of the row adds
  // 4 to 6.
  for (int y = 0; y < h; ++y) {
    int start = 0;
    for (int x = 0; x < w; ++x) {
      if (excluded(x, y)) continue; // always kept
      if (memory.GetPixel(x, y) != m_transColour) continue;
      if (start != x) runs.push_back(RECT{client.left + start, client.top + y, client.left + x, client.top + y + 1});
      start = x + 1;
    }
    // Closes the run that reaches the row's end; a row that ends in a transparent pixel has start
    // == w and adds none.
    if (start != w) runs.push_back(RECT{client.left + start, client.top + y, client.left + w, client.top + y + 1});
  }
  memory.SelectObject(old);
  CRgn pixels;
  pixels.CreateFromRects(runs.data(), runs.size());
  region.CombineRgn(&region, &pixels, RGN_OR);
  SetWindowRgn(&region, TRUE);
}

// ---------------------------------------------------------------------------------------
// Messages

BOOL CBitmapDialog::OnEraseBkgnd(CDC *dc) {
  if (!m_hasBitmap || !m_bitmap || !dc) return CDialog::OnEraseBkgnd(dc);
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap *old = memory.SelectObject(m_bitmap);
  if (!old) return CDialog::OnEraseBkgnd(dc);
  CRect client;
  GetClientRect(client);
  dc->BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
  // TRUE tells the system that the background is done, so it does not erase over the bitmap.
  return TRUE;
}

// The base class sees the press first. The caption press is posted, not sent, so it is handled
// after this call has returned.
void CBitmapDialog::OnLButtonDown(UINT flags, CPoint point) {
  CDialog::OnLButtonDown(flags, point);
  // A press on the caption as far as the system is concerned: it drags the window.
  if (m_clickAnywhereMove) PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

HBRUSH CBitmapDialog::OnCtlColor(CDC *dc, CWnd *wnd, UINT type) { return CDialog::OnCtlColor(dc, wnd, type); }

BOOL CBitmapDialog::PreTranslateMessage(MSG *msg) {
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_HOME) return WriteScreenshot();
  return CDialog::PreTranslateMessage(msg);
}

int CBitmapDialog::WriteScreenshot() {
  const CString folder = _tempFilePath();
  const unsigned long long ms = _currentjavatime();
  platform::File file;
  CString name;
  bool created = false;
  // CreateNew fails on a name that is taken, which moves the loop to the next one. Any other
  // failure to open uses up a try as well.
  for (int attempt = 0; attempt < kScreenshotNames && !created; ++attempt) {
    if (attempt == 0)
      name.Format(u"%s\\%llu.bmp", folder, ms);
    else
      name.Format(u"%s\\%llu-%d.bmp", folder, ms, attempt);
    created = file.Open(name, platform::FileAccess::Write, platform::FileDisposition::CreateNew, platform::FileOpenNoFollow);
  }
  if (!created) return 1;

  // The primary screen through a memory context into a picture of its size.
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  platform::Image picture;
  {
    CWindowDC screen(nullptr);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap section;
    if (section.CreateCompatibleBitmap(&screen, width, height)) {
      CBitmap *old = memory.SelectObject(&section);
      memory.BitBlt(0, 0, width, height, &screen, 0, 0, SRCCOPY);
      // The section leaves the memory context before its pixels are read.
      memory.SelectObject(old);
      picture = *section.GetImage();
    }
  }
  const std::vector<uint8_t> bytes = platform::WriteBmp24(picture);
  if (!file.Write(bytes.data(), bytes.size())) {
    // A file cut short is not left behind as a screenshot.
    file.Close();
    // Deleted only after the close, since a file still open may refuse it.
    platform::DeleteFileW(name);
    return 1;
  }
  file.Close();
  _successbeep();
  return 0;
}
