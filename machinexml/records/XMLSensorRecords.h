// Sensor records that machine bodies nest, with the defaults their operations start from
// (scratch records, list items, nested records): the inclinometer (<Inclinometer>, found by
// its MountedOn), the distance and rotation sensors (<Distance>, <Rotation>) and the tilt
// sensor of a tilt-sensor group (<QRVTiltSensor>). Their record operations come with the
// records of the machine sensors.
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
