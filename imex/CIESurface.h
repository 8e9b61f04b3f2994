// A triangulated surface: positions and triangles whose corners are indices into the
// positions. A triangle is only taken when its three corners name three different positions
// the surface has, so every triangle a reader gets is sound.
#pragma once

#include <cstdint>
#include <vector>

#include "imex/CIEObjects.h"

struct IMEX_API CIETriangle {
  uint32_t corner[3];
};

class IMEX_API CIESurface {
public:
  explicit CIESurface(const CVrxStringT &name = {}) : m_name(name) {}
  virtual ~CIESurface();
  CIESurface(const CIESurface &) = delete;
  CIESurface &operator=(const CIESurface &) = delete;

  const CVrxStringT &GetName() const { return m_name; }
  void SetName(const CVrxStringT &name) { m_name = name; }
  const CVrxStringT &GetDescription() const { return m_description; }
  void SetDescription(const CVrxStringT &text) { m_description = text; }

  // Room for n positions (triangles) in all; large blocks are backed with large pages where the
  // system can.
  void ReservePositions(size_t n);
  void ReserveTriangles(size_t n);
  // Adds a position and returns its index.
  uint32_t AddPosition(const CIEPosition3D &position);
  // Adds a triangle; false (and nothing added) when a corner is not an index of a position or
  // two corners are the same.
  bool AddTriangle(uint32_t a, uint32_t b, uint32_t c);

  int GetNumberOfPositions() const { return static_cast<int>(m_positions.size()); }
  // The position at the index; null outside the surface.
  const CIEPosition3D *GetPositionAt(int index) const;
  int GetNumberOfTriangles() const { return static_cast<int>(m_triangles.size()); }
  // Empties the positions and triangles and gives their memory back (for a converter that has
  // taken what it needs of them).
  void FreePositionsAndTriangles();
  // The triangle at the index; null outside the surface.
  const CIETriangle *GetTriangleAt(int index) const;
  // Keeps the triangles for which keep(triangle) is true, in their order (a reader that trims
  // the surface at its boundaries); returns how many are left out.
  template <class Keep> size_t KeepTriangles(Keep keep) {
    return std::erase_if(m_triangles, [&](const CIETriangle &t) { return !keep(t); });
  }

private:
  CVrxStringT m_name;
  CVrxStringT m_description;
  std::vector<CIEPosition3D> m_positions;
  std::vector<CIETriangle> m_triangles;
};
