// The ASCII input/output control interface.
#include "machinexml/records/XMLAsciiIO.h"

#include "machinexml/records/FixedTypeKey.h"
#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordIO;
using R = XMLAsciiIO;

namespace {

// Serves as both the constant <Type> text and the lookup key, so the two cannot drift apart.
constexpr WCHAR kType[] = u"AsciiIO";
constexpr WCHAR kIdentifier[] = u"Identifier";

// Shared by create and modify. An empty list appends nothing and succeeds; the first failed append
// returns false and leaves the earlier entries in place.
bool AppendIdentifiers(RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
  for (const CString &id : r.Identifiers)
    if (!io.AppendString(e, kIdentifier, id)) return false;
  return true;
}

// The identifiers: read up to the first that cannot be (never counting), rewritten at the end.
const xmldoc::FieldPart<R> kIdentifiers{
    AppendIdentifiers,
    [](RecordIO &io, R &r, const IXMLDOMNodePtr &e) {
      // Emptied first, so that entries from an earlier use of the record do not mix with the
      // stored ones.
      r.Identifiers.clear();
      CString id;
      // k is the position among the <Identifier> elements. With two stored, k = 0 and 1 are read
      // and the failure at 2 ends the loop, which is the normal way out.
      for (int k = 0; io.ExtractString(e, kIdentifier, id, k); ++k) r.Identifiers.push_back(id);
      return true;
    },
    [](RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
      // Without the removal, each modify would add the list once more behind the old entries.
      io.RemoveAll(e, kIdentifier);
      return AppendIdentifiers(io, r, e);
    },
};

// In the order create writes them.
const FieldDef<R> kAsciiIO[] = {
    {u"Type", Constant(kType)},                              // 0
    {u"ConnectionType", machinexml::Nested<&R::Comms>()},    // 1
    {u"Format", &R::Format},                                 // 2
    {kIdentifier, &kIdentifiers, Optional},                  // 3
    {u"Rate", &R::Rate},                                     // 4
    {u"RateWithoutMovement", &R::RateWithoutMovement},       // 5
    {u"Movement", &R::Movement},                             // 6
};
// Modify: the list last.
const int kModifyOrder[] = {1, 2, 4, 5, 6, 3};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLAsciiIO) {
  // Only modify has an order of its own, which leaves out row 0, the constant type.
  static const RecordType<R> type{
      .kind = machinexml::ControlInterfaceKind(u"AsciiIO"),
      .fields = kAsciiIO,
      .modifyOrder = kModifyOrder,
      .lookup = machinexml::FixedTypeKey<R, kType>,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}
