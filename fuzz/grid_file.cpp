// Fuzz target of the grid file (.grx), read both as a z-grid (the grid part, then the z-grid's
// colour and type-7 blocks) and as a plain grid that takes its field layout from the file. An
// input is either refused or read as a grid that writes, whose file reads back with the same
// cells, and whose second write gives the same bytes.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "surfaces/CGeoGrid.h"
#include "surfaces/CGeoZGrid.h"

using mcfuzz::Check;

namespace {

// A grid that reads grid files with whatever fields they define.
class FileGrid : public CGeoGrid {
public:
  FileGrid() { SetFileMagic("Varnel GRX"); }
};

// A refused file leaves an empty grid, except when only the z-grid's own blocks failed: the
// z-grid then keeps the cells read.
template <class Grid>
void RoundTrip(const char *kind, bool refusalEmpties) {
  Grid grid;
  if (!grid.Read(mcfuzz::ScratchPath("in.grx").c_str())) {
    Check(!refusalEmpties || (grid.NCols() == 0 && grid.DataCount() == 0), "a refused file leaves cells");
    return;
  }
  const std::string out1 = std::string("out1-") + kind + ".grx", out2 = std::string("out2-") + kind + ".grx";
  Check(grid.Write(mcfuzz::ScratchPath(out1).c_str(), 0), "a grid read does not write");
  Grid back;
  Check(back.Read(mcfuzz::ScratchPath(out1).c_str()), "a grid written does not read back");
  Check(back.NCols() == grid.NCols() && back.NRows() == grid.NRows() && back.DataCount() == grid.DataCount(),
        "a grid written reads back otherwise");
  Check(back.Write(mcfuzz::ScratchPath(out2).c_str(), 0), "a grid read back does not write");
  Check(mcfuzz::GetFile(out1) == mcfuzz::GetFile(out2), "writing a grid read back gives other bytes");
}

void Seed(const std::string &folder, const std::string &name, CGeoGrid &grid) {
  if (!grid.Write(mcfuzz::ScratchPath("seed.grx").c_str(), 0)) mcfuzz::Fail("seed not written");
  mcfuzz::SeedFromFile(folder, name, "seed.grx");
}

void FillZGrid(CGeoZGrid &g, int columns, int rows, int cells) {
  if (!g.SetGrid(1000.0, 2000.0, 0.1, 1.0, columns, rows)) mcfuzz::Fail("seed grid");
  for (int k = 0; k < cells; ++k) {
    const float z = 100.0f + 0.25f * float(k % 7);
    const unsigned flags = unsigned(k), v2 = unsigned(3 * k);
    const float v4 = float(k) / 8;
    if (!g.SetValue(k / rows, k % rows, &z, &flags, &v2, nullptr, &v4)) mcfuzz::Fail("seed cell");
  }
}

void WriteSeeds(const std::string &folder) {
  CGeoZGrid cells;
  FillZGrid(cells, 10, 10, 40);
  cells.SetName(CString(u"Z-grid"));
  cells.SetDescription(CString(u"Forty cells"));
  Seed(folder, "zgrid-40", cells);

  CGeoZGrid type7;
  FillZGrid(type7, 4, 3, 6);
  type7.SetType(7);
  type7.m_type7Settings[0] = 1.0;
  type7.m_type7Settings[3] = -4.0;
  Seed(folder, "zgrid-type7", type7);

  CGeoZGrid empty;
  if (!empty.SetGrid(0.0, 0.0, 0.0, 2.0, 1000, 1000, 1.5, 0.5)) mcfuzz::Fail("seed grid");
  Seed(folder, "zgrid-empty", empty);

  FileGrid one;
  const grxdef_DataType type[1] = {3};
  if (!one.SetGrid(0.0, 0.0, 0.0, 1.0, 40, 40, 1, type)) mcfuzz::Fail("seed grid");
  for (uint32_t k = 0; k < 200; ++k)
    if (!one.SetData(int(k / 40), int(k % 40), &k)) mcfuzz::Fail("seed cell");
  Seed(folder, "one-field", one);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mcfuzz::PutFile("in.grx", data, size);
  RoundTrip<CGeoZGrid>("z", false);
  RoundTrip<FileGrid>("plain", true);
  return 0;
}
