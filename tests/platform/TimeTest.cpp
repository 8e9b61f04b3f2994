/*
 * Checks the conversions between calendar fields and 100 ns tick counts since 1601, and the clocks
 * built on them. Known instants and refused inputs fix the limits, and a day-by-day sweep compares
 * the results with gmtime_r. The clock tests first install a fixed wall clock and then read the
 * real one, so the fixed clock has to be gone again when its scope ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "platform/Time.h"
#include "tests/FixedClock.h"

using namespace platform;

namespace {

// Comparing bytes works because the structure is eight 16-bit fields with no padding between them.
// The day of week therefore counts as well.
bool operator==(const SYSTEMTIME &a, const SYSTEMTIME &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Gives failure messages and traces a readable form. Even with 65535 in each field the text takes
// 51 characters, so the buffer is large enough for the invalid dates too.
std::string Text(const SYSTEMTIME &t) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return buf;
}

// Each instant is converted to ticks and back. For 2024-02-29 the count is 1709164800000 ms *
// 10000 + 116444736000000000 = 133536384000000000, and the last millisecond of that day adds
// 86399999 * 10000.
TEST(Time, KnownInstantsRoundTrip) {
  struct Case {
    SYSTEMTIME st; // year, month, day of week, day, hour, minute, second, ms
    uint64_t ft;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},                                 // a Monday
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},             // a Thursday
      {{2024, 2, 4, 29, 0, 0, 0, 0}, 133536384000000000ull},            // 1709164800000 ms after 1970
      {{2024, 2, 4, 29, 23, 59, 59, 999}, 133537247999990000ull},
      {{9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000ull},
  };
  EXPECT_EQ(kFileTimeUnixEpoch, cases[1].ft);
  for (const auto &c : cases) {
    SCOPED_TRACE(Text(c.st));
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(c.ft, FileTimeToU64(ft));
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(Text(c.st), Text(st));
  }
  // The largest FILETIME the platform converts.
  FILETIME top = U64ToFileTime(0x7FFFFFFFFFFFFFFFull);
  SYSTEMTIME st{};
  ASSERT_TRUE(FileTimeToSystemTime(&top, &st));
  // This instant is checked in one direction only: its year 30828 is past the last one
  // SystemTimeToFileTime accepts.
  EXPECT_EQ("30828-09-14 02:48:05.477 dow 4", Text(st));
  // The day of week given to SystemTimeToFileTime is ignored.
  SYSTEMTIME wrongDow{1970, 1, 6, 1, 0, 0, 0, 0};
  // 1970-01-01 was a Thursday (4), yet passing 6 must still give the epoch, so the date alone
  // decides the result.
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&wrongDow, &ft));
  EXPECT_EQ(kFileTimeUnixEpoch, FileTimeToU64(ft));
}

TEST(Time, InvalidInputsAreRefusedAndLeaveTheOutputAlone) {
  // Each entry breaks one rule and keeps the other fields valid, so a refusal can be traced to
  // that rule. The day of week is left at 0 because it is not looked at.
  const SYSTEMTIME bad[] = {
      {2024, 13, 0, 1, 0, 0, 0, 0},   // month 13
      {2024, 0, 0, 1, 0, 0, 0, 0},    // month 0
      {2023, 2, 0, 30, 0, 0, 0, 0},   // Feb 30
      {2023, 2, 0, 29, 0, 0, 0, 0},   // Feb 29 in a year that is not a leap year
      {1900, 2, 0, 29, 0, 0, 0, 0},   // nor is a century not divisible by 400
      {2024, 4, 0, 31, 0, 0, 0, 0},   // April 31
      {2024, 1, 0, 0, 0, 0, 0, 0},    // day 0
      {1600, 12, 0, 31, 23, 59, 59, 999}, // before 1601
      {30828, 1, 0, 1, 0, 0, 0, 0},   // after 30827
      {2024, 1, 0, 1, 24, 0, 0, 0},   // hour 24
      {2024, 1, 0, 1, 0, 60, 0, 0},   // minute 60
      {2024, 1, 0, 1, 0, 0, 60, 0},   // second 60
      {2024, 1, 0, 1, 0, 0, 0, 1000}, // 1000 ms
  };
  for (const auto &st : bad) {
    SCOPED_TRACE(Text(st));
    // Recognizable values in both halves show whether a refused conversion wrote to its output.
    FILETIME ft{0x12345678u, 0x9ABCDEFu};
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(0x12345678u, ft.dwLowDateTime);
    EXPECT_EQ(0x9ABCDEFu, ft.dwHighDateTime);
  }
  // The counterpart of 1900 above: 2000 is divisible by 400, so February 29 exists.
  SYSTEMTIME leap2000{2000, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft{};
  EXPECT_TRUE(SystemTimeToFileTime(&leap2000, &ft));

  // The first value is one above the largest that converts; both have the top bit set.
  for (uint64_t v : {0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull}) {
    FILETIME top = U64ToFileTime(v);
    // Eight different values, so that the first and last fields can be seen to be untouched.
    SYSTEMTIME st{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(FileTimeToSystemTime(&top, &st));
    EXPECT_EQ(1, st.wYear);
    EXPECT_EQ(8, st.wMilliseconds);
  }
  EXPECT_FALSE(SystemTimeToFileTime(nullptr, &ft));
  EXPECT_FALSE(FileTimeToSystemTime(&ft, nullptr));
}

// Every day from 1601 to 2600 against the C library's calendar (an independent computation),
// through both conversions.
TEST(Time, EveryDayAgreesWithTheCLibrary) {
  const int64_t firstDay = -134774; // 1601-01-01 in days since 1970
  const int64_t lastDay = 230000;   // in 2599
  int failures = 0;
  // Stops after five failures, since one calendar error could otherwise report hundreds of
  // thousands of days.
  for (int64_t day = firstDay; day <= lastDay && failures < 5; ++day) {
    const int64_t secs = day * 86400 + 12 * 3600 + 34 * 60 + 56; // 12:34:56.789
    const time_t t = static_cast<time_t>(secs);
    struct tm tm;
    ASSERT_NE(nullptr, gmtime_r(&t, &tm));
    // The C library counts years from 1900 and months from 0, hence the corrections; its weekday
    // already starts with Sunday as 0. The day of week comes before the day in SYSTEMTIME.
    const SYSTEMTIME expected{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                              static_cast<WORD>(tm.tm_wday), static_cast<WORD>(tm.tm_mday), 12, 34, 56, 789};
    // 789 ms are 7890000 ticks. The sum stays signed until the epoch is added, because days before
    // 1970 give negative seconds; on the first day it comes to 452967890000, which is the time of
    // day alone.
    const FILETIME ft = U64ToFileTime(static_cast<uint64_t>(secs * 10000000 + 7890000 + static_cast<int64_t>(kFileTimeUnixEpoch)));
    SYSTEMTIME st{};
    FILETIME back{};
    // The second conversion starts from the C library's fields rather than from st, so an error in
    // one direction cannot cancel out one in the other.
    bool ok = FileTimeToSystemTime(&ft, &st) && st == expected && SystemTimeToFileTime(&expected, &back) &&
              FileTimeToU64(back) == FileTimeToU64(ft);
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "day " << day << ": expected " << Text(expected) << ", got " << Text(st);
    }
  }
}

TEST(Time, AnInstalledWallClockIsWhatNowReads) {
  {
    // The clock stays installed for this block only. Its value is the 1709164800000 ms of that
    // midnight plus 45296789 ms for 12:34:56.789.
    FixedClock clock(1709210096789ull); // 2024-02-29 12:34:56.789 UTC
    EXPECT_EQ(platform::WallClockMilliseconds(), 1709210096789ull);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    EXPECT_EQ(st.wHour, 12);
    EXPECT_EQ(st.wSecond, 56);
    EXPECT_EQ(st.wMilliseconds, 789);
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    EXPECT_EQ(FileTimeToU64(ft), kFileTimeUnixEpoch + 1709210096789ull * 10000);
    // Advance moves the installed clock by milliseconds, so 1000 turns second 56 into 57 without
    // any waiting.
    FixedClock::Advance(1000);
    GetSystemTime(&st);
    EXPECT_EQ(st.wSecond, 57);
  }
  // Removed: the system clock again.
  EXPECT_GT(platform::WallClockMilliseconds(), 1709210096789ull);
}

TEST(Time, ClocksAgreeWithTheSystem) {
  FILETIME ft{};
  // The reading is taken between two calls of time() and cut to whole seconds, so the test does
  // not need an exact instant.
  const time_t before = time(nullptr);
  GetSystemTimeAsFileTime(&ft);
  const time_t after = time(nullptr);
  const int64_t secs = static_cast<int64_t>((FileTimeToU64(ft) - kFileTimeUnixEpoch) / 10000000);
  EXPECT_GE(secs, before);
  EXPECT_LE(secs, after);
  SYSTEMTIME st{};
  GetSystemTime(&st);
  EXPECT_GE(st.wYear, 2024);
  // Local time depends on the machine's time zone, so the test asks only that the fields form a
  // valid date.
  GetLocalTime(&st);
  FILETIME local{};
  EXPECT_TRUE(SystemTimeToFileTime(&st, &local));

  const uint64_t t0 = GetTickCount64();
  int64_t c0 = 0, c1 = 0, freq = 0;
  ASSERT_TRUE(QueryPerformanceCounter(&c0));
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  EXPECT_GT(freq, 0);
  // The pause gives the performance counter time to move, as it must strictly increase. The
  // millisecond tick count is only required not to go backwards.
  Sleep(2);
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  EXPECT_GT(c1, c0);
  EXPECT_GE(GetTickCount64(), t0);
}

} // namespace
