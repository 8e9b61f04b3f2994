// Position sensing by a total station and by the HK8100 sensor, with their accessories:
//
// XMLTotalStation: a tracking total station, a <PositionSensor> whose <Type> is the record's
// Type ("TotalStation" written when it is empty): <Name>, <Type>, <MountedOn>, the
// communication settings (XMLComms.h), then the station, search, tracking, prism and
// radio-control values in the order of its rows (XMLTotalStation.cpp); the later ones are
// optional when read. Extract and modify find it with index 0 by Name and Type (both given)
// or by Name; else as the index-th sensor of the Type (counting only those), which needs a
// Type ("Extract TotalStation Record: Name and Type cannot both be empty"). Extract sets
// KeyFieldsRead (bit 0 <Type>, bit 1 <Name>). Modify has the create flag: a missing station
// is created, and a station whose rewrite failed is replaced (index 0); remove finds it with
// index 0 and a Name by Name and Type, else as the index-th sensor of the Type.
//
// XMLHK8100: a <PositionSensor> with <Type>HK8100</Type> first, then <Name>, <RadioType>,
// <MountedOn> and the communication settings; found with index 0 by Name (and the type),
// else as the index-th HK8100. Modify leaves <Type> alone and creates nothing.
//
// XMLQT470VS: the home values of the QT470VS total station, <HomeH> and <HomeV>, without an
// element of their own: children of the parent given (a total-station <PositionSensor>).
// Extract and modify take the first of each; remove the index-th of each. By sensor name: in
// the "TotalStation" sensor of that name, or the index-th one.
//
// XMLRangePoleDimensions: <RangePoleDimensions> with <MeasureToBase> and <Height>, found by
// position; modify has the create flag.
#pragma once

#include "machinexml/records/XMLPositionSensor.h"

struct XMLTotalStation {
  CString Type; // empty: created as "TotalStation"
  CString Name;
  CString MountedOn;
  XMLComms Comms;
  double LastStationNorth = 0.0;
  double LastStationEast = 0.0;
  double LastStationElev = 0.0;
  double LastHi = 0.0;
  double SearchLimitL = 0.0;
  double SearchLimitR = 0.0;
  double SearchLimitU = 0.0;
  double SearchLimitD = 0.0;
  int32_t SearchTimeout = 0;
  int32_t TrackSensitivity = 0;
  int32_t TrackSpeed = 0;
  bool TrackIndicator = false;
  bool AutoLockMeasure = false;
  bool UseTSSearchArea = false;
  bool UseQuickTopo = false;
  double PrismConstant = 0.0;
  int32_t ReflectorType = 0;
  int32_t Channel = 0;
  int32_t RCChannel = 0;
  int32_t RCSensitivity = 0;
  DWORD KeyFieldsRead = 0; // set by extract, never written
  double ElevationOffset = 0.0;
  double TransitionNorthingCorrection = 0.0;
  double TransitionEastingCorrection = 0.0;
  double TransitionElevationCorrection = 0.0;
  int32_t EDMLevel = 0;
  bool AutoPointing = false;
  bool SearchSpiralGS = false;
  bool InUse = false;
  double MaxRovingHRMS = 0.0;
  double MaxRovingVRMS = 0.0;
  friend bool operator==(const XMLTotalStation &, const XMLTotalStation &) = default;
};

struct XMLHK8100 {
  CString Name;
  CString RadioType;
  CString MountedOn;
  XMLComms Comms;
  friend bool operator==(const XMLHK8100 &, const XMLHK8100 &) = default;
};

struct XMLQT470VS {
  double HomeH = 0.0;
  double HomeV = 0.0;
  friend bool operator==(const XMLQT470VS &, const XMLQT470VS &) = default;
};

struct XMLRangePoleDimensions {
  int32_t MeasureToBase = 0;
  double Height = 0.0;
  friend bool operator==(const XMLRangePoleDimensions &, const XMLRangePoleDimensions &) = default;
};

MC_MACHINE_RECORD(XMLTotalStation, WithCreateFlag)
MC_MACHINE_RECORD(XMLHK8100, WithoutCreateFlag)
MC_MACHINE_RECORD(XMLQT470VS, WithoutCreateFlag)
MC_RECORD_IN_SENSOR(XMLQT470VS, u"TotalStation")
MC_MACHINE_RECORD(XMLRangePoleDimensions, WithCreateFlag)
