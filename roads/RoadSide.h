// The side of a road that a template application or a plan line belongs to.
#pragma once

#include <cstdint>

enum geodef_RoadSide : int32_t {
  geodef_LeftSide = 1,
  geodef_RightSide = 2,
  geodef_BothSides = 3,
};
