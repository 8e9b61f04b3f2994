// The number locale of the XML documents. Every number the documents write or read as text is
// formatted and parsed in this one locale, so that the decimal separator in XML is a point
// whatever locale the host runs in. It is the "C" locale ('.' as the decimal separator, no
// digit grouping), owned here so that the document layer needs nothing above it; the units
// settings hand out this same locale as their English locale.
#pragma once

#include <locale.h>

#include "platform/WinTypes.h"

namespace xmldoc {

// The locale handle, created on first use and kept for the life of the process.
locale_t EnglishLocale();

// The locale id that goes with it: English (Australia).
inline constexpr DWORD kEnglishLocaleId = 0x0C09;

} // namespace xmldoc
