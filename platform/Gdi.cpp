/*
 * Draws lines, shapes, text and picture transfers in software on images in memory, and can record
 * the calls in a log. Pens, brushes, fonts and bitmaps are light handles over shared GdiState
 * objects, and a context holds the states themselves, so a handle may go away while its state is
 * still in use. Two fields of the state tie this together: `owner` leads back to the handle, and
 * `selections` counts the contexts holding it. CreateCompatibleDC or AttachSurface must come
 * before drawing. A call such as LineTo or BitBlt then logs its arguments, gets its image from
 * Target() and limits its work to that image.
 */
#include "platform/Gdi.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/BuiltinFont.h"
#include "platform/Resources.h"
#include "platform/TextCodec.h"

using platform::BitmapState;
using platform::BrushState;
using platform::FontState;
using platform::GdiKind;
using platform::GdiState;
using platform::Image;
using platform::PenState;

// ---------------------------------------------------------------------------------------
// Call log

namespace platform {

// A LineTo with arguments 10 and 20 becomes `LineTo 10 20`. The text is converted to UTF-8 and
// added in quotes, and left out entirely when empty.
std::string DrawCall::ToString() const {
  std::string s = name;
  for (int64_t a : args) s += " " + std::to_string(a);
  if (!text.empty()) s += " \"" + Utf16ToUtf8(text) + "\"";
  return s;
}

// A memory context takes over the log of the context it was made from, so several contexts can add
// to one log. The lock makes the order of the entries the order of these calls.
void DrawCallLog::Add(DrawCall call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(std::move(call));
}

// Returns a copy made under the lock, so the caller can walk it while drawing goes on adding
// entries.
std::vector<DrawCall> DrawCallLog::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

// An empty name selects the whole log; otherwise the name must match exactly, case included.
std::vector<std::string> DrawCallLog::Lines(const std::string &name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> lines;
  for (const DrawCall &c : m_calls)
    if (name.empty() || c.name == name) lines.push_back(c.ToString());
  return lines;
}

void DrawCallLog::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

} // namespace platform

// ---------------------------------------------------------------------------------------
// Stock objects

namespace {

// The table is indexed by the stock constants themselves, so it must reach past the largest one
// filled in below. A larger constant added there would write beyond the array unless this grows
// too.
constexpr int kStockCount = DEFAULT_GUI_FONT + 1;
// Stock fonts are drawn at the built-in font's own size.
constexpr int kStockFontHeight = platform::kGlyphLineHeight;

} // namespace

// The stock objects live as long as the process (they are never destroyed, so that a context
// of static lifetime may still hold one).
struct platform::GdiStock {
  // Indices without an entry below stay null, and StockObject hands that null on.
  CGdiObject *objects[kStockCount] = {};
  // Kept outside the array because no stock index leads to it; CreateCompatibleDC takes it from
  // here.
  CBitmap *defaultBitmap = nullptr;

  // Built on first use. The language runs the initialiser of a local static once even when several
  // threads arrive together, and the table is only read afterwards.
  static const GdiStock &Table() {
    static const GdiStock *table = [] {
      auto *t = new GdiStock();
      // The last argument marks the state as stock, which takes it out of the selection counting
      // and lets handles drop it at any time.
      auto brush = [](COLORREF c) { return std::make_shared<BrushState>(false, c, true); };
      auto pen = [](int style, COLORREF c) { return std::make_shared<PenState>(style, 1, c, true); };
      const std::pair<int, std::shared_ptr<GdiState>> entries[] = {
          {WHITE_BRUSH, brush(RGB(255, 255, 255))},
          {LTGRAY_BRUSH, brush(RGB(192, 192, 192))},
          {GRAY_BRUSH, brush(RGB(128, 128, 128))},
          {DKGRAY_BRUSH, brush(RGB(64, 64, 64))},
          {BLACK_BRUSH, brush(RGB(0, 0, 0))},
          {NULL_BRUSH, std::make_shared<BrushState>(true, RGB(0, 0, 0), true)},
          {WHITE_PEN, pen(PS_SOLID, RGB(255, 255, 255))},
          {BLACK_PEN, pen(PS_SOLID, RGB(0, 0, 0))},
          {NULL_PEN, pen(PS_NULL, RGB(0, 0, 0))},
          {SYSTEM_FONT, std::make_shared<FontState>(kStockFontHeight, u"System", true)},
          {DEFAULT_GUI_FONT, std::make_shared<FontState>(kStockFontHeight, u"MS Shell Dlg", true)},
      };
      for (const auto &[index, state] : entries) t->objects[index] = Make(state);
      // What a new memory context holds: one pixel, which drawing leaves alone.
      t->defaultBitmap = static_cast<CBitmap *>(Make(std::make_shared<BitmapState>(Image(1, 1), true)));
      return t;
    }();
    return *table;
  }

  // The handle's class must match the state's kind: SelectStockObject casts statically by kind,
  // and OwnerAs finds the handle again by its dynamic type.
  static CGdiObject *Make(std::shared_ptr<GdiState> state) {
    CGdiObject *object = nullptr;
    switch (state->kind) {
    case GdiKind::Pen: object = new CPen(); break;
    case GdiKind::Brush: object = new CBrush(); break;
    case GdiKind::Bitmap: object = new CBitmap(); break;
    case GdiKind::Font: object = new CFont(); break;
    }
    // Set before the move below, which leaves `state` empty. Through this owner, selecting
    // something over a stock pen can return the stock CPen.
    state->owner.store(object);
    object->m_state = std::move(state);
    return object;
  }
};

// Null both for an index outside the table and for one that has no object.
CGdiObject *platform::StockObject(int index) {
  if (index < 0 || index >= kStockCount) return nullptr;
  return GdiStock::Table().objects[index];
}

