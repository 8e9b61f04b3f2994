// The Rbus control interface.
#include "machinexml/records/XMLRbus.h"

#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using R = XMLRbus;

namespace {

// The variants; a text outside the table is never found by the lookup.
constexpr xmldoc::EnumText kVariantTexts[] = {
    {0, u"Rbus"}, {1, u"Rbus J1939"}, {2, u"Wirtgen"}, {3, u"Ligchine"}, {4, u"Rbus RS232"},
};
// Turns the stored text into the code and back: "Wirtgen" is read as 2. A new variant needs an
// entry in this table and its text in RbusLookup as well, or its interfaces would not be found.
const xmldoc::EnumTable kVariants{kVariantTexts};

constexpr auto Appended = AppendOnFailureCounted;

// In the order create writes them.
const FieldDef<R> kRbus[] = {
    {u"Type", Text(&R::Type, kVariants)},                                                  // 0
    {u"CanPort", &R::CanPort},                                                             // 1
    {u"NoplexoTimeout", &R::NoplexoTimeout},                                               // 2
    {u"WorkingWindow", &R::WorkingWindow, Optional, Appended},                             // 3
    {u"AzimuthPositionOffsetAhead", &R::AzimuthPositionOffsetAhead, Optional, Appended},   // 4
};
// Modify: the variant last.
const int kModifyOrder[] = {1, 2, 3, 4, 0};

xmldoc::RecordLookup RbusLookup(const R &, machinexml::Operation, int index) {
  // The record is ignored, so its code never narrows the search. With interfaces of the types
  // Roadtec and Wirtgen, index 0 finds the second one; a modify with code 1 then turns its text
  // into "Rbus J1939".
  return machinexml::TypeKey({u"Rbus", u"Rbus J1939", u"Wirtgen", u"Rbus RS232", u"Ligchine"}, index);
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLRbus) {
  // No extractOrder is given, so only modify departs from the row order. The numbers in
  // kModifyOrder are row positions and must follow a change of the rows.
  static const RecordType<R> type{
      .kind = machinexml::ControlInterfaceKind(u"Rbus"),
      .fields = kRbus,
      .modifyOrder = kModifyOrder,
      .lookup = RbusLookup,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}
