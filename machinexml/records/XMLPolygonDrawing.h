// The machine's body drawn as coloured 2-D polygons, one drawing per view:
// - XMLColor (<BodyColor>): found by position; each component written as its 8-bit value and
//   read as the low 8 bits of the integer stored ("300" reads as 44); Transparent is optional
//   when read;
// - XMLPolygon2D (<Polygon2D>): its colour, then for each vertex an <X> and a <Y>, with no
//   element of their own; the k-th <X> is read with the k-th <Y> (each name counted by
//   itself), until one of them is missing. It has create and extract only; its read fails
//   when the colour cannot be read (the vertices are read all the same);
// - XMLPolygonDrawing (<PolygonDrawing>): <View>, then its polygons. Extract and modify find
//   it by its View (the first drawing whose <View> holds the record's View as written), not
//   by the index; remove takes the index-th. Modify writes the drawing anew at the end of
//   the parent, then removes the old one (a drawing that cannot be written leaves the old
//   one in place), and never adds a view that is not there. A polygon that cannot be read is
//   left out of the drawing read and the next one read.
#pragma once

#include <cstdint>
#include <vector>

#include "machinexml/MachineRecord.h"

struct XMLColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  bool Transparent = false;
  friend bool operator==(const XMLColor &, const XMLColor &) = default;
};

struct XMLPoint2D {
  double X = 0.0;
  double Y = 0.0;
  friend bool operator==(const XMLPoint2D &, const XMLPoint2D &) = default;
};

struct XMLPolygon2D {
  std::vector<XMLPoint2D> Points;
  XMLColor BodyColor;
  friend bool operator==(const XMLPolygon2D &, const XMLPolygon2D &) = default;
};

struct XMLPolygonDrawing {
  int32_t View = 0;
  std::vector<XMLPolygon2D> Polygons;
  friend bool operator==(const XMLPolygonDrawing &, const XMLPolygonDrawing &) = default;
};

MC_MACHINE_RECORD(XMLColor, WithCreateFlag)
MC_MACHINE_RECORD(XMLPolygon2D, None)
MC_MACHINE_RECORD(XMLPolygonDrawing, WithoutCreateFlag)
