// The generic control interface: its type text alone.
#include "machinexml/records/XMLControlInterface.h"

using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordLookup;

namespace machinexml {

xmldoc::RecordKind ControlInterfaceKind(const WCHAR *name) {
  xmldoc::RecordKind kind = xmldoc::RecordKind::Standard(name);
  kind.element = u"ControlInterface";
  return kind;
}

} // namespace machinexml

namespace {

const FieldDef<XMLControlInterface> kControlInterface[] = {
    {u"Type", &XMLControlInterface::Type},
};

// Extract reads the control interface at the position whatever its type; remove takes the
// first of the record's type when the index is 0 and a type is given, else the one at the
// position.
RecordLookup ControlInterfaceLookup(const XMLControlInterface &r, machinexml::Operation op, int index) {
  if (op == machinexml::Operation::Remove && index == 0 && !r.Type.IsEmpty()) return machinexml::TypeKey({r.Type}, 0);
  return RecordLookup::ByIndex();
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLControlInterface) {
  static const RecordType<XMLControlInterface> type{
      .kind = machinexml::ControlInterfaceKind(u"ControlInterface")
                  .WithRemoveText(u"Remove Control Interface Record: No DOM Document open")
                  .WithLookups(u"Extract Record", u"Modify Record", u"Extract Record"),
      .fields = kControlInterface,
      .lookup = ControlInterfaceLookup,
  };
  return type;
}
