// A small key/value store standing in for the platform's registry. Two roots are kept, the
// local machine and the current user; keys are backslash paths below a root; key and value
// names match without regard to case; every value keeps its type tag and its bytes exactly.
//
// Each root is persisted as one file in a folder named by the environment variable
// MC_REGISTRY_DIR (default: $XDG_CONFIG_HOME/machinecontrol/registry, or
// ~/.config/machinecontrol/registry), rewritten atomically after each change; the file's last
// line marks its end, so that a cut file is recognised as damaged. In memory
// mode (for tests) nothing is read or written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

struct RegistryKey;
using HKEY = RegistryKey *;
using REGSAM = uint32_t;

// Pre-defined roots.
HKEY RegistryLocalMachine();
HKEY RegistryCurrentUser();
#define HKEY_LOCAL_MACHINE (::platform::RegistryLocalMachine())
#define HKEY_CURRENT_USER (::platform::RegistryCurrentUser())

// Result codes, as the platform numbers them.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_CANTWRITE = 1013;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights are accepted and not enforced.
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `root` (an open key or a pre-defined root).
LONG RegOpenKeyExW(HKEY root, const WCHAR *subKey, DWORD options, REGSAM access, HKEY *result);
// Opens a key, creating it and the keys above it when missing.
LONG RegCreateKeyExW(HKEY root, const WCHAR *subKey, DWORD reserved, WCHAR *keyClass, DWORD options,
                     REGSAM access, void *security, HKEY *result, DWORD *disposition);
LONG RegCloseKey(HKEY key);
// Reads a value: with `data` null only its type and size; ERROR_MORE_DATA (and the size
// needed) when the buffer is too small.
LONG RegQueryValueExW(HKEY key, const WCHAR *name, DWORD *reserved, DWORD *type, BYTE *data, DWORD *size);
LONG RegSetValueExW(HKEY key, const WCHAR *name, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
LONG RegDeleteValueW(HKEY key, const WCHAR *name);
// Deletes a key that has no sub-keys.
LONG RegDeleteKeyW(HKEY key, const WCHAR *subKey);

// Store management.
// Memory mode: start from an empty store and keep everything in memory only.
void RegistrySetInMemory(bool inMemory);
// Forgets what is held in memory; the next access reads the files again.
void RegistryReload();
// The result of reading the root's file: ERROR_SUCCESS, or ERROR_BADDB when the file was
// damaged or unreadable (the root then starts empty; the first write after that moves the
// damaged file aside to "<file>.damaged" instead of overwriting it).
LONG RegistryLoadStatus(HKEY root);
// The folder where the roots' files are kept.
std::string RegistryFolder();

} // namespace platform
