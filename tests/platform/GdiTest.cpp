#include <gtest/gtest.h>

#include <memory>

#include "platform/Gdi.h"
#include "tests/PictureSupport.h"

using namespace platform;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
const std::map<COLORREF, char> kKey = {{kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'}, {kBlue, 'b'}};

// A memory context with a white bitmap of the given size selected.
struct Canvas {
  CDC dc;
  CBitmap bitmap;
  CBitmap *previous = nullptr;
  Canvas(int w, int h, CDC *compatible = nullptr) {
    dc.CreateCompatibleDC(compatible);
    bitmap.CreateCompatibleBitmap(&dc, w, h);
    previous = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, kWhite);
  }
  ~Canvas() { dc.SelectObject(previous); }
  std::vector<std::string> Rows() const { return PictureRows(*bitmap.GetImage(), kKey); }
};

TEST(Gdi, LinesLeaveOutTheirLastPixel) {
  Canvas c(8, 4);
  c.dc.MoveTo(1, 1);
  c.dc.LineTo(5, 1); // 1..4
  c.dc.LineTo(5, 3); // 5,1 and 5,2
  c.dc.MoveTo(0, 3);
  c.dc.LineTo(0, 3); // nothing
  EXPECT_EQ((std::vector<std::string>{"........", ".#####..", ".....#..", "........"}), c.Rows());
  EXPECT_EQ(CPoint(0, 3), c.dc.GetCurrentPosition());

  // A diagonal steps once per pixel along its longer side, from its first pixel on.
  Canvas d(6, 4);
  d.dc.MoveTo(0, 0);
  d.dc.LineTo(4, 2);
  const auto pixels = PixelsOf(*d.bitmap.GetImage(), kBlack);
  ASSERT_EQ(4u, pixels.size());
  EXPECT_EQ(std::make_pair(0, 0), pixels.front());
  for (size_t i = 1; i < pixels.size(); ++i) EXPECT_LE(pixels[i].second - pixels[i - 1].second, 1);
}

TEST(Gdi, LinesFarOutsideThePictureAreClippedNotWalked) {
  Canvas c(6, 3);
  c.dc.MoveTo(-2000000000, 1);
  c.dc.LineTo(2000000000, 1);
  c.dc.MoveTo(3, -2000000000);
  c.dc.LineTo(3, 2000000000);
  EXPECT_EQ((std::vector<std::string>{"...#..", "######", "...#.."}), c.Rows());
  // A steep line that only passes through keeps the pixels of its own steps there: x is y / 3
  // rounded to the nearer pixel.
  Canvas d(4, 4);
  d.dc.MoveTo(-1000, -3000);
  d.dc.LineTo(1000, 3000);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 2}, {1, 3}}), PixelsOf(*d.bitmap.GetImage(), kBlack));
}

TEST(Gdi, WidePensDrawWithASquare) {
  Canvas c(10, 9);
  CPen pen(PS_SOLID, 3, kRed);
  CPen *old = c.dc.SelectObject(&pen);
  ASSERT_NE(nullptr, old);
  c.dc.MoveTo(2, 5);
  c.dc.LineTo(8, 5); // last pixel 7, squares 1..3 and 6..8
  c.dc.SelectObject(old);
  EXPECT_EQ((std::vector<std::string>{"..........", "..........", "..........", "..........", ".rrrrrrrr.",
                                      ".rrrrrrrr.", ".rrrrrrrr.", "..........", ".........."}),
            c.Rows());
  // A null pen draws nothing.
  c.dc.SelectStockObject(NULL_PEN);
  c.dc.MoveTo(0, 0);
  c.dc.LineTo(9, 0);
  EXPECT_EQ("..........", c.Rows()[0]);
}

