#include "foundation/ModuleStatics.h"

#include "platform/WindowMessages.h"

// Constant-initialised, so that it exists before any other static of the library is built
// and is destroyed after all of them. (clang 14 cannot evaluate libstdc++ 12's empty string at
// compile time; there the empty string is built first thing in this file's initialisation.)
#if defined(__clang__) && __clang_major__ < 15
CString g_deviceSerialText;
#else
constinit CString g_deviceSerialText;
#endif

const CString g_gainLabels[kGainLabelCount] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"Auto"};

const UINT g_importDataFinishedMessage = platform::RegisterWindowMessageW(u"IMPORT_DATA_FINISHED");
const UINT g_exportDataFinishedMessage = platform::RegisterWindowMessageW(u"EXPORT_DATA_FINISHED");
