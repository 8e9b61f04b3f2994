#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/ByteIO.h"
#include "platform/CString.h"
#include "platform/TextCodec.h"

using namespace platform;

namespace {

std::string U8(const CString &s) { return s.ToUtf8(); }

// Ordering is by UTF-16 unit: a character beyond the basic plane (a surrogate pair) sorts
// below U+FFFD, unlike an ordering by code point.
TEST(Text, Utf16OrderingPutsSurrogatePairsBelowFffd) {
  CString pair(u"\U0001F600");
  CString fffd(u"\uFFFD");
  ASSERT_EQ(2, pair.GetLength());
  EXPECT_LT(pair, fffd);
  EXPECT_LT(pair.Compare(fffd), 0);
  EXPECT_LT(WideCompare(pair, fffd), 0);
  EXPECT_GT(CString(u"\uE000"), pair);
  EXPECT_LT(CString(u"\uD7FF"), pair);
  std::map<CString, int> keyed{{fffd, 1}, {pair, 2}, {CString(u"z"), 3}};
  EXPECT_EQ(u"z", keyed.begin()->first.str());
  EXPECT_EQ(pair, std::next(keyed.begin())->first);
}

TEST(Text, Utf8RoundTripAndInvalidInput) {
  const std::u16string text = u"a\u00E9\u20AC\U0001F600";
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(utf8, Utf16ToUtf8(text));
  EXPECT_EQ(text, Utf8ToUtf16(utf8));
  EXPECT_EQ(text, CString::FromUtf8(utf8).str());

  struct Bad {
    std::string in;
    std::u16string out;
  } bad[] = {
      {"\xC0\xAF", u"\uFFFD"},                // over-long "/"
      {"\xED\xA0\x80x", u"\uFFFDx"},          // an encoded surrogate
      {"a\xE2\x82", u"a\uFFFD"},              // truncated at the end
      {"\xE2\x82z", u"\uFFFDz"},              // truncated before an ASCII byte
      {"\x80\xBF", u"\uFFFD\uFFFD"},          // stray continuation bytes
      {"\xF4\x90\x80\x80", u"\uFFFD"},        // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto &b : bad) {
    SCOPED_TRACE(b.in);
    EXPECT_EQ(b.out, Utf8ToUtf16(b.in));
  }
  // An unpaired surrogate becomes U+FFFD.
  EXPECT_EQ("\xEF\xBF\xBDx\xEF\xBF\xBD", Utf16ToUtf8(std::u16string(u"\xD800x") + char16_t(0xDC00)));
}

TEST(Text, Cp1252RoundTrip) {
  EXPECT_EQ(u"\u00E9", Cp1252ToUtf16("\xE9"));
  EXPECT_EQ(u"\u20AC", Cp1252ToUtf16("\x80"));
  EXPECT_EQ("\xE9\x80", Utf16ToCp1252(u"\u00E9\u20AC"));
  // Every byte survives the way to UTF-16 and back (the undefined ones included).
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = Cp1252ToUtf16(all);
  ASSERT_EQ(all.size(), wide.size());
  bool replaced = true;
  EXPECT_EQ(all, Utf16ToCp1252(wide, '?', &replaced));
  EXPECT_FALSE(replaced);
  // What the code page cannot hold becomes '?'; a surrogate pair becomes one '?'.
  EXPECT_EQ("a?b?c?", Utf16ToCp1252(u"a\u0100b\U0001F600c\u4E2D", '?', &replaced));
  EXPECT_TRUE(replaced);
}

// A host's narrow text is UTF-8: the string's narrow constructor, assignment and append
// decode it, and the narrow string of a CString encodes it.
TEST(Text, NarrowTextIsUtf8) {
  EXPECT_EQ(u"caf\u00E9 \u20AC\U0001F600", CString("caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80").str());
  EXPECT_EQ(u"caf\uFFFD", CString("caf\xE9").str()); // a Windows-1252 byte is not UTF-8
  CString s;
  s = "\xC3\xA4";
  s += "\xC3\xB6";
  EXPECT_EQ(u"\u00E4\u00F6", s.str());
  EXPECT_EQ("\xC3\xA9\xE2\x82\xAC", CStringA(CString(u"\u00E9\u20AC")).str());
  EXPECT_TRUE(CString(static_cast<const char *>(nullptr)).IsEmpty());
}

TEST(Text, TruncationNeverSplitsASurrogatePair) {
  const std::u16string s = u"ab\U0001F600c"; // a, b, high, low, c
  EXPECT_EQ(u"ab", TruncateUnits(s, 3));
  EXPECT_EQ(u"ab\U0001F600", TruncateUnits(s, 4));
  EXPECT_EQ(s, TruncateUnits(s, 10));
  EXPECT_EQ(u"", TruncateUnits(u"\U0001F600", 1));

  WCHAR buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(2u, WideCopyTruncate(buf, 4, s)); // room for 3 units: the pair would be cut
  EXPECT_EQ(u"ab", std::u16string(buf));
  EXPECT_EQ(4u, WideCopyTruncate(buf, 5, s));
  EXPECT_EQ(u"ab\U0001F600", std::u16string(buf));
  buf[0] = u'#';
  EXPECT_EQ(0u, WideCopyTruncate(buf, 0, s));
  EXPECT_EQ(u'#', buf[0]);

  // Fixed text fields of records follow the same rule.
  ByteWriter w;
  w.WideField(u"a\U0001F600", 3); // room for 2 units and the terminator
  ASSERT_EQ(6u, w.Size());
  ByteReader r(w.Buffer());
  EXPECT_EQ(u"a", r.WideField(3));
  EXPECT_TRUE(r.Ok());
}

TEST(Text, CaseMappingBeyondAscii) {
  CString s(u"\u00C4\u00D6 Stra\u00DFe \u0130");
  s.MakeLower();
  EXPECT_EQ("\xC3\xA4\xC3\xB6 stra\xC3\x9F" "e i", U8(s)); // U+0130 lowers to a plain "i"
  CString u(u"\u00E4\u00F6\u00FC \u03B1");
  u.MakeUpper();
  EXPECT_EQ(u"\u00C4\u00D6\u00DC \u0391", u.str());
  EXPECT_EQ(0, CString(u"\u00C4\u00D6x").CompareNoCase(u"\u00E4\u00F6X"));
  EXPECT_LT(CString(u"abc").CompareNoCase(u"ABD"), 0);
  EXPECT_GT(CString(u"abcd").CompareNoCase(u"ABC"), 0);
  EXPECT_NE(0, CString(u"a").Compare(u"A"));
  // Surrogates are left alone.
  CString pair(u"\U0001F600");
  pair.MakeUpper();
  EXPECT_EQ(u"\U0001F600", pair.str());
}

TEST(Text, LettersBeyondAscii) {
  for (char16_t c : {u'a', u'Z', u'\u00E9', u'\u03B1', u'\u4E2D'}) EXPECT_TRUE(platform::IsLetterUnit(c)) << int(c);
  for (char16_t c : {u'0', u'-', u' ', u'\u00D7', char16_t(0xD83D), char16_t(0xDE00)})
    EXPECT_FALSE(platform::IsLetterUnit(c)) << int(c);
}

TEST(Text, CStringSearchAndExtraction) {
  CString s(u"hello world");
  EXPECT_EQ(2, s.Find(u'l'));
  EXPECT_EQ(3, s.Find(u'l', 3));
  EXPECT_EQ(9, s.ReverseFind(u'l'));
  EXPECT_EQ(3, s.Find(u"lo"));
  EXPECT_EQ(-1, s.Find(u"lo", 4));
  EXPECT_EQ(-1, s.Find(u'h', 100));
  EXPECT_EQ(4, s.FindOneOf(u"ow"));
  EXPECT_EQ(u"hello", s.Left(5).str());
  EXPECT_EQ(u"world", s.Right(5).str());
  EXPECT_EQ(u"world", s.Mid(6).str());
  EXPECT_EQ(u"wo", s.Mid(6, 2).str());
  EXPECT_EQ(u"world", s.Mid(6, 100).str());
  EXPECT_EQ(u"", s.Mid(20).str());
  EXPECT_EQ(u"hello world", s.Left(100).str());
  EXPECT_EQ(u"", s.Left(-1).str());
  EXPECT_EQ(u"hell", s.SpanIncluding(u"ehl").str());
  EXPECT_EQ(u"hello", s.SpanExcluding(u" ").str());

  // Tokenize skips runs of delimiters and ends with an empty token and a position of -1.
  CString list(u";a,,b;c,");
  int pos = 0;
  std::vector<std::u16string> tokens;
  for (CString t = list.Tokenize(u",;", pos); pos != -1; t = list.Tokenize(u",;", pos)) tokens.push_back(t.str());
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c"}), tokens);
}

TEST(Text, CStringEditing) {
  CString s(u"aaa-aaa");
  EXPECT_EQ(2, s.Replace(u"aa", u"b"));
  EXPECT_EQ(u"ba-ba", s.str());
  EXPECT_EQ(2, s.Replace(u'b', u'c'));
  EXPECT_EQ(u"ca-ca", s.str());
  EXPECT_EQ(0, s.Replace(u"", u"x"));
  EXPECT_EQ(1, s.Replace(u"-", u"\\\\"));
  EXPECT_EQ(u"ca\\\\ca", s.str());
  EXPECT_EQ(2, s.Remove(u'c'));
  EXPECT_EQ(u"a\\\\a", s.str());
  EXPECT_EQ(5, s.Insert(0, u'x'));
  EXPECT_EQ(7, s.Insert(100, u"yz"));
  EXPECT_EQ(u"xa\\\\ayz", s.str());
  EXPECT_EQ(4, s.Delete(1, 3));
  EXPECT_EQ(u"xayz", s.str());
  EXPECT_EQ(1, s.Delete(1, 100));

  CString t(u" \t value \r\n");
  EXPECT_EQ(u"value", t.Trim().str());
  CString u(u"xxvaluexy");
  EXPECT_EQ(u"valuexy", CString(u).TrimLeft(u'x').str());
  EXPECT_EQ(u"value", CString(u).Trim(u"xy").str());
  EXPECT_EQ(u"xxvalue", CString(u).TrimRight(u"xy").str());

  CString r(u"abc");
  EXPECT_EQ(u"cba", r.MakeReverse().str());
  r.Truncate(1);
  EXPECT_EQ(u"c", r.str());

  // Buffer access: the text ends at the first NUL written into the buffer.
  CString b;
  WCHAR *p = b.GetBuffer(10);
  p[0] = u'o';
  p[1] = u'k';
  p[2] = 0;
  b.ReleaseBuffer();
  EXPECT_EQ(u"ok", b.str());
  p = b.GetBufferSetLength(3);
  p[2] = u'!';
  b.ReleaseBuffer(3);
  EXPECT_EQ(u"ok!", b.str());

  CString cat = CString(u"a") + u"b" + u'c' + CString("d");
  cat += "\xC3\xA9";
  EXPECT_EQ(u"abcd\u00E9", cat.str());
  EXPECT_TRUE(CString(static_cast<const WCHAR *>(nullptr)).IsEmpty());
}

} // namespace
