// Fuzz target: the site document's records. A mutated document is loaded and every record
// type is extracted (by index, by key, and the flag set named by the document's own elements);
// then each record read is written back with its modify operation, one of each is removed,
// and what is left must write out and load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzChecks.h"
#include "xmldoc/CXMLSiteFile.h"

namespace {

class FuzzSiteFile : public CXMLSiteFile {
public:
  IXMLDOMNodePtr Root() const { return m_pRoot; }
};

// Extracts the record at indexes 0..2 and modifies the first one read with what was read.
template <class R>
void ExtractAndModify(FuzzSiteFile &site, R record) {
  bool any = false;
  R first = record;
  for (int index = 0; index < 3; ++index) {
    R r = record;
    if (site.ExtractRecord(r, index, {}) && !any) {
      first = r;
      any = true;
    }
  }
  site.ModifyRecord(first, 0, {});
}

template <class R>
void ExtractAndModifyWithCreate(FuzzSiteFile &site, R record, bool create) {
  site.ExtractRecord(record, 0, {});
  site.ModifyRecord(record, create, 0, {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  FuzzSiteFile site;
  if (!site.ReadFromString(CString::FromUtf8(bytes))) return 0;

  ExtractAndModify(site, XMLUnits());
  ExtractAndModify(site, XMLImportExportData());
  ExtractAndModify(site, XMLProject());
  ExtractAndModify(site, XMLSiteParameters());
  ExtractAndModifyWithCreate(site, XMLTopoParameters(), true);
  ExtractAndModifyWithCreate(site, XMLHoleParameters(), size % 2 == 0);
  ExtractAndModify(site, XMLSiteMachineClient());
  ExtractAndModify(site, XMLNEE());
  ExtractAndModify(site, XMLColour());
  ExtractAndModify(site, XMLComplexSlopeReference());
  ExtractAndModify(site, XMLBTDeviceInfo());
  ExtractAndModify(site, XMLBaseStationData());

  // Keyed lookups with the names the document holds.
  XMLNEE byIndex;
  if (site.ExtractRecord(byIndex, 1, {})) {
    XMLNEE byName{byIndex.Name};
    site.ExtractRecord(byName, 0, {});
    site.RemoveRecord(byName, 0, {});
  }
  XMLColour colour;
  if (site.ExtractRecord(colour, 0, {})) site.ModifyRecord(colour, 0, {});

  // A flag set named by the root's first child element, asking for that element's children.
  IXMLDOMNodePtr first = site.Root().FirstChild();
  if (first && first.Type() == platform::XmlNodeType::Element) {
    XMLFlags flags{CString(first.Name()), {}};
    for (IXMLDOMNodePtr c = first.FirstChild(); c; c = c.NextSibling()) flags.FlagValues[CString(c.Name())] = false;
    flags.FlagValues[CString(u"bad name")] = true;
    site.ExtractRecord(flags, 0, {});
    site.ModifyRecord(flags, 0, {});
    site.CreateRecord(flags, {});
    site.RemoveRecord(flags, 1, {});
  }

  site.RemoveRecord(XMLUnits(), 0, {});
  site.RemoveRecord(XMLBaseStationData(), 0, {});
  site.RemoveRecord(XMLSiteParameters(), 0, {});

  CheckWritesOutAndLoadsAgain(site);
  return 0;
}
