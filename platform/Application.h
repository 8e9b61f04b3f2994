// The application object of the platform's class library, as far as the library reads it:
// the name of the application that uses the library and its command line, set by the host.
#pragma once

#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

namespace platform {

// Sets the application's name; a null name means there is none.
void SetApplicationName(const WCHAR *name);
// The application's name; empty when there is none.
CString GetApplicationName();
// Sets the command line the host application was started with; a null text means there is
// none (as when the host has no application object).
void SetApplicationCommandLine(const WCHAR *commandLine);
// The host application's command line; empty when there is none.
CString GetApplicationCommandLine();
// The host application's command line without the program's path that begins it, as Windows
// reads a command line's first argument: within quotes up to the closing one, else up to the
// first blank or tab. The rest is kept as it is, with the blank before the first argument, so
// that a switch is looked for in the arguments only, never in the folders of the program's path.
// Empty when there is no command line.
CString GetApplicationArguments();
// The arguments of the host application's command line (after the program's path), each on its
// own, split as the Windows C runtime splits a command line for a program's arguments: at blanks
// and tabs outside double quotes; a double quote begins or ends a quoted part and is not kept
// (within a quoted part, two give one kept); backslashes are kept as they are but before a double
// quote, where 2n of them give n and the quote acts as above, and 2n+1 give n and the quote kept.
// So a quoted path whose folders hold " -a" is one argument, never the argument "-a". Empty when
// there is no command line.
std::vector<CString> GetApplicationArgumentList();

} // namespace platform
