// Re-entrant locks in the manner of the platform's critical sections. A copy of an object
// that holds one gets a fresh, unlocked lock of its own; assignment leaves both locks alone.
#pragma once

#include <mutex>

class CCriticalSection {
public:
  CCriticalSection() = default;
  CCriticalSection(const CCriticalSection &) {}
  CCriticalSection &operator=(const CCriticalSection &) { return *this; }
  virtual ~CCriticalSection() = default;

  bool Lock() { m_mutex.lock(); return true; }
  bool Unlock() { m_mutex.unlock(); return true; }
  bool TryLock() { return m_mutex.try_lock(); }

  // BasicLockable, so that std::scoped_lock can take several in one go without deadlock.
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }
  bool try_lock() { return m_mutex.try_lock(); }

private:
  std::recursive_mutex m_mutex;
};

// Holds a CCriticalSection for the lifetime of the scope.
class CSingleLock {
public:
  explicit CSingleLock(CCriticalSection *cs, bool lockNow = false) : m_cs(cs) {
    if (lockNow) Lock();
  }
  ~CSingleLock() { Unlock(); }
  CSingleLock(const CSingleLock &) = delete;
  CSingleLock &operator=(const CSingleLock &) = delete;
  bool Lock() {
    if (m_cs && !m_locked) { m_cs->Lock(); m_locked = true; }
    return m_locked;
  }
  bool Unlock() {
    if (m_cs && m_locked) { m_cs->Unlock(); m_locked = false; }
    return true;
  }
  bool IsLocked() const { return m_locked; }

private:
  CCriticalSection *m_cs;
  bool m_locked = false;
};