// ---------------------------------------------------------------------------------------
// Drawing objects

CGdiObject::~CGdiObject() {
  // Nothing to give back when no state was ever attached or DeleteObject has already run.
  if (!m_state) return;
  CGdiObject *self = this;
  // Clears the owner only if it is this object. A handle filled by CreateStockObject shares a
  // state owned by the table's object, and that link must outlive the handle. Once cleared, a
  // context asked for its current object returns null instead of a dangling pointer.
  m_state->owner.compare_exchange_strong(self, nullptr);
  // A context that still holds the state keeps it alive until it lets go.
  m_state.reset();
}

// Lets go of the state and leaves the handle empty, ready for another Create call. For a stock
// state only this handle's share is dropped, and the result is still TRUE.
BOOL CGdiObject::DeleteObject() {
  if (!m_state) return FALSE;
  if (!m_state->stock) {
    // A pen selected into two contexts counts 2 and can be deleted only after both have selected
    // something else or been deleted themselves.
    if (m_state->selections.load() > 0) return FALSE;
    CGdiObject *self = this;
    m_state->owner.compare_exchange_strong(self, nullptr);
  }
  m_state.reset();
  return TRUE;
}

// Shares the stock state instead of building a new one. The owner stays the table's object, so a
// later SelectObject returns that object and not this handle.
BOOL CGdiObject::CreateStockObject(int index) {
  CGdiObject *stock = platform::StockObject(index);
  if (!stock || m_state) return FALSE;
  // A typed handle takes only a state of its own kind, since its class later reads the state as
  // that type.
  if (!m_anyKind && stock->m_state->kind != m_kind) return FALSE;
  m_state = stock->m_state;
  return TRUE;
}

// Common end of the Create functions. It fails while a state is already held, so a handle must go
// through DeleteObject before it is created again. The state keeps this object's raw address as
// its owner until the handle lets go.
BOOL CGdiObject::Attach(std::shared_ptr<GdiState> state) {
  if (m_state || !state) return FALSE;
  state->owner.store(this);
  m_state = std::move(state);
  return TRUE;
}

// Widths of zero and below become 1, which sends DrawLine down its one-pixel path. The mask keeps
// the three colour bytes and drops the top one.
BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
  return Attach(std::make_shared<PenState>(style, width < 1 ? 1 : width, colour & 0x00FFFFFF));
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) { return Attach(std::make_shared<BrushState>(false, colour & 0x00FFFFFF)); }

BOOL CFont::CreatePointFont(int pointSize, const WCHAR *faceName, CDC *) {
  if (pointSize <= 0) return FALSE;
  // The size is in tenths of a point, turned into pixels at 96 per inch with rounding: 120 (12
  // points) gives (11520 + 360) / 720 = 16. The product is made in 64 bits so that a large size
  // does not overflow, and a size of 1, which would round to 0, is raised to 1 below.
  const int height = static_cast<int>((static_cast<int64_t>(pointSize) * 96 + 360) / 720);
  return Attach(std::make_shared<FontState>(height < 1 ? 1 : height, faceName ? faceName : u""));
}

// The context is ignored, since pictures here have one pixel format. The size is checked before an
// Image of it is built.
BOOL CBitmap::CreateCompatibleBitmap(CDC *, int width, int height) {
  if (!Image::SizeAllowed(width, height)) return FALSE;
  return Attach(std::make_shared<BitmapState>(Image(width, height)));
}

BOOL CBitmap::CreateFromImage(const Image &image) {
  if (image.Empty()) return FALSE;
  return Attach(std::make_shared<BitmapState>(image));
}

// Searches the modules in the order LoadedModules gives them, and the first that has the resource
// decides. If this handle already holds a bitmap, the result is FALSE even though the resource was
// found.
BOOL CBitmap::LoadBitmap(UINT resourceId) {
  Image image;
  for (HMODULE m : platform::LoadedModules())
    if (platform::FindBitmapResource(m, resourceId, image)) return CreateFromImage(image);
  return FALSE;
}

BOOL CBitmap::LoadBitmap(const WCHAR *resourceName) {
  Image image;
  for (HMODULE m : platform::LoadedModules())
    if (platform::FindBitmapResource(m, resourceName, image)) return CreateFromImage(image);
  return FALSE;
}

// Returns the number of bytes written, or 0 when there is no bitmap or no place to write. A row is
// four bytes per pixel, so 10 pixels give 40, and the bits pointer is null because the pixels are
// not handed out this way.
int CBitmap::GetBitmap(BITMAP *info) const {
  const Image *image = GetImage();
  if (!image || !info) return 0;
  *info = BITMAP{0, image->Width(), image->Height(), image->Width() * 4, 1, 32, nullptr};
  return static_cast<int>(sizeof(BITMAP));
}

const Image *CBitmap::GetImage() const {
  const BitmapState *state = State<BitmapState>();
  return state ? &state->image : nullptr;
}

// ---------------------------------------------------------------------------------------
// Rasterising

