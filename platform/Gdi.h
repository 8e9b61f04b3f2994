// The headless drawing layer: device contexts and the objects they draw with (pens, brushes,
// bitmaps, fonts), drawing into pictures in memory (platform/Image.h). There is no display
// server: a window's client area and the screen are pictures too (platform/Window.h).
//
// What it does, in the manner of the platform's graphics interface:
// - A memory device context (CreateCompatibleDC) starts with a stock 1 x 1 bitmap, which draws
//   nothing; drawing goes to the bitmap selected into it. A bitmap can be selected into one
//   context at a time, and a pen, brush, bitmap or font cannot be deleted while a context
//   holds it (DeleteObject fails); SelectObject returns the object selected before, so that
//   the caller can put it back.
// - Pens are solid (or null: PS_NULL draws nothing); a pen of width w > 1 draws with a w x w
//   square. Brushes are solid or hollow.
// - Lines run from the current position to the given point and leave out their last pixel.
//   Polygons are filled by the even-odd rule and then outlined with the pen; a pixel is
//   inside when its centre is, so a rectangle given by its corners (l, t) and (r, b) fills the
//   pixels l..r-1 by t..b-1, the same as FillRect.
// - Text is drawn with the small built-in font (platform/BuiltinFont.h) into a rectangle, with
//   the DT_ alignment flags, clipped to the rectangle unless DT_NOCLIP.
// - Transfers between contexts: BitBlt with SRCCOPY, SRCPAINT (source OR destination) and
//   SRCAND (source AND destination), TransparentBlt (stretched, one colour left out), and
//   rectangle gradients.
// - A context can keep a log of what it was asked to draw (DrawCallLog), with the integer
//   coordinates it received, so that tests can check calls rather than pixel footprints. A
//   memory context takes the log of the context it was made compatible with.
//
// Device contexts and their objects are not shared between threads without a lock held by the
// caller; the stock objects may be selected into contexts of any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/GdiTypes.h"
#include "platform/Image.h"
#include "platform/WinTypes.h"

class CDC;
class CGdiObject;
class CPen;
class CBrush;
class CBitmap;
class CFont;

using HDC = CDC *;
using HGDIOBJ = void *;
using HBRUSH = void *;
using HBITMAP = void *;
using COLOR16 = uint16_t;

// Pen styles (every style but PS_NULL draws solid).
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

// Background modes of text.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Raster operations of BitBlt.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;

// DrawText formats.
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;

// Gradients: the corner colours as 16-bit channels (the 8-bit value times 256).
struct TRIVERTEX {
  LONG x;
  LONG y;
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
};
struct GRADIENT_RECT {
  ULONG UpperLeft;
  ULONG LowerRight;
};
inline constexpr ULONG GRADIENT_FILL_RECT_H = 0;
inline constexpr ULONG GRADIENT_FILL_RECT_V = 1;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void *bmBits;
};

namespace platform {

// One call a device context received: its name, its integer arguments and its text.
struct DrawCall {
  std::string name;
  std::vector<int64_t> args;
  std::u16string text;
  friend bool operator==(const DrawCall &a, const DrawCall &b) {
    return a.name == b.name && a.args == b.args && a.text == b.text;
  }
  // "Name a b c" (and the text in quotes, as UTF-8, when there is one).
  std::string ToString() const;
};

// The calls of the contexts that share it, in order; safe to fill from one thread and read
// from another.
class DrawCallLog {
public:
  void Add(DrawCall call);
  std::vector<DrawCall> Calls() const;
  // The calls as ToString lines; with a name, only the calls of that name.
  std::vector<std::string> Lines(const std::string &name = std::string()) const;
  void Clear();

private:
  mutable std::mutex m_mutex;
  std::vector<DrawCall> m_calls;
};

enum class GdiKind { Pen, Brush, Bitmap, Font };

// What a drawing object's handle refers to. It lives while an object or a device context holds
// it, so that a context never draws with something that is gone.
struct GdiState {
  GdiState(GdiKind k, bool isStock) : kind(k), stock(isStock) {}
  virtual ~GdiState() = default;
  const GdiKind kind;
  const bool stock;
  std::atomic<int> selections{0};          // contexts that hold it (not counted for stock objects)
  std::atomic<CGdiObject *> owner{nullptr}; // the object it belongs to, for SelectObject's result
};

struct PenState : GdiState {
  PenState(int s, int w, COLORREF c, bool isStock = false) : GdiState(GdiKind::Pen, isStock), style(s), width(w), colour(c) {}
  int style;
  int width;
  COLORREF colour;
};

struct BrushState : GdiState {
  BrushState(bool isHollow, COLORREF c, bool isStock = false) : GdiState(GdiKind::Brush, isStock), hollow(isHollow), colour(c) {}
  bool hollow;
  COLORREF colour;
};

struct BitmapState : GdiState {
  explicit BitmapState(Image i, bool isStock = false) : GdiState(GdiKind::Bitmap, isStock), image(std::move(i)) {}
  Image image;
};

struct FontState : GdiState {
  FontState(int h, std::u16string f, bool isStock = false) : GdiState(GdiKind::Font, isStock), height(h), face(std::move(f)) {}
  int height; // pixels
  std::u16string face;
};

// A stock object; null for an unknown index.
CGdiObject *StockObject(int index);

struct GdiStock; // builds the stock objects

} // namespace platform

