// One region of the project: a named closed boundary taken from a polyline (vertices with
// bulges), with the layer it belongs to, a colour, a display state, a creation time and an id.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ColorPalette.h"
#include "platform/CString.h"
#include "project/CPJXSurface.h"
#include "project/pjxfile_PLVertex.h"

class CPJXRegion {
public:
  CString Name;
  std::vector<pjxfile_PLVertex> Vertices; // the closed boundary
  uint16_t Layer = 0xFFFF;                // 0xFFFF: none
  uint32_t Flags = 0;                     // 0x80: an explicit colour is set
  uint8_t ColorIdx = ColorPalette::GetWhiteColorIndex();
  uint16_t State = pjxfile_StateShown;
  uint64_t CreationTime = 0; // milliseconds since 1970-01-01 UTC
  uint16_t Id = 0;
  uint16_t Spare = 0xFFFF; // copied with the region, not otherwise used
};

inline constexpr uint32_t pjxfile_RegionColorSet = 0x80;
