#include <gtest/gtest.h>

#include "foundation/SystemQueries.h"
#include "platform/Debug.h"
#include "platform/Gdi.h"
#include "tests/PictureSupport.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

struct Canvas {
  CDC dc;
  CBitmap bitmap;
  CBitmap *previous = nullptr;
  Canvas(int w, int h, COLORREF fill) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, w, h);
    previous = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, fill);
  }
  ~Canvas() { dc.SelectObject(previous); }
  const platform::Image &Image() const { return *bitmap.GetImage(); }
};

// Determining the operating system writes a line to the debugger output, kept out of the log.
class SystemDrawing : public ::testing::Test {
protected:
  void SetUp() override { m_sink = platform::SetDebugSink([](const std::u16string &) {}); }
  void TearDown() override {
    _resetDeviceDetectionForTests();
    platform::SetDebugSink(m_sink);
  }
  platform::DebugSink m_sink;
};

TEST_F(SystemDrawing, GradientsWaitForTheOperatingSystemThenFillFromColourToDividedColour) {
  _resetDeviceDetectionForTests();
  Canvas c(8, 2, kWhite);
  _gradientfill(c.dc.GetSafeHdc(), 0, 0, 8, 1, 0, kWhite, RGB(255, 64, 0), 2.0f, 0);
  EXPECT_EQ(platform::Image(8, 2, kWhite), c.Image()) << "nothing before the system is known";

  _operatingsystem();
  _gradientfill(c.dc.GetSafeHdc(), 0, 0, 8, 1, 0, kWhite, RGB(255, 64, 0), 2.0f, 0);
  // Red runs from 0xFF00 to 0x7F80, green from 0x4000 to 0x2000, across 8 columns.
  EXPECT_EQ(RGB(255, 64, 0), c.Image().Pixel(0, 0));
  EXPECT_EQ(RGB((0xFF00 - 0x7F80 * 4 / 8) >> 8, (0x4000 - 0x2000 * 4 / 8) >> 8, 0), c.Image().Pixel(4, 0));
  EXPECT_EQ(RGB((0xFF00 - 0x7F80 * 7 / 8) >> 8, (0x4000 - 0x2000 * 7 / 8) >> 8, 0), c.Image().Pixel(7, 0));
  EXPECT_EQ(kWhite, c.Image().Pixel(0, 1));

  // A divisor of 0 or below keeps the channels within their 16 bits.
  for (float divisor : {0.0f, -1.0f, 1e-30f}) {
    _gradientfill(c.dc.GetSafeHdc(), 0, 0, 8, 2, 0, kWhite, RGB(255, 0, 10), divisor, 1);
    EXPECT_EQ(RGB(255, 0, 10), c.Image().Pixel(3, 0)) << divisor;
  }
}

TEST_F(SystemDrawing, RoundedGradientsKeepTheBackgroundInTheirCornersWhereverTheyAre) {
  _operatingsystem();
  constexpr COLORREF kBackground = RGB(0, 0, 90);
  Canvas c(24, 16, RGB(7, 7, 7));
  _gradientfill(c.dc.GetSafeHdc(), 5, 3, 15, 11, 6, kBackground, RGB(200, 100, 0), 1.0f, 1);
  const platform::Image &image = c.Image();
  // The corners of the rectangle take the background; its middle the gradient.
  for (auto [x, y] : {std::pair{5, 3}, {15, 3}, {5, 11}, {15, 11}}) EXPECT_EQ(kBackground, image.Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(RGB(200, 100, 0), image.Pixel(10, 3));
  EXPECT_EQ(RGB(200, 100, 0), image.Pixel(5, 7));
  // Nothing outside it changes.
  EXPECT_EQ(RGB(7, 7, 7), image.Pixel(4, 3));
  EXPECT_EQ(RGB(7, 7, 7), image.Pixel(10, 12));
  EXPECT_EQ(RGB(7, 7, 7), image.Pixel(16, 7));
}

TEST_F(SystemDrawing, TransparentCopiesDependOnTheSystemCode) {
  Canvas src(2, 2, kWhite), dst(4, 4, RGB(0x0F, 0xF0, 0xFF));
  src.dc.SetPixel(0, 0, RGB(0xFF, 0x00, 0x0F));
  src.dc.SetPixel(1, 1, RGB(1, 2, 3));

  // Not determined: an AND copy of the destination size from the source's origin.
  _resetDeviceDetectionForTests();
  EXPECT_TRUE(_transparentblt(dst.dc.GetSafeHdc(), 1, 1, 2, 2, src.dc.GetSafeHdc(), 1, 1, 1, 1, kWhite));
  EXPECT_EQ(RGB(0x0F, 0x00, 0x0F), dst.Image().Pixel(1, 1));
  EXPECT_EQ(RGB(0x0F, 0xF0, 0xFF), dst.Image().Pixel(2, 1));
  EXPECT_EQ(RGB(1, 0, 3), dst.Image().Pixel(2, 2));

  // Determined: stretched, with the transparent colour left out.
  _operatingsystem();
  dst.dc.FillSolidRect(0, 0, 4, 4, RGB(9, 9, 9));
  EXPECT_TRUE(_transparentblt(dst.dc.GetSafeHdc(), 0, 0, 4, 4, src.dc.GetSafeHdc(), 0, 0, 2, 2, kWhite));
  EXPECT_EQ((std::vector<std::string>{"rr..", "rr..", "..xx", "..xx"}),
            PictureRows(dst.Image(), {{RGB(0xFF, 0, 0x0F), 'r'}, {RGB(9, 9, 9), '.'}, {RGB(1, 2, 3), 'x'}}));
  EXPECT_FALSE(_transparentblt(nullptr, 0, 0, 1, 1, src.dc.GetSafeHdc(), 0, 0, 1, 1, kWhite));
}

} // namespace
