// printf-style formatting with the rules of the platform's C run-time, which the library's
// formats are written for:
// - in a wide format "%s" takes a wide (UTF-16) text and "%S" a narrow one; in a narrow
//   format it is the other way round; "%hs" is always narrow and "%ls"/"%ws" always wide,
//   and likewise for "%c"/"%C";
// - "%ld", "%lu", "%lx" take 32-bit values (a "long" is 32 bits there); "%lld", "%I64d" take
//   64-bit values, "%Id"/"%zd" pointer-sized ones;
// - numbers are written in the "C" locale whatever the process locale is; the UserLocale
//   variants put the decimal separator of the process's current locale into floating-point
//   conversions instead (for texts shown to the user).
// Narrow texts passed with the other width are taken as Windows-1252 (the "ANSI code page").
#pragma once

//
// A CString or CStringA argument is passed as its text, as on the platform (where the string
// object goes through "..." as its text pointer), so that Format(u"%s", path) works with a
// CString `path`. Any other class type (std::u16string, std::string_view, ...) is refused at
// compile time instead of reaching the formatter as garbage.
#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/WinTypes.h"

class CString;
class CStringA;

namespace platform {

// The formatter itself; the arguments must already be what the conversions take.
std::u16string FormatWideV(const WCHAR *format, va_list args);
std::u16string FormatWideVarargs(const WCHAR *format, ...);
std::string FormatNarrowV(const char *format, va_list args);
std::string FormatNarrowVarargs(const char *format, ...);
std::u16string FormatWideUserLocaleVarargs(const WCHAR *format, ...);

// An argument as it goes through "..." (the string classes' overloads are defined in
// platform/CString.h).
inline const WCHAR *FormatArg(const CString &s);
inline const char *FormatArg(const CStringA &s);
template <typename T>
T FormatArg(T v) {
  static_assert(!std::is_class_v<T> && !std::is_union_v<T>,
                "only numbers, pointers and CString/CStringA can be formatted; pass a text as a pointer");
  return v;
}

template <typename... Args>
std::u16string FormatWide(const WCHAR *format, const Args &...args) {
  return FormatWideVarargs(format, FormatArg(args)...);
}
template <typename... Args>
std::string FormatNarrow(const char *format, const Args &...args) {
  return FormatNarrowVarargs(format, FormatArg(args)...);
}
template <typename... Args>
std::u16string FormatWideUserLocale(const WCHAR *format, const Args &...args) {
  return FormatWideUserLocaleVarargs(format, FormatArg(args)...);
}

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
