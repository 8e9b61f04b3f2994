// A row for an inclinometer nested in a machine's element that older documents kept as a bare
// node id child (<BodySensorID>, <BoomSensorID> ...):
//   {u"Inclinometer", machinexml::InclinometerOrNodeID<&XMLCrane::BodyInclinometer, kBodySensorID>()}
// Create writes the inclinometer. Extract reads it (index 0: by the MountedOn the member holds,
// or the first one when that is empty); when that fails, the node id child stands in: its value
// becomes the NodeID, the SerialNumber becomes unset, and only a missing node id fails the row.
// Modify rewrites the inclinometer and never creates a missing one (one stored only as a node
// id therefore fails the row, which lets the record's rebuild write it in the current form).
#pragma once

#include <type_traits>

#include "machinexml/records/MachineBodyRows.h"

namespace machinexml {

template <auto Member, const WCHAR *NodeIDElement>
const xmldoc::FieldPart<detail::ClassOf<Member>> *InclinometerOrNodeID() {
  static_assert(std::is_same_v<detail::TypeOf<Member>, XMLInclinometer>);
  return SensorOrNumber<Member, NodeIDElement, false>();
}

} // namespace machinexml
