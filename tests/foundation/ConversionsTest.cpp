/*
 * Checks text, date, angle, length and small numeric helpers against fixed values, the standard
 * library's calendar and round trips through paired functions. Results often come back through
 * buffers or reference arguments, which a test reuses from call to call, so the checks after a
 * call must stay ahead of the next one. Several floating-point comparisons are exact, so
 * reordering the arithmetic in a helper can fail a test even when the result is no less accurate.
 * The tests share no changing state, only a constant and a text helper.
 */
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Conversions.h"
#include "foundation/GeoConstants.h"
#include "MathConstants.h"

namespace {

// Takes part in exact comparisons below, so it has to be the same double that the bearing code
// wraps by.
constexpr double kTwoPi = 6.283185307179586;

// Reads up to the first zero, so it says nothing about what lies after the terminator; those
// checks index the buffer directly.
std::u16string Text(const WCHAR *s) { return std::u16string(s); }

} // namespace

// ---------------------------------------------------------------------------------------
// Text copies

TEST(TextCopies, WideCopiesTruncateAndTerminateAtTheCount) {
  using Fn = WCHAR *(*)(const WCHAR *, WCHAR *, int);
  for (Fn fn : {&_tchar2wchar, &_wchar2tchar, &_tchar2tchar}) {
    WCHAR buffer[16];
    // The filler makes stray writes visible: an element that still holds x was not touched.
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    EXPECT_EQ(buffer, fn(u"ABCDEF", buffer, 4));
    EXPECT_EQ(u"ABCD", Text(buffer));
    EXPECT_EQ(u'x', buffer[5]); // nothing written past the terminator at index 4

    // With a count above the text length the copy ends at the source's own terminator, index 6,
    // and does not pad the rest with zeros.
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    fn(u"ABCDEF", buffer, 10);
    EXPECT_EQ(u"ABCDEF", Text(buffer));
    EXPECT_EQ(0, buffer[6]);
    EXPECT_EQ(u'x', buffer[7]);

    // A surrogate pair is never split; a null source gives the empty text.
    fn(u"AB\U0001F600", buffer, 3);
    // The source is four UTF-16 units: A, B and the two halves of the pair. A count of 3 would cut
    // between the halves, so only two units are copied; 4 takes them all.
    EXPECT_EQ(u"AB", Text(buffer));
    fn(u"AB\U0001F600", buffer, 4);
    EXPECT_EQ(u"AB\U0001F600", Text(buffer));
    fn(nullptr, buffer, 4);
    EXPECT_EQ(u"", Text(buffer));
    // A count of 0 still writes a terminator, so the destination needs room for count + 1
    // elements.
    fn(u"ABC", buffer, 0);
    EXPECT_EQ(u"", Text(buffer));
  }
}

TEST(TextCopies, NarrowToWideUsesTheAnsiCodePage) {
  WCHAR buffer[16];
  // Byte E9 must become U+00E9 and byte 80 the euro sign U+20AC, as in Windows-1252; a Latin-1 or
  // UTF-8 reading would fail on the second.
  _char2tchar("caf\xE9 \x80", buffer, 10);
  EXPECT_EQ(u"caf\u00E9 \u20AC", Text(buffer));
  _char2tchar("caf\xE9 \x80", buffer, 3);
  EXPECT_EQ(u"caf", Text(buffer));
}

TEST(TextCopies, WideToNarrowIsAllOrNothing) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof(buffer));
  // The text takes six bytes in the code page, and a size of 6 is enough because the size leaves
  // out the terminator. With 5 the result is empty, not cut short.
  _tchar2char(u"caf\u00E9 \u20AC", buffer, 6);
  EXPECT_STREQ("caf\xE9 \x80", buffer);
  _tchar2char(u"caf\u00E9 \u20AC", buffer, 5);
  EXPECT_STREQ("", buffer);
  // Where the wide copy truncates, the narrow one gives the empty text.
  _tchar2char(u"ABCDEF", buffer, 4);
  EXPECT_STREQ("", buffer);
  // A character the code page lacks becomes '?'; a surrogate pair becomes one.
  _tchar2char(u"a\u4E2Db\U0001F600", buffer, 10);
  // Five UTF-16 units go in and four bytes come out, since the surrogate pair counts as a single
  // character.
  EXPECT_STREQ("a?b?", buffer);
}

