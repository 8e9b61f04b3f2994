// A wall clock that stands still until a test moves it, installed for the life of the object,
// so that times the library derives from "now" are the same on every run and every machine.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Time.h"

class FixedClock {
public:
  // Starts at `unixMilliseconds` after 1970-01-01 UTC (2026-01-01 00:00:00 by default).
  explicit FixedClock(uint64_t unixMilliseconds = 1767225600000ull) {
    Set(unixMilliseconds);
    m_previous = platform::SetWallClock(&Read);
  }
  ~FixedClock() { platform::SetWallClock(m_previous); }
  FixedClock(const FixedClock &) = delete;
  FixedClock &operator=(const FixedClock &) = delete;

  static void Set(uint64_t unixMilliseconds) { Value() = unixMilliseconds; }
  static void Advance(uint64_t milliseconds) { Value() += milliseconds; }
  static uint64_t Milliseconds() { return Value(); }

private:
  static std::atomic<uint64_t> &Value() {
    static std::atomic<uint64_t> ms{0};
    return ms;
  }
  static uint64_t Read() { return platform::kFileTimeUnixEpoch + Value() * 10000; }

  platform::WallClockFunction m_previous;
};
