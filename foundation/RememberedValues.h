// Values the library remembers between runs under a registry key that the host names, in the
// local machine's root: the last file a surface holder or a data file held ("Last used"), a
// surface iterator's last offset, and the like.
#pragma once

#include <string>

#include "platform/CString.h"
#include "platform/WinTypes.h"

// Reads the value into `bytes` (at most `size` bytes), creating the key when it is missing; false
// when the key can be neither opened nor created, or the value is missing or longer than `size`.
// On success `size` is the value's length.
bool _readRememberedValue(const CString &key, const WCHAR *name, BYTE *bytes, DWORD &size);
// Writes the value (binary) when the key opens; nothing otherwise.
void _storeRememberedValue(const CString &key, const WCHAR *name, const BYTE *bytes, DWORD size);

// The last file, value "Last used": UTF-16LE text and its NUL in exactly 522 bytes (260 units and
// the NUL), zero after the NUL.
// The path stored under the key; empty when there is none or it cannot be read.
std::u16string _readLastUsedPath(const CString &key);
// Stores the path; a path of 261 units or more does not fit and is not stored.
void _storeLastUsedPath(const CString &key, const CString &path);
