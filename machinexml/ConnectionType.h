// Tests on the connection type of a link's communication settings: whether its text begins
// with "Serial", "TCP", "UDP" or "LRBluetooth", compared exactly and with letter case. A text
// shorter than the word fails.
#pragma once

#include "platform/CString.h"

namespace machinexml {

bool IsSerialConnection(const CString &connectionType);
bool IsTCPConnection(const CString &connectionType);
bool IsUDPConnection(const CString &connectionType);
bool IsLRBluetoothConnection(const CString &connectionType);

} // namespace machinexml
