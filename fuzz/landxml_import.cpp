// Fuzz target of the LandXML parser plug-in: the bytes are read as a design into a data
// object that asks for every kind of content. Any input must end in a result, never a crash.
//
// Link with the import/export library (libimexcore.so), the plug-in's reader sources
// (plugins/landxml/LandXMLReader.cpp, LandXMLUnits.cpp), the platform layer and libxml2.
#include <cstddef>
#include <cstdint>

#include "LandXMLReader.h"
#include "imex/CIEData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TIESettings settings;
  for (int t : {eIEDataLines, eIEDataPoints, eIEDataSurfaces, eIEDataHorizontalAlignments, eIEDataVerticalAlignments,
                eIEDataCrossSectionSets})
    settings.AddDataType(t);
  CIEData design(settings);
  CLandXMLReader reader(design, u"fuzz");
  reader.ReadMemory(reinterpret_cast<const char *>(data), size);
  return 0;
}
