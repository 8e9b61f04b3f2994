#include "platform/Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string_view>

#include "platform/TextCodec.h"

namespace platform {

namespace {

using Kind = FormatArgument::Kind;
using Character = FormatArgument::Character;

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Formats one number through the C library under the "C" locale. `spec` is built by this
// file and always matches the type of `value`.
template <typename T>
std::string FormatNumber(const std::string &spec, T value) {
  locale_t previous = uselocale(CLocale());
  char small[128];
  int n = snprintf(small, sizeof small, spec.c_str(), value);
  std::string out;
  if (n < 0) {
    out.clear();
  } else if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    out.resize(static_cast<size_t>(n) + 1);
    snprintf(out.data(), out.size(), spec.c_str(), value);
    out.resize(static_cast<size_t>(n));
  }
  uselocale(previous);
  return out;
}

std::string AddressText(const void *p) {
  return FormatNumber("%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
}

// The longest prefix of a narrow text of at most `max` bytes that does not end inside a
// UTF-8 sequence.
std::string_view TruncateBytes(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t n = max;
  for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++back) --n;
  if (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n = max; // not UTF-8: cut where asked
  return text.substr(0, n);
}

// The output in the format's own width. Lengths count output units (UTF-16 units or bytes).
template <typename CharT>
struct Out;

template <>
struct Out<char16_t> {
  std::u16string s;
  void Ascii(const std::string &a) {
    for (char c : a) s.push_back(static_cast<unsigned char>(c));
  }
  void Text(std::u16string_view w) { s.append(w); }
  void Text(std::string_view n) { s.append(Utf8ToUtf16(n)); }
  void Unit(char16_t c) { s.push_back(c); }
  static size_t Length(std::u16string_view w) { return w.size(); }
  static size_t Length(std::string_view n) { return Utf8ToUtf16(n).size(); }
};

template <>
struct Out<char> {
  std::string s;
  void Ascii(const std::string &a) { s.append(a); }
  void Text(std::u16string_view w) { s.append(Utf16ToUtf8(w)); }
  void Text(std::string_view n) { s.append(n); }
  void Unit(char c) { s.push_back(c); }
  static size_t Length(std::u16string_view w) { return Utf16ToUtf8(w).size(); }
  static size_t Length(std::string_view n) { return n.size(); }
};

constexpr int kMaxField = 1 << 20;

// An integer argument's value as 64 bits (a signed one sign-extended).
unsigned long long IntegerBits(const FormatArgument &a) {
  return a.kind == Kind::Signed ? static_cast<unsigned long long>(a.i) : a.u;
}

// Reads a decimal count, held at kMaxField.
template <typename CharT>
int ParseCount(const CharT *&p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p++ - '0');
    if (n > kMaxField) n = kMaxField;
  }
  return n;
}

// A count given as an argument ("*"), held at kMaxField either way; false when the argument
// is not a number.
bool CountArgument(const FormatArgument &a, long long &count) {
  switch (a.kind) {
  case Kind::Signed: count = a.i; break;
  case Kind::Unsigned: count = a.u > static_cast<unsigned long long>(kMaxField) ? kMaxField : static_cast<long long>(a.u); break;
  case Kind::Double:
    if (!std::isfinite(a.d)) return false;
    count = a.d > kMaxField ? kMaxField : a.d < -kMaxField ? -kMaxField : static_cast<long long>(a.d);
    break;
  default: return false;
  }
  if (count > kMaxField) count = kMaxField;
  if (count < -kMaxField) count = -kMaxField;
  return true;
}

// The size modifier of an integer conversion, in bits.
enum class Size { Default = 32, Char = 8, Short = 16, Long32 = 32, Long64 = 64, Pointer = 64 };

// An argument written as text when it does not match its conversion: a number as "%d", "%u"
// or "%g" writes it, a character as itself, a pointer as its address.
std::u16string ArgumentText(const FormatArgument &a) {
  std::string ascii;
  switch (a.kind) {
  case Kind::Signed:
  case Kind::Unsigned:
    if (a.character == Character::Narrow) return Utf8ToUtf16(std::string(1, static_cast<char>(IntegerBits(a))));
    if (a.character == Character::Wide) return std::u16string(1, static_cast<char16_t>(IntegerBits(a)));
    ascii = a.kind == Kind::Signed ? FormatNumber("%lld", a.i) : FormatNumber("%llu", a.u);
    break;
  case Kind::Double: ascii = FormatNumber("%g", a.d); break;
  case Kind::Pointer: ascii = a.pointer ? AddressText(a.pointer) : "(null)"; break;
  case Kind::NarrowText: return Utf8ToUtf16(a.narrow ? a.narrow : "(null)");
  case Kind::WideText: return a.wide ? std::u16string(a.wide) : u"(null)";
  case Kind::None: break;
  }
  return std::u16string(ascii.begin(), ascii.end());
}

