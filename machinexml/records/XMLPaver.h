// The paving machine and its two repeated children:
// - XMLPaver (<Paver>): every child optional when read; modify counts only the screeds and the
//   transition errors, and rebuilds at any index when one of them cannot be written. The two
//   sonic sensors are <Offset2D> children, read from the first two and told apart by their
//   names "Left Sonic" and "Right Sonic"; modify writes both anew behind the plain children.
// - XMLPaverScreed (<Screed>): a named screed of a paver (the crane reads older payloads in the
//   same form, XMLCrane.h);
// - XMLTransitionError (<TransitionError>): a recorded transition error of a paver or a curber.
// All three are found by position.
#pragma once

#include <map>
#include <vector>

#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLOffsetRecords.h"

// Name, Width, LeftWidth (LeftWidth optional when read, unset when missing from a new screed).
struct XMLPaverScreed {
  CString Name;
  double Width = 0.0;
  double LeftWidth = geo_null;
  friend bool operator==(const XMLPaverScreed &, const XMLPaverScreed &) = default;
};

// Time, Side, From, To, Northing, Easting, Elevation: all required.
struct XMLTransitionError {
  CString Time;
  CString Side;
  CString From;
  CString To;
  double Northing = 0.0;
  double Easting = 0.0;
  double Elevation = 0.0;
  friend bool operator==(const XMLTransitionError &, const XMLTransitionError &) = default;
};

// The members in their interface order; the document order differs (XMLPaver.cpp). The host
// fills every member; the zeros here only keep a record made without it defined.
struct XMLPaver {
  double LeftLPSTransitionRate = 0.0;
  double RightLPSTransitionRate = 0.0;
  double LPSElevationTolerance = 0.0;
  double LPSHorizontalTolerance = 0.0;
  double LPSPrismSeparationTolerance = 0.0;
  bool TransitionLPSElevation = false;
  bool MainPrimaryActive = false;
  bool SecondaryPrimaryActive = false;
  bool DefaultElevation0Velocity0 = false;
  double LeftThicknessOffset = 0.0;
  double RightThicknessOffset = 0.0;
  CString CrossSlopeSensor;
  CString LeftMainSlopeSensor;
  CString RightMainSlopeSensor;
  CString Source2D;
  XMLOffset2D LeftSonic;  // written with the name it holds; read from the one named "Left Sonic"
  XMLOffset2D RightSonic; // likewise "Right Sonic"
  double RightElevationOffset = 0.0;
  CString PrimaryLPSName;
  CString SecondaryLPSName;
  CString CurrentScreed; // text only, never checked against Screeds
  // Written under their keys, in the order of the keys' UTF-16 code units.
  std::map<CString, XMLPaverScreed> Screeds;
  std::vector<XMLTransitionError> TransitionErrors;
  friend bool operator==(const XMLPaver &, const XMLPaver &) = default;
};

MC_MACHINE_RECORD(XMLPaverScreed, WithCreateFlag)
MC_MACHINE_RECORD(XMLTransitionError, WithCreateFlag)
MC_MACHINE_RECORD(XMLPaver, WithCreateFlag)
