// What the operator sees, hears and presses, each record under its parent (by default the
// current Machine):
// - XMLSteeringButton (<SteeringButton>), XMLAudibleGuidance (<AudibleGuidance>): found by
//   position; the audible guidance's on and off times are written by band (above, on, below
//   grade), unlike the order of the fields;
// - XMLGradeIndicator (<GradeIndicator>): found by position; its four later elements
//   (SetPointSteeringIncrement, SetPointArrowsSteeringEnabled, InvertColors, ArrowStyle) may
//   be missing when read, and modify writes one that cannot be rewritten anew;
// - XMLLightBar (<LightBar>): several per machine, found by ID when the index is 0 and the ID
//   is given (else by position); its four auto and 2-D flags may be missing, and a missing
//   2-D extent or dead band takes the value of Extents or Deadband;
// - XMLGradeSetPoint (<GradeSetPoint>): several per machine, found by position; ModifyRecord
//   has no create flag and never creates or rebuilds one.
// The library gives them no defaults of its own and interprets none of the values.
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLSteeringButton {
  double SetPointOffset = 0.0;
  double Extents = 0.0;
  double Zone1 = 0.0;
  double Zone2 = 0.0;
  int32_t Flags = 0;
  friend bool operator==(const XMLSteeringButton &, const XMLSteeringButton &) = default;
};

struct XMLGradeIndicator {
  double LeftLateralOffset = 0.0;
  double RightLateralOffset = 0.0;
  double Extents = 0.0;
  double Deadband = 0.0;
  double SetPointIncrement = 0.0;
  double SetPointSteeringIncrement = 0.0; // may be missing
  bool SetPointArrowsLeftEnabled = false;
  bool SetPointArrowsRightEnabled = false;
  bool SetPointArrowsSteeringEnabled = false; // may be missing
  bool InvertColors = false;                  // may be missing
  bool ArrowStyle = false;                    // may be missing
  friend bool operator==(const XMLGradeIndicator &, const XMLGradeIndicator &) = default;
};

struct XMLAudibleGuidance {
  bool Enabled = false;
  DWORD AboveGradeTone = 0;
  DWORD OnGradeTone = 0;
  DWORD BelowGradeTone = 0;
  DWORD AboveGradeToneOn = 0;
  DWORD OnGradeToneOn = 0;
  DWORD BelowGradeToneOn = 0;
  DWORD AboveGradeToneOff = 0;
  DWORD OnGradeToneOff = 0;
  DWORD BelowGradeToneOff = 0;
  double AboveGradeFrom = 0.0;
  double AboveGradeTo = 0.0;
  double OnGradeFrom = 0.0;
  double OnGradeTo = 0.0;
  double BelowGradeFrom = 0.0;
  double BelowGradeTo = 0.0;
  double MasterVolume = 0.0;
  friend bool operator==(const XMLAudibleGuidance &, const XMLAudibleGuidance &) = default;
};

struct XMLLightBar {
  CString Name;
  CString ImplementName;
  CString ID; // the key
  double LateralOffset = 0.0;
  double Extents = 0.0;
  double Deadband = 0.0;
  int32_t ColorPattern = 0;
  bool Inverted = false;
  bool Centred = false;
  bool IsAutoLeft = false; // the four flags may be missing
  bool IsAutoRight = false;
  bool Is2DLeft = false;
  bool Is2DRight = false;
  double Extents2DSlope = 0.0;      // missing: Extents
  double Deadband2DSlope = 0.0;     // missing: Deadband
  double Extents2DElevation = 0.0;  // missing: Extents
  double Deadband2DElevation = 0.0; // missing: Deadband
  friend bool operator==(const XMLLightBar &, const XMLLightBar &) = default;
};

struct XMLGradeSetPoint {
  int32_t Index = 0;
  DWORD ComboID = 0;
  double ElevationOffset2DLeft = 0.0;
  double ElevationOffset2DRight = 0.0;
  double ElevationOffset3D = 0.0;
  double Slope = 0.0;
  friend bool operator==(const XMLGradeSetPoint &, const XMLGradeSetPoint &) = default;
};

MC_MACHINE_RECORD(XMLSteeringButton, WithCreateFlag)
MC_MACHINE_RECORD(XMLGradeIndicator, WithCreateFlag)
MC_MACHINE_RECORD(XMLAudibleGuidance, WithCreateFlag)
MC_MACHINE_RECORD(XMLLightBar, WithCreateFlag)
MC_MACHINE_RECORD(XMLGradeSetPoint, WithoutCreateFlag)
