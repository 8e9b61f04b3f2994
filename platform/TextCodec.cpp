/*
 * Converts text between UTF-16, UTF-8 and Windows-1252, and maps, compares and shortens UTF-16
 * text. The UTF-8 conversions go through whole code points, which AppendUtf8 and AppendUtf16 write
 * out; input that cannot be converted is replaced, not reported as an error. Case mapping beyond
 * ASCII uses one cached locale object, so the process locale has no influence.
 */
#include "platform/TextCodec.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace platform {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The lead byte tells the length and holds the top bits, and each further byte holds six more:
// U+20AC gives E2 82 AC. Surrogates are not filtered here; callers replace them first.
void AppendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string &out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // Taking off 0x10000 leaves 20 bits, ten for each half: U+1F600 leaves 0xF600, which gives
    // D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Code points of the bytes 0x80..0x9F in Windows-1252; the undefined bytes map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int EncodeCp1252(char16_t c) {
  // Outside 0x80..0x9F the byte equals the code point. The rest is searched in the table, where
  // the index gives the byte: U+20AC at index 0 becomes 0x80. U+0080 is not in the table and gives
  // -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return 0x80 + i;
  return -1;
}

locale_t Utf8Locale() {
  // Created once, on the first call, and kept for the life of the process. If neither spelling of
  // the locale exists, the null is kept too, and callers then leave units beyond ASCII unmapped.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // `min` is the smallest code point that needs this length; it serves to refuse overlong forms
    // such as C0 80, which would decode to 0.
    if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
    // No pattern matched: a continuation byte without a lead, or a byte from F8 up. It is replaced
    // alone.
    if (len == 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    int k = 1;
    // Stops at the end of the text or at the first byte that is not a continuation; `k` is then
    // the number of bytes taken.
    for (; k < len && i + k < n; ++k) {
      unsigned char cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) break;
      cp = (cp << 6) | (cb & 0x3F);
    }
    if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // Only the bytes taken are skipped, so the byte that broke the sequence is read afresh: E2
      // 41 gives U+FFFD and then "A".
      i += (k > 1 ? k : 1);
      continue;
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return out;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char b = static_cast<unsigned char>(ch);
    out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text, char replacement, bool *usedReplacement) {
  std::string out;
  out.reserve(text.size());
  bool used = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Steps over the low half while `c` keeps the high one, so the pair yields a single
    // replacement below.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
    int b = EncodeCp1252(c);
    if (b < 0 || IsHighSurrogate(c) || IsLowSurrogate(c)) {
      out.push_back(replacement);
      used = true;
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  if (usedReplacement) *usedReplacement = used;
  return out;
}

WCHAR ToLowerUnit(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return c;
  locale_t loc = Utf8Locale();
  if (!loc) return c;
  wint_t r = towlower_l(static_cast<wint_t>(c), loc);
  // A result that does not fit one unit is discarded and the unit stays as it was, so mapping
  // never changes a text's length.
  return r <= 0xFFFF ? static_cast<WCHAR>(r) : c;
}

WCHAR ToUpperUnit(WCHAR c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c;
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return c;
  locale_t loc = Utf8Locale();
  if (!loc) return c;
  wint_t r = towupper_l(static_cast<wint_t>(c), loc);
  return r <= 0xFFFF ? static_cast<WCHAR>(r) : c;
}

bool IsLetterUnit(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return false;
  locale_t loc = Utf8Locale();
  return loc && iswalpha_l(static_cast<wint_t>(c), loc);
}

size_t WideLength(const WCHAR *s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

int WideCompare(const WCHAR *a, const WCHAR *b) {
  // Null compares as an empty text.
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

int WideCompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Equal units need no mapping, which spares the locale call for most matching text.
    if (a[i] == b[i]) continue;
    WCHAR x = ToLowerUnit(a[i]);
    WCHAR y = ToLowerUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With the common part equal, the shorter text sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int WideCompareNoCase(const WCHAR *a, const WCHAR *b) {
  return WideCompareNoCase(std::u16string_view(a ? a : u""), std::u16string_view(b ? b : u""));
}

std::u16string_view TruncateUnits(std::u16string_view text, size_t maxUnits) {
  if (text.size() <= maxUnits) return text;
  size_t n = maxUnits;
  // `text[n]` exists because the text is longer than `maxUnits`. For "a" followed by a surrogate
  // pair and a limit of 2, the cut would split the pair, so only "a" is kept.
  if (n > 0 && IsHighSurrogate(text[n - 1]) && IsLowSurrogate(text[n])) --n;
  return text.substr(0, n);
}

size_t WideCopyTruncate(WCHAR *dst, size_t capacity, std::u16string_view src) {
  if (!dst || capacity == 0) return 0;
  // One unit is reserved for the terminator, so a capacity of 1 gives an empty text.
  std::u16string_view part = TruncateUnits(src, capacity - 1);
  for (size_t i = 0; i < part.size(); ++i) dst[i] = part[i];
  dst[part.size()] = 0;
  return part.size();
}

} // namespace platform
