/*
 * Draws a site's line objects and symbols into an off-screen surface on a thread of its own;
 * OnPaint only copies that surface to the window. An object is built between NewObject and
 * EndObject, and the building thread holds m_lock all that time, which keeps passes out. m_lock
 * guards the surface, camera, objects and symbols, m_valueMutex the view, pens and placements,
 * m_wakeMutex the pass flags and counters. m_valueMutex may be taken inside m_lock, never the
 * other way round. SetView asks for a pass; the other setters store values that the next pass
 * picks up.
 */
#include "ui/CSiteWnd.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Resources.h"
#include "platform/TextCodec.h"

namespace {

// Pi / 180. OrientObject divides by it to turn radians into degrees.
constexpr double kDegreesToRadians = 0.017453292519943295;

// A double truncated toward zero into the range of int; NaN goes to the lowest int, so that it
// never counts as inside a picture.
int TruncateToInt(double v) {
  // Only NaN differs from itself. Converting NaN or a value outside int's range is undefined in
  // C++, so both are dealt with before the cast: 3.9 gives 3, -3.9 gives -3 and 1e12 gives
  // 2147483647.
  if (!(v == v)) return std::numeric_limits<int>::min();
  const double limited = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                                    static_cast<double>(std::numeric_limits<int>::max()));
  return static_cast<int>(limited);
}

// The colour of a symbol's text, from the first colour bit of its flags that is set.
COLORREF TextColour(uint32_t flags) {
  static const std::pair<uint32_t, COLORREF> kColours[] = {
      {2, RGB(255, 255, 255)}, {4, RGB(0, 0, 0)},   {8, RGB(255, 0, 0)},
      {16, RGB(0, 255, 0)},    {32, RGB(0, 255, 255)}, {64, RGB(0, 0, 255)},
  };
  // The table's order is the priority: flags of 2 + 8 give white, not red. With none of these bits
  // set the text is white too.
  for (const auto &[bit, colour] : kColours)
    if (flags & bit) return colour;
  return RGB(255, 255, 255);
}

// Stores three values; whether any differs from `neutral`.
bool StoreTriple(double (&to)[3], double a, double b, double c, double neutral) {
  to[0] = a;
  to[1] = b;
  to[2] = c;
  // The result becomes the object's flag: MoveObject with 0, 0, 0 clears `moved`, and RenderPass
  // then skips the matrix.
  return a != neutral || b != neutral || c != neutral;
}

// The render thread yields to everything else of the process where the system allows it.
void LowerThreadPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19); }

} // namespace

// ---------------------------------------------------------------------------------------
// Creation and destruction

CSiteWnd::CSiteWnd() {
  // Sorting moves these pointers and never the objects, so an id stays the index of its slot. Slot
  // 0 is in the table but is never handed out, since 0 means "no object".
  for (unsigned i = 0; i < kObjectSlots; ++i) m_drawTable[i] = &m_objects[i];
  // Started last, when the draw table the thread walks is filled.
  m_thread = std::thread(&CSiteWnd::RenderThread, this);
}

CSiteWnd::~CSiteWnd() {
  // An object left open by this thread is ended, so that the render thread can take the lock.
  if (m_open.load() && m_openOwner == std::this_thread::get_id()) {
    m_open.store(0);
    m_gather.reset();
    m_lock.Unlock();
  }
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    // Set under the mutex, so that the thread cannot test the flag, miss the change and then sleep
    // through the notify.
    m_quit = true;
  }
  m_wake.notify_all();
  // After the join no pass can run, so the surface and symbols are released without m_lock.
  if (m_thread.joinable()) m_thread.join();
  ReleaseSurface();
  ReleaseSymbols();
}

CObject *CSiteWnd::CreateObject() { return new CSiteWnd(); }

const CRuntimeClass *CSiteWnd::GetThisClass() {
  static const CRuntimeClass c{"CSiteWnd", &CSiteWnd::CreateObject, CView::GetThisClass()};
  return &c;
}