template <typename CharT>
class Formatter {
public:
  // `userLocale`: floating-point conversions take the decimal separator of the process's current
  // locale instead of the point.
  Formatter(FormatArguments args, bool userLocale = false) : m_args(args), m_userLocale(userLocale) {}

  auto Run(const CharT *fmt) {
    if (!fmt) return m_out.s;
    for (const CharT *p = fmt; *p;) {
      if (*p != '%') {
        m_out.Unit(*p++);
        continue;
      }
      if (p[1] == '%') {
        m_out.Unit('%');
        p += 2;
        continue;
      }
      if (!Conversion(p)) break;
    }
    return m_out.s;
  }

private:
  static constexpr bool kWideFormat = sizeof(CharT) == 2;

  const FormatArgument *Next() { return m_next < m_args.size() ? &m_args[m_next++] : nullptr; }

  // Parses and writes the conversion at `p` and moves `p` past it; false at the end of the format.
  bool Conversion(const CharT *&p) {
    m_start = p++;
    m_flags.clear();
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') m_flags.push_back(static_cast<char>(*p++));
    bool missing = false; // a count given as an argument ("*") has none
    // Widths and precisions beyond kMaxField are held at it (no output of that size is meant).
    m_width = -1;
    if (*p == '*') {
      ++p;
      const FormatArgument *a = Next();
      long long w = 0;
      if (!a) {
        missing = true;
      } else if (CountArgument(*a, w)) {
        if (w < 0) {
          m_flags.push_back('-');
          w = -w;
        }
        m_width = static_cast<int>(w);
      }
    } else if (*p >= '0' && *p <= '9') {
      m_width = ParseCount(p);
    }
    m_precision = -1;
    if (*p == '.') {
      ++p;
      m_precision = 0;
      if (*p == '*') {
        ++p;
        const FormatArgument *a = Next();
        long long n = -1;
        if (!a) missing = true;
        else if (!CountArgument(*a, n)) n = -1;
        m_precision = n < 0 ? -1 : static_cast<int>(n); // a negative precision counts as none
      } else {
        m_precision = ParseCount(p);
      }
    }
    m_size = Size::Default;
    m_textWidth = 0; // -1 narrow, +1 wide, 0 the format's own rule
    if (*p == 'h') {
      ++p;
      m_size = Size::Short;
      m_textWidth = -1;
      if (*p == 'h') { ++p; m_size = Size::Char; }
    } else if (*p == 'l') {
      ++p;
      m_size = Size::Long32;
      m_textWidth = 1;
      if (*p == 'l') { ++p; m_size = Size::Long64; }
    } else if (*p == 'w') {
      ++p;
      m_textWidth = 1;
    } else if (*p == 'L') {
      ++p; // long double is double on the original platform
    } else if (*p == 'I') {
      if (p[1] == '6' && p[2] == '4') { p += 3; m_size = Size::Long64; }
      else if (p[1] == '3' && p[2] == '2') { p += 3; m_size = Size::Long32; }
      else { ++p; m_size = Size::Pointer; }
    } else if (*p == 'z' || *p == 't' || *p == 'j') {
      ++p;
      m_size = Size::Pointer;
    }
    const CharT conv = *p;
    if (!conv) {
      // A lone '%' at the end: written as it stands.
      m_end = p;
      AsItStands();
      return false;
    }
    m_end = ++p;
    if (missing) {
      AsItStands();
      return true;
    }
    switch (conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': Integer(static_cast<char>(conv)); break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': Floating(static_cast<char>(conv)); break;
    case 'p': Pointer(); break;
    case 'c':
    case 'C': Char(conv == 'c'); break;
    case 's':
    case 'S': {
      const FormatArgument *a = Next();
      if (a) AsText(*a, true);
      else AsItStands();
      break;
    }
    case 'n':
      // Writing through a pointer from a format is refused; the argument is taken.
      Next();
      break;
    default:
      // An unknown conversion is written as it stands.
      AsItStands();
      break;
    }
    return true;
  }

  void AsItStands() {
    for (const CharT *q = m_start; q < m_end; ++q) m_out.Unit(*q);
  }

