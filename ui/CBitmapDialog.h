// A dialog drawn from a bitmap: the bitmap is its background, the window can take the shape of
// the bitmap's pixels that are not of the transparent colour, a click anywhere can drag the
// dialog, and the HOME key saves a screenshot as a BMP file in the temporary folder, confirmed
// by the success sound.
//
// The window region is worked out in window coordinates: the frame (the window's rectangle
// outside the client rectangle) and, inside the client rectangle, the runs of pixels of the
// bitmap's top-left part (no larger than the client area) that are not of the transparent
// colour, together with the pixels of the exclusion rectangle (edges included), which are
// always kept.
//
// The screenshot file is "<temporary folder>\<milliseconds since 1970>.bmp"; it is always a
// new file (never one that exists, nor a link): when the name is taken, "-1", "-2", ... is
// added before the extension.
#pragma once

#include <memory>

#include "platform/Gdi.h"
#include "platform/GdiTypes.h"
#include "platform/Window.h"

class CBitmapDialog : public CDialog {
public:
  CBitmapDialog(const WCHAR *templateName, CWnd *parent, const WCHAR *bitmapName = nullptr, UINT bitmapId = 0,
                const WCHAR *text = nullptr, CBitmap *bitmap = nullptr);
  CBitmapDialog(UINT templateId, CWnd *parent, const WCHAR *bitmapName = nullptr, UINT bitmapId = 0,
                const WCHAR *text = nullptr, CBitmap *bitmap = nullptr);
  // Without a template; with all four null it is the default constructor.
  explicit CBitmapDialog(const WCHAR *bitmapName = nullptr, UINT bitmapId = 0, const WCHAR *text = nullptr,
                         CBitmap *bitmap = nullptr);
  ~CBitmapDialog() override;
  CBitmapDialog(const CBitmapDialog &) = delete;
  CBitmapDialog &operator=(const CBitmapDialog &) = delete;

  // Sets every flag to 0 and takes the first of: the bitmap resource of that name, the bitmap
  // resource of that number, the caller's bitmap. The text is accepted and not used.
  void Constructor(const WCHAR *bitmapName, UINT bitmapId, const WCHAR *text, CBitmap *bitmap);

  // The background. Each releases the bitmap before. LoadBitmapW takes the named bitmap
  // resource, or without a name the BMP file (platform/BmpFile.h: read with every size
  // checked); 1 on success, 0 (and no bitmap) when it cannot be loaded.
  int LoadBitmapW(const WCHAR *resourceName, const WCHAR *fileName);
  int LoadBitmapW(UINT resourceId);
  // A copy of the caller's bitmap, owned by the dialog; 0 when there is nothing to copy.
  int CopyBitmapFrom(CBitmap *source);
  // Shows the caller's bitmap, which the dialog does not own.
  void SetBitmap(CBitmap *bitmap);
  // Deletes a bitmap the dialog owns; a caller's bitmap stays the one GetBitmap returns.
  void ReleaseBitmap();
  CBitmap *GetBitmap() const { return m_bitmap; }

  // Settings; a change of the transparent flag, colour or exclusion takes effect at the next
  // change of bitmap.
  void SetTransparent(int transparent) { m_transparent = transparent; }
  int GetTransparent() const { return m_transparent; }
  void SetStaticTransparent(int transparent) { m_staticTransparent = transparent; }
  int GetStaticTransparent() const { return m_staticTransparent; }
  void SetTransColor(COLORREF colour) { m_transColour = colour & 0x00FFFFFF; }
  COLORREF GetTransColor() const { return m_transColour; }
  void SetTransExclusion(CRect &rect) {
    m_exclusion = rect;
    m_exclusionSet = 1;
  }
  void SetClickAnywhereMove(int move) { m_clickAnywhereMove = move; }
  int GetClickAnywhereMove() const { return m_clickAnywhereMove; }

  BOOL OnEraseBkgnd(CDC *dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  HBRUSH OnCtlColor(CDC *dc, CWnd *wnd, UINT type) override;
  // HOME writes the screenshot: 0 when written, 1 when the file cannot be made; the key goes
  // no further either way. Other messages go to the dialog.
  BOOL PreTranslateMessage(MSG *msg) override;

  // The transparent colour a new dialog starts with (magenta).
  static constexpr COLORREF kDefaultTransColour = RGB(255, 0, 255);

protected:
  // Works out the window region and hands it to the window; nothing while there is no window.
  void MakeWindowRgn();

private:
  int WriteScreenshot();
  void Install(CBitmap *bitmap, bool owned);
  // Shows a bitmap loaded from a resource (owned), or none when it did not load; 1 or 0.
  int TakeLoaded(std::unique_ptr<CBitmap> bitmap, BOOL loaded);

  int m_transparent = 0;
  int m_staticTransparent = 0;
  CBrush m_hollowBrush;
  COLORREF m_transColour = kDefaultTransColour;
  CRect m_exclusion;
  int m_exclusionSet = 0;
  int m_clickAnywhereMove = 0;
  int m_ownsBitmap = 0;
  int m_hasBitmap = 0;
  CBitmap *m_bitmap = nullptr;
};
