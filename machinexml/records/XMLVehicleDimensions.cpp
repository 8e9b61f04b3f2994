// The vehicle dimensions and the ag scraper.
#include "machinexml/records/XMLVehicleDimensions.h"

using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;

namespace {

// Their texts name the record types, not the elements.
RecordKind KindNamedAfter(const WCHAR *element, const WCHAR *recordName) {
  // For XMLAgScraper the create text becomes "CreateRecord (XMLAgScraper)", although the element
  // is <AgScraper>.
  const CString name(recordName);
  // GetString points into the CString's own buffer, so this text and the next are named locals
  // that outlive the whole chain of calls below.
  const CString create = u"CreateRecord (" + name + u")";
  const CString remove = u"Remove " + name + u" Record: No DOM Document open";
  return RecordKind::Standard(element)
      .WithCreateContext(create.GetString())
      .WithOpenContext(recordName)
      .WithRemoveText(remove.GetString());
}

// Each row binds its element to a member by pointer, so the document order can differ from the
// struct's; reordering the rows changes what create writes, reordering the members does not.
const FieldDef<XMLVehicleDimensions> kDimensions[] = {
    {u"Width", &XMLVehicleDimensions::Width},
    {u"Length", &XMLVehicleDimensions::Length},
    {u"Height", &XMLVehicleDimensions::Height},
};

const FieldDef<XMLAgScraper> kAgScraper[] = {
    {u"Scrapers", &XMLAgScraper::Scrapers},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLVehicleDimensions) {
  static const RecordType<XMLVehicleDimensions> type{
      .kind = KindNamedAfter(u"Dimensions", u"XMLVehicleDimensions"),
      .fields = kDimensions,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLAgScraper) {
  static const RecordType<XMLAgScraper> type{
      .kind = KindNamedAfter(u"AgScraper", u"XMLAgScraper"),
      .fields = kAgScraper,
  };
  return type;
}
