// The Rbus control interface: <ControlInterface> whose <Type> is one of the five texts of the
// Rbus family, chosen by the record's variant code:
//   0 "Rbus" (and every code other than 1 to 4 when written), 1 "Rbus J1939", 2 "Wirtgen",
//   3 "Ligchine", 4 "Rbus RS232"
// then <CanPort>, <NoplexoTimeout> (both required when read and modified), <WorkingWindow>
// and <AzimuthPositionOffsetAhead> (optional when read; one that cannot be rewritten is
// appended anew, and only a failed append counts).
//
// Extract, modify and remove take the first interface of any of the five variants at or
// after position `index`, whatever the record's code; extract sets the code from the text
// found, and modify rewrites <Type> when the record's code names another variant. A modify
// that finds none, or fails at any index, replaces every Rbus interface of the parent, of
// any variant, by one new one (with the create flag).
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLRbus {
  int32_t Type = 0; // the variant code
  int32_t CanPort = 0;
  DWORD NoplexoTimeout = 0;
  double WorkingWindow = 0.0;
  double AzimuthPositionOffsetAhead = 0.0;
  friend bool operator==(const XMLRbus &, const XMLRbus &) = default;
};

MC_MACHINE_RECORD(XMLRbus, WithCreateFlag)
