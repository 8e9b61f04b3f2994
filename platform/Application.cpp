#include "platform/Application.h"

#include <mutex>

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
    end = line.Find(u'"', 1);
    end = end < 0 ? n : end + 1;
  } else {
    while (end < n && line[end] != u' ' && line[end] != u'\t') ++end;
  }
  return line.Mid(end);
}

} // namespace platform
