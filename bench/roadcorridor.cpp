// Long corridors (bench/BenchRatios.h: the two sides of a ratio timed in turn, with the worker
// threads capped at 1 and uncapped):
//   - the design conversion of a LandXML corridor of 1,000, 3,000 and 10,000 cross sections
//     (a straight alignment at 3.048 m a section, a profile of parabolas, four design surfaces
//     a section, each with points on both sides, their widths varying along the road and a ditch
//     in every third section), generated here, against libxml2's bare streaming parse of the
//     same file: goal <= 3 at 10,000 sections, the time per section not growing from 1,000;
//   - the floor under that goal: the bytes of the conversion's five files written and committed
//     as the conversion commits them (a temporary file beside the target, started on its way to
//     the disk a megabyte at a time, flushed and renamed over the target on a thread of its own
//     while the next file is written, a long file flushed every 8 MB on the way), against the
//     same parse: what the conversion takes at least besides parsing, whatever it does with the
//     design;
//   - the road's elevation at random positions where neighbouring sections differ (a ditch in
//     every other section, whose points the sections between do not have) against the same
//     query where they pair point for point: goal <= 1.5;
//   - the TIN made from such roads (bench/RoadTinBench.h) against the triangulation of its own
//     points, with its points and time a kilometre;
//   - the TIN of such a road on two collinear lines and on many elements (lines, clothoids,
//     arcs) against the same road on one line: what the road's elements cost.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/BareParse.h"
#include "bench/BenchRatios.h"
#include "bench/ConversionBench.h"
#include "bench/RoadTinBench.h"
#include "designimport/CXMLtoQX7R.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "platform/File.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"

