#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/Debug.h"
#include "platform/Registry.h"
#include "tests/TempFolder.h"

using namespace platform;

namespace {

// Every test gets a store of its own in a private folder, read from and written to files.
class RegistryStore : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.Ok());
    if (const char *old = getenv("MC_REGISTRY_DIR")) m_previous = old;
    m_dir = m_folder.File("registry");
    setenv("MC_REGISTRY_DIR", m_dir.c_str(), 1);
    RegistrySetInMemory(false);
    m_previousSink = SetDebugSink([this](const std::u16string &line) { m_debug.push_back(line); });
  }
  void TearDown() override {
    SetDebugSink(m_previousSink);
    if (m_previous) setenv("MC_REGISTRY_DIR", m_previous->c_str(), 1);
    else unsetenv("MC_REGISTRY_DIR");
    RegistryReload();
  }
  std::string MachineFile() const { return m_dir + "/local_machine.reg"; }

  TempFolder m_folder;
  std::string m_dir;
  std::optional<std::string> m_previous;
  DebugSink m_previousSink;
  std::vector<std::u16string> m_debug;
};

// A "last used" record: a UTF-16 path and its terminator, zero-filled to 522 bytes.
std::vector<BYTE> LastUsedRecord() {
  std::vector<BYTE> bytes(522, 0);
  const std::u16string path = u"C:\\data\\site\\Stra\u00DFe \U0001F600.tix";
  std::memcpy(bytes.data(), path.data(), path.size() * 2);
  for (size_t i = 400; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7); // every byte value kind
  return bytes;
}

TEST_F(RegistryStore, BinaryAndDoubleValuesSurviveAReopenByteForByte) {
  const std::vector<BYTE> record = LastUsedRecord();
  const double offset = -1.0 / 3.0;
  {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Machine Control\\Surfaces", 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Last used", 0, REG_BINARY, record.data(), 522));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"Last surface offset", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&offset), 8));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  }
  // Only the store's file is in the folder: no temporary file is left behind.
  EXPECT_EQ((std::set<std::string>{"local_machine.reg"}), FolderEntries(m_dir));

  RegistryReload();
  EXPECT_EQ(ERROR_SUCCESS, RegistryLoadStatus(HKEY_LOCAL_MACHINE));
  HKEY key = nullptr;
  // Key and value names match without regard to case; "/" separates like "\".
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\MACHINE CONTROL/surfaces", 0, KEY_READ, &key));
  DWORD type = 0, size = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"LAST USED", nullptr, &type, nullptr, &size));
  EXPECT_EQ(REG_BINARY, type);
  EXPECT_EQ(522u, size);
  std::vector<BYTE> back(522, 0xCC);
  size = 100;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, u"last used", nullptr, &type, back.data(), &size));
  EXPECT_EQ(522u, size);
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"last used", nullptr, &type, back.data(), &size));
  EXPECT_EQ(record, back);
  double d = 0;
  size = sizeof d;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"last SURFACE offset", nullptr, &type, reinterpret_cast<BYTE *>(&d), &size));
  EXPECT_EQ(8u, size);
  EXPECT_EQ(0, std::memcmp(&d, &offset, 8));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"missing", nullptr, &type, nullptr, &size));
  RegCloseKey(key);

  // Opening again creates nothing new; a key below another is found through an open key.
  HKEY parent = nullptr, child = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Machine control", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &parent, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(parent, u"Surfaces", 0, KEY_READ, &child));
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(child, u"Last used", nullptr, nullptr, nullptr, &size));
  // A key with a sub-key cannot be deleted; values and leaf keys can.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"software\\machine control"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(child, u"LAST USED"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(child, u"last used"));
  RegCloseKey(child);
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(parent, u"surfaces"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(parent, u"Surfaces", 0, KEY_READ, &child));
  RegCloseKey(parent);

  // The deletions were persisted as well.
  RegistryReload();
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Machine Control\\Surfaces", 0, KEY_READ, &key));
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Machine Control", 0, KEY_READ, &key));
  RegCloseKey(key);
  EXPECT_TRUE(m_debug.empty());
}

