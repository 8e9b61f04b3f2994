// The small font of the drawing layer: glyphs of 5 x 7 pixels for the printable ASCII
// characters, drawn in cells of 6 x 8 pixels (one column and one row of spacing). Any other
// character is drawn as "?". A font of a larger height draws each glyph pixel as a square.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphCellWidth = 6;
inline constexpr int kGlyphLineHeight = 8;

// Seven rows from the top; bit 4 of a row is its leftmost pixel.
const uint8_t *BuiltinGlyph(char32_t c);

} // namespace platform
