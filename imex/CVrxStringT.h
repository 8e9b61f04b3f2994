// The wide text of the import/export library's interface: UTF-16 code units, as the rest of
// the system's texts. Plug-ins build it from the UTF-8 of their files.
#pragma once

#include <string>
#include <string_view>

#include "imex/ImexTypes.h"

class IMEX_API CVrxStringT {
public:
  CVrxStringT() = default;
  CVrxStringT(const char16_t *text) : m_s(text ? text : u"") {}
  CVrxStringT(std::u16string text) : m_s(std::move(text)) {}
  explicit CVrxStringT(std::u16string_view text) : m_s(text) {}

  // Conversions from and to UTF-8; an invalid sequence becomes U+FFFD.
  static CVrxStringT FromUtf8(std::string_view utf8);
  std::string ToUtf8() const;

  const char16_t *c_str() const { return m_s.c_str(); }
  const std::u16string &str() const { return m_s; }
  std::u16string_view view() const { return m_s; }
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  // Position of the first occurrence of `text` (ordinal, case-sensitive), or -1.
  int Find(std::u16string_view text) const {
    size_t p = m_s.find(text);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
  }
  bool Contains(std::u16string_view text) const { return Find(text) >= 0; }

  CVrxStringT &operator+=(const CVrxStringT &s) { m_s += s.m_s; return *this; }
  friend CVrxStringT operator+(const CVrxStringT &a, const CVrxStringT &b) { return CVrxStringT(a.m_s + b.m_s); }
  friend bool operator==(const CVrxStringT &a, const CVrxStringT &b) { return a.m_s == b.m_s; }
  friend bool operator!=(const CVrxStringT &a, const CVrxStringT &b) { return a.m_s != b.m_s; }
  friend bool operator<(const CVrxStringT &a, const CVrxStringT &b) { return a.m_s < b.m_s; }

private:
  std::u16string m_s;
};

// The number in decimal ("-12").
IMEX_API CVrxStringT IntToString(int value);
