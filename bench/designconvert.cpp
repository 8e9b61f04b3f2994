// The design conversion of a LandXML surface (a square grid of points, two triangles a cell),
// generated here into temporary files of 10,000, about 100,000 and 1,000,000 points, against
// libxml2's bare streaming parse of the same file (every node read, nothing kept), in one run.
// The conversion is the main entry's whole job as a host meets it: the plug-in's parse into
// the data object, the TIN built from the triangles and its file and the project file written,
// each run from empty (the files of the last run removed, the allocator's free memory given
// back). The two are timed in turn (bench::Alternate), with the worker threads capped at 1 and
// uncapped.
//
// A surface trimmed by an edge-trim boundary whose sides all span it (a comb of 80,000 points,
// the same comb turned, and one slanted at 45 degrees), against the same design untrimmed.
//
// Plan features of 10,000, 20,000 and 60,000 lines, each line on a layer of its own (the most a
// project holds is 65,534 layers): lines without a name, each taking the layer of its description,
// and named lines, each taking the layer of its name, against libxml2's bare streaming parse of
// the same file.
//
// A profile given in 10,000 and 50,000 pieces that meet, against libxml2's bare streaming parse.
//
// An alignment of 1,000 and 10,000 curves that each run 2 cm past the next curve's Start (on their
// End), where the conversion ends them, against libxml2's bare streaming parse.
//
// An alignment of 1,000 and 10,000 clothoids that each run 2 cm past their End, where the conversion
// lays them to their End, against libxml2's bare streaming parse.
//
// Then the peak memory of one conversion in a fresh process (this program started again for
// it, without the allocator settings of the timed runs), against the size of the .tix it writes:
// everything the process holds at its peak, the libraries' and the program's own memory too.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/BareParse.h"
#include "bench/BenchRatios.h"
#include "bench/ConversionBench.h"
#include "bench/PeakMemory.h"
#include "designimport/CXMLtoQX7R.h"
#include "foundation/SystemQueries.h"
#include "platform/Parallel.h"
#include "platform/TextCodec.h"

namespace {

constexpr int kSides[] = {100, 316, 1000}; // points a side: 10,000, 99,856 and 1,000,000 points

std::string Folder() { return bench::ScratchFolder("convert"); }

// The design file of a grid of side x side points.
std::string WriteDesign(int side) {
  const std::string path = Folder() + "/surface" + std::to_string(side) + ".xml";
  std::ofstream out(path);
  out << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
         "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
         "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units>\n"
         "<Surfaces><Surface name=\"Ground\"><Definition surfType=\"TIN\"><Pnts>\n";
  char line[128];
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      // A gently rolling surface, so that no two neighbouring triangles are coplanar.
      double z = 100 + 0.01 * ((r * 7919 + c * 104729) % 1000);
      std::snprintf(line, sizeof line, "<P id=\"%d\">%d %d %.3f</P>\n", r * side + c + 1, 1000 + r, 2000 + c, z);
      out << line;
    }
  out << "</Pnts><Faces>\n";
  for (int r = 0; r + 1 < side; ++r)
    for (int c = 0; c + 1 < side; ++c) {
      int a = r * side + c + 1, b = a + 1, d = a + side, e = d + 1;
      std::snprintf(line, sizeof line, "<F>%d %d %d</F>\n<F>%d %d %d</F>\n", a, b, e, a, e, d);
      out << line;
    }
  out << "</Faces></Definition></Surface></Surfaces></LandXML>\n";
  return path;
}

// The bare parse: every node read, nothing kept.
bool BareParse(const std::string &path) { return bench::BareParse(path) > 0; }

// One conversion into the folder `output` (ending in "/"); true when it wrote the file whose
// name ends in `written` (the TIN file, by default).
bool Convert(const std::string &design, const std::string &output, const char *written = "_Ground.tix") {
  CXMLtoQX7R converter;
  converter.ReadOutRWXFiles(platform::Utf8ToUtf16(design).c_str(), platform::Utf8ToUtf16(output).c_str(), nullptr);
  for (const CString &f : converter.WrittenFiles())
    if (f.ToUtf8().ends_with(written)) return true;
  return false;
}

struct Peak {
  double peakBytes = 0, tixBytes = 0;
};

// The peak resident memory of one conversion in a fresh process, and the size of its .tix.
Peak MeasurePeak(const std::string &design, int column) {
  const std::string output = Folder() + "/peak/";
  std::filesystem::remove_all(output);
  std::filesystem::create_directories(output);
  Peak p;
  p.peakBytes = bench::MeasurePeak(column, {design, output}, Folder() + "/peak.txt");
  for (const auto &entry : std::filesystem::directory_iterator(output))
    if (entry.path().extension() == ".tix") p.tixBytes = static_cast<double>(entry.file_size());
  std::filesystem::remove_all(output);
  return p;
}

