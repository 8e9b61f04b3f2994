// Fixtures of the line-work file tests: a small project that the copies read, and a line-work
// file with every kind of content.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "datafiles/CLIXFile.h"
#include "datafiles/CLIXProjectSource.h"
#include "geometry/GeoFunctions.h"

// A project held as plain data: layers with polylines given by vertices and bulges, labels,
// and the two selections. Arcs are reported as the project reports them: angle 4 atan|b|,
// radius 2e100 for a straight segment, else the chord to the next vertex / (2 sin(angle / 2)).
class FakeProject : public CLIXProjectSource {
public:
  struct V {
    geo_nee p;
    double bulge = 0;
    uint16_t flags = 0;
  };
  struct PLine {
    std::vector<V> vertices;
    uint16_t flags = 0;
    bool colorSet = false;
    uint8_t color = 0;
  };
  struct Label {
    std::u16string text;
    float rotation = 0;
    float height = 1;
    geo_nee p{};
    bool colorSet = false;
    uint8_t color = 0;
    std::vector<textlabel_Segment> segments;
  };
  struct Layer {
    std::u16string name;
    uint8_t color = 0;
    std::vector<PLine> plines;
    std::vector<Label> labels;
  };
  std::vector<Layer> layers;
  std::vector<std::pair<uint16_t, uint16_t>> selectedPLines, selectedLabels;

  uint16_t NumberOfLayers() override { return static_cast<uint16_t>(layers.size()); }
  const WCHAR *LayerName(uint16_t l) override { return l < layers.size() ? layers[l].name.c_str() : nullptr; }
  uint8_t LayerColorIdx(uint16_t l) override { return l < layers.size() ? layers[l].color : 0; }
  uint16_t NumberOfPLines(uint16_t l, int all) override {
    uint16_t n = 0;
    for (size_t i = 0; i < layers.size(); ++i)
      if (l == 0xFFFE || l == i)
        for (const PLine &pl : layers[i].plines)
          if (all || !(pl.flags & 0x0002)) ++n;
    return n;
  }
  uint16_t PLineVCount(uint16_t l, uint16_t p) override { return static_cast<uint16_t>(layers[l].plines[p].vertices.size()); }
  uint16_t PLineFlags(uint16_t l, uint16_t p) override { return layers[l].plines[p].flags; }
  int PLineIsColorSet(uint16_t l, uint16_t p) override { return layers[l].plines[p].colorSet; }
  uint8_t PLineColorIdx(uint16_t l, uint16_t p) override { return layers[l].plines[p].color; }
  geo_nee PLineNEZ(uint16_t l, uint16_t p, uint16_t v) override { return layers[l].plines[p].vertices[v].p; }
  uint16_t PLineVertexFlags(uint16_t l, uint16_t p, uint16_t v) override { return layers[l].plines[p].vertices[v].flags; }
  double PLineBulgeAngle(uint16_t l, uint16_t p, uint16_t v) override {
    return 4 * std::atan(std::fabs(layers[l].plines[p].vertices[v].bulge));
  }
  double PLineBulgeRadius(uint16_t l, uint16_t p, uint16_t v) override {
    const std::vector<V> &vs = layers[l].plines[p].vertices;
    const double angle = PLineBulgeAngle(l, p, v);
    if (angle == 0) return 2e100;
    return geo_horz_dist(vs[v].p, vs[(v + 1) % vs.size()].p) / (2 * std::sin(angle / 2));
  }
  int32_t PLineBulgeDirection(uint16_t l, uint16_t p, uint16_t v) override {
    return layers[l].plines[p].vertices[v].bulge < 0 ? 1 : 0;
  }
  uint16_t NumberOfLabels(uint16_t l) override { return static_cast<uint16_t>(layers[l].labels.size()); }
  const WCHAR *LabelText(uint16_t l, uint16_t b) override { return layers[l].labels[b].text.c_str(); }
  float LabelRotation(uint16_t l, uint16_t b) override { return layers[l].labels[b].rotation; }
  float LabelHeight(uint16_t l, uint16_t b) override { return layers[l].labels[b].height; }
  geo_nee LabelNEZ(uint16_t l, uint16_t b) override { return layers[l].labels[b].p; }
  int LabelIsColorSet(uint16_t l, uint16_t b) override { return layers[l].labels[b].colorSet; }
  uint8_t LabelColorIdx(uint16_t l, uint16_t b) override { return layers[l].labels[b].color; }
  uint32_t LabelSegmentCount(uint16_t l, uint16_t b) override { return static_cast<uint32_t>(layers[l].labels[b].segments.size()); }
  const textlabel_Segment *LabelSegments(uint16_t l, uint16_t b) override { return layers[l].labels[b].segments.data(); }
  uint32_t SelectedPLineCount() override { return static_cast<uint32_t>(selectedPLines.size()); }
  void SelectedPLine(uint32_t i, uint16_t &l, uint16_t &p) override { l = selectedPLines[i].first, p = selectedPLines[i].second; }
  uint32_t SelectedLabelCount() override { return static_cast<uint32_t>(selectedLabels.size()); }
  void SelectedLabel(uint32_t i, uint16_t &l, uint16_t &b) override { l = selectedLabels[i].first, b = selectedLabels[i].second; }
};

// Adds an open or closed polyline of (northing, easting, bulge) vertices; its index.
inline uint16_t AddPolyline(CLIXFile &f, uint16_t l, std::initializer_list<std::array<double, 3>> vertices,
                            bool closed = false, uint16_t flags = 0) {
  const uint16_t p = f.CreateNewPLine(l, flags, 0);
  for (const auto &v : vertices) f.AddPLineVertex(l, p, geo_nee{v[0], v[1], 0.25}, v[2]);
  if (closed) f.ClosePLine(l, p);
  return p;
}

// A file with three layers: arcs both ways, a closed polyline with a closing arc, an open one
// whose last vertex keeps an arc, a one-vertex polyline, a deleted one, own colours, labels, and
// a layer with labels only.
inline void FillRichFile(CLIXFile &f) {
  f.SetName(u"Site lines");
  const uint16_t a = f.CreateNewLayer(u"Kerbs", 3);
  const uint16_t b = f.CreateNewLayer(u"Walls", 200);
  const uint16_t c = f.CreateNewLayer(u"Text only", 6);
  AddPolyline(f, a, {{1000, 5000, 0.5}, {1000, 5010, -0.25}, {1010, 5020, 0}, {1020, 5020, 0}});
  AddPolyline(f, a, {{990, 4990, 0}, {990, 5000, 0}, {1000, 5000, 1.0}}, true);
  const uint16_t p = AddPolyline(f, a, {{995, 4995, 0}, {996, 4999, 0.3}});
  f.PLineSetColorIdx(a, p, 42);
  AddPolyline(f, a, {{1005, 5005, 0}});
  const uint16_t d = AddPolyline(f, b, {{-20, -30, 0}, {-25, -35, 0}, {-20, -40, 0}});
  f.SelectPLine(b, d);
  f.DeleteSelectedPLines();
  AddPolyline(f, b, {{-20, -30, 0}, {-10, -30, 0}});
  f.SetLayerState(b, 0x0000);
  geo_nee at{1002.5, 5003.25, 11.5};
  const uint16_t label = f.AddLabel(a, u"Kerb 12.5", at, 0.5, 1.25, 0, 0);
  f.LabelSetColorIdx(a, label, 17);
  geo_nee at2{-5, 7, 0};
  f.AddLabel(c, u"A very long label text that is cut to 32 units", at2, 0, 2, 0, 0);
}
