/*
 * Sends debug text, narrow input widened first, to the installed sink, or as UTF-8 to standard
 * error without one.
 */
#include "platform/Debug.h"

#include <cstdio>

#include "platform/HookSlot.h"
#include "platform/TextCodec.h"

namespace platform {

namespace {
HookSlot<DebugSink> &Sink() {
  // Built on first use, so static initializers elsewhere can already write.
  static HookSlot<DebugSink> slot;
  return slot;
}
} // namespace

DebugSink SetDebugSink(DebugSink sink) { return Sink().Set(std::move(sink)); }

void OutputDebugStringW(const WCHAR *text) {
  std::u16string s(text ? text : u"");
  // A local copy stays alive during the call even if the sink is replaced meanwhile.
  DebugSink sink = Sink().Get();
  if (sink) {
    sink(s);
  } else {
    std::string u = Utf16ToUtf8(s);
    fputs(u.c_str(), stderr);
  }
}

void OutputDebugStringA(const char *text) { OutputDebugStringW(Utf8ToUtf16(text ? text : "").c_str()); }

} // namespace platform
