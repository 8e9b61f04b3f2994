// A surface of an import (CIESurface) as the TIN's indexed builder reads it
// (CGeoTIN::CreateIndexedTriangles): its positions as they are, and its triangles with their
// corners in the order the TIN's vertices take them, corner 1, corner 0, corner 2.
#pragma once

#include "imex/CIESurface.h"
#include "surfaces/TinMeshSource.h"

class DesignSurfaceMesh final : public TinMeshSource {
public:
  explicit DesignSurfaceMesh(const CIESurface &surface) : m_surface(surface) {}

  uint32_t PointCount() const override { return static_cast<uint32_t>(m_surface.GetNumberOfPositions()); }
  geo_nee Point(uint32_t i) const override {
    const CIEPosition3D *p = m_surface.GetPositionAt(static_cast<int>(i));
    return geo_nee{p->north, p->east, p->elevation};
  }
  uint32_t TriangleCount() const override { return static_cast<uint32_t>(m_surface.GetNumberOfTriangles()); }
  void Triangles(uint32_t first, uint32_t count, uint32_t *corners) const override {
    for (uint32_t k = 0; k < count; ++k) {
      const CIETriangle *t = m_surface.GetTriangleAt(static_cast<int>(first + k));
      corners[3 * k] = t->corner[1];
      corners[3 * k + 1] = t->corner[0];
      corners[3 * k + 2] = t->corner[2];
    }
  }

private:
  const CIESurface &m_surface;
};
