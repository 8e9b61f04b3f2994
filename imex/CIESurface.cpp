/*
 * Builds the surface's two arrays in dependency order: positions go in first, because each
 * triangle's corners are checked against the positions present at that moment.
 */
#include "imex/CIESurface.h"

#include "platform/LargeBlocks.h"

CIESurface::~CIESurface() = default;

void CIESurface::ReservePositions(size_t n) { platform::ReserveLarge(m_positions, n); }

void CIESurface::ReserveTriangles(size_t n) { platform::ReserveLarge(m_triangles, n); }

void CIESurface::FreePositionsAndTriangles() {
  // Swapping with an empty temporary hands it the old buffer, freed at the end of the statement;
  // clear() would keep the capacity.
  std::vector<CIEPosition3D>().swap(m_positions);
  std::vector<CIETriangle>().swap(m_triangles);
}

uint32_t CIESurface::AddPosition(const CIEPosition3D &position) {
  m_positions.push_back(position);
  return static_cast<uint32_t>(m_positions.size() - 1);
}

bool CIESurface::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
  const size_t n = m_positions.size();
  // With 3 positions, (0, 1, 3) and (0, 1, 1) are both refused.
  if (a >= n || b >= n || c >= n || a == b || b == c || a == c) return false;
  m_triangles.push_back(CIETriangle{{a, b, c}});
  return true;
}

const CIEPosition3D *CIESurface::GetPositionAt(int index) const {
  if (index < 0 || index >= GetNumberOfPositions()) return nullptr;
  return &m_positions[static_cast<size_t>(index)];
}

const CIETriangle *CIESurface::GetTriangleAt(int index) const {
  if (index < 0 || index >= GetNumberOfTriangles()) return nullptr;
  return &m_triangles[static_cast<size_t>(index)];
}
