#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

#include "CommaLocale.h"
#include "platform/CString.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

using platform::FormatNarrow;
using platform::FormatWide;
using platform::Utf16ToUtf8;

namespace {

struct WideCase {
  const char *expected; // UTF-8
  std::u16string actual;
};

// Wide formats, as the library writes them: "%s" takes a wide text, "%S" a narrow one.
TEST(Format, WideFormatsFollowTheWindowsRules) {
  const char16_t *nullWide = nullptr;
  const char *nullNarrow = nullptr;
  const uint32_t maxDword = 0xFFFFFFFFu;
  const int32_t minLong = INT32_MIN;
  const WideCase cases[] = {
      // The library's own formats.
      {"C:\\data\\a.tix", FormatWide(u"%s\\%s", u"C:\\data", u"a.tix")},
      {"C:\\temp\\~0001234.mem", FormatWide(u"%s\\~%07i.mem", u"C:\\temp", 1234)},
      {"Host 12.02.00.01", FormatWide(u"%s %02d.%02d.%02d.%02d", u"Host", 12, 2, 0, 1)},
      {"plan.tix", FormatWide(u"%s.%s", u"plan", u"tix")},
      {"narrow caf\xC3\xA9 \xE2\x82\xAC", FormatWide(u"narrow %S", "caf\xC3\xA9 \xE2\x82\xAC")},
      {"4294967295 7", FormatWide(u"%lu %d", maxDword, 7)},
      {"-2147483648 ffffffff", FormatWide(u"%ld %lx", minLong, maxDword)},
      // Explicit text widths.
      {"ab|cd", FormatWide(u"%hs|%ls", "ab", u"cd")},
      {"ab|cd", FormatWide(u"%hs|%ws", "ab", u"cd")},
      {"\xC3\xA9|A|B", FormatWide(u"%c|%C|%hc", u'\u00E9', 'A', 'B')},
      // Flags, width and precision.
      {"   42|42   |00042|+42| 42", FormatWide(u"%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42)},
      {"007|-007|ff FF 0xff 377", FormatWide(u"%.3d|%.3d|%x %X %#x %o", 7, -7, 255, 255, 255, 255)},
      {"   ab|ab   |ab|000ab", FormatWide(u"%5s|%-5s|%.2s|%05s", u"ab", u"ab", u"abcdef", u"ab")},
      {"    42|7   |3.14|  abc", FormatWide(u"%*d|%*d|%.*f|%*.*s", 6, 42, -4, 7, 2, 3.14159, 5, 3, u"abcdef")},
      {"3.141590", FormatWide(u"%.*f", -1, 3.14159)}, // a negative precision counts as none
      // Integer sizes.
      {"-9223372036854775808 18446744073709551615", FormatWide(u"%I64d %I64u", INT64_MIN, UINT64_MAX)},
      {"-1 18446744073709551615 -3 5", FormatWide(u"%lld %llu %I32d %zu", -1LL, UINT64_MAX, -3, size_t{5})},
      {"-1 5 -1 255", FormatWide(u"%hd %hu %hhd %hhu", 65535, 65541, 255, 255)},
      // Floating point.
      {"1.500000 0.667 1.234568e+04 1.234568E+04", FormatWide(u"%f %.3f %e %E", 1.5, 2.0 / 3.0, 12345.678, 12345.678)},
      {"0.0001 1e-05 0.1 100000 1e+06", FormatWide(u"%g %g %g %g %g", 0.0001, 0.00001, 0.1, 100000.0, 1000000.0)},
      {"  -0.50|-0.5   |+2.5", FormatWide(u"%7.2f|%-7.1f|%+.1f", -0.5, -0.5, 2.5)},
      {"1.500000 2.500000", FormatWide(u"%lf %Lf", 1.5, 2.5)}, // "L" takes a double there
      // Percent signs, null texts, odd conversions.
      {"100%", FormatWide(u"100%%")},
      {"(null)|(null)", FormatWide(u"%s|%S", nullWide, nullNarrow)},
      {"%y|end", FormatWide(u"%y|end")},
      {"50%", FormatWide(u"50%")},
      {"ab", FormatWide(u"a%nb", static_cast<int *>(nullptr))},
      // Text outside the ASCII range and beyond the basic plane passes through unchanged.
      {"\xC3\x84\xC3\x96 \xF0\x9F\x98\x80", FormatWide(u"%s", u"\u00C4\u00D6 \U0001F600")},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].expected, Utf16ToUtf8(cases[i].actual));
  }
}

// Narrow formats: there "%s" is narrow and "%S" wide; wide text is written in UTF-8, and a
// width counts its bytes.
TEST(Format, NarrowFormatsSwapTheTextWidths) {
  const char *nullNarrow = nullptr;
  struct Case {
    std::string expected;
    std::string actual;
  } cases[] = {
      {"$GPS caf\xC3\xA9 \xE2\x82\xAC", FormatNarrow("$GPS %S", u"caf\u00E9 \u20AC")},
      {"a|b", FormatNarrow("%s|%ls", "a", u"b")},
      {"   \xC3\xA9|\xC4\x80", FormatNarrow("%5S|%S", u"\u00E9", u"\u0100")},
      {"4294967295", FormatNarrow("%lu", 0xFFFFFFFFu)},
      {"(null)", FormatNarrow("%s", nullNarrow)},
      {"x\xC3\xA9y", FormatNarrow("x%Cy", u'\u00E9')},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].expected, cases[i].actual);
  }
  CStringA a;
  a.Format("%d-%S", 3, u"x");
  EXPECT_EQ("3-x", a.str());
  a.AppendFormat("%s", "y");
  EXPECT_EQ("3-xy", a.str());
}

