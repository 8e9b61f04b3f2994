// The site view: a window view that shows a 3-D wire-frame picture of the work site. The host
// fills it with up to 19 display objects (3-D segments, and bitmap symbols placed at 3-D points
// with an optional label), positions and orients them, chooses a perspective or a plan
// projection and sets the viewpoint. A render thread of the lowest priority draws the picture
// into an off-screen surface; painting the window copies that surface.
//
// Threads and locks:
// - The view's lock (recursive for its owner) is held by the render thread for a whole pass,
//   by the host from NewObject to EndObject (so that no pass sees half-built objects), and
//   briefly by FreeObject, AddSymbol, RegisterSymbol, RemoveAllSymbols, OnSize, OnPaint and
//   OnDestroy. NewObject and its EndObject are called from the same thread.
// - The value setters (SetColour, SetLineWidth, MoveObject, OrientObject, ScaleObject, both
//   SetView forms, SetBackgroundColor, SITEWND_SetMode, SetWorldLocale) never wait for a pass:
//   they store their values under a small lock of their own, which a pass takes only to copy
//   the values it draws with. A pass that runs meanwhile may draw with the values before the
//   call; the next pass draws with the new ones.
// - SetView asks for a pass. A request that arrives while a pass runs is remembered, and one
//   more pass follows, so the last viewpoint set is always drawn; requests that arrive while
//   the thread is busy are merged into that one pass. Nothing else starts a pass.
// - The destructor stops the render thread and waits for it, so nothing draws after the view
//   is gone.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Sync.h"
#include "platform/Window.h"
#include "ui/LineViewer.h"

// Flags of a placed symbol: bit 0 draws its text beside it; the text colour is that of the
// first colour bit set (white, black, red, green, cyan, blue), white when none is.
inline constexpr uint32_t SITEWND_SYMBOL_TEXT = 1;

// One registered symbol bitmap, selected into a memory context of its own.
struct SITEWND_SymbolData {
  std::unique_ptr<CDC> dc;
  std::unique_ptr<CBitmap> bitmap;
  CBitmap *previous = nullptr; // what the context held before, put back before release
  int width = 0;
  int height = 0;
};

// One symbol placed in an object.
struct SITEWND_SymbolObj {
  static constexpr int kTextUnits = 80; // with the terminator
  vector3D position;
  uint32_t id = 0; // 1-based index into the registered symbols
  uint32_t flags = 0;
  WCHAR text[kTextUnits] = {};
  COLORREF textColour = RGB(255, 255, 255);
};

// One display object.
struct SITEWND_Object {
  uint32_t key = 0; // draw order, ascending
  int shown = 0;
  int moved = 0;
  int oriented = 0;
  int scaled = 0;
  int lineWidth = 1;
  double translation[3] = {0.0, 0.0, 0.0};
  double orientation[3] = {0.0, 0.0, 0.0}; // degrees about x, y and z
  double scale[3] = {1.0, 1.0, 1.0};
  lineContainer lines;
  COLORREF colour = RGB(255, 255, 255);
  bool inUse = false;
  std::vector<SITEWND_SymbolObj> symbols;
};

class CSiteWnd : public CView {
public:
  static constexpr unsigned kObjectSlots = 20; // slot 0 is never handed out: ids are 1 to 19

  CSiteWnd();
  ~CSiteWnd() override;

  static CObject *CreateObject();
  static const CRuntimeClass *GetThisClass();
  const CRuntimeClass *GetRuntimeClass() const override { return GetThisClass(); }

