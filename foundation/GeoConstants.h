// The library-wide sentinel values. `geo_null` marks a double that holds no value; it is a
// subnormal number and is always compared exactly (never within a tolerance), so the
// library must never be built with flush-to-zero or fast-math options.
#pragma once

#include <bit>
#include <cstdint>
#include <numbers>

inline constexpr double geo_null = 2e-308;
static_assert(std::bit_cast<uint64_t>(geo_null) == 0x000E61ACF033D1A4ull);

// True when the value is the unset double (bit-exact comparison).
inline constexpr bool geo_is_null(double v) { return std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(geo_null); }

// Radius of a straight element (infinite radius).
inline constexpr double geo_straight_radius = 2e100;
// Seeds of running extents: minima start at +1e308, maxima at -1e308.
inline constexpr double geo_extent_min_seed = 1e308;
inline constexpr double geo_extent_max_seed = -1e308;
// Seeds of the extents of point arrays.
inline constexpr double geo_array_extent_min_seed = 1e108;
inline constexpr double geo_array_extent_max_seed = -1e108;
// "Unset" integers and "no index".
inline constexpr int32_t geo_unset_int = 0x7FFFFFFF;
inline constexpr uint32_t geo_unset_uint = 0xFFFFFFFFu;
inline constexpr uint32_t geo_no_index = 0xFFFFFFFFu;
// "None" in the float fields of grid records (the largest single-precision value).
inline constexpr float geo_float_none = 3.4028235e38f;

// Angles, in radians.
inline constexpr double geo_pi = std::numbers::pi;
inline constexpr double geo_two_pi = 2.0 * std::numbers::pi;
inline constexpr double geo_half_pi = std::numbers::pi / 2.0;
inline constexpr double geo_radians_per_degree = std::numbers::pi / 180.0;
