// The named offsets that other records nest: a point of interest, a 2-D offset, a pair of tilt
// corrections and a set of blade-wear measurements. Each is found by its <Name> when the
// index is 0 and the name is given (else by position); ModifyRecord has no create flag and
// never creates a missing record.
#pragma once

#include <vector>

#include "machinexml/MachineRecord.h"

// <PointOfInterest>: Name, StringID, Ahead, Above, Right (StringID optional when read).
struct XMLOffset3D {
  CString Name;
  int32_t StringID = 0;
  double Above = 0.0;
  double Ahead = 0.0;
  double Right = 0.0;
  friend bool operator==(const XMLOffset3D &, const XMLOffset3D &) = default;
};

// <Offset2D>: Name, Ahead, Right.
struct XMLOffset2D {
  CString Name;
  double Ahead = 0.0;
  double Right = 0.0;
  friend bool operator==(const XMLOffset2D &, const XMLOffset2D &) = default;
};

// <TiltOffset>: Name, Pitch, Roll.
struct XMLTiltOffset {
  CString Name;
  double Pitch = 0.0;
  double Roll = 0.0;
  friend bool operator==(const XMLTiltOffset &, const XMLTiltOffset &) = default;
};

// <TwoDimensionalWearAdjustment>: Name and seven measurements, entry i of Values under the
// i-th name of BladeWearAdjustment2D::ValueElement. Create and modify refuse a Values with
// fewer than seven entries; extract makes it seven long.
struct BladeWearAdjustment2D {
  static constexpr int kValueCount = 7;
  // The element of entry i (0 to 6), spelled as the documents have it; empty for any other i.
  static const WCHAR *ValueElement(int i);

  CString Name;
  std::vector<double> Values = std::vector<double>(kValueCount, 0.0);
  friend bool operator==(const BladeWearAdjustment2D &, const BladeWearAdjustment2D &) = default;
};

MC_MACHINE_RECORD(XMLOffset3D, WithoutCreateFlag)
MC_MACHINE_RECORD(XMLOffset2D, WithoutCreateFlag)
MC_MACHINE_RECORD(XMLTiltOffset, WithoutCreateFlag)
MC_MACHINE_RECORD(BladeWearAdjustment2D, WithoutCreateFlag)