TEST(TextCopies, IntegerText) {
  // The size counts the sign too: 1234 fits in 4, but -1234 needs 5 and gives the empty text.
  // Radix 16 shows -1 as its unsigned 32-bit pattern, while radix 10 keeps the sign. Radix 37 is
  // refused with the empty text.
  struct Case {
    int32_t value;
    int size;
    int radix;
    const char16_t *expected;
  } cases[] = {
      {1234, 10, 10, u"1234"},   {-1234, 10, 10, u"-1234"}, {0, 10, 10, u"0"},
      {1234, 4, 10, u"1234"},    {12345, 4, 10, u""},       {-1234, 4, 10, u""},
      {-1, 10, 16, u"ffffffff"}, {255, 10, 2, u"11111111"}, {INT32_MIN, 12, 10, u"-2147483648"},
      {35, 10, 36, u"z"},        {35, 10, 37, u""},
  };
  for (const Case &c : cases) {
    WCHAR buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    _int2tchar(c.value, buffer, c.size, c.radix);
    EXPECT_EQ(std::u16string(c.expected), Text(buffer)) << c.value << " radix " << c.radix;
    // Holds for short and empty results as well: 1234 with size 10 has zeros at index 4 and index
    // 10. The buffer therefore needs size + 1 elements.
    EXPECT_EQ(0, buffer[c.size]) << "second terminator at index size";
  }
}

// ---------------------------------------------------------------------------------------
// Dates and times

TEST(Dates, KnownValues) {
  EXPECT_EQ(0u, _greg2mjd(1858, 11, 17));
  EXPECT_EQ(44244u, _greg2mjd(1980, 1, 6));
  EXPECT_EQ(51544u, _greg2mjd(2000, 1, 1));
  EXPECT_EQ(60369u, _greg2mjd(2024, 2, 29));

  uint16_t y, m, d, w;
  _mjd2greg(51544, y, m, d, w);
  EXPECT_EQ(2000, y);
  EXPECT_EQ(1, m);
  EXPECT_EQ(1, d);
  // Weekdays count from Sunday as 0, so this Saturday is 6.
  EXPECT_EQ(6, w);
  _mjd2greg(60369, y, m, d, w);
  EXPECT_EQ(2024, y);
  EXPECT_EQ(2, m);
  EXPECT_EQ(29, d);
  EXPECT_EQ(4, w);
}

// The range runs from 1858 into 2187, so it crosses 1900 and 2100, which are not leap years, and
// 2000, which is. The step of 13 shares no factor with 7, so successive samples pass through all
// weekdays.
TEST(Dates, AgreeWithTheStandardCalendar) {
  using namespace std::chrono;
  // MJD 0 is 1858-11-17, which is 40587 days before 1970-01-01.
  for (uint32_t mjd = 0; mjd < 120000; mjd += 13) {
    year_month_day ymd{sys_days{days{static_cast<int>(mjd) - 40587}}};
    weekday wd{sys_days{days{static_cast<int>(mjd) - 40587}}};
    uint16_t y, m, d, w;
    _mjd2greg(mjd, y, m, d, w);
    ASSERT_EQ(static_cast<int>(ymd.year()), y) << mjd;
    ASSERT_EQ(static_cast<unsigned>(ymd.month()), m) << mjd;
    ASSERT_EQ(static_cast<unsigned>(ymd.day()), d) << mjd;
    ASSERT_EQ(wd.c_encoding(), w) << mjd;
    ASSERT_EQ(mjd, _greg2mjd(y, m, d));
  }
}