std::string PointsRow(int side) { return bench::Grouped(side * side, "points"); }

constexpr int kPlanLines[] = {10000, 20000, 60000};

// The design file of `lines` plan features, each one line of 10 m, with a description of its own
// and no name (named: a name of its own and no description).
std::string WritePlanDesign(int lines, bool named) {
  const std::string path = Folder() + "/plan" + std::to_string(lines) + (named ? "-named" : "") + ".xml";
  std::ofstream out(path);
  out << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
         "<Units><Metric linearUnit=\"meter\"/></Units>\n<PlanFeatures>\n";
  char line[192];
  for (int k = 0; k < lines; ++k) {
    std::snprintf(line, sizeof line,
                  "<PlanFeature %s=\"Line %d\"><CoordGeom><Line><Start>%.1f 2000</Start><End>%.1f 2010</End></Line>"
                  "</CoordGeom></PlanFeature>\n",
                  named ? "name" : "desc", k, 1000 + 0.5 * k, 1000 + 0.5 * k);
    out << line;
  }
  out << "</PlanFeatures></LandXML>\n";
  return path;
}

constexpr int kProfilePieces[] = {10000, 50000};

// The design file of an alignment of `pieces` metres due north whose profile is given in as many
// ProfAligns of one name, each of 1 m, meeting the next on its last point.
std::string WriteProfilePiecesDesign(int pieces) {
  const std::string path = Folder() + "/profile" + std::to_string(pieces) + ".xml";
  std::ofstream out(path);
  out << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
         "<Units><Metric linearUnit=\"meter\"/></Units>\n<Alignments><Alignment name=\"A\" staStart=\"0\" length=\""
      << pieces << "\"><CoordGeom><Line><Start>0 0</Start><End>" << pieces
      << " 0</End></Line></CoordGeom><Profile name=\"Profiles\">\n";
  for (int k = 0; k < pieces; ++k)
    out << "<ProfAlign name=\"P\"><PVI>" << k << " " << 10 + k % 2 << "</PVI><PVI>" << k + 1 << " "
        << 10 + (k + 1) % 2 << "</PVI></ProfAlign>\n";
  out << "</Profile></Alignment></Alignments></LandXML>\n";
  return path;
}

constexpr int kOverrunCurves[] = {1000, 10000};

// The design file of an alignment of `curves` curves of R 200 m turning 10 degrees, right and left in
// turn, each given by its Start, Center and End and a length 2 cm longer than its arc: each runs past
// the next curve's Start, on its End, where the conversion ends it.
std::string WriteOverrunDesign(int curves) {
  const std::string path = Folder() + "/overrun" + std::to_string(curves) + ".xml";
  std::ofstream out(path);
  constexpr double kRadius = 200, kTurn = 10 * 3.141592653589793 / 180;
  out << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
         "<Units><Metric linearUnit=\"meter\"/></Units>\n<Alignments><Alignment name=\"A\" staStart=\"0\" length=\""
      << curves * (kRadius * kTurn + 0.02) << "\"><CoordGeom>\n";
  double north = 0, east = 0, azimuth = 0;
  char line[400];
  for (int k = 0; k < curves; ++k) {
    const double side = k % 2 ? -1 : 1; // clockwise, then counter-clockwise
    const double toCentre = azimuth + side * 3.141592653589793 / 2;
    const double cn = north + kRadius * std::cos(toCentre), ce = east + kRadius * std::sin(toCentre);
    const double toEnd = toCentre + 3.141592653589793 + side * kTurn;
    const double en = cn + kRadius * std::cos(toEnd), ee = ce + kRadius * std::sin(toEnd);
    std::snprintf(line, sizeof line,
                  "<Curve rot=\"%s\" radius=\"200\" length=\"%.6f\"><Start>%.6f %.6f</Start><Center>%.6f %.6f"
                  "</Center><End>%.6f %.6f</End></Curve>\n",
                  side > 0 ? "cw" : "ccw", kRadius * kTurn + 0.02, north, east, cn, ce, en, ee);
    out << line;
    north = en, east = ee, azimuth += side * kTurn;
  }
  out << "</CoordGeom></Alignment></Alignments></LandXML>\n";
  return path;
}

constexpr int kOverrunClothoids[] = {1000, 10000};

