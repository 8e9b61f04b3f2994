// Tests that convert a design written by the test through the main entry, as a host does, and read
// back the road files it writes: a fresh folder for each conversion, the texts the host is told,
// the numbers of a design written by a test, and designs of one metric alignment.
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PluginHostTest.h"
#include "TempFolder.h"
#include "designimport/CXMLtoQX7R.h"
#include "roads/CGeoRoad.h"

class DesignConversionTest : public PluginHostTest {
protected:
  // Converts the design into a fresh folder; the main entry's result.
  int Convert(const std::string &xml, CIECallback *callback = nullptr) {
    out = std::make_unique<TempFolder>();
    WriteAll(design.File("design.xml"), xml);
    CXMLtoQX7R entry;
    std::u16string folder = out->Wide() + u"/";
    return entry.ReadOutRWXFiles(design.WideFile("design.xml").c_str(), folder.c_str(), callback);
  }

  TempFolder design;
  std::unique_ptr<TempFolder> out;
};

// A number as the tests write it into a design: six decimals, the design's rounding to the micrometre.
inline std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// What the host is told in texts.
struct HostTexts : CIECallback {
  std::vector<std::string> texts;
  void operator()(CIEMessageDefs *m) override {
    if (m->kind == eMsgText && !m->text.IsEmpty()) texts.push_back(m->text.ToUtf8());
  }
  bool Has(const std::string &text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

// How far the road's stations run ahead of the design's at the road's end, after the gaps that the
// design's stations do not count: the conversion moves the profile on over each, so that its last
// PVI, given at the design's station `last` beyond the road's end, lies that much further on.
inline double MovedOn(const CGeoRoad &road, double last) { return road.VertItems().back().pviStation - last; }

// A metric design of one alignment: its opening tag, its elements and what more it holds (its
// profile).
inline std::string MetricDesign(const std::string &alignment, const std::string &coordGeom, const std::string &more) {
  return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
         "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
         "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units><Alignments>" +
         alignment + "<CoordGeom>" + coordGeom + "</CoordGeom>" + more + "</Alignment></Alignments></LandXML>\n";
}
