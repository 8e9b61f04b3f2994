// A picture in memory: width x height pixels of 32 bits in the colour layout of the platform
// (0x00BBGGRR: red in the lowest byte, then green, then blue, the high byte 0), rows from the
// top. It is the pixel store behind bitmaps, window surfaces and the screen of the headless
// drawing layer, and what the BMP reader and writer exchange.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

// The colour GetPixel returns for a point outside the picture.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

class Image {
public:
  // The largest picture made: 2^26 pixels (256 MiB), so that a size taken from outside input
  // cannot exhaust memory.
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;

  Image() = default;
  // A picture of the given size filled with `fill`; an empty picture when either side is not
  // positive or the picture would be larger than kMaxPixels.
  Image(int width, int height, COLORREF fill = 0);

  static bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPixels && height <= kMaxPixels && width * height <= kMaxPixels;
  }

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  bool Empty() const { return m_pixels.empty(); }
  bool Contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

  // CLR_INVALID outside the picture.
  COLORREF Pixel(int64_t x, int64_t y) const { return Contains(x, y) ? m_pixels[Index(x, y)] : CLR_INVALID; }
  // Ignored outside the picture.
  void SetPixel(int64_t x, int64_t y, COLORREF c) {
    if (Contains(x, y)) m_pixels[Index(x, y)] = c & 0x00FFFFFF;
  }
  // Fills the pixels [x0, x1) of row y (clipped to the picture).
  void FillSpan(int64_t y, int64_t x0, int64_t x1, COLORREF c);
  void Fill(COLORREF c);

  const std::vector<COLORREF> &Pixels() const { return m_pixels; }
  COLORREF *Row(int y) { return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width); }
  const COLORREF *Row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width); }

  friend bool operator==(const Image &a, const Image &b) {
    return a.m_width == b.m_width && a.m_height == b.m_height && a.m_pixels == b.m_pixels;
  }

private:
  size_t Index(int64_t x, int64_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x); }

  int m_width = 0;
  int m_height = 0;
  std::vector<COLORREF> m_pixels;
};

} // namespace platform
