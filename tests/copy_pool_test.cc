// The pool of threads that walks the copies of a chain: a test program of
// its own, run under ThreadSanitizer with the other tests that run threads.
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "sampler/tempering/copy_pool.h"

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

}  // namespace
