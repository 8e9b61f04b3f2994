// Registered window messages: a process-wide table that gives each distinct name (without
// regard to case) one identifier in the range 0xC000..0xFFFF.
#pragma once

#include "platform/WinTypes.h"

namespace platform {

// The identifier of the name, registering it on first use; 0 for an empty name or a full table.
UINT RegisterWindowMessageW(const WCHAR *name);

} // namespace platform
