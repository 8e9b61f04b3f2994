// The Accugrade control interface: one record for the four type texts "Plus1", "HBM",
// "KBX7-SLR4" and "Cat CAN", chosen by the flags IsPlus1, IsHBM and IsKBX7SLR4 (the first one
// set, in that order; none: "Cat CAN"). The flags are not written: <Type> holds the text, then
// the values in member order. Every value is required when read and modified, but the four
// invert flags, which older interfaces lack and extract passes over.
//
// Extract takes the first interface of any of the four texts at or after position `index` and
// sets the flags from its text; modify and remove take only the text the flags choose. A
// modify that finds none creates one whatever the create flag says (an interface of another
// of the texts stays); a failed modify at index 0 replaces every interface of the chosen text
// by one new one (with the create flag).
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLAccugrade {
  int32_t CanPort = 0;
  int32_t SideShiftValveType = 0;
  DWORD SideShiftValvePWMFrequency = 0;
  DWORD SideShiftValveDither = 0;
  DWORD SideShiftValveDitherFrequency = 0;
  DWORD SideShiftValveMaxCurrent = 0;
  DWORD SideShiftValveHysteresis = 0;
  double SideShiftLeftValveGain = 0.0;
  double SideShiftRightValveGain = 0.0;
  double SideShiftLeftValveOffset = 0.0;
  double SideShiftRightValveOffset = 0.0;
  double SideShiftDeadband = 0.0;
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
  bool ExternalSwitches = false;
  bool IsPlus1 = false;
  bool IsHBM = false;
  bool IsKBX7SLR4 = false;
  double CrossSlopeOffset = 0.0;
  double MainSlopeOffset = 0.0;
  double BladeMainSlopeOffset = 0.0;
  double RotationOffset = 0.0;
  bool InvertCrossSlope = false;
  bool InvertMainSlope = false;
  bool InvertBladeMainSlope = false;
  bool InvertRotation = false;
  friend bool operator==(const XMLAccugrade &, const XMLAccugrade &) = default;
};

MC_MACHINE_RECORD(XMLAccugrade, WithCreateFlag)