// ---------------------------------------------------------------------------------------
// Render thread

void CSiteWnd::RenderThread(CSiteWnd *view) {
  // On Linux the thread's own id limits this to the render thread; 19 is the weakest priority. The
  // result is not looked at, so a refusal leaves the thread as it was.
  LowerThreadPriority();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(view->m_wakeMutex);
      view->m_wake.wait(lock, [view] { return view->m_quit || view->m_renderRequested; });
      if (view->m_quit) return;
      // Cleared before drawing, so a request that comes during the pass leads to another one.
      // Requests do not queue: three SetView calls during one pass give one more pass.
      view->m_renderRequested = false;
      ++view->m_passesStarted;
    }
    view->m_passChanged.notify_all();
    {
      // Waits here for as long as any thread has an object open.
      CSingleLock lock(&view->m_lock, true);
      view->RenderPass();
    }
    // No message is sent while the lock is held.
    if (view->GetSafeHwnd()) view->InvalidateRect(nullptr, FALSE);
    {
      // Counted after the window was invalidated, so whoever waits for this pass finds the repaint
      // already asked for.
      std::lock_guard<std::mutex> lock(view->m_wakeMutex);
      ++view->m_passesDone;
    }
    view->m_passChanged.notify_all();
  }
}

void CSiteWnd::RequestPass() {
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_renderRequested = true;
  }
  m_wake.notify_all();
}

unsigned CSiteWnd::RenderPassesStarted() const {
  std::lock_guard<std::mutex> lock(m_wakeMutex);
  return m_passesStarted;
}

unsigned CSiteWnd::RenderPassesDone() const {
  std::lock_guard<std::mutex> lock(m_wakeMutex);
  return m_passesDone;
}

// Counts run from the view's creation, so a count already reached returns true at once; false
// means that the time ran out.
bool CSiteWnd::WaitForRenderPassesStarted(unsigned count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  return m_passChanged.wait_for(lock, timeout, [&] { return m_passesStarted >= count; });
}

// A pass already running when a view is set raises this count as well, though it may have copied
// the values from before. Waiting for one more pass is then not proof that the new view was drawn.
bool CSiteWnd::WaitForRenderPassesDone(unsigned count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  return m_passChanged.wait_for(lock, timeout, [&] { return m_passesDone >= count; });
}

