// The walks of a count: K chains, each a set of copies at the count's
// ladder of weights exchanging graphs with their neighbours, walked
// together a round at a time on one pool of threads. Each copy starts from
// the largest chain graph of a random DAG of its own stream, at a density
// that falls with its weight (chain k at weight W: spread_density(k) *
// 2W / (1 + W), the share of pairs joined when each pair's odds are W), so
// that the copies near weight 1 start near their typical graphs and the
// chains start apart.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "measures/counting/count_estimate.h"
#include "measures/counting/edge_histogram.h"
#include "sampler/packed_engine.h"
#include "sampler/tempering/copy_pool.h"
#include "sampler/tempering/replica_set.h"

struct count_walks {
  std::vector<replica_set<packed_engine>> chains;
  std::int64_t swap_every = 0;  // iterations of every copy in a round
  // How many times swap_every each copy walks in a round: 1 / sqrt(W_c),
  // rounded, from 1 to max_multiple, during the warm-up; then see
  // share_rounds.
  std::vector<std::int64_t> multiples;
  std::unique_ptr<copy_pool> pool;  // none with one thread
  std::int64_t rounds = 0;          // walked so far
  // The round from which the copies turn two lines into a complex: 0 but
  // for a count gone on from a checkpoint that did not record its moves.
  std::int64_t turns_from = 0;
};

// Iterations between exchanges: 1000, as for replica runs; fewer would
// spend the time of small graphs waiting for each other between rounds.
inline constexpr std::int64_t count_swap_every = 1000;

// The copies of chain `chain` at the count's weights from the graphs
// start(c) gives, their rules turning two lines a - b - c into the complex
// a -> b <- c and back (limited_rules::turn_complexes): at the bottom of
// the ladder a complex is otherwise built only from two new arrows at once,
// kept with a chance of about W^2, and the arrows there decorrelated over
// hundreds of rounds. The same for a new count and a resumed one.
template <class Start>
replica_set<packed_engine> make_count_chain(const std::vector<double>& weights, std::uint32_t seed,
                                            std::uint32_t chain, Start&& start) {
  replica_set<packed_engine> set = make_replica_set<packed_engine>(
      weights, walk_limits{}, seed, chain, std::forward<Start>(start));
  for (limited_rules& r : set.rules) r.turn_complexes(true);
  return set;
}

// The chains and their starts for seed `seed`.
count_walks make_count_walks(int n, const std::vector<double>& weights, std::uint32_t seed,
                             std::uint32_t chains, unsigned threads);

// Gives copy c multiples[c] = sqrt(tau_c / the smallest tau), rounded,
// from 1 to max_multiple, times swap_every iterations a round, tau_c the
// autocorrelation time in iterations of its edges and arrows over the
// warm-up (tau[c] rounds of the warm-up's multiples). The error of the
// count is about the sum over the copies of tau_c / N_c times what each
// copy weighs in it, which the ladder's even spacing makes about equal;
// for a fixed number of iterations in all it is smallest with N_c in
// proportion to sqrt(tau_c). Adding an edge is accepted with a chance of
// about W: on 7 nodes the copies' edges had autocorrelation times (in
// iterations) about 1 / W times that at weight 1 down to 0.07 (15 times
// there), and those copies held two thirds of the variance; so the
// warm-up already gives them 1 / sqrt(W) times as many iterations. In
// 120 s on 3 threads on 7 nodes the measured times took the standard
// error from 0.0130 (every copy alike) to 0.0099, and 1 / sqrt(W) alone
// to 0.0110. On 15 nodes, with every copy alike, the warm-up's slowest
// copy had an autocorrelation time of 136 rounds of 1000 iterations.
inline constexpr std::int64_t max_multiple = 8;
void share_rounds(count_walks& w, const std::vector<double>& tau);

// One round: multiples[c] * swap_every iterations of copy c of every chain,
// then one round of exchanges in each chain. With `samples` (one per chain), each
// copy adds its edges after every iteration to the histogram of its weight:
// a step of the walk costs far more than counting it, and every state of a
// chain at equilibrium is a sample of its target, correlated or not.
void walk_round(count_walks& w, const std::vector<ladder_histograms*>& samples = {});

// The walks' threads for the work between rounds (the estimate's solutions
// leaving out one group each), which would otherwise wait for it.
for_each_index count_threads(count_walks& w);

// The edges and arrows of copy `c` of chain `k` (the copy at weight c now).
std::int64_t copy_edges(const count_walks& w, std::size_t k, std::size_t c);
std::int64_t copy_arrows(const count_walks& w, std::size_t k, std::size_t c);
