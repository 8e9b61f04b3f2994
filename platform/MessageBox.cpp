#include "platform/MessageBox.h"

#include <mutex>

#include "platform/Debug.h"

namespace platform {

namespace {
std::mutex &HandlerMutex() {
  static std::mutex m;
  return m;
}
MessageBoxHandler &Handler() {
  static MessageBoxHandler h;
  return h;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  MessageBoxHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

int MessageBoxW(const WCHAR *text, const WCHAR *caption, UINT type) {
  std::u16string t(text ? text : u"");
  std::u16string c(caption ? caption : u"");
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    handler = Handler();
  }
  // The handler runs outside the lock: a host's box may itself show another box.
  if (handler) return handler(t, c, type);
  std::u16string line = c.empty() ? t : c + u": " + t;
  line += u'\n';
  OutputDebugStringW(line.c_str());
  return (type & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

} // namespace platform
