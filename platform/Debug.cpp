#include "platform/Debug.h"

#include <cstdio>
#include <mutex>

#include "platform/TextCodec.h"

namespace platform {

namespace {
std::mutex &SinkMutex() {
  static std::mutex m;
  return m;
}
DebugSink &Sink() {
  static DebugSink s;
  return s;
}
} // namespace

DebugSink SetDebugSink(DebugSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  DebugSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

void OutputDebugStringW(const WCHAR *text) {
  std::u16string s(text ? text : u"");
  DebugSink sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = Sink();
  }
  if (sink) {
    sink(s);
  } else {
    std::string u = Utf16ToUtf8(s);
    fputs(u.c_str(), stderr);
  }
}

void OutputDebugStringA(const char *text) { OutputDebugStringW(Utf8ToUtf16(text ? text : "").c_str()); }

} // namespace platform
