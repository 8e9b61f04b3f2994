// Fuzz target of the cut/fill TIN file (.cux): the TIN file's layout with its own magic, read
// by the cut/fill TIN, which computes its volumes from what it read. See fuzz/TinFileCheck.h
// for what every input must give; the volumes must also come back from the file written.
// Seeds: cut/fill TINs built by the library and written by its writer.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TinFileCheck.h"
#include "surfaces/CGeoPlane.h"

namespace {

int ReadCutFill(CGeoCutFillTIN &tin, const std::u16string &path, geotin_Error *error) {
  return tin.Read(path.c_str(), error);
}

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameVolumes(const CGeoCutFillTIN &a, const CGeoCutFillTIN &b) {
  return SameValue(a.CutVolume(), b.CutVolume()) && SameValue(a.FillVolume(), b.FillVolume()) &&
         SameValue(a.BalancedVolume(), b.BalancedVolume());
}

CGeoTIN *Box(double e0, double n0, double e1, double n1, double z0, double slope) {
  auto *tin = new CGeoTIN;
  const geo_nee p[5] = {{n0, e0, z0}, {n0, e1, z0 + slope * (e1 - e0)}, {n1, e1, z0 + slope * (e1 - e0)},
                        {n1, e0, z0}, {(n0 + n1) / 2, (e0 + e1) / 2, z0 + slope * (e1 - e0) / 2 + 0.3}};
  tin->AddPoints(5, p, nullptr, geotin_PointInUse);
  tin->Triangulate(0x42, 0, 0, nullptr);
  return tin;
}

void Seed(const std::string &folder, const std::string &name, CGeoCutFillTIN &cf) {
  if (!cf.Write(mcfuzz::ScratchPath("seed.cux").c_str(), nullptr, nullptr, nullptr)) mcfuzz::Fail("seed not written");
  mcfuzz::SeedFromFile(folder, name, "seed.cux");
}

void WriteSeeds(const std::string &folder) {
  // Two TINs over overlapping boxes, the design crossing the ground.
  CGeoSurface design(Box(0, 0, 10, 10, 9, 0.2), geosurf_TIN), existing(Box(4, 3, 14, 12, 10, 0), geosurf_TIN);
  CGeoCutFillTIN both;
  if (!both.SetSurfaces(&design, &existing, nullptr, 0)) mcfuzz::Fail("seed not built");
  both.SetName(CString(u"Two TINs"));
  Seed(folder, "two-tins", both);

  // A flat unbounded plane over a TIN.
  auto *plane = new CGeoPlane;
  plane->SetFlatPlane(geo_nee{0, 0, 10.5});
  CGeoSurface flat(plane, geosurf_Plane), ground(Box(0, 0, 6, 4, 10, 0.1), geosurf_TIN);
  CGeoCutFillTIN overPlane;
  if (!overPlane.SetSurfaces(&flat, &ground, nullptr, 0)) mcfuzz::Fail("seed not built");
  overPlane.SetDescription(CString(u"Plane over ground"));
  Seed(folder, "plane-over-tin", overPlane);

  CGeoCutFillTIN empty;
  Seed(folder, "empty", empty);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mcfuzz::CheckTinFile<CGeoCutFillTIN>(data, size, "cux", ReadCutFill, SameVolumes);
  return 0;
}
