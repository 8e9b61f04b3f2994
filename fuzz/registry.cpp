// The registry store's file. The input is read as the current user's store file; a store that
// reads is saved again (with one value set) and must read back as it was saved; a damaged one
// must be kept aside, byte for byte, when the store is next saved.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Registry.h"
#include "tests/TempFolder.h"

using mcfuzz::Check;
using namespace platform;

namespace {

std::string g_folder;

std::string StoreFile() { return g_folder + "/current_user.reg"; }

// A private store folder, in memory when the machine has one (the store is synced on every save).
void UseFolder(std::string base) {
  std::string pattern = base + "/mc-fuzz-registry-XXXXXX";
  if (!mkdtemp(pattern.data())) mcfuzz::Fail("cannot make the store folder");
  g_folder = pattern;
  setenv("MC_REGISTRY_DIR", g_folder.c_str(), 1);
  RegistrySetInMemory(false);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
  });
}

void Set(HKEY key, const WCHAR *name, DWORD type, const std::vector<uint8_t> &bytes) {
  Check(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS, "seed value");
}

std::vector<uint8_t> Utf16Bytes(std::u16string_view text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// Seeds: stores written by the store itself.
void WriteSeeds(const std::string &folder) {
  UseFolder(platform::NativePath(platform::GetTempPath()));
  RegistryReload();
  HKEY key = nullptr;
  Check(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Varnel\\Machine Control", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) == ERROR_SUCCESS,
        "seed key");
  Check(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Varnel\\Machine Control") == ERROR_SUCCESS, "seed key deleted");
  RegCloseKey(key);
  mcfuzz::WriteSeed(folder, "keys-only", ReadAll(StoreFile()));

  Check(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Varnel\\Machine Control\\Surfaces", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS,
        "seed key");
  Set(key, u"LastSurface", REG_SZ, Utf16Bytes(std::u16string(u"C:\\data\\Gel\u00E4nde \U0001F600.tix") + u'\0'));
  Set(key, u"", REG_SZ, Utf16Bytes(std::u16string(u"default") + u'\0'));
  Set(key, u"Count", REG_DWORD, {42, 0, 0, 0});
  Set(key, u"Stamp", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
  Set(key, u"Blob", REG_BINARY, {0x00, 0xFF, 0x7F, 0x80});
  Set(key, u"Empty", REG_BINARY, {});
  Set(key, u"List", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0bc\0\0", 6)));
  Set(key, u"Odd type", 0x12345678u, {9});
  RegCloseKey(key);
  mcfuzz::WriteSeed(folder, "values", ReadAll(StoreFile()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  UseFolder(std::filesystem::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0
                ? std::string("/dev/shm")
                : platform::NativePath(platform::GetTempPath()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::filesystem::remove(StoreFile() + ".damaged");
  WriteAll(StoreFile(), input);
  RegistryReload();
  const LONG status = RegistryLoadStatus(HKEY_CURRENT_USER);
  Check(status == ERROR_SUCCESS || status == ERROR_BADDB, "load status");

  // Look-ups in what was read.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\VARNEL\\machine control\\surfaces", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    DWORD type = 0, needed = 0;
    if (RegQueryValueExW(key, u"lastsurface", nullptr, &type, nullptr, &needed) == ERROR_SUCCESS) {
      std::vector<BYTE> buffer(needed);
      DWORD got = needed;
      Check(RegQueryValueExW(key, u"LastSurface", nullptr, &type, buffer.data(), &got) == ERROR_SUCCESS && got == needed,
            "value read");
    }
    RegCloseKey(key);
  }

  // A save writes a store that reads back, and saving that again writes the same bytes.
  const BYTE value[4] = {1, 2, 3, 4};
  Check(RegSetValueExW(HKEY_CURRENT_USER, u"fuzz", 0, REG_DWORD, value, 4) == ERROR_SUCCESS, "save");
  if (status == ERROR_BADDB) Check(ReadAll(StoreFile() + ".damaged") == input, "damaged store not kept aside");
  const std::string saved = ReadAll(StoreFile());
  RegistryReload();
  Check(RegistryLoadStatus(HKEY_CURRENT_USER) == ERROR_SUCCESS, "a saved store does not read back");
  BYTE back[4] = {};
  DWORD type = 0, got = sizeof back;
  Check(RegQueryValueExW(HKEY_CURRENT_USER, u"FUZZ", nullptr, &type, back, &got) == ERROR_SUCCESS && type == REG_DWORD &&
            got == 4 && std::equal(back, back + 4, value),
        "saved value");
  Check(RegSetValueExW(HKEY_CURRENT_USER, u"fuzz", 0, REG_DWORD, value, 4) == ERROR_SUCCESS, "second save");
  Check(ReadAll(StoreFile()) == saved, "a second save wrote other bytes");
  return 0;
}
