// A surface of an import (CIESurface) as the TIN's indexed builder reads it
// (CGeoTIN::CreateIndexedTriangles): its positions as they are, and its triangles with their
// corners in the order the TIN's vertices take them, corner 1, corner 0, corner 2. Given the
// surface to let go (`letGo`, the same surface), its positions and triangles are freed once the
// TIN has taken them, so that a large surface and its TIN are not held whole side by side.
#pragma once

#include "imex/CIESurface.h"
#include "surfaces/TinMeshSource.h"

class DesignSurfaceMesh final : public TinMeshSource {
public:
  explicit DesignSurfaceMesh(const CIESurface &surface, CIESurface *letGo = nullptr)
      : m_surface(surface), m_letGo(letGo) {}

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

  void Taken() const override {
    if (m_letGo) m_letGo->FreePositionsAndTriangles();
  }

private:
  const CIESurface &m_surface;
  CIESurface *m_letGo;
};
