// Reading LandXML designs in the tests: from the fixtures beside the tests, from the shared
// folder of real files, or from text.
#pragma once

#include <memory>
#include <string>

#include "LandXMLReader.h"
#include "imex/CIEData.h"

// Serves as the default settings of both read functions, so a test that wants fewer kinds of
// content passes its own.
inline TIESettings AllContent() {
  TIESettings s;
  for (int t : {eIEDataLines, eIEDataPoints, eIEDataSurfaces, eIEDataHorizontalAlignments, eIEDataVerticalAlignments,
                eIEDataCrossSectionSets})
    s.AddDataType(t);
  return s;
}

// The build must define both folder macros, without a trailing slash being needed, as one is added
// here.
inline std::string FixturePath(const std::string &name) { return std::string(MC_LANDXML_FIXTURES) + "/" + name; }
inline std::string RealFilePath(const std::string &name) { return std::string(MC_LANDXML_DATA) + "/" + name; }

// Outlives the reader: it owns the data object, and the error and layers are fetched from the
// reader before that goes out of scope.
struct ReadOutcome {
  EIEResult result;
  std::unique_ptr<CIEData> data;
  std::string error;
  std::vector<CVrxStringT> layers;
};

inline ReadOutcome ReadDesignFile(const std::string &path, const TIESettings &settings = AllContent()) {
  ReadOutcome o;
  o.data = std::make_unique<CIEData>(settings);
  CLandXMLReader reader(*o.data, CVrxStringT::FromUtf8(path));
  o.result = reader.ReadFile(CVrxStringT::FromUtf8(path));
  o.error = reader.ErrorText();
  o.layers = reader.CrossSectionLayers();
  return o;
}

inline ReadOutcome ReadDesignText(const std::string &text, const TIESettings &settings = AllContent(),
                                  const TIEJobInfo *job = nullptr) {
  ReadOutcome o;
  o.data = std::make_unique<CIEData>(settings);
  // The job info goes in before the reader is built on the data object; null leaves it unset.
  if (job) o.data->SetJobInfo(*job);
  CLandXMLReader reader(*o.data, u"text");
  o.result = reader.ReadMemory(text.data(), text.size());
  o.error = reader.ErrorText();
  o.layers = reader.CrossSectionLayers();
  return o;
}

// A LandXML 1.2 document around the given content.
inline std::string Design(const std::string &content, const std::string &units = "") {
  // Content and units go in unescaped, so both must be well-formed XML: units "<A/>" give
  // "<Units><A/></Units>", and empty units leave the element out altogether.
  return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">" +
         (units.empty() ? std::string() : "<Units>" + units + "</Units>") + content + "</LandXML>";
}
