// The chains of an independent run's samples taking turns on fewer threads
// than there are chains (for_chains_in_turns): every chain walks all it has,
// never on two threads at once, the one with the most left goes next, and a
// turn that halts takes its chain out. Under ThreadSanitizer (the label
// threads) a race in handing the chains out shows as its report.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "run/independent/independent_walks.h"

namespace {

// On one thread the order is the rule itself: the chain with the most left,
// the first of them on a tie. Equal chains go round by round instead of one
// after the other, and one that begins behind is walked until it catches up.
TEST(ChainTurns, TheChainWithTheMostLeftGoesNext) {
  struct turns_case {
    std::vector<std::int64_t> left;
    std::vector<std::size_t> order;
  };
  const std::vector<turns_case> cases = {
      {{2, 2, 2}, {0, 1, 2, 0, 1, 2}},
      {{1, 3, 1}, {1, 1, 0, 1, 2}},
      {{0, 2}, {1, 1}},
  };
  for (const turns_case& c : cases) {
    std::vector<std::int64_t> left = c.left;
    std::vector<std::size_t> order;
    const halt h = for_chains_in_turns(
        left.size(), 1, [&](std::size_t k) { return left[k]; },
        [&](std::size_t k) {
          order.push_back(k);
          --left[k];
          return halt::none;
        });
    EXPECT_EQ(h, halt::none);
    EXPECT_EQ(order, c.order) << "chains " << c.left.size();
  }
}

// More chains than threads: each walks exactly what it has, on one thread
// at a time.
TEST(ChainTurns, EveryChainWalksAllItHasOnOneThreadAtATime) {
  constexpr std::size_t chains = 7;
  std::vector<std::int64_t> left(chains);
  for (std::size_t k = 0; k < chains; ++k) left[k] = 20 + static_cast<std::int64_t>(k);
  std::vector<std::atomic<int>> on(chains);
  std::atomic<bool> shared{false};
  std::vector<std::int64_t> walked(chains, 0);
  const halt h = for_chains_in_turns(
      chains, 3, [&](std::size_t k) { return left[k]; },
      [&](std::size_t k) {
        if (on[k].fetch_add(1) != 0) shared = true;
        ++walked[k];
        --left[k];
        on[k].fetch_sub(1);
        return halt::none;
      });
  EXPECT_EQ(h, halt::none);
  EXPECT_FALSE(shared);
  for (std::size_t k = 0; k < chains; ++k) {
    EXPECT_EQ(walked[k], 20 + static_cast<std::int64_t>(k)) << "chain " << k;
  }
}

// A turn that halts (a checkpoint due, a stop) takes its chain out of the
// turns; the others walk until their own turn halts or they are done, and
// the weightiest halt is returned.
TEST(ChainTurns, AHaltedChainWalksNoMore) {
  constexpr std::size_t chains = 5;
  std::vector<std::int64_t> left(chains, 4);
  std::mutex m;
  std::vector<int> turns(chains, 0);
  const halt h = for_chains_in_turns(
      chains, 2,
      [&](std::size_t k) {
        const std::lock_guard<std::mutex> lock(m);
        return left[k];
      },
      [&](std::size_t k) {
        const std::lock_guard<std::mutex> lock(m);
        ++turns[k];
        if (k == 1 && turns[k] == 2) return halt::pause;
        if (k == 3 && turns[k] == 3) return halt::time;
        --left[k];
        return halt::none;
      });
  EXPECT_EQ(h, halt::time);
  EXPECT_EQ(turns, (std::vector<int>{4, 2, 4, 3, 4}));
  EXPECT_EQ(left, (std::vector<std::int64_t>{0, 3, 0, 2, 0}));
}

}  // namespace
