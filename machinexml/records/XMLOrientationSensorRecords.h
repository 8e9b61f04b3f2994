// The sensors that tell the machine's attitude, each under its parent (by default the current
// Machine):
// - XMLSlopeSensor (<SlopeSensor>): several per machine, told apart by name, axis and mount
//   point. With index 0 the first slope sensor matching the record's keys is taken: Name,
//   Axis and MountPoint when all three are given; else Name and Axis; else Name; else
//   MountPoint and Axis; else Axis; with none given, the first slope sensor. A MountPoint of
//   "Any" (exactly so) counts as not given. Extract, modify and remove find the same sensor.
//   With an index above 0 the slope sensor at that position. Offset is read (OffsetValid
//   says whether the document held one) and never written.
// - XMLZqlCompass (<ZqlCompass>): the magnetic compass with its hard-iron offsets and its
//   soft-iron matrix by rows; found by position; Enabled may be missing.
// - XMLQRVSensors (<QRVSensors>): a tilt-sensor group holding one <QRVTiltSensor> per
//   sensor (XMLQRVTiltSensor, XMLSensorRecords.h); the list read ends at the first sensor
//   that cannot be read, and modify writes the group's sensors anew.
// The slope sensor and the compass have ModifyRecord without the create flag: a missing
// record is not created, and a failed field does not rebuild the record. The library gives
// these records no defaults of their own.
#pragma once

#include <vector>

#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLSensorRecords.h"

struct XMLSlopeSensor {
  CString Name;       // key
  CString Type;
  CString Axis;       // key
  CString MountPoint; // key; "Any" for any mount point
  double LockedSlope = 0.0;
  bool Locked = false;
  bool OffsetValid = false; // set by extract: whether <Offset> was read
  double Offset = 0.0;      // read by extract only
  friend bool operator==(const XMLSlopeSensor &, const XMLSlopeSensor &) = default;
};

struct XMLZqlCompass {
  double HardIronOffsetX = 0.0;
  double HardIronOffsetY = 0.0;
  double HardIronOffsetZ = 0.0;
  double SoftIronXX = 0.0;
  double SoftIronXY = 0.0;
  double SoftIronXZ = 0.0;
  double SoftIronYX = 0.0;
  double SoftIronYY = 0.0;
  double SoftIronYZ = 0.0;
  double SoftIronZX = 0.0;
  double SoftIronZY = 0.0;
  double SoftIronZZ = 0.0;
  int32_t MagGain = 0;
  CString Type;
  int32_t ComPortNum = 0;
  bool InUse = false;
  bool Enabled = false;
  friend bool operator==(const XMLZqlCompass &, const XMLZqlCompass &) = default;
};

struct XMLQRVSensors {
  std::vector<XMLQRVTiltSensor> TiltSensors; // in document order
  friend bool operator==(const XMLQRVSensors &, const XMLQRVSensors &) = default;
};

MC_MACHINE_RECORD(XMLSlopeSensor, WithoutCreateFlag)
MC_MACHINE_RECORD(XMLZqlCompass, WithoutCreateFlag)
MC_MACHINE_RECORD(XMLQRVSensors, WithCreateFlag)
