// The display texts of the units settings: distances, lengths, angles, bearings, latitudes and
// longitudes, grades, stations, areas, volumes, dates and times.
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "foundation/Conversions.h"
#include "foundation/GeoConstants.h"
#include "platform/HostStrings.h"
#include "platform/TextCodec.h"
#include "units/CQuantityUnits.h"
#include "units/UnitsText.h"

namespace units {

// Common last step of the buffer-writing Format methods. A null buffer, a length of 0 or one below
// -1 is refused by handing the buffer back untouched, so the caller gets no text and no
// terminator. The text is cut to kMaxTextLength before either branch, so no length lets more
// through.
WCHAR *CopyToBuffer(std::u16string_view text, WCHAR *buffer, int length) {
  if (!buffer || length == 0 || length < -1) return buffer;
  text = platform::TruncateUnits(text, kMaxTextLength);
  // A length of -1 carries no size: the buffer must then have room for kMaxTextLength characters
  // and the terminator, and this branch does not clear the remainder.
  if (length == -1) {
    platform::WideCopyTruncate(buffer, kMaxTextLength + 1, text);
    return buffer;
  }
  // At most length - 1 characters; the rest of the buffer up to the terminator at length - 1
  // is cleared.
  const size_t capacity = static_cast<size_t>(std::min(length, kMaxTextLength + 1));
  const size_t copied = platform::WideCopyTruncate(buffer, capacity, text);
  std::fill(buffer + copied, buffer + capacity, u'\0');
  return buffer;
}

// Splits an angle into magnitudes and a separate sign flag. False means the seconds are not
// finite, and then the degrees and minutes must not be shown either; FormatHAngle and
// FormatBearing put the overflow text in their place.
bool BreakDown(double radians, DegreesMinutesSeconds &dms) {
  _radtodms(radians, dms.degrees, dms.minutes, dms.seconds, dms.nonNegative);
  return std::isfinite(dms.seconds);
}

// Rounds to whole seconds and carries upward, so the order seconds, minutes, degrees matters: 359
// degrees 59 minutes 59.7 seconds becomes 60 seconds, then 60 minutes, then 360 degrees, and ends
// as 0, 0, 0. The sign is not looked at and stays with the caller.
void RoundWithCarry(const DegreesMinutesSeconds &dms, int &degrees, int &minutes, int &seconds) {
  degrees = dms.degrees;
  minutes = dms.minutes;
  seconds = static_cast<int>(dms.seconds + 0.5);
  if (seconds >= 60) {
    seconds = 0;
    ++minutes;
  }
  if (minutes >= 60) {
    minutes = 0;
    ++degrees;
  }
  // Takes off a single turn, enough for the carry out of 359; 725 degrees would still come out as
  // 365.
  if (degrees >= 360) degrees -= 360;
}

} // namespace units

using units::CopyToBuffer;
using units::Overflows;
using units::UserText;

