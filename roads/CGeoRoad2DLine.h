// One plan polyline of a road's 2-D drawing (the centreline, a feature line or a section line).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/GeoConstants.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "roads/CGeoClipPt.h"
#include "roads/RoadSide.h"

class CGeoRoad2DLine {
public:
  // Drawing attributes: a colour (0x00BBGGRR) and two values the host interprets.
  COLORREF m_color = 0xFFFFFF;
  int32_t m_drawValue1 = 0;
  int32_t m_drawValue2 = 1;
  // The vertices in drawing order. Lines filed in a road edge index must keep their points
  // unchanged while they are filed there: the index refers to them by position.
  std::vector<CGeoClipPt> m_points;
  CString m_name;
  // 0 for the centreline; for a feature line its position in the template plus 1, negative on
  // the left side; unset (0x7FFFFFFF) when the line is made.
  int32_t m_number = geo_unset_int;
  geodef_RoadSide m_side = geodef_BothSides;
};
