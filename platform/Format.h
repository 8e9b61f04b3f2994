// printf-style formatting with the rules of the platform's C run-time, which the library's
// formats are written for:
// - in a wide format "%s" takes a wide (UTF-16) text and "%S" a narrow one; in a narrow
//   format it is the other way round; "%hs" is always narrow and "%ls"/"%ws" always wide,
//   and likewise for "%c"/"%C";
// - "%ld", "%lu", "%lx" take 32-bit values (a "long" is 32 bits there); "%lld", "%I64d" take
//   64-bit values, "%Id"/"%zd" pointer-sized ones;
// - numbers are written in the "C" locale whatever the process locale is; the UserLocale
//   variant puts the decimal separator of the process's current locale into floating-point
//   conversions instead (for texts shown to the user).
// Narrow texts are UTF-8, as a host's `char` strings are: a narrow text in a wide output is
// decoded from UTF-8, a wide text in a narrow output encoded to it. A file whose narrow fields
// are in another code page formats wide and converts the result with that code page's codec.
//
// The arguments are kept with their types (FormatArgument) and each conversion reads the next
// one as what it is, never as another type. An argument that does not match its conversion is
// converted or written as text:
// - an integer wider than its conversion widens the conversion to its own size (a 64-bit count
//   for "%d" is written as "%lld" writes it); "%hd" and "%hhd" cut it to 16 or 8 bits, as the
//   run-time does;
// - a floating-point value for an integer conversion is cut to its integer part; one that has
//   none (infinite, NaN, beyond 64 bits) is written as "%g" writes it;
// - an integer for "%f", "%e", "%g", "%a" is converted to double;
// - a text for a number, or a number for "%s", is written as text (a number as "%d", "%u" or
//   "%g" would write it, a character as itself); a pointer for "%s" as its address ("(null)"
//   when null), for an integer conversion as the address's value;
// - "%s" takes a text of either width as what it is ("%S" with a wide text is that text);
// - a conversion without an argument left is written as it stands, as is an unknown one;
// - "%n" takes its argument and writes nothing through it.
//
// A CString or CStringA argument is passed as its text, as on the platform, so that
// Format(u"%s", path) works with a CString `path`. Any other class type (std::u16string,
// std::string_view, ...) is refused at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/WinTypes.h"

class CString;
class CStringA;

namespace platform {

// One argument with its type.
struct FormatArgument {
  enum class Kind : uint8_t { None, Signed, Unsigned, Double, NarrowText, WideText, Pointer };
  // What a character type is, for "%c" and "%s"; Not for every other type.
  enum class Character : uint8_t { Not, Narrow, Wide };

  Kind kind = Kind::None;
  uint8_t bits = 0; // Signed and Unsigned: the size of the argument's type in bits
  Character character = Character::Not;
  union {
    long long i;
    unsigned long long u;
    double d;
    const char *narrow;
    const char16_t *wide;
    const void *pointer;
  };