// Each argument keeps its type: one that does not match its conversion is converted or written
// as text, never read as another type (this table runs under the sanitizers in CI).
TEST(Format, MismatchedArgumentsAreConvertedOrWrittenAsText) {
  enum Colour { kBlue = 3 };
  const int64_t big = 5000000000;
  const char16_t *nullWide = nullptr;
  const WideCase cases[] = {
      // An integer wider than its conversion is written whole (a Linux "long" and size_t are
      // 64 bits); "%h" and "%hh" cut as the run-time does; "%l" stays 32 bits for 32-bit values.
      {"5000000000|-5000000000|123456789", FormatWide(u"%d|%ld|%x", big, -big, uint64_t{0x123456789})},
      {"18446744073709551615|ffffffffffffffff|7", FormatWide(u"%u|%x|%d", int64_t{-1}, -1L, size_t{7})},
      {"1|255|4294967295|-1", FormatWide(u"%hd|%hhu|%lu|%d", int64_t{0x10001}, 0x1FF, -1, 0xFFFFFFFFu)},
      {"-1|18446744073709551615|4294967295", FormatWide(u"%lld|%llu|%I64u", -1, -1, 0xFFFFFFFFu)},
      {"1|0|3|66", FormatWide(u"%d|%d|%d|%d", true, false, kBlue, 'B')},
      // A floating-point value for an integer conversion: its integer part, or "%g" text.
      {"2|-2|00042|ff|5000000000", FormatWide(u"%d|%d|%05d|%x|%d", 2.75, -2.75, 42.9, 255.0, 5e9)},
      {"1e+300|inf|-inf|nan|+inf", FormatWide(u"%d|%d|%i|%u|%+d", 1e300, HUGE_VAL, -HUGE_VAL, NAN, HUGE_VAL)},
      // An integer for a floating-point conversion is converted.
      {"3.000000|-2.000000e+00|18446744073709551616.0", FormatWide(u"%f|%e|%.1f", 3, int64_t{-2}, UINT64_MAX)},
      // A text for a number, a number for a text: written as text.
      {"abc|   ab|x|n\xC3\xA9", FormatWide(u"%f|%5d|%d|%g", u"abc", u"ab", u"x", "n\xC3\xA9")},
      {"42|1.5|\xC3\xA9|A|1|-7", FormatWide(u"%s|%s|%s|%S|%s|%s", 42, 1.5, u'\u00E9', 'A', true, int64_t{-7})},
      {"(null)|(null)|0000000000001234", FormatWide(u"%s|%S|%s", nullptr, nullWide, reinterpret_cast<void *>(0x1234))},
      // A text of the other width than the conversion names is still that text.
      {"wide|narrow|text", FormatWide(u"%S|%s|%c", u"wide", "narrow", u"text")},
      // Characters go by their own type; other integers by the conversion.
      {"\xC3\xA9|\xC3\xA9|A|66", FormatWide(u"%C|%c|%hc|%c", u'\u00E9', 0xE9, 'A', 66.0)},
      // Pointers.
      {"00000000000000FF|0000000000000000|FFFFFFFFFFFFFFFF", FormatWide(u"%p|%p|%p", 255, nullptr, -1)},
      // Too few arguments: the conversions left are written as they stand.
      {"1|%s|%.2f", FormatWide(u"%d|%s|%.2f", 1)},
      {"%*d|%.*f", FormatWide(u"%*d|%.*f", 5)},
      {"%d", FormatWide(u"%d")},
      // Counts given as arguments: a double is cut, anything else counts as none.
      {"   7|7|2.500000", FormatWide(u"%*d|%*d|%.*f", 4.0, 7, u"x", 7, u"x", 2.5)},
      // "%n" takes its argument and writes nothing.
      {"ab6", FormatWide(u"a%nb%d", 5, 6)},
      // A precision never cuts a character in two.
      {"|a", FormatWide(u"%.1s|%.2S", u"\U0001F600x", "a\xC3\xA9")},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].expected, Utf16ToUtf8(cases[i].actual));
  }
  // The same rules in a narrow format.
  EXPECT_EQ("5000000000 wide (null) 2 %f", FormatNarrow("%d %s %S %d %f", big, u"wide", nullWide, 2.5));
}

