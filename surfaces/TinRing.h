// The ring arrays of a TIN's hole or region (geotin_Polygon::ringPoints and ringEdges): two
// arrays of `ringSize` indices on the C heap, owned by the polygon. A TinRing holds them while
// they are made, and frees them unless they were handed to a polygon (CGeoTIN::AppendPolygon).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "surfaces/CGeoTIN.h"

class TinRing {
public:
  TinRing() = default;
  TinRing(TinRing &&other) noexcept { *this = std::move(other); }
  TinRing &operator=(TinRing &&other) noexcept {
    std::swap(m_size, other.m_size);
    std::swap(m_points, other.m_points);
    std::swap(m_edges, other.m_edges);
    return *this;
  }
  TinRing(const TinRing &) = delete;
  TinRing &operator=(const TinRing &) = delete;
  ~TinRing() { Release(m_points, m_edges); }

  // Arrays for `size` entries each (none for 0); false, holding none, when memory ran out.
  bool Allocate(uint32_t size) {
    Release(m_points, m_edges);
    m_points = m_edges = nullptr;
    m_size = 0;
    if (size == 0) return true;
    m_points = static_cast<uint32_t *>(std::malloc(size * sizeof(uint32_t)));
    m_edges = static_cast<uint32_t *>(std::malloc(size * sizeof(uint32_t)));
    if (!m_points || !m_edges) {
      Release(m_points, m_edges);
      m_points = m_edges = nullptr;
      return false;
    }
    m_size = size;
    return true;
  }
  // Copies of `size` point and edge indices; false when memory ran out.
  bool Assign(uint32_t size, const uint32_t *points, const uint32_t *edges) {
    if (!Allocate(size)) return false;
    if (size) {
      std::memcpy(m_points, points, size * sizeof(uint32_t));
      std::memcpy(m_edges, edges, size * sizeof(uint32_t));
    }
    return true;
  }

  uint32_t Size() const { return m_size; }
  uint32_t *Points() { return m_points; }
  uint32_t *Edges() { return m_edges; }

  // Gives the arrays to the polygon, which owns them from then on; this ring is left empty.
  void MoveInto(geotin_Polygon &polygon) {
    polygon.ringSize = m_size;
    polygon.ringPoints = m_points;
    polygon.ringEdges = m_edges;
    m_size = 0;
    m_points = m_edges = nullptr;
  }
  // Frees a polygon's arrays; it keeps its seed and has no ring.
  static void Free(geotin_Polygon &polygon) {
    Release(polygon.ringPoints, polygon.ringEdges);
    polygon.ringPoints = polygon.ringEdges = nullptr;
    polygon.ringSize = 0;
  }

private:
  static void Release(uint32_t *points, uint32_t *edges) {
    std::free(points);
    std::free(edges);
  }

  uint32_t m_size = 0;
  uint32_t *m_points = nullptr;
  uint32_t *m_edges = nullptr;
};
