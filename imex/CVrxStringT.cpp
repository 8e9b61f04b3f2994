/*
 * Converts text between UTF-8 and UTF-16 and formats integers.
 */
#include "imex/CVrxStringT.h"

#include <string>

#include "platform/TextCodec.h"

CVrxStringT CVrxStringT::FromUtf8(std::string_view utf8) { return CVrxStringT(platform::Utf8ToUtf16(utf8)); }

std::string CVrxStringT::ToUtf8() const { return platform::Utf16ToUtf8(m_s); }

CVrxStringT IntToString(int value) {
  std::string s = std::to_string(value);
  // Digits and '-' are ASCII, so each char widens to one UTF-16 unit.
  return CVrxStringT(std::u16string(s.begin(), s.end()));
}
