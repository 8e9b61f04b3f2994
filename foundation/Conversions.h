// Free conversion functions: bounded copies of text into the fixed-size text fields of the
// data files, calendar and GPS time, system times and epoch milliseconds, angles and
// lengths in US survey feet, and a few small helpers.
//
// Text copies take the destination's capacity in characters NOT counting the terminator:
// a destination given size n holds n + 1 characters.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

// Text copies (source, destination, size).
WCHAR *_tchar2wchar(const WCHAR *source, WCHAR *destination, int size);
WCHAR *_wchar2tchar(const WCHAR *source, WCHAR *destination, int size);
WCHAR *_tchar2tchar(const WCHAR *source, WCHAR *destination, int size);
// Narrow text in the ANSI code page (Windows-1252) to wide.
WCHAR *_char2tchar(const char *source, WCHAR *destination, int size);
// Wide to the ANSI code page; a source that does not fit gives the empty text.
char *_tchar2char(const WCHAR *source, char *destination, int size);
// The value's text in the radix; a text that does not fit in size characters gives the empty text.
WCHAR *_int2tchar(int32_t value, WCHAR *destination, int size, int radix);

// Times: epoch milliseconds are milliseconds since 1970-01-01 00:00:00 UTC.
// A system time before 1970 or not valid gives 0.
uint64_t _systime2javatime(const SYSTEMTIME *time);
// Returns `out`; a value past the last representable time gives an all-zero record.
SYSTEMTIME *_javatime2systemtime(uint64_t milliseconds, SYSTEMTIME *out);
uint64_t _currentjavatime();

// Dates: Modified Julian Date (MJD 0 = 1858-11-17) and GPS time (week 0 from MJD 44244).
uint32_t _greg2mjd(uint16_t year, uint16_t month, uint16_t day);
void _mjd2greg(uint32_t mjd, uint16_t &year, uint16_t &month, uint16_t &day, uint16_t &dayOfWeek);
// Weeks are counted modulo 65536; a date before the GPS epoch lies in the weeks before it
// (week 65535 is the week before week 0).
void _mjd2gps(uint32_t mjd, double secondsOfDay, uint16_t &week, double &secondsOfWeek);
double _gps2mjd(uint16_t week, double secondsOfWeek);

// Angles (radians) and lengths (metres; one US survey foot is 1200/3937 m).
inline constexpr double kMetresPerUSSurveyFoot = 0.3048006096012192;
double _degtorad(double degrees);
// An angle whose degrees do not fit an int (or that is not finite) gives 0, 0 and a NaN second.
void _radtodms(double radians, int &degrees, int &minutes, double &seconds, bool &positive);
void _dmstorad(int degrees, int minutes, double seconds, double &radians);
// The angle in [0, 2 pi); geo_null and non-finite values are returned unchanged.
double _normalisedbearing(double radians);
// Total inches split into whole feet and inches (fraction included), with the inches'
// fraction rounded to 1/denominator and reduced while numerator and denominator are even
// (0/0 when it rounds to nothing or the denominator is 0).
void _mtoftin(double metres, int denominator, bool &positive, int &feet, double &inches, int &numerator,
              int &denominatorOut);
void _ftintom(int feet, double inches, int numerator, int denominator, double &metres);
double factorial(uint32_t n);

// Small helpers.
// A pseudo-random number in 0..65534 from the library's own generator (thread-safe).
uint16_t _random_uint16();
void _reversebytes(void *data, uint32_t length);
COLORREF _complementarycolor(COLORREF background);