namespace {

using Point64 = std::pair<int64_t, int64_t>;

// Fills the polygon by the even-odd rule; a pixel is inside when its centre is.
void FillPolygon(Image &image, const std::vector<Point64> &points, COLORREF colour) {
  // Fewer than three corners enclose no area.
  if (points.size() < 3) return;
  int64_t minY = points[0].second, maxY = minY;
  for (const Point64 &p : points) {
    minY = std::min(minY, p.second);
    maxY = std::max(maxY, p.second);
  }
  // Corners are whole numbers and rows are tested at their centres, so the row at maxY is never
  // crossed and the upper bound is exclusive.
  const int64_t y0 = std::max<int64_t>(minY, 0), y1 = std::min<int64_t>(maxY, image.Height());
  // One pixel beyond the right edge, so far-off crossings can be clamped before they become
  // integers; converting a double outside the integer range is undefined.
  const double limit = static_cast<double>(image.Width()) + 1.0;
  std::vector<double> crossings;
  for (int64_t y = y0; y < y1; ++y) {
    const double yc = static_cast<double>(y) + 0.5;
    crossings.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      const Point64 &a = points[i], &b = points[(i + 1) % points.size()];
      // An edge counts when exactly one of its ends lies above the row's centre. Horizontal edges
      // therefore drop out, which keeps the division below from having a zero divisor, and a
      // closed outline gives an even number of crossings.
      if ((static_cast<double>(a.second) <= yc) == (static_cast<double>(b.second) <= yc)) continue;
      const double t = (yc - static_cast<double>(a.second)) / static_cast<double>(b.second - a.second);
      crossings.push_back(static_cast<double>(a.first) + t * static_cast<double>(b.first - a.first));
    }
    std::sort(crossings.begin(), crossings.end());
    // Sorted crossings are taken in pairs: inside from the first to the second, outside until the
    // third, and so on. Where an outline overlaps itself twice, the overlap stays unfilled.
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // Pixels whose centre x + 0.5 lies in [xa, xb); kept within the picture before the
      // conversion to integers.
      const double xa = std::clamp(std::ceil(crossings[k] - 0.5), -1.0, limit);
      // Crossings at 1.5 and 4 give ceil(1.0) = 1 and ceil(3.5) = 4, so pixels 1, 2 and 3 are
      // filled. With the end exclusive, two shapes sharing an edge do not both paint the pixels
      // along it.
      const double xb = std::clamp(std::ceil(crossings[k + 1] - 0.5), -1.0, limit);
      image.FillSpan(y, static_cast<int64_t>(xa), static_cast<int64_t>(xb), colour);
    }
  }
}

// The convex hull of the points, counter-clockwise (monotone chain).
std::vector<Point64> ConvexHull(std::vector<Point64> p) {
  std::sort(p.begin(), p.end());
  // The squares of a short wide line can share corners, and the hull is built from distinct
  // points.
  p.erase(std::unique(p.begin(), p.end()), p.end());
  if (p.size() < 3) return p;
  auto cross = [](const Point64 &o, const Point64 &a, const Point64 &b) {
    // Positive when the path o, a, b turns towards the positive side. The loops below drop the
    // middle point at zero or less, so points on a straight edge do not stay in the hull.
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<Point64> hull(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  // The second chain runs back from the last point to the first. `t` keeps it from removing points
  // of the first chain, whose end it starts from.
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
    hull[k++] = p[i - 1];
  }
  // The second chain ends on the starting point again, so that repeated point is cut off.
  hull.resize(k - 1);
  return hull;
}

// The pixel of step i of the line from (x0, y0) with `major` steps along its longer axis and
// `minor` along the other (Bresenham's choice: the nearer pixel, halves rounded up).
struct LineSteps {
  // From (0, 0) to (5, 2), `major` is 5 and `minor` 2, and steps 0 to 4 give (0,0), (1,0), (2,1),
  // (3,1), (4,2).
  int64_t x0, y0, dx, dy;
  bool xMajor;
  int64_t major, minor, sMajor, sMinor;

  LineSteps(int64_t ax, int64_t ay, int64_t bx, int64_t by) : x0(ax), y0(ay), dx(bx - ax), dy(by - ay) {
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // Stepping along the longer axis gives one pixel per step without gaps, because the other
    // coordinate moves by at most one. Equal lengths count as horizontal.
    xMajor = adx >= ady;
    major = xMajor ? adx : ady;
    minor = xMajor ? ady : adx;
    sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
    sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
  }
  // Needs `major` above 0, which DrawLine ensures by turning away lines of no length. Halves round
  // away from the start, so direction matters: (0,0) to (2,1) passes (1,1), while the way back
  // passes (1,0).
  Point64 At(int64_t i) const {
    // With coordinates across the whole int range, 2 * i * minor can reach about 2^65, more than
    // 64 bits hold.
    const __int128 num = static_cast<__int128>(2) * i * minor + major;
    const int64_t off = static_cast<int64_t>(num / (static_cast<__int128>(2) * major));
    const int64_t a = sMajor * i, b = sMinor * off;
    return xMajor ? Point64{x0 + a, y0 + b} : Point64{x0 + b, y0 + a};
  }
  // The steps [first, last] whose major coordinate lies in [lo, hi].
  void Range(int64_t lo, int64_t hi, int64_t &first, int64_t &last) const {
    const int64_t start = xMajor ? x0 : y0;
    // When the line runs towards lower coordinates the bounds change places: starting at 20 with
    // limits 0 to 9, the steps are 11 to 20.
    first = sMajor > 0 ? lo - start : start - hi;
    last = sMajor > 0 ? hi - start : start - lo;
    first = std::max<int64_t>(first, 0);
    // The end point is not part of the line, so the last step is major - 1. When nothing lies
    // within the limits, `last` ends up below `first`.
    last = std::min<int64_t>(last, major - 1);
  }
};

// The square of a pen of width w around a pixel.
void AddSquare(std::vector<Point64> &corners, const Point64 &p, int64_t w) {
  // Corners are pixel edges, as FillPolygon expects. A width of 3 covers one pixel on each side of
  // the centre; a width of 4 adds its extra pixel to the right and below.
  const int64_t l = p.first - (w - 1) / 2, t = p.second - (w - 1) / 2;
  corners.insert(corners.end(), {{l, t}, {l + w, t}, {l + w, t + w}, {l, t + w}});
}

} // namespace

