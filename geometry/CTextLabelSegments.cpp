/*
 * Walks a label's text one character at a time, looks up each glyph in a constant table, parses
 * its stroke text and appends the placed points to a list. The constructor does all of this, so an
 * object's strokes are complete once it exists. The placement has to be set before the first
 * character, because points are transformed as they are added. The pen, kept in font units, is the
 * state that carries over from one character to the next.
 */
#include "geometry/CTextLabelSegments.h"

#include <array>
#include <string_view>

namespace {

// One glyph: its advance and its strokes as text, strokes separated by ';', the points of a
// stroke by spaces, each point "x,y" in font units; the first point of a stroke is a move,
// the others are draws.
struct GlyphText {
  char character;
  int advance;
  // Views string literals, which last for the whole program. Coordinates have to be non-negative
  // whole numbers, since the parser knows no sign or decimal point.
  std::string_view strokes;
};

constexpr GlyphText kGlyphs[] = {
    {'%', 80, "65,100 5,0; 10,100 30,100 30,80 10,80 10,100; 60,0 40,0 40,20 60,20 60,0"},
    {'-', 80, "5,50 60,50"},
    {'.', 30, "5,5 10,5 10,0 5,0 5,5"},
    {'/', 80, "65,100 5,0"},
    {'0', 80, "5,15 5,85 20,100 45,100 60,85 60,15 45,0 20,0 5,15"},
    {'1', 60, "15,85 30,100 30,0"},
    {'2', 80, "5,85 20,100 50,100 65,85 65,65 5,0 65,0"},
    {'3', 80, "5,85 20,100 50,100 65,85 65,65 50,50 65,35 65,15 50,0 20,0 5,15; 50,50 30,50"},
    {'4', 80, "45,0 45,100 5,25 65,25"},
    {'5', 80, "65,100 15,100 10,55 50,55 65,40 65,15 50,0 20,0 5,15"},
    {'6', 80, "5,40 20,55 50,55 65,40 65,15 50,0 20,0 5,15 5,85 20,100 50,100 65,85"},
    {'7', 80, "5,100 65,100 5,0"},
    {'8', 80, "20,55 50,55 65,40 65,15 50,0 20,0 5,15 5,40 20,55 5,70 5,85 20,100 50,100 65,85 65,70 50,55"},
    {'9', 80, "65,60 50,45 20,45 5,60 5,85 20,100 50,100 65,85 65,15 50,0 20,0 5,15"},
    {'=', 80, "5,60 60,60; 5,40 60,40"},
    {'A', 80, "5,0 35,100 65,0; 17,40 53,40"},
    {'B', 80, "5,0 5,100 50,100 65,85 65,65 50,50 5,50; 5,0 50,0 65,15 65,35 50,50"},
    {'C', 80, "65,85 50,100 20,100 5,85 5,15 20,0 50,0 65,15"},
    {'D', 80, "5,0 5,100 50,100 65,85 65,15 50,0 5,0"},
    {'E', 80, "60,0 5,0 5,100 60,100; 5,50 60,50"},
    {'F', 80, "5,0 5,100 60,100; 5,50 60,50"},
    {'G', 80, "65,85 50,100 20,100 5,85 5,15 20,0 50,0 65,15 65,40 35,40"},
    {'H', 80, "5,0 5,100; 65,100 65,0; 5,50 65,50"},
    {'I', 40, "15,0 15,100"},
    {'J', 80, "5,30 5,15 20,0 45,0 60,15 60,100"},
    {'K', 80, "5,0 5,100; 65,100 5,40; 20,55 65,0"},
    {'L', 80, "65,0 5,0 5,100"},
    {'M', 90, "5,0 5,100 40,0 75,100 75,0"},
    {'N', 80, "5,0 5,100 65,0 65,100"},
    {'O', 80, "5,15 5,85 20,100 50,100 65,85 65,15 50,0 20,0 5,15"},
    {'P', 80, "5,0 5,100 50,100 65,85 65,65 50,50 5,50"},
    {'Q', 80, "5,15 5,85 20,100 45,100 60,85 60,15 45,0 20,0 5,15; 45,15 60,0"},
    {'R', 80, "5,0 5,100 50,100 65,85 65,65 50,50 5,50; 30,50 65,0"},
    {'S', 80, "5,15 20,0 50,0 65,15 65,35 50,50 20,50 5,65 5,85 20,100 50,100 65,85"},
    {'T', 80, "5,100 65,100; 37,100 37,0"},
    {'U', 80, "5,100 5,15 20,0 45,0 60,15 60,100"},
    {'V', 80, "5,100 35,0 65,100"},
    {'W', 90, "0,100 20,0 40,100 60,0 80,100"},
    {'X', 80, "5,100 65,0; 5,0 65,100"},
    {'Y', 80, "5,100 35,50; 65,100 35,50 35,0"},
    {'Z', 80, "5,100 65,100 5,0 65,0"},
};
// The array takes its size from its rows, so adding or dropping a glyph fails here until the count
// is changed too.
static_assert(std::size(kGlyphs) == 41);

// The advance of a character without a glyph.
constexpr int kBlankAdvance = 80;

// Folds lower case first, then scans the table in order; the pointer returned refers to static
// data and stays valid. Null means that the character has no glyph.
const GlyphText *FindGlyph(WCHAR c) {
  if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
  if (c > 0x7F) return nullptr;
  for (const GlyphText &g : kGlyphs)
    if (static_cast<WCHAR>(g.character) == c) return &g;
  return nullptr;
}

// Reads a non-negative integer at `pos`, moving past it.
int ReadNumber(std::string_view s, size_t &pos) {
  // Without a digit at `pos` the result is 0 and `pos` stays put. On "65,100" it returns 65 and
  // stops at the comma, which the caller skips.
  int v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') v = v * 10 + (s[pos++] - '0');
  return v;
}

} // namespace