// A drawing object. Not copyable; deleting it while a device context holds it fails, and an
// object destroyed while selected leaves what it held to the context until it is deselected.
class CGdiObject {
public:
  CGdiObject() = default;
  virtual ~CGdiObject();
  CGdiObject(const CGdiObject &) = delete;
  CGdiObject &operator=(const CGdiObject &) = delete;

  // Releases what the object holds; FALSE when it holds nothing or a context holds it.
  // Releasing a stock object only lets go of it.
  BOOL DeleteObject();
  // Takes a stock object; FALSE for an unknown index, one of another kind than this object,
  // or when the object already holds something.
  BOOL CreateStockObject(int index);
  HGDIOBJ GetSafeHandle() const { return m_state.get(); }
  // Whether a device context holds it.
  bool IsSelected() const { return m_state && m_state->selections.load() > 0; }

protected:
  explicit CGdiObject(platform::GdiKind kind) : m_kind(kind), m_anyKind(false) {}
  // Takes the new state; FALSE when something is held already.
  BOOL Attach(std::shared_ptr<platform::GdiState> state);
  template <typename T>
  T *State() const {
    return static_cast<T *>(m_state.get());
  }

private:
  friend class CDC;
  friend struct platform::GdiStock;

  std::shared_ptr<platform::GdiState> m_state;
  platform::GdiKind m_kind = platform::GdiKind::Pen;
  bool m_anyKind = true;
};

class CPen : public CGdiObject {
public:
  CPen() : CGdiObject(platform::GdiKind::Pen) {}
  CPen(int style, int width, COLORREF colour) : CPen() { CreatePen(style, width, colour); }
  // A width below 1 draws one pixel wide.
  BOOL CreatePen(int style, int width, COLORREF colour);
};

class CBrush : public CGdiObject {
public:
  CBrush() : CGdiObject(platform::GdiKind::Brush) {}
  explicit CBrush(COLORREF colour) : CBrush() { CreateSolidBrush(colour); }
  BOOL CreateSolidBrush(COLORREF colour);
};

class CFont : public CGdiObject {
public:
  CFont() : CGdiObject(platform::GdiKind::Font) {}
  // A font of pointSize / 10 points (at 96 pixels per inch) of the given face. The drawing
  // layer draws every face with its built-in font, enlarged to the nearest whole multiple.
  BOOL CreatePointFont(int pointSize, const WCHAR *faceName, CDC *dc = nullptr);
};

class CBitmap : public CGdiObject {
public:
  CBitmap() : CGdiObject(platform::GdiKind::Bitmap) {}
  // A black picture of width x height in the colour layout of `dc` (all contexts share one);
  // FALSE when either side is not positive or the picture would be too large.
  BOOL CreateCompatibleBitmap(CDC *dc, int width, int height);
  // A bitmap holding a copy of the picture (the picture of a loaded file, for instance).
  BOOL CreateFromImage(const platform::Image &image);
  // The bitmap resource of that number or name, searched in every loaded module in the order
  // they were loaded (platform/Resources.h); FALSE when none has it.
  BOOL LoadBitmap(UINT resourceId);
  BOOL LoadBitmap(const WCHAR *resourceName);
  // Its size and depth (32 bits per pixel); 0 when it holds nothing.
  int GetBitmap(BITMAP *info) const;
  // The picture; null when it holds nothing. Not to be read while another thread draws on it.
  const platform::Image *GetImage() const;
};

class CDC {
public:
  CDC() = default;
  virtual ~CDC();
  CDC(const CDC &) = delete;
  CDC &operator=(const CDC &) = delete;

