/*
 * Converts between calendar fields and 100-ns counts since 1601 with its own arithmetic, and
 * supplies the clocks. Current dates come from the replaceable function in g_wallClock, while tick
 * counts and the performance counter read the steady clock and so ignore an installed clock. Local
 * time is made by shifting UTC seconds and reusing the UTC conversion.
 */
#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1601-01-01 to the given date (proleptic Gregorian).
int64_t DaysFrom1601(int y, int m, int d) {
  int64_t yy = y - 1601;
  // 1601 begins a 400-year cycle, so plain divisions count the leap days of the years before `y`:
  // for 2000, `yy` is 399 and gives 99 - 3 + 0 = 96.
  int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) days += DaysInMonth(y, i);
  return days + d - 1;
}

void FillFromUnixSeconds(int64_t secs, int ms, SYSTEMTIME *st) {
  FILETIME ft = U64ToFileTime(static_cast<uint64_t>(secs) * 10000000ull + kFileTimeUnixEpoch +
                              static_cast<uint64_t>(ms) * 10000ull);
  FileTimeToSystemTime(&ft, st);
}

} // namespace

bool SystemTimeToFileTime(const SYSTEMTIME *st, FILETIME *ft) {
  if (!st || !ft) return false;
  // The month must be checked before the day, since DaysInMonth uses it as a table index.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999)
    return false;
  uint64_t days = static_cast<uint64_t>(DaysFrom1601(st->wYear, st->wMonth, st->wDay));
  uint64_t ms = ((days * 24 + st->wHour) * 60 + st->wMinute) * 60000ull + st->wSecond * 1000ull + st->wMilliseconds;
  *ft = U64ToFileTime(ms * 10000ull);
  return true;
}

bool FileTimeToSystemTime(const FILETIME *ft, SYSTEMTIME *st) {
  if (!ft || !st) return false;
  uint64_t v = FileTimeToU64(*ft);
  if (v & 0x8000000000000000ull) return false;
  // Anything finer than a millisecond is dropped, so a round trip through SYSTEMTIME can lose up
  // to 9999 units.
  uint64_t ms = v / 10000ull;
  uint64_t days = ms / 86400000ull;
  uint64_t rem = ms % 86400000ull;
  SYSTEMTIME out{};
  out.wMilliseconds = static_cast<WORD>(rem % 1000);
  rem /= 1000;
  out.wSecond = static_cast<WORD>(rem % 60);
  rem /= 60;
  out.wMinute = static_cast<WORD>(rem % 60);
  out.wHour = static_cast<WORD>(rem / 60);
  out.wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
  // 400-year cycles of 146097 days, then centuries, 4-year cycles and years.
  uint64_t d = days;
  uint64_t year = 1601 + 400 * (d / 146097);
  d %= 146097;
  uint64_t c = d / 36524;
  // A cycle is one day longer than four centuries of 36524 days. On its last day, such as
  // 2000-12-31, the division gives 4, which must stay in the fourth century.
  if (c == 4) c = 3;
  year += 100 * c;
  d -= c * 36524;
  year += 4 * (d / 1461);
  d %= 1461;
  uint64_t y = d / 365;
  // The same holds for the last day of a leap year: day 1460 of the 4-year cycle divides to 4 but
  // belongs to its last year.
  if (y == 4) y = 3;
  year += y;
  d -= y * 365;
  int month = 1;
  while (d >= static_cast<uint64_t>(DaysInMonth(static_cast<int>(year), month))) {
    d -= static_cast<uint64_t>(DaysInMonth(static_cast<int>(year), month));
    ++month;
  }
  out.wYear = static_cast<WORD>(year);
  out.wMonth = static_cast<WORD>(month);
  out.wDay = static_cast<WORD>(d + 1);
  *st = out;
  return true;
}

namespace {

uint64_t SystemWallClock() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int64_t hundreds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
  return static_cast<uint64_t>(hundreds) + kFileTimeUnixEpoch;
}

std::atomic<WallClockFunction> g_wallClock{&SystemWallClock};

} // namespace

WallClockFunction SetWallClock(WallClockFunction clock) {
  // The result is never null, so passing it back restores the earlier clock.
  return g_wallClock.exchange(clock ? clock : &SystemWallClock);
}

uint64_t WallClockMilliseconds() {
  const uint64_t ft = g_wallClock.load()();
  // The test keeps the unsigned subtraction from wrapping for times before 1970.
  return ft < kFileTimeUnixEpoch ? 0 : (ft - kFileTimeUnixEpoch) / 10000;
}

void GetSystemTimeAsFileTime(FILETIME *ft) { *ft = U64ToFileTime(g_wallClock.load()()); }

void GetSystemTime(SYSTEMTIME *st) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(SYSTEMTIME *st) {
  // Seconds and milliseconds come from one reading, so they cannot disagree across a second's
  // boundary.
  const uint64_t ms = WallClockMilliseconds();
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm local;
  localtime_r(&secs, &local);
  // Shift by the zone offset and convert as if it were UTC.
  FillFromUnixSeconds(static_cast<int64_t>(secs) + local.tm_gmtoff, static_cast<int>(ms % 1000), st);
}

uint64_t GetTickCount64() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits; unsigned differences of two ticks stay right across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

bool QueryPerformanceCounter(int64_t *count) {
  if (!count) return false;
  *count = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return true;
}

bool QueryPerformanceFrequency(int64_t *frequency) {
  // Matches QueryPerformanceCounter, which counts nanoseconds.
  if (!frequency) return false;
  *frequency = 1000000000;
  return true;
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

} // namespace platform
