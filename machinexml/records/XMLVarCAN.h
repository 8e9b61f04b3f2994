// The VarCAN control interface: a <ControlInterface> whose <Type> is the record's own Type
// text (the host's), then the time-out, the gains and offsets of the raise and lower valves of
// the four corners, the front and rear steering and cross-track gains, the four deadbands and
// the external-switches flag, every one required when read and modified.
//
// Extract, modify and remove take the first interface at or after position `index` whose
// <Type> equals Type exactly; Type is written by create and never read back or rewritten. An
// empty Type finds nothing (and modify then creates nothing). A modify that finds none, or
// fails at any index, replaces every interface of that type under the parent by one new one
// (with the create flag).
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLVarCAN {
  CString Type;
  DWORD NoplexoTimeout = 0;
  double LeftRearRaiseValveGain = 0.0;
  double LeftRearLowerValveGain = 0.0;
  double RightRearRaiseValveGain = 0.0;
  double RightRearLowerValveGain = 0.0;
  double LeftRearRaiseValveOffset = 0.0;
  double LeftRearLowerValveOffset = 0.0;
  double RightRearRaiseValveOffset = 0.0;
  double RightRearLowerValveOffset = 0.0;
  double LeftFrontRaiseValveGain = 0.0;
  double LeftFrontLowerValveGain = 0.0;
  double RightFrontRaiseValveGain = 0.0;
  double RightFrontLowerValveGain = 0.0;
  double LeftFrontRaiseValveOffset = 0.0;
  double LeftFrontLowerValveOffset = 0.0;
  double RightFrontRaiseValveOffset = 0.0;
  double RightFrontLowerValveOffset = 0.0;
  double SteeringGainFront = 0.0;
  double SteeringGainRear = 0.0;
  double CrossTrackGainFront = 0.0;
  double CrossTrackGainRear = 0.0;
  double LeftRearDeadband = 0.0;
  double RightRearDeadband = 0.0;
  double LeftFrontDeadband = 0.0;
  double RightFrontDeadband = 0.0;
  bool ExternalSwitches = false;
  friend bool operator==(const XMLVarCAN &, const XMLVarCAN &) = default;
};

MC_MACHINE_RECORD(XMLVarCAN, WithCreateFlag)