// The design file of an alignment of `clothoids` clothoids of 40 m between straight and R 200 m: into
// the curve and out of it again clockwise, then counter-clockwise, in turn, each given by its Start
// and End alone (turned onto them) and a length 2 cm longer than its arc: each would run past its End,
// where the conversion lays it to its End. Their points by the clothoid's series to its third term
// (within 0.3 µm over 40 m).
std::string WriteOverrunClothoidDesign(int clothoids) {
  const std::string path = Folder() + "/overrun-clothoid" + std::to_string(clothoids) + ".xml";
  std::ofstream out(path);
  constexpr double kRadius = 200, kLength = 40, kHalfPi = 3.141592653589793 / 2;
  // Where each ends along the tangent at its straight end and across it, by the series in l / A
  // (A^2 = R L).
  const double a2 = kRadius * kLength;
  const double endAlong =
      kLength - std::pow(kLength, 5) / (40 * a2 * a2) + std::pow(kLength, 9) / (3456 * std::pow(a2, 4));
  const double endAcross = std::pow(kLength, 3) / (6 * a2) - std::pow(kLength, 7) / (336 * std::pow(a2, 3));
  out << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
         "<Units><Metric linearUnit=\"meter\"/></Units>\n<Alignments><Alignment name=\"A\" staStart=\"0\" length=\""
      << clothoids * kLength << "\"><CoordGeom>\n";
  double north = 0, east = 0, azimuth = 0;
  char line[400];
  for (int k = 0; k < clothoids; ++k) {
    const double side = k % 4 < 2 ? 1 : -1; // clockwise twice, then counter-clockwise twice
    const bool entry = k % 2 == 0;
    // An entry clothoid's point lies along its start's tangent and across it towards the turn; an
    // exit clothoid's (the same run backwards) back along its end's tangent and across it.
    const double turned = azimuth + side * kLength / (2 * kRadius), along = entry ? azimuth : turned;
    const double across = along + (entry ? side : -side) * kHalfPi;
    const double en = north + endAlong * std::cos(along) + endAcross * std::cos(across),
                 ee = east + endAlong * std::sin(along) + endAcross * std::sin(across);
    std::snprintf(line, sizeof line,
                  "<Spiral rot=\"%s\" length=\"%.6f\" radiusStart=\"%s\" radiusEnd=\"%s\" spiType=\"clothoid\">"
                  "<Start>%.6f %.6f</Start><End>%.6f %.6f</End></Spiral>\n",
                  side > 0 ? "cw" : "ccw", kLength + 0.02, entry ? "INF" : "200", entry ? "200" : "INF", north, east,
                  en, ee);
    out << line;
    north = en, east = ee, azimuth = turned;
  }
  out << "</CoordGeom></Alignment></Alignments></LandXML>\n";
  return path;
}

// How the teeth of the comb run: north, east (the comb turned a quarter), or slanted at 45 degrees
// (the comb turned an eighth about the surface's middle and made larger by the root of two, so
// that its teeth still cross the whole surface).
enum class Teeth { North, East, Slanted };

// A surface of 150 x 150 points (44,402 faces) trimmed by an outer boundary of 80,000 points
// whose sides all span it: a comb of 20,000 teeth, each up, across and down, closed below the
// surface; with `trim` false the same design with edgeTrim="false", which trims nothing.
std::string WriteCombDesign(Teeth teeth, bool trim) {
  const char *shape = teeth == Teeth::North ? "" : teeth == Teeth::East ? "-turned" : "-slanted";
  const std::string path = Folder() + "/comb" + shape + (trim ? "" : "-untrimmed") + ".xml";
  std::ofstream out(path);
  constexpr int kSide = 150, kTeeth = 20000;
  char line[128];
  const auto place = [&](double across, double along) {
    // across: the easting of a tooth (its northing, turned); along: from below the surface to above it
    double north = along, east = across;
    if (teeth == Teeth::East) std::swap(north, east);
    if (teeth == Teeth::Slanted) {
      const double middle = (kSide - 1) / 2.0, n = north - middle, e = east - middle;
      north = middle + n - e, east = middle + n + e; // turned an eighth and made larger by the root of two
    }
    std::snprintf(line, sizeof line, "%.5f %.5f ", 1000 + north, 2000 + east);
    out << line;
  };
  out << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
         "<Units><Metric linearUnit=\"meter\"/></Units>\n<Surfaces><Surface name=\"Ground\"><SourceData><Boundaries>"
      << "<Boundary bndType=\"outer\" edgeTrim=\"" << (trim ? "true" : "false") << "\"><PntList2D>";
  const double step = (kSide + 1.0) / (2 * kTeeth);
  for (int k = 0; k < kTeeth; ++k) {
    const double west = -1 + 2 * k * step;
    place(west, -0.5), place(west, kSide - 0.5), place(west + step, kSide - 0.5), place(west + step, -0.5);
  }
  place(kSide, -2), place(-1, -2);
  out << "</PntList2D></Boundary></Boundaries></SourceData><Definition surfType=\"TIN\"><Pnts>\n";
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      std::snprintf(line, sizeof line, "<P id=\"%d\">%d %d %.3f</P>\n", r * kSide + c + 1, 1000 + r, 2000 + c,
                    100 + 0.01 * ((r * 7919 + c * 104729) % 1000));
      out << line;
    }
  out << "</Pnts><Faces>\n";
  for (int r = 0; r + 1 < kSide; ++r)
    for (int c = 0; c + 1 < kSide; ++c) {
      const int a = r * kSide + c + 1, b = a + 1, d = a + kSide, e = d + 1;
      std::snprintf(line, sizeof line, "<F>%d %d %d</F>\n<F>%d %d %d</F>\n", a, b, e, a, e, d);
      out << line;
    }
  out << "</Faces></Definition></Surface></Surfaces></LandXML>\n";
  return path;
}

} // namespace

