// Fuzz target of the drill-pattern file (.dhx). An input is either refused or read as a
// pattern that writes, whose file reads back with the same holes, and whose second write
// gives the same bytes.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "surfaces/CDrillPattern.h"

using mcfuzz::Check;

namespace {

// Goes through the scratch file seed.dhx, which each call overwrites, so the copy into the seed
// folder has to be made before the next seed is written.
void Seed(const std::string &folder, const std::string &name, CDrillPattern &pattern) {
  if (!pattern.Write(mcfuzz::ScratchPath("seed.dhx").c_str())) mcfuzz::Fail("seed not written");
  mcfuzz::SeedFromFile(folder, name, "seed.dhx");
}

void WriteSeeds(const std::string &folder) {
  CDrillPattern pattern;
  pattern.SetName(CString(u"Bench 3"));
  pattern.SetDescription(CString(u"North face \u00E4"));
  pattern.Origin() = CGeoPoint(1000, 2000, 300);
  pattern.RowCount() = 2;
  pattern.ColCount() = 3;
  pattern.HoleBurden() = 3.5;
  pattern.HoleSpacing() = 4.0;
  pattern.RowStartLabel() = CString(u"A");
  pattern.SetPatternType(4);
  // Lays six holes out as two rows of three: i % 3 steps along a row and i / 3 picks the row. For
  // i = 4 the top is (1003, 2004, 299.96) and the toe (1003.5, 2004, 288). Odd holes pass 0.089 as
  // the last argument and even ones geo_null, so the seed holds both a set and a null value.
  for (int i = 0; i < 6; ++i) {
    CGeoPoint top(1000.0 + 3.0 * (i % 3), 2000.0 + 4.0 * (i / 3), 300.0 - 0.01 * i);
    CGeoPoint toe(1000.5 + 3.0 * (i % 3), 2000.0 + 4.0 * (i / 3), 288.0);
    pattern.push_back(CDrillHole(CString(u"H") + CString(std::to_string(i).c_str()), top, toe, i % 2 ? 0.089 : geo_null));
  }
  Seed(folder, "six-holes", pattern);
  // A pattern without holes must still write some bytes, because SeedFromFile fails on an empty
  // file.
  CDrillPattern empty;
  Seed(folder, "empty", empty);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mcfuzz::PutFile("in.dhx", data, size);
  CDrillPattern pattern;
  // A refusal is a valid outcome and ends the run; what it leaves in the pattern is not checked.
  if (!pattern.Read(mcfuzz::ScratchPath("in.dhx").c_str())) return 0;
  Check(pattern.Write(mcfuzz::ScratchPath("out1.dhx").c_str()), "a pattern read does not write");
  CDrillPattern back;
  Check(back.Read(mcfuzz::ScratchPath("out1.dhx").c_str()), "a pattern written does not read back");
  // Compares the number of holes only. A value that changes on the way shows up, if at all, in the
  // byte comparison at the end.
  Check(back.size() == pattern.size(), "a pattern written reads back otherwise");
  Check(back.Write(mcfuzz::ScratchPath("out2.dhx").c_str()), "a pattern read back does not write");
  // Compares the two written files with each other and not with in.dhx, since an accepted input
  // need not be laid out as the writer would lay it out.
  Check(mcfuzz::GetFile("out1.dhx") == mcfuzz::GetFile("out2.dhx"), "writing a pattern read back gives other bytes");
  return 0;
}
