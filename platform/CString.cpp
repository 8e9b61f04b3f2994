/*
 * Implements searching, extraction, editing and conversion of UTF-16 text over a single
 * std::u16string, with signed int positions at the interface. Extraction returns new strings and
 * leaves this one alone, while editing works in place and returns the string for chaining, a count
 * or the new length. UTF-8 conversion, case mapping and formatting are left to the platform
 * functions. Direct buffer access needs an order of calls: GetBuffer, then the writing, then
 * ReleaseBuffer to settle the length.
 */
#include "platform/CString.h"

#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace {
// A null set contains nothing, and the loop stops at the terminator, so a NUL unit inside a string
// never matches.
bool Contains(const WCHAR *chars, WCHAR c) {
  for (; chars && *chars; ++chars)
    if (*chars == c) return true;
  return false;
}
// The range 9 to 13 covers tab, line feed, vertical tab, form feed and carriage return; other
// Unicode spaces, such as U+00A0, are not trimmed.
bool IsSpace(WCHAR c) { return c == u' ' || (c >= 9 && c <= 13); }
} // namespace

// Copies exactly `length` units, NULs included, so the text needs no terminator but must hold that
// many units.
CString::CString(const WCHAR *text, int length) {
  if (text && length > 0) m_s.assign(text, static_cast<size_t>(length));
}

CString::CString(WCHAR ch, int repeat) {
  if (repeat > 0) m_s.assign(static_cast<size_t>(repeat), ch);
}

CString::CString(const char *utf8) : m_s(utf8 ? platform::Utf8ToUtf16(utf8) : std::u16string()) {}

CString &CString::operator=(const char *utf8) {
  m_s = utf8 ? platform::Utf8ToUtf16(utf8) : std::u16string();
  return *this;
}

std::string CString::ToUtf8() const { return platform::Utf16ToUtf8(m_s); }
CString CString::FromUtf8(std::string_view utf8) { return CString(platform::Utf8ToUtf16(utf8)); }

int CString::Compare(const WCHAR *s) const { return platform::WideCompare(m_s.c_str(), s); }
// This side is compared at its full length, while `s` ends at its first NUL; a null `s` counts as
// empty text.
int CString::CompareNoCase(const WCHAR *s) const {
  return platform::WideCompareNoCase(std::u16string_view(m_s), std::u16string_view(s ? s : u""));
}

CString &CString::MakeLower() {
  for (auto &c : m_s) c = platform::ToLowerUnit(c);
  return *this;
}
CString &CString::MakeUpper() {
  for (auto &c : m_s) c = platform::ToUpperUnit(c);
  return *this;
}
CString &CString::MakeReverse() {
  std::u16string r(m_s.rbegin(), m_s.rend());
  m_s.swap(r);
  return *this;
}

int CString::Find(WCHAR ch, int start) const {
  if (start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
  size_t pos = m_s.find(ch, static_cast<size_t>(start));
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}
// A start equal to the length is allowed, so an empty `sub` is found at the start position itself,
// even at the end of the text.
int CString::Find(const WCHAR *sub, int start) const {
  if (!sub || start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
  size_t pos = m_s.find(sub, static_cast<size_t>(start));
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}
int CString::ReverseFind(WCHAR ch) const {
  size_t pos = m_s.rfind(ch);
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}
int CString::FindOneOf(const WCHAR *chars) const {
  for (size_t i = 0; i < m_s.size(); ++i)
    if (Contains(chars, m_s[i])) return static_cast<int>(i);
  return -1;
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  // A count beyond the end is clipped by substr, so it gives the whole text.
  return CString(m_s.substr(0, static_cast<size_t>(count)));
}
CString CString::Right(int count) const {
  if (count <= 0) return CString();
  size_t n = static_cast<size_t>(count);
  // Without this check the subtraction below would wrap for a count longer than the text.
  if (n >= m_s.size()) return *this;
  return CString(m_s.substr(m_s.size() - n));
}
CString CString::Mid(int first) const { return Mid(first, GetLength()); }
// A negative start is moved to 0 without shortening the count: Mid(-2, 3) of "abcdef" gives "abc".
CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count <= 0 || static_cast<size_t>(first) >= m_s.size()) return CString();
  return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}
CString CString::SpanIncluding(const WCHAR *chars) const {
  size_t i = 0;
  while (i < m_s.size() && Contains(chars, m_s[i])) ++i;
  return CString(m_s.substr(0, i));
}
CString CString::SpanExcluding(const WCHAR *chars) const {
  size_t i = 0;
  while (i < m_s.size() && !Contains(chars, m_s[i])) ++i;
  return CString(m_s.substr(0, i));
}
// Call it repeatedly with the same `start`, beginning at 0, until `start` becomes -1. For "a,,b"
// and "," it gives "a" (start 2), then "b" (start 4), then empty text with -1. Runs of delimiters
// are skipped, so an empty token is never returned before the end.
CString CString::Tokenize(const WCHAR *delimiters, int &start) const {
  if (start < 0) return CString();
  size_t i = static_cast<size_t>(start);
  while (i < m_s.size() && Contains(delimiters, m_s[i])) ++i;
  if (i >= m_s.size()) {
    start = -1;
    return CString();
  }
  size_t j = i;
  while (j < m_s.size() && !Contains(delimiters, m_s[j])) ++j;
  // Steps over the delimiter that ended the token; at the end of the text there is none to step
  // over.
  start = static_cast<int>(j < m_s.size() ? j + 1 : j);
  return CString(m_s.substr(i, j - i));
}

