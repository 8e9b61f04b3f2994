// The ASCII input/output control interface: <ControlInterface> with <Type> "AsciiIO", then
// the communication settings of its link inline (<ConnectionType> ... <LRBluetoothPIN>),
// <Format>, one <Identifier> per entry of Identifiers (none for an empty list), <Rate>,
// <RateWithoutMovement> and <Movement>.
//
// Extract requires the link settings (by the link's rules), Format, the two rates and
// Movement; it reads the identifiers in document order, wherever they stand, into an emptied
// list (they never count). Modify updates the values in place and rewrites the list: every
// <Identifier> removed and the entries appended at the end of the interface (after
// <Movement>, where both orders read alike). Modify has no create flag: a missing interface
// is not created, and a failed one not rebuilt.
#pragma once

#include <vector>

#include "machinexml/records/XMLComms.h"

struct XMLAsciiIO {
  XMLComms Comms;
  CString Format;
  std::vector<CString> Identifiers;
  DWORD Rate = 0;
  DWORD RateWithoutMovement = 0;
  double Movement = 0.0;
  friend bool operator==(const XMLAsciiIO &, const XMLAsciiIO &) = default;
};

MC_MACHINE_RECORD(XMLAsciiIO, WithoutCreateFlag)
