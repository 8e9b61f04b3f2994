// A value type of the utility library of which only the members and the copying are part
// of this library: a copy gets fresh locks of its own; assignment copies the values and
// leaves both objects' locks as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/CriticalSectionWrapper.h"

namespace vrx_util {

class Profiler {
public:
  Profiler() = default;
  // The lock members copy as fresh, unlocked locks and assign as no-ops, so the defaults
  // give exactly the copying described above.
  Profiler(const Profiler &) = default;
  Profiler &operator=(const Profiler &) = default;

  std::vector<uint32_t> m_samples;
  int32_t m_first = 0;
  CriticalSectionWrapper m_lock1;
  CriticalSectionWrapper m_lock2;
  int32_t m_second = 0;
};

} // namespace vrx_util
