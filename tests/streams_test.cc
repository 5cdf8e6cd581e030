// The random streams of a run: every chain, every copy of replica exchange
// and every chain's exchange decisions draw from a stream of their own, so
// that no two walks of one seed repeat each other's draws.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "sampler/chain_streams.h"
#include "sampler/tempering/replica_streams.h"

namespace {

using first_draws = std::array<std::uint32_t, 4>;

first_draws draws_of(std::mt19937 gen) {
  first_draws d{};
  for (auto& v : d) v = static_cast<std::uint32_t>(gen());
  return d;
}

TEST(Streams, PlainCopyAndExchangeStreamsAreDisjoint) {
  const std::array<std::uint32_t, 4> seeds = {0, 1, 2, 4294967295U};
  const std::array<std::uint32_t, 4> chains = {0, 1, 2, 4095};
  const std::array<std::uint32_t, 4> copies = {0, 1, 2, 1023};
  std::map<first_draws, std::string> seen;
  const auto add = [&seen](std::mt19937 gen, const std::string& who) {
    const auto [at, fresh] = seen.emplace(draws_of(gen), who);
    EXPECT_TRUE(fresh) << who << " draws what " << at->second << " draws";
  };
  for (const std::uint32_t s : seeds) {
    for (const std::uint32_t k : chains) {
      const std::string chain = "seed " + std::to_string(s) + " chain " + std::to_string(k);
      add(chain_generator(s, k), chain);
      add(exchange_generator(s, k), chain + " exchanges");
      for (const std::uint32_t c : copies) {
        add(copy_generator(s, k, c), chain + " copy " + std::to_string(c));
      }
    }
  }
  EXPECT_EQ(seen.size(), seeds.size() * chains.size() * (2 + copies.size()));
}

}  // namespace
