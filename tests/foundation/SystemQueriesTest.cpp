/*
 * Checks how the device model, serial number, operating system code, language, folder paths and
 * value substitutions are worked out and kept. The model tests build a firmware table as bytes,
 * plant it as a registry value, reset the kept detection result and then ask for the model, which
 * runs the scan on that table. The answers live in process-wide state behind free functions, so
 * the order plant, reset, query matters. Model 1 is the default for a device not recognised, 21 a
 * recognised tablet.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/SystemQueries.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "tests/foundation/FirmwareTable.h"

namespace {

using namespace firmware_table;

const WCHAR *const kKey = u"SYSTEM\\CurrentControlSet\\Services\\mssmbios\\Data";

// The ASSERT macros return from this helper only, so after a failed registry call the calling test
// runs on. The type parameter lets a test store valid bytes under the wrong registry type.
void Plant(const std::vector<uint8_t> &value, DWORD type = platform::REG_BINARY) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::ERROR_SUCCESS, platform::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                                                               platform::KEY_ALL_ACCESS, nullptr, &key, nullptr));
  ASSERT_EQ(platform::ERROR_SUCCESS,
            platform::RegSetValueExW(key, u"SMBiosData", 0, type, value.data(), static_cast<DWORD>(value.size())));
  platform::RegCloseKey(key);
}

class DeviceModel : public ::testing::Test {
protected:
  void SetUp() override {
    platform::RegistrySetInMemory(true);
    _resetDeviceDetectionForTests();
  }
  void TearDown() override { _resetDeviceDetectionForTests(); }

  // Plants the value and runs the detection again.
  sysq04rt_hh Detect(const std::vector<uint8_t> &value) {
    platform::RegistrySetInMemory(true);
    Plant(value);
    // Detection keeps its first result, so without this reset the query below would answer for the
    // table of an earlier call.
    _resetDeviceDetectionForTests();
    return _handheldVersion();
  }
};

} // namespace

TEST_F(DeviceModel, RecognisedTabletGivesModelAndSerial) {
  EXPECT_EQ(21, Detect(Standard("Juniper", "12345678", "Mesa2")));
  EXPECT_EQ(CString(u"12345678"), _biosSerialNumber());
  EXPECT_EQ(0, _taskbarheight());
  EXPECT_TRUE(_handheldCanHaveInBuildModem());
}

TEST_F(DeviceModel, TableOfFirmwareContents) {
  // Model and serial are accepted separately: Acme with Mesa2 still gives 21 but an empty serial,
  // whereas Mesa3 gives 1 and no serial even from a known make.
  struct Case {
    const char *make, *serial, *family;
    sysq04rt_hh model;
    const char16_t *serialText;
  } cases[] = {
      {"Juniper", "Unknown", "Mesa2", 21, u""},
      {"Juniper", "UNKNOWN", "Mesa2", 21, u""},         // 7 characters
      {"Juniper", "12345678", "Mesa3", 1, u""},         // not of the family: no serial given out
      {"Varnel", "ABCDEFGH", "QW7000", 21, u"ABCDEFGH"}, // the maker's own make
      {"Juniper", "12345678", "QW-3000", 21, u"12345678"},
      {"Acme", "12345678", "Mesa2", 21, u""},    // unknown make: tablet, but no serial
      {"juniper", "12345678", "Mesa2", 21, u""}, // makes are compared with case
      {"Juniper", "123456789", "Mesa2", 21, u""},
      {"Juniper", "12345678", "mesa2", 1, u""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.model, Detect(Standard(c.make, c.serial, c.family))) << c.make << " " << c.serial << " " << c.family;
    EXPECT_EQ(CString(c.serialText), _biosSerialNumber()) << c.make << " " << c.serial << " " << c.family;
    EXPECT_EQ(c.model == 21 ? 0 : 26, _taskbarheight());
  }
}

TEST_F(DeviceModel, PlaceholderManufacturerDefersToTheBaseBoard) {
  // The system structure names a placeholder maker; the base board's strings are then read:
  // manufacturer (string 1), product (string 6) and version (string 4).
  Structure board{2, {1, 6, 4, 0}, {"Juniper", "b", "c", "87654321", "e", "QW-3000"}};
  // Both structures would lead to 21, by Mesa2 or by QW-3000, so the serial tells them apart:
  // 87654321 is string 4 of the base board, 11111111 belongs to the system structure.
  std::vector<uint8_t> value =
      FirmwareValue({System({"System manufacturer", "x", "y", "11111111", "z", "Mesa2"}), board, EndOfTable()});
  EXPECT_EQ(21, Detect(value));
  EXPECT_EQ(CString(u"87654321"), _biosSerialNumber());

  // Without the placeholder the base board is not read.
  value = FirmwareValue({System({"Other", "x", "y", "11111111", "z", "Mesa3"}), board, EndOfTable()});
  EXPECT_EQ(1, Detect(value));
}

TEST_F(DeviceModel, StringsShareABudgetOf128Characters) {
  std::string longText(60, 'L');
  // The first three strings take 7 + 60 + 60 = 127 of the 128 characters, so the 5 of Mesa2 no
  // longer fit and the family goes unrecognised.
  EXPECT_EQ(1, Detect(FirmwareValue({System({"Juniper", longText, longText, "12345678", "z", "Mesa2"}), EndOfTable()})));
  // Shorter strings leave room for the family.
  std::string shorter(55, 'L');
  EXPECT_EQ(21, Detect(FirmwareValue({System({"Juniper", shorter, "v", "12345678", "z", "Mesa2"}), EndOfTable()})));
}

TEST_F(DeviceModel, AShortSystemStructureIsReadWithinItsLength) {
  // Only the first four string references are present: the family (string 6) is not taken.
  Structure shortSystem{1, {1, 2, 3, 4}, {"Juniper", "p", "v", "12345678", "z", "Mesa2"}};
  EXPECT_EQ(1, Detect(FirmwareValue({shortSystem, EndOfTable()})));
}

TEST_F(DeviceModel, MissingOrWrongValueGivesTheDefaultModel) {
  EXPECT_EQ(1, _handheldVersion()); // nothing planted
  EXPECT_EQ(CString(), _biosSerialNumber());

  platform::RegistrySetInMemory(true);
  Plant(Standard("Juniper", "12345678", "Mesa2"), platform::REG_SZ);
  _resetDeviceDetectionForTests();
  EXPECT_EQ(1, _handheldVersion());

  EXPECT_EQ(1, Detect({}));
  EXPECT_EQ(1, Detect({0, 3, 4, 0}));
}

TEST_F(DeviceModel, TruncatedAndInconsistentTablesGiveTheDefaultModel) {
  const std::vector<uint8_t> good = Standard("Juniper", "12345678", "Mesa2");
  ASSERT_EQ(21, Detect(good));

  // Cut anywhere: the stated length runs past the value.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    ASSERT_EQ(1, Detect(cut)) << n;
    ASSERT_EQ(CString(), _biosSerialNumber());
  }
  // Cut anywhere with the stated length made to agree: structures run past the table's end
  // unless the cut falls between two structures.
  for (size_t n = 8; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    // The value has an 8-byte header with the table length at offsets 4 to 7, low byte first. For
    // n = 300 the length is 292, or 0x0124, so byte 4 becomes 0x24 and byte 5 becomes 0x01.
    uint32_t len = static_cast<uint32_t>(n - 8);
    cut[4] = static_cast<uint8_t>(len);
    cut[5] = static_cast<uint8_t>(len >> 8);
    sysq04rt_hh model = Detect(cut);
    // A cut after the complete system structure can leave a consistent table that still gives 21,
    // so both models are allowed.
    ASSERT_TRUE(model == 1 || model == 21) << n;
  }

  struct Bad {
    const char *what;
    std::vector<uint8_t> value;
  };
  std::vector<Bad> bad;
  {
    std::vector<uint8_t> v = good;
    v[4] = static_cast<uint8_t>(v[4] + 1); // one byte longer than the value holds
    bad.push_back({"length beyond the value", v});
  }
  {
    std::vector<uint8_t> v = good;
    // All four length bytes are set, giving 0xFFFFFFFF. Adding the 8 header bytes in 32 bits would
    // wrap to 7, so a bounds check written as such a sum would accept this length.
    v[4] = 0xFF;
    v[5] = 0xFF;
    v[6] = 0xFF;
    v[7] = 0xFF;
    bad.push_back({"huge length", v});
  }
  {
    std::vector<uint8_t> v = good;
    v[8 + 1] = 0xF0; // the first structure's formatted area runs past the table
    bad.push_back({"structure past the end", v});
  }
  {
    std::vector<uint8_t> v = good;
    v[8 + 1] = 2; // shorter than a structure header
    bad.push_back({"structure length below 4", v});
  }
  {
    // The last structure's strings are not ended before the table ends.
    std::vector<uint8_t> v = FirmwareValue({System({"Juniper", "p", "v", "12345678", "z", "Mesa2"})});
    v.pop_back();
    // The stated length follows the shortened value, so the length check passes and the scan
    // itself has to notice the missing end.
    v[4] = static_cast<uint8_t>(v.size() - 8);
    bad.push_back({"unterminated strings", v});
  }
  {
    // A structure without strings must end in two NULs.
    std::vector<uint8_t> v = FirmwareValue({System({"Juniper", "p", "v", "12345678", "z", "Mesa2"})});
    // Type 126, length 4 and a two-byte handle, then one NUL followed by x where the second NUL
    // belongs. The system structure before it is intact, so a 1 shows that one malformed structure
    // rejects the whole table.
    std::vector<uint8_t> tail = {126, 4, 0, 0, 0, 'x', 0, 0};
    v.insert(v.end(), tail.begin(), tail.end());
    v[4] = static_cast<uint8_t>(v.size() - 8);
    bad.push_back({"no-string structure with one NUL", v});
  }
  for (const Bad &b : bad) {
    EXPECT_EQ(1, Detect(b.value)) << b.what;
    EXPECT_EQ(CString(), _biosSerialNumber()) << b.what;
  }

  // Scrambled bytes never read outside the value.
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> v = good;
    for (int k = 0; k < 3; ++k) {
      // The fixed seed makes a failing round repeatable. The first draw picks the place and the
      // second the byte; places start at 8, so the header with its length stays intact and the
      // damage reaches the structures.
      seed = seed * 1103515245u + 12345u;
      size_t at = 8 + (seed >> 8) % (v.size() - 8);
      seed = seed * 1103515245u + 12345u;
      v[at] = static_cast<uint8_t>(seed >> 16);
    }
    sysq04rt_hh model = Detect(v);
    ASSERT_TRUE(model == 1 || model == 21) << round;
  }
}

TEST_F(DeviceModel, StructuresWithoutStringsAndTheEndMarker) {
  // Without strings a structure still ends in two NULs, and the scan must step over both to land
  // on the next header. The first table also has no end marker, so reaching the stated length has
  // to end the scan too.
  Structure noStrings{126, {0, 0}, {}};
  EXPECT_EQ(21, Detect(FirmwareValue({noStrings, System({"Juniper", "p", "v", "12345678", "z", "Mesa2"})})));
  // Nothing after the end-of-table structure is read.
  EXPECT_EQ(1, Detect(FirmwareValue({EndOfTable(), System({"Juniper", "p", "v", "12345678", "z", "Mesa2"})})));
}

// Whether a kept model can be replaced depends on the model: the calls show 1, 3 and 21 giving way
// to another, while 7 refuses 5 and 8 refuses 21.
TEST_F(DeviceModel, SettingTheModel) {
  EXPECT_EQ(1, _handheldVersion());
  EXPECT_TRUE(_setHandheldVersion(7));
  EXPECT_EQ(7, _handheldVersion());
  EXPECT_FALSE(_setHandheldVersion(5));
  EXPECT_EQ(7, _handheldVersion());

  // Before any detection the model may be set, and no scan runs afterwards.
  _resetDeviceDetectionForTests();
  Plant(Standard("Juniper", "12345678", "Mesa2"));
  EXPECT_TRUE(_setHandheldVersion(3));
  EXPECT_EQ(3, _handheldVersion());
  EXPECT_TRUE(_setHandheldVersion(21));
  EXPECT_TRUE(_setHandheldVersion(8));
  EXPECT_FALSE(_setHandheldVersion(21));
}

TEST_F(DeviceModel, CapabilitiesByModel) {
  for (sysq04rt_hh code = 1; code <= 21; ++code) {
    // Some models refuse a later change, so the state is cleared before each code; otherwise the
    // set after 7 or 8 could fail.
    _resetDeviceDetectionForTests();
    ASSERT_TRUE(_setHandheldVersion(code));
    bool wvga = code == 17 || code == 19;
    bool radio = code == 5 || code == 6 || code == 8;
    bool modem = code == 3 || code == 7 || code == 10 || code == 11 || (code >= 15 && code != 16);
    EXPECT_EQ(wvga, _isWVGADisplay()) << code;
    EXPECT_FALSE(_isNewPykeOS()) << code;
    EXPECT_EQ(radio, _handheldCanHaveInBuildVR9Radio()) << code;
    EXPECT_EQ(modem, _handheldCanHaveInBuildModem()) << code;
    EXPECT_EQ(code == 7, _handheldCanHaveInBuildVarnelRTK()) << code;
    EXPECT_EQ(code != 8 && code != 9, _isDefaultFontSize()) << code;
    EXPECT_EQ(code == 21 ? 0 : 26, _taskbarheight()) << code;
  }
  EXPECT_EQ(1.0, _checkForHighResolution());
  EXPECT_FALSE(_useHighResolutionButtons());
}

TEST(OperatingSystem, ReportsTheNtFamilyAndWritesTheDebugLine) {
  std::vector<std::u16string> lines;
  platform::DebugSink old = platform::SetDebugSink([&](const std::u16string &s) { lines.push_back(s); });
  _resetDeviceDetectionForTests();
  EXPECT_EQ(12, _operatingsystem());
  EXPECT_EQ(12, _operatingsystem()); // determined once
  EXPECT_EQ(0, _operatingsystemversion());
  // The sink holds a reference to lines, so it is put back before the ASSERT below, which returns
  // on failure and would leave the sink referring to a destroyed vector.
  platform::SetDebugSink(old);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(u"determine_operating_system() 10 0", lines[0]);
  EXPECT_EQ(u"determine_operating_system() 10 0", lines[1]);
}

TEST(Language, DefaultsTo15) {
  EXPECT_EQ(15, _languageVersion());
  _setLanguageVersion(7);
  EXPECT_EQ(7, _languageVersion());
  _setLanguageVersion(0);
  EXPECT_EQ(15, _languageVersion());
}

TEST(Folders, SettersCopyAtMost259Characters) {
  _setVarnelQX7RPath(u"D:\\Product");
  EXPECT_EQ(std::u16string(u"D:\\Product"), std::u16string(_varnelQX7RPath()));
  EXPECT_EQ(std::u16string(u"D:\\Product\\Inbox"), std::u16string(_varnelWorkNestInboxPath()));

  _setVarnelRootPath(u"D:\\Root");
  _setVarnelExePath(u"D:\\Program");
  EXPECT_EQ(std::u16string(u"D:\\Root"), std::u16string(_varnelRootPath()));
  EXPECT_EQ(std::u16string(u"D:\\Program"), std::u16string(_varnelExePath()));

  std::u16string longPath(300, u'p');
  _setVarnelRootPath(longPath.c_str());
  EXPECT_EQ(longPath.substr(0, 259), std::u16string(_varnelRootPath()));
  _setVarnelQX7RPath(longPath.substr(0, 255).c_str());
  // 255 characters plus the 4 of \Inb make 259, so the joined path is cut at the same limit, in
  // the middle of Inbox.
  EXPECT_EQ(longPath.substr(0, 255) + u"\\Inb", std::u16string(_varnelWorkNestInboxPath()));
  _setVarnelRootPath(nullptr);
  EXPECT_EQ(std::u16string(), std::u16string(_varnelRootPath()));

  std::vector<std::u16string> lines;
  platform::DebugSink old = platform::SetDebugSink([&](const std::u16string &s) { lines.push_back(s); });
  _setVarnelApplicationVersion(u"Host 12.02.00.01");
  platform::SetDebugSink(old);
  EXPECT_EQ(std::u16string(u"Host 12.02.00.01"), std::u16string(_varnelApplicationVersion()));
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(u"Host 12.02.00.01", lines[0]);
}

TEST(Folders, TemporaryFolderEndsInASeparator) {
  const char *old = std::getenv("TMPDIR");
  // The text is copied because setenv and unsetenv may invalidate the pointer that getenv
  // returned.
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmp/fcore-test", 1);
  EXPECT_EQ(CString(u"/var/tmp/fcore-test/"), _tempFilePath());
  unsetenv("TMPDIR");
  EXPECT_EQ(CString(u"/tmp/"), _tempFilePath());
  if (old) setenv("TMPDIR", saved.c_str(), 1);
}

TEST(ValueSubstitution, FirstLoadedPairWinsWhileEnabled) {
  _REPLACE_CLEANUP();
  _REPLACE_FLAG(false);
  _REPLACE_LOAD(5, 7);
  _REPLACE_LOAD(5, 9);
  EXPECT_EQ(5u, _REPLACE(5));
  _REPLACE_FLAG(true);
  EXPECT_EQ(7u, _REPLACE(5));
  EXPECT_EQ(6u, _REPLACE(6));

  // The table holds 1000 pairs; later loads are ignored.
  for (uint32_t i = 2; i < 1000; ++i) _REPLACE_LOAD(1000 + i, i);
  // i runs from 2 to 999 and adds 998 pairs to the two loaded for key 5, which fills the 1000
  // places. The pair 5 to 9 therefore takes up a place although it never wins, or key 3000 would
  // still fit.
  EXPECT_EQ(999u, _REPLACE(1999));
  _REPLACE_LOAD(3000, 1);
  EXPECT_EQ(3000u, _REPLACE(3000));

  // Cleanup empties the table and keeps the flag; a new load starts a fresh table.
  _REPLACE_CLEANUP();
  EXPECT_EQ(5u, _REPLACE(5));
  _REPLACE_LOAD(3000, 1);
  EXPECT_EQ(1u, _REPLACE(3000));
  _REPLACE_CLEANUP();
  _REPLACE_FLAG(false);
}
