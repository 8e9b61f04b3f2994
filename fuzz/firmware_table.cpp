// The firmware table: the registry value that the device model and the serial number are read
// from. The input is the value's bytes, planted in the in-memory registry store.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SystemQueries.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Registry.h"
#include "tests/foundation/FirmwareTable.h"

using mcfuzz::Check;

namespace {

// Created under HKEY_LOCAL_MACHINE. The queries under test must look in this same path, or they
// would never see the planted bytes.
const WCHAR *const kKey = u"SYSTEM\\CurrentControlSet\\Services\\mssmbios\\Data";

// Stores the bytes as the binary value SMBiosData. The switch to the in-memory store comes first
// so that the registry calls after it work on that store. Every run sets the same value name, so
// an input takes the place of the one before it.
void Plant(const uint8_t *data, size_t size) {
  platform::RegistrySetInMemory(true);
  platform::HKEY key = nullptr;
  Check(platform::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, platform::KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr) == platform::ERROR_SUCCESS,
        "in-memory key");
  Check(platform::RegSetValueExW(key, u"SMBiosData", 0, platform::REG_BINARY, data, static_cast<DWORD>(size)) ==
            platform::ERROR_SUCCESS,
        "in-memory value");
  platform::RegCloseKey(key);
}

// Passes the size along with the pointer, so zero bytes inside the table do not cut the seed
// short.
void Seed(const std::string &folder, const std::string &name, const std::vector<uint8_t> &value) {
  mcfuzz::WriteSeed(folder, name, std::string_view(reinterpret_cast<const char *>(value.data()), value.size()));
}

void WriteSeeds(const std::string &folder) {
  using namespace firmware_table;
  Seed(folder, "tablet", Standard("Juniper", "12345678", "Mesa2"));
  Seed(folder, "own-make", Standard("Varnel", "87654321", "QW7000"));
  Seed(folder, "desktop", Standard("Maker", "SN", "Desktop"));
  // The placeholder manufacturer sends the search on to the board structure.
  const Structure board{2, {1, 6, 4, 0}, {"Juniper", "b", "c", "87654321", "e", "QW-3000"}};
  Seed(folder, "placeholder",
       FirmwareValue({System({"System manufacturer", "x", "y", "11111111", "z", "Mesa2"}), board, Chassis(3), EndOfTable()}));
  // A table with neither a system nor a board structure: one structure with an empty string list,
  // then the end of the table.
  Seed(folder, "no-strings", FirmwareValue({Structure{126, {0, 0}, {}}, EndOfTable()}));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

// No input counts as refused here: whatever the bytes are, both queries must return and their
// answers must pass the two checks below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Plant(data, size);
  // Has to stand between planting and the queries, so that the answers come from this input and
  // not from an earlier one.
  _resetDeviceDetectionForTests();
  const sysq04rt_hh model = _handheldVersion();
  const CString serial = _biosSerialNumber();
  Check(model == 1 || model == 21, "unknown device model");
  // Ties the serial number to the model: an empty one passes with either model, while any other
  // must have exactly 8 characters and come with model 21. Model 1 with "12345678" fails, and so
  // does model 21 with 7 characters.
  Check(serial.IsEmpty() || (model == 21 && serial.GetLength() == 8), "serial number");
  return 0;
}
