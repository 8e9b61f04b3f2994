// A drill rig's boom geometry and sensors, stored as <Drill> (found by position), and its
// heads (feeders), stored as <DrillHead> (found by position) beside it under the same parent:
// written after it, read from there into fresh records (one that cannot be read is passed
// over) and written anew by modify; removing the drill leaves them.
//
// The drill's four inclinometers are nested first, told apart by their MountedOn (older
// documents: <BodySensorID>, <BoomSensorID>, <SecondaryBoomSensorID>, <HeadSensorID>); its
// boom-swing rotation sensor (older documents: <BoomSwingSensorID>) and the three swing
// values are the later members, whose reads never count. A head nests its tilt inclinometer
// (older documents: <TiltSensorID>) and a distance sensor; modify adds neither when missing.
#pragma once

#include <vector>

#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLExcavatorAttachment.h"
#include "machinexml/records/XMLSensorRecords.h"

struct XMLDrillHead {
  CString Name = u"Feeder";
  XMLInclinometer TiltInclinometer = machinexml::detail::NamedInclinometer(u"Head", 0xFFFFFFFFu);
  uint16_t Flags = 0; // bit 0: the head's own sensor offsets apply (CalculateDrillHeadAngle)
  double HeadPivotToTip = 2.5;
  double HeadPivotToTopOfFrame = 5.0;
  double TiltPivotOffsetX = 0.0;
  double TiltPivotOffset = 0.3;
  double TiltPivotRotationOffset = 0.0;
  double ShaftOffsetX = 0.5;
  double ShaftOffsetY = 0.5;
  double HeadSensorPitchOffset = 0.0;
  double HeadSensorRollOffset = 0.0;
  XMLDistanceSensor Distance;
  double ExtendingOffset = 0.0;
  friend bool operator==(const XMLDrillHead &, const XMLDrillHead &) = default;
};

struct XMLDrill {
  double BoomLength = 0.0;
  double SecondaryBoomLength = 0.0;
  XMLInclinometer BodyInclinometer;
  XMLInclinometer BoomInclinometer;
  XMLInclinometer SecondaryBoomInclinometer;
  XMLInclinometer HeadInclinometer;
  XMLRotationSensor BoomSwingRotation;
  double BoomPivotHeightAboveTracks = 0.0;
  double BoomPivotAheadOfCenterOfRotation = 0.0;
  double BoomPivotRightOfCenterOfRotation = 0.0;
  double BoomPivotAheadOfSwingPivot = 0.0;
  double BoomPivotRightOfSwingPivot = 0.0;
  CString HeadPOI;
  CString CurrentHead;
  std::vector<XMLDrillHead> Heads; // beside <Drill>
  double PlanViewFocusDistFromBoomPivot = 0.0;
  double ProfileViewFocusDistFromBoomPivot = 0.0;
  uint16_t Flags = 0;
  double BoomSensorPitchOffset = 0.0;
  double BoomSensorRollOffset = 0.0;
  double SecondaryBoomSensorPitchOffset = 0.0;
  double SecondaryBoomSensorRollOffset = 0.0;
  double HeadSensorPitchOffset = 0.0;
  double HeadSensorRollOffset = 0.0;
  double BodySensorPitchOffset = 0.0;
  double BodySensorRollOffset = 0.0;
  double BoomSwingSensorRotationOffset = 0.0;
  double MainOffsetAbove = 0.0;
  double MainOffsetAhead = 0.0;
  double MainOffsetRight = 0.0;
  double AuxOffsetAbove = 0.0;
  double AuxOffsetAhead = 0.0;
  double AuxOffsetRight = 0.0;
  friend bool operator==(const XMLDrill &, const XMLDrill &) = default;
};

MC_MACHINE_RECORD(XMLDrillHead, WithCreateFlag)
MC_MACHINE_RECORD(XMLDrill, WithCreateFlag)