// Absurd widths and precisions are held at a bound instead of overflowing.
TEST(Format, HugeFieldsStayBounded) {
  const std::u16string wide = FormatWide(u"%99999999999d|%*d|%.99999999999f|", 1, INT32_MIN, 2, 0.5);
  ASSERT_GT(wide.size(), 10u);
  EXPECT_EQ(u"1|2", wide.substr(wide.find(u'|') - 1, 3));
  EXPECT_EQ(u'|', wide.back());
}

TEST(Format, CStringFormatAndAppend) {
  CString s;
  s.Format(u"%s\\%s", u"C:\\data", u"a.tix");
  EXPECT_EQ(s, u"C:\\data\\a.tix");
  s.AppendFormat(u" %d", 5);
  EXPECT_EQ(s, u"C:\\data\\a.tix 5");
  // A text formatted into itself reads the old value.
  s.Format(u"[%s]", static_cast<const WCHAR *>(s));
  EXPECT_EQ(s, u"[C:\\data\\a.tix 5]");
  s.Format(u"%s%s", s, s);
  EXPECT_EQ(s, u"[C:\\data\\a.tix 5][C:\\data\\a.tix 5]");

  // String objects go as their texts, as on the platform; a CStringA in a wide format is
  // narrow text ("%S"), a CString in a narrow one wide text.
  const CString dir(u"C:\\data"), name(u"caf\u00E9.tix");
  const CStringA narrow("n\xC3\xA9");
  CString path;
  path.Format(u"%s\\%s|%S|%d", dir, name, narrow, 3);
  EXPECT_EQ("C:\\data\\caf\xC3\xA9.tix|n\xC3\xA9|3", path.ToUtf8());
  CStringA a;
  a.Format("%s|%S", narrow, name);
  EXPECT_EQ("n\xC3\xA9|caf\xC3\xA9.tix", a.str());
  EXPECT_EQ(u"C:\\data/x", platform::FormatWide(u"%s/%s", dir, u"x"));
}

