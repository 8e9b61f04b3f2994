// Work split over the machine's processors: a range of items cut into chunks of a fixed size,
// each chunk run whole by one thread. The chunks, not the threads, decide what is computed
// together, so that a body which starts every chunk afresh gives the same results however
// many processors there are.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace detail {
inline std::atomic<unsigned> &WorkerThreadLimit() {
  static std::atomic<unsigned> limit{0};
  return limit;
}

// The processors this process may run on (a host or a shell may have narrowed them), at most 8:
// asked once, on the first call (the system answers from its files). More threads than that
// would only take turns.
inline unsigned Processors() {
  static const unsigned processors = [] {
    unsigned n = std::thread::hardware_concurrency();
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    return std::clamp(n, 1u, 8u);
  }();
  return processors;
}

// The threads ParallelChunks borrows: made when first needed and kept, asleep between calls
// (making and joining eight threads costs about a millisecond, more than many of the passes
// that use them). One call has them at a time: a PoolRun made while another is running, or from
// inside one, starts none, and its caller makes threads of its own.
class PoolRun {
public:
  // Starts job(context) on up to `helpers` threads of the pool.
  PoolRun(size_t helpers, void (*job)(void *), void *context);
  // Waits until every thread started has returned from the job.
  ~PoolRun();
  PoolRun(const PoolRun &) = delete;
  PoolRun &operator=(const PoolRun &) = delete;
  // The threads started (0: the pool was taken).
  size_t Started() const { return m_started; }

private:
  size_t m_started = 0;
};
} // namespace detail

// Caps the threads ParallelChunks uses, for a host that keeps processors for other work (1: the
// calling thread alone); 0 lifts the cap.
inline void SetWorkerThreadLimit(unsigned threads) { detail::WorkerThreadLimit() = threads; }

// The threads ParallelChunks uses at most: the processors it may run on, at most 8, and at most
// the cap.
inline unsigned WorkerThreads() {
  const unsigned n = detail::Processors(), limit = detail::WorkerThreadLimit();
  return limit ? std::min(n, limit) : n;
}

// Runs body(begin, end) for every chunk [begin, end) of [0, count), `chunk` items each (the
// last may be shorter), on up to WorkerThreads() threads, the calling thread one of them.
// After each chunk the calling thread runs, it calls between(done, total) with the chunks
// finished so far (for progress reports, which belong to the caller's thread). The first
// exception a body throws is thrown again here once every thread has stopped; the chunks not
// yet started are then skipped. The bodies must not touch what another chunk writes.
template <class Body, class Between>
void ParallelChunks(size_t count, size_t chunk, Body &&body, Between &&between) {
  if (count == 0) return;
  if (chunk == 0) chunk = 1;
  const size_t chunks = (count + chunk - 1) / chunk;
  std::atomic<size_t> next{0}, done{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex errorLock;
  const auto work = [&](bool caller) {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const size_t c = next.fetch_add(1, std::memory_order_relaxed);
      if (c >= chunks) return;
      try {
        body(c * chunk, std::min(count, (c + 1) * chunk));
      } catch (...) {
        std::lock_guard<std::mutex> hold(errorLock);
        if (!error) error = std::current_exception();
        failed = true;
        return;
      }
      const size_t finished = done.fetch_add(1, std::memory_order_relaxed) + 1;
      if (caller) between(finished, chunks);
    }
  };
  const size_t helpers = std::min<size_t>(WorkerThreads(), chunks) - 1;
  if (helpers == 0) {
    work(true);
  } else if (detail::PoolRun run(helpers, [](void *w) { (*static_cast<decltype(work) *>(w))(false); },
                                 const_cast<void *>(static_cast<const void *>(&work)));
             run.Started()) {
    work(true);
  } else {
    std::vector<std::thread> threads;
    try {
      threads.reserve(helpers);
      for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work, false);
    } catch (...) {
      // No more threads: the ones started and the caller share the work.
    }
    work(true);
    for (std::thread &t : threads) t.join();
  }
  if (error) std::rethrow_exception(error);
}

template <class Body> void ParallelChunks(size_t count, size_t chunk, Body &&body) {
  ParallelChunks(count, chunk, std::forward<Body>(body), [](size_t, size_t) {});
}

} // namespace platform
