// The Gomaco G+ control interface: <ControlInterface> with <Type> "Gomaco G+", holding a
// time-out, the half track length, four slope offsets and an azimuth offset, two working
// windows with their time-outs, a stop velocity, the main and secondary steering points, six
// bridge-deck points, two switches and the controller multipliers (<Multipliers>, last).
//
// Create writes the two window time-outs before the bridge-deck points (they follow them in
// memory). Extract requires the time-out, the half track length, the offsets, Use125k and the
// multipliers; the windows, the points, the window time-outs and Use11bit are optional, so an
// older interface reads without them. Modify requires every value; a steering or bridge-deck
// point that cannot be rewritten is appended anew after it (only a failed append counts). A
// modify that finds no such interface, or fails at any index, replaces every Gomaco G+
// interface of the parent by one new one (with the create flag).
#pragma once

#include "machinexml/records/XMLTuningRecords.h"

struct XMLGomacoGPlus {
  DWORD NoplexoTimeout = 0;
  double HalfTrackLength = 0.0;
  double LeftCrossSlopeOffset = 0.0;
  double RightCrossSlopeOffset = 0.0;
  double LeftMainSlopeOffset = 0.0;
  double RightMainSlopeOffset = 0.0;
  double AzimuthPositionOffsetAhead = 0.0;
  double WorkingWindow = 0.0;
  double HorizontalWorkingWindow = 0.0;
  double StopVelocity = 0.0;
  double SteeringMainX = 0.0;
  double SteeringMainY = 0.0;
  double SteeringSecondaryX = 0.0;
  double SteeringSecondaryY = 0.0;
  double BridgeDeckX1 = 0.0;
  double BridgeDeckY1 = 0.0;
  double BridgeDeckX2 = 0.0;
  double BridgeDeckY2 = 0.0;
  double BridgeDeckX3 = 0.0;
  double BridgeDeckY3 = 0.0;
  double BridgeDeckX4 = 0.0;
  double BridgeDeckY4 = 0.0;
  double BridgeDeckX5 = 0.0;
  double BridgeDeckY5 = 0.0;
  double BridgeDeckX6 = 0.0;
  double BridgeDeckY6 = 0.0;
  DWORD WorkingWindowTimeout = 0;
  DWORD HorizontalWorkingWindowTimeout = 0;
  bool Use125k = false;
  bool Use11bit = false;
  XMLMultipliers Multipliers;
  friend bool operator==(const XMLGomacoGPlus &, const XMLGomacoGPlus &) = default;
};

MC_MACHINE_RECORD(XMLGomacoGPlus, WithCreateFlag)
