// The simple sensors of a machine, with the defaults their operations start from:
// - XMLInclinometer (<Inclinometer>): found by its MountedOn when the index is 0 and
//   MountedOn is given (else by position); its configuration items are written in a <Config>
//   element as <Item><Name/><Value/></Item>, in the order of their names' UTF-16 code units,
//   and rewritten whole by modify (so <Config> is then the element's last child);
// - XMLDistanceSensor (<Distance>), XMLRotationSensor (<Rotation>): found by position;
// - XMLReverseSwitch (<ReverseSwitch>): its ComPort written only when greater than 0;
// - XMLQRVTiltSensor (<QRVTiltSensor>): a tilt sensor of a tilt-sensor group
//   (XMLOrientationSensorRecords.h), found by position; ModifyRecord has no create flag and
//   never creates a missing one.
// The others have ModifyRecord with the create flag.
//
// Machine bodies nest the inclinometer, distance and rotation sensors: a row
//   {u"Inclinometer", machinexml::Nested<&XMLBody::BoomInclinometer>()}
// writes one inside the body's element and reads and modifies it there with index 0 (an
// inclinometer by the MountedOn the body's member holds); several of a kind go in a list row,
//   {u"Inclinometer", machinexml::ListOf<&XMLBody::Inclinometers>()}.
#pragma once

#include <map>

#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecord.h"

struct XMLInclinometer {
  CString MountedOn; // the key
  CString Name;
  CString Type;
  CString FactoryType;
  DWORD NodeID = geo_unset_uint; // written "NULL"
  DWORD SerialNumber = 0;
  double FilterLevel = 5.0;
  DWORD Orientation = 16;
  DWORD Termination = 0;
  double PitchOffset = 0.0;
  double RollOffset = 0.0;
  // Item name to item value, written in the order of the names' UTF-16 code units.
  std::map<CString, CString> Config;
  friend bool operator==(const XMLInclinometer &, const XMLInclinometer &) = default;
};

struct XMLRotationSensor {
  CString MountedOn;
  CString Name;
  CString Type;
  DWORD NodeID = 0;
  friend bool operator==(const XMLRotationSensor &, const XMLRotationSensor &) = default;
};

struct XMLDistanceSensor {
  CString MountedOn;
  CString Name;
  CString Type;
  DWORD NodeID = 0;
  DWORD Termination = 0;
  friend bool operator==(const XMLDistanceSensor &, const XMLDistanceSensor &) = default;
};

// The library gives it no defaults of its own: an empty Type and a ComPort of 0 write a
// <ReverseSwitch> holding only an empty <Type>.
struct XMLReverseSwitch {
  CString Type;
  int32_t ComPort = 0; // written, and modified, only when greater than 0
  friend bool operator==(const XMLReverseSwitch &, const XMLReverseSwitch &) = default;
};

// Its elements begin Name, Serial, Description (the name before the serial).
struct XMLQRVTiltSensor {
  CString Serial;
  CString Name;
  CString Description;
  double FilterLevel = 2.0;
  bool PollTemperature = false;
  bool UpdateConfiguration = false;
  int32_t Orientation = 16;
  bool Termination = false;
  double LateralCalibrationOffset = 0.0;
  double LongitudinalCalibrationOffset = 0.0;
  double LatMinValue = -180.0;
  double LatMaxValue = 180.0;
  double LatMaxRate = 1000000.0;
  double LatDeadBand = 0.05;
  double LongMinValue = -180.0;
  double LongMaxValue = 180.0;
  double LongMaxRate = 1000000.0;
  double LongDeadBand = 0.05;
  bool RollingAverage = true;
  bool InvertLatAngle = false;
  bool InvertLongAngle = false;
  friend bool operator==(const XMLQRVTiltSensor &, const XMLQRVTiltSensor &) = default;
};

MC_MACHINE_RECORD(XMLInclinometer, WithCreateFlag)
MC_MACHINE_RECORD(XMLRotationSensor, WithCreateFlag)
MC_MACHINE_RECORD(XMLDistanceSensor, WithCreateFlag)
MC_MACHINE_RECORD(XMLReverseSwitch, WithCreateFlag)
MC_MACHINE_RECORD(XMLQRVTiltSensor, WithoutCreateFlag)
