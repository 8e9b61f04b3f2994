// The 256-colour index stored with layers, lines, points and labels in the data files, and
// the search for the index of the colour closest to a given one.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

class ColorPalette {
public:
  static constexpr int32_t PALETTE_SIZE = 256;
  // The three index ranges (inclusive); index 255 (white) belongs to none of them.
  static constexpr int32_t PALETTE_SECOND_START_INDEX = 0;
  static constexpr int32_t PALETTE_SECOND_END_INDEX = 8;
  static constexpr int32_t PALETTE_LARGE_START_INDEX = 9;
  static constexpr int32_t PALETTE_LARGE_END_INDEX = 248;
  static constexpr int32_t PALETTE_THIRD_START_INDEX = 249;
  static constexpr int32_t PALETTE_THIRD_END_INDEX = 254;

  // The default palette: nine basic colours, 240 hue shades, black and six greys.
  static const COLORREF DefaultColorPalette[PALETTE_SIZE];

  // A palette with the default colours.
  ColorPalette();
  ColorPalette(const ColorPalette &) = default;
  ColorPalette &operator=(const ColorPalette &) = default;

  COLORREF operator[](uint8_t index) const { return m_colors[index]; }
  // Copies 256 colours in from `colors` / out to `colors`.
  void FromMemory(const COLORREF *colors);
  void ToMemory(COLORREF *colors) const;
  // The index of the entry equal to the colour; else of the first entry with the least sum
  // over red, green and blue of |difference| * 100 / 255 (each term truncated); 0 when no
  // entry comes closer than 300.
  uint8_t FindClosestColor(COLORREF color) const;

  static uint32_t GetSize() { return PALETTE_SIZE; }
  static int32_t GetSecondPaletteStartIndex() { return PALETTE_SECOND_START_INDEX; }
  static int32_t GetSecondPaletteEndIndex() { return PALETTE_SECOND_END_INDEX; }
  static int32_t GetLargePaletteStartIndex() { return PALETTE_LARGE_START_INDEX; }
  static int32_t GetLargePaletteEndIndex() { return PALETTE_LARGE_END_INDEX; }
  static int32_t GetThirdPaletteStartIndex() { return PALETTE_THIRD_START_INDEX; }
  static int32_t GetThirdPaletteEndIndex() { return PALETTE_THIRD_END_INDEX; }
  static uint8_t GetWhiteColorIndex() { return 6; }

private:
  COLORREF m_colors[PALETTE_SIZE];
};
static_assert(sizeof(ColorPalette) == 1024);
