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

#include <cstdarg>
#include <string>

#include "platform/WinTypes.h"

namespace platform {

std::u16string FormatWideV(const WCHAR *format, va_list args);
std::u16string FormatWide(const WCHAR *format, ...);
std::string FormatNarrowV(const char *format, va_list args);
std::string FormatNarrow(const char *format, ...);

} // namespace platform
