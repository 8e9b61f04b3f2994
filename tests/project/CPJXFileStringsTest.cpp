// The project's string tables, the export form of codes and the name checks.
#include <gtest/gtest.h>

#include "project/CPJXFile.h"
#include "tests/FixedClock.h"
#include "tests/project/ProjectTestSupport.h"
#include "units/CQuantityUnits.h"

namespace {

TEST(CPJXFileStrings, TablesAreMadeOnDemandAndKeepTheLaterTime) {
  FixedClock clock;
  CPJXFile p;
  // The call returns the index of the text within its table. Using table 5 first also creates the
  // tables below it, 0 to 5, hence six.
  EXPECT_EQ(p.AddPointExtendedCode(5, u"v", 100), 0);
  EXPECT_EQ(p.NumberOfStringTables(), 6);
  // A time of 0 means now, so the entry gets the time of the fixed clock.
  EXPECT_EQ(p.AddPointExtendedCode(5, u"w", 0), 1);
  EXPECT_EQ(p.StringTableTime(5, u"w"), FixedClock::Milliseconds());
  // A text already present returns its old index. The earlier time 50 does not replace 100, while
  // 150 below does.
  EXPECT_EQ(p.AddPointExtendedCode(5, u"v", 50), 0);
  EXPECT_EQ(p.StringTableTime(5, u"v"), 100u);
  EXPECT_EQ(p.AddPointExtendedCode(5, u"v", 150), 0);
  EXPECT_EQ(p.StringTableTime(5, u"v"), 150u);
  // Extended code 3 is kept in table 5, so the two numbers differ by two.
  EXPECT_EQ(Text(p.LastPtExtendedCode(3)), u"v");
  // The flag is reset so that the later check shows that codes without text mark the project as
  // modified, although they get no index and add no entry. The empty code still replaces the last
  // one used.
  p.SetModifiedFlag(0);
  EXPECT_EQ(p.AddPointExtendedCode(5, u"", 1), 0xFFFF);
  EXPECT_EQ(Text(p.LastPtExtendedCode(3)), u"");
  EXPECT_EQ(p.AddPointExtendedCode(5, nullptr, 1), 0xFFFF);
  EXPECT_EQ(p.IsModified(), 1);
  EXPECT_EQ(p.GetExtendedPointCodes(3), (vrx_lib::vlVector<CString>{u"v", u"w"}));
  EXPECT_TRUE(p.GetExtendedPointCodes(9).empty());
  EXPECT_EQ(Text(p.LastPtExtendedCode(9)), u"");
  EXPECT_EQ(p.AddPointDescription(u"Kerb", 1), 0);
  EXPECT_EQ(p.AddPointExtendedCodeFormat(u"%06", 1), 0);
  EXPECT_EQ(Text(p.StringTableText(1, 0)), u"%06");
}

// The process-wide units set for one test and put back afterwards.
struct UnitsScope {
  // This member has to come first: members are initialised in declaration order and the saved
  // values below are read through it.
  CQuantityUnits &units = *CQuantityUnits::Instance();
  units_VerticalDistance vertical = units.VerticalDistance();
  units_Precision precision = units.DistancePrecision();
  units_Bearings bearings = units.Bearings();
  // Runs on every way out of the test, so changed units do not leak into tests that follow in the
  // same process.
  ~UnitsScope() {
    units.SetVerticalDistance(vertical);
    units.SetDistancePrecision(precision);
    units.SetBearings(bearings);
  }
};

TEST(CPJXFileStrings, CodesForExport) {
  const std::vector<CString> codes{u"7.25", u"1.5 m", u"0.5x", u"n"};
  // The old content makes it visible if a case leaves the output unwritten, above all the cases
  // that expect an empty text.
  CString out(u"old");
  // The field number picks both the specifier in the format and the entry in the codes: field 1 of
  // the first format pairs %06 with "1.5 m". Trailing letters are ignored, and "n", which has no
  // number, becomes zero. Without a specifier the code passes through unchanged, and fields 4 and
  // -1 lie outside the four codes and give an empty text.
  struct Case {
    const WCHAR *format;
    int field;
    const WCHAR *metric, *feet;
  } cases[] = {
      // 1.5 m is 4.921 international feet; 0.5 rad is 28 degrees 38'52" (quadrant NE, packed).
      {u"%s   %06  ", 1, u"1.500", u"4.921"},
      {u"%s   %06  ", 0, u"7.25", u"7.25"},
      {u"%s   %s   %07  ", 2, u"28.6479", u"128.3852"},
      {u"%s   %s   %08  ", 2, u"28.6479", u"128.3852"},
      {u"%s   %s   %s   %06", 3, u"0.000", u"0.000"},
      {u"", 1, u"1.5 m", u"1.5 m"},
      {nullptr, 0, u"7.25", u"7.25"},
      {u"%06", 4, u"", u""},
      {u"%06", -1, u"", u""},
  };
  UnitsScope scope;
  // Three decimals turn 1.5 into 1.500 and 1.5 / 0.3048 = 4.9213 into 4.921.
  scope.units.SetDistancePrecision(units_Precision3);
  for (bool feet : {false, true}) {
    scope.units.SetVerticalDistance(feet ? units_vdInternationalFeet : units_vdMetres);
    scope.units.SetBearings(feet ? units_brgQuadrant : units_brgDecimalDegrees);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.field);
      EXPECT_EQ(Text(CPJXFile::FormatExtendedCodeForExport(c.format, codes, c.field, out)),
                Text(feet ? c.feet : c.metric));
      EXPECT_EQ(Text(out), Text(feet ? c.feet : c.metric));
    }
  }
}

