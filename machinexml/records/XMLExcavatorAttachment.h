// An excavator's attachment (a bucket, a tilting or rotating one among them), stored as
// <ExcavatorBucket> and found by position. It nests its tilt inclinometer (older documents:
// the sensor number <TiltSensorID>) and its rotation sensor. CalculatedAngle and
// CalculatedLength are derived by UpdateCalculatedValues after every read that finds the
// element, and never written.
#pragma once

#include <numbers>

#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLSensorRecords.h"

namespace machinexml::detail {
inline XMLInclinometer NamedInclinometer(const WCHAR *mountedOnAndName, DWORD serialNumber) {
  XMLInclinometer i;
  i.MountedOn = mountedOnAndName;
  i.Name = mountedOnAndName;
  i.SerialNumber = serialNumber;
  return i;
}
} // namespace machinexml::detail

struct XMLExcavatorAttachment {
  CString Name = u"Attachment";
  XMLInclinometer TiltInclinometer = machinexml::detail::NamedInclinometer(u"Tilt", 0xFFFFFFFFu);
  double SensorRotationOffset = 0.0;
  // Bit 0: a tilting attachment (the derived geometry); the two low bits 1: its pitch offset
  // added to the excavator's angle, 3: the angle from its own sensor alone.
  uint16_t Flags = 0;
  double Length = 1.5;
  double Width = 1.0;
  double TiltPivotOffset = 0.0;
  double RotatorPivotOffset = 0.0;
  double BaseAngle = std::numbers::pi / 3;
  double SideAngle = std::numbers::pi / 3;
  double CalculatedAngle = 0.0;  // derived
  double CalculatedLength = 0.0; // derived
  double TiltBucketSensorPitchOffset = 0.0;
  double TiltBucketSensorRollOffset = 0.0;
  double TiltBucketSensorMountOffset = 0.0;
  XMLRotationSensor Rotator{u"Rotator", u"Rotator", u"", 0};
  double RotatorSensorAngleOffset = 0.0;
  double WheelDiameter = 1.0;
  int32_t ElevControlAxis = 0;
  bool ElevControlBestFit = false;

  // The tilt pivot's distance to the tip and its angle, for a tilting attachment (Flags bit
  // 0); both 0 otherwise or when the triangle of Length and TiltPivotOffset degenerates.
  void UpdateCalculatedValues();

  friend bool operator==(const XMLExcavatorAttachment &, const XMLExcavatorAttachment &) = default;
};

MC_MACHINE_RECORD(XMLExcavatorAttachment, WithCreateFlag)
