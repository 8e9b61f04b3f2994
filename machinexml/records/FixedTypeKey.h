// The key of a control interface with one type text of its own ("Roadtec", "Wirtgen SP" ...):
//   .lookup = machinexml::FixedTypeKey<XMLRoadtec, kRoadtec>
// with `constexpr WCHAR kRoadtec[] = u"Roadtec";` beside the record's table. Extract, modify
// and remove then find the first control interface of that type at or after position `index`.
#pragma once

#include "machinexml/MachineRecord.h"

namespace machinexml {

template <class R, const WCHAR *Type>
xmldoc::RecordLookup FixedTypeKey(const R &, Operation, int index) {
  return TypeKey({Type}, index);
}

} // namespace machinexml
