// The undercarriage and blade geometry of a crawler dozer (<KomatsuAdvanced>), found by
// position. Every value is required when read and modified; a modify that cannot write one
// (with the create flag) writes the record anew at any index. Its removal also removes the
// element of the same position under the older name <Dantotsu>, which is never read.
#pragma once

#include <cstdint>

#include "machinexml/MachineRecord.h"

struct XMLDantotsu {
  // The host's own: no operation reads or writes it.
  uint64_t HostData = 0;
  double IdlerLeftXPos = 0.0;
  double IdlerLeftYPos = 0.0;
  double IdlerLeftZPos = 0.0;
  double IdlerRightXPos = 0.0;
  double IdlerRightYPos = 0.0;
  double IdlerRightZPos = 0.0;
  double SprocketLeftXPos = 0.0;
  double SprocketLeftYPos = 0.0;
  double SprocketLeftZPos = 0.0;
  double SprocketRightXPos = 0.0;
  double SprocketRightYPos = 0.0;
  double SprocketRightZPos = 0.0;
  double IdlerToGroundLeftZ = 0.0;
  double IdlerToGroundRightZ = 0.0;
  double SprocketToGroundLeftZ = 0.0;
  double SprocketToGroundRightZ = 0.0;
  double CuttingEdgeLengthDefault = 0.0;
  double CuttingEdgeLength = 0.0;
  double TrackRollerLinkageHeightDefault = 0.0;
  double TrackRollerLinkageHeight = 0.0;
  double PitchingRodLengthDefault = 0.0;
  double PitchingRodLength = 0.0;
  double TrackShoeWidth = 0.0;
  bool DiggingMode = false; // written last
  int32_t BladeType = 0;
  int32_t BladeLoad = 0;
  int32_t CuttingMode = 0;
  friend bool operator==(const XMLDantotsu &, const XMLDantotsu &) = default;
};

MC_MACHINE_RECORD(XMLDantotsu, WithCreateFlag)
