// Fuzz target of the LandXML parser plug-in and the design conversion: the bytes are read as a
// design into a data object that asks for every kind of content. Any input must end in a
// result, never a crash. Each surface read becomes a TIN as the design conversion makes it, from
// its positions and triangles by index, which must be the TIN built from the surface's corner
// list (what the conversion built before) to the bit, which holds no face twice, and which must
// write a file that reads back to the same mesh. Then the design is converted as the main entry converts it (the
// plug-in's reader run here instead of loaded) into the scratch folder, and every file the
// conversion says it wrote must read back with the library's readers.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "LandXMLReader.h"
#include "datafiles/CLIXFile.h"
#include "datafiles/CPointFile.h"
#include "designimport/CIEImport.h"
#include "designimport/CSOProvider.h"
#include "designimport/CXMLtoQX7R.h"
#include "designimport/DesignSurfaceMesh.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TinFileCheck.h"
#include "imex/CIEData.h"
#include "imex/CIEDataset.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "tests/designimport/CornerListTin.h"
#include "tests/surfaces/SameMesh.h"

namespace {

// The design path the conversion is given: the files take its name.
constexpr char16_t kDesign[] = u"design.xml";

// Whether a triangle of the TIN lies on the same three points as an earlier one (a face given
// again is kept once).
bool AnyTriangleRepeats(const CGeoTIN &tin) {
  std::set<std::array<uint32_t, 3>> seen;
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const uint32_t *v = tin.NthTriangle(t)->vertex;
    if (v[0] == geo_no_index) continue;
    std::array<uint32_t, 3> key{v[0], v[1], v[2]};
    std::sort(key.begin(), key.end());
    if (!seen.insert(key).second) return true;
  }
  return false;
}

// The TINs of the surfaces, by index and by corner list, and the one by index through its file.
void CheckSurfaces(const uint8_t *data, size_t size) {
  TIESettings settings;
  for (int t : {eIEDataLines, eIEDataPoints, eIEDataSurfaces, eIEDataHorizontalAlignments, eIEDataVerticalAlignments,
                eIEDataCrossSectionSets})
    settings.AddDataType(t);
  CIEData design(settings);
  CLandXMLReader reader(design, u"fuzz");
  reader.ReadMemory(reinterpret_cast<const char *>(data), size);
  for (int d = 0; d < design.GetNumberOfDatasets(); ++d) {
    const CIEDataset *dataset = design.GetDatasetAt(d);
    for (int s = 0; s < dataset->GetNumberOfSurfaces(); ++s) {
      const CIESurface &surface = *dataset->GetSurfaceAt(s);
      CGeoTIN byIndex, byCorners;
      geotin_Error indexError = geotin_ErrorNone, cornerError = geotin_ErrorNone;
      const int made = byIndex.CreateIndexedTriangles(DesignSurfaceMesh(surface), &indexError);
      mcfuzz::Check(made == CornerListTin(surface, byCorners, &cornerError) && indexError == cornerError,
                    "the TIN by index and by corner list have other outcomes");
      mcfuzz::Check(SameMesh(byIndex, byCorners), "the TIN by index is not the TIN by corner list");
      mcfuzz::Check(!AnyTriangleRepeats(byIndex), "a face given again is kept twice");
      if (!made) continue;
      // (Unless a point in use lies where the file's reader refuses it: such a TIN is not written.)
      const int written = byIndex.Write(mcfuzz::ScratchPath("surface.tix").c_str(), nullptr, nullptr, nullptr);
      mcfuzz::Check(written == (mcfuzz::PointsInUseInRange(byIndex) ? 1 : 0), "a TIN built does not write");
      if (!written) continue;
      CGeoTIN back;
      mcfuzz::Check(back.Read(mcfuzz::ScratchPath("surface.tix").c_str(), nullptr, nullptr, nullptr) == 1,
                    "the file of a TIN built does not read back");
      mcfuzz::Check(SameMesh(back, byIndex), "the file of a TIN built reads back to another mesh");
    }
  }
}

// Whether the file the conversion wrote reads back with the reader of its kind.
bool ReadsBack(const CString &path) {
  const std::string name = path.ToUtf8();
  const auto is = [&](const char *suffix) { return name.ends_with(suffix); };
  if (is(".tix")) {
    CGeoTIN tin;
    return tin.Read(path, nullptr, nullptr, nullptr) == 1;
  }
  if (is(".pjx")) {
    CPJXFile project;
    pjxfile_Error error = pjxfile_NoError;
    return project.Read(path, &error, nullptr) == 1;
  }
  if (is(".lix")) {
    CLIXFile lines;
    lixfile_Error error = lixfile_NoError;
    return lines.Read(path, &error) == 1;
  }
  if (is(".pnx")) {
    CPointFile points;
    pnxfile_Error error = pnxfile_NoError;
    return points.Read(path, &error) == 1;
  }
  if (is(".rwx")) {
    CGeoRoad road;
    georoad_Error error = georoad_NoError;
    return road.Read(path, &error) == 1;
  }
  mcfuzz::Fail("the conversion wrote a file of an unknown kind");
}

// The design converted into the scratch folder, every file written read back, then removed.
void CheckConversion(const uint8_t *data, size_t size) {
  TIECommonDefinitions settings;
  settings.m_designPath = CVrxStringT(kDesign);
  settings.m_importType = eImportDesignXML;
  settings.m_formatCode = CIEImport::FormatCode(eImportDesignXML);
  CIEImport::SelectDataTypes(CXMLtoQX7R::SelectionFor(kDesign), settings.m_settings);
  TIEJobOptions job; // an import job
  CPJXFile project;
  CSOProvider provider(&project, &job, &settings, nullptr, nullptr);
  auto design = std::make_unique<CIEData>(settings.m_settings);
  provider.SetJobUnits(design.get(), settings.m_distUnitsCode);
  CLandXMLReader reader(*design, settings.m_designPath);
  const EIEResult result = reader.ReadMemory(reinterpret_cast<const char *>(data), size);
  provider.AdoptImport(std::move(design), result);
  provider.FinishImport();

  CXMLtoQX7R entry;
  const std::u16string folder = mcfuzz::ScratchPath("");
  entry.WriteOutFiles(project, kDesign, folder.c_str(), nullptr);
  for (const CString &path : entry.WrittenFiles()) {
    mcfuzz::Check(ReadsBack(path), "a file the conversion wrote does not read back");
    std::remove(path.ToUtf8().c_str());
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CheckSurfaces(data, size);
  CheckConversion(data, size);
  return 0;
}