TEST(Gdi, PolygonsAreFilledByPixelCentresThenOutlined) {
  Canvas c(7, 6);
  CBrush red(kRed);
  c.dc.SelectObject(&red);
  c.dc.SelectStockObject(NULL_PEN);
  const POINT rect[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
  c.dc.Polygon(rect, 4);
  EXPECT_EQ((std::vector<std::string>{".......", ".rrrr..", ".rrrr..", ".rrrr..", ".......", "......."}), c.Rows());

  // With the black pen the outline closes the polygon; with a hollow brush only the outline.
  Canvas d(7, 6);
  d.dc.SelectStockObject(NULL_BRUSH);
  const POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
  d.dc.Polygon(tri, 3);
  EXPECT_EQ((std::vector<std::string>{"#####..", "#..#...", "#.#....", "##.....", "#......", "......."}), d.Rows());
  // A polyline does not close and does not move the current position.
  Canvas e(5, 3);
  e.dc.MoveTo(4, 2);
  const POINT line[] = {{0, 0}, {3, 0}, {3, 2}};
  e.dc.Polyline(line, 3);
  EXPECT_EQ((std::vector<std::string>{"####.", "...#.", "....."}), e.Rows());
  EXPECT_EQ(CPoint(4, 2), e.dc.GetCurrentPosition());
}

TEST(Gdi, RoundRectanglesCutTheirCorners) {
  Canvas c(9, 7);
  CBrush blue(kBlue);
  c.dc.SelectObject(&blue);
  c.dc.SelectStockObject(NULL_PEN);
  c.dc.RoundRect(0, 0, 9, 7, 4, 4);
  EXPECT_EQ((std::vector<std::string>{".bbbbbbb.", "bbbbbbbbb", "bbbbbbbbb", "bbbbbbbbb", "bbbbbbbbb", "bbbbbbbbb",
                                      ".bbbbbbb."}),
            c.Rows());
  // With the pen, the border is drawn in the pen's colour.
  Canvas d(5, 4);
  d.dc.SelectObject(&blue);
  d.dc.RoundRect(0, 0, 5, 4, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"#####", "#bbb#", "#bbb#", "#####"}), d.Rows());
}

