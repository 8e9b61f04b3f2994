// The accessors of three control classes of the host's user-interface library: an edit
// control with units, the generic dialog (a bitmap dialog with its fonts and brush) and a
// bitmap button. The classes themselves belong to the host; only the members that these
// accessors read and write are declared here.
#pragma once

#include <cstdint>

#include "platform/Collections.h"
#include "platform/Gdi.h"
#include "platform/GdiTypes.h"
#include "platform/Sync.h"
#include "platform/Window.h"
#include "ui/CBitmapDialog.h"

class CQuantityUnits;

class CV55Edit : public CEdit {
public:
  // The units the control shows its value in; not owned.
  void SetUnits(CQuantityUnits *units) { m_units = units; }
  CQuantityUnits *Units() { return m_units; }
  void Show(bool show) { ShowWindow(show ? SW_SHOWNORMAL : SW_HIDE); }
  void Hide() { Show(false); }

protected:
  CQuantityUnits *m_units = nullptr;
};

class CV55GenericDlg : public CBitmapDialog {
public:
  using CBitmapDialog::CBitmapDialog;
  // Destroys the brush, then the numeric-control font, then the first font.
  ~CV55GenericDlg() override {
    m_brush.DeleteObject();
    m_numericFont.DeleteObject();
    m_font.DeleteObject();
  }
  CFont &GetNumericCtlFont() { return m_numericFont; }

protected:
  CFont m_font;
  CFont m_numericFont;
  CBrush m_brush;
};

class CV55BitmapButton : public CButton {
public:
  bool IsBitmapButtonEnabled() const { return m_bitmapButtonEnabled; }
  void EnableTransparencyUpdate(int enable) { m_transparencyUpdate = enable; }
  int IsTransparencyUpdateEnabled() const { return m_transparencyUpdate; }
  void EnableStretching(int enable) { m_stretching = enable; }
  int IsStretchingEnabled() const { return m_stretching; }
  CRect &Rect() { return m_rect; }
  CBitmap *Bitmap() { return &m_bitmap; }
  COLORREF BackgroundColor() const { return m_backgroundColour; }
  int Radius() const { return m_radius; }
  uint32_t OnLButtonDownStartTime() const { return m_lButtonDownStartTime; }
  const CTypedPtrArray<CPtrArray, CV55BitmapButton *> &Buttons() const { return m_buttons; }
  // Guard the bitmap between the threads that use it (blocking until it is free).
  void LockBitmap() { m_bitmapLock.Lock(); }
  void UnlockBitmap() { m_bitmapLock.Unlock(); }

protected:
  CBitmap m_bitmap;
  CRect m_rect;
  bool m_bitmapButtonEnabled = false;
  int m_transparencyUpdate = 0;
  int m_stretching = 0;
  CCriticalSection m_bitmapLock;
  CTypedPtrArray<CPtrArray, CV55BitmapButton *> m_buttons;
  int m_radius = 0;
  COLORREF m_backgroundColour = RGB(0, 0, 0);
  uint32_t m_lButtonDownStartTime = 0;
};
