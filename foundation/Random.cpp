// The library's own pseudo-random source for temporary file names.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>

#include <unistd.h>

#include "foundation/Conversions.h"

namespace {

// SplitMix64 over one shared counter: every call advances the counter atomically, so two
// threads never draw the same value, and the output mixing spreads neighbouring counters
// over the whole range.
uint64_t InitialState() {
  std::random_device device;
  uint64_t seed = (static_cast<uint64_t>(device()) << 32) ^ device();
  seed ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= static_cast<uint64_t>(getpid()) << 17;
  return seed;
}

std::atomic<uint64_t> &State() {
  static std::atomic<uint64_t> state{InitialState()};
  return state;
}

uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

} // namespace

uint16_t _random_uint16() {
  uint64_t z = State().fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
  return static_cast<uint16_t>((Mix(z) >> 16) % 65535u);
}