int main(int argc, char **argv) {
  // The fresh process of a peak measurement: one conversion of a design into a folder.
  if (bench::IsPeakChild(argc, argv))
    return bench::RunPeakChild(argc, argv, [](char **args, int n) {
      bench::ConversionHostSetUp();
      return n == 2 && Convert(args[0], args[1]);
    });
  bench::FixAllocatorThresholds();
  bench::ConversionHostSetUp();
  std::vector<std::string> designs;
  for (int side : kSides) designs.push_back(WriteDesign(side));
  const std::string output = Folder() + "/out/";

  bench::RatioTable table("LandXML surface: conversion / libxml2's bare streaming parse "
                          "(goal <= 3 at 1,000,000 points, not growing from 10,000):");
  bool failed = false;
  bench::ForEachThreadCount([&](int column) {
    for (size_t k = 0; k < designs.size(); ++k) {
      const std::string &design = designs[k];
      const bench::Rounds rounds{.runs = kSides[k] >= 1000 ? 3 : kSides[k] >= 300 ? 7 : 15, .calls = 1};
      table.Add(PointsRow(kSides[k]), column,
                bench::ConversionAgainstParse(
                    rounds, output, [&] { failed = !Convert(design, output) || failed; },
                    [&] { failed = !BareParse(design) || failed; }));
    }
  });
  table.Print();

  const std::string first = PointsRow(kSides[0]), last = PointsRow(kSides[std::size(kSides) - 1]);
  std::printf("  %-28s", "growth from 10,000 to 1M");
  for (int c = 0; c < bench::kThreadColumns; ++c) {
    const double low = table.At(first, c).Ratio(), high = table.At(last, c).Ratio();
    std::printf("  %-32s", low > 0 ? (std::to_string(high / low).substr(0, 4) + "x the ratio").c_str() : "-");
  }
  std::printf("\n");

  // The edge-trim boundary: the conversion of the trimmed design against the same design untrimmed.
  bench::RatioTable trims("LandXML surface trimmed by a comb of 80,000 points (44,402 faces): conversion / the "
                          "same design untrimmed (before, every face looked at every side spanning its northing: "
                          "the comb 4.7 s, turned 0.06 s, untrimmed 0.07 s, through mc-convert):");
  const std::pair<Teeth, const char *> combs[] = {{Teeth::North, "the comb (teeth north)"},
                                                  {Teeth::East, "the comb turned (teeth east)"},
                                                  {Teeth::Slanted, "the comb slanted at 45 degrees"}};
  for (const auto &[teeth, row] : combs) {
    const std::string trimmed = WriteCombDesign(teeth, true), untrimmed = WriteCombDesign(teeth, false);
    bench::ForEachThreadCount([&](int column) {
      trims.Add(row, column,
                bench::Alternate(
                    bench::Rounds{.runs = 5, .calls = 1}, [&] { failed = !Convert(trimmed, output) || failed; },
                    [&] { failed = !Convert(untrimmed, output) || failed; },
                    [&] {
                      std::filesystem::remove_all(output);
                      std::filesystem::create_directories(output);
                      bench::ReturnMemory();
                    }));
    });
  }
  trims.Print();

  // Plan features, a layer a line.
  bench::RatioTable plan("LandXML plan features, a layer a line: conversion / libxml2's bare streaming parse "
                         "(before, each layer was looked up by a search from the front: 20,000 lines without a name "
                         "3.1 s, named 2.6 s, through mc-convert):");
  const auto planRow = [](int lines, bool named) {
    return bench::Grouped(lines, named ? "named lines" : "lines without a name");
  };
  for (const bool named : {false, true})
    for (const int lines : kPlanLines) {
      const std::string design = WritePlanDesign(lines, named);
      bench::ForEachThreadCount([&](int column) {
        plan.Add(planRow(lines, named), column,
                 bench::ConversionAgainstParse(
                     bench::Rounds{.runs = lines >= 60000 ? 3 : 7, .calls = 1}, output,
                     [&] { failed = !Convert(design, output, ".lix") || failed; },
                     [&] { failed = !BareParse(design) || failed; }));
      });
    }
  plan.Print();
  for (const bool named : {false, true}) {
    std::printf("  %-28s", (std::string("growth from 10,000 to 60,000") + (named ? ", named" : "")).c_str());
    for (int c = 0; c < bench::kThreadColumns; ++c) {
      const double low = plan.At(planRow(kPlanLines[0], named), c).Ratio(),
                   high = plan.At(planRow(kPlanLines[std::size(kPlanLines) - 1], named), c).Ratio();
      std::printf("  %-32s", low > 0 ? (std::to_string(high / low).substr(0, 4) + "x the ratio").c_str() : "-");
    }
    std::printf("\n");
  }

  // A row for each size of a design, its conversion (its file of `extension` read back) against
  // the bare parse.
  const auto designRows = [&](bench::RatioTable &table, const auto &sizes, const char *unit, const auto &write,
                              const char *extension, const auto &runs) {
    for (const int size : sizes) {
      const std::string design = write(size);
      bench::ForEachThreadCount([&](int column) {
        table.Add(bench::Grouped(size, unit), column,
                  bench::ConversionAgainstParse(
                      bench::Rounds{.runs = runs(size), .calls = 1}, output,
                      [&] { failed = !Convert(design, output, extension) || failed; },
                      [&] { failed = !BareParse(design) || failed; }));
      });
    }
    table.Print();
  };

  // A profile given in pieces, joined into one.
  bench::RatioTable profiles("LandXML profile given in pieces that meet, joined into one: conversion / libxml2's bare "
                             "streaming parse (before, every piece copied the stretches before it: 20,000 pieces 3.3 s, "
                             "50,000 18.3 s):");
  designRows(profiles, kProfilePieces, "pieces", WriteProfilePiecesDesign, ".rwx", [](int) { return 5; });

  // An alignment of curves that each run past the next Start.
  bench::RatioTable overruns("LandXML alignment of curves that each run past the next Start, ended there: conversion / "
                             "libxml2's bare streaming parse:");
  designRows(overruns, kOverrunCurves, "curves", WriteOverrunDesign, ".rwx",
             [](int curves) { return curves >= 10000 ? 5 : 11; });

  // An alignment of clothoids that each run past their End.
  bench::RatioTable clothoids("LandXML alignment of clothoids that each run 2 cm past their End, laid to it: "
                              "conversion / libxml2's bare streaming parse (before, each of some fifty-five lengths "
                              "tried built a whole spiral with its self-check: 10,000 clothoids 1.46 s, 114 times the "
                              "parse):");
  designRows(clothoids, kOverrunClothoids, "clothoids", WriteOverrunClothoidDesign, ".rwx",
             [](int count) { return count >= 10000 ? 5 : 11; });

  std::printf("\nPeak memory of one conversion in a fresh process / size of the .tix written (goal <= 2.5):\n"
              "  %-28s  %-32s  %-32s\n",
              "", "1 thread", ("all threads (" + std::to_string(platform::WorkerThreads()) + ")").c_str());
  for (size_t k = 0; k < designs.size(); ++k) {
    std::printf("  %-28s", PointsRow(kSides[k]).c_str());
    for (int column = 0; column < bench::kThreadColumns; ++column) {
      const Peak p = MeasurePeak(designs[k], column);
      char cell[64] = "-";
      if (p.peakBytes > 0 && p.tixBytes > 0)
        std::snprintf(cell, sizeof cell, "%6.2f  (%.1f MB / %.1f MB)", p.peakBytes / p.tixBytes, p.peakBytes / 1e6,
                      p.tixBytes / 1e6);
      else
        failed = true;
      std::printf("  %-32s", cell);
    }
    std::printf("\n");
  }
  if (failed) std::printf("\nA conversion or a parse failed: the figures above do not hold.\n");
  std::filesystem::remove_all(Folder());
  return failed ? 1 : 0;
}