namespace {

constexpr int kSections[] = {1000, 3000, 10000};
using corridorroad::kSpacing;
using corridorroad::Profile;
using corridorroad::SectionPoint;

std::string Folder() { return bench::ScratchFolder("corridor"); }

// The four design surfaces of section k, right side (the left mirrors it).
std::vector<std::pair<const char *, std::vector<SectionPoint>>> Surfaces(int k) {
  const double w = 3.5 + 0.5 * std::sin(k / 7.0);
  std::vector<SectionPoint> subgrade = {{0, -0.5, "SG_CL"}, {w + 2, -0.6, "SG_Edge"}};
  if (k % 3 == 0) {
    subgrade.push_back({w + 2.5, -1.1, "Ditch"});
    subgrade.push_back({w + 3, -1.1, "DitchOut"});
  }
  subgrade.push_back({w + 5, -0.2 + 0.3 * std::sin(k / 5.0), "Daylight"});
  return {{"Top", {{0, 0, "CL"}, {w, -0.02 * w, "ETW"}, {w + 1.5, -0.02 * w - 0.05, "Hinge"}}},
          {"Curb", {{w + 1.5, -0.2, "Gutter"}, {w + 1.6, -0.05, "TopCurb"}, {w + 1.8, -0.05, "BackCurb"}}},
          {"Sidewalk", {{w + 1.8, -0.05, "SW_In"}, {w + 3.5, -0.02, "SW_Out"}}},
          {"Subgrade", subgrade}};
}

// The design file of a corridor of n sections.
std::string WriteCorridor(int n) {
  const std::string path = Folder() + "/corridor" + std::to_string(n) + ".xml";
  std::ofstream out(path);
  const double length = kSpacing * (n - 1);
  char text[256];
  out << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
         "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
         "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units>\n";
  std::snprintf(text, sizeof text,
                "<Alignments><Alignment name=\"Corridor\" staStart=\"0\" length=\"%.3f\"><CoordGeom><Line>"
                "<Start>1000 2000</Start><End>%.4f 2000</End></Line></CoordGeom>\n",
                length, 1000 + length);
  out << text;
  std::snprintf(text, sizeof text, "<Profile><ProfAlign name=\"P\"><PVI>0 %.3f</PVI>", Profile(0));
  out << text;
  for (double pvi = 150; pvi + 50 < length; pvi += 150) {
    std::snprintf(text, sizeof text, "<ParaCurve length=\"60\">%.3f %.3f</ParaCurve>", pvi, Profile(pvi));
    out << text;
  }
  std::snprintf(text, sizeof text, "<PVI>%.3f %.3f</PVI></ProfAlign></Profile>\n<CrossSects>\n", length,
                Profile(length));
  out << text;
  for (int k = 0; k < n; ++k) {
    const double station = k * kSpacing, z = Profile(station);
    std::snprintf(text, sizeof text, "<CrossSect sta=\"%.3f\">", station);
    out << text;
    for (const auto &[name, points] : Surfaces(k)) {
      out << "<DesignCrossSectSurf name=\"" << name << "\">";
      for (int side = -1; side <= 1; side += 2)
        for (size_t j = 0; j < points.size(); ++j) {
          // Left from its outermost point inward, then the right outward; a point on the centre
          // line once.
          const SectionPoint &p = side < 0 ? points[points.size() - 1 - j] : points[j];
          if (p.offset == 0 && side < 0) continue;
          std::snprintf(text, sizeof text, "<CrossSectPnt code=\"%s\">%.3f %.3f</CrossSectPnt>", p.code,
                        side * p.offset, z + p.height);
          out << text;
        }
      out << "</DesignCrossSectSurf>";
    }
    out << "</CrossSect>\n";
  }
  out << "</CrossSects></Alignment></Alignments></LandXML>\n";
  return path;
}

// One conversion into the folder `output` (ending in "/"); true when it wrote the four roads.
bool Convert(const std::string &design, const std::string &output) {
  CXMLtoQX7R converter;
  converter.ReadOutRWXFiles(platform::Utf8ToUtf16(design).c_str(), platform::Utf8ToUtf16(output).c_str(), nullptr);
  int roads = 0;
  for (const CString &f : converter.WrittenFiles()) roads += f.ToUtf8().ends_with(".rwx");
  return roads == 4;
}

// The files a conversion wrote into `output`: their names and bytes.
std::vector<std::pair<std::string, std::string>> WrittenBytes(const std::string &output) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto &entry : std::filesystem::directory_iterator(output)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The files written into `output` (ending in "/") as the conversion writes and commits its own
// (a megabyte at a time, each file's commit handed to a thread while the next is written); true
// when all replaced their targets.
bool WriteRaw(const std::vector<std::pair<std::string, std::string>> &files, const std::string &output) {
  constexpr size_t kPiece = size_t{1} << 20;
  platform::BackgroundCommits commits(files.size());
  bool ok = true;
  for (const auto &[name, bytes] : files) {
    platform::BackgroundCommits::Handover handover(commits);
    platform::AtomicFileWriter writer;
    if (!writer.Open(platform::Utf8ToUtf16(output + name).c_str())) return false;
    for (size_t at = 0; at < bytes.size() && ok; at += kPiece) {
      const size_t n = std::min(kPiece, bytes.size() - at);
      ok = writer.GetFile().Write(bytes.data() + at, n);
      writer.StartWriteBack(at, n);
    }
    ok = ok && writer.Commit();
  }
  commits.Wait();
  for (size_t i = 0; i < commits.Handed(); ++i) ok = ok && commits.Replaced(i);
  return ok && commits.Handed() == files.size();
}

std::string SectionsRow(int n) { return bench::Grouped(n, "sections"); }

// ---------------------------------------------------------------------------------------------
// The road query

constexpr int kQueries = 4096;
constexpr int kRoadSections = 1000;


struct Queries {
  CGeoRoad road;
  CGeoRoadIterator it;
  std::vector<CGeoPoint> positions;
  int i = 0;
  explicit Queries(bool ditch) {
    corridorroad::Build(road, kRoadSections, ditch ? corridorroad::Kind::Changing : corridorroad::Kind::Paired);
    it.Set(&road);
    std::mt19937_64 rng(68);
    std::uniform_real_distribution<double> along(0, kSpacing * (kRoadSections - 1)), across(-9, 9);
    for (int k = 0; k < kQueries; ++k) {
      const double station = along(rng);
      positions.emplace_back(1000 + station, 2000 + across(rng), Profile(station));
    }
  }
  void operator()() {
    benchmark::DoNotOptimize(it.Elevation(positions[i]));
    i = (i + 1) & (kQueries - 1);
  }
};

} // namespace

