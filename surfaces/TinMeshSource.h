// A triangulated mesh given as points and triangles by point index, as CGeoTIN's indexed
// builder (CGeoTIN::CreateIndexedTriangles) reads it: the owner of the mesh (an importer's
// surface) answers through this interface, so that the TIN needs to know neither its types nor
// its layout, and nothing is copied into a list of corner positions first.
#pragma once

#include <cstdint>

#include "geometry/GeoTypes.h"

class TinMeshSource {
public:
  virtual ~TinMeshSource() = default;

  virtual uint32_t PointCount() const = 0;
  // Point i (i < PointCount()).
  virtual geo_nee Point(uint32_t i) const = 0;
  virtual uint32_t TriangleCount() const = 0;
  // The corners of the triangles first .. first + count - 1 (all below TriangleCount()) into
  // `corners`, three point indices a triangle, in the order the TIN's vertices take them.
  virtual void Triangles(uint32_t first, uint32_t count, uint32_t *corners) const = 0;
  // Called once the TIN has what it needs of the mesh (its points and triangles are made, before
  // its edges): a source may let its memory go. The TIN reads nothing of it afterwards.
  virtual void Taken() const {}
};