  // "%" with the flags and the width, for the C library.
  std::string Spec() const {
    std::string spec = "%" + m_flags;
    if (m_width >= 0) spec += std::to_string(m_width);
    return spec;
  }
  std::string Precision() const { return m_precision >= 0 ? "." + std::to_string(m_precision) : std::string(); }

  // Texts and characters are padded like numbers: with '0' when that flag is given and the
  // field is not left-aligned, as the platform's run-time does.
  template <typename Emit>
  void Pad(size_t length, Emit emit) {
    const bool left = m_flags.find('-') != std::string::npos;
    const bool zeros = !left && m_flags.find('0') != std::string::npos;
    const size_t w = m_width > 0 ? static_cast<size_t>(m_width) : 0;
    if (!left)
      for (size_t i = length; i < w; ++i) m_out.Unit(zeros ? '0' : ' ');
    emit();
    if (left)
      for (size_t i = length; i < w; ++i) m_out.Unit(' ');
  }

  // The argument as a text, cut to the precision when `cut` and padded to the width. A
  // precision counts the units of the argument's own text and never splits a character.
  void AsText(const FormatArgument &a, bool cut) {
    const size_t max = cut && m_precision >= 0 ? static_cast<size_t>(m_precision) : SIZE_MAX;
    if (a.kind == Kind::NarrowText) {
      std::string_view t = TruncateBytes(a.narrow ? std::string_view(a.narrow) : std::string_view("(null)"), max);
      Pad(m_out.Length(t), [&] { m_out.Text(t); });
      return;
    }
    std::u16string owned;
    std::u16string_view t;
    if (a.kind == Kind::WideText && a.wide) {
      t = a.wide;
    } else {
      owned = ArgumentText(a);
      t = owned;
    }
    t = TruncateUnits(t, max);
    Pad(m_out.Length(t), [&] { m_out.Text(t); });
  }

  void Integer(char conv) {
    const FormatArgument *a = Next();
    if (!a) return AsItStands();
    unsigned long long bits = 0; // the argument's value as 64 bits
    int argumentBits = 64;
    switch (a->kind) {
    case Kind::Signed:
    case Kind::Unsigned:
      bits = IntegerBits(*a);
      argumentBits = a->bits;
      break;
    case Kind::Pointer: bits = reinterpret_cast<uintptr_t>(a->pointer); break;
    case Kind::Double:
      if (std::isfinite(a->d) && a->d >= -9223372036854775808.0 && a->d < 9223372036854775808.0) {
        bits = static_cast<unsigned long long>(static_cast<long long>(a->d));
        break;
      }
      // No integer part to write: the number as "%g" writes it.
      m_out.Ascii(FormatNumber(Spec() + "g", a->d));
      return;
    default: return AsText(*a, false);
    }
    // "%hd" and "%hhd" cut the value; otherwise the conversion is at least as wide as the argument.
    int size = static_cast<int>(m_size);
    if (size >= 32 && argumentBits > size) size = argumentBits;
    if (size < 64) {
      const unsigned long long mask = (1ull << size) - 1;
      bits &= mask;
      if ((conv == 'd' || conv == 'i') && (bits >> (size - 1)) & 1) bits |= ~mask; // sign extension
    }
    const std::string spec = Spec() + Precision() + "ll";
    if (conv == 'd' || conv == 'i') m_out.Ascii(FormatNumber(spec + "d", static_cast<long long>(bits)));
    else m_out.Ascii(FormatNumber(spec + conv, bits));
  }

  void Floating(char conv) {
    const FormatArgument *a = Next();
    if (!a) return AsItStands();
    double v;
    switch (a->kind) {
    case Kind::Double: v = a->d; break;
    case Kind::Signed: v = static_cast<double>(a->i); break;
    case Kind::Unsigned: v = static_cast<double>(a->u); break;
    default: return AsText(*a, false);
    }
    const std::string text = FormatNumber(Spec() + Precision() + conv, v);
    const size_t point = m_userLocale ? text.find('.') : std::string::npos;
    if (point == std::string::npos) return m_out.Ascii(text);
    m_out.Ascii(text.substr(0, point));
    m_out.Text(std::u16string_view(UserDecimalSeparator()));
    m_out.Ascii(text.substr(point + 1));
  }

