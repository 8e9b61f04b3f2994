// Firmware tables as the registry value holds them, for the device-model tests and the
// firmware table's fuzz seeds: structures with their formatted bytes and strings, and the
// value's 8-byte header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace firmware_table {

// A firmware structure: its type, the bytes of its formatted area after the 4-byte header,
// and its strings.
struct Structure {
  uint8_t type;
  std::vector<uint8_t> formatted;
  std::vector<std::string> strings;
};

inline std::vector<uint8_t> StructureBytes(const Structure &s) {
  std::vector<uint8_t> out = {s.type, static_cast<uint8_t>(4 + s.formatted.size()), 0x34, 0x12};
  for (uint8_t b : s.formatted) out.push_back(b);
  for (const std::string &str : s.strings) {
    for (char c : str) out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  if (s.strings.empty()) out.push_back(0);
  out.push_back(0);
  return out;
}

// The registry value: the 8-byte header (version 3.4, the table's length) and the table.
inline std::vector<uint8_t> FirmwareValue(const std::vector<Structure> &structures) {
  std::vector<uint8_t> table;
  for (const Structure &s : structures) {
    std::vector<uint8_t> b = StructureBytes(s);
    table.insert(table.end(), b.begin(), b.end());
  }
  uint32_t n = static_cast<uint32_t>(table.size());
  std::vector<uint8_t> value = {0, 3, 4, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  value.insert(value.end(), table.begin(), table.end());
  return value;
}

// A system structure (27 bytes): manufacturer 1, product 2, version 3, serial 4, a UUID
// whose bytes are none of the string numbers, wake-up type 6, SKU 5, family 6.
inline Structure System(std::vector<std::string> strings) {
  std::vector<uint8_t> f = {1, 2, 3, 4};
  for (int i = 0; i < 16; ++i) f.push_back(static_cast<uint8_t>(0xA0 + i));
  f.insert(f.end(), {6, 5, 6});
  return Structure{1, f, std::move(strings)};
}

inline Structure Chassis(uint8_t chassisType) { return Structure{3, {1, chassisType, 2, 3, 4}, {"Maker"}}; }
inline Structure BiosInfo() { return Structure{0, {1, 2, 0, 0}, {"Vendor", "1.0"}}; }
inline Structure EndOfTable() { return Structure{127, {}, {}}; }

inline std::vector<uint8_t> Standard(const std::string &make, const std::string &serial, const std::string &family) {
  return FirmwareValue({BiosInfo(), System({make, "Tablet", "1", serial, "SKU", family}), Chassis(9), EndOfTable()});
}

} // namespace firmware_table
