/*
 * Keeps the process-wide application name and command line, and splits that line into arguments.
 * Setters and getters share one lazily created state under a single mutex, and getters hand out
 * copies. The argument functions build on each other: one drops the program name, the other cuts
 * the rest into unquoted pieces. The command line must be set first, or both give empty results.
 */
#include "platform/Application.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

struct ApplicationState {
  std::mutex mutex;
  CString name;
  CString commandLine;
};

ApplicationState &State() {
  static ApplicationState *s = new ApplicationState; // never destroyed: read from static destructors
  return *s;
}

} // namespace

void SetApplicationName(const WCHAR *name) {
  ApplicationState &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.name = name;
}

CString GetApplicationName() {
  ApplicationState &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The copy is made before the lock is released.
  return s.name;
}

void SetApplicationCommandLine(const WCHAR *commandLine) {
  ApplicationState &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.commandLine = commandLine;
}

CString GetApplicationCommandLine() {
  ApplicationState &s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.commandLine;
}

CString GetApplicationArguments() {
  const CString line = GetApplicationCommandLine();
  const int n = line.GetLength();
  int end = 0;
  if (n > 0 && line[0] == u'"') {
    // The search starts after the opening quote. Without a closing one the whole line counts as
    // the program name and no arguments remain.
    end = line.Find(u'"', 1);
    end = end < 0 ? n : end + 1;
  } else {
    while (end < n && line[end] != u' ' && line[end] != u'\t') ++end;
  }
  return line.Mid(end);
}

std::vector<CString> GetApplicationArgumentList() {
  const CString line = GetApplicationArguments();
  const std::u16string_view text = line.view();
  std::vector<CString> arguments;
  std::u16string argument;
  bool inArgument = false, quoted = false;
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (!quoted && (c == u' ' || c == u'\t')) {
      if (inArgument) arguments.push_back(CString(std::exchange(argument, std::u16string())));
      argument.clear();
      inArgument = false;
      ++i;
      continue;
    }
    // Set before quotes are handled, so an empty pair "" still yields an empty argument.
    inArgument = true;
    if (c == u'\\') {
      size_t n = 0;
      while (i + n < text.size() && text[i + n] == u'\\') ++n;
      i += n;
      if (i < text.size() && text[i] == u'"') {
        // Backslashes before a quote count in pairs: three give one backslash and a literal quote,
        // two give one backslash and leave the quote to open or close a section.
        argument.append(n / 2, u'\\');
        if (n % 2 == 1) {
          argument.push_back(u'"');
          ++i;
        }
      } else {
        argument.append(n, u'\\');
      }
    } else if (c == u'"') {
      // Inside quotes a doubled quote is one literal quote and the section stays open.
      if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
        argument.push_back(u'"');
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else {
      argument.push_back(c);
      ++i;
    }
  }
  // Ends the last argument, even inside an unclosed quote.
  if (inArgument) arguments.push_back(CString(std::exchange(argument, std::u16string())));
  return arguments;
}

} // namespace platform
