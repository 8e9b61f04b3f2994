// The position sensor record, its lookups and the renaming of a sensor.
#include "machinexml/records/XMLPositionSensor.h"

using namespace machinexml::rows;
using machinexml::Operation;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordLookup;

namespace machinexml {

// The walk starts at position 0 and tests the name alone, so of two sensors with the same name the
// earlier one is found, even when their types differ.
RecordLookup SensorNamed(const CString &name) { return RecordLookup::Walk(0, {{u"Name", {name}}}); }

RecordLookup SensorNamedOfType(const CString &name, const CString &type) {
  return RecordLookup::Walk(0, {{u"Name", {name}}, {u"Type", {type}}});
}

// Here n counts matches, not positions: among sensors of the types TotalStation, Plexo, Plexo,
// asking for Plexo with n = 1 gives the third element.
RecordLookup NthSensorOfType(const CString &type, int n) { return RecordLookup::NthMatch(n, {{u"Type", {type}}}); }

xmldoc::RecordKind SensorRecordKind(const WCHAR *name) {
  xmldoc::RecordKind kind = xmldoc::RecordKind::Standard(name);
  // Standard has built the texts from the record's own name; only the element is replaced, so
  // messages still name the specific record while the lookup goes to the shared element.
  kind.element = u"PositionSensor";
  return kind;
}

bool ReadSensorKeys(xmldoc::RecordIO &io, const IXMLDOMNodePtr &sensor, CString &name, CString &type,
                    DWORD &keyFieldsRead) {
  // Cleared first so that bits from an earlier sensor cannot survive. Both reads are tried
  // whatever the first gives: a sensor with only <Type> leaves 1 and returns false, one with both
  // leaves 2 | 1 = 3 and returns true.
  keyFieldsRead = 0;
  if (io.ExtractString(sensor, u"Name", name)) keyFieldsRead |= kNameFieldRead;
  if (io.ExtractString(sensor, u"Type", type)) keyFieldsRead |= kTypeFieldRead;
  return keyFieldsRead == (kNameFieldRead | kTypeFieldRead);
}

} // namespace machinexml

namespace {

const FieldDef<XMLPositionSensor> kPositionSensor[] = {
    {u"Name", &XMLPositionSensor::Name, Required, WriteSkip},
    {u"Type", &XMLPositionSensor::Type},
    {u"MountedOn", &XMLPositionSensor::MountedOn, Optional, WriteSkip},
    {u"Comms", machinexml::Nested<&XMLPositionSensor::Comms>(), Optional, WriteSkip},
};
// Positions in kPositionSensor: <Type> is read before <Name>. Inserting or moving a row there
// means renumbering here.
const int kExtractOrder[] = {1, 0, 2, 3};

RecordLookup PositionSensorLookup(const XMLPositionSensor &r, Operation op, int index) {
  const bool name = !r.Name.IsEmpty(), type = !r.Type.IsEmpty();
  // An index other than 0 overrides both keys: Name "Rover" with index 2 means the third sensor,
  // whatever it is called.
  if (index != 0) return RecordLookup::ByIndex();
  switch (op) {
  case Operation::Extract:
    if (name) return machinexml::SensorNamed(r.Name);
    if (type) return RecordLookup::Walk(0, {{u"Type", {r.Type}}});
    return RecordLookup::ByIndex();
  case Operation::Remove:
    // With both keys given there is no fallback to the name alone: a "Rover" of another type is
    // left in place.
    if (name && type) return machinexml::SensorNamedOfType(r.Name, r.Type);
    if (name) return machinexml::SensorNamed(r.Name);
    if (type) return RecordLookup::Walk(0, {{u"Type", {r.Type}}});
    return RecordLookup::ByIndex();
  // Modify looks by name only, because the record's Type is the new value to write and need not
  // match what the sensor holds now.
  default: return name ? machinexml::SensorNamed(r.Name) : RecordLookup::ByIndex();
  }
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLPositionSensor) {
  static const RecordType<XMLPositionSensor> type{
      .kind = machinexml::SensorRecordKind(u"PositionSensor")
                  .WithRemoveText(u"Remove Position Sensor Record: No DOM Document open"),
      .fields = kPositionSensor,
      .extractOrder = kExtractOrder,
      .lookup = PositionSensorLookup,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}

bool CXMLMachineFile::ModifySensorName(const XMLPositionSensor &record, CString currentName, int index,
                                       IXMLDOMNodePtr parent) {
  // The sensor is found as modify finds it, by the current name.
  XMLPositionSensor key;
  // Only the old name goes into the key; the new one stays in `record` and is written by the
  // lambda. If the current name is empty or the index is not 0, PositionSensorLookup goes by
  // position instead, so the sensor at `index` is renamed.
  key.Name = std::move(currentName);
  return machinexml::RecordEngine<XMLPositionSensor>::ModifyWith(
      *this, key, false, index, std::move(parent),
      [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &sensor) { return io.ModifyString(sensor, u"Name", record.Name); });
}
