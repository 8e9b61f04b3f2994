#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/BmpFile.h"
#include "platform/Resources.h"
#include "tests/PictureSupport.h"
#include "tests/TempFolder.h"
#include "ui/CSiteWnd.h"
#include "tests/MathConstants.h"

using platform::DrawCallLog;
using platform::Image;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class SiteView : public ::testing::Test {
protected:
  // A headless view of w x h pixels whose drawing calls go to `log`.
  void Create(int w, int h) {
    view = std::make_unique<CSiteWnd>();
    view->SetDrawCallLog(log);
    ASSERT_TRUE(view->CreateHeadless(CRect(0, 0, w, h), CRect(0, 0, w, h)));
  }
  // An object of one segment; returns its id.
  unsigned Segment(unsigned key, COLORREF colour, double x0, double y0, double x1, double y1) {
    const unsigned id = view->NewObject(key);
    view->BeginObject(id);
    view->SetColour(id, colour);
    view->BeginLines(id);
    view->AddLine(id, x0, y0, 0, x1, y1, 0);
    view->EndObject(id);
    return id;
  }
  // One more pass in plan mode, waited for; the log then holds that pass only.
  void PlanPass(double cx, double cy, double scale, double angle = 0) {
    log->Clear();
    const unsigned done = view->RenderPassesDone();
    view->SITEWND_SetMode(1);
    view->SetView(cx, cy, 0, scale, angle);
    ASSERT_TRUE(view->WaitForRenderPassesDone(done + 1));
  }
  // The segments drawn: the MoveTo and LineTo calls.
  std::vector<std::string> Segments() const {
    std::vector<std::string> lines;
    for (const std::string &line : log->Lines())
      if (line.rfind("MoveTo", 0) == 0 || line.rfind("LineTo", 0) == 0) lines.push_back(line);
    return lines;
  }
  size_t Count(const std::string &name) const { return log->Lines(name).size(); }

  std::shared_ptr<DrawCallLog> log = std::make_shared<DrawCallLog>();
  std::unique_ptr<CSiteWnd> view;
};

TEST_F(SiteView, APlanSegmentLandsOnTheExpectedPixelsAndIsWrittenAsABitmap) {
  Create(64, 48);
  ASSERT_EQ(1u, Segment(1, kRed, 95.3, 195.0, 105.2, 195.0));
  PlanPass(100, 200, 2);
  // x = (x - 100) x 2 + 32 and y = 24 - (y - 200) x 2, truncated: 22.6 -> 22, 42.4 -> 42.
  EXPECT_EQ((std::vector<std::string>{"MoveTo 22 34", "LineTo 42 34"}), Segments());
  EXPECT_EQ((std::vector<std::string>{"FillRect 0 0 64 48 0"}), log->Lines("FillRect"));

  view->OnPaint();
  const Image picture = view->ClientImage();
  std::vector<std::pair<int, int>> expected;
  for (int x = 22; x < 42; ++x) expected.emplace_back(x, 34);
  EXPECT_EQ(expected, PixelsOf(picture, kRed));
  EXPECT_EQ(64u * 48u - expected.size(), PixelsOf(picture, kBlack).size());
  EXPECT_FALSE(view->UpdatePending()); // painted and validated

  TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::u16string path = dir.WideFile("site.bmp");
  ASSERT_TRUE(platform::SaveBmpFile(path.c_str(), picture));
  Image back;
  ASSERT_EQ(platform::BmpStatus::Ok, platform::LoadBmpFile(path.c_str(), back));
  EXPECT_EQ(picture, back);
}