// ---------------------------------------------------------------------------------------
// Device contexts

namespace {

// Null when the slot is empty, when the handle has been destroyed, or when the handle is of
// another class.
template <typename T>
T *OwnerAs(const std::shared_ptr<GdiState> &state) {
  return state ? dynamic_cast<T *>(state->owner.load()) : nullptr;
}

} // namespace

// Without this, the selection counts of whatever is still selected would never come down, and
// those objects could not be deleted.
CDC::~CDC() { DeleteDC(); }

// Sets the state a fresh context starts from. The bitmap, the surface and the memory flag are left
// to the two callers, which differ in exactly these.
void CDC::Init() {
  Swap(m_pen, platform::StockObject(BLACK_PEN)->m_state);
  Swap(m_brush, platform::StockObject(WHITE_BRUSH)->m_state);
  Swap(m_font, platform::StockObject(SYSTEM_FONT)->m_state);
  m_textColour = RGB(0, 0, 0);
  m_bkColour = RGB(255, 255, 255);
  m_bkMode = OPAQUE;
  m_position = CPoint(0, 0);
  m_created = true;
}

// The other context supplies only its log. The new context starts with the shared one-pixel
// bitmap, which Target() does not give out for drawing, so drawing has no effect until a bitmap is
// selected.
BOOL CDC::CreateCompatibleDC(CDC *dc) {
  if (m_created) return FALSE;
  Init();
  m_memory = true;
  // Assigned directly: the slot is empty here and a stock state is not counted.
  m_bitmap = platform::GdiStock::Table().defaultBitmap->m_state;
  m_log = dc ? dc->m_log : nullptr;
  return TRUE;
}

// Replaces whatever the context was before, giving back its selections first. A null surface is
// accepted: calls are then logged and succeed without drawing. Bitmaps cannot be selected into
// such a context, as it is not a memory one.
void CDC::AttachSurface(std::shared_ptr<BitmapState> surface, std::shared_ptr<platform::DrawCallLog> log) {
  DeleteDC();
  Init();
  m_surface = std::move(surface);
  m_log = std::move(log);
}

BOOL CDC::DeleteDC() {
  if (!m_created) return FALSE;
  // Swapping in null lowers the selection count of each object, after which it can be deleted, and
  // the bitmap can be selected into another context.
  Swap(m_pen, nullptr);
  Swap(m_brush, nullptr);
  Swap(m_font, nullptr);
  Swap(m_bitmap, nullptr);
  m_surface.reset();
  m_created = false;
  m_memory = false;
  return TRUE;
}

// Puts `next` in the slot and moves the selection count with it. The new state is counted before
// the old one is released, so selecting the same pen again goes from 1 to 2 and back and never
// shows 0 in between. The old state is returned so that it lives until the caller has looked up
// its owner.
std::shared_ptr<GdiState> CDC::Swap(std::shared_ptr<GdiState> &slot, std::shared_ptr<GdiState> next) {
  if (next && !next->stock) next->selections.fetch_add(1);
  std::shared_ptr<GdiState> old = std::move(slot);
  slot = std::move(next);
  if (old && !old->stock) old->selections.fetch_sub(1);
  return old;
}

// Returns the pen selected before, for the caller to put back later, or null if that handle no
// longer exists.
CPen *CDC::SelectObject(CPen *pen) {
  if (!m_created || !pen || !pen->m_state) return nullptr;
  const PenState *p = pen->State<PenState>();
  Log("SelectPen", {p->style, p->width, p->colour});
  return OwnerAs<CPen>(Swap(m_pen, pen->m_state));
}

CBrush *CDC::SelectObject(CBrush *brush) {
  if (!m_created || !brush || !brush->m_state) return nullptr;
  const BrushState *b = brush->State<BrushState>();
  Log("SelectBrush", {b->hollow ? 1 : 0, b->colour});
  return OwnerAs<CBrush>(Swap(m_brush, brush->m_state));
}

// A change of font leaves no entry in the log, unlike one of pen or brush.
CFont *CDC::SelectObject(CFont *font) {
  if (!m_created || !font || !font->m_state) return nullptr;
  return OwnerAs<CFont>(Swap(m_font, font->m_state));
}

CBitmap *CDC::SelectObject(CBitmap *bitmap) {
  if (!m_memory || !bitmap || !bitmap->m_state) return nullptr;
  std::shared_ptr<GdiState> state = bitmap->m_state;
  // Selecting the current bitmap again must be caught here, because its count is already 1 and the
  // claim below would fail.
  if (state == m_bitmap) return bitmap;
  if (!state->stock) {
    int free = 0;
    // Tests that the bitmap is free and claims it in a single step. With a separate test and
    // increment, two contexts on different threads could both take it.
    if (!state->selections.compare_exchange_strong(free, 1)) return nullptr; // held by another context
  }
  // Swap is not used because the claim above has already counted the new bitmap, and Swap would
  // count it a second time.
  std::shared_ptr<GdiState> old = std::move(m_bitmap);
  m_bitmap = std::move(state);
  if (old && !old->stock) old->selections.fetch_sub(1);
  return OwnerAs<CBitmap>(old);
}

// Goes through the typed SelectObject, so logging and the returned previous object are the same as
// for an ordinary handle.
CGdiObject *CDC::SelectStockObject(int index) {
  CGdiObject *stock = platform::StockObject(index);
  if (!stock) return nullptr;
  switch (stock->m_state->kind) {
  case GdiKind::Pen: return SelectObject(static_cast<CPen *>(stock));
  case GdiKind::Brush: return SelectObject(static_cast<CBrush *>(stock));
  case GdiKind::Font: return SelectObject(static_cast<CFont *>(stock));
  case GdiKind::Bitmap: return SelectObject(static_cast<CBitmap *>(stock));
  }
  return nullptr;
}

