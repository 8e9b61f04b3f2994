// The gain settings of the millimetre-accuracy system and the transmitter port used last. The
// system is a position sensor whose <Type> is "Plexo"; the record has no element of its own:
// its five elements are children of the parent given to the operations, normally that sensor:
//
//   <PositionSensor>
//       <Name>Mast</Name> <Type>Plexo</Type> ...
//       <GainVariable>yes</GainVariable> <GainAtZeroVelocity>4</GainAtZeroVelocity>
//       <GainStep>2</GainStep> <VelocityStep>0.500000</VelocityStep>
//       <LastPlexoTransmitterPort>3</LastPlexoTransmitterPort>
//       <Ovaro>...</Ovaro>                            the laser receiver (XMLOvaro.h)
//   </PositionSensor>
//
// Extract and modify take the first element of each name (the index is not used; a
// <GainVariable> that cannot be rewritten is appended anew). Remove takes the index-th of
// each name and succeeds when it found all but <GainVariable>.
//
// By sensor name (CXMLMachineFile::ExtractRecord(sensorName, ...) and the like): in the
// "Plexo" sensor of that name, or the index-th "Plexo" sensor.
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLPlexo {
  bool GainVariable = false;
  int32_t GainAtZeroVelocity = 0;
  int32_t GainStep = 0;
  double VelocityStep = 0.0;
  int32_t LastPlexoTransmitterPort = 0;
  friend bool operator==(const XMLPlexo &, const XMLPlexo &) = default;
};

MC_MACHINE_RECORD(XMLPlexo, WithoutCreateFlag)
MC_RECORD_IN_SENSOR(XMLPlexo, u"Plexo")
