// A pair of signed 32-bit integers (column, row): the reference of a grid cell, and the key
// of a tile of the sparse 2-D array.
#pragma once

#include <cstdint>
#include <functional>

class CGeoGridCellReference {
public:
  CGeoGridCellReference() = default;
  CGeoGridCellReference(int32_t firstValue, int32_t secondValue) : first(firstValue), second(secondValue) {}

  bool operator==(const CGeoGridCellReference &other) const { return first == other.first && second == other.second; }
  // Ordered by first, then by second.
  bool operator<(const CGeoGridCellReference &other) const {
    return first < other.first || (first == other.first && second < other.second);
  }

  int32_t first = -1;  // x, or column
  int32_t second = -1; // y, or row
};

template <>
struct std::hash<CGeoGridCellReference> {
  size_t operator()(const CGeoGridCellReference &r) const noexcept {
    uint64_t v = (static_cast<uint64_t>(static_cast<uint32_t>(r.first)) << 32) | static_cast<uint32_t>(r.second);
    v ^= v >> 33;
    v *= 0xFF51AFD7ED558CCDull;
    v ^= v >> 33;
    return static_cast<size_t>(v);
  }
};
