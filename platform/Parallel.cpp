#include "platform/Parallel.h"

#include <condition_variable>

namespace platform::detail {

namespace {

struct Pool {
  std::mutex taken; // held by the caller whose job the threads run
  std::mutex lock;  // guards what follows
  std::condition_variable wake, finished;
  std::vector<std::thread> threads;
  uint64_t generation = 0; // one more for each job
  size_t helpers = 0;      // the threads of the current job: those numbered below it
  size_t running = 0;      // of those, the ones not returned from it yet
  void (*job)(void *) = nullptr;
  void *context = nullptr;

  // Thread `index`, made while job `seen` was the last one.
  void Loop(size_t index, uint64_t seen) {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      wake.wait(hold, [&] { return generation != seen; });
      seen = generation;
      if (index >= helpers) continue;
      void (*const run)(void *) = job;
      void *const with = context;
      hold.unlock();
      run(with);
      hold.lock();
      if (--running == 0) finished.notify_one();
    }
  }
};

// Never destroyed: its threads sleep until the process ends.
Pool &ThePool() {
  static Pool *pool = new Pool;
  return *pool;
}

// The pool's threads, and the caller whose job they run, are told apart from others, so that a
// job that itself splits work does not wait for the threads it runs on (nor try the lock its
// caller holds).
thread_local bool t_inPool = false;
thread_local bool t_holdsPool = false;

} // namespace

PoolRun::PoolRun(size_t helpers, void (*job)(void *), void *context) {
  if (helpers == 0 || t_inPool || t_holdsPool) return;
  Pool &pool = ThePool();
  if (!pool.taken.try_lock()) return;
  t_holdsPool = true;
  std::unique_lock<std::mutex> hold(pool.lock);
  try {
    while (pool.threads.size() < helpers) {
      const size_t index = pool.threads.size();
      pool.threads.emplace_back([&pool, index, seen = pool.generation] {
        t_inPool = true;
        pool.Loop(index, seen);
      });
      pool.threads.back().detach();
    }
  } catch (...) {
    // No more threads: those made take the work.
  }
  m_started = std::min(helpers, pool.threads.size());
  if (m_started == 0) {
    hold.unlock();
    t_holdsPool = false;
    pool.taken.unlock();
    return;
  }
  pool.job = job;
  pool.context = context;
  pool.helpers = m_started;
  pool.running = m_started;
  ++pool.generation;
  hold.unlock();
  pool.wake.notify_all();
}

PoolRun::~PoolRun() {
  if (m_started == 0) return;
  Pool &pool = ThePool();
  {
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.finished.wait(hold, [&] { return pool.running == 0; });
    pool.helpers = 0;
    pool.job = nullptr;
    pool.context = nullptr;
  }
  t_holdsPool = false;
  pool.taken.unlock();
}

} // namespace platform::detail
