// The triangles of a polygon by its ears: the triangulation within a face of the ground's cut to
// a perimeter (anysurface/PerimeterCutter.h).
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/GeoTypes.h"

namespace perimetercut {

class EarCutter {
public:
  // Appends the triangles (anticlockwise) of the polygon `polygon` (anticlockwise, point indices
  // into `at`; it may touch itself at a point it visits twice). A corner that bounds no area (a
  // point given twice in a row, the tip of a spike, a corner on a line with its neighbours) is
  // no ear: the first two go at once, the last with the ears beside it.
  void Cut(const std::vector<uint32_t> &polygon, const std::vector<geo_nee> &at, std::vector<uint32_t> &out);

private:
  // (Defined in PerimeterCutEars.cpp, which alone calls them: inline, so that the compiler may
  // fold them into Cut.)
  inline double Turn(uint32_t a, uint32_t b, uint32_t c) const;
  inline void Update(uint32_t i);
  inline void Unlink(uint32_t i);
  inline void Tidy(uint32_t j);
  inline void Remove(uint32_t i);
  inline bool Blocked(uint32_t p, uint32_t i, uint32_t q, bool onSides) const;
  inline uint32_t Unstick(uint32_t start, std::vector<uint32_t> &out);

  std::vector<uint32_t> m_id, m_prev, m_next, m_reflexList, m_twins;
  std::vector<double> m_x, m_y;
  std::vector<char> m_reflex, m_gone;
  uint32_t m_remaining = 0, m_any = 0;
};

} // namespace perimetercut
