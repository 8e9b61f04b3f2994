// The inbound parser plug-in for LandXML designs: its importer and the factory the loader
// finds by the name "MakeImporter".
#include <vector>

#include "LandXMLReader.h"
#include "imex/IEDrivers.h"

namespace {

class CLandXMLImporter : public IImporter {
public:
  using IImporter::IImporter;

  EIEResult Import(const CVrxStringT &) override {
    if (!m_data) return eIENoResult;
    CLandXMLReader reader(*m_data, m_path);
    return reader.ReadFile(m_path);
  }

  std::vector<CVrxStringT> ListCrossSectionLayers() override {
    // A read of the cross sections alone, into a data object of its own.
    TIESettings settings;
    settings.AddDataType(eIEDataCrossSectionSets);
    CIEData scratch(settings);
    CLandXMLReader reader(scratch, m_path);
    if (reader.ReadFile(m_path) < 0) return {};
    return reader.CrossSectionLayers();
  }
};

} // namespace

extern "C" __attribute__((visibility("default"))) IImporter *MakeImporter(CIEData *data, const CVrxStringT &path,
                                                                          EImportType type) {
  (void)type; // every inbound design format number is read as LandXML
  return new CLandXMLImporter(data, path, type);
}
