/*
 * Builds the chains of a count and walks them round by round. A round splits into one task per
 * copy per chain, run on the pool or in the calling thread, and ends with the exchanges inside
 * each chain, made serially. The length of a copy's walk in a round is swap_every times its
 * multiple, set first from its weight and later from measured autocorrelation times. The same
 * thread runner is lent out for other work between rounds.
 */
#include "run/count_walks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "measures/measures.h"
#include "sampler/dag_start.h"

count_walks make_count_walks(int n, const std::vector<double>& weights, std::uint32_t seed,
                             std::uint32_t chains, unsigned threads) {
  count_walks w;
  w.swap_every = count_swap_every;
  w.multiples.assign(weights.size(), 1);
  for (std::size_t c = 0; c < weights.size(); ++c) {
    // Weight 0.04 gives 1 / 0.2 = 5; weight 0.01 would give 10 and is cut to max_multiple, 8.
    w.multiples[c] =
        std::clamp<std::int64_t>(std::llround(1.0 / std::sqrt(weights[c])), 1, max_multiple);
  }
  for (std::uint32_t k = 0; k < chains; ++k) {
    const double density = spread_density(k);
    w.chains.push_back(make_count_chain(weights, seed, k, [&](std::size_t c) {
      std::mt19937 gen = dag_start_generator(seed, k, static_cast<std::uint32_t>(c));
      const double wc = weights[c];
      return packed_engine(random_dag_start(n, density * 2.0 * wc / (1.0 + wc), gen));
    }));
  }
  const std::size_t tasks = static_cast<std::size_t>(chains) * weights.size();
  // Threads beyond one per task would stay idle; with one or none, no pool is made.
  const auto t = static_cast<unsigned>(std::min<std::size_t>(threads, tasks));
  if (t > 1) w.pool = std::make_unique<copy_pool>(t);
  return w;
}

void share_rounds(count_walks& w, const std::vector<double>& tau) {
  // The times in iterations: the warm-up's rounds were multiples[c] long.
  std::vector<double> its(tau.size(), NAN);
  double least = INFINITY;
  for (std::size_t c = 0; c < tau.size() && c < w.multiples.size(); ++c) {
    its[c] = tau[c] * static_cast<double>(w.multiples[c]);
    if (std::isfinite(its[c]) && its[c] > 0) least = std::min(least, its[c]);
  }
  for (std::size_t c = 0; c < w.multiples.size() && c < its.size(); ++c) {
    // Times of 2 rounds at multiple 1 and 8 rounds at multiple 4 are 2 and 32 swap_every units:
    // ratio 16, so new multiples 1 and 4. A time that is not finite counts as ratio 1.
    const double ratio = std::isfinite(its[c]) && std::isfinite(least) ? its[c] / least : 1.0;
    w.multiples[c] = std::clamp<std::int64_t>(std::llround(std::sqrt(ratio)), 1, max_multiple);
  }
}

void walk_round(count_walks& w, const std::vector<ladder_histograms*>& samples) {
  const std::size_t k_count = w.chains.size();
  const std::size_t copies = w.chains.front().copies();
  // The copies with the longest rounds first, every chain's in turn, so
  // that the threads that take them are not the last to end while the
  // others wait (the pool hands each copy to the next free thread).
  std::vector<std::size_t> order(copies);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&w](std::size_t a, std::size_t b) { return w.multiples[a] > w.multiples[b]; });
  const std::function<void(std::size_t)> step = [&w, &samples, &order, k_count](std::size_t task) {
    // With 3 chains, task 7 is chain 1 and the copy third in order. No two tasks share a chain and
    // copy, so each writes only its own state and histogram.
    const std::size_t k = task % k_count;
    auto& set = w.chains[k];
    const std::size_t c = order[task / k_count];
    const std::int64_t its = w.swap_every * w.multiples[c];
    if (samples.empty()) {
      run_chain(*set.engines[c], set.state.accepted[c], its, set.state.streams[c], set.rules[c]);
      return;
    }
    edge_histogram& h = (*samples[k])[c];
    for (std::int64_t it = 0; it < its; ++it) {
      if (chain_step(*set.engines[c], set.state.streams[c], set.rules[c])) {
        ++set.state.accepted[c];
      }
      // A rejected step counts the unchanged graph again, as the chain's distribution requires.
      h.add(set.rules[c].edges());
    }
  };
  count_threads(w)(k_count * copies, step);
  for (auto& set : w.chains) exchange_round(set);
  ++w.rounds;
}

for_each_index count_threads(count_walks& w) {
  // Holds w by reference, so w must outlive the returned function.
  return [&w](std::size_t count, const std::function<void(std::size_t)>& f) {
    if (w.pool) {
      w.pool->run(count, f);
    } else {
      for (std::size_t i = 0; i < count; ++i) f(i);
    }
  };
}

std::int64_t copy_edges(const count_walks& w, std::size_t k, std::size_t c) {
  return w.chains[k].rules[c].edges();
}

std::int64_t copy_arrows(const count_walks& w, std::size_t k, std::size_t c) {
  return arrow_count(w.chains[k].engines[c]->graph);
}
