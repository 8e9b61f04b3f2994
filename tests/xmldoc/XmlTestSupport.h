// Support for the XML document tests: an outside check of well-formedness (xmllint, when
// installed), a process locale with a decimal comma, and the fuzz seeds our writers make.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "TempFolder.h"

// The path of xmllint when it is installed, else empty.
inline std::string XmllintPath() {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/xmllint";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Whether xmllint finds the file well-formed; nothing when xmllint is not installed.
inline std::optional<bool> XmllintAccepts(const std::string &file) {
  const std::string xmllint = XmllintPath();
  if (xmllint.empty()) return std::nullopt;
  const std::string command = "'" + xmllint + "' --noout --nonet '" + file + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Puts the process into a locale whose numbers have a decimal comma for its lifetime: an
// installed one, or else de_DE compiled into a private folder with localedef. Ok() is false
// when neither can be had.
class CommaLocale {
public:
  CommaLocale() {
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
      if (TrySet(name)) return;
    if (!m_folder.Ok()) return;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + m_folder.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    const char *old = std::getenv("LOCPATH");
    if (old) m_oldLocPath = old;
    m_setLocPath = true;
    setenv("LOCPATH", m_folder.Native().c_str(), 1);
    TrySet("de_DE.UTF-8");
  }
  ~CommaLocale() {
    std::setlocale(LC_ALL, "C");
    if (m_setLocPath) {
      if (m_oldLocPath) setenv("LOCPATH", m_oldLocPath->c_str(), 1);
      else unsetenv("LOCPATH");
    }
  }
  CommaLocale(const CommaLocale &) = delete;
  CommaLocale &operator=(const CommaLocale &) = delete;

  bool Ok() const { return m_ok; }

private:
  bool TrySet(const char *name) {
    if (!std::setlocale(LC_ALL, name)) return false;
    m_ok = std::string(std::localeconv()->decimal_point) == ",";
    if (!m_ok) std::setlocale(LC_ALL, "C");
    return m_ok;
  }

  TempFolder m_folder;
  bool m_ok = false;
  bool m_setLocPath = false;
  std::optional<std::string> m_oldLocPath;
};

// The fuzz seed fuzz/seeds/<target>/<name> must hold `bytes`, what our writers make now. With
// MC_UPDATE_FUZZ_SEEDS=1 in the environment the seed is written instead (and the check passes).
inline void CheckFuzzSeed(const std::string &target, const std::string &name, const std::string &bytes) {
  const char *data = std::getenv("MC_TEST_DATA");
  if (!data) return;
  const std::string folder = std::string(data) + "/../fuzz/seeds/" + target;
  const std::string path = folder + "/" + name;
  const char *update = std::getenv("MC_UPDATE_FUZZ_SEEDS");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(folder);
    WriteAll(path, bytes);
    return;
  }
  EXPECT_EQ(bytes, ReadAll(path)) << "fuzz seed " << path
                                  << " differs from the writers' output; run the test with MC_UPDATE_FUZZ_SEEDS=1";
}
