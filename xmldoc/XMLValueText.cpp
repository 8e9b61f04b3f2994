/*
 * Converts numbers, booleans and IPv4 addresses to and from their XML text. Each numeric writer
 * turns the type's unset value into the null text, and the matching reader tests for that text
 * before it parses. Both integer readers share one parser and differ only in the bounds they pass.
 * Doubles use a fixed English locale in both directions, so the decimal separator doesn't depend
 * on the caller's locale.
 */
#include "xmldoc/XMLValueText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>

#include "foundation/GeoConstants.h"
#include "platform/TextCodec.h"
#include "xmldoc/EnglishLocale.h"

namespace xmldoc {

namespace {

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// An integer text as the platform's variant conversion takes it: blanks around, an optional
// sign, decimal digits with an optional fraction (rounded half to even). False when there is
// no digit, anything else is in the text, or the value lies outside [lo, hi].
bool ParseInteger(std::u16string_view s, int64_t lo, int64_t hi, int64_t &out) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  bool negative = false;
  if (!s.empty() && (s[0] == u'+' || s[0] == u'-')) {
    negative = s[0] == u'-';
    s.remove_prefix(1);
  }
  constexpr int64_t kCap = int64_t{1} << 40; // beyond every range asked for
  int64_t whole = 0;
  size_t i = 0, digits = 0;
  // Clamping at each digit keeps the product far below the int64_t limit, so a text of any length
  // can't overflow; a clamped value then fails the range test.
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i, ++digits) whole = std::min(kCap, whole * 10 + (s[i] - u'0'));
  int firstFraction = 0;
  bool restNonZero = false;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    for (size_t k = 0; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i, ++k, ++digits) {
      if (k == 0) firstFraction = s[i] - u'0';
      else if (s[i] != u'0') restNonZero = true;
    }
  }
  // Digits on either side of the point count, so "5." and ".5" pass but "." doesn't.
  if (digits == 0 || i != s.size()) return false;
  // Rounds the magnitude, before the sign is applied: "2.5" gives 2, "3.5" gives 4, "-2.51" gives
  // -3.
  if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || whole % 2 == 1))) ++whole;
  const int64_t value = negative ? -whole : whole;
  // Tested after rounding, so for a DWORD "-0.5" is accepted as 0, while "4294967295.5" rounds up
  // out of range.
  if (value < lo || value > hi) return false;
  out = value;
  return true;
}

} // namespace

CString XMLIntText(int32_t value) {
  if (value == geo_unset_int) return CString(kXMLNullText);
  CString s;
  s.Format(u"%d", value);
  return s;
}

CString XMLDWORDText(DWORD value) {
  if (value == geo_unset_uint) return CString(kXMLNullText);
  CString s;
  s.Format(u"%u", value);
  return s;
}

CString XMLDoubleText(double value) {
  if (geo_is_null(value)) return CString(kXMLNullText);
  // Switches the calling thread's locale only; it must be restored before returning.
  const locale_t previous = uselocale(EnglishLocale());
  char small[64];
  int n = std::snprintf(small, sizeof small, "%lf", value);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else if (n > 0) {
    // n is the full length needed, without the terminator: 1e300 takes 308 characters. The extra
    // byte holds the terminator and is then dropped.
    text.resize(static_cast<size_t>(n) + 1);
    std::snprintf(text.data(), text.size(), "%lf", value);
    text.resize(static_cast<size_t>(n));
  }
  uselocale(previous);
  return CString::FromUtf8(text);
}

CString XMLboolText(bool value) { return CString(value ? u"yes" : u"no"); }

bool ParseXMLInt(const CString &text, int32_t &value) {
  if (text == kXMLNullText) {
    value = geo_unset_int;
    return true;
  }
  int64_t v;
  if (!ParseInteger(text.view(), INT32_MIN, INT32_MAX, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ParseXMLDWORD(const CString &text, DWORD &value) {
  if (text == kXMLNullText) {
    value = geo_unset_uint;
    return true;
  }
  int64_t v;
  if (!ParseInteger(text.view(), 0, UINT32_MAX, v)) return false;
  value = static_cast<DWORD>(v);
  return true;
}

double ParseXMLDouble(const CString &text) {
  if (text == kXMLNullText) return geo_null;
  const std::string utf8 = text.ToUtf8();
  return strtod_l(utf8.c_str(), nullptr, EnglishLocale());
}

bool ParseXMLbool(const CString &text) {
  if (text.GetLength() != 3) return false;
  const std::u16string &s = text.str();
  // Setting bit 0x20 folds ASCII upper case to lower; the length test above makes the three
  // indexes valid.
  return (s[0] | 0x20) == u'y' && (s[1] | 0x20) == u'e' && (s[2] | 0x20) == u's';
}

CString XMLIPv4Text(DWORD address) {
  in_addr a{};
  std::memcpy(&a.s_addr, &address, sizeof address);
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &a, text, sizeof text)) return CString();
  return CString(text);
}

bool ParseXMLIPv4(const CString &text, DWORD &address) {
  const std::string utf8 = text.ToUtf8();
  // The C parser would stop at an embedded NUL and ignore the rest.
  if (utf8.find('\0') != std::string::npos) return false;
  in_addr a{};
  if (inet_aton(utf8.c_str(), &a) == 0) return false;
  std::memcpy(&address, &a.s_addr, sizeof address);
  return true;
}

} // namespace xmldoc
