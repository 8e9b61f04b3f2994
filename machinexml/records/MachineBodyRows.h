// What the machine bodies (excavator, wheel loader, drill) and their attachments share: their
// sensors nested with the sensor numbers of older documents standing in for them, and the
// tilt geometry of a tilting attachment.
#pragma once

#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLSensorRecords.h"

namespace machinexml {

// Reads a nested sensor by its own extract (an inclinometer by the MountedOn it holds, else
// the first one) under `element`; when that fails, the older documents' DWORD sensor number
// `legacy` stands in for it as its NodeID (an inclinometer's serial number then unset). False
// when neither is there.
template <class Sensor>
bool ReadSensorOrNumber(xmldoc::RecordIO &io, Sensor &sensor, const IXMLDOMNodePtr &element, const WCHAR *legacy) {
  if (Machine(io).ExtractRecord(sensor, 0, element)) return true;
  DWORD number = 0;
  if (!io.ExtractDWORD(element, legacy, number)) return false;
  sensor.NodeID = number;
  if constexpr (requires { sensor.SerialNumber; }) sensor.SerialNumber = geo_unset_uint;
  return true;
}

// A nested sensor row: written by the sensor's create inside the record's element, read as
// ReadSensorOrNumber with the older element `Legacy`, modified by its own modify (index 0)
// with `CreateOnModify` as the create flag (a missing sensor is then appended, or fails).
template <auto Member, const WCHAR *Legacy, bool CreateOnModify>
const xmldoc::FieldPart<detail::ClassOf<Member>> *SensorOrNumber() {
  using R = detail::ClassOf<Member>;
  static const xmldoc::FieldPart<R> part{
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) { return Machine(io).CreateRecord(r.*Member, e); },
      [](xmldoc::RecordIO &io, R &r, const IXMLDOMNodePtr &e) { return ReadSensorOrNumber(io, r.*Member, e, Legacy); },
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
        return Machine(io).ModifyRecord(r.*Member, CreateOnModify, 0, e);
      }};
  return &part;
}

// The tilt geometry of an attachment whose Flags has bit 0 set: the distance from the tilt
// pivot to the tip and its angle, by the law of cosines and of sines on the triangle of
// `length` and `tiltPivotOffset` with the angle `sensorRotationOffset` between them. Both 0
// when bit 0 is clear or the triangle degenerates (or a value is not a number).
struct TiltGeometry {
  double angle = 0.0;
  double length = 0.0;
};
TiltGeometry CalculateTiltGeometry(uint16_t flags, double length, double tiltPivotOffset, double sensorRotationOffset);

} // namespace machinexml
