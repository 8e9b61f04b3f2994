// Fuzz target of the plane file (.flx). An input is either refused with error 2 (4 when
// memory ran out) or read as a plane that writes, whose file reads back, and whose second
// write gives the same bytes. A plane read is also turned into a TIN over its perimeter (the
// way the surface holder builds the cut/fill TIN of a bounded plane), which must either fail
// or give a TIN with sound indices: the perimeter's positions come from the file.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "anysurface/CGeoSurface.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/CGeoPolyLine.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"

using mcfuzz::Check;

namespace {

void Seed(const std::string &folder, const std::string &name, CGeoPlane &plane) {
  if (!plane.Write(mcfuzz::ScratchPath("seed.flx").c_str(), nullptr)) mcfuzz::Fail("seed not written");
  mcfuzz::SeedFromFile(folder, name, "seed.flx");
}

void WriteSeeds(const std::string &folder) {
  CGeoPlane flat;
  flat.SetFlatPlane(geo_nee{1000, 2000, 50});
  flat.SetName(CString(u"Flat"));
  Seed(folder, "flat-unbounded", flat);

  CGeoPlane sloping;
  sloping.SetSlopingPlane(geo_nee{0, 0, 20}, 0.3, 0.02, -0.01);
  const geo_nee v[5] = {{0, 0, 0}, {0, 30, 0}, {20, 30, 0}, {20, 0, 0}, {0, 0, 0}};
  sloping.SetPerimeter(CGeoPolyLine(v, 5, true));
  sloping.SetGridInterval(5, 2.5);
  sloping.SetDescription(CString(u"Sloping, bounded"));
  Seed(folder, "sloping-bounded", sloping);

  // A perimeter of 60 vertices around a circle.
  CGeoPlane round;
  round.SetFlatPlane(geo_nee{0, 0, 7});
  std::vector<geo_nee> ring;
  for (int i = 0; i < 60; ++i) ring.push_back(geo_nee{100 * std::sin(i * 0.1047), 100 * std::cos(i * 0.1047), 7});
  round.SetPerimeter(CGeoPolyLine(ring, true));
  Seed(folder, "round", round);

  CGeoPlane none;
  Seed(folder, "no-plane", none);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mcfuzz::PutFile("in.flx", data, size);
  CGeoPlane plane;
  geoplane_Error error = geoplane_NoError;
  if (!plane.Read(mcfuzz::ScratchPath("in.flx").c_str(), &error)) {
    Check(error == geoplane_BadFile || error == geoplane_OutOfMemory, "error of a refused file");
    return 0;
  }
  Check(plane.Write(mcfuzz::ScratchPath("out1.flx").c_str(), &error) == 1, "a plane read does not write");
  CGeoPlane back;
  Check(back.Read(mcfuzz::ScratchPath("out1.flx").c_str(), &error) == 1, "a plane written does not read back");
  Check(back.Perimeter().GetSize() == plane.Perimeter().GetSize(), "a plane written reads back otherwise");
  Check(back.Write(mcfuzz::ScratchPath("out2.flx").c_str(), &error) == 1, "a plane read back does not write");
  Check(mcfuzz::GetFile("out1.flx") == mcfuzz::GetFile("out2.flx"), "writing a plane read back gives other bytes");

  CGeoTIN tin;
  if (CGeoSurface::ConvertPlaneToTin(back, tin)) Check(tin.IndicesValid(), "the plane's TIN has unsound indices");
  return 0;
}
