// A process locale with a decimal comma for the tests of number texts.
#pragma once

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "TempFolder.h"

// Puts the process into a locale whose numbers have a decimal comma for its lifetime: an
// installed one, or else de_DE compiled with localedef into a private folder (once per test
// program). Ok() is false when neither can be had.
class CommaLocale {
public:
  CommaLocale() {
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
      if (TrySet(name)) return;
    const TempFolder *compiled = Compiled();
    if (!compiled) return;
    const char *old = std::getenv("LOCPATH");
    if (old) m_oldLocPath = old;
    m_setLocPath = true;
    setenv("LOCPATH", compiled->Native().c_str(), 1);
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
  // The folder with the compiled locale, or null when localedef failed.
  static const TempFolder *Compiled() {
    static TempFolder folder;
    static const bool ok = folder.Ok() && std::system(("localedef -i de_DE -f UTF-8 '" + folder.File("de_DE.UTF-8") +
                                                       "' >/dev/null 2>&1").c_str()) == 0;
    return ok ? &folder : nullptr;
  }

  bool TrySet(const char *name) {
    if (!std::setlocale(LC_ALL, name)) return false;
    m_ok = std::string(std::localeconv()->decimal_point) == ",";
    if (!m_ok) std::setlocale(LC_ALL, "C");
    return m_ok;
  }

  bool m_ok = false;
  bool m_setLocPath = false;
  std::optional<std::string> m_oldLocPath;
};
