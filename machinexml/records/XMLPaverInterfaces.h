// The paver and curber control interfaces, <ControlInterface> elements told apart by their
// <Type>: "Wirtgen SP", "Wirtgen PLC", "Guntert and Zimmerman", "Miller Formless",
// "Power Curber", "Power Paver" and "ParkBully" (compared exactly: "Wirtgen", an Rbus
// variant, is none of them).
//
// Each holds a time-out, the half track length and <Multipliers>, written in that order;
// extract and modify take the half track length first. Wirtgen SP also holds the X offset
// between chassis and mold, first in every operation. Every value is required. A modify that
// finds no interface of the type, or fails at any index, replaces every one of the type under
// the parent by one new one (with the create flag).
#pragma once

#include "machinexml/records/XMLTuningRecords.h"

struct XMLWirtgenSP {
  double XOffsetChassisMold = 0.0;
  DWORD NoplexoTimeout = 0;
  double HalfTrackLength = 0.0;
  XMLMultipliers Multipliers;
  friend bool operator==(const XMLWirtgenSP &, const XMLWirtgenSP &) = default;
};

struct XMLWirtgenPLC {
  DWORD NoplexoTimeout = 0;
  double HalfTrackLength = 0.0;
  XMLMultipliers Multipliers;
  friend bool operator==(const XMLWirtgenPLC &, const XMLWirtgenPLC &) = default;
};

struct XMLGandZ { // "Guntert and Zimmerman"
  DWORD NoplexoTimeout = 0;
  double HalfTrackLength = 0.0;
  XMLMultipliers Multipliers;
  friend bool operator==(const XMLGandZ &, const XMLGandZ &) = default;
};

struct XMLMillerFormless {
  DWORD NoplexoTimeout = 0;
  double HalfTrackLength = 0.0;
  XMLMultipliers Multipliers;
  friend bool operator==(const XMLMillerFormless &, const XMLMillerFormless &) = default;
};

struct XMLPowerCurber {
  DWORD NoplexoTimeout = 0;
  double HalfTrackLength = 0.0;
  XMLMultipliers Multipliers;
  friend bool operator==(const XMLPowerCurber &, const XMLPowerCurber &) = default;
};

struct XMLPowerPaver {
  DWORD NoplexoTimeout = 0;
  double HalfTrackLength = 0.0;
  XMLMultipliers Multipliers;
  friend bool operator==(const XMLPowerPaver &, const XMLPowerPaver &) = default;
};

struct XMLParkBully {
  DWORD NoplexoTimeout = 0;
  double HalfTrackLength = 0.0;
  XMLMultipliers Multipliers;
  friend bool operator==(const XMLParkBully &, const XMLParkBully &) = default;
};

MC_MACHINE_RECORD(XMLWirtgenSP, WithCreateFlag)
MC_MACHINE_RECORD(XMLWirtgenPLC, WithCreateFlag)
MC_MACHINE_RECORD(XMLGandZ, WithCreateFlag)
MC_MACHINE_RECORD(XMLMillerFormless, WithCreateFlag)
MC_MACHINE_RECORD(XMLPowerCurber, WithCreateFlag)
MC_MACHINE_RECORD(XMLPowerPaver, WithCreateFlag)
MC_MACHINE_RECORD(XMLParkBully, WithCreateFlag)
