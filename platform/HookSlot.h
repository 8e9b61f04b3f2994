// A process-wide slot for a function that a host or a test puts in place of the default
// behaviour (the debugger output's sink, the message box handler). Setting returns the
// previous function; getting hands out a copy, so the function runs outside the slot's lock.
#pragma once

#include <mutex>
#include <utility>

namespace platform {

template <class Function> class HookSlot {
public:
  Function Set(Function function) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Function previous = std::move(m_function);
    m_function = std::move(function);
    return previous;
  }
  Function Get() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_function;
  }

private:
  std::mutex m_mutex;
  Function m_function;
};

} // namespace platform
