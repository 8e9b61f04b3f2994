// The control interfaces of a machine: one <ControlInterface> element each, its first child
// <Type> saying what it is ("Volvo", "Roadtec", "Wirtgen SP", ...). A control interface is
// found by its type text: the lookup starts at position `index` among all control
// interfaces of the parent, whatever their type, and takes the first whose <Type> is one the
// record accepts (compared exactly; a control interface without <Type> never matches).
//
// XMLControlInterface reads and writes the type alone: extracting it at positions 0, 1, 2 ...
// lists the control interfaces; passing a position to a typed record's operation finds that
// very element when its type matches.
//
// A typed control interface (a record of its own) is described as any record, with
//   .kind = machinexml::ControlInterfaceKind(u"Roadtec")   (its texts use that name)
//   rows beginning with {u"Type", Constant(u"Roadtec")}
//   .lookup = [](const XMLRoadtec &, machinexml::Operation, int index) {
//     return machinexml::TypeKey({u"Roadtec"}, index); }
// which gives its remove the shared form: from position `index`, the first of its type.
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLControlInterface {
  CString Type; // any text
  friend bool operator==(const XMLControlInterface &, const XMLControlInterface &) = default;
};

MC_MACHINE_RECORD(XMLControlInterface, None)

namespace machinexml {

// The <ControlInterface> element with the texts of a typed record named `name`:
// "CreateRecord (name)", "name", "Remove name Record: No DOM Document open".
xmldoc::RecordKind ControlInterfaceKind(const WCHAR *name);

} // namespace machinexml