  // Makes this a memory context compatible with `dc` (null: the screen); it takes dc's call
  // log. FALSE when this is a context already.
  BOOL CreateCompatibleDC(CDC *dc);
  // Lets go of everything selected (the objects can then be deleted).
  BOOL DeleteDC();
  HDC GetSafeHdc() const { return m_created ? const_cast<CDC *>(this) : nullptr; }
  bool IsMemoryDC() const { return m_memory; }

  // Each returns the object selected before (null on failure, or when the object selected
  // before no longer exists).
  CPen *SelectObject(CPen *pen);
  CBrush *SelectObject(CBrush *brush);
  CFont *SelectObject(CFont *font);
  // Only into a memory context, and only a bitmap that no other context holds.
  CBitmap *SelectObject(CBitmap *bitmap);
  CGdiObject *SelectStockObject(int index);
  CBitmap *GetCurrentBitmap() const;
  CPen *GetCurrentPen() const;
  CBrush *GetCurrentBrush() const;

  // Each setter returns the value before.
  COLORREF SetTextColor(COLORREF colour);
  COLORREF GetTextColor() const { return m_textColour; }
  COLORREF SetBkColor(COLORREF colour);
  COLORREF GetBkColor() const { return m_bkColour; }
  int SetBkMode(int mode);
  int GetBkMode() const { return m_bkMode; }

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const { return m_position; }
  // Lines through the points (the current position is neither used nor changed).
  BOOL Polyline(const POINT *points, int count);
  BOOL Polygon(const POINT *points, int count);
  // A rectangle with corners rounded by ellipses of width x height, filled with the brush
  // and outlined with the pen.
  BOOL RoundRect(int left, int top, int right, int bottom, int width, int height);
  void FillRect(LPCRECT rect, CBrush *brush);
  void FillSolidRect(LPCRECT rect, COLORREF colour);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);

  // The text (count units, or up to its terminator when count is negative) in the
  // rectangle; returns the height of the text drawn. With DT_CALCRECT it draws nothing and
  // sets the rectangle's right and bottom to the text's extent.
  int DrawText(const WCHAR *text, int count, LPRECT rect, UINT format);

  BOOL BitBlt(int x, int y, int width, int height, CDC *source, int xSource, int ySource, DWORD rop);
  // Copies the source rectangle onto the destination rectangle, stretched by taking the
  // nearest source pixel, leaving out the source pixels of the transparent colour.
  BOOL TransparentBlt(int xDest, int yDest, int wDest, int hDest, CDC *source, int xSource, int ySource, int wSource,
                      int hSource, UINT transparent);
  // Rectangle gradients (GRADIENT_FILL_RECT_H or _V); each rectangle covers its upper-left
  // corner up to, not including, its lower-right corner.
  BOOL GradientFill(const TRIVERTEX *vertices, ULONG vertexCount, const GRADIENT_RECT *rects, ULONG rectCount, ULONG mode);

  COLORREF GetPixel(int x, int y) const;
  COLORREF SetPixel(int x, int y, COLORREF colour);

  void SetCallLog(std::shared_ptr<platform::DrawCallLog> log) { m_log = std::move(log); }
  const std::shared_ptr<platform::DrawCallLog> &GetCallLog() const { return m_log; }

protected:
  // A context that draws on a surface it does not select (a window's client area, the screen).
  void AttachSurface(std::shared_ptr<platform::BitmapState> surface, std::shared_ptr<platform::DrawCallLog> log);

private:
  void Init();
  platform::Image *Target();
  const platform::Image *Target() const;
  std::shared_ptr<platform::GdiState> Swap(std::shared_ptr<platform::GdiState> &slot, std::shared_ptr<platform::GdiState> next);
  void Log(const char *name, std::vector<int64_t> args, std::u16string text = std::u16string()) const;
  void DrawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
  void Outline(const POINT *points, int count, bool closed);

  bool m_created = false;
  bool m_memory = false;
  std::shared_ptr<platform::BitmapState> m_surface; // a window's or the screen's picture
  std::shared_ptr<platform::GdiState> m_bitmap;
  std::shared_ptr<platform::GdiState> m_pen;
  std::shared_ptr<platform::GdiState> m_brush;
  std::shared_ptr<platform::GdiState> m_font;
  COLORREF m_textColour = RGB(0, 0, 0);
  COLORREF m_bkColour = RGB(255, 255, 255);
  int m_bkMode = OPAQUE;
  CPoint m_position;
  std::shared_ptr<platform::DrawCallLog> m_log;
};
