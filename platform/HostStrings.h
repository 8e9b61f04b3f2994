// The host's string resources: texts keyed by a numeric id (10000 and up) that the library
// loads where it shows a unit name, a day or month name, a mark such as the degree sign, or a
// coordinate label. Every id the library uses has an English default here; the host may put
// texts of its own (another language, other wording) in place of any of them.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

namespace platform {

// The text of an id: the host's text when it set one, else the English default; empty for an
// id without either.
CString LoadHostString(UINT id);
// Puts the host's text in place for the id; a null text brings back the default.
void SetHostString(UINT id, const WCHAR *text);
// Brings back every default.
void ResetHostStrings();

} // namespace platform
