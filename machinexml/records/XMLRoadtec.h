// The Roadtec control interface: <ControlInterface> with <Type> "Roadtec", then the sixteen
// values in member order, every one required, in one order for create, extract and modify. A
// modify that finds no Roadtec interface, or fails at any index, replaces every Roadtec
// interface of the parent by one new one (with the create flag).
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLRoadtec {
  DWORD NoplexoTimeout = 0;
  double LeftRaiseValveGain = 0.0;
  double LeftLowerValveGain = 0.0;
  double RightRaiseValveGain = 0.0;
  double RightLowerValveGain = 0.0;
  double LeftRaiseValveOffset = 0.0;
  double LeftLowerValveOffset = 0.0;
  double RightRaiseValveOffset = 0.0;
  double RightLowerValveOffset = 0.0;
  double SteeringGainFront = 0.0;
  double SteeringGainRear = 0.0;
  double CrossTrackGainFront = 0.0;
  double CrossTrackGainRear = 0.0;
  double LeftDeadband = 0.0;
  double RightDeadband = 0.0;
  bool ExternalSwitches = false;
  friend bool operator==(const XMLRoadtec &, const XMLRoadtec &) = default;
};

MC_MACHINE_RECORD(XMLRoadtec, WithCreateFlag)
