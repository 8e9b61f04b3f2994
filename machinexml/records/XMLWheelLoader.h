// A wheel loader's arm geometry and sensors, stored as <WheelLoader> (found by position), and
// its buckets, stored as <WheelLoaderBucket> (found by position) beside it under the same
// parent: written after it, read from there into fresh records (one that cannot be read is
// passed over) and written anew by modify; removing the loader leaves them.
//
// The loader's three inclinometers are nested first, told apart by their MountedOn (older
// documents: <BodySensorID>, <BoomSensorID>, <BucketSensorID>); modify never adds a missing
// one. A bucket nests its tilt inclinometer (older documents: <TiltSensorID>), required when
// read only for a tilt bucket (Flags bit 0), which also derives CalculatedAngle and
// CalculatedLength as an excavator's tilting attachment does.
#pragma once

#include <vector>

#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLSensorRecords.h"

namespace machinexml::detail {
inline XMLInclinometer MountedInclinometer(const WCHAR *mountedOn) {
  XMLInclinometer i;
  i.MountedOn = mountedOn;
  return i;
}
} // namespace machinexml::detail

struct XMLWheelLoaderBucket {
  CString Name = u"Bucket";
  XMLInclinometer TiltInclinometer = machinexml::detail::MountedInclinometer(u"Tilt");
  double SensorRotationOffset = 0.0;
  uint16_t Flags = 0; // bit 0: a tilt bucket
  double Length = 1.0;
  double Width = 3.0;
  double TiltPivotOffset = 0.0;
  double TiltPivotZOffset = 0.0;
  double BaseAngle = 0.17453292519943295; // 10 degrees
  double CalculatedAngle = 0.0;           // derived
  double CalculatedLength = 0.0;          // derived
  double TiltBucketSensorPitchOffset = 0.0;
  double TiltBucketSensorRollOffset = 0.0;
  friend bool operator==(const XMLWheelLoaderBucket &, const XMLWheelLoaderBucket &) = default;
};

struct XMLWheelLoader {
  bool QH2Used = false;
  bool ZT1Used = false;
  XMLInclinometer BodyInclinometer;
  XMLInclinometer BoomInclinometer;
  XMLInclinometer BucketInclinometer;
  double BoomLength = 0.0;
  double PivotHeight = 0.0;
  double PlanViewFocusDistFromBoomPivot = 0.0;
  double ProfileViewFocusDistFromBoomPivot = 0.0;
  double BodySensorPitchOffset = 0.0;
  double BodySensorRollOffset = 0.0;
  double BoomSensorPitchOffset = 0.0;
  double BoomSensorRollOffset = 0.0;
  double BucketSensorPitchOffset = 0.0;
  double BucketSensorRollOffset = 0.0;
  CString CurrentBucket;
  std::vector<XMLWheelLoaderBucket> Buckets; // beside <WheelLoader>
  friend bool operator==(const XMLWheelLoader &, const XMLWheelLoader &) = default;
};

MC_MACHINE_RECORD(XMLWheelLoaderBucket, WithCreateFlag)
MC_MACHINE_RECORD(XMLWheelLoader, WithCreateFlag)
