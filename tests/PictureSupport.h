// Pictures in tests: a picture's rows as text, one character per pixel, so that an expected
// drawing can be written out as it looks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/Image.h"

// Each pixel becomes the character its colour maps to, or '?' for any other colour.
inline std::vector<std::string> PictureRows(const platform::Image &image, const std::map<COLORREF, char> &key) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.Height(); ++y) {
    std::string row;
    for (int x = 0; x < image.Width(); ++x) {
      auto it = key.find(image.Pixel(x, y));
      row.push_back(it == key.end() ? '?' : it->second);
    }
    rows.push_back(row);
  }
  return rows;
}

// The pixels of one colour, as (x, y) pairs in row order.
inline std::vector<std::pair<int, int>> PixelsOf(const platform::Image &image, COLORREF colour) {
  std::vector<std::pair<int, int>> pixels;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (image.Pixel(x, y) == colour) pixels.emplace_back(x, y);
  return pixels;
}
