// The trenching machine (<Trencher>), found by position.
// - It nests its body and boom inclinometers (each found by its MountedOn, or the first one
//   when that is empty). An inclinometer missing from an older document is read from its node
//   id (<BodySensorID>, <BoomSensorID>), and older pitch and roll children (<BodyPitchOffset>,
//   <BodyRollOffset>, <BoomPitchOffset>, <BoomRollOffset>) overwrite the inclinometers' offsets
//   when read; modify removes those four and never creates a missing inclinometer, so a
//   trencher stored in the older form is rewritten whole when its modify runs with the create
//   flag at index 0.
// - A trencher that modify does not find gives way, whatever the create flag says: every
//   trencher of the parent is removed and the record created anew.
#pragma once

#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLSensorRecords.h"

// The members in their interface order; the document order differs (XMLTrencher.cpp). The
// host fills every member, including the two MountedOn texts; the zeros here only keep a
// record made without it defined.
struct XMLTrencher {
  CString Model;
  double BoomLength = 0.0;
  double WheelRadius = 0.0;
  double PivotHeight = 0.0;
  XMLInclinometer BodyInclinometer;
  XMLInclinometer BoomInclinometer;
  double MainOffsetAbove = 0.0;
  double MainOffsetAhead = 0.0;
  double MainOffsetRight = 0.0;
  double AuxOffsetAbove = 0.0;
  double AuxOffsetAhead = 0.0;
  double AuxOffsetRight = 0.0;
  int32_t PlanFocus = 0;
  int32_t ProfileFocus = 0;
  double OffsetRight = 0.0;
  double BoomSlopeAtZero = 0.0;
  bool BoomPivotFloats = false;
  double BoomSlideAngle = 0.0;
  double TrackPivotOffset = 0.0;
  friend bool operator==(const XMLTrencher &, const XMLTrencher &) = default;
};

MC_MACHINE_RECORD(XMLTrencher, WithCreateFlag)
