// Two TINs compared field by field, for the tests and the fuzz targets of the TIN reader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "surfaces/CGeoTIN.h"

// Every field of every point, triangle and edge, the counts, the rings' sizes and the area (but
// where `area` is false), bit for bit.
inline bool SameMesh(const CGeoTIN &a, const CGeoTIN &b, bool area = true) {
  if (a.NumberOfPoints() != b.NumberOfPoints() || a.NumberOfTriangles() != b.NumberOfTriangles() ||
      a.NumberOfEdges() != b.NumberOfEdges() || a.NumberOfActivePoints() != b.NumberOfActivePoints() ||
      a.NumberOfActiveTriangles() != b.NumberOfActiveTriangles() || a.NumberOfHoles() != b.NumberOfHoles() ||
      a.NumberOfRegions() != b.NumberOfRegions() || a.NumberOfLineSegments() != b.NumberOfLineSegments() ||
      (area && std::bit_cast<uint64_t>(a.Area()) != std::bit_cast<uint64_t>(b.Area())))
    return false;
  for (uint32_t i = 0; i < a.NumberOfPoints(); ++i) {
    const geotin_Point &x = *a.NthPoint(i), &y = *b.NthPoint(i);
    if (std::memcmp(&x, &y, offsetof(geotin_Point, flags)) != 0 || x.flags != y.flags) return false;
  }
  for (uint32_t t = 0; t < a.NumberOfTriangles(); ++t) {
    const geotin_Triangle &x = *a.NthTriangle(t), &y = *b.NthTriangle(t);
    if (std::memcmp(x.vertex, y.vertex, sizeof x.vertex) != 0 || std::memcmp(x.edge, y.edge, sizeof x.edge) != 0 ||
        std::memcmp(x.normal, y.normal, sizeof x.normal) != 0 || x.flags != y.flags)
      return false;
  }
  for (uint32_t e = 0; e < a.NumberOfEdges(); ++e) {
    const geotin_Edge &x = *a.NthEdge(e), &y = *b.NthEdge(e);
    if (x.firstPoint != y.firstPoint || x.secondPoint != y.secondPoint || x.firstTriangle != y.firstTriangle ||
        x.secondTriangle != y.secondTriangle || x.flags != y.flags)
      return false;
  }
  for (uint32_t r = 0; r < a.NumberOfRegions(); ++r)
    if (a.NthRegion(r)->ringSize != b.NthRegion(r)->ringSize) return false;
  for (uint32_t h = 0; h < a.NumberOfHoles(); ++h)
    if (a.NthHole(h)->ringSize != b.NthHole(h)->ringSize) return false;
  return true;
}
