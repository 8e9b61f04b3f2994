// The trencher control interfaces, <ControlInterface> elements told apart by their <Type>:
// "Trencor", "Vermeer" and "Tesmec".
//
// - Trencor: the time-out, the body-sensor switch, the valve gains and offsets, the dead bands,
//   the working windows and the external switches, then <Multipliers> (last in the document,
//   third in memory; modify rewrites it second). Every value is required.
// - Vermeer: the CAN port and the elevation and tilt valve gains and offsets, every value
//   required. Its modify creates a missing interface whatever the create flag says (removing
//   nothing); a failed modify at index 0 with the flag replaces every Vermeer interface.
// - Tesmec: the time-out, the body-sensor switch (optional when read) and <Multipliers>. A
//   body-sensor switch that cannot be rewritten is replaced: every <BodySensorInUse> goes and
//   one is appended (only a failed append counts). Its create names the element in its error
//   texts "CreateRecord (tesmec)".
//
// Trencor and Tesmec: a modify that finds no interface of the type, or fails at any index,
// replaces every one of the type under the parent by one new one (with the create flag).
#pragma once

#include "machinexml/records/XMLTuningRecords.h"

struct XMLTrencor {
  DWORD NoplexoTimeout = 0;
  bool BodySensorInUse = false;
  XMLMultipliers Multipliers;
  double LeftRaiseValveGain = 0.0;
  double LeftLowerValveGain = 0.0;
  double RightRaiseValveGain = 0.0;
  double RightLowerValveGain = 0.0;
  double LeftRaiseValveOffset = 0.0;
  double LeftLowerValveOffset = 0.0;
  double RightRaiseValveOffset = 0.0;
  double RightLowerValveOffset = 0.0;
  double LeftDeadband = 0.0;
  double RightDeadband = 0.0;
  double ElevationWorkingWindow = 0.0;
  double SteeringWorkingWindow = 0.0;
  bool ExternalSwitches = false;
  friend bool operator==(const XMLTrencor &, const XMLTrencor &) = default;
};

struct XMLVermeer {
  int32_t CanPort = 0;
  double ElevationRaiseValveGain = 0.0;
  double ElevationLowerValveGain = 0.0;
  double TiltRaiseValveGain = 0.0;
  double TiltLowerValveGain = 0.0;
  double ElevationRaiseValveOffset = 0.0;
  double ElevationLowerValveOffset = 0.0;
  double TiltRaiseValveOffset = 0.0;
  double TiltLowerValveOffset = 0.0;
  friend bool operator==(const XMLVermeer &, const XMLVermeer &) = default;
};

struct XMLTesmec {
  DWORD NoplexoTimeout = 0;
  bool BodySensorInUse = false;
  XMLMultipliers Multipliers;
  friend bool operator==(const XMLTesmec &, const XMLTesmec &) = default;
};

MC_MACHINE_RECORD(XMLTrencor, WithCreateFlag)
MC_MACHINE_RECORD(XMLVermeer, WithCreateFlag)
MC_MACHINE_RECORD(XMLTesmec, WithCreateFlag)
