// The tilt-rotator control interface: the KB-x8 control box driving an Engcon tilt-rotator,
// stored as <ControlInterface> with <Type> "KB-x8 Engcon". Create writes the five doubles, the
// four switches, then HeadingMode; extract and modify take HeadingMode first, then the
// switches, then the doubles. Every value is required. A modify that finds no such interface
// replaces every one of the parent by one new one (with the create flag); a failed modify at
// index 0 does the same.
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLTiltRotatorControl {
  double TiltDeadband = 0.0;
  double RotationDeadband = 0.0;
  double TiltGain = 0.0;
  double RotationGain = 0.0;
  double WorkingWindowElevation = 0.0;
  bool InvertTiltControl = false;
  bool InvertRotationControl = false;
  bool EnableElevation = false;
  bool NeutralControlPos = false;
  int32_t HeadingMode = 0; // the host's codes
  friend bool operator==(const XMLTiltRotatorControl &, const XMLTiltRotatorControl &) = default;
};

MC_MACHINE_RECORD(XMLTiltRotatorControl, WithCreateFlag)