void CSiteWnd::RenderPass() {
  // There is no surface before the first OnSize or after OnDestroy; the pass still counts as done.
  if (!m_surfaceDC) return;
  ViewValues view;
  {
    std::lock_guard<std::mutex> lock(m_valueMutex);
    // Copied whole, so that eye, target and angle come from the same SetView call and setters do
    // not wait for the drawing.
    view = m_view;
  }
  CDC &dc = *m_surfaceDC;
  CBrush background(view.background);
  const CRect all(0, 0, m_surfaceWidth.load(), m_surfaceHeight.load());
  dc.FillRect(all, &background);

  // Mode 0 is perspective and mode 1 the plan view; with any other value the pass ends with only
  // the background drawn.
  const bool perspective = view.mode == 0;
  if (perspective)
    m_camera.Per_LookAt(view.eye[0], view.eye[1], view.eye[2], view.target[0], view.target[1], view.target[2],
                        view.sinAngle, view.cosAngle, 0.0);
  else if (view.mode == 1)
    m_camera.Ortho_LookAt(view.eye[0], view.eye[1], view.planScale, view.angle);
  else
    return;

  // The table is in ascending key order, so objects with higher keys are drawn over those with
  // lower ones.
  for (SITEWND_Object *object : m_drawTable) {
    if (!object->shown) continue;
    SITEWND_Object values; // the placement and pen, copied whole
    {
      // A short hold for each object: a MoveObject or SetColour during the pass can come between
      // two objects but cannot split one object's values.
      std::lock_guard<std::mutex> lock(m_valueMutex);
      values.colour = object->colour;
      values.lineWidth = object->lineWidth;
      values.moved = object->moved;
      values.oriented = object->oriented;
      std::copy(std::begin(object->translation), std::end(object->translation), values.translation);
      std::copy(std::begin(object->orientation), std::end(object->orientation), values.orientation);
    }
    CPen pen(PS_SOLID, values.lineWidth, values.colour);
    dc.SelectObject(&pen);

    matrix3D transform;
    // The angles are in degrees, as OrientObject stores them, and axes 0, 1 and 2 are x, y and z.
    // The order of the turns matters, as turns about different axes do not commute.
    if (values.oriented) {
      transform.rotate(2, -values.orientation[2]);
      transform.rotate(0, values.orientation[0]);
      transform.rotate(1, -values.orientation[1]);
    }
    if (values.moved) {
      // Entries 3, 7 and 11 are the offsets in x, y and z. They are set after the turns, so that
      // the object turns about its own origin and is then moved.
      transform.m[3] = values.translation[0];
      transform.m[7] = values.translation[1];
      transform.m[11] = values.translation[2];
    }
    const bool transformed = values.oriented || values.moved;

    for (uint32_t i = 0; i < object->lines.count(); ++i) {
      vector3D a, b;
      object->lines.line_to_vector3D(i, a, b);
      if (transformed) {
        transform.mult(a, a);
        transform.mult(b, b);
      }
      line2D l;
      bool visible;
      if (perspective) {
        visible = m_camera.Per_TransformLine(a, b, l);
      } else {
        // The plan view looks straight down, so z is dropped.
        l = line2D(a.x, a.y, b.x, b.y);
        visible = m_camera.Ortho_TransformLine(l);
      }
      // TruncateToInt would turn an infinite coordinate into the largest or smallest int and draw
      // a stray line across the picture, so such lines are left out.
      if (!visible || !std::isfinite(l.x0) || !std::isfinite(l.y0) || !std::isfinite(l.x1) || !std::isfinite(l.y1)) continue;
      dc.MoveTo(TruncateToInt(l.x0), TruncateToInt(l.y0));
      dc.LineTo(TruncateToInt(l.x1), TruncateToInt(l.y1));
    }

    // Symbols follow the object's own lines and so lie on top of them.
    if (!object->symbols.empty() && !m_symbols.empty()) {
      for (const SITEWND_SymbolObj &symbol : object->symbols) {
        vector3D p = symbol.position;
        if (transformed) transform.mult(p, p);
        const bool visible = perspective ? m_camera.Per_TransformPoint(p) : m_camera.Ortho_TransformPoint(p);
        // Symbol ids count from 1. The upper bound is tested here because RemoveAllSymbols can
        // empty the list while objects still hold symbols that refer to it.
        if (!visible || symbol.id < 1 || symbol.id > m_symbols.size()) continue;
        const SITEWND_SymbolData &data = m_symbols[symbol.id - 1];
        // Centred on the point: a picture 16 wide at x = 100 starts at 92. SRCPAINT combines by
        // OR, so the picture's black pixels leave what is underneath as it is.
        dc.BitBlt(TruncateToInt(p.x - data.width * 0.5), TruncateToInt(p.y - data.height * 0.5), data.width, data.height,
                  data.dc.get(), 0, 0, SRCPAINT);
        if (symbol.flags & SITEWND_SYMBOL_TEXT) {
          dc.SetBkMode(TRANSPARENT);
          dc.SetTextColor(symbol.textColour);
          const int x = TruncateToInt(p.x), y = TruncateToInt(p.y);
          // The text starts at the symbol's centre and has a box of 300 x 100 pixels.
          CRect box(x, y, x + 300, y + 100);
          dc.DrawText(symbol.text, -1, box, DT_LEFT | DT_TOP);
        }
      }
    }
    // GDI does not delete a pen that is still selected, so a stock pen takes its place first.
    dc.SelectStockObject(BLACK_PEN);
    pen.DeleteObject();
  }
}

