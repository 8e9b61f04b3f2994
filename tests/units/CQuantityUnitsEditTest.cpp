/*
 * Checks how CQuantityUnits turns text typed into edit fields into radians and metres, and how it
 * writes such values back as edit text. The larger tests are tables: a row holds an optional
 * set-up of the units, one parser or writer to call and the result, and the loop under the table
 * gives the row its own LocalUnits, applies the set-up and compares. Other tests keep one
 * LocalUnits throughout, so there the order of the Set calls matters. Round trips feed a writer's
 * text straight into the matching parser. The last test builds fuzz seeds from the same writers.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "FuzzSeed.h"
#include "UnitsTestSupport.h"
#include "foundation/GeoConstants.h"
#include "MathConstants.h"

namespace {

// Over 12 feet this differs from the international foot of 0.3048 m by about 7e-6 m, far more than
// the 1e-9 tolerances below, so a mix-up of the two feet fails the distance rows.
constexpr double kSurveyFoot = 0.3048006096012192; // US survey foot
constexpr double kInch = kSurveyFoot / 12;

using Choose = std::function<void(CQuantityUnits &)>;

// The choice is captured by value because the returned function runs later, when the parameter is
// gone.
Choose Bearings(units_Bearings b) {
  return [=](CQuantityUnits &u) { u.SetBearings(b); };
}
// Switches horizontal distances, vertical distances and lengths together, so one set-up serves
// ParseDistance, ParseVDistance and ParseLength. The precision sets the fraction of an inch the
// writers round to: whole inches for units_Precision0, eighths for units_Precision3.
Choose FeetInches(units_Precision precision = units_Precision3) {
  return [=](CQuantityUnits &u) {
    u.SetHorizontalDistance(units_hdFeetInches);
    u.SetVerticalDistance(units_vdFeetInches);
    u.SetLength(units_lenFeetInches);
    u.SetDistancePrecision(precision);
  };
}
Choose Metres() {
  return [](CQuantityUnits &u) {
    u.SetHorizontalDistance(units_hdMetres);
    u.SetVerticalDistance(units_vdMetres);
    u.SetLength(units_lenMetres);
  };
}

class Edit : public UnitsTest {};

// The worked examples of the parsers: typed texts and the values they stand for.
TEST_F(Edit, ParsingTypedValues) {
  using Parse = double (CQuantityUnits::*)(const WCHAR *) const;
  // Angles and grades are expected in radians, distances and lengths in metres. In packed angles
  // the two digits after the point are minutes and the next two seconds, with missing digits read
  // as zeros: 12.3 is 12°30', not 12°03'. Packed feet and inches work alike, so 12.5 is 12 feet
  // and 50 inches.
  const struct {
    const char *what;
    // Null keeps the units a fresh LocalUnits starts with.
    Choose setup;
    Parse parse;
    // With quadrant bearings the hundreds digit picks the quadrant and the rest is the angle from
    // north or south. 245.3020 is 180° - 45°30'20" = 134°29'40", 345.30 is 180° + 45°30' =
    // 225°30', and 445.30 is 360° - 45°30' = 314°30'. From 500 on, 400 comes off until a quadrant
    // is left: 1045.30 becomes 645.30, then 245.30.
    const WCHAR *text;
    // A minus applies to the whole entry even when its leading number is zero: -0.06 is minus 6
    // inches. Packed bearings are then brought into one turn, so -0.3 gives 359°30', while decimal
    // degrees keep their sign. Latitudes fold by 90° and longitudes by 180°: 100.0 gives 10° and
    // -200 gives -20°.
    double expected;
  } cases[] = {
      {"packed degrees", nullptr, &CQuantityUnits::ParseBearing, u"12.3", Dms(12, 30)},
      {"packed seconds", nullptr, &CQuantityUnits::ParseBearing, u"12.3045", Dms(12, 30, 45)},
      {"negative bearing", nullptr, &CQuantityUnits::ParseBearing, u"-10.3", Dms(349, 30)},
      {"negative below a degree", nullptr, &CQuantityUnits::ParseBearing, u"-0.3", Dms(359, 30)},
      {"a full turn", nullptr, &CQuantityUnits::ParseBearing, u"360", 0},
      {"quadrant NE", Bearings(units_brgQuadrant), &CQuantityUnits::ParseBearing, u"145.3020", Dms(45, 30, 20)},
      {"quadrant SE", Bearings(units_brgQuadrant), &CQuantityUnits::ParseBearing, u"245.3020", Dms(134, 29, 40)},
      {"quadrant SE minutes", Bearings(units_brgQuadrant), &CQuantityUnits::ParseBearing, u"245.30", Dms(134, 30)},
      {"quadrant SW", Bearings(units_brgQuadrant), &CQuantityUnits::ParseBearing, u"345.30", Dms(225, 30)},
      {"quadrant NW", Bearings(units_brgQuadrant), &CQuantityUnits::ParseBearing, u"445.30", Dms(314, 30)},
      {"500 and more", Bearings(units_brgQuadrant), &CQuantityUnits::ParseBearing, u"545.30", Dms(45, 30)},
      {"400 off twice", Bearings(units_brgQuadrant), &CQuantityUnits::ParseBearing, u"1045.30", Dms(134, 30)},
      {"gons", Bearings(units_brgGons), &CQuantityUnits::ParseBearing, u"100", kPi / 2},
      {"decimal degrees", Bearings(units_brgDecimalDegrees), &CQuantityUnits::ParseBearing, u"-45", -kPi / 4},
      {"feet, inches and a fraction", FeetInches(), &CQuantityUnits::ParseDistance, u"12.05 3/8",
       12 * kSurveyFoot + 5.375 * kInch},
      {"a fraction only", FeetInches(), &CQuantityUnits::ParseDistance, u"3/8", 0.375 * kInch},
      {"feet only", FeetInches(), &CQuantityUnits::ParseVDistance, u"12", 12 * kSurveyFoot},
      {"negative inches", FeetInches(), &CQuantityUnits::ParseLength, u"-0.06", -6 * kInch},
      {"negative feet and inches", FeetInches(), &CQuantityUnits::ParseDistance, u"-2.03", -(2 * kSurveyFoot + 3 * kInch)},
      {"two digits of inches", FeetInches(), &CQuantityUnits::ParseDistance, u"12.5", 12 * kSurveyFoot + 50 * kInch},
      // The entry is read as far as its 19th character.
      {"a long entry", FeetInches(), &CQuantityUnits::ParseDistance, u"1.02 1/4xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       kSurveyFoot + 2.25 * kInch},
      {"a fraction past the 19th character", FeetInches(), &CQuantityUnits::ParseDistance, u"1.02                3/8",
       kSurveyFoot + 2 * kInch},
      {"metres", Metres(), &CQuantityUnits::ParseDistance, u"12.5m", 12.5},
      {"US survey feet", nullptr, &CQuantityUnits::ParseDistance, u"10", 10 * kSurveyFoot},
      {"centimetres", [](CQuantityUnits &u) { u.SetLength(units_lenCentimetres); }, &CQuantityUnits::ParseLength,
       u"150", 1.5},
      {"no number", Metres(), &CQuantityUnits::ParseDistance, u"abc", 0},
      {"grade 1:n", [](CQuantityUnits &u) { u.SetGrade(units_grdOneToRatio); }, &CQuantityUnits::ParseGrade, u"3",
       std::atan(1.0 / 3)},
      {"level grade 1:n", [](CQuantityUnits &u) { u.SetGrade(units_grdOneToRatio); }, &CQuantityUnits::ParseGrade,
       u"0", std::atan(1e7)},
      {"grade percent", nullptr, &CQuantityUnits::ParseGrade, u"50", std::atan(0.5)},
      {"latitude folded by 90 degrees", nullptr, &CQuantityUnits::ParseLatitude, u"100.0", Dms(10)},
      {"latitude below a degree south", nullptr, &CQuantityUnits::ParseLatitude, u"-0.3", -Dms(0, 30)},
      {"latitude", nullptr, &CQuantityUnits::ParseLatitude, u"35.412212345", Dms(35, 41, 22.12345)},
      {"longitude folded by 180 degrees", nullptr, &CQuantityUnits::ParseLongitude, u"-200", -Dms(20)},
      {"longitude", nullptr, &CQuantityUnits::ParseLongitude, u"174.45", Dms(174, 45)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // New units for each row keep the choices of one row from reaching the next.
    LocalUnits u;
    // The test is needed because calling an empty std::function throws std::bad_function_call.
    if (c.setup) c.setup(*u);
    // The outer parentheses are required: a call binds tighter than .*, so without them
    // c.parse(c.text) would be taken first.
    EXPECT_NEAR(c.expected, ((*u).*c.parse)(c.text), 1e-9);
  }
}

// An empty text is no value; a number too large for its form is none either.
TEST_F(Edit, EmptyAndOutOfRangeTextsGiveTheUnsetValue) {
  LocalUnits u;
  using Parse = double (CQuantityUnits::*)(const WCHAR *) const;
  for (Parse parse : {&CQuantityUnits::ParseBearing, &CQuantityUnits::ParseDistance, &CQuantityUnits::ParseVDistance,
                      &CQuantityUnits::ParseLength, &CQuantityUnits::ParseGrade, &CQuantityUnits::ParseLatitude,
                      &CQuantityUnits::ParseLongitude}) {
    // The unset value has to be told from a real zero, which is what a text without a number, such
    // as "abc", gives in the table above.
    EXPECT_TRUE(geo_is_null(((*u).*parse)(u"")));
    EXPECT_TRUE(geo_is_null(((*u).*parse)(nullptr)));
    // 1e999 lies beyond the largest double, about 1.8e308, so no finite number can stand for it.
    EXPECT_TRUE(geo_is_null(((*u).*parse)(u"1e999")));
  }
  // The whole degrees must fit an int, whose largest value is 2147483647.
  EXPECT_TRUE(geo_is_null(u->ParseLatitude(u"3000000000")));
  // 2000000010 is 22222222 * 90 + 30, so folding leaves 30°. Doubles of this size lie about 2.4e-7
  // apart, or 4e-9 radian when read as degrees, which the wider tolerance has to allow for.
  EXPECT_NEAR(Dms(30), u->ParseLatitude(u"2000000010"), 1e-8); // far out, yet within an int
  // The distance checks from here on read packed feet and inches, including the "12" of the last
  // line, which is 12 feet.
  u->SetHorizontalDistance(units_hdFeetInches);
  EXPECT_TRUE(geo_is_null(u->ParseDistance(u"99999999999")));
  // A denominator too large for an int makes the whole entry unset, whereas the zero denominator
  // on the next line drops just the fraction and keeps the 12 feet.
  EXPECT_TRUE(geo_is_null(u->ParseDistance(u"1.02 1/99999999999")));
  EXPECT_NEAR(12 * kSurveyFoot, u->ParseDistance(u"12.00 1/0"), 1e-9); // no denominator: no fraction
  // Kind 2 is not read as a distance: the same "12" that gives 12 feet for a horizontal distance
  // gives the unset value here.
  EXPECT_TRUE(geo_is_null(u->ParseFloatQuantity(u"12", units_Type(2))));
  EXPECT_NEAR(12 * kSurveyFoot, u->ParseFloatQuantity(u"12", units_TypeHorizontalDistance), 1e-9);
}

TEST_F(Edit, EditTexts) {
  using TextOf = std::function<std::u16string(CQuantityUnits &)>;
  // These helpers return functions instead of texts, since the units exist only once the loop
  // reaches the row. The text is copied into a u16string before the local buffer goes out of
  // scope.
  const auto angle = [](double radians) -> TextOf {
    return [=](CQuantityUnits &u) {
      WCHAR b[65];
      return std::u16string(u.FormatAngleForEdit(radians, b, -1));
    };
  };
  // In packed feet and inches the decimals have no effect; the distance precision decides instead.
  // With 3 decimals and units_Precision0, 12 feet 5 inches is still "12.05".
  const auto hdistance = [](double metres, int decimals) -> TextOf {
    return [=](CQuantityUnits &u) {
      WCHAR b[65];
      return std::u16string(u.FormatHDistanceForEdit(metres, decimals, b, -1));
    };
  };
  // Unlike the horizontal distance writer, this one appends the unit, as in "1.500m" or "2.0\"".
  // Packed feet and inches go without one.
  const auto length = [](double metres, int decimals) -> TextOf {
    return [=](CQuantityUnits &u) {
      WCHAR b[65];
      return std::u16string(u.FormatLengthForEdit(metres, decimals, b, -1));
    };
  };
  const auto latitude = [](double radians) -> TextOf {
    return [=](CQuantityUnits &u) {
      // The old content shows whether the writer replaces the string: an unset latitude must leave
      // it empty.
      CString out(u"old");
      return std::u16string(u.FormatLatitudeForEdit(radians, out));
    };
  };
  const auto grade = [](double slope, int decimals) -> TextOf {
    return [=](CQuantityUnits &u) {
      WCHAR b[65];
      return std::u16string(u.FormatGradeForEdit(slope, decimals, b, -1));
    };
  };
  // Edit texts do not carry a rounded-up part: 12°30'59.7" becomes "12.3060" and 11.9996 inches
  // becomes "0.12", meaning 0 feet 12 inches. Inches take exactly two digits, so a fraction can
  // follow without a space: "12.053/8" is 12 feet 5 3/8 inches. In the NW quadrant 300°15' is 360°
  // - 300°15' = 59°45' from north, hence "459.4500".
  const struct {
    const char *what;
    Choose setup;
    TextOf text;
    const char *expected;
  } cases[] = {
      {"packed degrees", nullptr, angle(Dms(12, 30, 45)), "12.3045"},
      {"seconds without a carry", nullptr, angle(Dms(12, 30, 59.7)), "12.3060"},
      {"negative packed degrees", nullptr, angle(-Dms(10, 30)), "-10.3000"},
      {"quadrant SE", Bearings(units_brgQuadrant), angle(Dms(134, 29, 40)), "245.3020"},
      {"quadrant NW", Bearings(units_brgQuadrant), angle(Dms(300, 15)), "459.4500"},
      {"gons", Bearings(units_brgGons), angle(kPi / 2), "100.0000"},
      {"unset angle", nullptr, angle(geo_null), ""},
      {"metres", Metres(), hdistance(12.3456, 3), "12.346"},
      {"packed feet and inches", FeetInches(units_Precision0), hdistance(12 * kSurveyFoot + 5 * kInch, 3), "12.05"},
      {"inches without a carry", FeetInches(units_Precision0), hdistance(11.9996 * kInch, 3), "0.12"},
      {"packed fraction", FeetInches(), hdistance(12 * kSurveyFoot + 5.375 * kInch, 3), "12.053/8"},
      {"negative packed", FeetInches(), hdistance(-6 * kInch, 3), "-0.06"},
      {"overflow", Metres(), hdistance(-2e10, 3), "Overflow"},
      {"length with its unit", Metres(), length(1.5, 3), "1.500m"},
      {"length in inches", [](CQuantityUnits &u) { u.SetLength(units_lenUSInches); }, length(2 * kInch, 1), "2.0\""},
      {"length packed", FeetInches(), length(3 * kSurveyFoot + 1.25 * kInch, 3), "3.011/4"},
      {"latitude north", nullptr, latitude(Dms(35, 41, 22.12345)), "35.412212345"},
      {"latitude south", nullptr, latitude(-Dms(35, 41, 22.12345)), "-35.412212345"},
      {"latitude unset", nullptr, latitude(geo_null), ""},
      // The decimal choices show the unit of the bearing choice.
      {"latitude in decimal units", [](CQuantityUnits &u) { u.SetAngles(units_angGons); }, latitude(kPi / 4),
       "45.000000000"},
      {"grade 1:n", [](CQuantityUnits &u) { u.SetGrade(units_grdOneToRatio); }, grade(std::atan(1.0 / 3), 2), "3.00"},
      {"level grade 1:n", [](CQuantityUnits &u) { u.SetGrade(units_grdOneToRatio); }, grade(0, 0), "10000000"},
      {"grade percent", nullptr, grade(std::atan(0.125), 2), "12.50"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    LocalUnits u;
    if (c.setup) c.setup(*u);
    EXPECT_EQ(c.expected, U8(c.text(*u)));
  }
}

// What an edit field shows reads back as the value it was made from.
TEST_F(Edit, EditTextsReadBack) {
  // One object serves the whole test, so a choice stays in force until it is set again.
  LocalUnits u;
  WCHAR b[65];
  u->SetBearings(units_brgQuadrant);
  const double bearing = Dms(134, 29, 40);
  // Fatal on failure, because the next line parses what this call left in b.
  ASSERT_EQ("245.3020", U8(u->FormatAngleForEdit(bearing, b, -1)));
  EXPECT_NEAR(bearing, u->ParseBearing(b), 1e-9);
  // The values take in the borders between quadrants, 0°, 90°, 180° and 270°, and a point inside
  // each quadrant.
  for (double degrees : {0.0, 12.5, 90.0, 135.25, 180.0, 269.99, 270.0, 359.5}) {
    SCOPED_TRACE(degrees);
    for (units_Bearings choice : {units_brgWholeCircle, units_brgQuadrant}) {
      u->SetBearings(choice);
      // The writer keeps whole seconds, so half a second is the most that rounding can lose.
      EXPECT_NEAR(Dms(degrees), u->ParseBearing(u->FormatAngleForEdit(Dms(degrees), b, -1)), Dms(0, 0, 0.5));
    }
  }
  *u = *u; // assignment to itself keeps everything
  u->SetHorizontalDistance(units_hdFeetInches);
  // units_Precision4 means sixteenths of an inch, and the lengths below are whole sixteenths, such
  // as 5.0625 = 5 1/16. They survive the text without rounding, which is why 1e-9 suffices.
  u->SetDistancePrecision(units_Precision4);
  for (double inches : {0.0, 5.0625, 11.9375, 150.5, -30.25}) {
    SCOPED_TRACE(inches);
    EXPECT_NEAR(inches * kInch, u->ParseDistance(u->FormatHDistanceForEdit(inches * kInch, 3, b, -1)), 1e-9);
  }
  CString text;
  // The whole degrees are 0 here, so the sign has to come from the minus in the text; the integer
  // part alone would lose it.
  EXPECT_NEAR(-Dms(0, 30, 1.5), u->ParseLatitude(u->FormatLatitudeForEdit(-Dms(0, 30, 1.5), text)), 1e-10);
}

// Numbers typed with the locale's decimal separator read as well as the packed texts (always
// with a point).
TEST_F(Edit, TypedNumbersInTheUsersLocale) {
  CommaLocale comma;
  // Without such a locale the comma texts below cannot be expected, so the test is skipped, not
  // failed.
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma";
  LocalUnits u;
  EXPECT_NEAR(Dms(12, 30, 45), u->ParseBearing(u"12,3045"), 1e-9);
  EXPECT_NEAR(Dms(12, 30, 45), u->ParseBearing(u"12.3045"), 1e-9);
  WCHAR b[65];
  u->SetBearings(units_brgDecimalDegrees);
  // Decimal degrees are written with the locale's comma, unlike the packed forms, and the parser
  // must take the same text back.
  EXPECT_EQ("12,5000", U8(u->FormatAngleForEdit(Dms(12, 30), b, -1)));
  EXPECT_NEAR(Dms(12, 30), u->ParseBearing(b), 1e-12);
}

TEST_F(Edit, OrdinatesWithTheirLetters) {
  LocalUnits u;
  u->SetHorizontalDistance(units_hdMetres);
  u->SetVerticalDistance(units_vdMetres);
  u->SetCoords(units_crdXNorthYEast);
  // The members are north, east and elevation in that order; the elevation is unset.
  const geo_nee p{5000.1234, 1000.5, geo_null};
  CString out(u"old");
  // The first flag adds the letter and the second the unit, as the calls with 0, 0 and 1, 0
  // further down show.
  EXPECT_EQ("X 5000.123m", U8(u->FormatXOrdinate(p, out, 1, 1)));
  EXPECT_EQ("1000.500", U8(u->FormatYOrdinate(p, out, 0, 0)));
  EXPECT_EQ("", U8(u->FormatZOrdinate(p, out, 1, 1))); // unset
  const struct {
    units_Coords coords;
    const char *x;
    const char *y;
  } orders[] = {{units_crdNorthEast, "N 5000.123m", "E 1000.500m"},
                {units_crdEastNorth, "E 1000.500m", "N 5000.123m"},
                {units_crdXEastYNorth, "X 1000.500m", "Y 5000.123m"}};
  // The order decides which coordinate is X. For units_crdEastNorth the X ordinate shows the east
  // value with the letter E, so value and letter have to change together.
  for (const auto &o : orders) {
    u->SetCoords(o.coords);
    EXPECT_EQ(o.x, U8(u->FormatXOrdinate(p, out, 1, 1)));
    EXPECT_EQ(o.y, U8(u->FormatYOrdinate(p, out, 1, 1)));
  }
  EXPECT_EQ("Z 12.500", U8(u->FormatZOrdinate(geo_nee{0, 0, 12.5}, out, 1, 0)));
  // By quantity kind.
  EXPECT_EQ(3, u->QuantityPrecision(units_Type(5)));
  // The precision also sets the decimals reported for a vertical distance, here one.
  u->SetDistancePrecision(units_Precision1);
  EXPECT_EQ(1, u->QuantityPrecision(units_TypeVerticalDistance));
  // The last argument leaves out the unit when true: "2.5m" here, "2.50" on the next line.
  EXPECT_EQ("2.5m", U8(u->FormatFloatQuantity(2.5, out, 1, units_TypeVerticalDistance, false)));
  EXPECT_EQ("2.50", U8(u->FormatFloatQuantity(2.5, out, 2, units_TypeHorizontalDistance, true)));
  EXPECT_EQ("2.50", U8(u->FormatFloatQuantity(7.0, out, 2, units_Type(3), true))); // left as it was
}

TEST_F(Edit, LabelsByCoordinateOrder) {
  using Label = const WCHAR *(CQuantityUnits::*)(bool);
  // Host string ids (or composed texts) for orders N,E / E,N / X,Y, flag false then true.
  const struct {
    Label label;
    const char *name;
    // Indexed by coordinate order, then flag. An id of 0 means there is no host string and
    // composed holds the text, so a row with a 0 must have composed set: building a std::string
    // from a null pointer is undefined.
    UINT ids[3][2];
    const char *composed; // the X,Y orders with the flag
  } labels[] = {
      {&CQuantityUnits::XOrdinateLabel, "X", {{10086, 10087}, {10043, 10044}, {10147, 10147}}, nullptr},
      {&CQuantityUnits::YOrdinateLabel, "Y", {{10043, 10044}, {10086, 10087}, {10149, 10149}}, nullptr},
      {&CQuantityUnits::ZOrdinateLabel, "Z", {{10046, 10047}, {10046, 10047}, {10151, 10151}}, nullptr},
      {&CQuantityUnits::XDeltaLabel, "dX", {{10220, 10221}, {10218, 10219}, {10222, 0}}, "dX:"},
      {&CQuantityUnits::YDeltaLabel, "dY", {{10218, 10219}, {10220, 10221}, {10223, 0}}, "dY:"},
      {&CQuantityUnits::ZDeltaLabel, "dZ", {{10224, 10225}, {10224, 10225}, {10226, 0}}, "dZ:"},
  };
  LocalUnits u;
  // The first three orders match the rows of ids; the fourth shares the last row, which
  // std::min(o, 2) below selects.
  const units_Coords orders[] = {units_crdNorthEast, units_crdEastNorth, units_crdXEastYNorth, units_crdXNorthYEast};
  for (const auto &l : labels) {
    for (int o = 0; o < 4; ++o) {
      u->SetCoords(orders[o]);
      for (int flag = 0; flag < 2; ++flag) {
        SCOPED_TRACE(std::string(l.name) + " order " + std::to_string(o) + " flag " + std::to_string(flag));
        const UINT id = l.ids[std::min(o, 2)][flag];
        // The expected text is loaded by id at run time, so a change in the host's wording does
        // not break the test.
        const std::string expected = id ? platform::LoadHostString(id).ToUtf8() : l.composed;
        EXPECT_EQ(expected, U8(((*u).*l.label)(flag != 0)));
      }
    }
  }
}

TEST_F(Edit, RoundToDecimal) {
  const struct {
    double x;
    // Digits kept after the point; a negative n rounds to the left of it, so 1250 with -2 gives
    // 1300.
    int16_t n;
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The factor 10^400 does not fit a
    // double, yet 1.5 must come back unchanged for n = 400, and 12.5 must become 0 for n = -400.
    double expected;
  } cases[] = {
      {2.125, 2, 2.13},     {-2.5, 0, -3},        {2.5, 0, 3},         {-2.4, 0, -2},         {0.0, 3, 0.0},
      {1234.5, -2, 1200},   {1250, -2, 1300},     {-1e10, 2, -1e10},   {3e9, 0, 3e9},          // beyond 32 bits
      {1e300, 2, 1e300},    {1.5, 400, 1.5},      {12.5, -400, 0.0},
  };
  for (const auto &c : cases) EXPECT_EQ(c.expected, CQuantityUnits::RoundToDecimal(c.x, c.n)) << c.x << " " << c.n;
  // NaN is unequal to itself, so it cannot be a row of the table.
  EXPECT_TRUE(std::isnan(CQuantityUnits::RoundToDecimal(std::nan(""), 2)));
}

// The seeds of the parsers' fuzz target: three bytes that choose the units as the target does,
// then an edit text our writers make with those units.
TEST_F(Edit, FuzzSeedsAreWhatTheWritersMake) {
  // The first byte holds four choices of two bits each, from the lowest: bearings, horizontal
  // distance, vertical distance, grade. The second holds length + 5 * precision, the third angles
  // + 3 * coords. These splits must stay in step with the fuzz target, or the seeds reach it with
  // other units than their text was written with.
  const auto seed = [](uint8_t b0, uint8_t b1, uint8_t b2, const std::function<std::u16string(CQuantityUnits &)> &text) {
    LocalUnits u;
    u->SetBearings(units_Bearings(b0 & 3));
    u->SetHorizontalDistance(units_HorizontalDistance((b0 >> 2) & 3));
    u->SetVerticalDistance(units_VerticalDistance((b0 >> 4) & 3));
    u->SetGrade(units_Grade((b0 >> 6) & 3));
    u->SetLength(units_Length(b1 % 5));
    u->SetDistancePrecision(units_Precision((b1 / 5) % 5));
    u->SetAngles(units_Angles(b2 % 3));
    u->SetCoords(units_Coords((b2 / 3) & 3));
    // The braces build a string of exactly three bytes, zeros included; going through a C string
    // would lose the 0x00 bytes of the latitude seed.
    return std::string{char(b0), char(b1), char(b2)} + CString(text(*u)).ToUtf8();
  };
  // Shared by the writers below by reference; each copies its text out before the next one uses
  // the buffer.
  WCHAR b[65];
  CheckFuzzSeed("units_parse", "quadrant_bearing", seed(0x01, 15, 0, [&](CQuantityUnits &u) {
                  return std::u16string(u.FormatAngleForEdit(Dms(134, 29, 40), b, -1));
                }));
  // 0x3C is binary 00 11 11 00: bearings 0, both distance choices 3, grade 0. 19 is 4 + 5 * 3, so
  // length 4 and precision 3.
  CheckFuzzSeed("units_parse", "feet_inches", seed(0x3C, 19, 0, [&](CQuantityUnits &u) {
                  return std::u16string(u.FormatHDistanceForEdit(-(12 * kSurveyFoot + 5.375 * kInch), 3, b, -1));
                }));
  CheckFuzzSeed("units_parse", "latitude", seed(0x00, 0, 0, [&](CQuantityUnits &u) {
                  CString out;
                  return std::u16string(u.FormatLatitudeForEdit(-Dms(35, 41, 22.12345), out));
                }));
  // 0x80 sets the grade bits to 2; 7 is length 2 with precision 1, and 4 is angles 1 with coords
  // 1.
  CheckFuzzSeed("units_parse", "grade_ratio", seed(0x80, 7, 4, [&](CQuantityUnits &u) {
                  return std::u16string(u.FormatGradeForEdit(std::atan(1.0 / 3), 2, b, -1));
                }));
  // A tenth of a second short of a full turn, about 359.99997°, puts this seed right at the wrap
  // to 0.
  CheckFuzzSeed("units_parse", "decimal_degrees", seed(0x03, 3, 2, [&](CQuantityUnits &u) {
                  return std::u16string(u.FormatAngleForEdit(Dms(359, 59, 59.9), b, -1));
                }));
}

} // namespace
