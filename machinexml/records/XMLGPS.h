// The satellite (GNSS) receiver used as a position sensor: a <PositionSensor> with the
// receiver's link, its correction radio, up to two antennas, its accuracy limits and
// tracking options, and the link of an auxiliary receiver inside <AuxGPS>:
//
//   <PositionSensor>
//       <Type>...</Type> <Name>...</Name> <MountedOn>...</MountedOn>    (Type before Name)
//       <ConnectionType>...</ConnectionType> ...     the receiver's link (XMLComms.h)
//       <GNSSRadio>...</GNSSRadio>                    the radio (XMLGNSSRadio.h)
//       <GNSSAntenna>...</GNSSAntenna>                the main antenna
//       <GNSSAntenna>...</GNSSAntenna>                the second, only when it has a Name
//       <MaxRovingHRMS> ... <DualSlopeOffset>         the values, in the order of the struct's
//                                                     rows (XMLGPS.cpp)
//       <AuxGPS><ConnectionType>...</AuxGPS>          the auxiliary receiver's link
//   </PositionSensor>
//
// Finding a receiver (extract and modify): with index 0, a Name and a Type, the first sensor
// with both; with index 0, a Name and no Type, the first with that Name; else the index-th
// sensor of the record's Type (counting only sensors of that type), which needs a Type: with
// neither key, or with no Type and an index other than 0, the operation fails with
// "Extract GPS Record: Name and Type cannot both be empty" (modify: "Modify GPS Record: ...").
// Remove: with index 0 and a Name, the first sensor with that Name and Type (an empty Type
// matching an empty <Type>); else the index-th <PositionSensor> whatever its type.
//
// Extract sets KeyFieldsRead (bit 0: <Type> read, bit 1: <Name> read) and clears the second
// antenna's Name when that antenna cannot be read. Modify never rewrites <Name> and creates
// nothing; it keeps at most two antennas (the second removed when the record has none,
// written anew when it cannot be rewritten) and adds <AuxGPS> where it is missing.
#pragma once

#include "machinexml/records/XMLComms.h"
#include "machinexml/records/XMLGNSSRadio.h"
#include "machinexml/records/XMLPositionSensor.h"

// <GNSSAntenna>: found by position among the antennas of its parent.
struct XMLGNSSAntenna {
  CString Type;
  CString Name;
  double KB2OrientationOffset = 0.0;
  double KB2PitchOffset = 0.0;
  friend bool operator==(const XMLGNSSAntenna &, const XMLGNSSAntenna &) = default;
};

struct XMLGPS {
  CString Type;
  CString Name;
  CString MountedOn;
  XMLComms Comms;         // the receiver's link
  XMLComms AuxComms;      // the auxiliary receiver's link
  XMLGNSSRadio Radio;
  XMLGNSSAntenna Antenna; // the main antenna
  XMLGNSSAntenna SecondAntenna; // none when its Name is empty
  double MaxRovingHRMS = 0.0;
  double MaxRovingVRMS = 0.0;
  double MaxStaticHRMS = 0.0;
  double MaxStaticVRMS = 0.0;
  double MaxControlHRMS = 0.0;
  double MaxControlVRMS = 0.0;
  int32_t AcceptablePrecision = 0;
  bool RoverCoopTracking = false;
  bool RoverMultipath = false;
  bool RoverGlonass = false;
  bool RoverBeidou = false;
  bool RoverGalileo = false;
  bool RoverQZSS = false;
  CString ReferenceStationManufacturer;
  CString BTFarbondBasePin;
  int32_t ReqStaticMeasurementCount = 0;
  int32_t ReqControlMeasurementCount = 0;
  DWORD Flags = 0;
  double ElevationOffset = 0.0;
  int32_t ElevationMask = 0;
  bool KineloMode = false;
  int32_t QH2Port = 0;
  double DualSlopeOffset = 0.0;
  DWORD KeyFieldsRead = 0; // set by extract, never written
  friend bool operator==(const XMLGPS &, const XMLGPS &) = default;
};

MC_MACHINE_RECORD(XMLGNSSAntenna, WithoutCreateFlag)
MC_MACHINE_RECORD(XMLGPS, WithoutCreateFlag)