TEST(CPJXFileStrings, CalibrationPointNamesAndDescriptions) {
  CPJXFile p;
  auto add = [&](const WCHAR *name, const WCHAR *description) {
    geotrans_CalibrationPoint point{};
    std::copy(name, name + std::char_traits<char16_t>::length(name), point.name);
    std::copy(description, description + std::char_traits<char16_t>::length(description), point.description);
    point.local = geo_nee{1, 2, 3};
    p.Transformation().AddPoint(&point, nullptr);
  };
  // The lower-case name is deliberate: "CP1" must count as taken, so names are compared without
  // regard to case.
  add(u"cp1", u"pin");
  add(u"CP2", u"");
  add(u"CP3", u"Nail");
  add(u"CP4", u"pin");
  EXPECT_FALSE(p.IsControlPointNameUnique(u"CP1"));
  EXPECT_TRUE(p.IsControlPointNameUnique(u"CP5"));
  // The empty description is left out, "pin" appears once although two points have it, and the
  // list is sorted rather than in order of entry.
  EXPECT_EQ(p.GetControlPointDescriptions(), (vrx_lib::vlVector<CString>{u"Nail", u"pin"}));
}

TEST(CPJXFileStrings, QuickCodes) {
  CPJXFile p;
  // The first code keeps its defaults; only the second is filled in.
  std::vector<CPJXQuickCode> codes(2);
  codes[1].Code = u"KB";
  codes[1].Texts = {u"a", u"b"};
  p.SetQuickCodes(codes);
  EXPECT_EQ(p.NumberOfQuickCodes(), 2);
  EXPECT_EQ(p.QuickCode(1)->Code, CString(u"KB"));
  // CodeValue1 was not set above, so 0xFFFF is its default.
  EXPECT_EQ(p.QuickCode(1)->CodeValue1, 0xFFFF);
  // An index past the end gives a null pointer, so callers must check the result before using it.
  EXPECT_EQ(p.QuickCode(2), nullptr);
  EXPECT_EQ(p.GetQuickCodes()[1].Texts.size(), 2u);
}

} // namespace
