// Support for the XML document tests: an outside check of well-formedness (xmllint, when
// installed), with the shared helpers for a decimal comma and for the fuzz seeds.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "CommaLocale.h"
#include "FuzzSeed.h"
#include "TempFolder.h"
#include "platform/CString.h"

// The path of xmllint when it is installed, else empty.
inline std::string U8(const CString &s) { return s.ToUtf8(); }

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