  void Pointer() {
    const FormatArgument *a = Next();
    if (!a) return AsItStands();
    unsigned long long v;
    switch (a->kind) {
    case Kind::Pointer: v = reinterpret_cast<uintptr_t>(a->pointer); break;
    case Kind::NarrowText: v = reinterpret_cast<uintptr_t>(a->narrow); break;
    case Kind::WideText: v = reinterpret_cast<uintptr_t>(a->wide); break;
    case Kind::Signed:
    case Kind::Unsigned: v = IntegerBits(*a); break;
    default: return AsText(*a, false);
    }
    m_out.Ascii(FormatNumber("%016llX", v));
  }

  void Char(bool lowerCase) {
    const FormatArgument *a = Next();
    if (!a) return AsItStands();
    if (a->kind != Kind::Signed && a->kind != Kind::Unsigned) return AsText(*a, false);
    bool wide = m_textWidth != 0 ? m_textWidth > 0 : (lowerCase == kWideFormat);
    if (a->character != Character::Not) wide = a->character == Character::Wide;
    if (wide) {
      const char16_t w = static_cast<char16_t>(IntegerBits(*a));
      const std::u16string_view t(&w, 1);
      Pad(m_out.Length(t), [&] { m_out.Text(t); });
    } else {
      const char n = static_cast<char>(IntegerBits(*a));
      const std::string_view t(&n, 1);
      Pad(m_out.Length(t), [&] { m_out.Text(t); });
    }
  }

  FormatArguments m_args;
  size_t m_next = 0;
  Out<CharT> m_out;
  // The conversion being written.
  const CharT *m_start = nullptr;
  const CharT *m_end = nullptr;
  bool m_userLocale = false;
  std::string m_flags;
  int m_width = -1;
  int m_precision = -1;
  Size m_size = Size::Default;
  int m_textWidth = 0;
};

} // namespace

std::u16string FormatWideArgs(const WCHAR *format, FormatArguments args) {
  return Formatter<char16_t>(args).Run(format);
}

std::string FormatNarrowArgs(const char *format, FormatArguments args) { return Formatter<char>(args).Run(format); }

std::u16string FormatWideUserLocaleArgs(const WCHAR *format, FormatArguments args) {
  return Formatter<char16_t>(args, true).Run(format);
}

std::string MeasureNumber(double value) {
  // Millimetres below this; six significant figures from it on.
  constexpr double kLargest = 1e12;
  return FormatNumber(std::fabs(value) < kLargest ? "%.3f" : "%.6g", value);
}

std::string MeasureText(double value, std::string_view unit) {
  std::string text = MeasureNumber(value);
  text += ' ';
  text += unit;
  return text;
}

std::u16string UserDecimalSeparator() {
  // nl_langinfo answers for the calling thread's locale.
  const char *radix = nl_langinfo(RADIXCHAR);
  if (!radix || !*radix) return u".";
  const char *codeset = nl_langinfo(CODESET);
  if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
    return Utf8ToUtf16(radix);
  // Another character set: a one-byte ASCII separator is taken as it is.
  if (radix[1] == 0 && static_cast<unsigned char>(radix[0]) < 0x80) return std::u16string(1, static_cast<char16_t>(radix[0]));
  return u".";
}

double ParseLeadingDouble(std::u16string_view text, bool userLocale, size_t *used) {
  const std::u16string separator = userLocale ? UserDecimalSeparator() : std::u16string(u".");
  size_t i = 0;
  auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < text.size() && blank(text[i])) ++i;
  // The number is copied in the "C" form and converted by the C library in the "C" locale.
  std::string number;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) number.push_back(static_cast<char>(text[i++]));
  auto digit = [&](size_t k) { return k < text.size() && text[k] >= u'0' && text[k] <= u'9'; };
  size_t digits = 0;
  for (; digit(i); ++i, ++digits) number.push_back(static_cast<char>(text[i]));
  size_t point = 0;
  if (i < text.size() && text[i] == u'.') point = 1;
  else if (!separator.empty() && text.substr(i, separator.size()) == separator) point = separator.size();
  if (point && (digits > 0 || digit(i + point))) {
    number.push_back('.');
    for (i += point; digit(i); ++i, ++digits) number.push_back(static_cast<char>(text[i]));
  }
  if (digits == 0) {
    if (used) *used = 0;
    return 0.0;
  }
  // An exponent counts only when it has digits.
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    size_t k = i + 1;
    if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) ++k;
    if (digit(k)) {
      number.push_back('e');
      for (size_t j = i + 1; j < k; ++j) number.push_back(static_cast<char>(text[j]));
      for (i = k; digit(i); ++i) number.push_back(static_cast<char>(text[i]));
    }
  }
  if (used) *used = i;
  return strtod_l(number.c_str(), nullptr, CLocale());
}

} // namespace platform
