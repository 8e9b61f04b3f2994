// Constants shared by the tests.
#pragma once

#include <numbers>

inline constexpr double kPi = std::numbers::pi;