int CString::Replace(WCHAR from, WCHAR to) {
  int n = 0;
  for (auto &c : m_s)
    if (c == from) {
      c = to;
      ++n;
    }
  return n;
}
// Builds the result apart and swaps it in at the end, so `from` and `to` may point into this
// string. Replaced text is not searched again: "aaa" with "aa" replaced by "a" becomes "aa", and
// the count is 1.
int CString::Replace(const WCHAR *from, const WCHAR *to) {
  size_t flen = platform::WideLength(from);
  // An empty pattern would match at every position without advancing, and the loop would not end.
  if (flen == 0) return 0;
  std::u16string_view t(to ? to : u"");
  std::u16string r;
  int n = 0;
  size_t i = 0;
  while (true) {
    size_t pos = m_s.find(from, i, flen);
    if (pos == std::u16string::npos) break;
    r.append(m_s, i, pos - i);
    r.append(t);
    i = pos + flen;
    ++n;
  }
  // With no match the string is left untouched; otherwise the tail after the last match still has
  // to be added.
  if (n) {
    r.append(m_s, i, std::u16string::npos);
    m_s.swap(r);
  }
  return n;
}
int CString::Remove(WCHAR ch) {
  size_t before = m_s.size();
  std::erase(m_s, ch);
  return static_cast<int>(before - m_s.size());
}
// Positions outside the text are clamped to its nearest end, so the unit is always inserted.
int CString::Insert(int index, WCHAR ch) {
  if (index < 0) index = 0;
  if (static_cast<size_t>(index) > m_s.size()) index = GetLength();
  m_s.insert(m_s.begin() + index, ch);
  return GetLength();
}
int CString::Insert(int index, const WCHAR *s) {
  if (index < 0) index = 0;
  if (static_cast<size_t>(index) > m_s.size()) index = GetLength();
  if (s) m_s.insert(static_cast<size_t>(index), s);
  return GetLength();
}
int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  // erase clips the count at the end of the text: Delete(3, 10) on "abcde" leaves "abc" and
  // returns 3.
  if (count > 0 && static_cast<size_t>(index) < m_s.size()) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

CString &CString::TrimLeft() {
  size_t i = 0;
  while (i < m_s.size() && IsSpace(m_s[i])) ++i;
  // One erase for the whole run moves the remaining text only once.
  m_s.erase(0, i);
  return *this;
}
CString &CString::TrimLeft(WCHAR ch) {
  size_t i = 0;
  while (i < m_s.size() && m_s[i] == ch) ++i;
  m_s.erase(0, i);
  return *this;
}
CString &CString::TrimLeft(const WCHAR *chars) {
  size_t i = 0;
  while (i < m_s.size() && Contains(chars, m_s[i])) ++i;
  m_s.erase(0, i);
  return *this;
}
CString &CString::TrimRight() {
  while (!m_s.empty() && IsSpace(m_s.back())) m_s.pop_back();
  return *this;
}
CString &CString::TrimRight(WCHAR ch) {
  while (!m_s.empty() && m_s.back() == ch) m_s.pop_back();
  return *this;
}
CString &CString::TrimRight(const WCHAR *chars) {
  while (!m_s.empty() && Contains(chars, m_s.back())) m_s.pop_back();
  return *this;
}
// The right end goes first, so the erase at the front has fewer units to move; the result is the
// same in either order.
CString &CString::Trim() { return TrimRight().TrimLeft(); }
CString &CString::Trim(WCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString &CString::Trim(const WCHAR *chars) { return TrimRight(chars).TrimLeft(chars); }
// Only ever shortens; a negative or larger length changes nothing.
void CString::Truncate(int length) {
  if (length >= 0 && static_cast<size_t>(length) < m_s.size()) m_s.resize(static_cast<size_t>(length));
}

void CString::FormatV(const WCHAR *format, platform::FormatArguments args) {
  m_s = platform::FormatWideArgs(format, args);
}
void CString::AppendFormatV(const WCHAR *format, platform::FormatArguments args) {
  m_s += platform::FormatWideArgs(format, args);
}

// Makes room by lengthening the text itself with NULs: "abc" with GetBuffer(10) has length 10
// until ReleaseBuffer() cuts it back at the first NUL. The pointer holds only until another call
// changes the string.
WCHAR *CString::GetBuffer(int minLength) {
  if (minLength > 0 && static_cast<size_t>(minLength) > m_s.size()) m_s.resize(static_cast<size_t>(minLength));
  return m_s.data();
}
// Sets the length exactly, cutting or filling with NULs, so ReleaseBuffer is needed only if the
// text written is shorter.
WCHAR *CString::GetBufferSetLength(int length) {
  m_s.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return m_s.data();
}
// A negative length means up to the first NUL. A length beyond the current one is ignored, since
// no units were provided there.
void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    m_s.resize(platform::WideLength(m_s.c_str()));
  } else if (static_cast<size_t>(newLength) <= m_s.size()) {
    m_s.resize(static_cast<size_t>(newLength));
  }
}
