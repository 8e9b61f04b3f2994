#include "platform/Window.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

struct WindowTable {
  std::mutex mutex;
  std::unordered_map<HWND, CWnd *> windows;
  uintptr_t next = 0x10010; // handles are never reused while the process runs
};

WindowTable &Table() {
  static WindowTable *t = new WindowTable; // never destroyed: windows may outlive static destructors
  return *t;
}

} // namespace

CWnd::CWnd() {
  WindowTable &t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  m_hWnd = reinterpret_cast<HWND>(t.next);
  t.next += 4;
  t.windows.emplace(m_hWnd, this);
}

CWnd::~CWnd() {
  WindowTable &t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.windows.erase(m_hWnd);
}

CWnd *CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  WindowTable &t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.windows.find(hWnd);
  return it != t.windows.end() ? it->second : nullptr;
}
