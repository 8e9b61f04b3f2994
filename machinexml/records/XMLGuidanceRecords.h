// Guidance records with the defaults their operations start from: the reference to a road
// feature (<RoadFeature>) that the propulsion, navigation and implement records nest, and the
// steering settings (<Propulsion>) with their named 2-D offsets. Their record operations come
// with the steering guidance records.
#pragma once

#include <vector>

#include "foundation/GeoConstants.h"
#include "machinexml/XMLMachine.h"
#include "machinexml/records/XMLOffsetRecords.h"

struct XMLRoadFeature {
  CString ApplysTo;
  CString Name;
  int32_t Index = -1; // written "-1", not as the unset value
  int32_t Side = -1;
  int32_t Type = -1;
  friend bool operator==(const XMLRoadFeature &, const XMLRoadFeature &) = default;
};

struct XMLPropulsion {
  CString Type;
  XMLRoadFeature RoadFeature;
  double TrackLength = 1.5;
  double SoftWand = geo_null;
  double SoftWandInRadius = geo_null;
  double RearSoftWand = geo_null;
  double RearSoftWandInRadius = geo_null;
  double SteerOffsetAhead = 0.0;
  double AdditionalSteerOffset = 0.0;
  double TransitionEntryLength = 2.0;
  double TransitionEntryRatio = 1.0;
  double TransitionExitLength = 2.0;
  double TransitionExitRatio = 1.0;
  double TransitionEntryMaxError = 0.05;
  double TransitionExitMaxError = 0.05;
  bool TransitionAutoAdjustEnabled = false;
  bool RadiusSteering = false;
  bool CrossTrackOnly = false;
  bool ImplementAtFront = false;
  MachineHeadingOverride HeadingOverride = HeadingOverrideNone;
  double OverrideAzimuth = 0.0;
  std::vector<XMLOffset2D> Offsets;
  double TrackWidth = 0.5;
  double FrontAxleAhead = 0.0;
};
