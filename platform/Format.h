// printf-style formatting with the rules of the platform's C run-time, which the library's
// formats are written for:
// - in a wide format "%s" takes a wide (UTF-16) text and "%S" a narrow one; in a narrow
//   format it is the other way round; "%hs" is always narrow and "%ls"/"%ws" always wide,
//   and likewise for "%c"/"%C";
// - "%ld", "%lu", "%lx" take 32-bit values (a "long" is 32 bits there); "%lld", "%I64d" take
//   64-bit values, "%Id"/"%zd" pointer-sized ones;
// - numbers are written in the "C" locale whatever the process locale is.
// Narrow texts passed with the other width are taken as Windows-1252 (the "ANSI code page").
#pragma once

//
// A CString or CStringA argument is passed as its text, as on the platform (where the string
// object goes through "..." as its text pointer), so that Format(u"%s", path) works with a
// CString `path`. Any other class type (std::u16string, std::string_view, ...) is refused at
// compile time instead of reaching the formatter as garbage.
#include <cstdarg>
#include <string>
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

} // namespace platform