CTextLabelSegments::CTextLabelSegments() = default;

CTextLabelSegments::CTextLabelSegments(const WCHAR *text, const geo_nee &position, double height, double rotation) {
  // One font unit becomes height / 100 metres: at height 2 a glyph 100 units high is 2 m and an
  // advance of 80 is 1.6 m.
  m_placement.Set(geo_nee{0, 0, 0}, 0, 0, -rotation, position.easting, position.northing, 0, height / 100, 0, 0);
  if (text)
    for (const WCHAR *c = text; *c; ++c) StrokeCharacter(*c);
  // Includes the last character's advance: "1.5" gives 60 + 30 + 80 = 170.
  m_total = m_pen;
}

CTextLabelSegments &CTextLabelSegments::operator=(const CTextLabelSegments &other) {
  // Assigning a vector from its own iterators is not allowed, so self-assignment has to leave
  // here.
  if (this == &other) return *this;
  m_placement = other.m_placement;
  m_pen = other.m_pen;
  m_total = other.m_total;
  m_segments.assign(other.m_segments.begin(), other.m_segments.end());
  m_segments.shrink_to_fit();
  return *this;
}

void CTextLabelSegments::Add(double x, double y, int16_t type) {
  // The pen offset is added before the transform, so it is scaled and turned together with the
  // glyph.
  geo_nee p{y, x + m_pen, 0};
  m_placement.Transform(p);
  m_segments.push_back(textlabel_Segment{p.easting, p.northing, type});
}

void CTextLabelSegments::StrokeCharacter(WCHAR c) {
  const GlyphText *glyph = FindGlyph(c);
  if (!glyph) {
    m_pen += kBlankAdvance;
    return;
  }
  const std::string_view s = glyph->strokes;
  size_t pos = 0;
  int16_t type = textlabel_Move;
  while (pos < s.size()) {
    const int x = ReadNumber(s, pos);
    ++pos; // ','
    const int y = ReadNumber(s, pos);
    // The pen moves only after the whole glyph, so all its points share one offset: in "1-" the
    // dash starts at x = 60 + 5 = 65.
    Add(x, y, type);
    type = textlabel_Draw;
    // Consumes "; " as one separator. A semicolon makes the next point a move, while a space alone
    // leaves it a draw.
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == ';')) {
      if (s[pos] == ';') type = textlabel_Move;
      ++pos;
    }
  }
  m_pen += glyph->advance;
}
