// Helpers shared by the project's tests: polylines added from vertex lists, times in
// milliseconds, texts compared as UTF-16, and a small fake of the point file as the project
// reads it.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "project/CPJXFile.h"
#include "project/CPJXDataFileSources.h"

// A polyline of plan vertices {northing, easting, bulge} at elevation 0; closed when asked.
inline uint16_t AddPLine(CPJXFile &p, uint16_t layer, std::initializer_list<std::array<double, 3>> vertices,
                         bool closed = false) {
  // The creation time is a fixed 1 ms, so the polyline does not depend on the clock. The index
  // returned goes with `layer`, so the later calls pass both.
  const uint16_t pline = p.CreateNewPLine(layer, 1, 0, 0);
  // Vertices keep the order of the list, with v[2] as the bulge: {0, 10, 0.5} is added at northing
  // 0, easting 10, elevation 0 with bulge 0.5.
  for (const auto &v : vertices) p.AddPLineVertex(layer, pline, geo_nee{v[0], v[1], 0}, v[2]);
  // Closing is a separate step after the last vertex; the list need not repeat the first vertex.
  if (closed) p.ClosePLine(layer, pline);
  return pline;
}

// An open polyline of straight sides through plan vertices {northing, easting}.
inline uint16_t AddStraightPLine(CPJXFile &p, uint16_t layer, std::initializer_list<std::array<double, 2>> vertices) {
  const uint16_t pline = p.CreateNewPLine(layer, 1, 0, 0);
  // Passing bulge 0 for each vertex keeps the sides straight. Use AddPLine for arcs or a closed
  // figure.
  for (const auto &v : vertices) p.AddPLineVertex(layer, pline, geo_nee{v[0], v[1], 0}, 0);
  return pline;
}

// FixedClock's start in milliseconds since 1970, and a FILETIME in the same unit.
inline constexpr uint64_t kNow = 1767225600000ull;
// Takes 100 ns ticks from 1601, moves the zero to 1970, then divides by the 10000 ticks in a
// millisecond, dropping the remainder. For example 134116992000000000 becomes 17672256000000000
// and then 1767225600000, which is kNow. The arithmetic is unsigned, so a time before 1970, such
// as a zeroed FILETIME, wraps to a huge number.
inline uint64_t Ms(const FILETIME &t) { return (FileTimeToU64(t) - 116444736000000000ull) / 10000; }

