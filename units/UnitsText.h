// What the display and edit texts of the units settings share (internal to units/): the buffer
// rule, numbers in the user's locale, the overflow test and the breakdown of an angle into
// degrees, minutes and seconds.
#pragma once

#include <cmath>
#include <numbers>
#include <string_view>

#include "platform/CString.h"
#include "platform/Format.h"
#include "platform/WinTypes.h"

namespace units {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kHalfPi = kPi / 2;
inline constexpr double kThreeHalfPi = 3 * kPi / 2;
inline constexpr double kTwoPi = 2 * kPi;

// The longest text an operation composes; a buffer for length -1 holds it and the terminator.
inline constexpr int kMaxTextLength = 64;

// Copies a composed text into a caller's buffer by the buffer rule of CQuantityUnits.h.
WCHAR *CopyToBuffer(std::u16string_view text, WCHAR *buffer, int length);

// A text with the numbers in the user's locale.
template <typename... Args>
CString UserText(const WCHAR *format, const Args &...args) {
  return CString(platform::FormatWideUserLocale(format, args...));
}

// A value shown as the overflow text: above 1e10 in magnitude, or not a number.
inline bool Overflows(double v) { return !(std::fabs(v) <= 1e10); }

// An angle as whole degrees, whole minutes and seconds of its magnitude, with its sign.
struct DegreesMinutesSeconds {
  int degrees = 0;
  int minutes = 0;
  double seconds = 0;
  bool nonNegative = true;
};
// False for an angle too large (or not a number) to break down.
bool BreakDown(double radians, DegreesMinutesSeconds &dms);
// The seconds rounded to whole seconds, carried into the minutes at 60, the minutes into the
// degrees at 60, and 360 degrees taken off.
void RoundWithCarry(const DegreesMinutesSeconds &dms, int &degrees, int &minutes, int &seconds);

// Reads the number at the start of a text in the user's locale (see
// platform::ParseLeadingDouble).
inline double ReadNumber(std::u16string_view text) { return platform::ParseLeadingDouble(text, true); }

} // namespace units
