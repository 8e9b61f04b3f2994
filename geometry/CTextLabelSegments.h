// The stroke font of text labels: a label's text turned into drawable strokes with a built-in
// single-stroke font. Each character's glyph is placed along the baseline, scaled to the
// label's height, turned by its rotation and moved onto its position; the result is a list of
// stroke points, each starting a new stroke (move) or continuing the current one (draw).
//
// Font units: a glyph cell is 100 units high, y from 0 (baseline) to 100 (top), x from 0 at
// the pen position to the right. 'a'..'z' are drawn as 'A'..'Z'; a character without a glyph
// (the space included) draws nothing and advances the pen by 80. Each UTF-16 unit is one
// character.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/CGeo7PTrans.h"
#include "geometry/GeoTypes.h"
#include "platform/WinTypes.h"

// One stroke point of a label: easting and northing, and 0 to move there or 1 to draw a line
// from the previous point to it.
struct textlabel_Segment {
  double x;
  double y;
  int16_t type;
};
static_assert(sizeof(textlabel_Segment) == 24);

inline constexpr int16_t textlabel_Move = 0;
inline constexpr int16_t textlabel_Draw = 1;

// The host's clip record of a label, a line-work vertex or a point: 8 bytes of clip data that
// the host writes and the library never interprets, then the in-view byte (1 in view, 0 not in
// view, 255 not yet known).
struct geo_clip {
  uint8_t data[8];
  uint8_t inView;
};
static_assert(sizeof(geo_clip) == 9);

class CTextLabelSegments {
public:
  // No strokes, the identity placement.
  CTextLabelSegments();
  // Strokes every character of the text (up to its terminator; a null text has none) at the
  // position, `height` metres high, turned by `rotation` radians from east towards north.
  CTextLabelSegments(const WCHAR *text, const geo_nee &position, double height, double rotation);
  CTextLabelSegments(const CTextLabelSegments &other) = default;
  CTextLabelSegments &operator=(const CTextLabelSegments &other);
  virtual ~CTextLabelSegments() = default;

  const textlabel_Segment *Segments() const { return m_segments.empty() ? nullptr : m_segments.data(); }
  int SegmentCount() const { return static_cast<int>(m_segments.size()); }
  // The pen position after the last character, in font units.
  double TotalAdvance() const { return m_total; }

private:
  void StrokeCharacter(WCHAR c);
  void Add(double x, double y, int16_t type);

  double m_pen = 0;
  double m_total = 0;
  CGeo7PTrans m_placement;
  std::vector<textlabel_Segment> m_segments;
};