  constexpr FormatArgument() : u(0) {}
};

// The arguments of one call, in order.
class FormatArguments {
public:
  constexpr FormatArguments() = default;
  constexpr FormatArguments(const FormatArgument *arguments, size_t count) : m_arguments(arguments), m_count(count) {}
  constexpr size_t size() const { return m_count; }
  constexpr const FormatArgument &operator[](size_t i) const { return m_arguments[i]; }

private:
  const FormatArgument *m_arguments = nullptr;
  size_t m_count = 0;
};

// The string classes' arguments are their texts (defined in platform/CString.h).
inline FormatArgument MakeFormatArgument(const CString &s);
inline FormatArgument MakeFormatArgument(const CStringA &s);

template <typename T>
constexpr FormatArgument MakeFormatArgument(const T &value) {
  using V = std::decay_t<T>; // a text literal becomes its pointer
  static_assert(!std::is_class_v<V> && !std::is_union_v<V>,
                "only numbers, pointers and CString/CStringA can be formatted; pass a text as a pointer");
  FormatArgument a;
  if constexpr (std::is_enum_v<V>) {
    return MakeFormatArgument(static_cast<std::underlying_type_t<V>>(value));
  } else if constexpr (std::is_same_v<V, bool>) {
    a.kind = FormatArgument::Kind::Signed;
    a.bits = 32; // as it goes through "...": an int
    a.i = value ? 1 : 0;
  } else if constexpr (std::is_integral_v<V>) {
    static_assert(sizeof(V) <= 8, "integers of at most 64 bits can be formatted");
    a.bits = static_cast<uint8_t>(sizeof(V) * 8);
    if constexpr (std::is_signed_v<V>) {
      a.kind = FormatArgument::Kind::Signed;
      a.i = static_cast<long long>(value);
    } else {
      a.kind = FormatArgument::Kind::Unsigned;
      a.u = static_cast<unsigned long long>(value);
    }
    if constexpr (std::is_same_v<V, char> || std::is_same_v<V, char8_t>)
      a.character = FormatArgument::Character::Narrow;
    else if constexpr (std::is_same_v<V, char16_t>)
      a.character = FormatArgument::Character::Wide;
  } else if constexpr (std::is_floating_point_v<V>) {
    a.kind = FormatArgument::Kind::Double;
    a.d = static_cast<double>(value);
  } else if constexpr (std::is_null_pointer_v<V>) {
    a.kind = FormatArgument::Kind::Pointer;
    a.pointer = nullptr;
  } else if constexpr (std::is_pointer_v<V>) {
    using P = std::remove_cv_t<std::remove_pointer_t<V>>;
    static_assert(!std::is_same_v<P, wchar_t> && !std::is_same_v<P, char32_t>,
                  "texts are UTF-16 (char16_t) or narrow (char); a wchar_t or char32_t text cannot be formatted");
    static_assert(!std::is_function_v<P>, "a function cannot be formatted");
    if constexpr (std::is_same_v<P, char>) {
      a.kind = FormatArgument::Kind::NarrowText;
      a.narrow = value;
    } else if constexpr (std::is_same_v<P, char8_t>) {
      a.kind = FormatArgument::Kind::NarrowText;
      a.narrow = reinterpret_cast<const char *>(value);
    } else if constexpr (std::is_same_v<P, char16_t>) {
      a.kind = FormatArgument::Kind::WideText;
      a.wide = value;
    } else {
      a.kind = FormatArgument::Kind::Pointer;
      a.pointer = const_cast<const void *>(static_cast<const volatile void *>(value));
    }
  } else {
    static_assert(std::is_pointer_v<V>, "this type cannot be formatted");
  }
  return a;
}

// The formatter itself.
std::u16string FormatWideArgs(const WCHAR *format, FormatArguments args);
std::string FormatNarrowArgs(const char *format, FormatArguments args);
std::u16string FormatWideUserLocaleArgs(const WCHAR *format, FormatArguments args);

template <typename... Args>
std::u16string FormatWide(const WCHAR *format, const Args &...args) {
  const FormatArgument list[sizeof...(Args) + 1] = {MakeFormatArgument(args)...};
  return FormatWideArgs(format, FormatArguments(list, sizeof...(Args)));
}
template <typename... Args>
std::string FormatNarrow(const char *format, const Args &...args) {
  const FormatArgument list[sizeof...(Args) + 1] = {MakeFormatArgument(args)...};
  return FormatNarrowArgs(format, FormatArguments(list, sizeof...(Args)));
}
template <typename... Args>
std::u16string FormatWideUserLocale(const WCHAR *format, const Args &...args) {
  const FormatArgument list[sizeof...(Args) + 1] = {MakeFormatArgument(args)...};
  return FormatWideUserLocaleArgs(format, FormatArguments(list, sizeof...(Args)));
}

// A length or station for a text to the user, followed by its unit ("12.345 m"): to the
// millimetre where that is a figure a person reads, and from 1e12 on (past every coordinate the
// library keeps, where a double holds no millimetres) to six significant figures in exponent form
// ("1e+48 m"), not as a number of forty digits; "inf m", "nan m" where the value is not finite.
// Written in the "C" locale. MeasureNumber is the number alone (a coordinate's).
std::string MeasureText(double value, std::string_view unit = "m");
std::string MeasureNumber(double value);

// The decimal separator of the process's current numeric locale (LC_NUMERIC of the calling
// thread), as UTF-16; "." in the "C" locale.
std::u16string UserDecimalSeparator();

// Reads the decimal number at the start of a text as the platform's run-time conversion does:
// blanks first, then an optional sign, digits with an optional decimal separator and digits,
// and an optional exponent; reading stops at the first character that does not belong to the
// number, and a text without a number gives 0. The separator is the point, and with
// `userLocale` also the separator of the current locale. Only decimal numbers are read (no
// hexadecimal, infinity or NaN spelling); a number beyond the double range gives an infinity
// of its sign. `used`, when given, receives the count of units read (0 when there was no number).
double ParseLeadingDouble(std::u16string_view text, bool userLocale, size_t *used = nullptr);

} // namespace platform