TEST_F(RegistryStore, ADamagedFileGivesAnEmptyStoreAndAnError) {
  const std::string good = [&] {
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    DWORD v = 42;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4));
    RegCloseKey(key);
    return ReadAll(MachineFile());
  }();
  ASSERT_FALSE(good.empty());
  const size_t firstLine = good.find('\n') + 1;
  const std::string damaged[] = {
      "",                                            // empty file
      "not a store\n",                               // wrong header
      good.substr(0, firstLine) + "V 6e 4 2a000000\n", // a value before any key
      good.substr(0, firstLine) + "K 4\n",           // odd hex digits
      good.substr(0, firstLine) + "K zz\n",          // not hex
      good.substr(0, firstLine) + "K 41\nV 6e 4\n",  // a value line without data
      good.substr(0, firstLine) + "K 41\nV 6e 99999999999 00\n", // type out of range
      good.substr(0, firstLine) + "X 41\n",          // unknown record
      good.substr(0, good.size() - 3),               // cut inside the last line
      good.substr(0, good.rfind('\n', good.size() - 2) + 1), // cut at a line's end
      good + "K 41\n",                               // data after the end
      std::string("\0\xFF\x01garbage", 11),          // binary junk
  };
  for (size_t i = 0; i < std::size(damaged); ++i) {
    SCOPED_TRACE(i);
    WriteAll(MachineFile(), damaged[i]);
    RegistryReload();
    m_debug.clear();
    EXPECT_EQ(ERROR_BADDB, RegistryLoadStatus(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(ERROR_SUCCESS, RegistryLoadStatus(HKEY_CURRENT_USER));
    EXPECT_FALSE(m_debug.empty());
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, KEY_READ, &key));
    EXPECT_EQ(nullptr, key);
  }

  // A store path that cannot be read as a file counts as damaged too.
  std::filesystem::remove(MachineFile());
  std::filesystem::create_directory(MachineFile());
  RegistryReload();
  EXPECT_EQ(ERROR_BADDB, RegistryLoadStatus(HKEY_LOCAL_MACHINE));
  std::filesystem::remove(MachineFile());

  // Writing to the store after that keeps the damaged file beside the new one instead of
  // overwriting what may still be recovered from it.
  WriteAll(MachineFile(), damaged[1]);
  RegistryReload();
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  DWORD v = 7;
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4));
  RegCloseKey(key);
  EXPECT_EQ(damaged[1], ReadAll(MachineFile() + ".damaged"));
  RegistryReload();
  EXPECT_EQ(ERROR_SUCCESS, RegistryLoadStatus(HKEY_LOCAL_MACHINE));
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"c", 0, KEY_READ, &key));
  RegCloseKey(key);
  EXPECT_EQ(damaged[1], ReadAll(MachineFile() + ".damaged"));
}

// A save that fails (the store's folder cannot be made) reports error 1013 and leaves memory as
// it was: the next successful save writes none of what was refused.
TEST_F(RegistryStore, AFailedSaveLeavesMemoryAsItWas) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const DWORD one = 1, two = 2;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4));
  const std::string saved = ReadAll(MachineFile());

  // A regular file where the folder would have to be.
  const std::string blocker = m_folder.File("blocker");
  WriteAll(blocker, "x");
  setenv("MC_REGISTRY_DIR", (blocker + "/registry").c_str(), 1);
  EXPECT_EQ(ERROR_CANTWRITE, RegSetValueExW(key, u"n", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&two), 4));
  EXPECT_EQ(ERROR_CANTWRITE, RegSetValueExW(key, u"m", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&two), 4));
  EXPECT_EQ(ERROR_CANTWRITE, RegDeleteValueW(key, u"n"));
  HKEY sub = nullptr;
  EXPECT_EQ(ERROR_CANTWRITE, RegCreateKeyExW(key, u"B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
  EXPECT_EQ(ERROR_CANTWRITE, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A"));
  EXPECT_EQ(saved, ReadAll(MachineFile()));
  // Memory still holds what the file holds.
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"n", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size));
  EXPECT_EQ(1u, value);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"m", nullptr, &type, nullptr, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, KEY_READ, &sub));

  // The next save that succeeds writes only what it was given.
  setenv("MC_REGISTRY_DIR", m_dir.c_str(), 1);
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"other", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&two), 4));
  RegCloseKey(key);
  RegistryReload();
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, &key));
  size = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"n", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size));
  EXPECT_EQ(1u, value);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"m", nullptr, &type, nullptr, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\B", 0, KEY_READ, &sub));
  RegCloseKey(key);
}

TEST_F(RegistryStore, MemoryModeWritesNothing) {
  RegistrySetInMemory(true);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"X\\Y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const BYTE text[] = {'h', 0, 'i', 0, 0, 0};
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_SZ, text, sizeof text));
  BYTE back[6] = {};
  DWORD type = 0, size = sizeof back;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"", nullptr, &type, back, &size)); // the default value
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(0, std::memcmp(text, back, sizeof text));
  RegCloseKey(key);
  RegistrySetInMemory(false);
  EXPECT_FALSE(std::filesystem::exists(m_dir));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"X\\Y", 0, KEY_READ, &key));
  // Bad handles and parameters are refused.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExW(nullptr, u"a", nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(HKEY_CURRENT_USER, u"X", 0, KEY_READ, nullptr));
}

} // namespace
