// The curb-and-gutter machine (<Curber>) and its named molds (<Mold>), both found by position.
// The curber's <CurrentMold> is the only child a read requires; its other values, when they
// cannot be rewritten in place, are written anew (every stored element of the name removed).
// Its molds and transition errors (XMLPaver.h) are written anew by every modify.
#pragma once

#include <map>
#include <vector>

#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecord.h"
#include "machinexml/records/XMLPaver.h"

// Name, Ahead, Right, Above, Length, Width (Width optional when read, unset when missing from
// a new mold).
struct XMLMold {
  CString Name;
  double Ahead = 0.0;
  double Right = 0.0;
  double Above = 0.0;
  double Length = 0.0;
  double Width = geo_null;
  friend bool operator==(const XMLMold &, const XMLMold &) = default;
};

// Members in document order. The host fills every member; the zeros here only keep a record
// made without it defined.
struct XMLCurber {
  CString CurrentMold; // text only, never checked against Molds
  CString PrimaryLPSName;
  CString SecondaryLPSName;
  double FrontElevationOffset = 0.0;
  double LeftTransitionRate = 0.0;
  double RightTransitionRate = 0.0;
  // Written under their keys, in the order of the keys' UTF-16 code units.
  std::map<CString, XMLMold> Molds;
  std::vector<XMLTransitionError> TransitionErrors;
  friend bool operator==(const XMLCurber &, const XMLCurber &) = default;
};

MC_MACHINE_RECORD(XMLMold, WithCreateFlag)
MC_MACHINE_RECORD(XMLCurber, WithCreateFlag)