CBitmap *CDC::GetCurrentBitmap() const { return OwnerAs<CBitmap>(m_bitmap); }
CPen *CDC::GetCurrentPen() const { return OwnerAs<CPen>(m_pen); }
CBrush *CDC::GetCurrentBrush() const { return OwnerAs<CBrush>(m_brush); }

COLORREF CDC::SetTextColor(COLORREF colour) {
  // Logged as passed, whereas the stored colour loses its top byte.
  Log("SetTextColor", {colour});
  return std::exchange(m_textColour, colour & 0x00FFFFFF);
}

COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(m_bkColour, colour & 0x00FFFFFF); }

// An unknown mode returns 0, changes nothing and is not logged.
int CDC::SetBkMode(int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  Log("SetBkMode", {mode});
  return std::exchange(m_bkMode, mode);
}

// The image to draw on, or null when there is none; drawing calls treat null as nothing to do.
Image *CDC::Target() {
  if (!m_created) return nullptr;
  if (!m_memory) return m_surface ? &m_surface->image : nullptr;
  if (!m_bitmap || m_bitmap->stock) return nullptr; // the stock bitmap is never drawn on
  return &static_cast<BitmapState *>(m_bitmap.get())->image;
}

// The overload for const contexts, used by GetPixel, which also lets the stock bitmap be read.
// BitBlt and TransparentBlt hold a non-const source and so get the overload above, which gives
// null for the stock bitmap.
const Image *CDC::Target() const {
  if (!m_created) return nullptr;
  const GdiState *state = m_memory ? m_bitmap.get() : m_surface.get();
  return state ? &static_cast<const BitmapState *>(state)->image : nullptr;
}

void CDC::Log(const char *name, std::vector<int64_t> args, std::u16string text) const {
  if (m_log) m_log->Add(platform::DrawCall{name, std::move(args), std::move(text)});
}

CPoint CDC::MoveTo(int x, int y) {
  Log("MoveTo", {x, y});
  return std::exchange(m_position, CPoint(x, y));
}

// The position moves to the end even when the pen or the missing image leaves nothing drawn. The
// end pixel itself is left out, so the next LineTo begins on it without painting it twice.
BOOL CDC::LineTo(int x, int y) {
  if (!m_created) return FALSE;
  Log("LineTo", {x, y});
  DrawLine(m_position.x, m_position.y, x, y);
  m_position = CPoint(x, y);
  return TRUE;
}

void CDC::DrawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  Image *image = Target();
  const PenState *pen = static_cast<const PenState *>(m_pen.get());
  // The test for equal ends also protects LineSteps::At, which divides by the length. Every style
  // other than PS_NULL is drawn solid.
  if (!image || !pen || pen->style == PS_NULL || (x0 == x1 && y0 == y1)) return;
  const LineSteps line(x0, y0, x1, y1);
  if (pen->width <= 1) {
    // Only the steps that can fall inside the picture are visited.
    int64_t first = 0, last = -1;
    // A line from 0 to a million on a picture 100 wide takes at most 100 steps. Only the longer
    // axis is limited; the other coordinate may still lie outside and is left to Image::SetPixel.
    line.Range(0, (line.xMajor ? image->Width() : image->Height()) - 1, first, last);
    for (int64_t i = first; i <= last; ++i) {
      const Point64 p = line.At(i);
      image->SetPixel(p.first, p.second, pen->colour);
    }
    return;
  }
  // A wide pen: the squares around the first and the last pixel, and all between them.
  std::vector<Point64> corners;
  // A pen of width 3 from (0, 0) to (10, 0) places squares around x = 0 and x = 9. Their hull runs
  // from -1 to 11 across and -1 to 2 down, which fills columns -1 to 10 of rows -1 to 1 before
  // clipping.
  AddSquare(corners, line.At(0), pen->width);
  AddSquare(corners, line.At(line.major - 1), pen->width);
  FillPolygon(*image, ConvexHull(std::move(corners)), pen->colour);
}

// Each segment omits its end and the next one starts there, so joints are painted once. An open
// outline leaves its last point unpainted. Two points are not closed, since that would only
// retrace the same segment.
void CDC::Outline(const POINT *points, int count, bool closed) {
  for (int i = 0; i + 1 < count; ++i) DrawLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
  if (closed && count > 2) DrawLine(points[count - 1].x, points[count - 1].y, points[0].x, points[0].y);
}

namespace {

std::vector<int64_t> Coordinates(const POINT *points, int count) {
  std::vector<int64_t> args;
  for (int i = 0; i < count; ++i) {
    args.push_back(points[i].x);
    args.push_back(points[i].y);
  }
  return args;
}

} // namespace

// Neither reads nor moves the current position.
BOOL CDC::Polyline(const POINT *points, int count) {
  if (!m_created || !points || count < 2) return FALSE;
  Log("Polyline", Coordinates(points, count));
  Outline(points, count, false);
  return TRUE;
}

BOOL CDC::Polygon(const POINT *points, int count) {
  if (!m_created || !points || count < 2) return FALSE;
  Log("Polygon", Coordinates(points, count));
  Image *image = Target();
  const BrushState *brush = static_cast<const BrushState *>(m_brush.get());
  // The inside is filled before the outline is drawn, because the fill also covers pixels the
  // outline runs over. With two points nothing is filled and only the line appears.
  if (image && brush && !brush->hollow) {
    std::vector<Point64> pts;
    for (int i = 0; i < count; ++i) pts.emplace_back(points[i].x, points[i].y);
    FillPolygon(*image, pts, brush->colour);
  }
  Outline(points, count, true);
  return TRUE;
}