TEST_F(SiteView, ObjectSlotsAndTheViewsLock) {
  Create(16, 16);
  for (unsigned i = 1; i <= 19; ++i) {
    ASSERT_EQ(i, view->NewObject(i));
    view->EndObject(i);
  }
  EXPECT_EQ(0u, view->NewObject(20)); // the 20th: no slot, and no lock held
  PlanPass(0, 0, 1);                  // so a pass can run

  unsigned freed = 5;
  view->FreeObject(&freed);
  EXPECT_EQ(0u, freed);
  const unsigned open = view->NewObject(7);
  EXPECT_EQ(5u, open); // the lowest free slot
  EXPECT_EQ(0u, view->NewObject(8)); // one object is open already
  view->EndObject(6);                // not the open object: nothing changes, the lock is kept
  const unsigned done = view->RenderPassesDone();
  const unsigned started = view->RenderPassesStarted();
  view->SetView(0, 0, 0, 1, 0);
  ASSERT_TRUE(view->WaitForRenderPassesStarted(started + 1));
  EXPECT_EQ(done, view->RenderPassesDone()); // the pass waits for the lock
  view->EndObject(open);
  EXPECT_TRUE(view->WaitForRenderPassesDone(done + 1));

  // Freeing the open object ends it and lets go of the lock.
  unsigned id = 0;
  view->FreeObject(&id); // nothing for 0
  unsigned three = 3;
  view->FreeObject(&three);
  id = view->NewObject(1);
  ASSERT_EQ(3u, id);
  view->FreeObject(&id);
  EXPECT_EQ(0u, id);
  PlanPass(0, 0, 1);
  EXPECT_EQ(3u, view->NewObject(2));
  view->EndObject(3);
}

TEST_F(SiteView, PolygonsAndStripsGiveTheirSegmentsInOrder) {
  Create(200, 200);
  const unsigned id = view->NewObject(1);
  view->BeginObject(id);
  view->BeginPolygon(id, 0, 0, 0, 0, 0, 0);
  view->AddPolygonVertex(id, 10, 190, 0);
  view->AddPolygonVertex(id, 50, 190, 0);
  view->AddPolygonVertex(id, 50, 150, 0);
  // A, B, C, then D.
  view->BeginTriangleStrip(id, 10, 100, 0, 20, 100, 0, 10, 90, 0);
  view->AddTriangleStrip(id, 20, 90, 0, 0);
  view->BeginTriangles(id); // these add nothing
  view->AddTriangle(id, 0, 0, 0, 1, 1, 1, 2, 2, 2);
  view->BeginPolyline(id, 0, 0, 0);
  view->AddLineTo(id, 5, 5, 5);
  view->EndObject(id);
  PlanPass(100, 100, 1); // screen x = x, screen y = 200 - y
  EXPECT_EQ((std::vector<std::string>{
                "MoveTo 10 10", "LineTo 50 10",   // P1-P2
                "MoveTo 50 10", "LineTo 50 50",   // P2-P3, no closing segment
                "MoveTo 10 100", "LineTo 20 100", // A-B
                "MoveTo 10 100", "LineTo 10 110", // A-C
                "MoveTo 20 100", "LineTo 10 110", // B-C
                "MoveTo 20 100", "LineTo 20 110", // B-D
                "MoveTo 10 110", "LineTo 20 110", // C-D
            }),
            Segments());
}

TEST_F(SiteView, ObjectsAreDrawnInKeyOrderWithTheirOwnPens) {
  Create(32, 32);
  Segment(5, RGB(0, 0, 5), 0, 0, 1, 0);
  const unsigned second = Segment(2, RGB(0, 0, 2), 0, 0, 1, 0);
  view->SetLineWidth(second, 3);
  PlanPass(0, 0, 1);
  // Each object: its pen, its segments, then the stock black pen again.
  EXPECT_EQ((std::vector<std::string>{"SelectPen 0 3 131072", "SelectPen 0 1 0", "SelectPen 0 1 327680", "SelectPen 0 1 0"}),
            log->Lines("SelectPen"));
}

TEST_F(SiteView, PlacementIsClearedByEndObjectAndAppliedAsRotationThenTranslation) {
  Create(100, 100);
  const unsigned id = view->NewObject(1);
  view->AddLine(id, 0, 0, 0, 10, 0, 0);
  view->MoveObject(id, 20, 0, 0);
  view->EndObject(id);
  PlanPass(0, 0, 1); // screen x = x + 50, screen y = 50 - y
  EXPECT_EQ((std::vector<std::string>{"MoveTo 50 50", "LineTo 60 50"}), Segments()) << "drawn where it was built";

  // A quarter turn about z turns the object by minus 90 degrees; then it is moved.
  view->OrientObject(id, kPi / 2, 0, 0);
  view->MoveObject(id, 20.5, 0.5, 0);
  PlanPass(0, 0, 1);
  EXPECT_EQ((std::vector<std::string>{"MoveTo 70 49", "LineTo 70 59"}), Segments());
  view->ScaleObject(id, 2, 2, 2); // stored, not drawn
  PlanPass(0, 0, 1);
  EXPECT_EQ((std::vector<std::string>{"MoveTo 70 49", "LineTo 70 59"}), Segments());
}

