// The tilt geometry of tilting attachments.
#include "machinexml/records/MachineBodyRows.h"

#include <cmath>

namespace machinexml {

TiltGeometry CalculateTiltGeometry(uint16_t flags, double length, double tiltPivotOffset, double sensorRotationOffset) {
  TiltGeometry g;
  if ((flags & 1u) == 0) return g;
  const double q = tiltPivotOffset * tiltPivotOffset + length * length;
  const double p = 2.0 * length * tiltPivotOffset * std::cos(sensorRotationOffset);
  if (!(q > p)) return g; // also when either is not a number
  g.length = std::sqrt(q - p);
  g.angle = std::asin(std::sin(sensorRotationOffset) * length / g.length);
  return g;
}

} // namespace machinexml
