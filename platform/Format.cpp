#include "platform/Format.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

#include "platform/TextCodec.h"

namespace platform {

namespace {

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Formats one number through the C library under the "C" locale.
template <typename T>
std::string FormatNumber(const char *spec, T value) {
  locale_t previous = uselocale(CLocale());
  char small[128];
  int n = snprintf(small, sizeof small, spec, value);
  std::string out;
  if (n < 0) {
    out.clear();
  } else if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    out.resize(static_cast<size_t>(n) + 1);
    snprintf(out.data(), out.size(), spec, value);
    out.resize(static_cast<size_t>(n));
  }
  uselocale(previous);
  return out;
}

enum class Size { Default, Char, Short, Long32, Long64, Pointer };

template <typename CharT>
struct Out;

template <>
struct Out<char16_t> {
  std::u16string s;
  void Ascii(const std::string &a) {
    for (char c : a) s.push_back(static_cast<unsigned char>(c));
  }
  void Wide(std::u16string_view w) { s.append(w); }
  void Narrow(std::string_view n) { s.append(Cp1252ToUtf16(n)); }
  void Unit(char16_t c) { s.push_back(c); }
};

template <>
struct Out<char> {
  std::string s;
  void Ascii(const std::string &a) { s.append(a); }
  void Wide(std::u16string_view w) { s.append(Utf16ToCp1252(w)); }
  void Narrow(std::string_view n) { s.append(n); }
  void Unit(char c) { s.push_back(c); }
};

constexpr int kMaxField = 1 << 20;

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

template <typename CharT>
auto FormatImpl(const CharT *fmt, va_list ap, bool userLocale = false) {
  constexpr bool kWideFormat = sizeof(CharT) == 2;
  Out<CharT> out;
  if (!fmt) return out.s;
  va_list args;
  va_copy(args, ap);
  for (const CharT *p = fmt; *p;) {
    if (*p != '%') {
      out.Unit(*p++);
      continue;
    }
    const CharT *start = p++;
    if (*p == '%') {
      out.Unit('%');
      ++p;
      continue;
    }
    std::string flags;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') flags.push_back(static_cast<char>(*p++));
    // Widths and precisions beyond kMaxField are held at it (no output of that size is meant).
    int width = -1;
    if (*p == '*') {
      width = va_arg(args, int);
      if (width < 0) {
        flags.push_back('-');
        width = width < -kMaxField ? kMaxField : -width;
      }
      if (width > kMaxField) width = kMaxField;
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      width = ParseCount(p);
    }
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      if (*p == '*') {
        precision = va_arg(args, int);
        if (precision > kMaxField) precision = kMaxField;
        ++p;
      } else {
        precision = ParseCount(p);
      }
    }
    Size size = Size::Default;
    int textWidth = 0; // -1 narrow, +1 wide, 0 the format's own rule
    if (*p == 'h') {
      ++p;
      size = Size::Short;
      textWidth = -1;
      if (*p == 'h') { ++p; size = Size::Char; }
    } else if (*p == 'l') {
      ++p;
      size = Size::Long32;
      textWidth = 1;
      if (*p == 'l') { ++p; size = Size::Long64; }
    } else if (*p == 'w') {
      ++p;
      textWidth = 1;
    } else if (*p == 'L') {
      ++p; // long double is double on the original platform
    } else if (*p == 'I') {
      if (p[1] == '6' && p[2] == '4') { p += 3; size = Size::Long64; }
      else if (p[1] == '3' && p[2] == '2') { p += 3; size = Size::Long32; }
      else { ++p; size = Size::Pointer; }
    } else if (*p == 'z' || *p == 't' || *p == 'j') {
      ++p;
      size = Size::Pointer;
    }
    const CharT conv = *p;
    if (!conv) {
      // A lone '%' at the end: written as it stands.
      for (const CharT *q = start; q < p; ++q) out.Unit(*q);
      break;
    }
    ++p;
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    // Texts and characters are padded like numbers: with '0' when that flag is given and the
    // field is not left-aligned, as the platform's run-time does.
    auto pad = [&](size_t len, auto emit) {
      bool left = flags.find('-') != std::string::npos;
      bool zeros = !left && flags.find('0') != std::string::npos;
      size_t w = width > 0 ? static_cast<size_t>(width) : 0;
      if (!left)
        for (size_t i = len; i < w; ++i) out.Unit(zeros ? '0' : ' ');
      emit();
      if (left)
        for (size_t i = len; i < w; ++i) out.Unit(' ');
    };
    switch (conv) {
    case 'd':
    case 'i': {
      if (precision >= 0) spec += "." + std::to_string(precision);
      long long v;
      switch (size) {
      case Size::Char: v = static_cast<signed char>(va_arg(args, int)); break;
      case Size::Short: v = static_cast<short>(va_arg(args, int)); break;
      case Size::Long64:
      case Size::Pointer: v = va_arg(args, long long); break;
      default: v = va_arg(args, int); break;
      }
      out.Ascii(FormatNumber((spec + "lld").c_str(), v));
      break;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
      if (precision >= 0) spec += "." + std::to_string(precision);
      unsigned long long v;
      switch (size) {
      case Size::Char: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
      case Size::Short: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
      case Size::Long64:
      case Size::Pointer: v = va_arg(args, unsigned long long); break;
      default: v = va_arg(args, unsigned); break;
      }
      spec += "ll";
      spec.push_back(static_cast<char>(conv));
      out.Ascii(FormatNumber(spec.c_str(), v));
      break;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
      if (precision >= 0) spec += "." + std::to_string(precision);
      double v = va_arg(args, double);
      spec.push_back(static_cast<char>(conv));
      std::string text = FormatNumber(spec.c_str(), v);
      const size_t point = userLocale ? text.find('.') : std::string::npos;
      if (point == std::string::npos) {
        out.Ascii(text);
      } else {
        out.Ascii(text.substr(0, point));
        out.Wide(UserDecimalSeparator());
        out.Ascii(text.substr(point + 1));
      }
      break;
    }
    case 'p': {
      void *v = va_arg(args, void *);
      out.Ascii(FormatNumber("%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v))));
      break;
    }
    case 'c':
    case 'C': {
      bool wide = textWidth != 0 ? textWidth > 0 : ((conv == 'c') == kWideFormat);
      int v = va_arg(args, int);
      pad(1, [&] {
        if (wide) {
          char16_t w = static_cast<char16_t>(v);
          out.Wide(std::u16string_view(&w, 1));
        } else {
          char n = static_cast<char>(v);
          out.Narrow(std::string_view(&n, 1));
        }
      });
      break;
    }
    case 's':
    case 'S': {
      bool wide = textWidth != 0 ? textWidth > 0 : ((conv == 's') == kWideFormat);
      if (wide) {
        const char16_t *v = va_arg(args, const char16_t *);
        std::u16string_view t = v ? std::u16string_view(v) : std::u16string_view(u"(null)");
        if (precision >= 0 && t.size() > static_cast<size_t>(precision)) t = t.substr(0, static_cast<size_t>(precision));
        // Width counts output units; in a narrow output one unit of text is one byte.
        size_t len = kWideFormat ? t.size() : Utf16ToCp1252(t).size();
        pad(len, [&] { out.Wide(t); });
      } else {
        const char *v = va_arg(args, const char *);
        std::string_view t = v ? std::string_view(v) : std::string_view("(null)");
        if (precision >= 0 && t.size() > static_cast<size_t>(precision)) t = t.substr(0, static_cast<size_t>(precision));
        pad(t.size(), [&] { out.Narrow(t); });
      }
      break;
    }
    case 'n':
      // Writing through a pointer from a format is refused; the argument is consumed.
      (void)va_arg(args, void *);
      break;
    default:
      // An unknown conversion is written as it stands.
      for (const CharT *q = start; q < p; ++q) out.Unit(*q);
      break;
    }
  }
  va_end(args);
  return out.s;
}

} // namespace

std::u16string FormatWideV(const WCHAR *format, va_list args) { return FormatImpl<char16_t>(format, args); }

std::u16string FormatWideVarargs(const WCHAR *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = FormatWideV(format, ap);
  va_end(ap);
  return s;
}

std::u16string FormatWideUserLocaleVarargs(const WCHAR *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = FormatImpl<char16_t>(format, ap, true);
  va_end(ap);
  return s;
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

std::string FormatNarrowV(const char *format, va_list args) { return FormatImpl<char>(format, args); }

std::string FormatNarrowVarargs(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = FormatNarrowV(format, ap);
  va_end(ap);
  return s;
}

} // namespace platform