// ---------------------------------------------------------------------------------------
// Window messages

void CSiteWnd::ReleaseSurface() {
  // The bitmap leaves the context before it is deleted. Callers hold m_lock, except the
  // destructor, which runs this after the render thread has ended.
  if (m_surfaceDC) m_surfaceDC->SelectObject(m_previousBitmap);
  m_surfaceBitmap.reset();
  m_surfaceDC.reset();
  m_previousBitmap = nullptr;
}

void CSiteWnd::OnSize(UINT type, int cx, int cy) {
  {
    // Keeps a pass from drawing into the surface while it is replaced.
    CSingleLock lock(&m_lock, true);
    m_camera.SetViewport(cx, cy, 0, 0, cx, cy);
    m_surfaceWidth.store(cx);
    m_surfaceHeight.store(cy);
    // The old surface goes even when no new one can be made; m_surfaceDC then stays null, and
    // passes and painting do nothing.
    ReleaseSurface();
    CClientDC windowDC(this);
    auto bitmap = std::make_unique<CBitmap>();
    auto dc = std::make_unique<CDC>();
    if (bitmap->CreateCompatibleBitmap(&windowDC, cx, cy) && dc->CreateCompatibleDC(&windowDC)) {
      m_previousBitmap = dc->SelectObject(bitmap.get());
      m_surfaceBitmap = std::move(bitmap);
      m_surfaceDC = std::move(dc);
    }
    // The aspect ratio from the height the viewport keeps (1 for a height of 0).
    m_camera.SetPersepective(45.0, static_cast<double>(cx) / m_camera.ViewportHeight(), 0.5, 10000.0);
  }
  CView::OnSize(type, cx, cy);
}

void CSiteWnd::OnPaint() {
  CPaintDC dc(this); // validates the window when it goes, after the lock
  // Waits for a running pass, so a half-drawn picture is never copied to the window.
  CSingleLock lock(&m_lock, true);
  if (m_surfaceDC) dc.BitBlt(0, 0, m_surfaceWidth.load(), m_surfaceHeight.load(), m_surfaceDC.get(), 0, 0, SRCCOPY);
}

// Nothing is erased, since OnPaint copies the surface over the client area; erasing first would
// flicker.
BOOL CSiteWnd::OnEraseBkgnd(CDC *) { return FALSE; }

void CSiteWnd::OnDraw(CDC *) {}

void CSiteWnd::OnDestroy() {
  {
    CSingleLock lock(&m_lock, true);
    ReleaseSurface();
    for (unsigned id = 1; id < kObjectSlots; ++id) {
      if (!m_objects[id].inUse) continue;
      // The slot stays in use, only emptied, so its id remains taken until FreeObject.
      m_objects[id].lines.setSize(0);
      m_objects[id].symbols.clear();
    }
    ReleaseSymbols();
  }
  CView::OnDestroy();
}

// ---------------------------------------------------------------------------------------
// Objects

int CSiteWnd::compare(const void *a, const void *b) {
  // The arguments point to table entries, which are pointers themselves. The keys are compared,
  // not subtracted: an unsigned difference such as 1 - 4000000000 would wrap and give the wrong
  // sign.
  const uint32_t ka = (*static_cast<const SITEWND_Object *const *>(a))->key;
  const uint32_t kb = (*static_cast<const SITEWND_Object *const *>(b))->key;
  return ka > kb ? 1 : ka < kb ? -1 : 0;
}