// Building a u16string from a null pointer is undefined, so null becomes the text "(null)" and a
// failed comparison can show it. An empty text stays empty and so differs from null.
inline std::u16string Text(const WCHAR *s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

// A point file: layers of points, each with a number (0x7FFFFFFF none) and a description.
struct FakePointFile : CPJXPointFileSource {
  struct Point {
    geo_nee position{};
    int32_t number = 0x7FFFFFFF;
    std::u16string description{};
    // Bit 0x20 marks a deleted point, as NumberOfPoints reads it; the default 1 leaves that bit
    // clear.
    uint32_t flags = 1;
    // Independent of colorIdx, which PointColorIdx returns whether or not this is set.
    bool colorSet = false;
    uint8_t colorIdx = 0;
    FILETIME time{};
  };
  struct Layer {
    std::u16string name;
    uint8_t colorIdx = 0;
    int nextNumber = 1;
    std::u16string lastDescriptor;
    uint16_t symbol[16] = {};
    std::vector<Point> points;
  };
  std::vector<Layer> layers;
  // Pairs of layer index and point index, returned in this order. Nothing checks them against
  // `layers`, so a test must keep the two in step.
  std::vector<std::pair<uint16_t, uint32_t>> selected;

  uint16_t NumberOfLayers() override { return static_cast<uint16_t>(layers.size()); }
  // The pointer leads into the layer's own string: changing that string or resizing `layers` can
  // leave it dangling. The other text getters work the same way.
  const WCHAR *LayerName(uint16_t l) override { return layers[l].name.c_str(); }
  uint8_t LayerColorIdx(uint16_t l) override { return layers[l].colorIdx; }
  const WCHAR *LastPtDescriptor(uint16_t l) override { return layers[l].lastDescriptor.c_str(); }
  int NextPtNumber(uint16_t l) const override { return layers[l].nextNumber; }
  // The array parameter is really a pointer, so the caller must provide room for all 16 rows.
  void GetSymbol(uint16_t l, uint16_t rows[16]) override { std::copy(layers[l].symbol, layers[l].symbol + 16, rows); }
  // Any nonzero includeDeleted counts every point. With flags 1, 0x21 and 1 the result is 2 for
  // includeDeleted 0 and 3 otherwise. Point indexes still run over deleted points, so a walk over
  // the layer needs the larger count.
  uint32_t NumberOfPoints(uint16_t l, int includeDeleted) override {
    uint32_t n = 0;
    for (const Point &p : layers[l].points) n += includeDeleted || !(p.flags & 0x20);
    return n;
  }
  // Deleted points are included, since each layer is asked with includeDeleted 1.
  uint32_t TotalNumberOfPoints() override {
    uint32_t n = 0;
    for (uint16_t l = 0; l < layers.size(); ++l) n += NumberOfPoints(l, 1);
    return n;
  }
  // Returns a reference into the vector, without a bounds check; it holds only until the points
  // are resized or moved.
  const geo_nee &PointNEZ(uint16_t l, uint32_t p) override { return layers[l].points[p].position; }
  FILETIME PointCreationTime(uint16_t l, uint32_t p) override { return layers[l].points[p].time; }
  bool PointIsColorSet(uint16_t l, uint32_t p) override { return layers[l].points[p].colorSet; }
  uint8_t PointColorIdx(uint16_t l, uint32_t p) override { return layers[l].points[p].colorIdx; }
  uint32_t PointFlags(uint16_t l, uint32_t p) override { return layers[l].points[p].flags; }
  int32_t PointNumber(uint16_t l, uint32_t p) override { return layers[l].points[p].number; }
  const WCHAR *PointDescription(uint16_t l, uint32_t p) override { return layers[l].points[p].description.c_str(); }
  uint32_t TotalNumberSelectedPoints() override { return static_cast<uint32_t>(selected.size()); }
  void GetSelectedPoint(uint32_t i, uint16_t &layer, uint32_t &point) override {
    layer = selected[i].first;
    point = selected[i].second;
  }
};

// A line-work file: layers of polylines and labels.
struct FakeLinework : CPJXLineworkSource {
  struct Vertex {
    geo_nee position{};
    double bulge = 0;
    // Returned by PLineBulgeFlags, separately from the flags of the whole polyline.
    uint16_t flags = 0;
  };
  struct PLine {
    std::vector<Vertex> vertices{};
    uint16_t flags = 0;
    bool colorSet = false;
    uint8_t colorIdx = 0;
  };
  struct Label {
    std::u16string text{};
    geo_nee position{};
    float height = 1, rotation = 0;
    uint16_t flags = 0;
    bool colorSet = false;
    uint8_t colorIdx = 0;
  };
  struct Layer {
    std::u16string name;
    uint8_t colorIdx = 0;
    std::vector<PLine> plines;
    std::vector<Label> labels;
  };
  std::vector<Layer> layers;
  // Pairs of layer index and polyline index, kept by the test itself; no flag in a PLine marks it
  // as selected.
  std::vector<std::pair<uint16_t, uint16_t>> selected;

  uint16_t NumberOfLayers() override { return static_cast<uint16_t>(layers.size()); }
  const WCHAR *LayerName(uint16_t l) override { return layers[l].name.c_str(); }
  uint8_t LayerColorIdx(uint16_t l) override { return layers[l].colorIdx; }
  uint16_t NumberOfPLines(uint16_t l) override { return static_cast<uint16_t>(layers[l].plines.size()); }
  // Adds up in size_t and narrows only at the end, so the total over all layers, not just each
  // layer's count, must stay below 65536.
  uint16_t TotalNumberOfPLines() override {
    size_t n = 0;
    for (const Layer &l : layers) n += l.plines.size();
    return static_cast<uint16_t>(n);
  }
  uint16_t PLineFlags(uint16_t l, uint16_t p) override { return layers[l].plines[p].flags; }
  bool PLineIsColorSet(uint16_t l, uint16_t p) override { return layers[l].plines[p].colorSet; }
  uint8_t PLineColorIdx(uint16_t l, uint16_t p) override { return layers[l].plines[p].colorIdx; }
  uint16_t PLineVCount(uint16_t l, uint16_t p) override { return static_cast<uint16_t>(layers[l].plines[p].vertices.size()); }
  // The reference stays good only while the vertex list and the lists around it are not resized.
  const geo_nee &PLineNEZ(uint16_t l, uint16_t p, uint16_t v) override { return layers[l].plines[p].vertices[v].position; }
  double PLineBulge(uint16_t l, uint16_t p, uint16_t v) override { return layers[l].plines[p].vertices[v].bulge; }
  uint16_t PLineBulgeFlags(uint16_t l, uint16_t p, uint16_t v) override { return layers[l].plines[p].vertices[v].flags; }
  uint16_t TotalNumberSelectedPLines() override { return static_cast<uint16_t>(selected.size()); }
  void GetSelectedPLine(uint16_t i, uint16_t &layer, uint16_t &pline) override {
    layer = selected[i].first;
    pline = selected[i].second;
  }
  uint16_t NumberOfLabels(uint16_t l) override { return static_cast<uint16_t>(layers[l].labels.size()); }
  // The same 16-bit limit applies to the sum of labels over all layers.
  uint16_t TotalNumberOfLabels() override {
    size_t n = 0;
    for (const Layer &l : layers) n += l.labels.size();
    return static_cast<uint16_t>(n);
  }
  uint16_t LabelFlags(uint16_t l, uint16_t k) override { return layers[l].labels[k].flags; }
  bool LabelIsColorSet(uint16_t l, uint16_t k) override { return layers[l].labels[k].colorSet; }
  uint8_t LabelColorIdx(uint16_t l, uint16_t k) override { return layers[l].labels[k].colorIdx; }
  const WCHAR *LabelText(uint16_t l, uint16_t k) override { return layers[l].labels[k].text.c_str(); }
  float LabelRotation(uint16_t l, uint16_t k) override { return layers[l].labels[k].rotation; }
  float LabelHeight(uint16_t l, uint16_t k) override { return layers[l].labels[k].height; }
  const geo_nee &LabelNEZ(uint16_t l, uint16_t k) override { return layers[l].labels[k].position; }
};
