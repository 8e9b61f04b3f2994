// Fuzz target of the point file reader: any input is refused with error 1 (or 3) and leaves the
// object empty, or it gives a point file that our writer writes and the reader reads back with
// the same layers and points.
//   build-fuzz/fuzz/fuzz_pnx_read --write-seeds=fuzz/seeds/pnx_read
// writes the seeds that our writer makes (the older versions' seeds come from the tests).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "datafiles/CPointFile.h"
#include "geometry/CGeoPoint.h"

namespace {

CString Wide(const std::string &path) { return CString::FromUtf8(path); }

void WriteSeeds(const std::string &folder) {
  const std::string path = mcfuzz::ScratchFile("seed.pnx");
  auto save = [&](CPointFile &f, const char *name) {
    pnxfile_Error error = pnxfile_NoError;
    mcfuzz::Check(f.Write(Wide(path), &error) == 1, "cannot write a seed");
    mcfuzz::SeedFromFile(folder, name, "seed.pnx");
  };
  CPointFile f;
  f.SetName(CString(u"Site points"));
  save(f, "empty.pnx");
  f.CreateNewLayer(CString(u"A"), 3, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  CGeoPoint point(100, 200, 5);
  f.AddPoint(42, CString(u"ABCD"), point, 0, 0x00040009, 1000, 0);
  save(f, "one_point.pnx");

  CPointFile every;
  every.CreateNewLayer(CString(u"A"), 3, pnxfile_NoNumber, nullptr, pnxfile_LayerVisible);
  CGeoPoint a(1, 2, 3), b(4, 5, 6);
  every.AddPoint(42, CString(u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ"), a, 0, 0x000F, 1000, 0);
  every.AddPoint(123456, CString(u"ABCDEFGHIJKLMNOPQRSTU"), b, 0, 0x0009, 1000, 0);
  every.AddPoint(123456789, CString(u"ABCDEFGHIJ"), b, 0, 0x0009, 1000, 0);
  save(every, "every_block.pnx");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, &WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string input = mcfuzz::ScratchFile("input.pnx");
  static const std::string output = mcfuzz::ScratchFile("output.pnx");
  mcfuzz::PutFile("input.pnx", data, size);

  CPointFile file;
  pnxfile_Error error = pnxfile_NoError;
  if (!file.Read(Wide(input), &error)) {
    mcfuzz::Check(error == pnxfile_BadFile || error == pnxfile_NoMemory, "a failed read without its error");
    mcfuzz::Check(file.NumberOfLayers() == 0 && file.TotalNumberOfPoints() == 0, "a failed read left data");
    return 0;
  }
  WCHAR name[33];
  mcfuzz::Check(pnxfile_GetInternalName(Wide(input), name) == 1, "the name of a readable file");
  CArray<pnxfile_LayerData, pnxfile_LayerData &> layers;
  pnxfile_GetLayerData(Wide(input), layers);

  // What was read is written and read back with the same layers and points.
  mcfuzz::Check(file.Write(Wide(output), &error) == 1, "cannot write what was read");
  CPointFile back;
  mcfuzz::Check(back.Read(Wide(output), &error) == 1, "our own file does not read back");
  mcfuzz::Check(back.NumberOfLayers() == file.NumberOfLayers(), "layers lost in the round trip");
  for (uint16_t l = 0; l < file.NumberOfLayers(); ++l) {
    mcfuzz::Check(back.NumberOfPoints(l, 1) == file.NumberOfPoints(l, 1), "points lost in the round trip");
    // A position is stored against its layer's origin, which lies within the layer's extents:
    // read back, it may differ by the rounding of the largest coordinate of the layer.
    double largest = 0;
    for (uint32_t p = 0; p < file.NumberOfPoints(l, 1); ++p)
      largest = std::max({largest, std::fabs(file.PointNEZ(l, p).northing), std::fabs(file.PointNEZ(l, p).easting)});
    const auto same = [&](double a, double b, double scale) { return std::fabs(a - b) <= 4e-16 * (scale + std::fabs(a)); };
    for (uint32_t p = 0; p < file.NumberOfPoints(l, 1); ++p) {
      const geo_nee &a = file.PointNEZ(l, p), &b = back.PointNEZ(l, p);
      mcfuzz::Check(same(a.northing, b.northing, largest) && same(a.easting, b.easting, largest) &&
                        same(a.elevation, b.elevation, 0),
                    "a position changed in the round trip");
      mcfuzz::Check(back.PointNumber(l, p) == file.PointNumber(l, p), "a number changed in the round trip");
      // Below the colour byte, which older versions do not give the point.
      mcfuzz::Check((back.PointFlags(l, p) & 0x00FFFFBFu) == (file.PointFlags(l, p) & 0x00FFFFBFu),
                    "flags changed in the round trip");
    }
  }
  return 0;
}
