// Conversions between the library's UTF-16 text and the narrow encodings it meets:
// UTF-8 (file names handed to the operating system, XML) and Windows-1252, which stands
// for the "ANSI code page" of the platform the data files come from.
#pragma once

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace platform {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; an invalid or truncated sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Windows-1252 to UTF-16. The five bytes that the code page leaves undefined map to the
// control characters of the same value, as the platform's converter does.
std::u16string Cp1252ToUtf16(std::string_view text);
// UTF-16 to Windows-1252. A character the code page cannot hold becomes `replacement`
// (a surrogate pair becomes one replacement); `usedReplacement`, when given, tells whether
// that happened.
std::string Utf16ToCp1252(std::u16string_view text, char replacement = '?', bool *usedReplacement = nullptr);

// Case mapping of single UTF-16 units, independent of the process locale (simple Unicode
// case mapping; surrogates are left alone).
WCHAR ToLowerUnit(WCHAR c);
WCHAR ToUpperUnit(WCHAR c);
// Whether the unit is a letter (Unicode alphabetic characters of the basic plane; surrogates
// are not), independent of the process locale.
bool IsLetterUnit(WCHAR c);

// Length of a NUL-terminated UTF-16 text; a null pointer has length 0.
size_t WideLength(const WCHAR *s);
// Ordinal comparison by UTF-16 code units (so a surrogate pair sorts below U+E000..U+FFFF).
int WideCompare(const WCHAR *a, const WCHAR *b);
// Ordinal comparison after simple lower-case mapping of both sides.
int WideCompareNoCase(const WCHAR *a, const WCHAR *b);
int WideCompareNoCase(std::u16string_view a, std::u16string_view b);

// Copies at most `capacity - 1` units of `src` into `dst` and terminates it; the copy never
// ends between the two halves of a surrogate pair. Returns the number of units copied.
// A capacity of 0 writes nothing.
size_t WideCopyTruncate(WCHAR *dst, size_t capacity, std::u16string_view src);

// The longest prefix of `text` of at most `maxUnits` units that does not split a surrogate pair.
std::u16string_view TruncateUnits(std::u16string_view text, size_t maxUnits);

} // namespace platform
