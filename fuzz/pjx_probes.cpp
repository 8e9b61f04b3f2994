// Fuzz target of the project file's probes (the name, layer, surface and control probes that
// look into a .pjx file without loading it). Every probe either refuses the input or answers;
// they agree on whether it is a project file at all, and an answer never holds more entries
// than the header counts.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "project/CPJXFile.h"
#include "project/PJXFileFormat.h"
#include "project/PJXFileProbes.h"
#include "tests/project/PjxTestProject.h"

using mcfuzz::Check;

namespace {

void Seed(const std::string &folder, const std::string &name, CPJXFile &project) {
  if (!project.Write(mcfuzz::ScratchPath("seed.pjx").c_str(), nullptr)) mcfuzz::Fail("seed not written");
  mcfuzz::SeedFromFile(folder, name, "seed.pjx");
}

void WriteSeeds(const std::string &folder) {
  CPJXFile empty;
  Seed(folder, "empty", empty);

  CPJXFile full;
  pjxtest::BuildFullProject(full);
  Seed(folder, "full", full);

  // Two point blocks and a layer record of an older, shorter size in a 2.13 file.
  CPJXFile points;
  const uint16_t layer = points.CreateNewLayer(u"L", 1, nullptr, nullptr);
  for (int i = 0; i < 1030; ++i) points.AddNEZ(geo_nee{1000.0 + i, 2000.0, 1.0}, layer, 1, 1, 0);
  Seed(folder, "points", points);

  blockfile::Writer out(pjxdef_HeaderLayout());
  if (!out.Create(mcfuzz::ScratchPath("old.pjx").c_str())) mcfuzz::Fail("old seed not created");
  pjxdef_FileHeader h;
  h.minor = 13;
  h.count[pjxdef_TypeLayer] = 1;
  out.GetHeader().major = 2;
  out.GetHeader().minor = 13;
  platform::ByteWriter image;
  h.Encode(image);
  out.GetHeader().SetFields(0, image);
  out.WriteHeader();
  blockfile::SectionSpec spec = pjxdef_Section(pjxdef_TypeLayer);
  spec.itemSize = 194;
  blockfile::ChainWriter chain(out, pjxdef_BlockLayout, spec);
  pjxdef_Layer old;
  old.name = u"Old";
  old.rgb = 5;
  platform::ByteWriter rec;
  old.Encode(rec);
  chain.Add(rec.Data(), spec.itemSize);
  chain.Finish();
  if (!out.Commit()) mcfuzz::Fail("old seed not written");
  mcfuzz::SeedFromFile(folder, "old-2.13", "old.pjx");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mcfuzz::PutFile("in.pjx", data, size);
  const std::u16string path = mcfuzz::ScratchPath("in.pjx");

  pjxdef_FileHeader header;
  bool isProject = false;
  {
    blockfile::Reader in;
    isProject = in.Open(path.c_str()) && pjxfile_ReadHeader(in, header) == 1;
  }
  WCHAR name[33];
  Check(pjxfile_GetInternalName(path.c_str(), name) == (isProject ? 1 : 0), "the name probe and the header disagree");

  std::vector<pjxfile_LayerInfo> layers;
  const int layersOk = pjxfile_GetLayerInfo(path.c_str(), layers);
  Check(isProject || !layersOk, "the layer probe took a file that is no project file");
  Check(layers.size() <= header.count[pjxdef_TypeLayer], "more layers than the header counts");

  std::vector<pjxfile_SurfaceInfo> surfaces;
  const int surfacesOk = pjxfile_GetSurfaceInfo(path.c_str(), surfaces);
  Check(isProject || !surfacesOk, "the surface probe took a file that is no project file");
  const uint64_t counted = uint64_t(header.count[pjxdef_TypeTIN]) + header.count[pjxdef_TypePlane] +
                           header.count[pjxdef_TypeAlignment] + header.count[pjxdef_TypeGrid];
  Check(surfaces.size() <= counted, "more surfaces than the header counts");

  CString projection, projection2, geoid;
  CGeoTransformation calibration;
  std::vector<COvaroTransmitterParams> stations;
  const int controlOk = pjxfile_GetControlInfo(path.c_str(), projection, projection2, geoid, &calibration, &stations);
  Check(isProject || !controlOk, "the control probe took a file that is no project file");
  Check(stations.size() <= header.count[pjxdef_TypeStation], "more stations than the header counts");
  return 0;
}
