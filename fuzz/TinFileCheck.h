// Shared by the fuzz targets of the TIN file (.tix) and the cut/fill TIN file (.cux), which
// have one layout and one reader. An input is either refused with error 2 (4 when memory ran
// out), leaving an empty TIN, or read as a TIN whose indices are sound; that TIN writes, the
// file written reads back, and writing it again gives the same bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "surfaces/CGeoTIN.h"

namespace mcfuzz {

// Every field of every point, triangle and edge, the counts and the area, bit for bit.
inline bool SameMesh(const CGeoTIN &a, const CGeoTIN &b) {
  if (a.NumberOfPoints() != b.NumberOfPoints() || a.NumberOfTriangles() != b.NumberOfTriangles() ||
      a.NumberOfEdges() != b.NumberOfEdges() || a.NumberOfActivePoints() != b.NumberOfActivePoints() ||
      a.NumberOfHoles() != b.NumberOfHoles() || a.NumberOfRegions() != b.NumberOfRegions() ||
      a.NumberOfLineSegments() != b.NumberOfLineSegments() ||
      std::bit_cast<uint64_t>(a.Area()) != std::bit_cast<uint64_t>(b.Area()))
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
