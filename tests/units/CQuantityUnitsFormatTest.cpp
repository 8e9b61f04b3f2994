/*
 * Checks the display texts of CQuantityUnits: distances, angles, bearings, positions, grades,
 * stations, areas, volumes and dates. Small factories make two kinds of functions, one that
 * chooses units and one that formats a value; a Case pairs them with the expected UTF-8 text, and
 * RunCases runs both on a new LocalUnits. Nothing is formatted while a table is being built, so
 * values are captured by copy. Dates, resolution, the buffer rule and the locale are tested by
 * direct calls on one object, where earlier Set calls stay in force.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "CommaLocale.h"
#include "UnitsTestSupport.h"
#include "foundation/GeoConstants.h"
#include "MathConstants.h"

namespace {

constexpr double kFoot = 0.3048006096012192; // US survey foot

using Setup = std::function<void(CQuantityUnits &)>;
using Text = std::function<std::u16string(CQuantityUnits &)>;

// One row of a table. A null setup keeps the initial units, but expected must be filled in before
// RunCases sees the row.
struct Case {
  const char *what;
  Setup setup;
  Text text;
  const char *expected; // UTF-8
};

// The setup runs before the text function, as the formatters read the units at the time of the
// call. The trace names the failing row, since the comparison is on the same line for all rows.
void RunCases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LocalUnits u;
    if (c.setup) c.setup(*u);
    EXPECT_EQ(c.expected, U8(c.text(*u)));
  }
}

// Calls of the buffer operations with length -1 into a buffer of 65 units.
Text HDistance(double metres, int decimals) {
  // Captures by value: the returned function is called from RunCases, long after the arguments are
  // gone.
  return [=](CQuantityUnits &u) {
    WCHAR b[65];
    return std::u16string(u.FormatHDistance(metres, decimals, b, -1));
  };
}
Text Stationing(double metres, int decimals) {
  return [=](CQuantityUnits &u) {
    WCHAR b[65];
    return std::u16string(u.FormatStationing(metres, decimals, b, -1));
  };
}
Text HAngle(double radians) {
  return [=](CQuantityUnits &u) {
    WCHAR b[65];
    return std::u16string(u.FormatHAngle(radians, b, -1));
  };
}
// For degree texts the precision picks the parts shown: 0 degrees, 1 or 2 minutes, 3 seconds. For
// gons and decimal degrees it is the number of decimals, so kPi with 2 gives "200.00G".
Text Bearing(double radians, int precision) {
  return [=](CQuantityUnits &u) {
    WCHAR b[65];
    return std::u16string(u.FormatBearing(radians, b, -1, precision));
  };
}
// The slope is an angle in radians, not a ratio, so the rows pass atan(0.125) for 12.5 percent and
// kPi / 2 for vertical.
Text Grade(double slope, int decimals) {
  return [=](CQuantityUnits &u) {
    WCHAR b[65];
    return std::u16string(u.FormatGrade(slope, decimals, b, -1));
  };
}
Text Latitude(double radians, bool longitude = false) {
  return [=](CQuantityUnits &u) {
    WCHAR b[65];
    return std::u16string(longitude ? u.FormatLongitude(radians, b, -1) : u.FormatLatitude(radians, b, -1));
  };
}

// Lengths are left as they were; the rows that test them set their own unit.
Setup FormatMetres() {
  return [](CQuantityUnits &u) {
    u.SetHorizontalDistance(units_hdMetres);
    u.SetVerticalDistance(units_vdMetres);
  };
}
// Changes horizontal distances alone, along with the precision they share with other distances.
Setup FormatFeetInches(units_Precision precision) {
  return [=](CQuantityUnits &u) {
    u.SetHorizontalDistance(units_hdFeetInches);
    u.SetDistancePrecision(precision);
  };
}
Setup BearingChoice(units_Bearings b) {
  return [=](CQuantityUnits &u) { u.SetBearings(b); };
}
Setup GradeChoice(units_Grade g) {
  return [=](CQuantityUnits &u) { u.SetGrade(g); };
}
// Stations are written in the horizontal distance unit, so both choices are needed. The distance
// function is called without a null test, and an empty std::function would throw; rows that keep
// the initial unit therefore pass a function that does nothing.
Setup StationsIn(units_Stationing s, Setup distance) {
  return [=](CQuantityUnits &u) {
    distance(u);
    u.SetStationing(s);
  };
}
Setup AngleChoice(units_Angles a) {
  return [=](CQuantityUnits &u) { u.SetAngles(a); };
}

class Format : public UnitsTest {};

// The worked examples of the display texts, and the choices next to them.
TEST_F(Format, DistancesAndLengths) {
  // Here rounding carries, unlike in the edit texts: 11.9996 inches become 1'00", not 0'12". Feet
  // and inches overflow earlier than plain metres because the feet must fit an int: 9e9 m is about
  // 2.95e10 feet, far above 2147483647.
  RunCases({
      {"unset", FormatMetres(), HDistance(geo_null, 3), ""},
      {"overflow", FormatMetres(), HDistance(2e10, 3), "Overflow"},
      {"not a number", FormatMetres(), HDistance(std::nan(""), 3), "Overflow"},
      {"metres", FormatMetres(), HDistance(12.3456, 2), "12.35m"},
      {"negative metres", FormatMetres(), HDistance(-0.5, 3), "-0.500m"},
      {"US survey feet", nullptr, HDistance(3.048006096012192, 1), "10.0'"},
      {"international feet", [](CQuantityUnits &u) { u.SetHorizontalDistance(units_hdInternationalFeet); },
       HDistance(3.048, 2), "10.00'"},
      // 11.9996 inches round up into a foot.
      {"feet and inches, whole inches", FormatFeetInches(units_Precision0), HDistance(0.30479, 3), "1'00\""},
      // Four eighths reduced to one half.
      {"feet and inches, eighths", FormatFeetInches(units_Precision3), HDistance(0.0381, 3), "0'01\"1/2"},
      {"feet and inches, negative", FormatFeetInches(units_Precision4), HDistance(-(12 + 5.0625 / 12) * kFoot, 3),
       "-12'05\"1/16"},
      {"feet and inches beyond an int", FormatFeetInches(units_Precision0), HDistance(9e9, 3), "Overflow"},
      {"vertical metres", FormatMetres(),
       [](CQuantityUnits &u) {
         WCHAR b[65];
         return std::u16string(u.FormatVDistance(1.25, 1, b, -1));
       },
       "1.2m"}, // 1.25 is a binary tie rounded to even
      {"length in inches", [](CQuantityUnits &u) { u.SetLength(units_lenUSInches); },
       [](CQuantityUnits &u) {
         WCHAR b[65];
         // The factor is the survey inch in metres, a twelfth of kFoot, so the result is 3 inches.
         return std::u16string(u.FormatLength(0.0254000508001016 * 3, 1, b, -1));
       },
       "3.0\""},
      {"length in centimetres", [](CQuantityUnits &u) { u.SetLength(units_lenCentimetres); },
       [](CQuantityUnits &u) {
         WCHAR b[65];
         return std::u16string(u.FormatLength(0.125, 1, b, -1));
       },
       "12.5cm"},
      {"length in feet and inches", [](CQuantityUnits &u) { u.SetLength(units_lenFeetInches); },
       [](CQuantityUnits &u) {
         WCHAR b[65];
         // The one decimal asked for has no effect on feet and inches: 2.5 feet come out as 2'06".
         return std::u16string(u.FormatLength(2.5 * kFoot, 1, b, -1));
       },
       "2'06\""},
      {"millimetres", nullptr,
       [](CQuantityUnits &u) {
         WCHAR b[65];
         return std::u16string(u.FormatLengthmm(0.0125, 1, b, -1));
       },
       "12.5mm"},
  });
}

TEST_F(Format, AnglesAndBearings) {
  // Seconds are rounded before the angle is split, so 59°59'59.6" becomes 60°00'00" and
  // 359°59'59.8" comes round to 0°. The quadrant, though, follows the unrounded angle: 89°59'59.7"
  // stays N90°00'00"E. SE counts back from south, 180° - 135° = 45°, and NW back from north, 360°
  // - 300° = 60°. Degrees alone are cut, not rounded: 10°50' gives N10°E.
  RunCases({
      {"seconds carry into minutes and degrees", nullptr, HAngle(Dms(59, 59, 59.6)), "60°00'00\""},
      {"360 degrees come round to 0", nullptr, HAngle(Dms(359, 59, 59.8)), "0°00'00\""},
      {"negative angle", nullptr, HAngle(-Dms(10, 30, 15)), "-10°30'15\""},
      {"gons", AngleChoice(units_angGons), HAngle(kPi / 2), "100.0000G"},
      {"decimal degrees", AngleChoice(units_angDecimalDegrees), HAngle(kPi / 4), "45.0000°"},
      {"an angle no degrees can hold", nullptr, HAngle(1e300), "Overflow"},
      {"unset angle", nullptr, HAngle(geo_null), ""},
      {"whole circle, seconds", nullptr, Bearing(Dms(123, 4, 5.6), 3), "123°04'06\""},
      {"whole circle, minutes", nullptr, Bearing(Dms(123, 4, 59.7), 2), "123°05'"},
      {"whole circle, degrees", nullptr, Bearing(-Dms(12, 40), 0), "-12°"},
      {"quadrant SE", BearingChoice(units_brgQuadrant), Bearing(Dms(135), 3), "S45°00'00\"E"},
      {"quadrant NW", BearingChoice(units_brgQuadrant), Bearing(Dms(300), 3), "N60°00'00\"W"},
      {"quadrant due south", BearingChoice(units_brgQuadrant), Bearing(kPi, 3), "S0°00'00\"E"},
      {"quadrant with carry", BearingChoice(units_brgQuadrant), Bearing(Dms(89, 59, 59.7), 3), "N90°00'00\"E"},
      {"quadrant SW minutes", BearingChoice(units_brgQuadrant), Bearing(Dms(200, 15), 1), "S20°15'W"},
      {"quadrant NE degrees", BearingChoice(units_brgQuadrant), Bearing(Dms(10, 50), 0), "N10°E"},
      {"gon bearing", BearingChoice(units_brgGons), Bearing(kPi, 2), "200.00G"},
      {"decimal degree bearing", BearingChoice(units_brgDecimalDegrees), Bearing(kPi / 2, 1), "90.0°"},
  });
}

TEST_F(Format, LatitudesAndLongitudes) {
  // In degrees, minutes and seconds a letter takes the place of the sign; gons and decimal degrees
  // keep the minus. Degrees are padded to two digits, as in S05. 7.0 radians is more than a turn
  // of about 6.283, and such values give "N/A", as does an unset one, where HAngle gives an empty
  // text.
  RunCases({
      {"north", nullptr, Latitude(Dms(35, 41, 22.12345)), "N35°41'22.12345\""},
      {"south", nullptr, Latitude(-Dms(5, 1, 2.5)), "S05°01'02.50000\""},
      {"east", nullptr, Latitude(Dms(174, 45), true), "E174°45'00.00000\""},
      {"west", nullptr, Latitude(-Dms(0, 0, 1), true), "W00°00'01.00000\""},
      {"gons", AngleChoice(units_angGons), Latitude(kPi / 4), "50.000000000G"},
      {"decimal degrees", AngleChoice(units_angDecimalDegrees), Latitude(-kPi / 4), "-45.000000000°"},
      {"beyond a turn", nullptr, Latitude(7.0), "N/A"},
      {"unset", nullptr, Latitude(geo_null), "N/A"},
      {"not a number", nullptr, Latitude(std::nan("")), "N/A"},
  });
}

TEST_F(Format, Grades) {
  const double oneInThree = std::atan(1.0 / 3);
  // Steep and level slopes have no finite ratio, so the texts stop at 9999, or 9999.999 for per
  // mille. A level 1:n slope would divide by zero and shows 1:9999.0, whereas the edit text for
  // the same slope is 10000000. A downward slope puts its minus on the first number of the ratio.
  RunCases({
      {"vertical, n:1", GradeChoice(units_grdRatioToOne), Grade(kPi / 2, 2), "1:9999"},
      {"vertical down, 1:n", GradeChoice(units_grdOneToRatio), Grade(-kPi / 2, 2), "-9999:1"},
      {"vertical, per mille", GradeChoice(units_grdPerMille), Grade(kPi / 2, 2), "9999.999‰"},
      {"1 in 3, 1:n", GradeChoice(units_grdOneToRatio), Grade(oneInThree, 2), "1:3.00"},
      {"1 in 3 down, 1:n", GradeChoice(units_grdOneToRatio), Grade(-oneInThree, 2), "-1:3.00"},
      {"1 in 3, n:1", GradeChoice(units_grdRatioToOne), Grade(oneInThree, 2), "3.00:1"},
      {"level, 1:n", GradeChoice(units_grdOneToRatio), Grade(0, 1), "1:9999.0"},
      {"percent", nullptr, Grade(std::atan(0.125), 1), "12.5%"},
      {"per mille", GradeChoice(units_grdPerMille), Grade(std::atan(0.0125), 1), "12.5‰"},
      {"unset", nullptr, Grade(geo_null, 1), ""},
      {"always percent", GradeChoice(units_grdOneToRatio),
       [](CQuantityUnits &u) {
         // Two buffers, because the operands of + may be evaluated in either order; with one
         // buffer the second text could overwrite the first before it is copied.
         WCHAR b[65], c[65];
         return std::u16string(u.FormatPercentGrade(std::atan(0.5), 1, b, -1)) + u"|" +
                u.FormatPercentGrade(-kPi / 2, 1, c, -1);
       },
       "50.0%|-9999.999%"},
      {"always degrees", nullptr,
       [](CQuantityUnits &u) {
         WCHAR b[65];
         return std::u16string(u.FormatDegreesGrade(kPi / 4, 2, b, -1));
       },
       "45.00°"},
  });
}

TEST_F(Format, Stations) {
  // The value is rounded before it is split, so 1299.999 gives 13+00.00 and not 12+100.00. The
  // rest is padded to the digits of the interval: 1205 every 100 gives 12+05, and 3000 feet every
  // 1000 gives 3+000. With feet and inches the inches carry first: 2999 feet 11.9 inches rounds to
  // 3000 feet, then splits. Negative decimals count as 0.
  RunCases({
      {"every 100 m", StationsIn(units_sta100, FormatMetres()), Stationing(1234.567, 2), "12+34.57m"},
      {"leading zeros of the rest", StationsIn(units_sta100, FormatMetres()), Stationing(1205, 0), "12+05m"},
      {"negative", StationsIn(units_sta100, FormatMetres()), Stationing(-1234.567, 2), "-12+34.57m"},
      {"rest rounded up to the next station", StationsIn(units_sta100, FormatMetres()), Stationing(1299.999, 2), "13+00.00m"},
      {"every 10 ft", StationsIn(units_sta10, [](CQuantityUnits &) {}), Stationing(1234.5 * kFoot, 1), "123+4.5'"},
      {"every 1000 m", StationsIn(units_sta1000, FormatMetres()), Stationing(12345.6, 1), "12+345.6m"},
      {"plain distance", StationsIn(units_staDistance, FormatMetres()), Stationing(12.5, 1), "12.5m"},
      {"feet and inches every 100", StationsIn(units_sta100, FormatFeetInches(units_Precision0)),
       Stationing((1234 + 6.0 / 12) * kFoot, 2), "12+34'06\""},
      {"feet and inches every 10, fraction", StationsIn(units_sta10, FormatFeetInches(units_Precision3)),
       Stationing(-(1234 + 1.5 / 12) * kFoot, 2), "-123+4'01\"1/2"},
      {"feet and inches every 1000, inches round up", StationsIn(units_sta1000, FormatFeetInches(units_Precision0)),
       Stationing((2999 + 11.9 / 12) * kFoot, 2), "3+000'00\""},
      {"overflow", StationsIn(units_sta100, FormatMetres()), Stationing(-2e10, 2), "Overflow"},
      {"decimals below 0", StationsIn(units_sta100, FormatMetres()), Stationing(1234.567, INT_MIN), "12+35m"},
      {"a station beyond an int", StationsIn(units_sta10, [](CQuantityUnits &) {}), Stationing(9e9, 0), // 29527500000 ft
       "2952750000+0'"},
  });
}

TEST_F(Format, AreasAndVolumes) {
  // Makes a row without its expected text, which the loop below fills in.
  const auto area = [](double v, units_Area a) -> Case {
    return {"area", [=](CQuantityUnits &u) { u.SetArea(a); },
            [=](CQuantityUnits &u) {
              WCHAR b[65];
              return std::u16string(u.FormatArea(v, 1, b, -1));
            },
            nullptr};
  };
  // Inputs are square metres, so 25000 gives 2.5 hectares of 10000 each. 12.25 is exact in binary
  // and a tie, which goes to the even digit: 12.2.
  std::vector<Case> cases = {area(12.25, units_areaSquareMetres), area(kFoot * kFoot * 10, units_areaSquareFeet),
                             area(4046.8561188869207 * 2, units_areaAcres), area(25000, units_areaHectares)};
  const char *expected[] = {"12.2m²", "10.0ft²", "2.0ac", "2.5ha"};
  // Must run before the volume rows are added: expected has one text per area row, in the same
  // order, and a longer cases would index past its end.
  for (size_t i = 0; i < cases.size(); ++i) cases[i].expected = expected[i];
  cases.push_back({"cubic metres", [](CQuantityUnits &u) { u.SetVolume(units_volCubicMetres); },
                   [](CQuantityUnits &u) {
                     WCHAR b[65];
                     return std::u16string(u.FormatVolume(7.5, 2, b, -1));
                   },
                   "7.50m³"});
  // Without a set-up, volumes come out in cubic yards.
  cases.push_back({"cubic yards", nullptr,
                   [](CQuantityUnits &u) {
                     WCHAR b[65];
                     return std::u16string(u.FormatVolume(0.764554857984 * 4, 0, b, -1));
                   },
                   "4yd³"});
  RunCases(cases);
}

TEST_F(Format, DatesAndTimes) {
  LocalUnits u;
  WCHAR b[65];
  // SYSTEMTIME puts the day of the week, with Sunday as 0, between month and day: 3, 2, 21 is
  // March, Tuesday, the 21st. The names come from these fields and not from a calendar
  // calculation.
  const SYSTEMTIME tuesday{2017, 3, 2, 21, 0, 5, 0, 0};
  // Hour 0 is shown as 12am, and hour 12 further down as 12pm.
  EXPECT_EQ("Tuesday, March 21st, 2017, 12:05am", U8(u->FormatSystemTime(tuesday, b, -1)));
  EXPECT_EQ("Tuesday, March 21st, 2017", U8(u->FormatSystemDate(tuesday, b, -1)));
  const SYSTEMTIME afternoon{2017, 10, 4, 22, 13, 7, 0, 0};
  EXPECT_EQ("Thursday, October 22nd, 2017, 1:07pm", U8(u->FormatSystemTime(afternoon, b, -1)));
  // Month 13 and weekday 7 have no name. They are left empty while the punctuation around them
  // stays, and day 33 gets "th".
  const SYSTEMTIME outOfRange{2017, 13, 7, 33, 12, 0, 0, 0};
  EXPECT_EQ(",  33th, 2017, 12:00pm", U8(u->FormatSystemTime(outOfRange, b, -1)));
  CString log;
  // Day, hour, minute and second take two digits, so the text has a fixed width.
  EXPECT_EQ("05Oct2017_143005", U8(u->FormatLogTime(SYSTEMTIME{2017, 10, 4, 5, 14, 30, 5, 0}, log)));
  EXPECT_EQ("03May2019_000000", U8(u->FormatLogTime(SYSTEMTIME{2019, 5, 5, 3, 0, 0, 0, 0}, log)));
  // The host's own names.
  platform::SetHostString(10143, u"Dienstag");
  // Only the weekday changes, as string 10143 is Tuesday's name. This check comes last because the
  // ones above expect the English name.
  EXPECT_EQ("Dienstag, March 21st, 2017", U8(u->FormatSystemDate(tuesday, b, -1)));
}

TEST_F(Format, Resolution) {
  LocalUnits u;
  u->SetVerticalDistance(units_vdMetres);
  // A thousandth of a metre goes with the initial precision of three decimals.
  EXPECT_DOUBLE_EQ(0.001, u->VDistanceResolution());
  u->SetVerticalDistance(units_vdFeetInches);
  u->SetDistancePrecision(units_Precision0);
  EXPECT_DOUBLE_EQ(0.0254000508001016, u->VDistanceResolution());
  u->SetDistancePrecision(units_Precision4);
  EXPECT_EQ(16, u->DistancePrecisionDenominator());
  // In feet and inches the step is an inch divided by the denominator; in decimal feet, below, the
  // same precision means four decimals of a foot.
  EXPECT_DOUBLE_EQ(0.0254000508001016 / 16, u->VDistanceResolution());
  u->SetVerticalDistance(units_vdUSFeet);
  EXPECT_DOUBLE_EQ(0.0001 * kFoot, u->VDistanceResolution());
}

// The buffer rule: at most 64 characters composed; -1 copies all; another length at most
// length - 1 characters with the rest of the buffer cleared up to the terminator.
TEST_F(Format, BufferRule) {
  LocalUnits u;
  u->SetHorizontalDistance(units_hdMetres);
  // Longer than the 65 units that can be written, so a write past the limit would show as a
  // changed '#'.
  WCHAR b[80];
  std::fill(std::begin(b), std::end(b), u'#');
  u->FormatHDistance(1234.567891, 6, b, 8); // "1234.567891m", 12 characters
  // Length 8 leaves room for 7 characters and the terminator. The finished text is cut, not
  // rounded again, so it ends in .56 although the value goes on with 7.
  EXPECT_EQ(u"1234.56", std::u16string(b));
  std::fill(std::begin(b), std::end(b), u'#');
  u->FormatHDistance(1.5, 1, b, 10);
  EXPECT_EQ(u"1.5m", std::u16string(b));
  // The text fills cells 0 to 3, and the rest up to the given length is zeroed; cell 10 lies
  // outside it and keeps its mark.
  for (int i = 4; i < 10; ++i) EXPECT_EQ(u'\0', b[i]) << i;
  EXPECT_EQ(u'#', b[10]);
  // Length 0 (and below -1) writes nothing.
  std::fill(std::begin(b), std::end(b), u'#');
  u->FormatHDistance(1.5, 1, b, 0);
  u->FormatHDistance(1.5, 1, b, -2);
  EXPECT_EQ(u'#', b[0]);
  EXPECT_EQ(nullptr, u->FormatHDistance(1.5, 1, nullptr, -1));
  // A composition above 64 characters is cut at 64; a length above 65 counts as 65.
  u->FormatHDistance(1.5, 70, b, 80);
  // 70 decimals would make 73 characters with the unit. The 64 that are kept fill cells 0 to 63,
  // the terminator goes into cell 64, and cell 65 must be untouched even though the length given
  // was 80.
  EXPECT_EQ(64u, std::u16string(b).size());
  EXPECT_EQ(u'#', b[65]);
  u->FormatHDistance(1.5, 70, b, -1);
  EXPECT_EQ(64u, std::u16string(b).size());
}

// Display numbers take the decimal separator of the process's locale.
TEST_F(Format, NumbersInTheUsersLocale) {
  CommaLocale comma;
  // The comma texts below hold only when such a locale could be set.
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma";
  LocalUnits u;
  u->SetHorizontalDistance(units_hdMetres);
  u->SetStationing(units_sta100);
  WCHAR b[65];
  EXPECT_EQ("12,35m", U8(u->FormatHDistance(12.3456, 2, b, -1)));
  // The comma appears in the rest of the station; the plus sign and the split at 100 do not depend
  // on the locale.
  EXPECT_EQ("12+34,57m", U8(u->FormatStationing(1234.567, 2, b, -1)));
  EXPECT_EQ("N35°41'22,12345\"", U8(u->FormatLatitude(Dms(35, 41, 22.12345), b, -1)));
}

} // namespace
