// The edit texts of the units settings and the parsing of typed values, the ordinates of a grid
// coordinate with their labels, the operations by quantity kind, and rounding.
#include <climits>
#include <cmath>
#include <numbers>
#include <string_view>

#include "foundation/Conversions.h"
#include "foundation/GeoConstants.h"
#include "platform/HostStrings.h"
#include "platform/TextCodec.h"
#include "units/CQuantityUnits.h"
#include "units/UnitsText.h"

using units::CopyToBuffer;
using units::kMaxTextLength;
using units::ReadNumber;
using units::UserText;

namespace {

using units::kHalfPi;
using units::kPi;
using units::kThreeHalfPi;
using units::kTwoPi;
constexpr double kRadiansPerDegree = kPi / 180;

std::u16string_view View(const WCHAR *text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Whether a whole part fits the int of the packed forms.
bool FitsInt(double v) { return std::fabs(v) < INT_MAX; }

// Brings a value into [-limit, limit] by steps of `step` (as many as it takes; one far out is
// first reduced by the remainder, which the steps would reach only after too long).
double StepInto(double v, double limit, double step) {
  if (std::fabs(v) > 1024 * step) v = std::fmod(v, step);
  while (v > limit) v -= step;
  while (v < -limit) v += step;
  return v;
}

// The grade typed or shown in the 1:n choice is the inverse of tan(a); a near-level value
// stands for a run of 1e7.
double InvertRatio(double g) {
  if (std::fabs(g) <= 1e-7) return g < 0 ? -1e7 : 1e7;
  return 1 / g;
}

} // namespace

// ---- Edit texts ----

WCHAR *CQuantityUnits::FormatAngleForEdit(double radians, WCHAR *buffer, int length) const {
  if (geo_is_null(radians)) return CopyToBuffer(u"", buffer, length);
  CString text;
  switch (Bearings()) {
  case units_brgWholeCircle:
  case units_brgQuadrant: {
    double shown = radians;
    int quadrant = 0;
    if (Bearings() == units_brgQuadrant) {
      if (radians <= kHalfPi) {
        quadrant = 1;
      } else if (radians <= kPi) {
        quadrant = 2;
        shown = kPi - radians;
      } else if (radians < kThreeHalfPi) {
        quadrant = 3;
        shown = radians - kPi;
      } else {
        quadrant = 4;
        shown = kTwoPi - radians;
      }
    }
    units::DegreesMinutesSeconds dms;
    if (!units::BreakDown(shown, dms) || dms.degrees > INT_MAX - 400) {
      text = m_overflowText;
      break;
    }
    // Whole seconds without a carry: 60 may appear, and reads back as the same angle.
    const int seconds = static_cast<int>(dms.seconds + 0.5);
    const WCHAR *sign = quadrant == 0 && !dms.nonNegative ? u"-" : u"";
    text = UserText(u"%s%i.%02i%02i", sign, dms.degrees + 100 * quadrant, dms.minutes, seconds);
    break;
  }
  case units_brgGons:
  case units_brgDecimalDegrees: text = UserText(u"%.4f", RadiansToBearing(radians)); break;
  }
  return CopyToBuffer(text.view(), buffer, length);
}

CString CQuantityUnits::PackedFeetInchesText(double metres) const {
  // Whole feet and inches must fit an int.
  if (!(std::fabs(metres) / kMetresPerUSSurveyFoot < INT_MAX)) return m_overflowText;
  bool nonNegative;
  int feet, numerator, denominator;
  double inches;
  _mtoftin(metres, DistancePrecisionDenominator(), nonNegative, feet, inches, numerator, denominator);
  const WCHAR *sign = nonNegative ? u"" : u"-";
  if (numerator != 0)
    return UserText(u"%s%i.%02i%i/%i", sign, feet, static_cast<int>(inches), numerator, denominator);
  // Rounded inches without a carry: 12 may appear, and reads back as the same length.
  return UserText(u"%s%i.%02i", sign, feet, static_cast<int>(inches + 0.5));
}

WCHAR *CQuantityUnits::FormatHDistanceForEdit(double metres, int decimals, WCHAR *buffer, int length) const {
  return CopyToBuffer(DistanceText(kHorizontalDistance, metres, decimals, true).view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatVDistanceForEdit(double metres, int decimals, WCHAR *buffer, int length) const {
  return CopyToBuffer(DistanceText(kVerticalDistance, metres, decimals, true).view(), buffer, length);
}

WCHAR *CQuantityUnits::FormatLengthForEdit(double metres, int decimals, WCHAR *buffer, int length) const {
  return CopyToBuffer(LengthText(metres, decimals, true).view(), buffer, length);
}

const WCHAR *CQuantityUnits::PackedDegreesText(double radians, CString &out) const {
  out.Empty();
  if (geo_is_null(radians)) return out;
  switch (Angles()) {
  case units_angDMS: {
    units::DegreesMinutesSeconds dms;
    if (!units::BreakDown(radians, dms)) break;
    out = UserText(u"%s%02i.%02i%07i", dms.nonNegative ? u"" : u"-", dms.degrees, dms.minutes,
                   static_cast<int>(dms.seconds * 100000 + 0.5));
    break;
  }
  case units_angGons:
  case units_angDecimalDegrees:
    // In the unit of the bearing choice, as the edit fields have always shown it.
    out = UserText(u"%.9f", RadiansToBearing(radians));
    break;
  }
  return out;
}

const WCHAR *CQuantityUnits::FormatLatitudeForEdit(double radians, CString &out) const {
  return PackedDegreesText(radians, out);
}

const WCHAR *CQuantityUnits::FormatLongitudeForEdit(double radians, CString &out) const {
  return PackedDegreesText(radians, out);
}

WCHAR *CQuantityUnits::FormatGradeForEdit(double slope, int decimals, WCHAR *buffer, int length) const {
  if (geo_is_null(slope)) return CopyToBuffer(u"", buffer, length);
  double g = RadiansToGrade(slope);
  if (Grade() == units_grdOneToRatio) g = InvertRatio(g);
  return CopyToBuffer(UserText(u"%.*f", decimals, g).view(), buffer, length);
}

// ---- Parsing ----

double CQuantityUnits::ParseBearing(const WCHAR *text) const {
  const std::u16string_view t = View(text);
  if (t.empty()) return geo_null;
  double v = ReadNumber(t);
  if (!std::isfinite(v)) return geo_null;
  if (Bearings() == units_brgGons || Bearings() == units_brgDecimalDegrees) return BearingToRadians(v);
  const bool negative = v < 0;
  v = std::fabs(v);
  int quadrant = 0;
  if (Bearings() == units_brgQuadrant) {
    // 500 and more: 400 off as often as it takes (545.30 is read as 145.30).
    if (v >= 500) v = 100 + std::fmod(v - 100, 400.0);
    quadrant = static_cast<int>(v / 100);
    v -= 100 * quadrant;
  }
  // The guard makes a typed 12.3 mean 30 minutes, not 29 minutes and 59.99... seconds.
  const double packed = v + 1e-10;
  const double degrees = std::floor(packed);
  const double minutesAndRest = (packed - degrees) * 100;
  const double minutes = std::floor(minutesAndRest);
  const double seconds = (minutesAndRest - minutes) * 100;
  const double angle = degrees + minutes / 60 + seconds / 3600;
  double bearing = angle;
  switch (quadrant) {
  case 2: bearing = 180 - angle; break;
  case 3: bearing = 180 + angle; break;
  case 4: bearing = 360 - angle; break;
  default: break;
  }
  if (negative) bearing = -bearing;
  return _normalisedbearing(bearing * kRadiansPerDegree);
}

double CQuantityUnits::ParseFeetInches(const WCHAR *text) const {
  // The entry as far as the packed form reads it.
  const std::u16string_view entry = View(text).substr(0, 19);
  const bool negative = !entry.empty() && entry[0] == u'-';
  std::u16string_view feetInches = entry, fraction;
  const size_t point = entry.find(u'.');
  if (point != std::u16string_view::npos) {
    feetInches = entry.substr(0, point + 3);
    fraction = entry.substr(std::min(entry.size(), point + 3));
  } else if (entry.find(u'/') != std::u16string_view::npos) {
    feetInches = {};
    fraction = entry;
  }
  const double v = ReadNumber(feetInches);
  if (!FitsInt(v)) return geo_null;
  const int feet = static_cast<int>(v); // toward zero, with its sign
  const double inches = (std::fabs(v) + 1e-10 - std::abs(feet)) * 100;
  int numerator = 0, denominator = 0;
  const size_t slash = fraction.find(u'/');
  if (slash != std::u16string_view::npos) {
    const double n = ReadNumber(fraction.substr(0, slash));
    const double d = ReadNumber(fraction.substr(slash + 1));
    if (!FitsInt(n) || !FitsInt(d)) return geo_null;
    numerator = static_cast<int>(n);
    denominator = static_cast<int>(d);
  }
  double metres;
  _ftintom(feet, inches, numerator, denominator, metres);
  // "-0.06" has no feet to carry the sign.
  if (negative && feet == 0) metres = -metres;
  return metres;
}

double CQuantityUnits::ParseDistanceOf(Kind kind, const WCHAR *text) const {
  const std::u16string_view t = View(text);
  if (t.empty()) return geo_null;
  const bool feetInches = kind == kLength ? Length() == units_lenFeetInches : Sel(kind) == units_hdFeetInches;
  if (feetInches) return ParseFeetInches(text);
  const double v = ReadNumber(t);
  return std::isfinite(v) ? ToSI(kind, v) : geo_null;
}

double CQuantityUnits::ParseDistance(const WCHAR *text) const { return ParseDistanceOf(kHorizontalDistance, text); }
double CQuantityUnits::ParseVDistance(const WCHAR *text) const { return ParseDistanceOf(kVerticalDistance, text); }
double CQuantityUnits::ParseLength(const WCHAR *text) const { return ParseDistanceOf(kLength, text); }

double CQuantityUnits::ParseGrade(const WCHAR *text) const {
  const std::u16string_view t = View(text);
  if (t.empty()) return geo_null;
  double g = ReadNumber(t);
  if (!std::isfinite(g)) return geo_null;
  if (Grade() == units_grdOneToRatio) g = InvertRatio(g);
  return GradeToRadians(g);
}

double CQuantityUnits::ParsePackedDegrees(const WCHAR *text, double limit) const {
  const std::u16string_view t = View(text);
  if (t.empty()) return geo_null;
  const double v = ReadNumber(t);
  if (!FitsInt(v)) return geo_null;
  const int degrees = static_cast<int>(v);
  const double rest = (std::fabs(v) + 1e-10 - std::abs(degrees)) * 100;
  const int minutes = static_cast<int>(rest);
  const double seconds = (rest - minutes) * 100;
  double radians;
  _dmstorad(degrees, minutes, seconds, radians);
  // Less than a degree south or west has no degrees to carry the sign.
  if (v < 0 && radians > 0) radians = -radians;
  return StepInto(radians, limit, limit);
}

double CQuantityUnits::ParseLatitude(const WCHAR *text) const { return ParsePackedDegrees(text, kHalfPi); }
double CQuantityUnits::ParseLongitude(const WCHAR *text) const { return ParsePackedDegrees(text, kPi); }

// ---- Ordinates and labels ----

const WCHAR *CQuantityUnits::OrdinateText(double value, WCHAR letter, Kind kind, CString &out, int withLabel,
                                          int forDisplay) const {
  out.Empty();
  if (geo_is_null(value)) return out;
  const CString text(platform::TruncateUnits(DistanceText(kind, value, HDistPrecision(), !forDisplay).view(), kMaxTextLength));
  if (withLabel) out.Format(u"%c %s", letter, text);
  else out = text;
  return out;
}

namespace {

// The ordinate and its letter by the coordinate order (N,E / E,N / X=E,Y=N / X=N,Y=E).
struct Ordinate {
  double geo_nee::*field;
  WCHAR letter;
};
constexpr Ordinate kXOrdinates[] = {{&geo_nee::northing, u'N'}, {&geo_nee::easting, u'E'}, {&geo_nee::easting, u'X'},
                                    {&geo_nee::northing, u'X'}};
constexpr Ordinate kYOrdinates[] = {{&geo_nee::easting, u'E'}, {&geo_nee::northing, u'N'}, {&geo_nee::northing, u'Y'},
                                    {&geo_nee::easting, u'Y'}};

} // namespace

const WCHAR *CQuantityUnits::FormatXOrdinate(const geo_nee &nee, CString &out, int withLabel, int forDisplay) const {
  const Ordinate &o = kXOrdinates[Coords()];
  return OrdinateText(nee.*o.field, o.letter, kHorizontalDistance, out, withLabel, forDisplay);
}

const WCHAR *CQuantityUnits::FormatYOrdinate(const geo_nee &nee, CString &out, int withLabel, int forDisplay) const {
  const Ordinate &o = kYOrdinates[Coords()];
  return OrdinateText(nee.*o.field, o.letter, kHorizontalDistance, out, withLabel, forDisplay);
}

const WCHAR *CQuantityUnits::FormatZOrdinate(const geo_nee &nee, CString &out, int withLabel, int forDisplay) const {
  return OrdinateText(nee.elevation, u'Z', kVerticalDistance, out, withLabel, forDisplay);
}

const WCHAR *CQuantityUnits::SetLabel(UINT id) { return SetLabelText(platform::LoadHostString(id)); }

const WCHAR *CQuantityUnits::SetLabelText(const WCHAR *text) {
  m_labelText = text;
  return m_labelText;
}

namespace {

// The host string of a label by the coordinate order (N,E / E,N / X,Y) and the flag; 0 where the
// label is composed instead.
struct LabelIds {
  UINT northEast[2]; // flag false, true
  UINT eastNorth[2];
  UINT xy[2];
};
constexpr LabelIds kXOrdinate = {{10086, 10087}, {10043, 10044}, {10147, 10147}};
constexpr LabelIds kYOrdinate = {{10043, 10044}, {10086, 10087}, {10149, 10149}};
constexpr LabelIds kZOrdinate = {{10046, 10047}, {10046, 10047}, {10151, 10151}};
constexpr LabelIds kXDelta = {{10220, 10221}, {10218, 10219}, {10222, 0}};
constexpr LabelIds kYDelta = {{10218, 10219}, {10220, 10221}, {10223, 0}};
constexpr LabelIds kZDelta = {{10224, 10225}, {10224, 10225}, {10226, 0}};

UINT LabelId(const LabelIds &ids, units_Coords coords, bool flag) {
  switch (coords) {
  case units_crdNorthEast: return ids.northEast[flag];
  case units_crdEastNorth: return ids.eastNorth[flag];
  case units_crdXEastYNorth:
  case units_crdXNorthYEast: return ids.xy[flag];
  }
  return 0;
}

} // namespace

const WCHAR *CQuantityUnits::XOrdinateLabel(bool flag) { return SetLabel(LabelId(kXOrdinate, Coords(), flag)); }
const WCHAR *CQuantityUnits::YOrdinateLabel(bool flag) { return SetLabel(LabelId(kYOrdinate, Coords(), flag)); }
const WCHAR *CQuantityUnits::ZOrdinateLabel(bool flag) { return SetLabel(LabelId(kZOrdinate, Coords(), flag)); }

// The X,Y orders compose the short delta labels.
const WCHAR *CQuantityUnits::XDeltaLabel(bool flag) {
  const UINT id = LabelId(kXDelta, Coords(), flag);
  return id ? SetLabel(id) : SetLabelText(u"dX:");
}
const WCHAR *CQuantityUnits::YDeltaLabel(bool flag) {
  const UINT id = LabelId(kYDelta, Coords(), flag);
  return id ? SetLabel(id) : SetLabelText(u"dY:");
}
const WCHAR *CQuantityUnits::ZDeltaLabel(bool flag) {
  const UINT id = LabelId(kZDelta, Coords(), flag);
  return id ? SetLabel(id) : SetLabelText(u"dZ:");
}

// ---- By quantity kind, and rounding ----

int CQuantityUnits::QuantityPrecision(units_Type type) const {
  return type == units_TypeHorizontalDistance || type == units_TypeVerticalDistance ? HDistPrecision() : 3;
}

double CQuantityUnits::ParseFloatQuantity(const WCHAR *text, units_Type type) const {
  if (type == units_TypeHorizontalDistance) return ParseDistance(text);
  if (type == units_TypeVerticalDistance) return ParseVDistance(text);
  return geo_null;
}

const WCHAR *CQuantityUnits::FormatFloatQuantity(double value, CString &out, int decimals, units_Type type,
                                                 bool forEdit) const {
  if (type != units_TypeHorizontalDistance && type != units_TypeVerticalDistance) return out;
  const Kind kind = type == units_TypeVerticalDistance ? kVerticalDistance : kHorizontalDistance;
  out = CString(platform::TruncateUnits(DistanceText(kind, value, decimals, forEdit).view(), kMaxTextLength));
  return out;
}

double CQuantityUnits::RoundToDecimal(double x, int16_t n) {
  const double f = std::pow(10.0, n);
  // A scale below the smallest double: everything finite rounds to 0.
  if (f == 0) return std::isfinite(x) ? 0.0 : x;
  const double c = x * f;
  // From 2^53 on a double has no fraction left to round.
  if (!(std::fabs(c) < 9007199254740992.0)) return x;
  int64_t k = static_cast<int64_t>(c);
  if (x > 0) {
    if (c >= k + 0.5) ++k;
  } else if (c <= k - 0.5) {
    --k;
  }
  return k / f;
}
