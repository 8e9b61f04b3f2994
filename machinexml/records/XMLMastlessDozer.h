// The body geometry of a dozer without masts on its blade, stored as <MastlessDozer>
// (found by position). The former single <TrackHeight> of older documents is read into
// TrackHeightRight before the current elements.
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLMastlessDozer {
  double LeftSlantHeight = 0.0;
  double RightSlantHeight = 0.0;
  double TrackHeightLeft = 0.0;
  double TrackHeightRight = 0.0;
  double TrackToTrack = 0.0;
  double LeftBladeOffset = 0.0;
  double RightBladeOffset = 0.0;
  bool MeasureSlant = false;
  double Ahead = 0.0; // the front reference point
  double Above = 0.0;
  double Right = 0.0;
  double RearAhead = 0.0; // the rear reference point
  double RearAbove = 0.0;
  double RearRight = 0.0;
  friend bool operator==(const XMLMastlessDozer &, const XMLMastlessDozer &) = default;
};

MC_MACHINE_RECORD(XMLMastlessDozer, WithCreateFlag)
