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

} // namespace platform
