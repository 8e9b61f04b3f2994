// The handle of a file search (a platform::FindFile made with new) and its closer.
#pragma once

#include "foundation/HANDLEScoperBase.h"
#include "platform/File.h"

namespace vrx_util {

struct FindFileHandleCloser {
  // Ends the search and releases it.
  static void Close(HANDLE handle) { delete static_cast<platform::FindFile *>(handle); }
};

using FindFileHandleScoper = HANDLEScoperBase<FindFileHandleCloser>;

// Starts a search for the pattern; the handle of the search and its first match, or the
// invalid handle value when nothing matches.
inline HANDLE FindFirstFileHandle(const WCHAR *pattern, platform::FindData *data) {
  auto *search = new platform::FindFile;
  if (!search->First(pattern, data)) {
    delete search;
    return InvalidHandleValue();
  }
  return search;
}

// The next match of a search started with FindFirstFileHandle.
inline bool FindNextFileHandle(HANDLE handle, platform::FindData *data) {
  if (!handle || handle == InvalidHandleValue()) return false;
  return static_cast<platform::FindFile *>(handle)->Next(data);
}

} // namespace vrx_util
