// Three machine bodies that carry their own tilt sensors, each found by position:
// - XMLSnowGroomer (<SnowGroomer>): body, boom and blade inclinometers;
// - XMLRotaryMixer (<RotaryMixer>): body and boom inclinometers;
// - XMLCustomMachine (<CustomMachine>): one body inclinometer and a point of interest.
// The inclinometers are <Inclinometer> children of the body's element, each found by the
// MountedOn its member holds (the first one when that is empty). An older document may name a
// sensor by number only, in a <BodySensorID>, <BoomSensorID> or <BladeSensorID> of the
// body's element: read when the inclinometer is missing, it gives the inclinometer's NodeID
// (its SerialNumber then unset); such elements are never written.
//
// Modify never adds a missing inclinometer: it fails, and a groomer or mixer modified with
// the create flag at index 0 is then written anew (with its inclinometers, without the
// sensor numbers). The custom machine's ModifyRecord has no create flag and never creates or
// rebuilds.
#pragma once

#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLOffsetRecords.h"
#include "machinexml/records/XMLSensorRecords.h"

struct XMLSnowGroomer {
  bool QH2Used = false;
  bool ZT1Used = false;
  XMLInclinometer BodyInclinometer;
  XMLInclinometer BoomInclinometer;
  XMLInclinometer BladeInclinometer;
  double BoomLength = 0.0;
  double BoomPivotHeight = 0.0;
  double BoomPivotAhead = 0.0;
  double BodySensorPitchOffset = 0.0;
  double BodySensorRollOffset = 0.0;
  double BoomSensorPitchOffset = 0.0;
  double BoomSensorRollOffset = 0.0;
  double BladeSensorPitchOffset = 0.0;
  double BladeSensorRollOffset = 0.0;
  double PlanViewFocusDistFromBoomPivot = 0.0;
  double ProfileViewFocusDistFromBoomPivot = 0.0;
  friend bool operator==(const XMLSnowGroomer &, const XMLSnowGroomer &) = default;
};

struct XMLRotaryMixer {
  bool QH2Used = false;
  bool ZT1Used = false;
  XMLInclinometer BodyInclinometer;
  XMLInclinometer BoomInclinometer;
  double BoomLength = 0.0;
  double PivotHeight = 0.0;
  double DrumRadius = 0.0;
  double PlanViewFocusDistFromBoomPivot = 0.0;
  double ProfileViewFocusDistFromBoomPivot = 0.0;
  double BodySensorPitchOffset = 0.0;
  double BodySensorRollOffset = 0.0;
  double BoomSensorPitchOffset = 0.0;
  double BoomSensorRollOffset = 0.0;
  friend bool operator==(const XMLRotaryMixer &, const XMLRotaryMixer &) = default;
};

struct XMLCustomMachine {
  bool DualGPS = false;
  XMLOffset3D PointOfInterest;
  XMLInclinometer Inclinometer;
  CString POI;
  friend bool operator==(const XMLCustomMachine &, const XMLCustomMachine &) = default;
};

MC_MACHINE_RECORD(XMLSnowGroomer, WithCreateFlag)
MC_MACHINE_RECORD(XMLRotaryMixer, WithCreateFlag)
MC_MACHINE_RECORD(XMLCustomMachine, WithoutCreateFlag)
