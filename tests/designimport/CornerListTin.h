// The TIN the surface conversion built before it took the surface's indices: the corner
// positions of the triangles listed one after another (corner 1, corner 0, corner 2) and
// merged with tolerance 0. What the conversion's TINs are compared with, by the tests of the
// design import and the fuzz target of the LandXML import.
#pragma once

#include <vector>

#include "imex/CIESurface.h"
#include "surfaces/CGeoTIN.h"

inline int CornerListTin(const CIESurface &surface, CGeoTIN &tin, geotin_Error *error) {
  std::vector<geo_nee> corners;
  for (int t = 0; t < surface.GetNumberOfTriangles(); ++t)
    for (int c : {1, 0, 2}) {
      const CIEPosition3D *p = surface.GetPositionAt(static_cast<int>(surface.GetTriangleAt(t)->corner[c]));
      corners.push_back(geo_nee{p->north, p->east, p->elevation});
    }
  return tin.CreateTriangles(static_cast<uint32_t>(surface.GetNumberOfTriangles()), corners.data(), nullptr, nullptr,
                             error, 0);
}
