#include <cstring>

#include <gtest/gtest.h>

#include "foundation/ColorPalette.h"

TEST(ColorPalette, DefaultEntriesAndRanges) {
  ColorPalette p;
  EXPECT_EQ(0x0000FFu, p[0]);   // red
  EXPECT_EQ(0xFFFFFFu, p[6]);   // white
  EXPECT_EQ(0xC0C0C0u, p[8]);   // light grey
  EXPECT_EQ(0x7F7FFFu, p[10]);  // pale red
  EXPECT_EQ(0x98854Cu, p[144]);
  EXPECT_EQ(0x2F264Cu, p[248]);
  EXPECT_EQ(0x000000u, p[249]); // black
  EXPECT_EQ(0xD6D6D6u, p[254]);
  EXPECT_EQ(0xFFFFFFu, p[255]);
  EXPECT_EQ(6, ColorPalette::GetWhiteColorIndex());
  EXPECT_EQ(256u, ColorPalette::GetSize());
  EXPECT_EQ(0, ColorPalette::GetSecondPaletteStartIndex());
  EXPECT_EQ(8, ColorPalette::GetSecondPaletteEndIndex());
  EXPECT_EQ(9, ColorPalette::GetLargePaletteStartIndex());
  EXPECT_EQ(248, ColorPalette::GetLargePaletteEndIndex());
  EXPECT_EQ(249, ColorPalette::GetThirdPaletteStartIndex());
  EXPECT_EQ(254, ColorPalette::GetThirdPaletteEndIndex());

  // The hue shades follow the drawing-format colour index: full, pale, then 80, 60, 50 and
  // 30 per cent of each (the red family at 9..18 as the check).
  const COLORREF reds[10] = {0x0000FF, 0x7F7FFF, 0x0000CC, 0x6666CC, 0x000099,
                             0x4C4C99, 0x00007F, 0x3F3F7F, 0x00004C, 0x26264C};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(reds[i], p[static_cast<uint8_t>(9 + i)]) << i;
}

TEST(ColorPalette, ClosestColour) {
  ColorPalette p;
  struct Case {
    COLORREF colour;
    int index;
  } cases[] = {
      {0xFFFFFF, 6},   // white at 6 before white at 255
      {0x000000, 249}, // black
      {0x0000FE, 0},   // red at distance 0 by truncation, before the equal red at 9
      {0x7F7F7F, 7},   // grey 0x808080 at distance 0
      {0x0000FF, 0},   // exact, first of the duplicates
      {0x00FFFF, 1},   {0x00FF00, 2}, {0xFFFF00, 3}, {0xFF0000, 4}, {0xFF00FF, 5},
      {0x123456, 28},  {0x00FF80, 69}, {0x010101, 249}, {0x98854C, 144},
  };
  for (const Case &c : cases) EXPECT_EQ(c.index, p.FindClosestColor(c.colour)) << std::hex << c.colour;

  // No entry closer than 300: index 0.
  COLORREF all[256];
  for (COLORREF &c : all) c = 0x000000;
  ColorPalette dark;
  dark.FromMemory(all);
  EXPECT_EQ(0, dark.FindClosestColor(0xFFFFFF));
  // The exact comparison takes all 32 bits.
  all[100] = 0x01FFFFFF;
  dark.FromMemory(all);
  EXPECT_EQ(100, dark.FindClosestColor(0x01FFFFFF));
}

TEST(ColorPalette, CopiesThroughMemoryAndAssignment) {
  ColorPalette a;
  COLORREF custom[256];
  for (int i = 0; i < 256; ++i) custom[i] = static_cast<COLORREF>(i * 0x010203);
  a.FromMemory(custom);
  COLORREF out[256];
  a.ToMemory(out);
  EXPECT_EQ(0, std::memcmp(custom, out, sizeof(out)));

  ColorPalette b;
  b.FromMemory(out);
  ColorPalette c;
  c = b;
  COLORREF back[256];
  c.ToMemory(back);
  EXPECT_EQ(0, std::memcmp(custom, back, sizeof(back)));
  EXPECT_EQ(0, std::memcmp(ColorPalette::DefaultColorPalette, [] {
              static COLORREF d[256];
              ColorPalette().ToMemory(d);
              return d;
            }(), sizeof(back)));
}