TEST_F(SiteView, ThePerspectiveUpDirectionFollowsTheAngle) {
  Create(64, 48);
  Segment(1, kRed, -1, 0, 1, 0);
  log->Clear();
  view->SITEWND_SetMode(0);
  view->SetView(0, 0, 10, 0, 0, 0, kPi / 2); // up is world x: the segment stands upright
  ASSERT_TRUE(view->WaitForRenderPassesDone(1));
  // Depth 10, scale 64 / (tan(22.5 degrees) x 4/3): the ends are 5.79 pixels from the centre.
  EXPECT_EQ((std::vector<std::string>{"MoveTo 32 29", "LineTo 32 18"}), Segments());
}

TEST_F(SiteView, SymbolsAreCombinedOntoThePictureWithTextInTheColourOfTheirFlags) {
  HMODULE module = platform::LoadModule(u"site-symbols");
  platform::AddBitmapResource(module, 101, Image(3, 3, RGB(0, 0, 64)));
  platform::AddBitmapResource(module, 102, Image(2, 2, RGB(0, 64, 0)));
  Create(64, 48);
  EXPECT_EQ(1u, view->RegisterSymbol(module, 101));
  EXPECT_EQ(2u, view->RegisterSymbol(module, 0x10000 + 102)); // the low 16 bits name the resource
  EXPECT_EQ(0u, view->RegisterSymbol(module, 103));

  const unsigned id = view->NewObject(1);
  view->EndObject(id);
  view->AddSymbol(id, 100, 200, 0, 1, 1 | 8, u"red");
  view->AddSymbol(id, 100, 200, 0, 1, 1 | 2 | 8, u"white");
  view->AddSymbol(id, 110, 200, 0, 2, 1, nullptr);
  view->AddSymbol(id, 110, 200, 0, 0, 1, u"never stored");
  std::u16string longText(78, u'a');
  longText += u"\U0001F600b"; // units 79 and 80 are a surrogate pair
  view->AddSymbol(id, 100, 200, 0, 1, 1 | 4, longText.c_str());
  PlanPass(100, 200, 2);

  const uint32_t paint = SRCPAINT;
  const std::string at30 = "BitBlt 30 22 3 3 0 0 " + std::to_string(paint);
  EXPECT_EQ((std::vector<std::string>{at30, at30, "BitBlt 51 23 2 2 0 0 " + std::to_string(paint), at30}), log->Lines("BitBlt"));
  EXPECT_EQ((std::vector<std::string>{"SetTextColor 255", "SetTextColor 16777215", "SetTextColor 16777215", "SetTextColor 0"}),
            log->Lines("SetTextColor"));
  const std::vector<std::string> texts = log->Lines("DrawText");
  ASSERT_EQ(4u, texts.size());
  EXPECT_EQ("DrawText 32 24 332 124 0 \"red\"", texts[0]);
  EXPECT_EQ("DrawText 52 24 352 124 0", texts[2]); // a null text is empty
  EXPECT_EQ("DrawText 32 24 332 124 0 \"" + std::string(78, 'a') + "\"", texts[3]);
  view->OnPaint();
  EXPECT_EQ(RGB(0, 0, 64), view->ClientImage().Pixel(30, 22)); // OR-ed onto black

  // Ids start at 1 again; placed symbols keep theirs, so id 2 is not drawn until a second
  // symbol is registered.
  view->RemoveAllSymbols();
  EXPECT_EQ(1u, view->RegisterSymbol(module, 102));
  PlanPass(100, 200, 2);
  EXPECT_EQ(3u, Count("BitBlt"));
  EXPECT_EQ(2u, view->RegisterSymbol(module, 101));
  PlanPass(100, 200, 2);
  EXPECT_EQ(4u, Count("BitBlt"));
  platform::FreeModule(module);
}

