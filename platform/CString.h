// The library's text type: UTF-16 code units (char16_t) in the manner of the platform's
// class-library string. Lengths and positions count UTF-16 units; comparison is ordinal by
// unit. Narrow texts given to it are UTF-8, as a host's `char` strings are (a file field in
// Windows-1252 is converted with platform::Cp1252ToUtf16 / Utf16ToCp1252 instead).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Format.h"
#include "platform/WinTypes.h"

class CString {
public:
  CString() = default;
  CString(const CString &) = default;
  CString(CString &&) noexcept = default;
  CString(const WCHAR *text) : m_s(text ? text : u"") {}
  CString(const WCHAR *text, int length);
  CString(WCHAR ch, int repeat = 1);
  CString(const char *utf8);
  CString(std::u16string s) : m_s(std::move(s)) {}
  explicit CString(std::u16string_view s) : m_s(s) {}

  CString &operator=(const CString &) = default;
  CString &operator=(CString &&) noexcept = default;
  CString &operator=(const WCHAR *text) { m_s = text ? text : u""; return *this; }
  CString &operator=(const char *utf8);
  CString &operator=(WCHAR ch) { m_s.assign(1, ch); return *this; }
  CString &operator=(std::u16string s) { m_s = std::move(s); return *this; }

  // Access.
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  WCHAR GetAt(int i) const { return m_s.at(static_cast<size_t>(i)); }
  void SetAt(int i, WCHAR ch) { m_s.at(static_cast<size_t>(i)) = ch; }
  WCHAR operator[](int i) const { return GetAt(i); }
  const WCHAR *GetString() const { return m_s.c_str(); }
  operator const WCHAR *() const { return m_s.c_str(); }
  const std::u16string &str() const { return m_s; }
  std::u16string &str() { return m_s; }
  std::u16string_view view() const { return m_s; }
  // The text as UTF-8 (the narrow text of the host and of the operating system).
  std::string ToUtf8() const;
  static CString FromUtf8(std::string_view utf8);

  // Concatenation.
  CString &operator+=(const CString &s) { m_s += s.m_s; return *this; }
  CString &operator+=(const WCHAR *s) { if (s) m_s += s; return *this; }
  CString &operator+=(WCHAR ch) { m_s.push_back(ch); return *this; }
  CString &operator+=(const char *utf8) { return *this += CString(utf8); }
  friend CString operator+(const CString &a, const CString &b) { return CString(a.m_s + b.m_s); }
  friend CString operator+(const CString &a, const WCHAR *b) { CString r(a); r += b; return r; }
  friend CString operator+(const WCHAR *a, const CString &b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString &a, WCHAR b) { CString r(a); r += b; return r; }
  friend CString operator+(WCHAR a, const CString &b) { CString r(a); r += b; return r; }

  // Comparison (ordinal by UTF-16 unit).
  int Compare(const WCHAR *s) const;
  int CompareNoCase(const WCHAR *s) const;
  friend bool operator==(const CString &a, const CString &b) { return a.m_s == b.m_s; }
  friend bool operator==(const CString &a, const WCHAR *b) { return a.Compare(b) == 0; }
  friend bool operator==(const WCHAR *a, const CString &b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CString &a, const CString &b) { return !(a == b); }
  friend bool operator!=(const CString &a, const WCHAR *b) { return !(a == b); }
  friend bool operator!=(const WCHAR *a, const CString &b) { return !(a == b); }
  friend bool operator<(const CString &a, const CString &b) { return a.m_s < b.m_s; }
  friend bool operator>(const CString &a, const CString &b) { return b.m_s < a.m_s; }
  friend bool operator<=(const CString &a, const CString &b) { return !(b.m_s < a.m_s); }
  friend bool operator>=(const CString &a, const CString &b) { return !(a.m_s < b.m_s); }

  // Case.
  CString &MakeLower();
  CString &MakeUpper();
  CString &MakeReverse();

