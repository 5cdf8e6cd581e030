// Replica exchange leaves the regions of graphs that trap the plain walk:
// on 16 nodes, chains started from the empty graph and from the complete
// undirected graph (a dense part of lines, which the plain walk almost
// never breaks up) agree with replica exchange, and disagree without it at
// the same number of iterations, all copies counted.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "diagnostics/convergence.h"
#include "graph/packed_graph.h"
#include "measures/measures.h"
#include "sampler/chain.h"
#include "sampler/chain_streams.h"
#include "sampler/packed_engine.h"
#include "sampler/tempering/ladder.h"
#include "sampler/tempering/replica_set.h"

namespace {

constexpr int nodes = 16;
constexpr int chains_per_start = 8;
// The first half is dropped as burn-in. Lines, the slowest measure, have an
// autocorrelation time of about 5000 iterations here, so the 500 kept
// samples 1000 iterations apart give each chain about 100 effective
// samples, the least ombrel-stats asks for.
constexpr int samples = 1000;
constexpr std::int64_t its = 1000;

bit_graph start_graph(bool dense) {
  bit_graph g = make_bit_graph(nodes);
  if (!dense) return g;
  for (int a = 0; a < nodes; ++a) {
    for (int b = 0; b < nodes; ++b) {
      if (a != b) set_entry(g, a, b, 1);
    }
  }
  return g;
}

// The measures compared: arrows, lines, edges and dag_model.
constexpr std::array<std::size_t, 4> compared = {0, 1, 2, 7};
using series = std::array<std::vector<double>, compared.size()>;

void record(const bit_graph& g, series& s) {
  const auto values = measure_values(measure(g));
  for (std::size_t m = 0; m < compared.size(); ++m) s[m].push_back(values[compared[m]]);
}

series replica_chain(std::uint32_t chain, bool dense) {
  const std::vector<double> ladder =
      geometric_ladder(default_min_weight(nodes), default_copies(nodes, default_min_weight(nodes)));
  auto set = make_replica_set<packed_engine>(ladder, walk_limits{}, 1, chain, [&](std::size_t) {
    return packed_engine(start_graph(dense));
  });
  const auto in_turn = [](std::size_t count, auto&& f) {
    for (std::size_t c = 0; c < count; ++c) f(c);
  };
  series s;
  for (int k = 0; k < samples; ++k) {
    walk_copies(set, its, in_turn);
    exchange_round(set);
    record(set.engines[0]->graph, s);
  }
  return s;
}

series plain_chain(std::uint32_t chain, bool dense, std::int64_t its_per_sample) {
  packed_engine e(start_graph(dense));
  std::mt19937 gen = chain_generator(1, chain);
  std::int64_t accepted = 0;
  series s;
  for (int k = 0; k < samples; ++k) {
    run_chain(e, accepted, its_per_sample, gen);
    record(e.graph, s);
  }
  return s;
}

// Split R-hat of each compared measure over all chains, the first half of
// each dropped.
template <class Run>
std::array<double, compared.size()> rhats(Run&& run, const char* what) {
  std::vector<series> all(2 * chains_per_start);
  {
    std::vector<std::jthread> threads;
    for (std::uint32_t c = 0; c < all.size(); ++c) {
      threads.emplace_back([&, c] { all[c] = run(c, c >= chains_per_start); });
    }
  }
  std::array<double, compared.size()> r{};
  for (std::size_t m = 0; m < compared.size(); ++m) {
    chain_draws draws;
    for (const series& s : all) draws.emplace_back(s[m].begin() + samples / 2, s[m].end());
    r[m] = split_rhat_rank(draws);
    std::cout << what << ": " << measure_names[compared[m]] << " R-hat " << r[m] << '\n';
  }
  return r;
}

TEST(SlowReplicaMixing, ChainsFromTheEmptyAndADenseGraphAgreeOnSixteenNodes) {
  const auto replica = rhats([](std::uint32_t c, bool dense) { return replica_chain(c, dense); },
                             "replica exchange");
  for (std::size_t m = 0; m < compared.size(); ++m) {
    EXPECT_LE(replica[m], 1.01) << measure_names[compared[m]];
  }
  // The plain walk with as many iterations as all the copies together.
  const std::int64_t copies = default_copies(nodes, default_min_weight(nodes));
  const auto plain = rhats(
      [&](std::uint32_t c, bool dense) { return plain_chain(c, dense, its * copies); }, "plain");
  EXPECT_GT(plain[0], 1.01) << "the plain walk was expected to stay trapped";
}

}  // namespace