int main() {
  bench::FixAllocatorThresholds();
  bench::ConversionHostSetUp();
  std::vector<std::string> designs;
  for (int n : kSections) designs.push_back(WriteCorridor(n));
  const std::string output = Folder() + "/out/";
  // What each conversion writes, for the floor.
  std::vector<std::vector<std::pair<std::string, std::string>>> written;
  for (const std::string &design : designs) {
    std::filesystem::remove_all(output);
    std::filesystem::create_directories(output);
    if (!Convert(design, output)) {
      std::printf("A conversion failed: no figures.\n");
      return 1;
    }
    written.push_back(WrittenBytes(output));
  }

  bool failed = false;
  // A row for each corridor of `side` (true when it did its work, given the corridor's index)
  // against the parse of the same design, into an empty output folder each run.
  const auto againstParse = [&](bench::RatioTable &into, auto &&side) {
    bench::ForEachThreadCount([&](int column) {
      for (size_t k = 0; k < designs.size(); ++k) {
        const bench::Rounds rounds{.runs = kSections[k] >= 10000 ? 3 : kSections[k] >= 3000 ? 5 : 9, .calls = 1};
        into.Add(SectionsRow(kSections[k]), column,
                 bench::ConversionAgainstParse(
                     rounds, output, [&] { failed = !side(k) || failed; },
                     [&] { failed = !(bench::BareParse(designs[k]) > 0) || failed; }));
      }
    });
    into.Print();
  };

  bench::RatioTable table("LandXML corridor: conversion / libxml2's bare streaming parse "
                          "(goal <= 3 at 10,000 sections, the time per section not growing):");
  againstParse(table, [&](size_t k) { return Convert(designs[k], output); });
  const std::string first = SectionsRow(kSections[0]), last = SectionsRow(kSections[std::size(kSections) - 1]);
  const double scale = static_cast<double>(kSections[0]) / kSections[std::size(kSections) - 1];
  std::printf("  %-32s", "conversion's time per section");
  for (int c = 0; c < bench::kThreadColumns; ++c) {
    const double low = table.At(first, c).lib, high = table.At(last, c).lib;
    std::printf("  %-32s",
                low > 0 ? (std::to_string(high * scale / low).substr(0, 4) + "x at 10,000 as at 1,000").c_str() : "-");
  }
  std::printf("\n");

  bench::RatioTable floor("The floor under it: the conversion's five files written and committed as it "
                          "commits them (raw I/O) / the same parse:");
  againstParse(floor, [&](size_t k) { return WriteRaw(written[k], output); });
  written.clear();

  Queries differ(true), pair(false);
  bench::RatioTable queries("Road elevation at random positions: sections that differ / sections that pair "
                            "(goal <= 1.5):");
  bench::ForEachThreadCount([&](int column) {
    queries.Add(std::to_string(kRoadSections) + " sections a side", column,
                bench::Alternate({.runs = 15, .calls = kQueries}, differ, pair));
  });
  queries.Print();

  corridorroad::TinTable(kRoadSections);
  corridorroad::ElementsTable(kRoadSections);

  if (failed) std::printf("\nA conversion or a parse failed: the figures above do not hold.\n");
  std::filesystem::remove_all(Folder());
  return failed ? 1 : 0;
}
