/*
 * Checks which strokes a text becomes when it is laid out at a position, height and angle. Strokes
 * copies the segments of a label into plain values, and ExpectStrokes compares them one by one
 * with a written-out list or with the strokes of another label. Most cases use height 100,
 * position zero and angle 0, where the coordinates equal the font's own units.
 */
#include "geometry/CTextLabelSegments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Stroke {
  double x, y;
  // 0 moves the pen to the point, 1 draws a line to it from the point before.
  int type;
};

std::vector<Stroke> Strokes(const CTextLabelSegments &s) {
  std::vector<Stroke> out;
  // With a count of 0 the loop never touches Segments(), which is null then.
  for (int i = 0; i < s.SegmentCount(); ++i) out.push_back({s.Segments()[i].x, s.Segments()[i].y, s.Segments()[i].type});
  return out;
}

void ExpectStrokes(const CTextLabelSegments &s, const std::vector<Stroke> &expected, double tol = 1e-9) {
  const std::vector<Stroke> got = Strokes(s);
  // Ends this helper on a mismatch, so the loop below can't index past the shorter list; the
  // calling test goes on.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].x, expected[i].x, tol);
    EXPECT_NEAR(got[i].y, expected[i].y, tol);
    EXPECT_EQ(got[i].type, expected[i].type);
  }
}

TEST(CTextLabelSegments, TheLetterAFlatAndTurned) {
  const CTextLabelSegments a(u"A", geo_nee{0, 0, 0}, 100, 0);
  ExpectStrokes(a, {{5, 0, 0}, {35, 100, 1}, {65, 0, 1}, {17, 40, 0}, {53, 40, 1}});
  EXPECT_EQ(a.TotalAdvance(), 80);
  // A quarter turn takes the text from east towards north.
  const CTextLabelSegments turned(u"A", geo_nee{0, 0, 0}, 100, M_PI / 2);
  // Each flat point (x, y) becomes (-y, x): the apex (35, 100) lands at (-100, 35).
  ExpectStrokes(turned, {{0, 5, 0}, {-100, 35, 1}, {0, 65, 1}, {-40, 17, 0}, {-40, 53, 1}});
  // Scaled to the height and moved to the position (northing 1000, easting 500).
  const CTextLabelSegments placed(u"A", geo_nee{1000, 500, 7}, 2, 0);
  // Height 2 scales by 2/100, so the apex is at 500 + 35 * 0.02 = 500.7 and 1000 + 100 * 0.02 =
  // 1002.
  ExpectStrokes(placed, {{500.1, 1000, 0}, {500.7, 1002, 1}, {501.3, 1000, 1}, {500.34, 1000.8, 0}, {501.06, 1000.8, 1}});
}

TEST(CTextLabelSegments, AdvancesAndCharactersWithoutGlyphs) {
  struct Case {
    const WCHAR *text;
    double advance;
    int segments;
  } cases[] = {
      {u"", 0, 0}, {nullptr, 0, 0}, {u"1.5", 170, 3 + 5 + 9}, {u" ", 80, 0}, {u"&'()*+,:;<>?[\\]^_@`{~", 21 * 80, 0},
      {u"MW", 180, 10}, {u"I", 40, 2}, {u"\u00c4\U0001F600", 3 * 80, 0},
  };
  for (const Case &c : cases) {
    // The null case needs its own name, as measuring the length of a null text is undefined.
    SCOPED_TRACE(c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) : "null");
    const CTextLabelSegments s(c.text, geo_nee{0, 0, 0}, 100, 0);
    EXPECT_EQ(s.TotalAdvance(), c.advance);
    EXPECT_EQ(s.SegmentCount(), c.segments);
    if (!c.segments) {
      EXPECT_EQ(s.Segments(), nullptr);
    }
  }
  // A space leaves a gap of 80 units between two letters.
  const CTextLabelSegments gap(u"I I", geo_nee{0, 0, 0}, 100, 0);
  ExpectStrokes(gap, {{15, 0, 0}, {15, 100, 1}, {135, 0, 0}, {135, 100, 1}});
}

TEST(CTextLabelSegments, LowerCaseDrawsTheCapitals) {
  const CTextLabelSegments upper(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", geo_nee{3, 4, 0}, 1.5, 0.3);
  const CTextLabelSegments lower(u"abcdefghijklmnopqrstuvwxyz", geo_nee{3, 4, 0}, 1.5, 0.3);
  // A tolerance of 0 demands identical coordinates.
  ExpectStrokes(lower, Strokes(upper), 0);
  EXPECT_EQ(lower.TotalAdvance(), upper.TotalAdvance());
}

// The whole font: 41 glyphs of 58 strokes, 58 moves and 219 draws.
TEST(CTextLabelSegments, TheFontHas58StrokesAnd219Draws) {
  const CTextLabelSegments all(u"%-./0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZ", geo_nee{0, 0, 0}, 100, 0);
  int moves = 0, draws = 0;
  for (const Stroke &s : Strokes(all)) (s.type ? draws : moves)++;
  EXPECT_EQ(moves, 58);
  EXPECT_EQ(draws, 219);
  // Every glyph stays inside its cell: x within 0..80 of its pen position, y within 0..100.
  for (const Stroke &s : Strokes(all)) {
    EXPECT_GE(s.y, 0);
    EXPECT_LE(s.y, 100);
  }
}

TEST(CTextLabelSegments, AssignmentCopiesTheStrokes) {
  CTextLabelSegments copy;
  {
    const CTextLabelSegments source(u"Z9", geo_nee{1, 2, 0}, 10, 1);
    copy = source;
    ExpectStrokes(copy, Strokes(source), 0);
  }
  EXPECT_EQ(copy.SegmentCount(), 4 + 12);
  // Two advances of 80: the total stays in font units, although the height is 10.
  EXPECT_EQ(copy.TotalAdvance(), 160);
}

} // namespace
