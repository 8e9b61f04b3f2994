// The version record of the host's executable. Executables here carry no version resource,
// so the host (or a test) registers the record it wants the library to report.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/WinTypes.h"

namespace platform {

struct VersionResource {
  DWORD productVersionMS = 0; // major << 16 | minor
  DWORD productVersionLS = 0; // schema << 16 | build
  bool hasTranslation = true;
  WORD language = 0x0409;
  WORD codePage = 0x04B0;
  // Version texts by key ("ProductName", "InternalName", ...).
  std::map<std::u16string, std::u16string> strings;
};

void RegisterVersionResource(const VersionResource &resource);
void ClearVersionResource();
// The registered record, if any.
std::optional<VersionResource> GetVersionResource();

} // namespace platform
