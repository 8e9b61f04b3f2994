// Support shared by the test programs: a private temporary folder for one test, removed with
// its contents at the end, and whole files read and written directly (beside the library's own
// file layer, so that a test sees the bytes on disk).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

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
    std::string tmpl = platform::NativePath(platform::GetTempPath()) + "mc-test-XXXXXX";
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
  // A file in the folder, likewise.
  std::string File(const std::string &name) const { return m_path + "/" + name; }
  std::u16string WideFile(const std::string &name) const { return platform::Utf8ToUtf16(File(name)); }

  std::set<std::string> Entries() const { return FolderEntries(m_path); }

private:
  std::string m_path;
};

// The whole content of a file; empty when it cannot be read.
inline std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes `data` the whole content of the file.
inline void WriteAll(const std::string &path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}