TEST(Gdi, TextIsDrawnWithTheBuiltInFontInsideItsRectangle) {
  Canvas c(14, 9);
  c.dc.SetBkMode(TRANSPARENT);
  c.dc.SetTextColor(kRed);
  CRect r(1, 1, 14, 9);
  EXPECT_EQ(8, c.dc.DrawText(u"AB", -1, r, DT_LEFT));
  EXPECT_EQ((std::vector<std::string>{"..............", "..rrr..rrrr...", ".r...r.r...r..", ".r...r.r...r..",
                                      ".r...r.rrrr...", ".rrrrr.r...r..", ".r...r.r...r..", ".r...r.rrrr...",
                                      ".............."}),
            c.Rows());

  // Clipped to the rectangle unless DT_NOCLIP; an opaque background fills the cells.
  Canvas d(8, 8);
  d.dc.SetBkColor(kBlue);
  CRect narrow(0, 0, 3, 8);
  d.dc.DrawText(u"H", 1, narrow, DT_LEFT);
  EXPECT_EQ("#bb.....", d.Rows()[0]);
  d.dc.FillSolidRect(0, 0, 8, 8, kWhite);
  d.dc.DrawText(u"H", 1, narrow, DT_LEFT | DT_NOCLIP);
  EXPECT_EQ("#bbb#b..", d.Rows()[0]);

  // The extent, centring, and several lines.
  CRect calc(10, 20, 10, 20);
  EXPECT_EQ(16, c.dc.DrawText(u"abc\r\nde", -1, calc, DT_CALCRECT));
  EXPECT_EQ(CRect(10, 20, 28, 36), calc);
  auto log = std::make_shared<DrawCallLog>();
  Canvas e(20, 10);
  e.dc.SetCallLog(log);
  e.dc.SetBkMode(TRANSPARENT);
  CRect box(0, 0, 20, 10);
  e.dc.DrawText(u"I", -1, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  const auto pixels = PixelsOf(*e.bitmap.GetImage(), kBlack);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(std::make_pair(8, 1), pixels.front()); // cell at x 7, line at y 1; "I" starts one pixel in
  EXPECT_EQ((std::vector<std::string>{"DrawText 0 0 20 10 37 \"I\""}), log->Lines("DrawText"));
}

TEST(Gdi, BlockTransfersCopyOrAndCombine) {
  Canvas src(3, 2), dst(4, 3);
  src.dc.SetPixel(0, 0, RGB(0x10, 0x01, 0x00));
  src.dc.SetPixel(1, 0, kRed);
  src.dc.SetPixel(0, 1, kBlue);
  dst.dc.FillSolidRect(0, 0, 4, 3, RGB(0x01, 0x02, 0x03));
  // Partly outside the source and the destination: only the common part is copied.
  EXPECT_TRUE(dst.dc.BitBlt(2, 1, 5, 5, &src.dc, 0, 0, SRCPAINT));
  EXPECT_EQ(RGB(0x11, 0x03, 0x03), dst.dc.GetPixel(2, 1));
  EXPECT_EQ(RGB(0xFF, 0x02, 0x03), dst.dc.GetPixel(3, 1));
  EXPECT_EQ(RGB(0x01, 0x02, 0xFF), dst.dc.GetPixel(2, 2));
  EXPECT_EQ(RGB(0x01, 0x02, 0x03), dst.dc.GetPixel(1, 1));
  EXPECT_TRUE(dst.dc.BitBlt(0, 0, 1, 1, &src.dc, 1, 0, SRCAND));
  EXPECT_EQ(RGB(0x01, 0x00, 0x00), dst.dc.GetPixel(0, 0));
  EXPECT_TRUE(dst.dc.BitBlt(0, 0, 2, 1, &src.dc, 0, 1, SRCCOPY));
  EXPECT_EQ(kBlue, dst.dc.GetPixel(0, 0));
  EXPECT_EQ(kWhite, dst.dc.GetPixel(1, 0));
  EXPECT_FALSE(dst.dc.BitBlt(0, 0, 1, 1, &src.dc, 0, 0, 0x00550009)); // a raster operation it does not know
  // Within one picture the source is read before it is overwritten.
  Canvas one(4, 1);
  one.dc.SetPixel(0, 0, kRed);
  one.dc.SetPixel(1, 0, kBlue);
  one.dc.BitBlt(1, 0, 3, 1, &one.dc, 0, 0, SRCCOPY);
  EXPECT_EQ((std::vector<std::string>{"rrb."}), one.Rows());
}

TEST(Gdi, TransparentTransfersStretchAndLeaveOutOneColour) {
  Canvas src(2, 2), dst(4, 4);
  src.dc.SetPixel(0, 0, kRed);
  src.dc.SetPixel(1, 1, kBlue);
  dst.dc.FillSolidRect(0, 0, 4, 4, kBlack);
  EXPECT_TRUE(dst.dc.TransparentBlt(0, 0, 4, 4, &src.dc, 0, 0, 2, 2, kWhite));
  EXPECT_EQ((std::vector<std::string>{"rr##", "rr##", "##bb", "##bb"}), dst.Rows());
  EXPECT_FALSE(dst.dc.TransparentBlt(0, 0, 0, 4, &src.dc, 0, 0, 2, 2, kWhite));
}

TEST(Gdi, RectangleGradientsRunFromCornerToCorner) {
  Canvas c(4, 2);
  const TRIVERTEX v[2] = {{0, 0, 0xFF00, 0x8000, 0, 0}, {4, 1, 0, 0x8000, 0xFF00, 0}};
  const GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(c.dc.GradientFill(v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  // 0xFF00 - 0xFF00 * x / 4, in the high byte.
  EXPECT_EQ(RGB(255, 128, 0), c.dc.GetPixel(0, 0));
  EXPECT_EQ(RGB(191, 128, 63), c.dc.GetPixel(1, 0));
  EXPECT_EQ(RGB(127, 128, 127), c.dc.GetPixel(2, 0));
  EXPECT_EQ(RGB(63, 128, 191), c.dc.GetPixel(3, 0));
  EXPECT_EQ(kWhite, c.dc.GetPixel(0, 1)); // the lower-right corner is not included
  const GRADIENT_RECT bad{0, 2};
  EXPECT_FALSE(c.dc.GradientFill(v, 2, &bad, 1, GRADIENT_FILL_RECT_V));
}

TEST(Gdi, SelectedObjectsCannotBeDeletedOrSharedByTwoContexts) {
  CDC a, b;
  ASSERT_TRUE(a.CreateCompatibleDC(nullptr));
  ASSERT_TRUE(b.CreateCompatibleDC(&a));
  // A new memory context holds the stock one-pixel bitmap, which drawing leaves alone.
  EXPECT_EQ(RGB(0, 0, 0), a.GetPixel(0, 0));
  a.SetPixel(0, 0, kWhite);
  EXPECT_EQ(RGB(0, 0, 0), a.GetPixel(0, 0));

  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&a, 2, 2));
  CBitmap *stock = a.SelectObject(&bitmap);
  ASSERT_NE(nullptr, stock);
  EXPECT_EQ(nullptr, b.SelectObject(&bitmap)); // held by a
  EXPECT_FALSE(bitmap.DeleteObject());
  EXPECT_EQ(&bitmap, a.SelectObject(stock));
  EXPECT_NE(nullptr, b.SelectObject(&bitmap)); // free again
  b.DeleteDC(); // a deleted context lets go of what it held
  EXPECT_TRUE(bitmap.DeleteObject());
  EXPECT_EQ(nullptr, a.SelectObject(&bitmap)); // nothing held any more

  CPen pen(PS_SOLID, 1, kRed);
  CPen *black = a.SelectObject(&pen);
  ASSERT_NE(nullptr, black);
  EXPECT_FALSE(pen.DeleteObject());
  EXPECT_EQ(&pen, a.SelectObject(black));
  EXPECT_TRUE(pen.DeleteObject());
  EXPECT_FALSE(CPen().DeleteObject()); // nothing to release
  CBrush wrong;
  EXPECT_FALSE(wrong.CreateStockObject(BLACK_PEN));
  EXPECT_TRUE(wrong.CreateStockObject(BLACK_BRUSH));
  EXPECT_TRUE(wrong.DeleteObject()); // letting go of a stock object
}

TEST(Gdi, AnObjectDestroyedWhileSelectedLivesOnInTheContext) {
  Canvas c(4, 1);
  {
    auto pen = std::make_unique<CPen>(PS_SOLID, 1, kRed);
    c.dc.SelectObject(pen.get());
  }
  c.dc.MoveTo(0, 0);
  c.dc.LineTo(4, 0);
  EXPECT_EQ((std::vector<std::string>{"rrrr"}), c.Rows());
  EXPECT_EQ(nullptr, c.dc.SelectStockObject(BLACK_PEN)); // the previous object is gone
}

TEST(Gdi, TheCallLogHasTheIntegerArgumentsAndIsSharedByCompatibleContexts) {
  auto log = std::make_shared<DrawCallLog>();
  CDC screen;
  screen.CreateCompatibleDC(nullptr);
  screen.SetCallLog(log);
  Canvas c(4, 4, &screen);
  CPen pen(PS_SOLID, 2, kRed);
  c.dc.SelectObject(&pen);
  c.dc.MoveTo(1, 2);
  c.dc.LineTo(3, -4);
  EXPECT_EQ((std::vector<std::string>{"FillRect 0 0 4 4 16777215", "SelectPen 0 2 255", "MoveTo 1 2", "LineTo 3 -4"}),
            log->Lines());
  c.dc.SelectStockObject(BLACK_PEN);
}

} // namespace
