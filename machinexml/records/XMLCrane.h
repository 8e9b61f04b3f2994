// The crane (<Crane>) and its named payloads (<Payload>), both found by position.
// - The crane nests its body and boom inclinometers (each found by its MountedOn, or the first
//   one when that is empty) and its first distance sensor. An inclinometer missing from an
//   older document is read from its node id (<BodySensorID>, <BoomSensorID>); modify never
//   creates a missing inclinometer, so such a crane is rewritten whole when its modify runs
//   with the create flag at index 0.
// - Older documents kept the payloads as <Screed> children (XMLPaver.h): a screed is read as a
//   payload of its name whose Height is the screed's Width and whose Width is 0; a <Payload> of
//   the same name takes its place. Modify removes both forms and writes <Payload> children.
// - A crane that modify does not find gives way, whatever the create flag says: every crane of
//   the parent is removed and the record created anew (so a modify at an index beyond the
//   stored cranes replaces them).
#pragma once

#include <map>

#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLPaver.h"
#include "machinexml/records/XMLSensorRecords.h"

// Name, Height, Width: all required.
struct XMLPayload {
  CString Name;
  double Height = 0.0;
  double Width = 0.0;
  friend bool operator==(const XMLPayload &, const XMLPayload &) = default;
};

// The members in their interface order; the document order differs (XMLCrane.cpp). The host
// fills every member, including the two MountedOn texts; the zeros here only keep a record made
// without it defined.
struct XMLCrane {
  double BoomLength = 0.0;
  double NeedleBoomLength = 0.0;
  double CableCalibrationLength = 0.0;
  double PivotHeight = 0.0;
  double Windings = 0.0;
  XMLInclinometer BodyInclinometer;
  XMLInclinometer BoomInclinometer;
  bool UseLiebherrBodySensor = false;
  bool UseLiebherrBoomSensor = false;
  double MainOffsetAbove = 0.0;
  double MainOffsetAhead = 0.0;
  double MainOffsetRight = 0.0;
  double AuxOffsetAbove = 0.0;
  double AuxOffsetAhead = 0.0;
  double AuxOffsetRight = 0.0;
  double BodyPitchOffset = 0.0;
  double BodyRollOffset = 0.0;
  double BoomPitchOffset = 0.0;
  double BoomRollOffset = 0.0;
  int32_t PlanFocus = 0;
  int32_t ProfileFocus = 0;
  CString CurrentLoad; // text only, never checked against Payloads
  // Written under their keys, in the order of the keys' UTF-16 code units.
  std::map<CString, XMLPayload> Payloads;
  CString Hostname;
  CString Prefix;
  XMLDistanceSensor Distance;
  friend bool operator==(const XMLCrane &, const XMLCrane &) = default;
};

MC_MACHINE_RECORD(XMLPayload, WithCreateFlag)
MC_MACHINE_RECORD(XMLCrane, WithCreateFlag)
