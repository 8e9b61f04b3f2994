// The laser receiver of the millimetre-accuracy system (<Ovaro>, normally inside the "Plexo"
// <PositionSensor>): port, gain, transmitter compatibility, conservatism, filter values,
// height compensation, loss strategy, search and hold times and clock synchronisation.
//
//   <Ovaro>
//       <Port>2</Port> <Gain>Auto</Gain> <TXCompatibility>65535</TXCompatibility>
//       <Flags>0</Flags> <Conservatism>50</Conservatism> <COR>0.200000</COR>
//       <FilterBias>0.999000</FilterBias> <HeightCompensation>Off</HeightCompensation>
//       <LossStrategy>Permanent</LossStrategy> <SearchTime>4.000000</SearchTime>
//       <HoldTime>60.000000</HoldTime> <SynchronizeGPSClock>yes</SynchronizeGPSClock>
//   </Ovaro>
//
// Gain is an index into the ten gain names "0" to "8" and "Auto" (9), stored as the name: a
// text that is none of them leaves Gain as it was (and the read succeeds); a Gain above 9 has
// no name and is refused by create and modify. A <Conservatism> of 0 reads as 50; a missing
// <SynchronizeGPSClock> leaves the member as it was. Found by position among the parent's
// <Ovaro> elements; modify has no create flag. By sensor name (CXMLMachineFile's operations
// with a sensor name): inside the "Plexo" sensor of that name, or the index-th "Plexo" sensor,
// where a modify creates the record when it is missing.
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLOvaro {
  static constexpr int kGainCount = 10;
  // The name of gain index i ("0" to "8", "Auto"); null for any other index.
  static const WCHAR *GainName(int i);

  uint8_t Port = 2;
  uint8_t Gain = 9; // "Auto"
  uint16_t TXCompatibility = 65535;
  uint16_t Conservatism = 50;
  uint16_t Flags = 0; // bits 0 to 3: the receiver's four options
  float COR = 0.2f;
  float FilterBias = 0.999f;
  CString HeightCompensation;
  CString LossStrategy;
  double SearchTime = 4.0;
  double HoldTime = 60.0;
  bool SynchronizeGPSClock = true;
  friend bool operator==(const XMLOvaro &, const XMLOvaro &) = default;
};

MC_MACHINE_RECORD(XMLOvaro, WithoutCreateFlag)
MC_RECORD_IN_SENSOR(XMLOvaro, u"Plexo")
