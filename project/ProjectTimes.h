// The project's two forms of time: FILETIME (100 ns since 1601, in point and polyline
// records) and milliseconds since 1970-01-01 UTC (in its interfaces and other records).
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

// The time given in milliseconds, or now for 0.
uint64_t pjxfile_TimeOrNow(uint64_t milliseconds);
// Milliseconds as FILETIME; a time past the last FILETIME gives the last one.
FILETIME pjxfile_FileTime(uint64_t milliseconds);
// FILETIME as milliseconds; false (and `milliseconds` untouched) when it is no valid system
// time or lies before 1970.
bool pjxfile_Milliseconds(const FILETIME &time, uint64_t &milliseconds);
