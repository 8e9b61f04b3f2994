// Calendar and clock services: conversions between SYSTEMTIME and FILETIME with the
// platform's validity rules, the current time, a millisecond tick count and a
// high-resolution counter.
#pragma once

#include "platform/WinTypes.h"

namespace platform {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// Fails (false, output untouched) unless year is 1601..30827, month 1..12, day valid for the
// month, hour < 24, minute < 60, second < 60 and milliseconds < 1000. The day of week is ignored.
bool SystemTimeToFileTime(const SYSTEMTIME *st, FILETIME *ft);
// Fails for values with the top bit set; fills every field including the day of week.
bool FileTimeToSystemTime(const FILETIME *ft, SYSTEMTIME *st);

// The wall clock that every "now" of the library reads: 100-ns intervals since 1601-01-01 UTC.
// A host or a test may install a clock of its own (a fixed or stepped one, so that times
// derived from "now" are reproducible); null restores the system clock. Returns the clock that
// was installed before.
using WallClockFunction = uint64_t (*)();
WallClockFunction SetWallClock(WallClockFunction clock);
// Now, in milliseconds since 1970-01-01 UTC, from the installed wall clock (0 before 1970).
uint64_t WallClockMilliseconds();

void GetSystemTime(SYSTEMTIME *st);         // now, UTC
void GetLocalTime(SYSTEMTIME *st);          // now, in the local time zone
void GetSystemTimeAsFileTime(FILETIME *ft); // now, UTC

// Milliseconds of a monotonic clock (wraps after 49.7 days like the platform's tick count).
DWORD GetTickCount();
uint64_t GetTickCount64();
// A monotonic high-resolution counter and its frequency (counts per second).
bool QueryPerformanceCounter(int64_t *count);
bool QueryPerformanceFrequency(int64_t *frequency);

// Sleeps the calling thread.
void Sleep(DWORD milliseconds);

} // namespace platform
