// The tuning records of machine controllers: the multipliers that eleven control interfaces
// nest (<Multipliers>), the PID gains (<KBx7-PID>) and valve outputs (<KBx7-PLUS1> with one
// <VALVE> per output) of the KBx7 control box, and the model text (<JDID>). All are found by
// position among their parent's elements of that name.
#pragma once

#include <vector>

#include "machinexml/MachineRecord.h"

// <Multipliers>: fourteen doubles; the six corrections are required when read, the eight
// gains (added later) optional, and appended by modify where a document lacks them.
struct XMLMultipliers {
  double SteeringFront = 0.0;
  double SteeringRear = 0.0;
  double CrossTrackFront = 0.0;
  double CrossTrackRear = 0.0;
  double ElevationFront = 0.0;
  double ElevationRear = 0.0;
  double SteeringGainFront = 0.0;
  double SteeringGainRear = 0.0;
  double CrossTrackGainFront = 0.0;
  double CrossTrackGainRear = 0.0;
  double InRadiusCrossTrackGainFront = 0.0;
  double InRadiusCrossTrackGainRear = 0.0;
  double ElevationGainFront = 0.0;
  double ElevationGainRear = 0.0;
  friend bool operator==(const XMLMultipliers &, const XMLMultipliers &) = default;
};

// <KBx7-PID>: kP, kI, kD, hysteresis. Remove takes the first element whatever the index.
struct XMLKbx7PID {
  int32_t kP = 0;
  int32_t kI = 0;
  int32_t kD = 0;
  int32_t hysteresis = 0;
  friend bool operator==(const XMLKbx7PID &, const XMLKbx7PID &) = default;
};

// <KBx7-PLUS1>: the first such element of the parent, holding one <VALVE> per output.
// Extract and modify work on the items the caller's Valves holds (item k on the VALVE at
// position index + k), neither shrinking nor growing it.
struct XMLKbx7Plus1 {
  // <VALVE>: Mode, PwmFreq, DitherFreq, DitherAmp, MaxCurrent, ValveOffset. Remove takes the
  // first VALVE whatever the index.
  struct ValveParameters {
    int32_t Mode = 0;
    int32_t PwmFreq = 0;
    int32_t DitherFreq = 0;
    int32_t DitherAmp = 0;
    int32_t MaxCurrent = 0;
    int32_t Unused = 0; // kept by the host; not stored in the document
    int32_t ValveOffset = 0;
    friend bool operator==(const ValveParameters &, const ValveParameters &) = default;
  };
  std::vector<ValveParameters> Valves;
  friend bool operator==(const XMLKbx7Plus1 &, const XMLKbx7Plus1 &) = default;
};

// <JDID>: Model.
struct XMLJDID {
  CString Model;
  friend bool operator==(const XMLJDID &, const XMLJDID &) = default;
};

MC_MACHINE_RECORD(XMLMultipliers, WithCreateFlag)
MC_MACHINE_RECORD(XMLKbx7PID, WithCreateFlag)
MC_MACHINE_RECORD(XMLKbx7Plus1::ValveParameters, WithCreateFlag)
MC_MACHINE_RECORD(XMLKbx7Plus1, WithCreateFlag)
MC_MACHINE_RECORD(XMLJDID, WithCreateFlag)
