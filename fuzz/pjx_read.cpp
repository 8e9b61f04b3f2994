// Fuzz target of the project file reader (.pjx). The input is a file's bytes, read as a project
// with a progress display; a failed read must leave an empty project and error 1, and a read
// that succeeds must give sound surfaces and a project the host can use: a second read of the
// same bytes gives the same content, and what was read writes and reads back with every
// position, format and code it had.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "project/CPJXFile.h"
#include "project/IProgressStatus.h"
#include "geometry/CGeoPoint.h"
#include "surfaces/CGeoTIN.h"
#include "tests/project/PjxTestFiles.h"

using mcfuzz::Check;

namespace {

struct Steps : IProgressStatus {
  int steps = 0;
  void SetRange(int, int) override {}
  void SetPos(int) override {}
  void SetStep(int) override {}
  void StepIt() override { ++steps; }
  bool IsCancelled() override { return false; }
};

void WriteSeeds(const std::string &folder) {
  using namespace pjxtest;
  // Every version in small files (the fuzzer's inputs are at most 4 KB): the model's records
  // and a TIN in one, the other kinds of records in files of their own.
  for (uint32_t v : {100u, 102u, 103u, 104u, 105u, 107u, 108u, 112u, 114u, 115u, 117u, 118u, 119u, 201u, 202u,
                     204u, 205u, 206u, 207u, 210u, 211u, 212u, 213u, 214u, 216u, 217u, 218u, 220u, 221u, 222u,
                     224u, 225u, 226u, 227u, 228u, 229u}) {
    const std::string name = std::to_string(v / 100) + "." + (v % 100 < 10 ? "0" : "") + std::to_string(v % 100);
    mcfuzz::WriteSeed(folder, "lines-" + name + ".pjx", Encoder::AsString(RichFile(v / 100, v % 100, kPointsAndLines | kTin).Bytes()));
  }
  const struct {
    const char *name;
    uint32_t parts;
  } kinds[] = {{"plane", kPlane},       {"grid", kGrid},        {"site", kSiteData}, {"connections", kConnections},
               {"region", kRegion},     {"pattern", kPattern},  {"codes", kCodes},   {"alignments", kAlignments}};
  for (const auto &k : kinds)
    for (uint32_t v : {117u, 227u, 229u}) {
      const std::string bytes = Encoder::AsString(RichFile(v / 100, v % 100, kPointsAndLines | k.parts).Bytes());
      if (bytes.size() <= 4096)
        mcfuzz::WriteSeed(folder, std::string(k.name) + "-" + std::to_string(v) + ".pjx", bytes);
    }

  // Points whose flags and records disagree: a coordinate of the HVD form with no form named, a
  // form named without a coordinate, and an extended-code format without codes.
  {
    Encoder e(2, 29);
    e.Add(11, e.New(11).Text(2, u"L").U16(136, 1).F64(138, kLayerE).F64(146, kLayerN));
    e.Add(1, e.New(1).R(0, e.Coord(1.5, -2.5, 7, 3)).U16(12, 0).U32(14, 0x8).U64(18, kRichFileTime));
    e.Add(1, e.New(1).R(0, Ref{}).U16(12, 0).U32(14, 0x9).U64(18, kRichFileTime));
    const Ref format = e.Add(31, e.New(31).R(0, e.String(u"kerb")));
    const Ref attribute =
        e.Add(5, e.New(5).R(0, e.String(u"K1")).R(6, Ref{}).U16(12, 1).U16(14, format.block).U16(16, format.index));
    e.Add(1, e.New(1).R(0, e.Coord(3, 4, 5)).R(6, attribute).U16(12, 0).U32(14, 0x609).U64(18, kRichFileTime));
    mcfuzz::WriteSeed(folder, "forms-and-format.pjx", Encoder::AsString(e.Bytes()));
  }

  // Files of the library's writer: an empty project, and a small one with points, line-work and
  // a TIN.
  const std::string scratch = "seed.pjx";
  const std::u16string path = mcfuzz::ScratchPath(scratch);
  pjxfile_Error e = pjxfile_NoError;
  CPJXFile empty;
  empty.SetName(u"Empty");
  Check(empty.Write(path.c_str(), &e) == 1, "the empty project does not write");
  mcfuzz::SeedFromFile(folder, "written-empty.pjx", scratch);
  CPJXFile small;
  const uint16_t l = small.CreateNewLayer(u"Survey", 3, u"P1", nullptr);
  for (int i = 0; i < 3; ++i) {
    CGeoPoint at(2000.0 + i, 1000.0 + 2 * i, 10.0);
    small.AddPoint(nullptr, i ? u"Kerb" : nullptr, at, l, pjxfile_PtGrid | pjxfile_PtAttributes, 1, 0, nullptr,
                   nullptr);
  }
  const uint16_t k = small.CreateNewPLine(l, 1, 0, 0);
  small.AddPLineVertex(l, k, geo_nee{2000, 1000, 1}, 0.5);
  small.AddPLineVertex(l, k, geo_nee{2010, 1000, 1}, 0);
  small.AddLabel(u"Gate", l, geo_nee{2005, 1005, 0}, 1.5, 0, 0, 0);
  auto *tin = new CGeoTIN;
  const double xyz[] = {1000, 2000, 10, 1010, 2000, 11, 1010, 2010, 12, 1000, 2010, 13};
  const int corners[] = {0, 1, 2, 0, 2, 3};
  tin->SetTINData(xyz, 4, corners, 2, nullptr, 0, nullptr, nullptr, nullptr);
  small.AddTin(tin, l, 0x100, 1, 7, nullptr);
  Check(small.Write(path.c_str(), &e) == 1, "the small project does not write");
  if (mcfuzz::GetFile(scratch).size() <= 4096) mcfuzz::SeedFromFile(folder, "written-small.pjx", scratch);
}

// What the reader made, in figures a second read must repeat.
std::string Summary(CPJXFile &p) {
  std::string s;
  const auto add = [&](uint64_t v) { s += std::to_string(v) + ","; };
  add(p.NumberOfLayers());
  for (uint16_t l = 0; l < p.NumberOfLayers(); ++l) {
    add(p.NumberOfPoints(l, 1));
    add(p.NumberOfPLines(l, 1));
    add(p.NumberOfLabels(l));
  }
  add(p.Surfaces().size());
  add(p.NumberOfPatterns());
  add(p.NumberOfRegions());
  add(p.NumberOfQuickCodes());
  add(p.NumberOfStringTables());
  add(p.OvaroStationData().size());
  add(p.Transformation().NumberOfPoints());
  add(p.NumberOfProfiles());
  return s;
}

// Whether `saved` (what `read` wrote, read back) has every position and every point's format and
// codes of `read`. A save gives each layer an origin and stores a position's difference from
// it: (x - o) + o comes back within a few units in the last place of the layer's largest
// coordinate. A point without a coordinate (its flags name no form) stays without one.
bool SamePositionsAndFormats(CPJXFile &read, CPJXFile &saved) {
  if (saved.NumberOfLayers() != read.NumberOfLayers() || saved.NumberOfRegions() != read.NumberOfRegions()) return false;
  constexpr uint32_t kForms = pjxfile_PtGrid | pjxfile_PtHVD | pjxfile_PtWGS84;
  // (A region's vertices widen its layer's extents, from which a layer without points takes its
  // origin.)
  double regions = 0;
  for (uint16_t r = 0; r < read.NumberOfRegions(); ++r)
    for (const pjxfile_PLVertex &v : read.Region(r)->Vertices)
      regions = std::max({regions, std::fabs(v.position.northing), std::fabs(v.position.easting)});
  for (uint16_t l = 0; l < read.NumberOfLayers(); ++l) {
    const uint32_t points = read.NumberOfPoints(l, 1);
    const uint16_t lines = read.NumberOfPLines(l, 1), labels = read.NumberOfLabels(l);
    if (saved.NumberOfPoints(l, 1) != points || saved.NumberOfLabels(l) != labels) return false;
    double largest = regions;
    const auto widen = [&](const geo_nee &p) { largest = std::max({largest, std::fabs(p.northing), std::fabs(p.easting)}); };
    for (uint32_t i = 0; i < points; ++i) widen(read.PointNEZ(l, i));
    for (uint16_t k = 0; k < lines; ++k)
      for (uint16_t v = 0; v < read.PLineVCount(l, k); ++v) widen(read.PLineNEZ(l, k, v));
    for (uint16_t k = 0; k < labels; ++k) widen(read.LabelNEZ(l, k));
    const double tolerance = 8 * std::numeric_limits<double>::epsilon() * largest;
    const auto same = [&](const geo_nee &a, const geo_nee &b) {
      return std::fabs(a.northing - b.northing) <= tolerance && std::fabs(a.easting - b.easting) <= tolerance &&
             a.elevation == b.elevation;
    };
    for (uint32_t i = 0; i < points; ++i) {
      const geo_nee &a = read.PointNEZ(l, i), &b = saved.PointNEZ(l, i);
      const bool placed = read.PointFlags(l, i) & kForms;
      if (placed != bool(saved.PointFlags(l, i) & kForms)) return false;
      if (placed ? !same(a, b) : std::memcmp(&a, &b, sizeof a) != 0) return false;
      if (std::u16string(read.PointExtendedCodeFormat(l, i)) != saved.PointExtendedCodeFormat(l, i)) return false;
      std::vector<CString> ca, cb;
      read.PointExtendedCodes(l, i, ca);
      saved.PointExtendedCodes(l, i, cb);
      if (ca != cb) return false;
    }
    // Polylines of fewer than two vertices are not stored.
    uint16_t kept = 0;
    for (uint16_t k = 0; k < lines; ++k) {
      const uint16_t n = read.PLineVCount(l, k);
      if (n < 2) continue;
      if (kept >= saved.NumberOfPLines(l, 1) || saved.PLineVCount(l, kept) != n) return false;
      for (uint16_t v = 0; v < n; ++v)
        if (!same(read.PLineNEZ(l, k, v), saved.PLineNEZ(l, kept, v))) return false;
      ++kept;
    }
    if (kept != saved.NumberOfPLines(l, 1)) return false;
    for (uint16_t k = 0; k < labels; ++k)
      if (!same(read.LabelNEZ(l, k), saved.LabelNEZ(l, k))) return false;
  }
  // Regions are stored as they are.
  for (uint16_t r = 0; r < read.NumberOfRegions(); ++r) {
    const auto &a = read.Region(r)->Vertices, &b = saved.Region(r)->Vertices;
    if (a.size() != b.size()) return false;
    for (size_t v = 0; v < a.size(); ++v)
      if (std::memcmp(&a[v].position, &b[v].position, sizeof(geo_nee)) != 0) return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mcfuzz::PutFile("input.pjx", data, size);
  static const std::u16string path = mcfuzz::ScratchPath("input.pjx");

  CPJXFile p;
  Steps steps;
  pjxfile_Error e = pjxfile_NoError;
  if (!p.Read(path.c_str(), &e, &steps)) {
    Check(e == pjxfile_BadFile || e == pjxfile_NoMemory, "a failed read gives another error");
    Check(p.NumberOfLayers() == 0 && p.Surfaces().empty() && p.NumberOfPatterns() == 0,
          "a failed read leaves content");
    return 0;
  }
  Check(steps.steps == 28, "a complete read makes another number of steps");
  for (uint16_t t = 0; t < p.NumberOfTins(); ++t) Check(p.Tin(t)->IndicesValid(), "a TIN read with unsound indices");
  // What the host does with a project it has read: measure, select, look up.
  for (uint16_t l = 0; l < p.NumberOfLayers(); ++l)
    for (uint16_t k = 0; k < p.NumberOfPLines(l, 1); ++k) p.PLineLength(l, k, true);
  p.SelectAllVisible(nullptr);
  p.ClearSelection(pjxfile_AllLayers, pjxfile_CurrentSelection);
  p.RecalcPointSurfaceCuts(nullptr);
  const std::string first = Summary(p);

  CPJXFile again;
  Check(again.Read(path.c_str(), &e, nullptr) == 1, "a second read fails");
  Check(Summary(again) == first, "a second read gives other content");

  // What was read writes (unless it needs more than 30 block types) and reads back.
  static const std::u16string written = mcfuzz::ScratchPath("written.pjx");
  if (again.Write(written.c_str(), &e)) {
    CPJXFile back;
    Check(back.Read(written.c_str(), &e, nullptr) == 1, "a file of our writer does not read");
    Check(back.NumberOfLayers() == again.NumberOfLayers() && back.Surfaces().size() == again.Surfaces().size() &&
              back.NumberOfPatterns() == again.NumberOfPatterns(),
          "layers, surfaces or patterns lost on the way through our writer");
    Check(SamePositionsAndFormats(again, back), "a position, format or code lost on the way through our writer");
  }
  return 0;
}
