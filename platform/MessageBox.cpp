#include "platform/MessageBox.h"

#include "platform/Debug.h"
#include "platform/HookSlot.h"

namespace platform {

namespace {
HookSlot<MessageBoxHandler> &Handler() {
  static HookSlot<MessageBoxHandler> slot;
  return slot;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) { return Handler().Set(std::move(handler)); }

int MessageBoxW(const WCHAR *text, const WCHAR *caption, UINT type) {
  std::u16string t(text ? text : u"");
  std::u16string c(caption ? caption : u"");
  // The handler runs outside the slot's lock: a host's box may itself show another box.
  MessageBoxHandler handler = Handler().Get();
  if (handler) return handler(t, c, type);
  std::u16string line = c.empty() ? t : c + u": " + t;
  line += u'\n';
  OutputDebugStringW(line.c_str());
  return (type & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

} // namespace platform
