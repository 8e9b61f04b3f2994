// The text forms of the values in the XML documents:
//
//   type     written as                                   read as
//   Int      "%d"; the unset 0x7FFFFFFF as "NULL"          "NULL": unset; else a 32-bit integer
//   DWORD    "%u"; the unset 0xFFFFFFFF as "NULL"          "NULL": unset; else a 32-bit unsigned
//   double   "%lf" in the English locale (1.5 ->           "NULL": unset; else the leading decimal
//            "1.500000"); the unset 2e-308 as "NULL"       number (none: 0.0)
//   bool     "yes" / "no"                                  true only for "yes" in any letter case
//   IPv4     dotted decimal ("192.168.0.1") of a DWORD     the forms the platform's address
//            holding the address in network byte order    parser takes ("1.2", "0x7f.1" too)
//
// "NULL" is recognised only in upper case. An integer text may have blanks around it, a sign
// and a decimal fraction, which is rounded to the nearest integer (a half to the even one);
// every text the writers produce reads back to the same value.
#pragma once

#include <cstdint>

#include "platform/CString.h"
#include "platform/WinTypes.h"

namespace xmldoc {

inline constexpr const WCHAR *kXMLNullText = u"NULL";

CString XMLIntText(int32_t value);
CString XMLDWORDText(DWORD value);
CString XMLDoubleText(double value);
CString XMLboolText(bool value);

// False when the text is not an integer of the type's range; the value is then unchanged.
bool ParseXMLInt(const CString &text, int32_t &value);
bool ParseXMLDWORD(const CString &text, DWORD &value);
double ParseXMLDouble(const CString &text);
bool ParseXMLbool(const CString &text);

// An IPv4 address held in network byte order (the first part in the lowest-addressed byte).
CString XMLIPv4Text(DWORD address);
// False (value unchanged) when the text is not an address; "255.255.255.255" is one.
bool ParseXMLIPv4(const CString &text, DWORD &address);

} // namespace xmldoc