TEST_F(SiteView, WorldToWindowMapsPlanPointsOntoTheSurface) {
  Create(640, 480);
  view->SetView(100, 200, 0, 2, 0);
  struct Case {
    double wx, wy;
    int inside, px, py;
  } cases[] = {
      {110, 190, 1, 340, 260},
      {-1000, 200, 0, -1879, 240},
      {260, 200, 1, 640, 240},   // the right edge is inside
      {260.5, 200, 0, 641, 240},
      {100, 320.5, 1, 320, 0},   // so is the top edge
  };
  for (const Case &c : cases) {
    int px = 0, py = 0;
    EXPECT_EQ(c.inside, view->WorldToWindow(c.wx, c.wy, px, py)) << c.wx << "," << c.wy;
    EXPECT_EQ(c.px, px) << c.wx << "," << c.wy;
    EXPECT_EQ(c.py, py) << c.wx << "," << c.wy;
  }
  view->SetView(100, 200, 0, 2, kPi / 2);
  int px = 0, py = 0;
  EXPECT_EQ(1, view->WorldToWindow(100, 210, px, py));
  EXPECT_EQ(301, px);
  EXPECT_EQ(240, py);
  EXPECT_EQ(0, view->WorldToWindow(NAN, 0, px, py));
  EXPECT_EQ(0, view->WorldToWindow(1e300, 0, px, py));
}

TEST_F(SiteView, AnyOtherModeDrawsOnlyTheBackground) {
  Create(8, 6);
  Segment(1, kRed, -100, -100, 100, 100);
  view->SetBackgroundColor(RGB(0, 0, 90));
  log->Clear();
  view->SITEWND_SetMode(2);
  view->SetView(0, 0, 0, 1, 0);
  ASSERT_TRUE(view->WaitForRenderPassesDone(1));
  EXPECT_EQ((std::vector<std::string>{"FillRect 0 0 8 6 5898240"}), log->Lines());
  view->OnPaint();
  EXPECT_EQ(Image(8, 6, RGB(0, 0, 90)), view->ClientImage());
}

TEST_F(SiteView, AViewpointSetDuringAPassIsDrawnAfterIt) {
  Create(64, 48);
  Segment(1, kRed, 95.3, 195.0, 105.2, 195.0);
  const unsigned hold = view->NewObject(50); // holds the lock, so the pass waits for it
  view->SITEWND_SetMode(1);
  view->SetView(100, 200, 0, 2, 0);
  ASSERT_TRUE(view->WaitForRenderPassesStarted(1));
  view->SetView(90, 200, 0, 2, 0); // while the pass runs
  log->Clear();
  view->EndObject(hold);
  ASSERT_TRUE(view->WaitForRenderPassesDone(2)); // a second pass follows
  const std::vector<std::string> segments = Segments();
  ASSERT_GE(segments.size(), 2u);
  EXPECT_EQ((std::vector<std::string>{"MoveTo 42 34", "LineTo 62 34"}), std::vector<std::string>(segments.end() - 2, segments.end()));
}

TEST_F(SiteView, DestructionWaitsForTheRunningPass) {
  Create(64, 48);
  Segment(1, kRed, 95.3, 195.0, 105.2, 195.0);
  view->NewObject(9); // left open: the destructor ends it
  view->SITEWND_SetMode(1);
  log->Clear();
  view->SetView(100, 200, 0, 2, 0);
  ASSERT_TRUE(view->WaitForRenderPassesStarted(1));
  view.reset();
  // The whole pass ran before the view was gone.
  EXPECT_EQ((std::vector<std::string>{"FillRect 0 0 64 48 0", "SelectPen 0 1 255", "MoveTo 22 34", "LineTo 42 34",
                                      "SelectPen 0 1 0"}),
            log->Lines());
}

TEST_F(SiteView, AZeroHeightGivesAUsablePerspectiveAndNoSurface) {
  Create(100, 100);
  view->OnSize(SIZE_RESTORED, 100, 0);
  EXPECT_EQ(1.0, view->GetCamera().ViewportHeight());
  // The aspect ratio 100 / 1: the scale is 1 / tan(22.5 degrees), not 0.
  EXPECT_NEAR(1.0 / std::tan(22.5 * kPi / 180.0), view->GetCamera().PerspectiveScale(), 1e-12);
  log->Clear();
  view->SetView(0, 0, 10, 0, 0, 0, 0);
  ASSERT_TRUE(view->WaitForRenderPassesDone(1));
  EXPECT_TRUE(log->Lines().empty());
  view->DestroyWindow();
  EXPECT_FALSE(view->GetSafeHwnd());
}

TEST_F(SiteView, RunTimeClass) {
  std::unique_ptr<CObject> object(CSiteWnd::GetThisClass()->CreateObject());
  ASSERT_NE(nullptr, object);
  EXPECT_TRUE(object->IsKindOf(CView::GetThisClass()));
  EXPECT_STREQ("CSiteWnd", object->GetRuntimeClass()->m_lpszClassName);
}

} // namespace
