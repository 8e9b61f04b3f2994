/*
 * Four independent prefix tests share one helper, so whatever follows the word is ignored.
 */
#include "machinexml/ConnectionType.h"

namespace machinexml {

namespace {
// substr clamps to the text's length, so "TC" or an empty text simply compares unequal to "TCP".
bool BeginsWith(const CString &text, std::u16string_view word) { return text.view().substr(0, word.size()) == word; }
} // namespace

bool IsSerialConnection(const CString &t) { return BeginsWith(t, u"Serial"); }
bool IsTCPConnection(const CString &t) { return BeginsWith(t, u"TCP"); }
bool IsUDPConnection(const CString &t) { return BeginsWith(t, u"UDP"); }
// Plain "Bluetooth" fails, as the match starts at the first character.
bool IsLRBluetoothConnection(const CString &t) { return BeginsWith(t, u"LRBluetooth"); }

} // namespace machinexml