// Works out the span of each visible row once, then uses the spans for both the fill and the
// outline, so the two agree on the shape. The right and bottom edges are exclusive.
BOOL CDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  if (!m_created) return FALSE;
  Log("RoundRect", {left, top, right, bottom, width, height});
  Image *image = Target();
  if (!image) return TRUE;
  int64_t l = std::min(left, right), r = std::max(left, right), t = std::min(top, bottom), b = std::max(top, bottom);
  // Half the corner ellipse's width, limited so that opposite corners at most meet: a width of 200
  // in a rectangle 100 across gives a radius of 50. Negative sizes count as 0 and give square
  // corners.
  const double rx = static_cast<double>(std::min<int64_t>(std::max(width, 0), r - l)) / 2.0;
  const double ry = static_cast<double>(std::min<int64_t>(std::max(height, 0), b - t)) / 2.0;
  // The span [xl, xr) of each row inside the picture, by the rounded corners.
  const int64_t y0 = std::max<int64_t>(t, 0), y1 = std::min<int64_t>(b, image->Height());
  if (y0 >= y1) return TRUE;
  const double limit = static_cast<double>(image->Width()) + 1.0;
  std::vector<Point64> spans;
  for (int64_t y = y0; y < y1; ++y) {
    const double yc = static_cast<double>(y) + 0.5;
    double dy = 0.0;
    // How far the row's centre reaches into the rounded zone, measured from the level of the
    // ellipse's centre; it stays 0 for rows in the straight middle part.
    if (yc < static_cast<double>(t) + ry) dy = static_cast<double>(t) + ry - yc;
    else if (yc > static_cast<double>(b) - ry) dy = yc - (static_cast<double>(b) - ry);
    double xl = static_cast<double>(l), xr = static_cast<double>(r);
    if (ry > 0.0 && dy > 0.0) {
      const double q = dy / ry;
      // Half the ellipse's width at this row. For a 20 by 20 rectangle with corner size 10, row 0
      // has dy = 4.5, q = 0.9 and ex about 2.18. The span then runs from 2.82 to 17.18 and fills
      // pixels 3 to 16.
      const double ex = rx * std::sqrt(std::max(0.0, 1.0 - q * q));
      xl = static_cast<double>(l) + rx - ex;
      xr = static_cast<double>(r) - rx + ex;
    }
    // The clamp goes one pixel past the picture on each side, so where the shape is cut off at the
    // left or right, the span's end is never a visited pixel and is not painted as outline.
    spans.emplace_back(static_cast<int64_t>(std::clamp(std::ceil(xl - 0.5), -1.0, limit)),
                       static_cast<int64_t>(std::clamp(std::ceil(xr - 0.5), -1.0, limit)));
  }
  const BrushState *brush = static_cast<const BrushState *>(m_brush.get());
  if (brush && !brush->hollow)
    for (int64_t y = y0; y < y1; ++y) image->FillSpan(y, spans[y - y0].first, spans[y - y0].second, brush->colour);
  const PenState *pen = static_cast<const PenState *>(m_pen.get());
  if (pen && pen->style != PS_NULL) {
    // The outline: the pixels of the shape with a neighbour outside it.
    for (int64_t y = y0; y < y1; ++y) {
      const Point64 &s = spans[y - y0];
      for (int64_t x = std::max<int64_t>(s.first, 0); x < std::min<int64_t>(s.second, image->Width()); ++x) {
        // Looks at the same column in a neighbouring row. Near the corners a row may start several
        // pixels further out than the one above it. In the 20 by 20 example, row 0 starts at 3 and
        // row 1 at 1, so pixel 2 of row 1 also belongs to the outline.
        auto in = [&](int64_t row) {
          return row >= y0 && row < y1 && x >= spans[row - y0].first && x < spans[row - y0].second;
        };
        const bool edge = x == s.first || x == s.second - 1 || (y == t || !in(y - 1)) || (y == b - 1 || !in(y + 1));
        if (edge) image->SetPixel(x, y, pen->colour);
      }
    }
  }
  return TRUE;
}

// A hollow brush draws and logs nothing. Otherwise the call appears in the log once, through
// FillSolidRect.
void CDC::FillRect(LPCRECT rect, CBrush *brush) {
  if (!rect || !brush || !brush->m_state) return;
  const BrushState *b = brush->State<BrushState>();
  if (!b->hollow) FillSolidRect(rect, b->colour);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF colour) {
  if (!rect || !m_created) return;
  Log("FillRect", {rect->left, rect->top, rect->right, rect->bottom, colour & 0x00FFFFFF});
  Image *image = Target();
  if (!image) return;
  // The bottom is exclusive, and an inverted rectangle gives an empty range and fills nothing.
  const int64_t y0 = std::max<int64_t>(rect->top, 0), y1 = std::min<int64_t>(rect->bottom, image->Height());
  for (int64_t y = y0; y < y1; ++y) image->FillSpan(y, rect->left, rect->right, colour);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
  const RECT r{x, y, static_cast<LONG>(int64_t{x} + cx), static_cast<LONG>(int64_t{y} + cy)};
  FillSolidRect(&r, colour);
}

