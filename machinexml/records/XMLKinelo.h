// The Kinelo control interface: <ControlInterface> with <Type> "Kinelo", holding the settings
// of the Kinelo blade control system.
//
// Layout, in the order create writes it:
//   <Type>Kinelo</Type>
//   <IMUTrackDistance>, the eleven integers <ElevationValveRaiseGain> ... <IMUOrientation>
//   five <PointOfInterest> elements, slots 1 to 5 (XMLOffset3D)
//   the nine slope and yaw offsets <BodyCrossSlopeOffset> ... <YawOffset>
//   <HeadingCalibration1> ... <HeadingCalibration3>
//   the eight last values <LastElevationValveRaiseGain> ... <LastSlopeValveRaiseOffset>
//   <Use3IMU>, <BladeMinEdgeDistance>, <BladeMaxEdgeDistance>, <WorkingWindow>
//   <MaxBladeOffset_a1> ... <MaxBladeOffset_a9>          (MaxBladeOffset[0] ... [8])
//   <ElevationFOPDT> and <SlopeFOPDT>, one child per entry: its name "Index<Index>", its text
//   the six values in fixed notation with eight decimals, comma-separated
//   ("1.00000000,2.00000000,...", always with a decimal point, whatever the locale)
//
// Extract requires IMUTrackDistance, the four valve offsets, ValveType and points of interest
// 1 and 4; every other value it reads is optional. Each point of interest is found by the Name
// its slot already holds (by position 0 when empty, so slots without names share the first).
// The three gains are also read as decimal numbers: a gain that is not an integer but a number
// other than 0 takes that number truncated toward zero (one outside the int range is passed
// over). The eight last values and the two lists are written and updated but never read:
// extract leaves those members as the caller passed them.
//
// Modify (no create flag: a missing interface is not created, and a failed one not rebuilt)
// requires IMUTrackDistance, the three gains, the four valve offsets, ValveType and points of
// interest 1 and 4 (taken in the slot order 1, 4, 2, 3, 5); a point of interest 2, 3 or 5 that
// cannot be updated is created, and only a failed creation counts. A maximum blade offset that
// cannot be rewritten is removed and appended anew. The first <ElevationFOPDT> and
// <SlopeFOPDT> are removed and both lists appended afresh at the end.
#pragma once

#include <array>
#include <vector>

#include "machinexml/records/XMLOffsetRecords.h"

struct XMLKinelo {
  struct FOPDTEntry {
    int32_t Index = 0; // names the entry's element
    double Value1 = 0.0;
    double Value2 = 0.0;
    double Value3 = 0.0;
    double Value4 = 0.0;
    double Value5 = 0.0;
    double Value6 = 0.0;
    friend bool operator==(const FOPDTEntry &, const FOPDTEntry &) = default;
  };

  double IMUTrackDistance = 0.0;
  int32_t ElevationValveRaiseGain = 0;
  int32_t ElevationValveLowerGain = 0;
  int32_t SlopeValveGain = 0;
  int32_t ElevationValveRaiseOffset = 0;
  int32_t ElevationValveLowerOffset = 0;
  int32_t SlopeValveLowerOffset = 0;
  int32_t SlopeValveRaiseOffset = 0;
  int32_t ValveType = 0;
  int32_t BladeType = 0;
  int32_t BodyIMUOrientation = 0;
  int32_t IMUOrientation = 0;
  double BodyCrossSlopeOffset = 0.0;
  double BodyMainSlopeOffset = 0.0;
  double BodyYawOffset = 0.0;
  double FrameCrossSlopeOffset = 0.0;
  double FrameMainSlopeOffset = 0.0;
  double FrameYawOffset = 0.0;
  double CrossSlopeOffset = 0.0;
  double MainSlopeOffset = 0.0;
  double YawOffset = 0.0;
  std::array<XMLOffset3D, 5> PointOfInterest{}; // slots 1 to 5
  CString HeadingCalibration1;
  CString HeadingCalibration2;
  CString HeadingCalibration3;
  int32_t LastElevationValveRaiseGain = 0;
  int32_t LastElevationValveLowerGain = 0;
  int32_t LastSlopeValveRaiseGain = 0;
  int32_t LastSlopeValveLowerGain = 0;
  int32_t LastElevationValveRaiseOffset = 0;
  int32_t LastElevationValveLowerOffset = 0;
  int32_t LastSlopeValveLowerOffset = 0;
  int32_t LastSlopeValveRaiseOffset = 0;
  bool Use3IMU = false;
  double BladeMinEdgeDistance = 0.0;
  double BladeMaxEdgeDistance = 0.0;
  double WorkingWindow = 0.0;
  std::array<double, 9> MaxBladeOffset{}; // <MaxBladeOffset_a1> ... <MaxBladeOffset_a9>
  std::vector<FOPDTEntry> ElevationFOPDT;
  std::vector<FOPDTEntry> SlopeFOPDT;
  friend bool operator==(const XMLKinelo &, const XMLKinelo &) = default;
};

MC_MACHINE_RECORD(XMLKinelo, WithoutCreateFlag)
