// Objects of the library that exist from load to unload. They are built, in the order
// declared here, when the library is loaded, and destroyed in the reverse order when it
// is unloaded; none of them calls into another or into the host while being built.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

// The device's serial number, read from the firmware tables by the device-model detection
// (see SystemQueries.h) when the device is of a recognised make; empty otherwise.
extern CString g_deviceSerialText;

// The texts of the laser receiver's gain index 0..9: "0" to "8", and "Auto" for 9.
inline constexpr int kGainLabelCount = 10;
extern const CString g_gainLabels[kGainLabelCount];

// The identifiers of the window messages registered at load as "IMPORT_DATA_FINISHED" and
// "EXPORT_DATA_FINISHED". The library itself neither posts nor handles them.
extern const UINT g_importDataFinishedMessage;
extern const UINT g_exportDataFinishedMessage;
