// Fuzz target of the surface holder's read (CGeoSurface::Read): the file is probed by each
// kind's reader in turn (TIN, plane, road, cut/fill TIN, grid) and read by the one that takes
// it. An input is either refused, leaving the holder empty, or read as a surface that the
// holder can measure and evaluate (extents, usefulness, a starting position, elevations at
// the middle and the corner of its extents), that writes in its own format, and whose file
// reads back as the same kind.
#include <cstdint>
#include <string>

#include "anysurface/CGeoCutFillTIN.h"
#include "anysurface/CGeoSurface.h"
#include "anysurface/CGeoSurfaceIterator.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "platform/TextCodec.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"

using mcfuzz::Check;

namespace {

void Seed(const std::string &folder, const std::string &name, CGeoSurface &holder) {
  const std::string file = "seed." + platform::Utf16ToUtf8(holder.FileExtension());
  if (!holder.Write(mcfuzz::ScratchPath(file).c_str(), nullptr)) mcfuzz::Fail("seed not written");
  mcfuzz::SeedFromFile(folder, name, file);
}

CGeoTIN *Triangle(double z) {
  auto *tin = new CGeoTIN;
  const geo_nee corners[4] = {{0, 0, z}, {0, 10, z + 1}, {10, 10, z + 2}, {10, 0, z}};
  tin->AddPoints(4, corners, nullptr, geotin_PointInUse);
  tin->Triangulate(0x42, 0, 0, nullptr);
  return tin;
}

void WriteSeeds(const std::string &folder) {
  CGeoSurface tin(Triangle(5), geosurf_TIN);
  Seed(folder, "tin", tin);

  auto *plane = new CGeoPlane;
  plane->SetSlopingPlane(geo_nee{0, 0, 20}, 0.3, 0.02, -0.01);
  const geo_nee v[4] = {{0, 0, 0}, {0, 30, 0}, {20, 30, 0}, {20, 0, 0}};
  plane->SetPerimeter(CGeoPolyLine(v, 4, true));
  CGeoSurface planeHolder(plane, geosurf_Plane);
  Seed(folder, "plane", planeHolder);

  CGeoSurface design(Triangle(5), geosurf_TIN), ground(Triangle(6), geosurf_TIN);
  auto *cutFill = new CGeoCutFillTIN;
  if (!cutFill->SetSurfaces(&design, &ground, nullptr, 0)) mcfuzz::Fail("seed not built");
  CGeoSurface cutFillHolder(cutFill, geosurf_CutFillTIN);
  Seed(folder, "cutfill", cutFillHolder);

  auto *grid = new CGeoZGrid;
  if (!grid->SetGrid(0.0, 0.0, 0.0, 1.0, 6, 6)) mcfuzz::Fail("seed grid");
  for (int k = 0; k < 20; ++k) {
    const float z = 10.0f + 0.5f * float(k % 5);
    grid->SetValue(k / 6, k % 6, &z, nullptr, nullptr, nullptr, nullptr);
  }
  CGeoSurface gridHolder(grid, geosurf_ZGrid);
  Seed(folder, "zgrid", gridHolder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mcfuzz::PutFile("in.srf", data, size);
  CGeoSurface holder;
  geosurf_Error error = geosurf_NoError;
  if (!holder.Read(mcfuzz::ScratchPath("in.srf").c_str(), &error)) {
    Check(error == geosurf_BadFile || error == geosurf_NoMemory, "error of a refused file");
    Check(holder.Child() == nullptr, "a refused file leaves a surface");
    return 0;
  }
  Check(holder.Child() != nullptr && holder.Type() != geosurf_None, "a file read leaves no surface");
  holder.IsAUsefulSurface();
  const double minN = holder.MinNorthing(), maxN = holder.MaxNorthing(), minE = holder.MinEasting(),
               maxE = holder.MaxEasting();
  holder.MinElevation();
  holder.MaxElevation();
  CGeoSurfaceIterator iterator;
  iterator.Set(&holder);
  CGeoPoint start;
  holder.DefaultPositionOnSurface(start, &iterator);
  for (CGeoPoint at : {CGeoPoint((minN + maxN) / 2, (minE + maxE) / 2, 0.0), CGeoPoint(minN, minE, 0.0)})
    iterator.Elevation(at);

  const std::string out = "out." + platform::Utf16ToUtf8(holder.FileExtension());
  Check(holder.Write(mcfuzz::ScratchPath(out).c_str(), &error) == 1, "a surface read does not write");
  CGeoSurface back;
  Check(back.Read(mcfuzz::ScratchPath(out).c_str(), &error) == 1, "a surface written does not read back");
  Check(back.Type() == holder.Type(), "a surface written reads back as another kind");
  return 0;
}