namespace {

using units::kHalfPi;
using units::kPi;
using units::kThreeHalfPi;
using units::kTwoPi;
constexpr double kDegreesPerRadian = 180 / kPi;

CString DegreeMark() { return platform::LoadHostString(10036); }

// Day and month names (host strings); empty outside the range.
CString DayName(WORD dayOfWeek) {
  // SYSTEMTIME counts wDayOfWeek from 0 for Sunday, so the first id has to be that of Sunday.
  static constexpr UINT kIds[] = {10137, 10082, 10143, 10146, 10140, 10056, 10128};
  return dayOfWeek < std::size(kIds) ? platform::LoadHostString(kIds[dayOfWeek]) : CString();
}
CString MonthName(WORD month) {
  // SYSTEMTIME counts months from 1, hence the index month - 1 and the explicit test that keeps 0
  // out.
  static constexpr UINT kIds[] = {10065, 10050, 10077, 10011, 10078, 10069, 10067, 10013, 10130, 10095, 10093, 10034};
  return month >= 1 && month <= 12 ? platform::LoadHostString(kIds[month - 1]) : CString();
}
CString ShortMonthName(WORD month) {
  // Must keep the order of the table in MonthName. The fifth entry is the same id in both, May
  // being as short as its abbreviation.
  static constexpr UINT kIds[] = {10064, 10049, 10076, 10010, 10078, 10068, 10066, 10012, 10129, 10094, 10092, 10033};
  return month >= 1 && month <= 12 ? platform::LoadHostString(kIds[month - 1]) : CString();
}
CString DaySuffix(WORD day) {
  switch (day) {
  case 1: case 21: case 31: return platform::LoadHostString(10134);
  case 2: case 22: return platform::LoadHostString(10083);
  case 3: case 23: return platform::LoadHostString(10123);
  // 11, 12 and 13 belong here with 4 to 20, although they end in 1, 2 and 3; the cases above
  // therefore list whole days and do not test the last digit.
  default: return platform::LoadHostString(10139);
  }
}

// The feet, inches and fraction of a distance, with the feet small enough for an int.
struct FeetInches {
  // Kept apart from feet because a length under one foot has feet 0, which cannot carry a minus.
  bool nonNegative;
  int feet;
  double inches;
  // 0 means there is no fraction to print; the inches are then rounded to whole ones, while beside
  // a fraction they are cut.
  int numerator;
  int denominator;
};
// On false the fields of f are unset and must not be read. The comparison is negated so that a NaN
// is turned away as well.
bool SplitFeetInches(double metres, int denominator, FeetInches &f) {
  // One more foot may come from the rounding of the inches.
  if (!(std::fabs(metres) / kMetresPerUSSurveyFoot < INT_MAX - 1.0)) return false;
  _mtoftin(metres, denominator, f.nonNegative, f.feet, f.inches, f.numerator, f.denominator);
  return true;
}
// Inches rounded to whole ones; 12 becomes one more foot.
int RoundInchesWithCarry(FeetInches &f) {
  // 5 feet 11.6 inches gives 12 here, so feet goes to 6 and 0 is returned. Since f.feet may
  // change, it must be read after this call.
  int inches = static_cast<int>(f.inches + 0.5);
  if (inches >= 12) {
    ++f.feet;
    inches = 0;
  }
  return inches;
}

} // namespace

// ---- Distances and lengths ----

int CQuantityUnits::DistancePrecisionDenominator() const {
  // The fraction of an inch by the precision choice: halves, quarters, eighths, sixteenths. 0
  // stands for whole inches and is no usable divisor, which VDistanceResolution has to allow for.
  switch (DistancePrecision()) {
  case units_Precision0: return 0;
  case units_Precision1: return 2;
  case units_Precision2: return 4;
  case units_Precision3: return 8;
  default: return 16;
  }
}

CString CQuantityUnits::FeetInchesText(double metres) const {
  FeetInches f;
  if (!SplitFeetInches(metres, DistancePrecisionDenominator(), f)) return m_overflowText;
  const WCHAR *sign = f.nonNegative ? u"" : u"-";
  // Beside a fraction the inches are cut, since the fraction accounts for the rest; rounding them
  // too would count it twice.
  if (f.numerator != 0)
    return UserText(u"%s%i'%02i\"%i/%i", sign, f.feet, static_cast<int>(f.inches), f.numerator, f.denominator);
  // Done in its own statement: the order in which call arguments are evaluated is not fixed, so
  // inside the UserText call f.feet might be read before the carry.
  const int inches = RoundInchesWithCarry(f);
  return UserText(u"%s%i'%02i\"", sign, f.feet, inches);
}

// True means that text is final, empty for an unset value or the overflow text, and the caller
// must not format the value. On false text is left as it was. The null test comes first, so an
// unset value shows as nothing and not as an overflow.
bool CQuantityUnits::UnsetOrOverflowText(double value, CString &text) const {
  if (geo_is_null(value)) text.Empty();
  else if (Overflows(value)) text = m_overflowText;
  else return false;
  return true;
}

// Shared by the display and the edit methods. For editing the unit is dropped and feet and inches
// take the packed form, which ParseFeetInches can read back.
CString CQuantityUnits::DistanceText(Kind kind, double metres, int decimals, bool forEdit) const {
  CString text;
  if (UnsetOrOverflowText(metres, text)) return text;
  if (Sel(kind) == units_hdFeetInches) return forEdit ? PackedFeetInchesText(metres) : FeetInchesText(metres);
  // Sel(kind) is compared with the horizontal constants for vertical distances too, so both
  // enumerations must number their choices alike.
  const WCHAR *unit = forEdit ? u"" : Sel(kind) == units_hdMetres ? u"m" : u"'";
  return UserText(u"%.*f%s", decimals, FromSI(kind, metres), unit);
}