// Numbers are written with a decimal point even when the process runs in a locale that uses
// a decimal comma.
TEST(Format, NumbersIgnoreTheProcessLocale) {
  std::string previous = setlocale(LC_ALL, nullptr);
  if (!setlocale(LC_ALL, "de_DE.UTF-8") && !setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  char probe[16];
  snprintf(probe, sizeof probe, "%.1f", 1.5);
  std::string locProbe = probe;
  std::string wide = Utf16ToUtf8(FormatWide(u"%.2f %g %e", 3.5, 0.25, 1500.0));
  std::string narrow = FormatNarrow("%.3f", 1.125);
  setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ("1,5", locProbe); // the locale really uses a comma
  EXPECT_EQ("3.50 0.25 1.500000e+03", wide);
  EXPECT_EQ("1.125", narrow);
}

// A length in a text is read as a person reads it: to the millimetre, and from 1e12 on in exponent
// form with six significant figures, never as forty digits; always with its unit, and a point
// whatever the process's locale. A length of 1e46 m reached the texts as 47 digits cut before the
// unit.
TEST(Format, MeasuresAreWrittenAsAPersonReadsThem) {
  const struct {
    double value;
    const char *unit, *text;
  } cases[] = {
      {0, "m", "0.000 m"},
      {12.3456, "m", "12.346 m"},
      {-0.0004, "m", "-0.000 m"},
      {-305.24, "ft", "-305.240 ft"},
      {999999999999.875, "m", "999999999999.875 m"},
      {1e12, "m", "1e+12 m"},
      {-1e15, "US ft", "-1e+15 US ft"},
      {1.0000000000000000525e46, "m", "1e+46 m"},
      {123456789012345678.0, "m", "1.23457e+17 m"},
      {1.7976931348623157e308, "m", "1.79769e+308 m"},
      {INFINITY, "m", "inf m"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.text, platform::MeasureText(c.value, c.unit)) << c.value;
  EXPECT_EQ("-1e+48", platform::MeasureNumber(-1e48));
  EXPECT_EQ("1500.125 m", platform::MeasureText(1500.125));
  CommaLocale comma;
  if (comma.Ok()) {
    EXPECT_EQ("2.500 m", platform::MeasureText(2.5));
  }
}

// Texts for the user: the decimal separator of the current locale in floating-point numbers
// only, and the same number read back.
TEST(Format, UserLocaleNumbersTakeTheLocaleSeparator) {
  EXPECT_EQ(u"1.50 7 1:3.00", platform::FormatWideUserLocale(u"%.2f %d 1:%.*f", 1.5, 7, 2, 3.0));
  CommaLocale comma;
  if (!comma.Ok()) GTEST_SKIP() << "no locale with a decimal comma";
  EXPECT_EQ(u",", platform::UserDecimalSeparator());
  EXPECT_EQ(u"1,50 1234567 12.3045 -0,1G", platform::FormatWideUserLocale(u"%.2f %d %i.%02i%02i %.1fG", 1.5, 1234567, 12, 30, 45, -0.125));
  EXPECT_EQ(u"1.50", FormatWide(u"%.2f", 1.5)); // the library's own texts keep the point
  EXPECT_EQ(1.25, platform::ParseLeadingDouble(u"1,25", true));
  EXPECT_EQ(1.25, platform::ParseLeadingDouble(u"1.25", true)); // packed texts are written with a point
  EXPECT_EQ(1.0, platform::ParseLeadingDouble(u"1,25", false));
}

// The leading number of a text, as the run-time's wide conversion reads it (decimal only).
TEST(Format, ParseLeadingDoubleReadsTheNumberAtTheStart) {
  const struct {
    std::u16string text;
    double value;
    size_t used;
  } cases[] = {
      {u"12.3045", 12.3045, 7},  {u"  -10.3abc", -10.3, 7},   {u"+.5", 0.5, 3},       {u"7.", 7.0, 2},
      {u"1e3x", 1000.0, 3},      {u"1e", 1.0, 1},             {u"2E-2", 0.02, 4},     {u"", 0.0, 0},
      {u"abc", 0.0, 0},          {u"-", 0.0, 0},              {u".", 0.0, 0},         {u"12 3/8", 12.0, 2},
      {u"0x10", 0.0, 1},         {u"inf", 0.0, 0},            {u"nan", 0.0, 0},       {u"\t\n5", 5.0, 3},
  };
  for (const auto &c : cases) {
    size_t used = 99;
    EXPECT_EQ(c.value, platform::ParseLeadingDouble(c.text, false, &used)) << Utf16ToUtf8(c.text);
    EXPECT_EQ(c.used, used) << Utf16ToUtf8(c.text);
  }
  EXPECT_EQ(HUGE_VAL, platform::ParseLeadingDouble(u"1e999", false));
  EXPECT_EQ(-HUGE_VAL, platform::ParseLeadingDouble(u"-1e999", false));
  EXPECT_EQ(0.0, platform::ParseLeadingDouble(u"1e-999", false));
}

} // namespace
