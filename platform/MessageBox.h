// Message boxes. The library shows a few modal message boxes (a warning, a missing plug-in);
// there is no window system here, so a box is handed to a handler that the host installs.
// Without a handler the box's text goes to the debugger output and the box answers at once
// with its default button, so that nothing ever blocks waiting for a user who is not there.
#pragma once

#include <functional>
#include <string>

#include "platform/WinTypes.h"

namespace platform {

// Buttons (the low four bits of the type) and icons (the next four bits).
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Receives the text, the caption and the type of one box and returns the button chosen.
using MessageBoxHandler = std::function<int(const std::u16string &text, const std::u16string &caption, UINT type)>;

// Installs a handler and returns the previous one; an empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box and returns the button chosen. The default handler writes
// "caption: text" (or the text alone) as one line to the debugger output and answers IDOK
// (IDYES for a yes/no box).
int MessageBoxW(const WCHAR *text, const WCHAR *caption, UINT type);

} // namespace platform
