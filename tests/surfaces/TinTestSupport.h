// Helpers of the TIN tests: a TIN that opens its protected operations to the tests, and
// builders of small meshes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "surfaces/CGeoTIN.h"

class TestTIN : public CGeoTIN {
public:
  using CGeoTIN::AssignAllTriangleNeighbours;
  using CGeoTIN::AssignTriangleNeighbours;
  using CGeoTIN::BuildHoleAndRegionSegments;
  using CGeoTIN::BuildHolesAndRegions;
  using CGeoTIN::UpdateEdgeMarkers;
  using CGeoTIN::m_selectedTriangles;

  // Appends raw triangles (no edges yet) to the triangle array.
  void AppendTriangles(const std::vector<uint32_t> &vertices) {
    const uint32_t n = static_cast<uint32_t>(vertices.size() / 3);
    ReSizeTriangleBuffer(m_numTriangles + n);
    for (uint32_t t = 0; t < n; ++t)
      m_triangles[m_numTriangles++] = geotin_Triangle{
          {vertices[3 * t], vertices[3 * t + 1], vertices[3 * t + 2]}, {geo_no_index, geo_no_index, geo_no_index},
          {0, 0, 0}, 0};
    m_numActiveTriangles += n;
  }
  // Sizes the edge buffer for three edges a triangle, as the builders do.
  void PrepareEdges() {
    ReSizeEdgeBuffer(3 * m_numTriangles);
    m_numEdges = 0;
  }
};

// Corner positions (northing, easting, elevation) of triangles given as (E, N, Z) triples.
inline std::vector<geo_nee> Corners(std::initializer_list<std::initializer_list<double>> eastNorthElev) {
  std::vector<geo_nee> out;
  for (const auto &c : eastNorthElev) {
    const double *v = c.begin();
    out.push_back(geo_nee{v[1], v[0], c.size() > 2 ? v[2] : 0.0});
  }
  return out;
}

// A square 3 m across with a square hole 1 m across in its middle, as 8 triangles (E, N, Z):
// outer corners O0 (0,0), O1 (3,0), O2 (3,3), O3 (0,3); hole corners I0 (1,1), I1 (2,1),
// I2 (2,2), I3 (1,2).
inline std::vector<geo_nee> SquareWithHole() {
  const double O[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, I[4][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  std::vector<geo_nee> c;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    for (const double *p : {O[k], O[n], I[n], O[k], I[n], I[k]}) c.push_back(geo_nee{p[1], p[0], 0});
  }
  return c;
}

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