// Lays out text in fixed cells of the built-in font, whatever the face name, and returns the
// height of all lines. That height is returned even when there is no image to draw on. An empty
// text still counts as one line.
int CDC::DrawText(const WCHAR *text, int count, LPRECT rect, UINT format) {
  if (!m_created || !text || !rect) return 0;
  // A negative count means the text runs to its terminating zero.
  const size_t length = count < 0 ? platform::WideLength(text) : static_cast<size_t>(count);
  // The characters of each line; a surrogate pair is one character.
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The units D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without
      // its partner is kept as a character of its own.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // Dropped so that a CR LF pair makes one line break.
    if (c == U'\r') continue;
    if (c == U'\n' && !(format & DT_SINGLELINE)) {
      lines.emplace_back();
      continue;
    }
    lines.back().push_back(c == U'\n' ? U' ' : c);
  }
  const FontState *font = static_cast<const FontState *>(m_font.get());
  // Glyphs grow only in whole steps: the font height over the built-in line height, rounded to the
  // nearest and at least 1. Stock fonts have exactly that height and so are drawn at scale 1.
  const int64_t scale = std::max<int64_t>(1, font ? (font->height + platform::kGlyphLineHeight / 2) / platform::kGlyphLineHeight : 1);
  const int64_t cell = platform::kGlyphCellWidth * scale, lineHeight = platform::kGlyphLineHeight * scale;
  const int64_t textHeight = lineHeight * static_cast<int64_t>(lines.size());
  int64_t textWidth = 0;
  for (const auto &line : lines) textWidth = std::max<int64_t>(textWidth, cell * static_cast<int64_t>(line.size()));

  // Measures only: the right and bottom of the rectangle are moved to fit the text, and nothing is
  // drawn or logged.
  if (format & DT_CALCRECT) {
    rect->right = static_cast<LONG>(std::clamp<int64_t>(rect->left + textWidth, INT32_MIN, INT32_MAX));
    rect->bottom = static_cast<LONG>(std::clamp<int64_t>(rect->top + textHeight, INT32_MIN, INT32_MAX));
    return static_cast<int>(std::min<int64_t>(textHeight, INT32_MAX));
  }
  Log("DrawText", {rect->left, rect->top, rect->right, rect->bottom, format}, std::u16string(text, length));
  Image *image = Target();
  if (!image) return static_cast<int>(std::min<int64_t>(textHeight, INT32_MAX));

  int64_t clipL = 0, clipT = 0, clipR = image->Width(), clipB = image->Height();
  // Without DT_NOCLIP the text is kept to the part of the rectangle inside the picture; with it,
  // only the picture's edges limit the text.
  if (!(format & DT_NOCLIP)) {
    clipL = std::max<int64_t>(clipL, rect->left);
    clipT = std::max<int64_t>(clipT, rect->top);
    clipR = std::min<int64_t>(clipR, rect->right);
    clipB = std::min<int64_t>(clipB, rect->bottom);
  }
  auto fill = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1, COLORREF c) {
    for (int64_t y = std::max(y0, clipT); y < std::min(y1, clipB); ++y)
      image->FillSpan(y, std::max(x0, clipL), std::min(x1, clipR), c);
  };

  int64_t y = rect->top;
  // Vertical placement applies to single-line text only; otherwise the lines start at the top of
  // the rectangle.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (int64_t{rect->bottom} - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = int64_t{rect->bottom} - lineHeight;
  }
  for (const auto &line : lines) {
    const int64_t width = cell * static_cast<int64_t>(line.size());
    int64_t x = rect->left;
    // Computed for each line from its own width, so lines of different length are each centred. A
    // line wider than the rectangle starts left of it and is cut by the clip.
    if (format & DT_CENTER) x = rect->left + (int64_t{rect->right} - rect->left - width) / 2;
    else if (format & DT_RIGHT) x = int64_t{rect->right} - width;
    // Paints only the cells behind the text, not the whole rectangle.
    if (m_bkMode == OPAQUE) fill(x, y, x + width, y + lineHeight, m_bkColour);
    for (char32_t c : line) {
      if (x >= clipR || y >= clipB) break;
      // A cell entirely left of or above the clip is not drawn, but x must still advance past it
      // to keep the following characters in place.
      if (x + cell > clipL && y + lineHeight > clipT) {
        // Each entry is one row of the glyph, with bit 4 (0x10) as its leftmost column. A set bit
        // becomes a block of scale by scale pixels.
        const uint8_t *rows = platform::BuiltinGlyph(c);
        for (int r = 0; r < platform::kGlyphHeight; ++r)
          for (int k = 0; k < platform::kGlyphWidth; ++k)
            if (rows[r] & (0x10 >> k)) fill(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, m_textColour);
      }
      x += cell;
    }
    y += lineHeight;
  }
  return static_cast<int>(std::min<int64_t>(textHeight, INT32_MAX));
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC *source, int xSource, int ySource, DWORD rop) {
  if (!m_created || !source || !source->m_created || width < 0 || height < 0) return FALSE;
  // Copy, OR and AND are the operations carried out below; any other code fails before it is
  // logged.
  if (rop != SRCCOPY && rop != SRCPAINT && rop != SRCAND) return FALSE;
  Log("BitBlt", {x, y, width, height, xSource, ySource, rop});
  Image *dst = Target();
  const Image *src = source->Target();
  if (!dst || !src) return TRUE;
  // Only the part inside both pictures is visited.
  const int64_t i0 = std::max<int64_t>({0, -int64_t{x}, -int64_t{xSource}});
  // With x = -5, xSource = 2 and width = 20, a target 10 wide and a source 16 wide, i runs from
  // max(0, 5, -2) = 5 to min(20, 15, 14) = 14. Columns 0 to 8 of the target thus receive columns 7
  // to 15 of the source.
  const int64_t i1 = std::min<int64_t>({width, dst->Width() - int64_t{x}, src->Width() - int64_t{xSource}});
  const int64_t j0 = std::max<int64_t>({0, -int64_t{y}, -int64_t{ySource}});
  const int64_t j1 = std::min<int64_t>({height, dst->Height() - int64_t{y}, src->Height() - int64_t{ySource}});
  if (i0 >= i1 || j0 >= j1) return TRUE;
  // A transfer within one picture reads the source before it writes.
  Image copy;
  // Happens when a context copies from itself or from another one on the same surface. Shifting a
  // picture right in place would otherwise read back pixels already overwritten.
  if (src == dst) {
    copy = *src;
    src = &copy;
  }
  for (int64_t j = j0; j < j1; ++j) {
    const COLORREF *s = src->Row(static_cast<int>(ySource + j)) + xSource;
    COLORREF *d = dst->Row(static_cast<int>(y + j)) + x;
    for (int64_t i = i0; i < i1; ++i) {
      if (rop == SRCCOPY) d[i] = s[i];
      else if (rop == SRCPAINT) d[i] |= s[i];
      else d[i] &= s[i];
    }
  }
  return TRUE;
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int wDest, int hDest, CDC *source, int xSource, int ySource, int wSource,
                         int hSource, UINT transparent) {
  if (!m_created || !source || !source->m_created || wDest <= 0 || hDest <= 0 || wSource <= 0 || hSource <= 0) return FALSE;
  Log("TransparentBlt", {xDest, yDest, wDest, hDest, xSource, ySource, wSource, hSource, transparent & 0x00FFFFFF});
  Image *dst = Target();
  const Image *src = source->Target();
  if (!dst || !src) return TRUE;
  Image copy;
  if (src == dst) {
    copy = *src;
    src = &copy;
  }
  // Offsets count from the unclipped target corner, so cutting off part of the target does not
  // shift or rescale what remains.
  const int64_t i0 = std::max<int64_t>(0, -int64_t{xDest}), i1 = std::min<int64_t>(wDest, dst->Width() - int64_t{xDest});
  const int64_t j0 = std::max<int64_t>(0, -int64_t{yDest}), j1 = std::min<int64_t>(hDest, dst->Height() - int64_t{yDest});
  for (int64_t j = j0; j < j1; ++j) {
    // Picks the source row without blending: two source rows stretched to four give 0, 0, 1, 1.
    // Columns are mapped the same way.
    const int64_t sy = ySource + j * hSource / hDest;
    for (int64_t i = i0; i < i1; ++i) {
      const COLORREF c = src->Pixel(xSource + i * wSource / wDest, sy);
      // The top byte of the transparent colour is ignored in the comparison. Where no valid source
      // colour comes back, the target keeps its pixel.
      if (c != platform::CLR_INVALID && c != (transparent & 0x00FFFFFF)) dst->SetPixel(xDest + i, yDest + j, c);
    }
  }
  return TRUE;
}