TEST(Dates, GpsTime) {
  uint16_t week;
  double sow;
  // 44251 is 7 days after the GPS epoch, 44244, hence week 1, day 0.
  _mjd2gps(44251, 3600, week, sow);
  EXPECT_EQ(1, week);
  EXPECT_EQ(3600.0, sow);
  // 60369 - 44244 = 16125 days, which is 2303 weeks and 4 days; the seconds of the week are those
  // 4 days plus the time of day.
  _mjd2gps(60369, 43200.5, week, sow);
  EXPECT_EQ(2303, week);
  EXPECT_EQ(4 * 86400 + 43200.5, sow);
  EXPECT_EQ(60369.5, _gps2mjd(2303, 4 * 86400 + 43200));
  EXPECT_EQ(44244.0, _gps2mjd(0, 0));
  // The week number wraps at 65536 weeks; a day before the epoch lies in the last week.
  _mjd2gps(44244 + 65536 * 7 + 8, 0, week, sow);
  EXPECT_EQ(1, week);
  EXPECT_EQ(86400.0, sow);
  // One day before the epoch is day 6 of week -1, which becomes 65535 in 16 bits.
  _mjd2gps(44243, 10, week, sow);
  EXPECT_EQ(65535, week);
  EXPECT_EQ(6 * 86400 + 10.0, sow);
}

