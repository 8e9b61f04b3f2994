/*
 * Builds and fills the pixel store, masking each colour with 0x00FFFFFF so that the high byte
 * stays 0.
 */
#include "platform/Image.h"

#include <algorithm>

namespace platform {

Image::Image(int width, int height, COLORREF fill) {
  if (!SizeAllowed(width, height)) return;
  m_width = width;
  m_height = height;
  m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill & 0x00FFFFFF);
}

void Image::FillSpan(int64_t y, int64_t x0, int64_t x1, COLORREF c) {
  if (y < 0 || y >= m_height) return;
  // On a picture 10 wide, a span from -3 to 4 becomes 0 to 4.
  x0 = std::max<int64_t>(x0, 0);
  x1 = std::min<int64_t>(x1, m_width);
  if (x0 >= x1) return;
  COLORREF *row = Row(static_cast<int>(y));
  std::fill(row + x0, row + x1, c & 0x00FFFFFF);
}

void Image::Fill(COLORREF c) { std::fill(m_pixels.begin(), m_pixels.end(), c & 0x00FFFFFF); }

} // namespace platform
