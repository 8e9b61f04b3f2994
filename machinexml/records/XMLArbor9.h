// The Arbor9 control interface: <ControlInterface> with <Type> "Arbor9", holding the settings
// of the Arbor9 valve control box of a blade machine.
//
// Layout, in the order create writes it (also the member order):
//   <Type>Arbor9</Type>
//   the communication settings of the link, inline (<ConnectionType> ... <LRBluetoothPIN>)
//   <CrossSlopeOffset> ... <SideShiftAutoEnable>     one child per member (Reserved has none)
//   <DifferentialGain> ...                           one per item: RangeStart, RangeEnd, Gain
//
// The 16-bit members are written as their unsigned value; on reading, the low 16 bits of the
// integer are kept ("65536" reads as 0, "-1" as 65535). Extract and modify take
// <SwitchConfiguration> right after <RightSideShiftValveGain>. Optional when read (and
// their failed rewrite not counted): BladeMainSlopeOffset, RotationOffset, the side-shift
// valve offsets and gains, WorkingWindow and SideShiftAutoEnable; every other value and the
// link settings are required.
//
// The differential-gain table never affects the result of extract. Create writes an empty
// table as the one item (0, 9999, 0); modify removes every stored item and writes the table
// anew, an empty one as the pair (0, 100, 0), (101, 9999, 1500), which extract reads back as
// the one item (0, 9999, 0). An item lacking one of its three values is passed over.
//
// A missing Arbor9 interface is created by modify with the create flag; a modify at index 0
// that fails (with the flag) replaces every Arbor9 interface of the parent by one new one.
#pragma once

#include <vector>

#include "machinexml/records/XMLComms.h"

struct XMLArbor9 {
  struct DifferentialGain {
    int32_t RangeStart = 0;
    int32_t RangeEnd = 9999;
    int32_t Gain = 0;
    friend bool operator==(const DifferentialGain &, const DifferentialGain &) = default;
  };

  XMLComms Comms;
  double CrossSlopeOffset = 0.0;
  double MainSlopeOffset = 0.0;
  double BladeMainSlopeOffset = 0.0;
  double RotationOffset = 0.0;
  uint64_t Reserved = 0; // kept by the host; not stored in the document
  uint16_t LeftRaiseElevationValveOffset = 0;
  uint16_t LeftLowerElevationValveOffset = 0;
  uint16_t RightRaiseElevationValveOffset = 0;
  uint16_t RightLowerElevationValveOffset = 0;
  uint16_t LeftSideShiftValveOffset = 0;
  uint16_t RightSideShiftValveOffset = 0;
  uint16_t RaiseElevationValveGain = 0;
  uint16_t LowerElevationValveGain = 0;
  uint16_t SlopeValveGain = 0;
  uint16_t LeftSideShiftValveGain = 0;
  uint16_t RightSideShiftValveGain = 0;
  int32_t LeftValveType = 0;
  int32_t LeftValveDrive = 0;
  int32_t LeftValvePWMFrequency = 0;
  uint16_t LeftDither = 0;
  int32_t LeftValveDitherFrequency = 0;
  int32_t LeftValveMaxCurrent = 0;
  int32_t LeftValveHysteresis = 0;
  int32_t RightValveType = 0;
  int32_t RightValveDrive = 0;
  int32_t RightValvePWMFrequency = 0;
  uint16_t RightDither = 0;
  int32_t RightValveDitherFrequency = 0;
  int32_t RightValveMaxCurrent = 0;
  int32_t RightValveHysteresis = 0;
  uint16_t JoystickElevNull = 0;
  uint16_t JoystickTiltNull = 0;
  uint16_t ElevationDeadband = 0;
  uint16_t Quickpair = 0;
  uint16_t BladeTimeConstant = 0;
  uint16_t MainfallCutout = 0;
  uint16_t ValveBoostAmplitude = 0;
  uint16_t ValveBoostDuration = 0;
  uint16_t ValveBoostAmplitudeSlope = 0;
  uint16_t ValveBoostDurationSlope = 0;
  uint16_t BoostRaiseOnly = 0;
  DWORD SwitchConfiguration = 0;
  uint16_t LeftAverage = 0;
  uint16_t RightAverage = 0;
  uint16_t WorkingWindow = 0;
  bool SideShiftAutoEnable = false;
  std::vector<DifferentialGain> DifferentialGains;
  friend bool operator==(const XMLArbor9 &, const XMLArbor9 &) = default;
};

MC_MACHINE_RECORD(XMLArbor9, WithCreateFlag)
