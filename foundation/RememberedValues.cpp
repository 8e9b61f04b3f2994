#include "foundation/RememberedValues.h"

#include "platform/ByteIO.h"
#include "platform/Registry.h"

namespace {

constexpr const WCHAR *kLastUsed = u"Last used";
constexpr DWORD kLastUsedBytes = 522;
constexpr size_t kLastUsedUnits = kLastUsedBytes / 2; // the text and its NUL

} // namespace

bool _readRememberedValue(const CString &key, const WCHAR *name, BYTE *bytes, DWORD &size) {
  using namespace platform;
  HKEY hkey = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &hkey, &disposition) != ERROR_SUCCESS)
    return false;
  DWORD type = 0;
  const LONG rc = RegQueryValueExW(hkey, name, nullptr, &type, bytes, &size);
  RegCloseKey(hkey);
  return rc == ERROR_SUCCESS;
}

void _storeRememberedValue(const CString &key, const WCHAR *name, const BYTE *bytes, DWORD size) {
  using namespace platform;
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.GetString(), 0, KEY_SET_VALUE, &hkey) != ERROR_SUCCESS) return;
  RegSetValueExW(hkey, name, 0, REG_BINARY, bytes, size);
  RegCloseKey(hkey);
}

std::u16string _readLastUsedPath(const CString &key) {
  BYTE bytes[kLastUsedBytes] = {};
  DWORD size = kLastUsedBytes;
  if (!_readRememberedValue(key, kLastUsed, bytes, size)) return {};
  return platform::ByteReader(bytes, size).WideField(size / 2);
}

void _storeLastUsedPath(const CString &key, const CString &path) {
  if (static_cast<size_t>(path.GetLength()) >= kLastUsedUnits) return;
  platform::ByteWriter value(kLastUsedBytes);
  value.WideField(path.view(), kLastUsedUnits);
  _storeRememberedValue(key, kLastUsed, value.Data(), static_cast<DWORD>(value.Size()));
}
