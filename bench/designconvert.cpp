// The design conversion of a LandXML surface of 1,000,000 points (a 1000 x 1000 grid, two
// triangles a cell), generated here into a temporary file, beside libxml2's bare streaming
// parse of the same file (every node read, nothing kept) in the same run. The conversion is the
// main entry's whole job: the plug-in's parse into the data object, the TIN built from the
// triangles and its file written. Reported at the end as the ratio conversion / bare parse.
#include <benchmark/benchmark.h>

#include <libxml/xmlreader.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchRatios.h"
#include "designimport/CXMLtoQX7R.h"
#include "foundation/SystemQueries.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "plugins/landxml/SafeXmlOptions.h"

namespace {

constexpr int kSide = 1000; // points a side

std::string Folder() {
  static std::string folder = [] {
    std::string f = std::filesystem::temp_directory_path().string() + "/bench-convert-" + std::to_string(getpid());
    std::filesystem::create_directories(f + "/out");
    return f;
  }();
  return folder;
}

// The design file, written once.
const std::string &Design() {
  static std::string path = [] {
    std::string p = Folder() + "/surface.xml";
    std::ofstream out(p);
    out << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
           "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
           "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units>\n"
           "<Surfaces><Surface name=\"Ground\"><Definition surfType=\"TIN\"><Pnts>\n";
    char line[128];
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        // A gently rolling surface, so that no two neighbouring triangles are coplanar.
        double z = 100 + 0.01 * ((r * 7919 + c * 104729) % 1000);
        std::snprintf(line, sizeof line, "<P id=\"%d\">%d %d %.3f</P>\n", r * kSide + c + 1, 1000 + r, 2000 + c, z);
        out << line;
      }
    out << "</Pnts><Faces>\n";
    for (int r = 0; r + 1 < kSide; ++r)
      for (int c = 0; c + 1 < kSide; ++c) {
        int a = r * kSide + c + 1, b = a + 1, d = a + kSide, e = d + 1;
        std::snprintf(line, sizeof line, "<F>%d %d %d</F>\n<F>%d %d %d</F>\n", a, b, e, a, e, d);
        out << line;
      }
    out << "</Faces></Definition></Surface></Surfaces></LandXML>\n";
    return p;
  }();
  return path;
}

void BM_BareParse(benchmark::State &state) {
  const std::string &path = Design();
  for (auto _ : state) {
    xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, kSafeXmlParseOptions);
    int nodes = 0, status;
    while ((status = xmlTextReaderRead(reader)) == 1) ++nodes;
    xmlFreeTextReader(reader);
    if (status != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(nodes);
  }
}

void BM_Convert(benchmark::State &state) {
  const std::u16string design = platform::Utf8ToUtf16(Design());
  const std::u16string output = platform::Utf8ToUtf16(Folder() + "/out/");
  _setVarnelExePath(platform::Utf8ToUtf16(MC_PLUGIN_DIR).c_str());
  platform::SetMessageBoxHandler([](const std::u16string &, const std::u16string &, UINT) { return platform::IDOK; });
  for (auto _ : state) {
    CXMLtoQX7R converter;
    converter.ReadOutRWXFiles(design.c_str(), output.c_str(), nullptr);
    bool tin = false;
    for (const CString &f : converter.WrittenFiles()) tin = tin || f.ToUtf8().ends_with("_Ground.tix");
    if (!tin) state.SkipWithError("no TIN file written");
  }
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintRatios(const bench::RatioReporter &r) {
  double parse = r.Time("BM_BareParse/iterations:3"), convert = r.Time("BM_Convert/iterations:1");
  std::printf("\nLandXML surface of %d points: conversion / bare libxml2 parse = %.2f\n", kSide * kSide,
              parse > 0 ? convert / parse : 0.0);
  std::filesystem::remove_all(Folder());
}

} // namespace

int main(int argc, char **argv) {
  bench::FixAllocatorThresholds();
  return bench::RunAndPrintRatios(argc, argv, PrintRatios);
}