CString CQuantityUnits::LengthText(double metres, int decimals, bool forEdit) const {
  CString text;
  if (UnsetOrOverflowText(metres, text)) return text;
  if (Length() == units_lenFeetInches) return forEdit ? PackedFeetInchesText(metres) : FeetInchesText(metres);
  // Indexed by Length(), so the entries must follow the order of that enumeration. Feet and inches
  // have returned above and need no entry.
  static constexpr const WCHAR *kUnit[] = {u"m", u"'", u"\"", u"cm"};
  return UserText(u"%.*f%s", decimals, MetresToLength(metres), kUnit[Length()]);
}

WCHAR *CQuantityUnits::FormatHDistance(double metres, int decimals, WCHAR *buffer, int length) const {
  return CopyToBuffer(DistanceText(kHorizontalDistance, metres, decimals, false).view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatVDistance(double metres, int decimals, WCHAR *buffer, int length) const {
  return CopyToBuffer(DistanceText(kVerticalDistance, metres, decimals, false).view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatLength(double metres, int decimals, WCHAR *buffer, int length) const {
  return CopyToBuffer(LengthText(metres, decimals, false).view(), buffer, length);
}

// Ignores the chosen length unit: 0.0125 with one decimal gives 12.5mm under each setting.
WCHAR *CQuantityUnits::FormatLengthmm(double metres, int decimals, WCHAR *buffer, int length) const {
  CString text;
  if (!UnsetOrOverflowText(metres, text)) text = UserText(u"%.*f%s", decimals, metres * 1000, u"mm");
  return CopyToBuffer(text.view(), buffer, length);
}

// ---- Angles and bearings ----

WCHAR *CQuantityUnits::FormatHAngle(double radians, WCHAR *buffer, int length) const {
  CString text;
  if (geo_is_null(radians)) return CopyToBuffer(u"", buffer, length);
  switch (Angles()) {
  case units_angDMS: {
    units::DegreesMinutesSeconds dms;
    if (!units::BreakDown(radians, dms)) {
      text = m_overflowText;
      break;
    }
    int d, m, s;
    units::RoundWithCarry(dms, d, m, s);
    // The sign comes from dms and not from d, which is 0 for half a degree to the left: -0 degrees
    // 30 minutes keeps its minus this way.
    text = UserText(u"%s%i%s%02i'%02i\"", dms.nonNegative ? u"" : u"-", d, DegreeMark(), m, s);
    break;
  }
  case units_angGons: text = UserText(u"%.4fG", RadiansToAngle(radians)); break;
  case units_angDecimalDegrees: text = UserText(u"%.4f%s", RadiansToAngle(radians), DegreeMark()); break;
  }
  return CopyToBuffer(text.view(), buffer, length);
}

// For decimal degrees and gons precision is the number of decimals. For the other two choices it
// picks the parts shown: above 2 down to seconds, 1 or 2 down to minutes, 0 or less degrees alone.
WCHAR *CQuantityUnits::FormatBearing(double radians, WCHAR *buffer, int length, int precision) const {
  if (geo_is_null(radians)) return CopyToBuffer(u"", buffer, length);
  CString text;
  const CString mark = DegreeMark();
  switch (Bearings()) {
  case units_brgWholeCircle:
  case units_brgQuadrant: {
    // The quadrant letters and the angle within the quadrant; the whole circle shows the angle
    // itself with its sign.
    const double a = radians;
    double shown = a;
    WCHAR first = 0, last = 0;
    if (Bearings() == units_brgQuadrant) {
      // 200 degrees is neither up to 90 nor from 270 on, so S; it lies past 180, so W; the angle
      // shown is 200 - 180 = 20. The limits 90 and 270 count as north, 180 as east. A small
      // negative bearing such as -20 gets N and W and prints as 20, because the quadrant texts
      // have no sign.
      first = a <= kHalfPi || a >= kThreeHalfPi ? u'N' : u'S';
      last = a >= 0 && a <= kPi ? u'E' : u'W';
      if (a > kHalfPi && a <= kPi) shown = kPi - a;
      else if (a > kPi && a < kThreeHalfPi) shown = a - kPi;
      else if (a >= kThreeHalfPi && a < kTwoPi) shown = kTwoPi - a;
    }
    units::DegreesMinutesSeconds dms;
    if (!units::BreakDown(shown, dms)) {
      text = m_overflowText;
      break;
    }
    int d, m, s;
    // The rounding is to seconds whatever the precision; parts left out are then simply cut. 45
    // degrees 59 minutes 40 seconds shows as 45 degrees 59 minutes, or as 45 degrees.
    units::RoundWithCarry(dms, d, m, s);
    if (Bearings() == units_brgWholeCircle) {
      const WCHAR *sign = dms.nonNegative ? u"" : u"-";
      if (precision > 2) text = UserText(u"%s%i%s%02i'%02i\"", sign, d, mark, m, s);
      else if (precision > 0) text = UserText(u"%s%i%s%02i'", sign, d, mark, m);
      else text = UserText(u"%s%i%s", sign, d, mark);
    } else {
      if (precision > 2) text = UserText(u"%c%i%s%02i'%02i\"%c", first, d, mark, m, s, last);
      else if (precision > 0) text = UserText(u"%c%i%s%02i'%c", first, d, mark, m, last);
      else text = UserText(u"%c%i%s%c", first, d, mark, last);
    }
    break;
  }
  case units_brgGons: text = UserText(u"%.*fG", precision, RadiansToBearing(radians)); break;
  case units_brgDecimalDegrees: text = UserText(u"%.*f%s", precision, RadiansToBearing(radians), mark); break;
  }
  return CopyToBuffer(text.view(), buffer, length);
}

CString CQuantityUnits::LatitudeText(double radians, bool longitude) const {
  // Beyond a turn and a bit an angle is no latitude or longitude.
  if (geo_is_null(radians) || !(std::fabs(radians) < kTwoPi + 0.1)) return CString(u"N/A");
  switch (Angles()) {
  case units_angDMS: {
    units::DegreesMinutesSeconds dms;
    // The result can be ignored because the range test above has left only finite angles.
    units::BreakDown(radians, dms);
    // The letter takes the place of the sign, so none is printed; the gon and decimal forms below
    // have no letter and keep their minus.
    const WCHAR letter = longitude ? (dms.nonNegative ? u'E' : u'W') : (dms.nonNegative ? u'N' : u'S');
    // A width of 8 is two digits, the point and five decimals, so 5.25 seconds prints as 05.25000.
    return UserText(u"%c%02i%s%02i'%08.5f\"", letter, dms.degrees, DegreeMark(), dms.minutes, dms.seconds);
  }
  case units_angGons: return UserText(u"%.9fG", RadiansToAngle(radians));
  case units_angDecimalDegrees: return UserText(u"%.9f%s", RadiansToAngle(radians), DegreeMark());
  }
  return CString();
}

WCHAR *CQuantityUnits::FormatLatitude(double radians, WCHAR *buffer, int length) const {
  return CopyToBuffer(LatitudeText(radians, false).view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatLongitude(double radians, WCHAR *buffer, int length) const {
  return CopyToBuffer(LatitudeText(radians, true).view(), buffer, length);
}

// ---- Grades ----

WCHAR *CQuantityUnits::FormatPercentGrade(double slope, int decimals, WCHAR *buffer, int length) const {
  CString text;
  if (geo_is_null(slope)) {
  } else if (slope >= kHalfPi) {
    // The tangent grows without bound toward the vertical, so from a right angle on a fixed text
    // stands in, whatever number of decimals is asked for.
    text = u"9999.999%";
  } else if (slope <= -kHalfPi) {
    text = u"-9999.999%";
  } else {
    text = UserText(u"%.*f%%", decimals, std::tan(slope) * 100);
  }
  return CopyToBuffer(text.view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatDegreesGrade(double slope, int decimals, WCHAR *buffer, int length) const {
  CString text;
  if (!geo_is_null(slope)) text = UserText(u"%0.*f%s", decimals, slope * kDegreesPerRadian, DegreeMark());
  return CopyToBuffer(text.view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatGrade(double slope, int decimals, WCHAR *buffer, int length) const {
  CString text;
  if (geo_is_null(slope)) return CopyToBuffer(u"", buffer, length);
  // Indexed by Grade(), so the entries must stay in the order of that enumeration.
  static constexpr const WCHAR *kVertical[] = {u"9999.999%", u"1:9999", u"9999:1", u"9999.999\u2030"};
  if (slope >= kHalfPi || slope <= -kHalfPi) {
    text = slope <= -kHalfPi ? u"-" : u"";
    text += kVertical[Grade()];
    return CopyToBuffer(text.view(), buffer, length);
  }
  const double g = RadiansToGrade(slope);
  switch (Grade()) {
  case units_grdPercent: text = UserText(u"%.*f%%", decimals, g); break;
  case units_grdPerMille: text = UserText(u"%.*f\u2030", decimals, g); break;
  case units_grdRatioToOne: text = UserText(u"%.*f:1", decimals, g); break;
  case units_grdOneToRatio: {
    const double d = std::fabs(g);
    // Near level the inverse would run off to infinity, or divide by 0, so a grade below about
    // 0.0001 shows as 9999. A grade of 0.05 gives 1:20.
    const double ratio = d < 0.00010000005 ? 9999 : std::fabs(1 / d);
    // The ratio is a magnitude, so the sign is taken from the slope and set before the 1.
    text = UserText(slope >= 0 ? u"1:%.*f" : u"-1:%.*f", decimals, ratio);
    break;
  }
  }
  return CopyToBuffer(text.view(), buffer, length);
}

// ---- Stations, areas and volumes ----

WCHAR *CQuantityUnits::FormatStationing(double metres, int decimals, WCHAR *buffer, int length) const {
  if (Stationing() == units_staDistance) return FormatHDistance(metres, decimals, buffer, length);
  CString text;
  if (UnsetOrOverflowText(metres, text)) return CopyToBuffer(text.view(), buffer, length);
  // Stations every `step` units, with `digits` digits of the rest before its decimals.
  const int step = Stationing() == units_sta100 ? 100 : Stationing() == units_sta10 ? 10 : 1000;
  // Must match step: as many digits as step has zeros, so that the part after the plus is padded
  // to full width.
  const int digits = Stationing() == units_sta100 ? 2 : Stationing() == units_sta10 ? 1 : 3;
  if (HorizontalDistance() == units_hdFeetInches) {
    FeetInches f;
    if (!SplitFeetInches(metres, DistancePrecisionDenominator(), f))
      return CopyToBuffer(m_overflowText.view(), buffer, length);
    const WCHAR *sign = f.nonNegative ? u"" : u"-";
    if (f.numerator == 0) {
      // Has to come before feet is divided: with stations every 100, 99 feet 11.7 inches carries
      // to 100 feet and shows as 1+00'00" instead of staying in station 0.
      const int inches = RoundInchesWithCarry(f);
      text = UserText(u"%s%i+%0*i'%02i\"", sign, f.feet / step, digits, f.feet % step, inches);
    } else {
      text = UserText(u"%s%i+%0*i'%02i\"%i/%i", sign, f.feet / step, digits, f.feet % step, static_cast<int>(f.inches),
                      f.numerator, f.denominator);
    }
    return CopyToBuffer(text.view(), buffer, length);
  }
  // The rest is rounded to the decimals before the station is taken, so that 1299.999 shows as
  // 13+00.00 and not 12+100.00. Decimals outside 0..64 would show nothing more.
  decimals = std::clamp(decimals, 0, units::kMaxTextLength);
  const double half = 0.5 * std::pow(10.0, -decimals);
  // Works on the magnitude; the minus is put before the whole text at the end, so a negative
  // distance counts its stations outward from 0 like a positive one.
  const double h = MetresToHDistance(std::fabs(metres)) + half;
  const double station = std::floor(h / step);
  // The half is taken off again because the formatting rounds by itself. With two decimals
  // 1299.999 becomes 1300.004, station 13, and the rest is 0.004 - 0.005 = -0.001; its absolute
  // value is printed, which avoids a minus after the plus sign.
  const double rest = h - station * step - half;
  // The width counts the point and the decimals too: stations every 100 with two decimals need 5,
  // so 5.25 prints as 05.25. Without decimals there is no point to count.
  const int width = decimals > 0 ? digits + 1 + decimals : digits;
  text = UserText(metres < 0 ? u"-%lld+%0*.*f" : u"%lld+%0*.*f", static_cast<long long>(station), width, decimals,
                  std::fabs(rest));
  if (HorizontalDistance() == units_hdMetres) text += u"m";
  else text += u"'";
  return CopyToBuffer(text.view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatArea(double squareMetres, int decimals, WCHAR *buffer, int length) const {
  CString text;
  if (!UnsetOrOverflowText(squareMetres, text)) {
    const double v = SquareMetresToArea(squareMetres);
    switch (Area()) {
    case units_areaSquareMetres: text = UserText(u"%0.*f%s%s", decimals, v, u"m", platform::LoadHostString(10133)); break;
    case units_areaSquareFeet: text = UserText(u"%0.*f%s%s", decimals, v, u"ft", platform::LoadHostString(10133)); break;
    case units_areaAcres: text = UserText(u"%0.*f%s", decimals, v, u"ac"); break;
    case units_areaHectares: text = UserText(u"%0.*f%s", decimals, v, u"ha"); break;
    }
  }
  return CopyToBuffer(text.view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatVolume(double cubicMetres, int decimals, WCHAR *buffer, int length) const {
  CString text;
  if (!UnsetOrOverflowText(cubicMetres, text)) {
    const WCHAR *unit = Volume() == units_volCubicMetres ? u"m" : u"yd";
    text = UserText(u"%0.*f%s%s", decimals, CubicMetresToVolume(cubicMetres), unit, platform::LoadHostString(10028));
  }
  return CopyToBuffer(text.view(), buffer, length);
}

// ---- Dates and times ----

WCHAR *CQuantityUnits::FormatSystemTime(SYSTEMTIME time, WCHAR *buffer, int length) const {
  // Hours 0 and 12 both show as 12, and 13 as 1; the mark chosen next by wHour < 12 tells midnight
  // from noon.
  const int hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
  const CString mark = platform::LoadHostString(time.wHour < 12 ? 10009 : 10120);
  const CString text = UserText(u"%s, %s %i%s, %i, %i:%02i%s", DayName(time.wDayOfWeek), MonthName(time.wMonth),
                                time.wDay, DaySuffix(time.wDay), time.wYear, hour12, time.wMinute, mark);
  return CopyToBuffer(text.view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatSystemDate(SYSTEMTIME time, WCHAR *buffer, int length) const {
  const CString text = UserText(u"%s, %s %i%s, %i", DayName(time.wDayOfWeek), MonthName(time.wMonth), time.wDay,
                                DaySuffix(time.wDay), time.wYear);
  return CopyToBuffer(text.view(), buffer, length);
}

// The returned pointer leads into out, so it holds only as long as out lives and is not changed.
// Numbers are padded to two digits, giving the time of day a fixed width of six.
const WCHAR *CQuantityUnits::FormatLogTime(SYSTEMTIME time, CString &out) const {
  out = UserText(u"%02i%s%02i_%02i%02i%02i", time.wDay, ShortMonthName(time.wMonth), time.wYear, time.wHour,
                 time.wMinute, time.wSecond);
  return out;
}

// The smallest step the current precision can show for a vertical distance, in metres.
double CQuantityUnits::VDistanceResolution() const {
  if (VerticalDistance() == units_vdFeetInches) {
    // Whole inches come as denominator 0, raised to 1 here to keep the division defined: the step
    // is then 1/12 foot, and 1/96 foot for eighths.
    const int denominator = std::max(DistancePrecisionDenominator(), 1);
    return VDistanceToMetres(1.0 / (denominator * 12));
  }
  // Uses the precision choice as a number of decimals, so the enumerators must equal their
  // decimals: 3 gives 0.001 of the vertical unit.
  return VDistanceToMetres(std::pow(10.0, -static_cast<double>(DistancePrecision())));
}
