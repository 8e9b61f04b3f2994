// Modules and their resources, in place of the platform's executable modules: a host or a
// test loads a module by name and gives it bitmaps (by number or by name) and wave sounds (by
// name); the library finds them as it would in the host's files. Names of modules and
// resources are compared without regard to case. Safe to use from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/WinTypes.h"

namespace platform {

// Loads the module of that name, or finds it when it is loaded already; null for an empty name.
HMODULE LoadModule(const WCHAR *name);
// Unloads the module with its resources; its handle is no longer found.
void FreeModule(HMODULE module);
// The loaded module of that name; null when there is none.
HMODULE GetModuleHandleW(const WCHAR *name);
// The name the module was loaded with; empty when it is not loaded.
std::u16string GetModuleName(HMODULE module);
// Every loaded module, in the order of loading.
std::vector<HMODULE> LoadedModules();

void AddBitmapResource(HMODULE module, UINT id, Image image);
void AddBitmapResource(HMODULE module, const WCHAR *name, Image image);
void AddWaveResource(HMODULE module, const WCHAR *name, std::vector<uint8_t> wave);

// Each gives a copy; false when the module is not loaded or has no such resource.
bool FindBitmapResource(HMODULE module, UINT id, Image &out);
bool FindBitmapResource(HMODULE module, const WCHAR *name, Image &out);
bool FindWaveResource(HMODULE module, const WCHAR *name, std::vector<uint8_t> &out);

} // namespace platform
