// Shared by the fuzz targets of the TIN file (.tix) and the cut/fill TIN file (.cux), which
// have one layout and one reader. An input is either refused with error 2 (4 when memory ran
// out), leaving an empty TIN, or read as a TIN whose indices are sound and whose points in use
// are all finite and within 1e12 m; that TIN writes, the file written reads back, and writing
// it again gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/GeoCoordinates.h"
#include "fuzz/FuzzSupport.h"
#include "surfaces/CGeoTIN.h"
#include "tests/surfaces/SameMesh.h"

namespace mcfuzz {

// Whether every point in use (flagged so, or a corner of a triangle not deleted) is finite and
// within geo_max_coordinate: what the TIN file's reader accepts and its writer writes.
inline bool PointsInUseInRange(const CGeoTIN &tin) {
  const auto inRange = [&](uint32_t i) {
    const geotin_Point &p = *tin.NthPoint(i);
    return geo_in_coordinate_range(geo_nee{p.northing, p.easting, p.elevation});
  };
  for (uint32_t i = 0; i < tin.NumberOfPoints(); ++i)
    if ((tin.NthPoint(i)->flags & geotin_PointInUse) && !inRange(i)) return false;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const geotin_Triangle &tri = *tin.NthTriangle(t);
    if ((tri.flags & geotin_TriangleDeleted) || tri.vertex[0] == geo_no_index) continue;
    for (uint32_t v : tri.vertex)
      if (v < tin.NumberOfPoints() && !inRange(v)) return false;
  }
  return true;
}

// Tin: CGeoTIN or a class derived from it, with IndicesValid in reach. read(tin, path, error)
// reads a file as the target's reader does; same(a, b) compares what the kind adds.
template <class Tin, class ReadFn, class SameFn>
void CheckTinFile(const uint8_t *data, size_t size, const std::string &extension, ReadFn read, SameFn same) {
  PutFile("in." + extension, data, size);
  Tin tin;
  geotin_Error error = geotin_ErrorNone;
  const int got = read(tin, ScratchPath("in." + extension), &error);
  {
    // The reader's links made one by one in order: the same outcome and the same TIN.
    CGeoTIN::SetReadLinksInOrder(true);
    Tin inOrder;
    geotin_Error errorInOrder = geotin_ErrorNone;
    const int again = read(inOrder, ScratchPath("in." + extension), &errorInOrder);
    CGeoTIN::SetReadLinksInOrder(false);
    Check(again == got && errorInOrder == error, "linking in order gives another outcome");
    Check(!got || SameMesh(tin, inOrder), "linking in order gives another TIN");
  }
  if (!got) {
    Check(error == geotin_ErrorBadFile || error == geotin_ErrorNoMemory, "error of a refused file");
    Check(tin.NumberOfPoints() == 0 && tin.NumberOfTriangles() == 0 && tin.NumberOfEdges() == 0,
          "a refused file leaves points, triangles or edges");
    return;
  }
  Check(tin.IndicesValid(), "the TIN read has unsound indices");
  Check(PointsInUseInRange(tin), "the TIN read has a point in use that is not finite or beyond 1e12 m");
  Check(tin.Write(ScratchPath("out1." + extension).c_str(), &error, nullptr, nullptr) == 1, "a TIN read does not write");
  Tin back;
  Check(read(back, ScratchPath("out1." + extension), &error) == 1, "a TIN written does not read back");
  Check(back.NumberOfActivePoints() == tin.NumberOfActivePoints() &&
            back.NumberOfActiveTriangles() == tin.NumberOfActiveTriangles() &&
            back.NumberOfEdges() == tin.NumberOfEdges() && back.NumberOfHoles() == tin.NumberOfHoles() &&
            back.NumberOfRegions() == tin.NumberOfRegions() && back.NumberOfLineSegments() == tin.NumberOfLineSegments(),
        "a TIN written reads back otherwise");
  Check(same(tin, back), "a TIN written reads back otherwise");
  Check(back.Write(ScratchPath("out2." + extension).c_str(), &error, nullptr, nullptr) == 1, "a TIN read back does not write");
  Check(GetFile("out1." + extension) == GetFile("out2." + extension), "writing a TIN read back gives other bytes");
}

} // namespace mcfuzz