  // Window messages.
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC *dc) override; // erases nothing
  void OnDraw(CDC *dc) override;       // draws nothing
  void OnDestroy() override;

  // Objects. An id outside 1 to 19 is ignored.
  // Opens a new object and holds the view's lock until EndObject; 0 (and no lock held) when an
  // object is open already or no slot is free. The object starts white, one pixel wide, not
  // moved, oriented or scaled.
  unsigned NewObject(unsigned key);
  void BeginObject(unsigned id);
  // Shows the open object with the segments gathered since it was opened (or begun) and
  // releases the lock; any other id changes nothing.
  void EndObject(unsigned id);
  // Frees the object and sets the caller's id to 0. Freeing the open object ends it without
  // showing it and releases the lock held since NewObject.
  void FreeObject(unsigned *id);
  void SetColour(unsigned id, COLORREF colour);
  void SetLineWidth(unsigned id, int width);
  void MoveObject(unsigned id, double x, double y, double z);
  // Angles in radians about z, x and y.
  void OrientObject(unsigned id, double aboutZ, double aboutX, double aboutY);
  // Stores the factors; drawing does not scale.
  void ScaleObject(unsigned id, double sx, double sy, double sz);

  // Primitives: each adds to the segments gathered for the open object (the id is not used).
  void BeginLines(unsigned id);
  void AddLine(unsigned id, double x0, double y0, double z0, double x1, double y1, double z1);
  void BeginPolygon(unsigned id, double, double, double, double, double, double);
  // From the second vertex on, the segment from the previous vertex; the polygon is not closed.
  void AddPolygonVertex(unsigned id, double x, double y, double z);
  // The segments A-B, A-C and B-C; then each added point P adds the segments from the last
  // two points to P.
  void BeginTriangleStrip(unsigned id, double ax, double ay, double az, double bx, double by, double bz, double cx, double cy,
                          double cz);
  void AddTriangleStrip(unsigned id, double x, double y, double z, int);
  // These accept their arguments and add nothing.
  void BeginTriangles(unsigned id);
  void AddTriangle(unsigned id, double, double, double, double, double, double, double, double, double);
  void BeginPolyline(unsigned id, double x, double y, double z);
  void AddLineTo(unsigned id, double x, double y, double z);
  void AddNormal(unsigned id, double x, double y, double z);
  void SetPolygonSolid(unsigned id);
  void SetPolygonWireFrame(unsigned id);

  // Symbols. RegisterSymbol loads the bitmap resource (the low 16 bits of the id) of the
  // module and returns its symbol id (1, 2, ...), or 0 when it cannot be loaded.
  unsigned RegisterSymbol(HINSTANCE module, unsigned resourceId);
  void BeginSymbols(unsigned id);
  // Places a symbol in the object (ignored for symbol id 0). A text of more than 79 units is
  // cut to 79, never between the halves of a surrogate pair; a null text is empty.
  void AddSymbol(unsigned id, double x, double y, double z, unsigned symbolId, unsigned flags, const WCHAR *text);
  // Releases every registered symbol; the next registered one is 1 again. Placed symbols keep
  // their ids.
  void RemoveAllSymbols();

  // The perspective viewpoint: eye, target and the angle (radians) of the up direction.
  void SetView(double ex, double ey, double ez, double tx, double ty, double tz, double angle);
  // The plan viewpoint: the centre, the scale (pixels per world unit) and the angle (radians).
  void SetView(double cx, double cy, double cz, double scale, double angle);
  // 0 perspective, 1 plan; any other mode draws only the background.
  void SITEWND_SetMode(int mode);
  void SetBackgroundColor(COLORREF colour);
  // The plan position of a world point on the surface; 1 when it falls inside the surface
  // (edges included), else 0.
  int WorldToWindow(double wx, double wy, int &px, int &py);
  void SetWorldLocale(double x, double y, double z);
  void GetWorldLocale(double &x, double &y, double &z) const;

  // Render passes started and finished so far, and waits for them (false when the time-out,
  // a guard against a hang, passes first). For hosts and tests that need to know a picture
  // is ready.
  unsigned RenderPassesStarted() const;
  unsigned RenderPassesDone() const;
  bool WaitForRenderPassesStarted(unsigned count, std::chrono::milliseconds timeout = std::chrono::minutes(2)) const;
  bool WaitForRenderPassesDone(unsigned count, std::chrono::milliseconds timeout = std::chrono::minutes(2)) const;
  // The camera, for reading while no pass can run (the caller holds an open object, or no
  // viewpoint has been set).
  const camera &GetCamera() const { return m_camera; }

protected:
  // Orders two draw-table entries (pointers to SITEWND_Object) by key: 1, -1 or 0.
  static int compare(const void *a, const void *b);
  void AddNormal(unsigned id, double, double, double, double, double, double, double, double, double);
  double WorldLimitedX(double v) const;
  double WorldLimitedY(double v) const;
  double WorldLimitedZ(double v) const;

private:
  struct ViewValues {
    double eye[3] = {0.0, 0.0, 0.0};
    double target[3] = {0.0, 0.0, 0.0};
    double angle = 0.0, cosAngle = 1.0, sinAngle = 0.0;
    double planScale = 1.0;
    int mode = 0;
    COLORREF background = RGB(0, 0, 0);
  };

  static void RenderThread(CSiteWnd *view);
  void RenderPass();
  void RequestPass();
  void ReleaseSurface();
  void ReleaseSymbols();
  static bool ValidId(unsigned id) { return id >= 1 && id < kObjectSlots; }

  std::atomic<unsigned> m_open{0};
  std::thread::id m_openOwner;

  // The render thread's wake-up and its pass counts.
  mutable std::mutex m_wakeMutex;
  mutable std::condition_variable m_wake;
  mutable std::condition_variable m_passChanged;
  bool m_renderRequested = false;
  bool m_quit = false;
  unsigned m_passesStarted = 0;
  unsigned m_passesDone = 0;
  std::thread m_thread;

  double m_stripA[3] = {0.0, 0.0, 0.0};
  double m_stripB[3] = {0.0, 0.0, 0.0};
  int m_polygonVertices = 0;
  double m_polygonPrevious[3] = {0.0, 0.0, 0.0};

  SITEWND_Object m_objects[kObjectSlots];
  SITEWND_Object *m_drawTable[kObjectSlots];
  CCriticalSection m_lock;

  mutable std::mutex m_valueMutex; // the view values and each object's colour, width and placement
  ViewValues m_view;
  double m_worldLocale[3] = {0.0, 0.0, 0.0};

  camera m_camera;
  lineList m_gather;

  std::unique_ptr<CDC> m_surfaceDC;
  std::unique_ptr<CBitmap> m_surfaceBitmap;
  CBitmap *m_previousBitmap = nullptr;
  std::atomic<int> m_surfaceWidth{0};
  std::atomic<int> m_surfaceHeight{0};
  std::vector<SITEWND_SymbolData> m_symbols;
};
