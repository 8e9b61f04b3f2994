// The lock of every object of the library that guards itself: re-entrant (the thread that
// holds it may enter again and must leave as often). Copying an object that embeds one
// gives the copy a fresh, unlocked lock; assignment leaves both locks as they are.
#pragma once

#include <mutex>

namespace vrx_util {

class CriticalSectionWrapper {
public:
  CriticalSectionWrapper() = default;
  CriticalSectionWrapper(const CriticalSectionWrapper &) {}
  CriticalSectionWrapper &operator=(const CriticalSectionWrapper &) { return *this; }
  virtual ~CriticalSectionWrapper() = default;

  void Enter() { m_mutex.lock(); }
  int Leave() { m_mutex.unlock(); return 0; }
  bool TryEnter() { return m_mutex.try_lock(); }

  // BasicLockable, so that two objects' locks can be taken together without deadlock
  // (std::scoped_lock) where an operation works on two objects.
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  bool try_lock() { return m_mutex.try_lock(); }

private:
  std::recursive_mutex m_mutex;
};

// Enters the lock on construction and leaves it on destruction.
class AutoCriticalSection {
public:
  explicit AutoCriticalSection(CriticalSectionWrapper &cs) : m_cs(&cs) { m_cs->Enter(); }
  virtual ~AutoCriticalSection() { m_cs->Leave(); }
  AutoCriticalSection(const AutoCriticalSection &) = delete;
  AutoCriticalSection &operator=(const AutoCriticalSection &) = delete;

private:
  CriticalSectionWrapper *m_cs;
};

} // namespace vrx_util
