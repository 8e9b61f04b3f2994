// The Volvo and Navitronic control interfaces, <ControlInterface> elements with <Type>
// "Volvo" or "Navitronic".
//
// - Volvo: the time-out, the half track length, the offsets of the position ahead and the rear
//   error, then <Multipliers> (last in the document, third in memory). Extract and modify take
//   the half track length first, then the time-out, the multipliers and the three offsets.
//   Every value is required.
// - Navitronic: the communication settings of its link written inline (as children of the
//   <ControlInterface>, right after <Type>), the time-out and three slope offsets. The slope
//   offsets are optional when read; one that cannot be rewritten is appended anew after it
//   (only a failed append counts).
//
// A modify that finds no interface of the type, or fails at any index, replaces every one of
// the type under the parent by one new one (with the create flag).
#pragma once

#include "machinexml/records/XMLComms.h"
#include "machinexml/records/XMLTuningRecords.h"

struct XMLVolvo {
  DWORD NoplexoTimeout = 0;
  double HalfTrackLength = 0.0;
  XMLMultipliers Multipliers;
  double RadiusPositionOffsetAhead = 0.0;
  double AzimuthPositionOffsetAhead = 0.0;
  double RearErrorToFront = 0.0;
  friend bool operator==(const XMLVolvo &, const XMLVolvo &) = default;
};

struct XMLNavitronic {
  XMLComms Comms;
  DWORD NoplexoTimeout = 0;
  double LeftMainSlopeOffset = 0.0;
  double RightMainSlopeOffset = 0.0;
  double CrossSlopeOffset = 0.0;
  friend bool operator==(const XMLNavitronic &, const XMLNavitronic &) = default;
};

MC_MACHINE_RECORD(XMLVolvo, WithCreateFlag)
MC_MACHINE_RECORD(XMLNavitronic, WithCreateFlag)
