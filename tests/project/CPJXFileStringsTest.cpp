// The project's string tables, the export form of codes and the name checks.
#include <gtest/gtest.h>

#include "project/CPJXFile.h"
#include "project/CPJXQuantityFormat.h"
#include "tests/FixedClock.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

TEST(CPJXFileStrings, TablesAreMadeOnDemandAndKeepTheLaterTime) {
  FixedClock clock;
  CPJXFile p;
  EXPECT_EQ(p.AddPointExtendedCode(5, u"v", 100), 0);
  EXPECT_EQ(p.NumberOfStringTables(), 6);
  EXPECT_EQ(p.AddPointExtendedCode(5, u"w", 0), 1);
  EXPECT_EQ(p.StringTableTime(5, u"w"), FixedClock::Milliseconds());
  EXPECT_EQ(p.AddPointExtendedCode(5, u"v", 50), 0);
  EXPECT_EQ(p.StringTableTime(5, u"v"), 100u);
  EXPECT_EQ(p.AddPointExtendedCode(5, u"v", 150), 0);
  EXPECT_EQ(p.StringTableTime(5, u"v"), 150u);
  EXPECT_EQ(Text(p.LastPtExtendedCode(3)), u"v");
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

// Units that show their arguments.
struct TestUnits : CPJXQuantityFormat {
  int VDistPrecision() const override { return 2; }
  const WCHAR *FormatAngleForEdit(double radians, WCHAR *buffer, int length) const override {
    return Put(u"angle %.3f", radians, buffer, length);
  }
  const WCHAR *FormatVDistanceForEdit(double metres, int decimals, WCHAR *buffer, int length) const override {
    CString format;
    format.Format(u"dist %%.%df", decimals);
    return Put(format, metres, buffer, length);
  }
  static const WCHAR *Put(const WCHAR *format, double v, WCHAR *buffer, int length) {
    CString text;
    text.Format(format, v);
    std::copy(text.GetString(), text.GetString() + std::min(text.GetLength() + 1, length), buffer);
    return buffer;
  }
};

TEST(CPJXFileStrings, CodesForExport) {
  const std::vector<CString> codes{u"7.25", u"1.5 m", u"0.5x", u"n"};
  CString out(u"old");
  struct Case {
    const WCHAR *format;
    int field;
    const WCHAR *metric, *units;
  } cases[] = {
      {u"%s   %06  ", 1, u"1.500", u"dist 1.50"},
      {u"%s   %06  ", 0, u"7.25", u"7.25"},
      {u"%s   %s   %07  ", 2, u"28.6479", u"angle 0.500"},
      {u"%s   %s   %08  ", 2, u"28.6479", u"angle 0.500"},
      {u"%s   %s   %s   %06", 3, u"0.000", u"dist 0.00"},
      {u"", 1, u"1.5 m", u"1.5 m"},
      {nullptr, 0, u"7.25", u"7.25"},
      {u"%06", 4, u"", u""},
      {u"%06", -1, u"", u""},
  };
  TestUnits units;
  for (const CPJXQuantityFormat *installed : {static_cast<const CPJXQuantityFormat *>(nullptr),
                                              static_cast<const CPJXQuantityFormat *>(&units)}) {
    CPJXQuantityFormat::SetInstance(installed);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.field);
      EXPECT_EQ(Text(CPJXFile::FormatExtendedCodeForExport(c.format, codes, c.field, out)),
                Text(installed ? c.units : c.metric));
      EXPECT_EQ(Text(out), Text(installed ? c.units : c.metric));
    }
  }
  CPJXQuantityFormat::SetInstance(nullptr);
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
  add(u"cp1", u"pin");
  add(u"CP2", u"");
  add(u"CP3", u"Nail");
  add(u"CP4", u"pin");
  EXPECT_FALSE(p.IsControlPointNameUnique(u"CP1"));
  EXPECT_TRUE(p.IsControlPointNameUnique(u"CP5"));
  EXPECT_EQ(p.GetControlPointDescriptions(), (vrx_lib::vlVector<CString>{u"Nail", u"pin"}));
}

TEST(CPJXFileStrings, QuickCodes) {
  CPJXFile p;
  std::vector<CPJXQuickCode> codes(2);
  codes[1].Code = u"KB";
  codes[1].Texts = {u"a", u"b"};
  p.SetQuickCodes(codes);
  EXPECT_EQ(p.NumberOfQuickCodes(), 2);
  EXPECT_EQ(p.QuickCode(1)->Code, CString(u"KB"));
  EXPECT_EQ(p.QuickCode(1)->CodeValue1, 0xFFFF);
  EXPECT_EQ(p.QuickCode(2), nullptr);
  EXPECT_EQ(p.GetQuickCodes()[1].Texts.size(), 2u);
}

} // namespace
