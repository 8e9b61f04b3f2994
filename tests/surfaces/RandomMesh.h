// A random mesh over a jittered grid, for the TIN tests and benchmarks: the corners of its
// triangles in the order and orientation that an exported surface may list them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/GeoTypes.h"

// A mesh over a jittered grid of nx x ny cells, each cut along a random diagonal; every
// triangle's corners are randomly rotated and reversed, and the triangles are shuffled within
// runs of `window` (0: not at all, or the whole list when window >= the count).
struct RandomMesh {
  std::vector<double> xyz; // easting, northing, elevation per point
  std::vector<int> corners; // three point indices per triangle
  int nx, ny;

  RandomMesh(int nx_, int ny_, uint32_t seed, size_t window) : nx(nx_), ny(ny_) {
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    const auto next = [&s]() {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      return s;
    };
    const auto uniform = [&]() { return static_cast<double>(next() >> 11) / 9007199254740992.0; };
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const bool edge = i == 0 || j == 0 || i == nx || j == ny;
        xyz.push_back(i * 10.0 + (edge ? 0 : (uniform() - 0.5) * 4));
        xyz.push_back(j * 10.0 + (edge ? 0 : (uniform() - 0.5) * 4));
        xyz.push_back(uniform() * 20);
      }
    std::vector<std::array<int, 3>> tris;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
        if (next() & 1) {
          tris.push_back({a, b, d});
          tris.push_back({a, d, c});
        } else {
          tris.push_back({a, b, c});
          tris.push_back({b, d, c});
        }
      }
    for (auto &t : tris) {
      std::rotate(t.begin(), t.begin() + next() % 3, t.end());
      if (next() & 1) std::swap(t[1], t[2]);
    }
    if (window > 1)
      for (size_t start = 0; start < tris.size(); start += window) {
        const size_t end = std::min(tris.size(), start + window);
        for (size_t k = end - 1; k > start; --k) std::swap(tris[k], tris[start + next() % (k - start + 1)]);
      }
    for (const auto &t : tris) corners.insert(corners.end(), t.begin(), t.end());
  }
  int Triangles() const { return static_cast<int>(corners.size() / 3); }
  int Points() const { return static_cast<int>(xyz.size() / 3); }
  // The corner positions, three per triangle, for CreateTriangles.
  std::vector<geo_nee> CornerPositions() const {
    std::vector<geo_nee> out;
    for (int c : corners) out.push_back(geo_nee{xyz[3 * c + 1], xyz[3 * c], xyz[3 * c + 2]});
    return out;
  }
};
