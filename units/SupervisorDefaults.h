// The default supervisor passwords are settings of the deployment, kept in the registry store
// as text values (REG_SZ) under HKEY_LOCAL_MACHINE\Software\Varnel\Supervisor:
//   "DefaultPassword"          the general default
//   "PitstackDefaultPassword"  the default when the application is the mining host ("Pitstack")
// The library holds no password of its own: a value the deployment has not set gives an empty
// password.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

namespace units {

inline constexpr const WCHAR *kSupervisorDefaultsKey = u"Software\\Varnel\\Supervisor";
inline constexpr const WCHAR *kGeneralDefaultPasswordValue = u"DefaultPassword";
inline constexpr const WCHAR *kPitstackDefaultPasswordValue = u"PitstackDefaultPassword";

// The default password for the application that uses the library: the mining host's when the
// application name equals "Pitstack" without regard to case, else the general one.
CString DefaultSupervisorPassword();

} // namespace units
