/*
 * Turns the unit names and number texts of a LandXML design into metres, radians and doubles, and
 * takes metres and radians on to the units of a job. Names are matched against two constant
 * tables. Number text goes through ParseLandXMLNumber, which tries the quick exact reading of
 * PlainDecimal and falls back to from_chars; ParseLandXMLAngle builds on it for every unit. The
 * lookups and parsers return false for what they refuse and then leave the output as it was.
 * Nothing mutable is shared, so calls may come in any order.
 */
#include "LandXMLUnits.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <string>

#include "imex/ImexTypes.h"

namespace {

struct LinearUnit {
  std::string_view name;
  double metres;
};
// The two feet differ by about two parts in a million, which is some 0.61 m at a coordinate of
// 1,000,000 feet, so they must not be merged.
constexpr LinearUnit kLinearUnits[] = {
    {"millimeter", 0.001}, {"centimeter", 0.01}, {"meter", 1.0},    {"kilometer", 1000.0},
    {"foot", 0.3048},      {"USSurveyFoot", 1200.0 / 3937.0},       {"inch", 0.0254},
    {"mile", 1609.344},
};

struct AngleUnitName {
  std::string_view name;
  LandXMLAngleUnit unit;
};
constexpr AngleUnitName kAngleUnits[] = {
    {"decimal degrees", LandXMLAngleUnit::Degrees},
    {"radians", LandXMLAngleUnit::Radians},
    {"grads", LandXMLAngleUnit::Grads},
    {"decimal dd.mm.ss", LandXMLAngleUnit::DegreesMinutesSeconds},
};

// A number of the form designs write by the million ("-12.345": a sign, digits and a fraction,
// at most 15 digits in all), read exactly as from_chars reads it: its digits as a whole number
// and the power of ten of its fraction are both exact in a double, so that their quotient is the
// double nearest the number. False for any other form, which from_chars reads.
bool PlainDecimal(std::string_view text, double *value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  uint64_t whole = 0;
  int digits = 0, fraction = 0;
  bool point = false, integral = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Leading zeros count too. Fifteen digits stay below 2^53, the limit up to which a double
      // holds every whole number.
      if (++digits > 15) return false;
      whole = whole * 10 + static_cast<uint64_t>(c - '0');
      // Adds one for each digit after the point: "-12.345" ends with whole 12345 and fraction 3,
      // giving 12345 / 1000.
      fraction += point;
      integral = integral || !point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A digit before the point is required here, so "-" and ".5" are left to from_chars.
  if (!integral) return false;
  const double v = static_cast<double>(whole) / kPowers[fraction];
  *value = negative ? -v : v;
  return true;
}

// True for an empty text, which lets an angle go without a fraction; the caller tests its whole
// degrees for emptiness itself.
bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

} // namespace

// The match is exact, including case.
bool LandXMLLinearUnitMetres(std::string_view name, double *metres) {
  for (const auto &u : kLinearUnits)
    if (u.name == name) {
      *metres = u.metres;
      return true;
    }
  return false;
}

bool LandXMLAngleUnitFromName(std::string_view name, LandXMLAngleUnit *unit) {
  for (const auto &u : kAngleUnits)
    if (u.name == name) {
      *unit = u.unit;
      return true;
    }
  return false;
}

bool ParseLandXMLNumber(std::string_view text, double *value) {
  // from_chars takes a minus but no leading plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  if (PlainDecimal(text, value)) return true;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // The whole text must be consumed, so "12 m" is refused. from_chars also accepts "inf" and "nan"
  // without an error, hence the test for a finite value.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool LandXMLNumberIsInfinite(std::string_view text) {
  // Tested first because from_chars reads INF as a value, not as a range error, and would fail the
  // test below.
  if (text == "INF" || text == "-INF") return true;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  double unused = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), unused, std::chars_format::general);
  if (ec != std::errc::result_out_of_range || end != text.data() + text.size()) return false;
  // Beyond the doubles, too large or too small: the power of ten of its first significant digit
  // tells which.
  const size_t e = std::min(text.find_first_of("eE"), text.size());
  const std::string_view mantissa = text.substr(0, e);
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  // "123.4" gives 2 and "0.001" gives -3; with its exponent, "1e400" comes to 0 + 400.
  long long power = first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);
  if (e < text.size()) {
    std::string_view exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    long long value = 0;
    const auto [at, error] = std::from_chars(exponent.data(), exponent.data() + exponent.size(), value);
    // An exponent beyond a billion outweighs any count of digits before it.
    if (error != std::errc() || value > 1'000'000'000) return !negative;
    power += negative ? -value : value;
  }
  // Only texts out of range get here, and their powers lie hundreds away from zero on either side,
  // so the sign is enough.
  return power > 0;
}

bool ParseLandXMLAngle(std::string_view text, LandXMLAngleUnit unit, double *radians) {
  constexpr double pi = std::numbers::pi;
  if (unit != LandXMLAngleUnit::DegreesMinutesSeconds) {
    double v = 0;
    if (!ParseLandXMLNumber(text, &v)) return false;
    switch (unit) {
    case LandXMLAngleUnit::Radians: *radians = v; break;
    case LandXMLAngleUnit::Grads: *radians = v * pi / 200.0; break;
    default: *radians = v * pi / 180.0; break;
    }
    return true;
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    // The sign is kept apart from the degrees, since "-0.30" has whole degrees of zero and must
    // still give minus 30 minutes.
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string fraction(dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1));
  if (whole.empty() || whole.size() > 9 || !AllDigits(whole) || !AllDigits(fraction)) return false;
  while (fraction.size() < 4) fraction += '0';
  double degrees = 0, minutes = 0, seconds = 0;
  // After padding, "45.3" has the fraction "3000": minutes "30", seconds "00". "45.302512" gives
  // "30" and "25.12".
  std::string secondsText = fraction.substr(2, 2) + "." + fraction.substr(4);
  if (secondsText.back() == '.') secondsText.pop_back();
  if (!ParseLandXMLNumber(whole, &degrees) || !ParseLandXMLNumber(fraction.substr(0, 2), &minutes) ||
      !ParseLandXMLNumber(secondsText, &seconds))
    return false;
  if (minutes >= 60 || seconds >= 60) return false;
  double value = degrees + minutes / 60.0 + seconds / 3600.0;
  *radians = (negative ? -value : value) * pi / 180.0;
  return true;
}

// The foot factors repeat those of kLinearUnits; if only one place changes, lengths read in feet
// no longer come back as the same feet.
double JobDistanceUnitMetres(int distUnits) {
  switch (distUnits) {
  case eIEDistFoot: return 0.3048;
  case eIEDistUSSurveyFoot: return 1200.0 / 3937.0;
  default: return 1.0;
  }
}

// Inverts the factors of ParseLandXMLAngle. Degrees come out as decimal degrees, and the angle is
// not brought into a single turn.
double RadiansToJobAngle(double radians, int angleUnits) {
  constexpr double pi = std::numbers::pi;
  switch (angleUnits) {
  case eIEAngleRadians: return radians;
  case eIEAngleGrads: return radians * 200.0 / pi;
  default: return radians * 180.0 / pi;
  }
}
