// The debugger output: one line of text at a time. By default it goes to standard error;
// a test or a host can put its own sink in place.
#pragma once

#include <functional>
#include <string>

#include "platform/WinTypes.h"

namespace platform {

using DebugSink = std::function<void(const std::u16string &)>;

// Installs a sink and returns the previous one; an empty sink restores standard error.
DebugSink SetDebugSink(DebugSink sink);

void OutputDebugStringW(const WCHAR *text);
void OutputDebugStringA(const char *text); // UTF-8 text

} // namespace platform
