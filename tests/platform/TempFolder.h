// A private temporary folder for one test, removed with its contents at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/File.h"
#include "platform/TextCodec.h"

// Names of the entries in a folder (without "." and "..").
inline std::set<std::string> FolderEntries(const std::string &dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

class TempFolder {
public:
  TempFolder() {
    std::string tmpl = platform::NativePath(platform::GetTempPath()) + "mc-platform-test-XXXXXX";
    if (mkdtemp(tmpl.data())) m_path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  bool Ok() const { return !m_path.empty(); }
  // The folder as a native (UTF-8, "/") path and as the library's UTF-16 text.
  const std::string &Native() const { return m_path; }
  std::u16string Wide() const { return platform::Utf8ToUtf16(m_path); }
  std::string File(const std::string &name) const { return m_path + "/" + name; }

  std::set<std::string> Entries() const { return FolderEntries(m_path); }

private:
  std::string m_path;
};