BOOL CDC::GradientFill(const TRIVERTEX *vertices, ULONG vertexCount, const GRADIENT_RECT *rects, ULONG rectCount, ULONG mode) {
  if (!m_created || !vertices || !rects || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
  // All indices are checked before the first rectangle is drawn, so a bad one leaves the picture
  // and the log untouched.
  for (ULONG k = 0; k < rectCount; ++k)
    if (rects[k].UpperLeft >= vertexCount || rects[k].LowerRight >= vertexCount) return FALSE;
  Image *image = Target();
  for (ULONG k = 0; k < rectCount; ++k) {
    const TRIVERTEX &a = vertices[rects[k].UpperLeft], &b = vertices[rects[k].LowerRight];
    Log("GradientFill", {a.x, a.y, b.x, b.y, mode});
    if (!image) continue;
    const bool horizontal = mode == GRADIENT_FILL_RECT_H;
    // The colour runs from the vertex at the lower coordinate along the gradient to the other.
    const TRIVERTEX &from = (horizontal ? a.x <= b.x : a.y <= b.y) ? a : b;
    // Compares addresses, not values, to take whichever vertex `from` did not.
    const TRIVERTEX &to = &from == &a ? b : a;
    const int64_t x0 = std::max<int64_t>(std::min(a.x, b.x), 0), x1 = std::min<int64_t>(std::max(a.x, b.x), image->Width());
    const int64_t y0 = std::max<int64_t>(std::min(a.y, b.y), 0), y1 = std::min<int64_t>(std::max(a.y, b.y), image->Height());
    const int64_t start = horizontal ? from.x : from.y;
    // Zero only when both vertices share the coordinate, and then the pixel range is empty too, so
    // the division in `channel` is not reached.
    const int64_t span = (horizontal ? to.x : to.y) - start;
    auto channel = [&](COLOR16 c0, COLOR16 c1, int64_t pos) {
      // Channels have 16 bits and the upper byte is the colour. From 0 to 0xFF00 over 256 pixels,
      // position 128 gives 32640, shown as 127. The last pixel gives 254, because the end vertex
      // lies just past it.
      const int64_t v = c0 + (int64_t{c1} - c0) * (pos - start) / span;
      return static_cast<BYTE>(v >> 8);
    };
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) {
        const int64_t pos = horizontal ? x : y;
        image->SetPixel(x, y, RGB(channel(from.Red, to.Red, pos), channel(from.Green, to.Green, pos), channel(from.Blue, to.Blue, pos)));
      }
  }
  return TRUE;
}

// Gives CLR_INVALID when the context has no image.
COLORREF CDC::GetPixel(int x, int y) const {
  const Image *image = Target();
  return image ? image->Pixel(x, y) : platform::CLR_INVALID;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
  Image *image = Target();
  // CLR_INVALID tells the caller that nothing was set, either for want of an image or because the
  // point lies outside it. Setting single pixels is not logged.
  if (!image || !image->Contains(x, y)) return platform::CLR_INVALID;
  image->SetPixel(x, y, colour);
  return colour & 0x00FFFFFF;
}