unsigned CSiteWnd::NewObject(unsigned key) {
  // Tested before the lock, which its owner can take again: without the test a thread could open a
  // second object inside its first. When another thread has one open, this returns 0 instead of
  // waiting.
  if (m_open.load()) return 0;
  m_lock.Lock();
  for (unsigned id = 1; id < kObjectSlots; ++id) {
    SITEWND_Object &object = m_objects[id];
    if (object.inUse) continue;
    object.inUse = true;
    object.key = key;
    {
      // The slot may have served an earlier object, so its pen and placement go back to the
      // defaults.
      std::lock_guard<std::mutex> lock(m_valueMutex);
      object.colour = RGB(255, 255, 255);
      object.lineWidth = 1;
      object.moved = object.oriented = object.scaled = 0;
      std::fill(std::begin(object.translation), std::end(object.translation), 0.0);
      std::fill(std::begin(object.orientation), std::end(object.orientation), 0.0);
      std::fill(std::begin(object.scale), std::end(object.scale), 1.0);
    }
    m_openOwner = std::this_thread::get_id();
    m_open.store(id);
    // Done under m_lock, so no pass sees a half-sorted table. Objects with equal keys keep the
    // order they had in it.
    std::stable_sort(std::begin(m_drawTable), std::end(m_drawTable),
                     [](SITEWND_Object *const &a, SITEWND_Object *const &b) { return compare(&a, &b) < 0; });
    return id; // the lock stays held until EndObject
  }
  // Every slot is in use; no object is open, so the lock is given back.
  m_lock.Unlock();
  return 0;
}

// Starts the gathering afresh and opens nothing. It puts the line width back to 1, so SetLineWidth
// has to come after it.
void CSiteWnd::BeginObject(unsigned id) {
  if (!ValidId(id)) return;
  {
    std::lock_guard<std::mutex> lock(m_valueMutex);
    m_objects[id].lineWidth = 1;
  }
  m_gather.reset();
}

