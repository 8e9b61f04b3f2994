/*
 * Drives the window, screen, resource and sound layer without a real display. A headless window
 * calls its handlers directly, holds posted messages until the test takes them, and paints into an
 * image whose pixels can be read. The recording classes note each call they override, so order and
 * arguments are compared afterwards. Screen size, sound output and loaded modules belong to the
 * process, so the tests that set them clear or restore them at the end.
 */
#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "platform/Sound.h"
#include "platform/Window.h"

using namespace platform;

namespace {

class RecordingWindow : public CWnd {
public:
  std::vector<std::string> calls;
  int OnCreate(LPCREATESTRUCT cs) override {
    calls.push_back("create " + std::to_string(cs->cx) + "x" + std::to_string(cs->cy));
    return 0;
  }
  void OnSize(UINT, int cx, int cy) override { calls.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
  void OnDestroy() override { calls.push_back("destroy"); }
};

TEST(Window, HeadlessWindowsHaveRectanglesHandlersAndAQueue) {
  RecordingWindow w;
  EXPECT_FALSE(w.PostMessage(WM_KEYDOWN, VK_HOME));
  // The client rectangle is measured from the window's own corner: its right edge 12 exceeds the
  // width 10. The refusal runs no handler, since the list of calls below starts with the second
  // attempt.
  EXPECT_FALSE(w.CreateHeadless(CRect(0, 0, 10, 10), CRect(2, 2, 12, 8))); // client outside the window
  ASSERT_TRUE(w.CreateHeadless(CRect(100, 50, 140, 80), CRect(3, 20, 37, 27)));
  // OnCreate gets the outer size, 140-100 by 80-50, and OnSize then gets the client size, 37-3 by
  // 27-20.
  EXPECT_EQ((std::vector<std::string>{"create 40x30", "size 34x7"}), w.calls);
  CRect client, window;
  w.GetClientRect(client);
  w.GetWindowRect(window);
  EXPECT_EQ(CRect(0, 0, 34, 7), client);
  EXPECT_EQ(CRect(100, 50, 140, 80), window);
  CPoint p(1, 1);
  w.ClientToScreen(&p);
  // Window corner, client offset and point add up: 100+3+1 and 50+20+1.
  EXPECT_EQ(CPoint(104, 71), p);

  EXPECT_TRUE(w.PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(5, 6)));
  const std::vector<MSG> posted = w.TakePostedMessages();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(w.GetSafeHwnd(), posted[0].hwnd);
  EXPECT_EQ(WM_NCLBUTTONDOWN, posted[0].message);
  // The first argument of MAKELPARAM fills the low word and the second the high word.
  EXPECT_EQ(0x00060005, posted[0].lParam);
  // Taking the messages empties the queue, so a second call finds none.
  EXPECT_TRUE(w.TakePostedMessages().empty());

  // Painting: the client area's picture, invalidation and validation.
  w.Invalidate(FALSE);
  EXPECT_TRUE(w.UpdatePending());
  {
    // The scope ends the paint DC before the update state and the picture are checked.
    CPaintDC dc(&w);
    dc.FillSolidRect(0, 0, 2, 1, RGB(9, 8, 7));
  }
  EXPECT_FALSE(w.UpdatePending());
  EXPECT_EQ(1u, w.InvalidateCount());
  EXPECT_EQ(RGB(9, 8, 7), w.ClientImage().Pixel(1, 0));
  EXPECT_EQ(34, w.ClientImage().Width());

  // The window region belongs to the window once set.
  CRgn rgn;
  rgn.CreateRectRgn(0, 0, 3, 3);
  EXPECT_EQ(1, w.SetWindowRgn(&rgn, TRUE));
  // A successful call takes the region over, leaving the caller's object empty; GetWindowRgn below
  // hands back the rectangles in another object.
  EXPECT_FALSE(rgn.IsCreated());
  CRgn copy;
  EXPECT_EQ(SIMPLEREGION, w.GetWindowRgn(&copy));
  EXPECT_EQ((std::vector<CRect>{{0, 0, 3, 3}}), copy.GetRects());

  EXPECT_FALSE(w.IsWindowVisible());
  w.ShowWindow(SW_SHOW);
  EXPECT_TRUE(w.IsWindowVisible());
  EXPECT_TRUE(w.DestroyWindow());
  EXPECT_EQ("destroy", w.calls.back());
  EXPECT_EQ(nullptr, w.GetSafeHwnd());
  EXPECT_FALSE(w.PostMessage(WM_KEYDOWN));
  CRgn none;
  EXPECT_EQ(RGN_ERROR, w.GetWindowRgn(&none));
}

TEST(Window, TheScreenIsAPictureOfTheProcess) {
  SetScreenSize(10, 10);
  EXPECT_EQ(10, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(10, GetSystemMetrics(SM_CYSCREEN));
  {
    CWindowDC screen(nullptr);
    screen.SetPixel(3, 4, RGB(1, 2, 3));
  }
  EXPECT_EQ(RGB(1, 2, 3), ScreenImage().Pixel(3, 4));
  // The size outlives the test, so it is set to zero for those that follow.
  SetScreenSize(0, 0);
}

struct Played {
  std::u16string module, name;
  std::vector<uint8_t> wave;
};

class RecordingOutput : public ISoundOutput {
public:
  std::vector<Played> played;
  void PlayAsync(const std::u16string &module, const std::u16string &name, const std::vector<uint8_t> &wave) override {
    played.push_back({module, name, wave});
  }
};

TEST(Window, ResourcesAndSoundsComeFromLoadedModules) {
  RecordingOutput output;
  // The output is a local object, so the previous one is kept and put back before this one goes
  // out of scope.
  ISoundOutput *before = SetSoundOutput(&output);
  HMODULE module = LoadModule(u"Sounds7");
  ASSERT_NE(nullptr, module);
  EXPECT_EQ(module, GetModuleHandleW(u"SOUNDS7"));
  AddWaveResource(module, u"Chime", {1, 2, 3});
  AddBitmapResource(module, 12, Image(2, 1, RGB(5, 5, 5)));
  AddBitmapResource(module, u"Logo", Image(1, 3));

  EXPECT_TRUE(PlaySoundResource(u"CHIME", module));
  EXPECT_FALSE(PlaySoundResource(u"Other", module));
  EXPECT_FALSE(PlaySoundResource(u"Chime", nullptr));
  ASSERT_EQ(1u, output.played.size());
  EXPECT_EQ(u"Sounds7", output.played[0].module);
  // The output receives the name as the caller spelled it, although the lookup ignores case; the
  // module keeps its loaded spelling.
  EXPECT_EQ(u"CHIME", output.played[0].name);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), output.played[0].wave);

  CBitmap byNumber, byName, missing;
  ASSERT_TRUE(byNumber.LoadBitmap(12));
  EXPECT_EQ(RGB(5, 5, 5), byNumber.GetImage()->Pixel(1, 0));
  ASSERT_TRUE(byName.LoadBitmap(u"logo"));
  BITMAP info;
  ASSERT_NE(0, byName.GetBitmap(&info));
  EXPECT_EQ(1, info.bmWidth);
  EXPECT_EQ(3, info.bmHeight);
  EXPECT_FALSE(missing.LoadBitmap(13));

  FreeModule(module);
  EXPECT_EQ(nullptr, GetModuleHandleW(u"Sounds7"));
  // A freed handle is refused without reaching the output, whose count stays at one.
  EXPECT_FALSE(PlaySoundResource(u"Chime", module));
  EXPECT_EQ(1u, output.played.size());
  EXPECT_EQ(&output, SetSoundOutput(before));
}

} // namespace