TEST(Times, EpochMilliseconds) {
  SYSTEMTIME st{};
  EXPECT_EQ(&st, _javatime2systemtime(0, &st));
  EXPECT_EQ(1970, st.wYear);
  EXPECT_EQ(1, st.wMonth);
  EXPECT_EQ(1, st.wDay);
  EXPECT_EQ(4, st.wDayOfWeek);

  // The first number is midnight of that day; 45296789 is 12 h (43200000) + 34 min (2040000) + 56
  // s (56000) + 789 ms.
  _javatime2systemtime(1709164800000ull + 45296789, &st); // 2024-02-29 12:34:56.789
  EXPECT_EQ(2024, st.wYear);
  EXPECT_EQ(2, st.wMonth);
  EXPECT_EQ(29, st.wDay);
  EXPECT_EQ(12, st.wHour);
  EXPECT_EQ(34, st.wMinute);
  EXPECT_EQ(56, st.wSecond);
  EXPECT_EQ(789, st.wMilliseconds);
  EXPECT_EQ(1709164800000ull + 45296789, _systime2javatime(&st));

  // The third field is the weekday, ahead of the day. It is 0 here although the date is a
  // Thursday, and the result is still right, so it need not be filled in.
  SYSTEMTIME leap{2024, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_EQ(1709164800000ull, _systime2javatime(&leap));

  // Outside the domain: before 1970, an invalid record, a value past the last time.
  SYSTEMTIME before{1969, 12, 0, 31, 23, 59, 59, 999};
  // The failure value 0 is also the valid result for 1970-01-01 00:00, so a caller cannot tell the
  // two apart by the result alone.
  EXPECT_EQ(0u, _systime2javatime(&before));
  SYSTEMTIME invalid{2023, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_EQ(0u, _systime2javatime(&invalid));
  _javatime2systemtime(std::numeric_limits<uint64_t>::max(), &st);
  EXPECT_EQ(0, st.wYear);

  uint64_t now = _currentjavatime();
  EXPECT_GT(now, 1709164800000ull);
}

// ---------------------------------------------------------------------------------------
// Angles and lengths

TEST(Angles, DegreesMinutesSeconds) {
  int d, m;
  double s;
  bool positive;
  _radtodms(_degtorad(30.5), d, m, s, positive);
  EXPECT_EQ(30, d);
  EXPECT_EQ(30, m);
  EXPECT_NEAR(0.0, s, 1e-6);
  EXPECT_TRUE(positive);

  // The degrees come out as 0, which cannot carry a sign, so the separate flag is the one place
  // that shows the angle is negative.
  _radtodms(_degtorad(-0.5), d, m, s, positive);
  EXPECT_EQ(0, d);
  EXPECT_EQ(30, m);
  EXPECT_NEAR(0.0, s, 1e-6);
  EXPECT_FALSE(positive);

  // A hair below a whole degree comes out as the whole degree.
  _radtodms(_degtorad(30.0) * (1 - 1e-15), d, m, s, positive);
  EXPECT_EQ(30, d);
  EXPECT_EQ(0, m);
  EXPECT_NEAR(0.0, s, 1e-6);

  double r;
  _dmstorad(12, 34, 56.789, r);
  EXPECT_NEAR((12 + 34 / 60.0 + 56.789 / 3600) * kPi / 180, r, 1e-15);
  _radtodms(r, d, m, s, positive);
  EXPECT_EQ(12, d);
  EXPECT_EQ(34, m);
  EXPECT_NEAR(56.789, s, 1e-6);
  // The sign rides on the degrees alone.
  _dmstorad(-12, 34, 56.789, r);
  EXPECT_NEAR(-(12 + 34 / 60.0 + 56.789 / 3600) * kPi / 180, r, 1e-15);
  // Zero degrees give a positive angle, so a result such as minus 0 degrees 30 minutes only
  // survives the trip back if the caller applies the flag itself.
  _dmstorad(0, 30, 0, r);
  EXPECT_GT(r, 0);

  // Nothing representable: no undefined conversion, a NaN second.
  _radtodms(std::numeric_limits<double>::infinity(), d, m, s, positive);
  EXPECT_EQ(0, d);
  EXPECT_TRUE(std::isnan(s));
  _radtodms(1e300, d, m, s, positive);
  EXPECT_TRUE(std::isnan(s));
}

TEST(Angles, NormalisedBearing) {
  EXPECT_EQ(kTwoPi - 0.1, _normalisedbearing(-0.1));
  EXPECT_EQ(0.0, _normalisedbearing(kTwoPi));
  EXPECT_EQ(7.0 - kTwoPi, _normalisedbearing(7.0));
  EXPECT_EQ(1.0, _normalisedbearing(1.0));
  // Compares bits because == would fail for any NaN and would treat 0 and -0 as equal.
  EXPECT_EQ(std::bit_cast<uint64_t>(geo_null), std::bit_cast<uint64_t>(_normalisedbearing(geo_null)));
  // A tiny negative angle gives 0, not 2 pi (which is outside the range).
  EXPECT_EQ(0.0, _normalisedbearing(-1e-20));
  // Non-finite values pass through; huge values end (the stepping loop would not).
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(inf, _normalisedbearing(inf));
  EXPECT_EQ(-inf, _normalisedbearing(-inf));
  EXPECT_TRUE(std::isnan(_normalisedbearing(std::nan(""))));
  EXPECT_EQ(std::fmod(1e300, kTwoPi), _normalisedbearing(1e300));
  EXPECT_EQ(std::fmod(-1e300, kTwoPi) + kTwoPi, _normalisedbearing(-1e300));
  for (double a : {1e6, -1e6, 12345.678, -987654.321, 1e17}) {
    double b = _normalisedbearing(a);
    EXPECT_GE(b, 0.0) << a;
    EXPECT_LT(b, kTwoPi) << a;
  }
}

TEST(Lengths, FeetAndInches) {
  bool positive;
  int feet, num, den;
  double inches;
  // One metre is 39.37 inches in US survey feet: 3 ft and 3.37 in. The fraction 0.37 * 16 = 5.92
  // rounds to 6/16, reduced to 3/8. The inches output keeps its decimals; the fraction is a second
  // form of the same remainder.
  _mtoftin(1.0, 16, positive, feet, inches, num, den);
  EXPECT_TRUE(positive);
  EXPECT_EQ(3, feet);
  EXPECT_NEAR(3.37, inches, 1e-12);
  EXPECT_EQ(3, num);
  EXPECT_EQ(8, den);

  _mtoftin(-1.0, 16, positive, feet, inches, num, den);
  EXPECT_FALSE(positive);
  EXPECT_EQ(3, feet);
  EXPECT_EQ(3, num);
  EXPECT_EQ(8, den);
  // Negative zero counts as negative, which a plain "less than 0" test would miss.
  _mtoftin(-0.0, 16, positive, feet, inches, num, den);
  EXPECT_FALSE(positive);

  // Denominator 0: no fraction. A fraction that rounds to a whole gives 0/0.
  _mtoftin(1.0, 0, positive, feet, inches, num, den);
  EXPECT_EQ(0, num);
  EXPECT_EQ(0, den);
  _mtoftin(12.0 / 12 * 0.3048006096012192, 16, positive, feet, inches, num, den); // exactly 1 ft
  EXPECT_EQ(1, feet);
  EXPECT_NEAR(0.0, inches, 1e-9);
  EXPECT_EQ(0, num);
  EXPECT_EQ(0, den);

  // A denominator that is not a power of two is reduced only while both parts are even:
  // two thirds of an inch in twelfths is 2/3.
  _mtoftin((2.0 / 3) / 12 * 0.3048006096012192, 12, positive, feet, inches, num, den);
  EXPECT_EQ(0, feet);
  EXPECT_EQ(2, num);
  EXPECT_EQ(3, den);

  double metres;
  // 3 ft 3 3/8 in is 39.375 in, and 39.375 / 39.37 gives this value; the excess over 1 m comes
  // from rounding to sixteenths.
  _ftintom(3, 3, 3, 8, metres);
  EXPECT_DOUBLE_EQ(1.0001270002540004, metres);
  _ftintom(-3, 3, 3, 8, metres);
  EXPECT_DOUBLE_EQ(-1.0001270002540004, metres);
  // A 0/0 fraction counts as none, so that output of _mtoftin can be passed straight back.
  _ftintom(3, 3.37, 0, 0, metres);
  EXPECT_NEAR(1.0, metres, 1e-12);

  // Values beyond every representation do not end in undefined conversions.
  _mtoftin(std::numeric_limits<double>::infinity(), 16, positive, feet, inches, num, den);
  EXPECT_EQ(0, feet);
  _mtoftin(1e300, 16, positive, feet, inches, num, den);
  // A finite length too large for int stops at the largest int, whereas infinity gives 0 feet.
  EXPECT_EQ(std::numeric_limits<int>::max(), feet);
}

TEST(SmallFunctions, Factorial) {
  EXPECT_EQ(1.0, factorial(0));
  EXPECT_EQ(1.0, factorial(1));
  EXPECT_EQ(120.0, factorial(5));
  EXPECT_EQ(2432902008176640000.0, factorial(20));
  EXPECT_TRUE(std::isfinite(factorial(170)));
  // 170! is about 7.3e306 and still fits a double; 171! is about 1.2e309 and does not.
  EXPECT_EQ(std::numeric_limits<double>::infinity(), factorial(171));
  EXPECT_EQ(std::numeric_limits<double>::infinity(), factorial(4000000000u));
}

TEST(SmallFunctions, ReverseBytesAndComplementaryColour) {
  uint8_t bytes[5] = {1, 2, 3, 4, 5};
  _reversebytes(bytes, 5);
  EXPECT_EQ(0, std::memcmp(bytes, "\x05\x04\x03\x02\x01", 5));
  // Only the first four bytes turn round; the 1 at index 4 stays.
  _reversebytes(bytes, 4);
  EXPECT_EQ(0, std::memcmp(bytes, "\x02\x03\x04\x05\x01", 5));
  _reversebytes(nullptr, 4);

  EXPECT_EQ(0xFFFFFFu, _complementarycolor(0x808080));
  EXPECT_EQ(0x505050u, _complementarycolor(0x818181));
  EXPECT_EQ(0xFFFFFFu, _complementarycolor(0x000000));
  EXPECT_EQ(0x505050u, _complementarycolor(0xFFFFFF));
  // The choice depends on the sum of the three channels: 255 + 129 = 384 still gives white, and
  // 385 gives dark grey.
  EXPECT_EQ(0xFFFFFFu, _complementarycolor(0x00FF81)); // 384
  EXPECT_EQ(0x505050u, _complementarycolor(0x00FF82)); // 385
}

TEST(SmallFunctions, RandomNumbersCoverTheRange) {
  std::set<uint16_t> seen;
  uint16_t highest = 0;
  for (int i = 0; i < 20000; ++i) {
    uint16_t r = _random_uint16();
    ASSERT_LE(r, 65534);
    highest = std::max(highest, r);
    seen.insert(r);
  }
  // Fails for a generator limited to 15 bits, whose highest value is 32767.
  EXPECT_GT(highest, 32767);
  // Even draws would give roughly 17000 different values in 20000 tries, so this bound leaves a
  // wide margin for chance.
  EXPECT_GT(seen.size(), 10000u);
}
