// Line-work as the design conversion writes it: a design file converted into a fresh folder, and
// the polylines of its line-work file (.lix) and project (.pjx) read back, vertex by vertex.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "PluginHostTest.h"
#include "TempFolder.h"
#include "datafiles/CLIXFile.h"
#include "designimport/CXMLtoQX7R.h"
#include "foundation/GeoConstants.h"
#include "project/CPJXFile.h"

// A polyline's vertices as a file gives them back: grid position and elevation.
using LineworkVertices = std::vector<geo_nee>;

// The polylines of a layer of the line-work file and of the project, by the layer's name.
struct LineworkFiles {
  CLIXFile lines;
  CPJXFile project;

  bool Read(const std::u16string &lix, const std::u16string &pjx) {
    lixfile_Error lixError = lixfile_NoError;
    pjxfile_Error pjxError = pjxfile_NoError;
    return lines.Read(lix.c_str(), &lixError) == 1 && project.Read(pjx.c_str(), &pjxError, nullptr) == 1;
  }
  // The vertices of every polyline of the layer, polyline by polyline: from the line-work file
  // (`fromProject` false) or the project.
  std::vector<LineworkVertices> Layer(const char16_t *name, bool fromProject) {
    std::vector<LineworkVertices> out;
    if (fromProject) {
      const uint16_t l = project.NamedLayerIndex(name);
      if (l == 0xFFFF) return out;
      for (uint16_t p = 0; p < project.NumberOfPLines(l, 0); ++p) {
        out.emplace_back();
        for (uint16_t v = 0; v < project.PLineVCount(l, p); ++v) out.back().push_back(project.PLineNEZ(l, p, v));
      }
    } else {
      const uint16_t l = lines.NamedLayerIndex(name);
      if (l == 0xFFFF) return out;
      for (uint16_t p = 0; p < lines.NumberOfPLines(l); ++p) {
        out.emplace_back();
        for (uint16_t v = 0; v < lines.PLineVCount(l, p); ++v) out.back().push_back(lines.PLineNEZ(l, p, v));
      }
    }
    return out;
  }
  // The bulges of the vertices of every polyline of the layer, as Layer gives the vertices.
  std::vector<std::vector<double>> Bulges(const char16_t *name, bool fromProject) {
    std::vector<std::vector<double>> out;
    const uint16_t l = fromProject ? project.NamedLayerIndex(name) : lines.NamedLayerIndex(name);
    if (l == 0xFFFF) return out;
    const uint16_t plines = fromProject ? project.NumberOfPLines(l, 0) : lines.NumberOfPLines(l);
    for (uint16_t p = 0; p < plines; ++p) {
      out.emplace_back();
      const uint16_t n = fromProject ? project.PLineVCount(l, p) : lines.PLineVCount(l, p);
      for (uint16_t v = 0; v < n; ++v)
        out.back().push_back(fromProject ? project.PLineBulge(l, p, v) : lines.PLineBulge(l, p, v));
    }
    return out;
  }
  // Every vertex of every layer, of either file.
  LineworkVertices All(bool fromProject) {
    LineworkVertices out;
    const uint16_t layers = fromProject ? project.NumberOfLayers() : lines.NumberOfLayers();
    for (uint16_t l = 0; l < layers; ++l) {
      const std::u16string name = fromProject ? project.LayerName(l) : lines.LayerName(l);
      for (const LineworkVertices &pl : Layer(name.c_str(), fromProject)) out.insert(out.end(), pl.begin(), pl.end());
    }
    return out;
  }
};

class LineworkConversion : public PluginHostTest {
protected:
  // Converts the design file into a fresh folder; the main entry's result.
  int Convert(const std::string &path) {
    CXMLtoQX7R entry;
    const std::u16string folder = out.Wide() + u"/";
    return entry.ReadOutRWXFiles(platform::Utf8ToUtf16(path).c_str(), folder.c_str(), nullptr);
  }
  // Reads the converted files, then saves both again and reads those back: `files` the first
  // reading, `again` the second; the line-work file saved again must be the one the conversion
  // wrote, byte for byte.
  void ReadTwice(const std::string &stem, LineworkFiles &files, LineworkFiles &again) {
    ASSERT_TRUE(files.Read(out.WideFile(stem + ".lix"), out.WideFile(stem + ".pjx")));
    lixfile_Error lixError = lixfile_NoError;
    pjxfile_Error pjxError = pjxfile_NoError;
    ASSERT_EQ(1, files.lines.Write(out.WideFile("again.lix").c_str(), &lixError));
    ASSERT_EQ(1, files.project.Write(out.WideFile("again.pjx").c_str(), &pjxError));
    ASSERT_TRUE(again.Read(out.WideFile("again.lix"), out.WideFile("again.pjx")));
    EXPECT_EQ(ReadAll(out.File(stem + ".lix")), ReadAll(out.File("again.lix")));
  }

  TempFolder out;
};

// Whether the elevation is the expected one: the unset value exactly, or the value (which the
// line-work file keeps in single precision).
inline bool SameElevation(double actual, std::optional<double> expected) {
  if (!expected) return geo_is_null(actual);
  return !geo_is_null(actual) && std::fabs(actual - *expected) <= 1e-5 * std::max(1.0, std::fabs(*expected));
}
