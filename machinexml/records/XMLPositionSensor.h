// The position sensors of a machine: every device that measures where the machine is (a
// satellite receiver, a total station, the millimetre-accuracy system, the HK8100) is one
// <PositionSensor> element under the Machine, found by its <Name> and its <Type>.
// XMLPositionSensor is the type-neutral view of such an element: its name, its type, what it
// is mounted on and its communication settings.
//
//   <PositionSensor>
//       <Name>Rover</Name> <Type>TotalStation</Type> <MountedOn>Cab</MountedOn>
//       <ConnectionType>...</ConnectionType> ...      the communication settings (XMLComms.h)
//       ... the children of the type-specific record
//   </PositionSensor>
//
// Extract: with index 0 and a Name, the first sensor with that <Name> (whatever its type);
// with index 0, no Name and a Type, the first of that <Type>; else the index-th sensor. It
// reads <Type> (required), <Name> (required), <MountedOn> and the settings (neither counts).
// Modify: the first sensor with the Name (index 0 and a Name), else the index-th; it rewrites
// <Type> alone and creates nothing. Renaming: CXMLMachineFile::ModifySensorName.
// Remove: with index 0, by Name and Type together, by Name alone or by Type alone (whichever
// are given); else, or with neither, the index-th sensor.
//
// Keys are compared exactly; a sensor without the key child is passed over.
#pragma once

#include "machinexml/records/XMLComms.h"

struct XMLPositionSensor {
  CString Name;
  CString Type;
  CString MountedOn;
  XMLComms Comms;
  friend bool operator==(const XMLPositionSensor &, const XMLPositionSensor &) = default;
};

MC_MACHINE_RECORD(XMLPositionSensor, WithoutCreateFlag)

namespace machinexml {

// The lookups of <PositionSensor> elements that the sensor records share: the first whose
// <Name> is `name`; the first whose <Name> and <Type> are `name` and `type`; the n-th
// (from 0) of those whose <Type> is `type`, counting only those.
xmldoc::RecordLookup SensorNamed(const CString &name);
xmldoc::RecordLookup SensorNamedOfType(const CString &name, const CString &type);
xmldoc::RecordLookup NthSensorOfType(const CString &type, int n);

// The texts of a type-specific sensor record named `name`: "CreateRecord (name)", "name",
// "Remove name Record: No DOM Document open", on the <PositionSensor> element.
xmldoc::RecordKind SensorRecordKind(const WCHAR *name);

// KeyFieldsRead of the receiver and total-station records: bit 0 when <Type> was read, bit 1
// when <Name> was.
inline constexpr DWORD kTypeFieldRead = 1;
inline constexpr DWORD kNameFieldRead = 2;
// Reads <Name> and then <Type> of a sensor, setting `keyFieldsRead` to the bits of those
// read; true when both were.
bool ReadSensorKeys(xmldoc::RecordIO &io, const IXMLDOMNodePtr &sensor, CString &name, CString &type,
                    DWORD &keyFieldsRead);

} // namespace machinexml
