// An excavator's body geometry and sensors, stored as <Excavator> (found by position). Its
// five inclinometers are nested first and told apart by the MountedOn each member holds
// (older documents: the sensor numbers <BodySensorID> ... <BucketSensorID>). Its attachments
// stand beside it, as <ExcavatorBucket> elements under the same parent: written after it,
// read from there into fresh records (one that cannot be read is passed over), and written
// anew by modify; removing the excavator leaves them.
//
// Flags bit 0: the bucket is driven through the dogbone linkage of DogboneLen1 to
// DogboneLen4 with the fixed angle DogboneA2 (CXMLMachineFile::CalculateExcavatorAttachmentAngle).
#pragma once

#include <vector>

#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLExcavatorAttachment.h"
#include "machinexml/records/XMLSensorRecords.h"

struct XMLExcavator {
  double BoomLength = 0.0;
  double StickLength = 0.0;
  XMLInclinometer BodyInclinometer;
  XMLInclinometer BoomInclinometer;
  XMLInclinometer SecondaryBoomInclinometer;
  XMLInclinometer StickInclinometer;
  XMLInclinometer BucketInclinometer;
  double BoomPivotHeightAboveTracks = 0.0;
  double BoomPivotAheadOfCenterOfRotation = 0.0;
  double BoomPivotRightOfCenterOfRotation = 0.0;
  CString BucketPOI;
  CString CurrentBucket;
  std::vector<XMLExcavatorAttachment> Buckets; // beside <Excavator>
  double PlanViewFocusDistFromExcavatorBoomPivot = 0.0;
  double ProfileViewFocusDistFromExcavatorBoomPivot = 0.0;
  uint16_t Flags = 0;
  double DogboneLen1 = 0.0;
  double DogboneLen2 = 0.0;
  double DogboneLen3 = 0.0;
  double DogboneLen4 = 0.0;
  double DogboneA2 = 0.0;
  double DogboneA5 = 0.0;
  double SecondaryBoomLength = 0.0;
  double BoomSensorPitchOffset = 0.0;
  double BoomSensorRollOffset = 0.0;
  double StickSensorPitchOffset = 0.0;
  double StickSensorRollOffset = 0.0;
  double SecondaryBoomSensorPitchOffset = 0.0;
  double SecondaryBoomSensorRollOffset = 0.0;
  double BucketSensorPitchOffset = 0.0;
  double BucketSensorRollOffset = 0.0;
  double BodySensorPitchOffset = 0.0;
  double BodySensorRollOffset = 0.0;
  double MainOffsetAbove = 0.0;
  double MainOffsetAhead = 0.0;
  double MainOffsetRight = 0.0;
  double AuxOffsetAbove = 0.0;
  double AuxOffsetAhead = 0.0;
  double AuxOffsetRight = 0.0;
  double IMUOffsetAhead = 0.0;
  double IMUOffsetRight = 0.0;
  // The later members: optional when read, appended by modify.
  bool KomatsuInterface = false;
  bool UseKomatsuPitchRoll = false;
  double KomatsuBoomPivotAheadZeroPoint = 0.0;
  double KomatsuBoomPivotRightZeroPoint = 0.0;
  double KomatsuBoomPivotAboveZeroPoint = 0.0;
  double KomatsuBodyWidth = 0.0;
  double KomatsuMovementThreshold = 0.0;
  double KomatsuGpsOffsetX = 0.0;
  double KomatsuGpsOffsetY = 0.0;
  double KomatsuGpsOffsetZ = 0.0;
  bool ZT2 = false;
  bool LogTest = false;
  double QH1ScaleFactor = 0.0;
  friend bool operator==(const XMLExcavator &, const XMLExcavator &) = default;
};

MC_MACHINE_RECORD(XMLExcavator, WithCreateFlag)
