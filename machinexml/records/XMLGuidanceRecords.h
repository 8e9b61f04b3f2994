// The steering guidance records, each found by position among its parent's elements of that
// name (by default the current Machine's):
// - XMLRoadFeature (<RoadFeature>): a reference to a feature of a road design, nested in the
//   propulsion, navigation and implement records; ModifyRecord has no create flag and never
//   creates a missing one;
// - XMLPropulsion (<Propulsion>): the steering settings, with a road feature and a list of
//   named 2-D offsets; an unset SteerOffsetAhead or AdditionalSteerOffset reads as 0, and the
//   list read ends at the first offset that cannot be read;
// - XMLNavigation (<Navigation>): what the navigation along a road targets and where it takes
//   its elevation, with a road feature;
// - XMLDesignTransitions (<DesignTransitions>): when guidance switches between design
//   surfaces and target points; its elements stand in another order than its fields.
// The enumerations are stored as their texts (a text outside the table reads as 0, a missing
// element leaves the member as it was). The record operations rewrite the nested road feature
// in place; one that is missing fails the modify (which then rebuilds the whole record when
// the create flag is set and the index is 0).
#pragma once

#include <vector>

#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecord.h"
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
  friend bool operator==(const XMLPropulsion &, const XMLPropulsion &) = default;
};

struct XMLNavigation {
  NAVIGATION_MODE Mode = NavRunningStation;
  double TargetStation = 0.0;
  bool SteeringEqualsStationing = false;
  NAVIGATION_ELEVATION_MODE ElevationMode = NavElevSurface;
  double FeatureVOffset = 0.0;
  double UserdefinedGrade = 0.0;
  bool AddUserdefinedGradeToCL = false;
  double ExtendFeatureOffset = 0.0;
  XMLRoadFeature RoadFeature;
  friend bool operator==(const XMLNavigation &, const XMLNavigation &) = default;
};

// Written Flags, SeparationAny, SeparationHigher, SeparationLower, TravelDistance, then the
// three target-point thresholds (added later: optional when read, not counted by modify).
struct XMLDesignTransitions {
  DWORD Flags = 0;
  double MinSurfaceSwitchSeparationAny = 0.0;
  double MinSurfaceSwitchTravelDistance = 0.0;
  double MinSurfaceSwitchSeparationHigher = 0.0;
  double MinSurfaceSwitchSeparationLower = 0.0;
  double MinTargetPointSwitchProximity = 0.0;
  double MinTargetPointSwitchViewDistance = 0.0;
  double MinTargetPointSwitchViewDeadband = 0.0;
  friend bool operator==(const XMLDesignTransitions &, const XMLDesignTransitions &) = default;
};

MC_MACHINE_RECORD(XMLRoadFeature, WithoutCreateFlag)
MC_MACHINE_RECORD(XMLPropulsion, WithCreateFlag)
MC_MACHINE_RECORD(XMLNavigation, WithCreateFlag)
MC_MACHINE_RECORD(XMLDesignTransitions, WithCreateFlag)