  // Search; positions are 0-based, -1 when not found.
  int Find(WCHAR ch, int start = 0) const;
  int Find(const WCHAR *sub, int start = 0) const;
  int ReverseFind(WCHAR ch) const;
  int FindOneOf(const WCHAR *chars) const;

  // Extraction.
  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString SpanIncluding(const WCHAR *chars) const;
  CString SpanExcluding(const WCHAR *chars) const;
  CString Tokenize(const WCHAR *delimiters, int &start) const;

  // Editing; each returns what the platform's string returns.
  int Replace(WCHAR from, WCHAR to);
  int Replace(const WCHAR *from, const WCHAR *to);
  int Remove(WCHAR ch);
  int Insert(int index, WCHAR ch);
  int Insert(int index, const WCHAR *s);
  int Delete(int index, int count = 1);
  CString &Trim();
  CString &Trim(WCHAR ch);
  CString &Trim(const WCHAR *chars);
  CString &TrimLeft();
  CString &TrimLeft(WCHAR ch);
  CString &TrimLeft(const WCHAR *chars);
  CString &TrimRight();
  CString &TrimRight(WCHAR ch);
  CString &TrimRight(const WCHAR *chars);
  void Truncate(int length);

  // Formatting with the platform run-time's rules (see platform/Format.h); a CString
  // argument may be passed as it is. The text is built before it replaces this one, so an
  // argument may be this string itself.
  template <typename... Args>
  void Format(const WCHAR *format, const Args &...args) {
    m_s = platform::FormatWide(format, args...);
  }
  template <typename... Args>
  void AppendFormat(const WCHAR *format, const Args &...args) {
    m_s += platform::FormatWide(format, args...);
  }
  // The same with the arguments already collected (for a function that passes its own on).
  void FormatV(const WCHAR *format, platform::FormatArguments args);
  void AppendFormatV(const WCHAR *format, platform::FormatArguments args);

  // Direct buffer access: GetBuffer gives room for at least `minLength` units plus a
  // terminator; ReleaseBuffer(-1) takes the text up to the first NUL.
  WCHAR *GetBuffer(int minLength = 0);
  WCHAR *GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

private:
  std::u16string m_s;
};

// Narrow text: UTF-8, as a host's `char` strings are (or raw bytes).
class CStringA {
public:
  CStringA() = default;
  CStringA(const char *text) : m_s(text ? text : "") {}
  CStringA(std::string s) : m_s(std::move(s)) {}
  explicit CStringA(const CString &wide) : m_s(wide.ToUtf8()) {}
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  const char *GetString() const { return m_s.c_str(); }
  operator const char *() const { return m_s.c_str(); }
  const std::string &str() const { return m_s; }
  std::string &str() { return m_s; }
  template <typename... Args>
  void Format(const char *format, const Args &...args) {
    m_s = platform::FormatNarrow(format, args...);
  }
  template <typename... Args>
  void AppendFormat(const char *format, const Args &...args) {
    m_s += platform::FormatNarrow(format, args...);
  }
  CStringA &operator+=(const CStringA &s) { m_s += s.m_s; return *this; }
  CStringA &operator+=(const char *s) { if (s) m_s += s; return *this; }
  friend bool operator==(const CStringA &a, const CStringA &b) { return a.m_s == b.m_s; }
  friend bool operator!=(const CStringA &a, const CStringA &b) { return a.m_s != b.m_s; }
  friend bool operator<(const CStringA &a, const CStringA &b) { return a.m_s < b.m_s; }

private:
  std::string m_s;
};

template <>
struct std::hash<CString> {
  size_t operator()(const CString &s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

inline platform::FormatArgument platform::MakeFormatArgument(const CString &s) {
  return MakeFormatArgument(s.GetString());
}
inline platform::FormatArgument platform::MakeFormatArgument(const CStringA &s) {
  return MakeFormatArgument(s.GetString());
}
