// Fuzz target of the LandXML parser plug-in: the bytes are read as a design into a data
// object that asks for every kind of content. Any input must end in a result, never a crash.
// Each surface read becomes a TIN as the design conversion makes it, from its positions and
// triangles by index, which must be the TIN built from the surface's corner list (what the
// conversion built before) to the bit.
//
// Link with the import/export library (libimexcore.so), the plug-in's reader sources
// (plugins/landxml/LandXMLReader.cpp, LandXMLUnits.cpp), the platform layer and libxml2.
#include <cstddef>
#include <cstdint>

#include "LandXMLReader.h"
#include "designimport/DesignSurfaceMesh.h"
#include "fuzz/FuzzSupport.h"
#include "imex/CIEData.h"
#include "imex/CIEDataset.h"
#include "tests/designimport/CornerListTin.h"
#include "tests/surfaces/SameMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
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
    }
  }
  return 0;
}