void CSiteWnd::EndObject(unsigned id) {
  // Only the thread that opened the object may end it, because a lock must be released by the
  // thread that holds it.
  if (id == 0 || id != m_open.load() || m_openOwner != std::this_thread::get_id()) return;
  m_open.store(0);
  SITEWND_Object &object = m_objects[id];
  object.shown = 1;
  {
    std::lock_guard<std::mutex> lock(m_valueMutex);
    // A move or turn given while the object was open is dropped here, so MoveObject and
    // OrientObject belong after EndObject. Colour and line width are kept.
    object.moved = 0;
    object.oriented = 0;
  }
  object.lines.setSize(m_gather.count());
  for (const lineSegment3D &s : m_gather.segments()) object.lines.load(s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
  m_gather.reset();
  // Gives back the hold NewObject took; from here passes can run and draw the object.
  m_lock.Unlock();
}

void CSiteWnd::FreeObject(unsigned *id) {
  if (!id || *id == 0) return;
  const unsigned slot = *id;
  if (ValidId(slot)) {
    // The thread that opened an object already holds m_lock, so this is a second hold on it and
    // the lock has to be re-entrant. An object open on another thread makes this wait.
    CSingleLock lock(&m_lock, true);
    if (m_open.load() == slot && m_openOwner == std::this_thread::get_id()) {
      // The open object: ended unshown, and the hold taken by NewObject released.
      m_open.store(0);
      m_gather.reset();
      m_lock.Unlock();
    }
    SITEWND_Object &object = m_objects[slot];
    if (object.inUse) {
      object.lines.setSize(0);
      object.inUse = false;
      object.symbols.clear();
    }
    object.shown = 0;
  }
  *id = 0;
}

void CSiteWnd::SetColour(unsigned id, COLORREF colour) {
  if (!ValidId(id)) return;
  std::lock_guard<std::mutex> lock(m_valueMutex);
  m_objects[id].colour = colour & 0x00FFFFFF;
}

void CSiteWnd::SetLineWidth(unsigned id, int width) {
  if (!ValidId(id)) return;
  std::lock_guard<std::mutex> lock(m_valueMutex);
  m_objects[id].lineWidth = width;
}

void CSiteWnd::MoveObject(unsigned id, double x, double y, double z) {
  if (!ValidId(id)) return;
  std::lock_guard<std::mutex> lock(m_valueMutex);
  m_objects[id].moved = StoreTriple(m_objects[id].translation, x, y, z, 0.0);
}

void CSiteWnd::OrientObject(unsigned id, double aboutZ, double aboutX, double aboutY) {
  if (!ValidId(id)) return;
  std::lock_guard<std::mutex> lock(m_valueMutex);
  SITEWND_Object &object = m_objects[id];
  // The arguments come as z, x, y but are stored as x, y, z, in degrees: aboutZ of pi / 2 puts 90
  // into orientation[2].
  object.orientation[0] = aboutX / kDegreesToRadians;
  object.orientation[1] = aboutY / kDegreesToRadians;
  object.orientation[2] = aboutZ / kDegreesToRadians;
  object.oriented = aboutZ != 0.0 || aboutX != 0.0 || aboutY != 0.0;
}

void CSiteWnd::ScaleObject(unsigned id, double sx, double sy, double sz) {
  if (!ValidId(id)) return;
  std::lock_guard<std::mutex> lock(m_valueMutex);
  m_objects[id].scaled = StoreTriple(m_objects[id].scale, sx, sy, sz, 1.0);
}

// ---------------------------------------------------------------------------------------
// Primitives

void CSiteWnd::BeginLines(unsigned) {}

void CSiteWnd::AddLine(unsigned, double x0, double y0, double z0, double x1, double y1, double z1) {
  // The id is not used: lines gather in m_gather and go to whichever object is open when EndObject
  // runs. No lock is taken here, as the caller holds m_lock since NewObject.
  m_gather.add(x0, y0, z0, x1, y1, z1);
}

void CSiteWnd::BeginPolygon(unsigned, double, double, double, double, double, double) { m_polygonVertices = 0; }

void CSiteWnd::AddPolygonVertex(unsigned, double x, double y, double z) {
  // The first vertex is only remembered, so n vertices give n - 1 edges. The outline is not closed
  // by itself: a triangle takes four calls, the last repeating the first vertex.
  if (m_polygonVertices > 0) m_gather.add(m_polygonPrevious[0], m_polygonPrevious[1], m_polygonPrevious[2], x, y, z);
  m_polygonPrevious[0] = x;
  m_polygonPrevious[1] = y;
  m_polygonPrevious[2] = z;
  ++m_polygonVertices;
}

void CSiteWnd::BeginTriangleStrip(unsigned, double ax, double ay, double az, double bx, double by, double bz, double cx,
                                  double cy, double cz) {
  // All three edges of the first triangle; b and c are kept as the edge the next one shares.
  m_gather.add(ax, ay, az, bx, by, bz);
  m_gather.add(ax, ay, az, cx, cy, cz);
  m_gather.add(bx, by, bz, cx, cy, cz);
  m_stripA[0] = bx;
  m_stripA[1] = by;
  m_stripA[2] = bz;
  m_stripB[0] = cx;
  m_stripB[1] = cy;
  m_stripB[2] = cz;
}

void CSiteWnd::AddTriangleStrip(unsigned, double x, double y, double z, int) {
  // The shared edge is there already, so each vertex adds two lines: a strip of A, B, C, D, E
  // gives 3 + 2 + 2 = 7. The newer end of the edge and the new vertex then form the next shared
  // edge.
  m_gather.add(m_stripA[0], m_stripA[1], m_stripA[2], x, y, z);
  m_gather.add(m_stripB[0], m_stripB[1], m_stripB[2], x, y, z);
  std::copy(std::begin(m_stripB), std::end(m_stripB), m_stripA);
  m_stripB[0] = x;
  m_stripB[1] = y;
  m_stripB[2] = z;
}

void CSiteWnd::BeginTriangles(unsigned) {}
void CSiteWnd::AddTriangle(unsigned, double, double, double, double, double, double, double, double, double) {}
void CSiteWnd::BeginPolyline(unsigned, double, double, double) {}
void CSiteWnd::AddLineTo(unsigned, double, double, double) {}
void CSiteWnd::AddNormal(unsigned, double, double, double) {}
void CSiteWnd::AddNormal(unsigned, double, double, double, double, double, double, double, double, double) {}
void CSiteWnd::SetPolygonSolid(unsigned) {}
void CSiteWnd::SetPolygonWireFrame(unsigned) {}

// ---------------------------------------------------------------------------------------
// Symbols

unsigned CSiteWnd::RegisterSymbol(HINSTANCE module, unsigned resourceId) {
  platform::Image image;
  // Only the low 16 bits of the number are looked up. This comes before the lock, so a missing
  // resource does not wait for a pass.
  if (!platform::FindBitmapResource(module, resourceId & 0xFFFF, image)) return 0;
  CSingleLock lock(&m_lock, true);
  CClientDC windowDC(this);
  SITEWND_SymbolData data;
  data.bitmap = std::make_unique<CBitmap>();
  data.dc = std::make_unique<CDC>();
  if (!data.bitmap->CreateFromImage(image) || !data.dc->CreateCompatibleDC(&windowDC)) return 0;
  // The bitmap stays selected for as long as the symbol exists, ready for BitBlt; the previous one
  // is kept for ReleaseSymbols to put back.
  data.previous = data.dc->SelectObject(data.bitmap.get());
  data.width = image.Width();
  data.height = image.Height();
  m_symbols.push_back(std::move(data));
  // The position counted from 1, so that 0 can mean failure. After RemoveAllSymbols the numbers
  // start at 1 again, and symbols still held by objects then show the new pictures.
  return static_cast<unsigned>(m_symbols.size());
}

void CSiteWnd::BeginSymbols(unsigned) {}

void CSiteWnd::AddSymbol(unsigned id, double x, double y, double z, unsigned symbolId, unsigned flags, const WCHAR *text) {
  // Whether the symbol is registered is not tested here; RenderPass skips ids it does not know.
  if (!ValidId(id) || symbolId == 0) return;
  SITEWND_SymbolObj symbol;
  symbol.position.set(x, y, z);
  symbol.id = symbolId;
  symbol.flags = flags;
  symbol.textColour = TextColour(flags);
  platform::WideCopyTruncate(symbol.text, SITEWND_SymbolObj::kTextUnits, text ? std::u16string_view(text) : std::u16string_view());
  // Unlike lines, a symbol goes straight into its object, which need not be open.
  CSingleLock lock(&m_lock, true);
  m_objects[id].symbols.push_back(symbol);
}

void CSiteWnd::ReleaseSymbols() {
  for (SITEWND_SymbolData &data : m_symbols) {
    // Deselected first, because GDI does not delete a bitmap that a context holds. Callers hold
    // m_lock, except the destructor after the join.
    data.dc->SelectObject(data.previous);
    data.bitmap->DeleteObject();
    data.dc->DeleteDC();
  }
  m_symbols.clear();
}

void CSiteWnd::RemoveAllSymbols() {
  CSingleLock lock(&m_lock, true);
  ReleaseSymbols();
}

// ---------------------------------------------------------------------------------------
// View

void CSiteWnd::SetView(double ex, double ey, double ez, double tx, double ty, double tz, double angle) {
  {
    std::lock_guard<std::mutex> lock(m_valueMutex);
    m_view.eye[0] = ex;
    m_view.eye[1] = ey;
    m_view.eye[2] = ez;
    m_view.target[0] = tx;
    m_view.target[1] = ty;
    m_view.target[2] = tz;
    m_view.angle = angle;
    // Worked out once here for both RenderPass and WorldToWindow. The mode is left alone, so
    // SITEWND_SetMode has to choose the projection that reads these values.
    m_view.cosAngle = std::cos(angle);
    m_view.sinAngle = std::sin(angle);
  }
  RequestPass();
}

void CSiteWnd::SetView(double cx, double cy, double cz, double scale, double angle) {
  {
    std::lock_guard<std::mutex> lock(m_valueMutex);
    m_view.eye[0] = cx;
    m_view.eye[1] = cy;
    m_view.eye[2] = cz;
    // The plan view's scale in pixels per world unit; the perspective target keeps its last value.
    m_view.planScale = scale;
    m_view.angle = angle;
    m_view.cosAngle = std::cos(angle);
    m_view.sinAngle = std::sin(angle);
  }
  RequestPass();
}

void CSiteWnd::SITEWND_SetMode(int mode) {
  std::lock_guard<std::mutex> lock(m_valueMutex);
  // Asks for no pass, so setting the mode before SetView lets the pass that follows use both.
  m_view.mode = mode;
}

void CSiteWnd::SetBackgroundColor(COLORREF colour) {
  std::lock_guard<std::mutex> lock(m_valueMutex);
  m_view.background = colour & 0x00FFFFFF;
}

int CSiteWnd::WorldToWindow(double wx, double wy, int &px, int &py) {
  ViewValues view;
  {
    std::lock_guard<std::mutex> lock(m_valueMutex);
    view = m_view;
  }
  // Follows the plan view whatever the mode. y is turned round, as window rows grow downward. With
  // eye (100, 200), scale 2, angle 0 and a surface of 800 x 600, the point (110, 195) gives 10 and
  // 5, then 20 + 400 = 420 and 10 + 300 = 310.
  double dx = wx - view.eye[0], dy = view.eye[1] - wy;
  if (view.angle != 0.0) {
    const double rx = dx * view.cosAngle + dy * view.sinAngle;
    const double ry = dy * view.cosAngle - dx * view.sinAngle;
    dx = rx;
    dy = ry;
  }
  const int width = m_surfaceWidth.load(), height = m_surfaceHeight.load();
  // Added in 64 bits, since TruncateToInt may return the largest int, and half the width on top
  // would overflow.
  const int64_t x = int64_t{TruncateToInt(dx * view.planScale + 0.5)} + width / 2;
  const int64_t y = int64_t{TruncateToInt(dy * view.planScale + 0.5)} + height / 2;
  px = static_cast<int>(std::clamp<int64_t>(x, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  py = static_cast<int>(std::clamp<int64_t>(y, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  // Tested on the values before clamping; the right and bottom edges count as inside.
  return x >= 0 && x <= width && y >= 0 && y <= height ? 1 : 0;
}

void CSiteWnd::SetWorldLocale(double x, double y, double z) {
  // An origin that the WorldLimited functions subtract; RenderPass and WorldToWindow do not apply
  // it.
  std::lock_guard<std::mutex> lock(m_valueMutex);
  m_worldLocale[0] = x;
  m_worldLocale[1] = y;
  m_worldLocale[2] = z;
}

void CSiteWnd::GetWorldLocale(double &x, double &y, double &z) const {
  // One hold for all three, so they come from the same SetWorldLocale call. Separate
  // WorldLimitedX, Y and Z calls lock each time and can straddle a change.
  std::lock_guard<std::mutex> lock(m_valueMutex);
  x = m_worldLocale[0];
  y = m_worldLocale[1];
  z = m_worldLocale[2];
}

double CSiteWnd::WorldLimitedX(double v) const {
  std::lock_guard<std::mutex> lock(m_valueMutex);
  // With a stored x of 500000, 500012.5 gives 12.5.
  return v - m_worldLocale[0];
}

double CSiteWnd::WorldLimitedY(double v) const {
  std::lock_guard<std::mutex> lock(m_valueMutex);
  return v - m_worldLocale[1];
}

double CSiteWnd::WorldLimitedZ(double v) const {
  std::lock_guard<std::mutex> lock(m_valueMutex);
  return v - m_worldLocale[2];
}
