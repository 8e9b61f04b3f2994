/*
 * Picks a registry value name by the application name and reads that value afresh on each call. A
 * failed open or query, or a value of another type, ends in an empty string.
 */
#include "units/SupervisorDefaults.h"

#include <vector>

#include "platform/Application.h"
#include "platform/Registry.h"

namespace units {

namespace {

// A text value of the deployment's key; empty when it is missing or not text.
CString ReadDefault(const WCHAR *name) {
  using namespace platform;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSupervisorDefaultsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return CString();
  CString text;
  DWORD type = 0, size = 0;
  // The first query passes no buffer and learns only type and byte count; the second fetches the
  // data.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size >= 2) {
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      std::u16string units(size / 2, u'\0');
      // Joins byte pairs low byte first: 0x41, 0x00 gives 0x0041. An odd last byte is dropped.
      for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
      text = CString(units.c_str()); // up to the terminator
    }
  }
  RegCloseKey(key);
  return text;
}

} // namespace

CString DefaultSupervisorPassword() {
  const bool pitstack = platform::GetApplicationName().CompareNoCase(u"Pitstack") == 0;
  return ReadDefault(pitstack ? kPitstackDefaultPasswordValue : kGeneralDefaultPasswordValue);
}

} // namespace units
