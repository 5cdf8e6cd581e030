// The pool of threads that walks the copies of a chain: a test program of
// its own, run under ThreadSanitizer with the other tests that run threads.
#include "sampler/tempering/copy_pool.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(CopyPool, RunsEveryCopyOnceAndPassesOnAnError) {
  copy_pool pool(3);
  std::vector<int> runs(10, 0);
  pool.run(runs.size(), [&](std::size_t c) { ++runs[c]; });
  EXPECT_EQ(runs, std::vector<int>(10, 1));
  EXPECT_THROW(pool.run(5, [](std::size_t c) {
                 if (c == 4) throw std::runtime_error("copy 4");
               }),
               std::runtime_error);
  pool.run(runs.size(), [&](std::size_t c) { ++runs[c]; });
  EXPECT_EQ(runs, std::vector<int>(10, 2));
}

// A long copy holds back none of those after it: while one thread walks
// copy 0, the other takes every other copy in turn (handed out by number
// modulo the threads, the even ones would wait for copy 0).
TEST(CopyPool, HandsEachCopyToTheNextFreeThread) {
  copy_pool pool(2);
  ASSERT_EQ(pool.threads(), 2U);
  constexpr std::size_t count = 9;
  std::atomic<std::size_t> done{0};
  std::size_t seen_by_copy_0 = 0;
  pool.run(count, [&](std::size_t c) {
    if (c == 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (done.load() < count - 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      seen_by_copy_0 = done.load();
    }
    ++done;
  });
  EXPECT_EQ(seen_by_copy_0, count - 1);
  EXPECT_EQ(done.load(), count);
}

}  // namespace
