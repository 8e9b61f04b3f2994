// The work splitter: every item once on the kept threads, call after call; a split from inside
// a split, and two splits from two threads at once; an exception thrown again, the threads
// still at work afterwards; the thread cap.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Parallel.h"

namespace {

// Counts the visits of each of `count` items by a split into chunks of `chunk`.
std::vector<int> Visits(size_t count, size_t chunk) {
  std::vector<std::atomic<int>> seen(count);
  platform::ParallelChunks(count, chunk, [&](size_t begin, size_t end) {
    ASSERT_LE(end - begin, chunk);
    ASSERT_EQ(begin % chunk, 0u);
    for (size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
  });
  std::vector<int> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = seen[i].load();
  return out;
}

TEST(ParallelChunks, EveryItemOnceCallAfterCall) {
  for (int call = 0; call < 50; ++call)
    for (const auto &[count, chunk] : {std::pair<size_t, size_t>{1000, 7}, {5, 100}, {4096, 64}, {1, 1}}) {
      const std::vector<int> seen = Visits(count, chunk);
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << count << " " << chunk << " " << i;
    }
}

TEST(ParallelChunks, SplitsInsideSplitsAndSplitsSideBySide) {
  std::atomic<uint64_t> inner{0};
  platform::ParallelChunks(64, 1, [&](size_t, size_t) {
    platform::ParallelChunks(100, 10, [&](size_t begin, size_t end) { inner += end - begin; });
  });
  EXPECT_EQ(inner.load(), 6400u);

  std::vector<uint64_t> sums(4, 0);
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&sums, c] {
      for (int round = 0; round < 20; ++round) {
        std::atomic<uint64_t> sum{0};
        platform::ParallelChunks(10000, 128, [&](size_t begin, size_t end) {
          for (size_t i = begin; i < end; ++i) sum += i;
        });
        sums[c] += sum;
      }
    });
  for (std::thread &t : callers) t.join();
  for (uint64_t s : sums) EXPECT_EQ(s, 20u * (10000u * 9999u / 2));
}

TEST(ParallelChunks, AnExceptionIsThrownAgainAndTheThreadsWorkOn) {
  EXPECT_THROW(platform::ParallelChunks(1000, 10,
                                        [](size_t begin, size_t) {
                                          if (begin == 500) throw std::runtime_error("chunk 50");
                                        }),
               std::runtime_error);
  const std::vector<int> seen = Visits(1000, 10);
  for (int s : seen) ASSERT_EQ(s, 1);
}

TEST(ParallelChunks, TheCapLimitsTheThreads) {
  platform::SetWorkerThreadLimit(1);
  EXPECT_EQ(platform::WorkerThreads(), 1u);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  platform::ParallelChunks(100, 1, [&](size_t, size_t) {
    if (std::this_thread::get_id() != caller) elsewhere = true;
  });
  EXPECT_FALSE(elsewhere);
  // The processors the test may run on (fewer than the machine's under taskset), at most 8, and
  // at most the cap.
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const unsigned processors = std::clamp(static_cast<unsigned>(CPU_COUNT(&set)), 1u, 8u);
  platform::SetWorkerThreadLimit(2);
  EXPECT_EQ(platform::WorkerThreads(), std::min(processors, 2u));
  platform::SetWorkerThreadLimit(0);
  EXPECT_EQ(platform::WorkerThreads(), processors);
}

// Progress goes to the caller's thread only (after the chunks it ran itself).
TEST(ParallelChunks, ProgressOnTheCallersThread) {
  const std::thread::id caller = std::this_thread::get_id();
  size_t last = 0, total = 0;
  bool otherThread = false;
  platform::ParallelChunks(
      1000, 10, [](size_t, size_t) {},
      [&](size_t done, size_t all) {
        otherThread = otherThread || std::this_thread::get_id() != caller;
        EXPECT_GE(done, last);
        last = done;
        total = all;
      });
  EXPECT_FALSE(otherThread);
  EXPECT_TRUE(total == 0 || total == 100u);
  EXPECT_LE(last, 100u);
}

} // namespace
