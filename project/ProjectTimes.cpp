/*
 * Converts between milliseconds since 1970 and FILETIME by a factor of 10000 and an epoch offset,
 * limiting times that are too late and refusing those too early.
 */
#include "project/ProjectTimes.h"

#include <limits>

#include "foundation/Conversions.h"
#include "platform/Time.h"

uint64_t pjxfile_TimeOrNow(uint64_t milliseconds) { return milliseconds ? milliseconds : _currentjavatime(); }

FILETIME pjxfile_FileTime(uint64_t milliseconds) {
  // The largest count whose product and sum still fit 64 bits; a larger one would wrap to an early
  // date.
  constexpr uint64_t kMax = (std::numeric_limits<uint64_t>::max() - platform::kFileTimeUnixEpoch) / 10000;
  if (milliseconds > kMax) milliseconds = kMax;
  return U64ToFileTime(milliseconds * 10000 + platform::kFileTimeUnixEpoch);
}

bool pjxfile_Milliseconds(const FILETIME &time, uint64_t &milliseconds) {
  SYSTEMTIME st{};
  if (!platform::FileTimeToSystemTime(&time, &st)) return false;
  // Tested before the unsigned subtraction below, which would wrap.
  if (FileTimeToU64(time) < platform::kFileTimeUnixEpoch) return false;
  // Whole milliseconds, as the system time holds them.
  milliseconds = (FileTimeToU64(time) - platform::kFileTimeUnixEpoch) / 10000;
  return true;
}
