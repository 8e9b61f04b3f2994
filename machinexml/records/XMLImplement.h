// An implement of a machine (a blade by default), stored as <Implement> and found by its
// <Name> whenever the name is given (the index then unused), else by position. It nests its
// points of interest, the road features it applies to, further points inside one
// <Additional> element, and its two-dimensional wear adjustments keyed by name.
//
// Mounted is stored as "Left", "Mid" or "Right" (0, 1, 2); any other value is written as
// "Left", and a missing element or another text reads as 0. Create also writes
// <ElevCalcPerpendicular>no</ElevCalcPerpendicular>, which nothing reads or modifies.
#pragma once

#include <map>
#include <vector>

#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLGuidanceRecords.h"
#include "machinexml/records/XMLOffsetRecords.h"

struct XMLImplement {
  CString Name = u"Implement";
  CString Type = u"Blade";
  double Width = 2.0;
  double Length = 0.01;
  double RightOffset = 0.0;
  double WearAdjustment = 0.0;
  std::vector<XMLOffset3D> PointOfInterest;
  std::vector<XMLRoadFeature> RoadFeature;
  std::vector<XMLOffset3D> Additional; // inside <Additional>, written only when not empty
  std::map<CString, BladeWearAdjustment2D> TwoDimensionalWearAdjustment; // by the entries' names
  bool BladeControlEnabled = true;
  bool UseBestFit = false;
  int32_t ElevControlAxis = 0;
  double ControlOffsetMid = 0.0;
  double AdditionalOffsetLeft = 0.0;
  double AdditionalOffsetRight = 0.0;
  int32_t CrossControl = 0;
  int32_t MainControl = 0;
  int32_t SecondaryMainControl = 0;
  double CrossSlopeOffset = 0.0;
  double CrossHeightOffset = 0.0;
  double CrossSlopeFixed = 0.0;
  double MainSlopeOffset = 0.0;
  double MainHeightOffset = 0.0;
  double MainSlopeFixed = 0.0;
  double BaseElevationOffset = 0.0;
  double SecondaryMainSlopeOffset = 0.0;
  double SecondaryMainHeightOffset = 0.0;
  double SecondaryMainSlopeFixed = 0.0;
  bool LockElevationOffsets = true;
  bool SideShiftEnabled = false;
  bool ControlAtFront = false;
  bool CrossSlopeFromSensor = false;
  bool MainSlopeFromSensor = false;
  bool AveragingEnabled = false;
  bool AdvancedSlopePageActive = false;
  int32_t LeftAveraging = 1;
  int32_t RightAveraging = 1;
  int32_t Mounted = 0; // 0 "Left", 1 "Mid", 2 "Right"
  double ThicknessPercentage = 0.25;
  double SensorLagFactor = 0.25;
  friend bool operator==(const XMLImplement &, const XMLImplement &) = default;
};

MC_MACHINE_RECORD(XMLImplement, WithCreateFlag)
