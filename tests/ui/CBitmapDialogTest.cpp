/*
 * Exercises the bitmap dialog without a real screen, through a headless window, a simulated screen
 * image, a fixed clock and a sound recorder. The first group of tests gives a dialog a small
 * picture and checks the window region, the background, bitmap ownership and dragging. The second
 * group sends the Home key through PreTranslateMessage and compares the file written to the
 * temporary folder byte for byte with one built by hand. That folder is chosen through the
 * process-wide TMPDIR variable, so a test must set it before it sends the key.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/BmpFile.h"
#include "platform/Resources.h"
#include "tests/FixedClock.h"
#include "tests/TempFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CBitmapDialog.h"

using platform::Image;

namespace {

constexpr COLORREF T = RGB(255, 0, 255); // the transparent colour
constexpr COLORREF K = RGB(10, 20, 30);  // any other

// The 4 x 2 picture: K T K K over T T T T.
Image Pattern() {
  Image image(4, 2, T);
  image.SetPixel(0, 0, K);
  image.SetPixel(2, 0, K);
  image.SetPixel(3, 0, K);
  return image;
}

// The temporary folder, set for the life of the object.
class TempDirSetting {
public:
  // The old value is copied into a string because setenv may invalidate the pointer from getenv.
  explicit TempDirSetting(const std::string &dir) {
    if (const char *old = getenv("TMPDIR")) m_old = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TempDirSetting() {
    if (m_old) setenv("TMPDIR", m_old->c_str(), 1);
    else unsetenv("TMPDIR");
  }

private:
  // Empty means that TMPDIR was not set, which is different from set to an empty string; the
  // destructor then removes the variable instead of writing one.
  std::optional<std::string> m_old;
};

class BitmapDialog : public ::testing::Test {
protected:
  // A dialog without border or caption: the window is its client area, 6 x 3 on the screen.
  void Create(CBitmapDialog &dialog, const CRect &window = CRect(100, 100, 106, 103), const CRect &client = CRect(0, 0, 6, 3)) {
    // A fatal assertion in a helper leaves only the helper, so after a failure here the calling
    // test still runs on.
    ASSERT_TRUE(dialog.CreateHeadless(window, client));
  }
  static std::vector<CRect> Region(const CBitmapDialog &dialog) {
    CRgn rgn;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_NE(RGN_ERROR, dialog.GetWindowRgn(&rgn));
    return rgn.GetRects();
  }
};

TEST_F(BitmapDialog, TheRegionFollowsTheBitmapsPixelsAndTheExclusion) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateFromImage(Pattern()));
  CBitmapDialog dialog;
  EXPECT_EQ(CBitmapDialog::kDefaultTransColour, dialog.GetTransColor());
  Create(dialog);
  dialog.SetBitmap(&bitmap);
  EXPECT_EQ((std::vector<CRect>{{0, 0, 6, 3}}), Region(dialog)) << "not transparent: the whole window";

  dialog.SetTransparent(1);
  dialog.SetTransColor(T);
  dialog.SetBitmap(&bitmap);
  // Rectangles exclude their right and bottom edges: {2, 0, 4, 1} is pixels 2 and 3 of the top
  // row. Pixel 1 and the whole second row have the transparent colour, and the client area beyond
  // the 4 x 2 picture drops out too.
  EXPECT_EQ((std::vector<CRect>{{0, 0, 1, 1}, {2, 0, 4, 1}}), Region(dialog));
  EXPECT_EQ(&bitmap, dialog.GetBitmap());

  CRect keep(1, 0, 1, 0); // one pixel: the edges are inside
  dialog.SetTransExclusion(keep);
  dialog.SetBitmap(&bitmap);
  // The exclusion keeps pixel (1, 0) although it is transparent, which closes the gap between the
  // two former rectangles, so the top row becomes one run from 0 to 4.
  EXPECT_EQ((std::vector<CRect>{{0, 0, 4, 1}}), Region(dialog));
}

TEST_F(BitmapDialog, OnlyTheBitmapsPartInsideTheClientAreaCounts) {
  CBitmap big;
  ASSERT_TRUE(big.CreateFromImage(Image(8, 5, K)));
  CBitmapDialog dialog(nullptr, 0, nullptr, &big);
  dialog.SetTransparent(1);
  Create(dialog);
  // The constructor received the bitmap before there was a window; setting it again after Create
  // gives the region a client area to be measured against. The 8 x 5 picture is cut to 6 x 3.
  dialog.SetBitmap(&big);
  EXPECT_EQ((std::vector<CRect>{{0, 0, 6, 3}}), Region(dialog));
}

TEST_F(BitmapDialog, WithABorderAndCaptionTheRegionIsInWindowCoordinates) {
  // A 10 x 12 window whose 6 x 2 client area starts 2 pixels in and 8 down.
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateFromImage(Pattern()));
  CBitmapDialog dialog;
  dialog.SetTransparent(1);
  dialog.SetTransColor(T);
  // Client pixel (x, y) lies at window position (x + 2, y + 8), so the picture's last opaque
  // pixel, (3, 0), is tested below at (5, 8).
  Create(dialog, CRect(50, 60, 60, 72), CRect(2, 8, 8, 10));
  dialog.SetBitmap(&bitmap);
  CRgn rgn;
  ASSERT_NE(RGN_ERROR, dialog.GetWindowRgn(&rgn));
  auto in = [&](int x, int y) { return static_cast<bool>(rgn.PtInRegion(x, y)); };
  EXPECT_TRUE(in(0, 0));   // caption
  EXPECT_TRUE(in(9, 11));  // border
  EXPECT_TRUE(in(1, 9));   // left border beside the client area
  EXPECT_TRUE(in(2, 8));   // the bitmap's pixel (0, 0)
  EXPECT_FALSE(in(3, 8));  // its transparent pixel (1, 0)
  EXPECT_TRUE(in(4, 8));
  EXPECT_TRUE(in(5, 8));
  EXPECT_FALSE(in(6, 8));  // client area beyond the bitmap
  EXPECT_FALSE(in(2, 9));  // the transparent second row
  EXPECT_FALSE(in(10, 0)); // outside the window
}

TEST_F(BitmapDialog, BitmapsFromResourcesFilesAndCopies) {
  HMODULE module = platform::LoadModule(u"dialog-art");
  platform::AddBitmapResource(module, u"BACKGROUND", Image(3, 2, RGB(1, 2, 3)));
  platform::AddBitmapResource(module, 42, Image(2, 2, RGB(4, 5, 6)));
  TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::u16string good = dir.WideFile("art.bmp"), bad = dir.WideFile("bad.bmp");
  ASSERT_TRUE(platform::SaveBmpFile(good.c_str(), Pattern()));
  WriteAll(dir.File("bad.bmp"), "BM but nothing more");

  CBitmapDialog named(u"TEMPLATE", nullptr, u"BACKGROUND");
  ASSERT_NE(nullptr, named.GetBitmap());
  // The last pixel of the 3 x 2 picture, so a picture with a smaller size or another colour would
  // not pass.
  EXPECT_EQ(RGB(1, 2, 3), named.GetBitmap()->GetImage()->Pixel(2, 1));
  CBitmapDialog numbered(7u, nullptr, nullptr, 42);
  ASSERT_NE(nullptr, numbered.GetBitmap());
  EXPECT_EQ(2, numbered.GetBitmap()->GetImage()->Width());

  CBitmapDialog dialog;
  EXPECT_EQ(0, dialog.LoadBitmapW(u"MISSING", nullptr));
  EXPECT_EQ(nullptr, dialog.GetBitmap());
  EXPECT_EQ(1, dialog.LoadBitmapW(nullptr, good.c_str()));
  ASSERT_NE(nullptr, dialog.GetBitmap());
  EXPECT_EQ(Pattern(), *dialog.GetBitmap()->GetImage());
  // A failed load also drops the bitmap loaded before it: the dialog ends with none rather than
  // keeping the old picture.
  EXPECT_EQ(0, dialog.LoadBitmapW(nullptr, bad.c_str()));
  EXPECT_EQ(nullptr, dialog.GetBitmap());
  EXPECT_EQ(0, dialog.LoadBitmapW(nullptr, dir.WideFile("missing.bmp").c_str()));

  // A copy of the caller's bitmap, or of the dialog's own.
  CBitmap mine;
  ASSERT_TRUE(mine.CreateFromImage(Pattern()));
  EXPECT_EQ(1, dialog.CopyBitmapFrom(&mine));
  ASSERT_NE(&mine, dialog.GetBitmap());
  // Source and target belong to the same dialog here, so the pixels must outlive the replacement
  // of the dialog's own bitmap.
  EXPECT_EQ(1, dialog.CopyBitmapFrom(dialog.GetBitmap()));
  EXPECT_EQ(Pattern(), *dialog.GetBitmap()->GetImage());
  EXPECT_EQ(0, dialog.CopyBitmapFrom(nullptr));

  // A caller's bitmap is shown but not owned: released, it stays the caller's.
  dialog.SetBitmap(&mine);
  dialog.ReleaseBitmap();
  EXPECT_EQ(&mine, dialog.GetBitmap());
  // Succeeds only while the bitmap still holds its object, which shows that ReleaseBitmap did not
  // delete it.
  EXPECT_TRUE(mine.DeleteObject());
  platform::FreeModule(module);
}

TEST_F(BitmapDialog, TheBackgroundIsTheBitmap) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateFromImage(Pattern()));
  CBitmapDialog dialog;
  Create(dialog);
  {
    // The inner scope ends the device context before the client image is read.
    CClientDC dc(&dialog);
    EXPECT_TRUE(dialog.OnEraseBkgnd(&dc)); // no bitmap: the default white
  }
  EXPECT_EQ(Image(6, 3, RGB(255, 255, 255)), dialog.ClientImage());
  dialog.SetBitmap(&bitmap);
  {
    CClientDC dc(&dialog);
    EXPECT_TRUE(dialog.OnEraseBkgnd(&dc));
  }
  const Image painted = dialog.ClientImage();
  EXPECT_EQ(K, painted.Pixel(0, 0));
  // Transparency is off in this dialog, so the transparent colour is painted like any other.
  EXPECT_EQ(T, painted.Pixel(1, 1));
  EXPECT_EQ(RGB(255, 255, 255), painted.Pixel(5, 2)); // beyond the bitmap
}

TEST_F(BitmapDialog, AClickAnywhereStartsADrag) {
  CBitmapDialog dialog;
  Create(dialog);
  dialog.OnLButtonDown(0, CPoint(3, 2));
  EXPECT_TRUE(dialog.TakePostedMessages().empty());
  dialog.SetClickAnywhereMove(1);
  dialog.OnLButtonDown(0, CPoint(3, 2));
  const std::vector<MSG> posted = dialog.TakePostedMessages();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(WM_NCLBUTTONDOWN, posted[0].message);
  EXPECT_EQ(static_cast<WPARAM>(HTCAPTION), posted[0].wParam);
  // The click position is packed with y in the high word and x in the low word: (3, 2) gives
  // 0x00020003.
  EXPECT_EQ(0x00020003, posted[0].lParam);
}

class Screenshot : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    // A 10 x 10 screen: red grows to the right, green downward.
    Image screen(10, 10);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) screen.SetPixel(x, y, RGB(x * 20, y * 20, 7));
    platform::SetScreenImage(screen);
  }
  // The screen image is set outside the fixture, so it is reset here to keep it from reaching
  // later tests.
  void TearDown() override { platform::SetScreenSize(0, 0); }

  // The file as the layout gives it, worked out here byte by byte.
  static std::string ExpectedFile() {
    std::string f = "BM";
    // Lowest byte first: 374, or 0x176, becomes 76 01 00 00.
    auto u32 = [&f](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&f](uint16_t v) { f.push_back(static_cast<char>(v & 0xFF)); f.push_back(static_cast<char>(v >> 8)); };
    // The file size: 54 bytes of headers plus 10 rows of 32 bytes. The pixel data therefore starts
    // at offset 54, which is 14 for the file header and 40 for the info header.
    u32(374);
    u32(0);
    u32(54);
    u32(40);
    u32(10);
    u32(10);
    u16(1);
    u16(24);
    for (int i = 0; i < 6; ++i) u32(0);
    // Rows are stored from the bottom up, and each pixel as blue, green, red.
    for (int y = 9; y >= 0; --y) {
      for (int x = 0; x < 10; ++x) {
        f.push_back(7);
        f.push_back(static_cast<char>(y * 20));
        f.push_back(static_cast<char>(x * 20));
      }
      // Rows are padded to a multiple of four bytes: 10 pixels take 30, so two zeros follow.
      f.append(2, '\0');
    }
    return f;
  }

  TempFolder dir;
  // The fixed time makes the file name predictable: its digits are the name's stem.
  FixedClock clock{1767225600123ull};
  RecordingSoundOutput sounds;
  SoundModule module;
  CBitmapDialog dialog;
};

TEST_F(Screenshot, HomeWritesTheScreenAsA24BitFileNamedByTheTime) {
  // Destroyed at the end of the test body, so TMPDIR is restored before the fixture's folder goes
  // away.
  TempDirSetting temp(dir.Native());
  MSG home{nullptr, WM_KEYDOWN, VK_HOME, 0, 0, {0, 0}};
  EXPECT_EQ(0, dialog.PreTranslateMessage(&home));
  // Comparing the whole set also shows that no partial or helper file is left behind.
  EXPECT_EQ((std::set<std::string>{"1767225600123.bmp"}), dir.Entries());
  const std::string file = ReadAll(dir.File("1767225600123.bmp"));
  EXPECT_EQ(374u, file.size());
  EXPECT_EQ(ExpectedFile(), file);
  EXPECT_EQ((std::vector<std::u16string>{u"uix04:SUCCESS"}), sounds.Played());

  // Other keys go to the dialog.
  MSG other{nullptr, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  EXPECT_EQ(0, dialog.PreTranslateMessage(&other));
  EXPECT_EQ(1u, dir.Entries().size());
}

TEST_F(Screenshot, ANameThatIsTakenGetsASuffixAndALinkIsNotFollowed) {
  TempDirSetting temp(dir.Native());
  WriteAll(dir.File("victim"), "keep me");
  // The link occupies the first name and the next file the first suffix, so the screenshot must
  // end up under -2. Writing through the link would overwrite the victim file.
  std::filesystem::create_symlink(dir.File("victim"), dir.File("1767225600123.bmp"));
  WriteAll(dir.File("1767225600123-1.bmp"), "taken too");
  MSG home{nullptr, WM_KEYDOWN, VK_HOME, 0, 0, {0, 0}};
  EXPECT_EQ(0, dialog.PreTranslateMessage(&home));
  EXPECT_EQ("keep me", ReadAll(dir.File("victim")));
  EXPECT_EQ("taken too", ReadAll(dir.File("1767225600123-1.bmp")));
  EXPECT_EQ(ExpectedFile(), ReadAll(dir.File("1767225600123-2.bmp")));
}

TEST_F(Screenshot, AFolderThatCannotBeWrittenSwallowsTheKeyWithoutASound) {
  WriteAll(dir.File("plain-file"), "");
  TempDirSetting temp(dir.File("plain-file") + "/below"); // not a folder, whoever runs the test
  MSG home{nullptr, WM_KEYDOWN, VK_HOME, 0, 0, {0, 0}};
  // The result is 1 on failure, where a written screenshot gives 0 and lets the key go on to the
  // dialog.
  EXPECT_EQ(1, dialog.PreTranslateMessage(&home));
  EXPECT_TRUE(sounds.Played().empty());
}

} // namespace
