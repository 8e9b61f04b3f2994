// How the project formats values as edit text in the user's units: the process-wide units
// settings, reached through this small interface so that the project does not depend on how
// the settings are kept. Until the host installs its units (SetInstance), a metric default
// formats vertical distances in metres with three decimals and angles in decimal degrees.
#pragma once

#include "platform/WinTypes.h"

class CPJXQuantityFormat {
public:
  virtual ~CPJXQuantityFormat() = default;

  // The number of decimals of vertical distances.
  virtual int VDistPrecision() const = 0;
  // The angle (radians) as edit text, written into the buffer of `length` units (terminator
  // included); returns the buffer.
  virtual const WCHAR *FormatAngleForEdit(double radians, WCHAR *buffer, int length) const = 0;
  // The vertical distance (metres) with the decimals as edit text, written into the buffer.
  virtual const WCHAR *FormatVDistanceForEdit(double metres, int decimals, WCHAR *buffer, int length) const = 0;

  // The installed units, or the metric default.
  static const CPJXQuantityFormat &Instance();
  // Installs the units the project formats through (null: the metric default again); the
  // object must outlive its installation. Returns the one installed before (null: the default).
  static const CPJXQuantityFormat *SetInstance(const CPJXQuantityFormat *units);
};
