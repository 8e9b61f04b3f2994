#include "foundation/Conversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/GeoConstants.h"
#include "platform/TextCodec.h"
#include "platform/Time.h"

namespace {

// Beyond this magnitude a bearing is reduced with fmod rather than by repeated steps of 2 pi
// (the steps would take too long, and far enough out they no longer change the value).
constexpr double kBearingStepLimit = 1024 * geo_two_pi;

std::u16string_view View(const WCHAR *s) { return s ? std::u16string_view(s) : std::u16string_view(); }

WCHAR *CopyWide(const WCHAR *source, WCHAR *destination, int size) {
  if (!destination) return destination;
  platform::WideCopyTruncate(destination, static_cast<size_t>(std::max(size, 0)) + 1, View(source));
  return destination;
}

// The integer part of a non-negative finite double as a 64-bit integer, saturated.
int64_t TruncToInt64(double v) {
  if (!(v < 9.2e18)) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Text copies

WCHAR *_tchar2wchar(const WCHAR *source, WCHAR *destination, int size) { return CopyWide(source, destination, size); }

WCHAR *_wchar2tchar(const WCHAR *source, WCHAR *destination, int size) { return CopyWide(source, destination, size); }

WCHAR *_tchar2tchar(const WCHAR *source, WCHAR *destination, int size) { return CopyWide(source, destination, size); }

WCHAR *_char2tchar(const char *source, WCHAR *destination, int size) {
  if (!destination) return destination;
  size_t n = static_cast<size_t>(std::max(size, 0));
  std::string_view narrow = source ? std::string_view(source) : std::string_view();
  if (narrow.size() > n) narrow = narrow.substr(0, n);
  // Every byte of the code page is one UTF-16 unit, so the result fits.
  std::u16string wide = platform::Cp1252ToUtf16(narrow);
  platform::WideCopyTruncate(destination, n + 1, wide);
  return destination;
}

char *_tchar2char(const WCHAR *source, char *destination, int size) {
  if (!destination) return destination;
  size_t n = static_cast<size_t>(std::max(size, 0));
  std::string narrow = platform::Utf16ToCp1252(View(source));
  if (narrow.size() > n) {
    destination[0] = 0;
    return destination;
  }
  std::memcpy(destination, narrow.data(), narrow.size());
  destination[narrow.size()] = 0;
  return destination;
}

WCHAR *_int2tchar(int32_t value, WCHAR *destination, int size, int radix) {
  if (!destination) return destination;
  int n = std::max(size, 0);
  destination[0] = 0;
  if (radix < 2 || radix > 36) {
    destination[n] = 0;
    return destination;
  }
  // Radix 10 writes a minus sign; every other radix writes the 32-bit pattern unsigned.
  bool negative = radix == 10 && value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char16_t digits[40];
  int count = 0;
  do {
    uint32_t d = magnitude % static_cast<uint32_t>(radix);
    digits[count++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + (d - 10));
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude != 0);
  if (negative) digits[count++] = u'-';
  if (count <= n) {
    for (int i = 0; i < count; ++i) destination[i] = digits[count - 1 - i];
    destination[count] = 0;
  }
  destination[n] = 0;
  return destination;
}

// ---------------------------------------------------------------------------------------
// Times

uint64_t _systime2javatime(const SYSTEMTIME *time) {
  FILETIME ft{};
  if (!time || !platform::SystemTimeToFileTime(time, &ft)) return 0;
  uint64_t t = FileTimeToU64(ft);
  // Times before 1970 have no epoch milliseconds; they give 0 rather than a wrapped value.
  if (t < platform::kFileTimeUnixEpoch) return 0;
  return (t - platform::kFileTimeUnixEpoch) / 10000;
}

SYSTEMTIME *_javatime2systemtime(uint64_t milliseconds, SYSTEMTIME *out) {
  if (!out) return out;
  constexpr uint64_t kMaxMilliseconds = (std::numeric_limits<uint64_t>::max() - platform::kFileTimeUnixEpoch) / 10000;
  // A value beyond the last representable time gives an all-zero record.
  *out = SYSTEMTIME{};
  if (milliseconds <= kMaxMilliseconds) {
    FILETIME ft = U64ToFileTime(milliseconds * 10000 + platform::kFileTimeUnixEpoch);
    SYSTEMTIME st{};
    if (platform::FileTimeToSystemTime(&ft, &st)) *out = st;
  }
  return out;
}

uint64_t _currentjavatime() {
  FILETIME ft{};
  platform::GetSystemTimeAsFileTime(&ft);
  uint64_t t = FileTimeToU64(ft);
  return t < platform::kFileTimeUnixEpoch ? 0 : (t - platform::kFileTimeUnixEpoch) / 10000;
}

// ---------------------------------------------------------------------------------------
// Dates

uint32_t _greg2mjd(uint16_t year, uint16_t month, uint16_t day) {
  // Fliegel and Van Flandern, with division truncating toward zero.
  int64_t y = year, m = month, d = day;
  int64_t a = (m - 14) / 12;
  int64_t jdn = 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - 12 * a) / 12 - 3 * ((y + 4900 + a) / 100) / 4 + d - 32075;
  return static_cast<uint32_t>(jdn - 2400001);
}

void _mjd2greg(uint32_t mjd, uint16_t &year, uint16_t &month, uint16_t &day, uint16_t &dayOfWeek) {
  int64_t l = static_cast<int64_t>(mjd) + 2468570;
  int64_t n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  int64_t j = 80 * l / 2447;
  int64_t d = l - 2447 * j / 80;
  l = j / 11;
  int64_t m = j + 2 - 12 * l;
  int64_t y = 100 * (n - 49) + i + l;

  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int64_t h = (y - 1) % 100;
  int64_t c = (y - 1 - h) / 100;
  int64_t w = ((c % 4) * 5 + h + h / 4) % 7 + 1;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int64_t dayOfYear = kDaysBefore[m - 1] + d + ((leap && m > 2) ? 1 : 0);

  year = static_cast<uint16_t>(y);
  month = static_cast<uint16_t>(m);
  day = static_cast<uint16_t>(d);
  dayOfWeek = static_cast<uint16_t>((dayOfYear + w - 1) % 7);
}

void _mjd2gps(uint32_t mjd, double secondsOfDay, uint16_t &week, double &secondsOfWeek) {
  // Days from the GPS epoch, floored into whole weeks; the week number is kept modulo
  // 65536 like the 16-bit field it is stored in (also for dates before the epoch).
  int64_t days = static_cast<int64_t>(mjd) - 44244;
  int64_t weeks = days >= 0 ? days / 7 : -((-days + 6) / 7);
  int64_t dayOfWeek = days - weeks * 7;
  week = static_cast<uint16_t>(static_cast<uint64_t>(weeks) & 0xFFFFu);
  secondsOfWeek = static_cast<double>(dayOfWeek) * 86400 + secondsOfDay;
}

double _gps2mjd(uint16_t week, double secondsOfWeek) {
  return (static_cast<double>(week) * 604800 + secondsOfWeek) / 86400 + 44244;
}

// ---------------------------------------------------------------------------------------
// Angles and lengths

double _degtorad(double degrees) { return degrees * geo_radians_per_degree; }

void _radtodms(double radians, int &degrees, int &minutes, double &seconds, bool &positive) {
  double d = radians / geo_radians_per_degree;
  positive = d >= 0;
  // Seconds with a guard, so that a value a hair below a whole minute or degree comes out
  // as the whole unit.
  double s = std::fabs(d) * 3600 + 0.000005;
  if (!std::isfinite(s) || s / 3600 >= 2147483647.0) {
    // No degrees-minutes-seconds can hold it.
    degrees = 0;
    minutes = 0;
    seconds = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  degrees = static_cast<int>(s / 3600);
  s -= degrees * 3600.0;
  minutes = static_cast<int>(s / 60);
  seconds = s - minutes * 60.0 - 0.000005;
}

void _dmstorad(int degrees, int minutes, double seconds, double &radians) {
  radians = (std::fabs(static_cast<double>(degrees)) + minutes / 60.0 + seconds / 3600.0) * geo_radians_per_degree;
  if (degrees < 0) radians = -radians;
}

double _normalisedbearing(double radians) {
  if (geo_is_null(radians) || !std::isfinite(radians)) return radians;
  double a = radians;
  if (std::fabs(a) >= kBearingStepLimit) a = std::fmod(a, geo_two_pi);
  while (a >= geo_two_pi) a -= geo_two_pi;
  while (a < 0) a += geo_two_pi;
  // A tiny negative angle plus 2 pi rounds to 2 pi itself, which lies outside the range.
  if (a >= geo_two_pi) a = 0;
  return a;
}

void _mtoftin(double metres, int denominator, bool &positive, int &feet, double &inches, int &numerator,
              int &denominatorOut) {
  positive = !std::signbit(metres);
  double a = std::fabs(metres / kMetresPerUSSurveyFoot * 12);
  if (!std::isfinite(a)) {
    feet = 0;
    inches = a;
    numerator = 0;
    denominatorOut = 0;
    return;
  }
  numerator = 0;
  denominatorOut = 0;
  if (denominator > 0) {
    int d = denominator;
    auto fraction = [&](int den) { return static_cast<int>(TruncToInt64(den * a + 0.5) % den); };
    numerator = fraction(d);
    if (numerator != 0) {
      // Reduce the fraction by halving while numerator and denominator are both even.
      while (numerator != 0 && numerator % 2 == 0 && d % 2 == 0) {
        d /= 2;
        numerator = fraction(d);
      }
      denominatorOut = d;
    }
  }
  inches = std::fmod(a, 12.0);
  int64_t wholeFeet = TruncToInt64(a) / 12;
  feet = static_cast<int>(std::min<int64_t>(wholeFeet, std::numeric_limits<int>::max()));
}

void _ftintom(int feet, double inches, int numerator, int denominator, double &metres) {
  double f = denominator == 0 ? inches / 12 : (static_cast<double>(numerator) / denominator + inches) / 12;
  double ft = static_cast<double>(feet);
  metres = (feet < 0 ? ft - f : ft + f) * kMetresPerUSSurveyFoot;
}

double factorial(uint32_t n) {
  // 171! and above exceed the double range.
  if (n > 170) return std::numeric_limits<double>::infinity();
  double r = 1;
  for (uint32_t i = 2; i <= n; ++i) r *= i;
  return r;
}

// ---------------------------------------------------------------------------------------
// Small helpers

void _reversebytes(void *data, uint32_t length) {
  if (!data || length < 2) return;
  auto *p = static_cast<uint8_t *>(data);
  std::reverse(p, p + length);
}

COLORREF _complementarycolor(COLORREF background) {
  unsigned sum = GetRValue(background) + GetGValue(background) + GetBValue(background);
  return sum <= 384 ? 0xFFFFFFu : 0x505050u;
}
