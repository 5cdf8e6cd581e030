// What the move that turns two lines a - b - c into the complex a -> b <- c
// and back buys the weighted walk: the autocorrelation times, in
// iterations, of the arrows and the edges of K chains at edge weight W with
// and without it, the same seeds, and the cost of an iteration of each,
// walked in alternating blocks in one thread so that both see the same load.
//
//   turn_mixing N W ITERATIONS [THIN] [CHAINS] [SEED]
//
// Each chain starts from the empty graph, the typical graph's neighbour at
// the low weights this is for, walks ITERATIONS / 10 iterations unrecorded,
// then ITERATIONS recorded every THIN (default 100); CHAINS defaults to 4,
// SEED (of chain k: SEED + k) to 1. Prints one line per move set and the
// ratios of the second to the first.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "counted_walk.h"
#include "diagnostics/convergence.h"
#include "measures/measures.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/walk_rules.h"

namespace {

struct walk {
  packed_engine e;
  turn_counting_rules rules;
  std::mt19937 gen;
  std::int64_t accepted = 0;
  std::vector<double> arrows, edges;
  double seconds = 0;
};

walk make_walk(int n, double w, bool turns, std::uint32_t seed) {
  packed_engine e(make_bit_graph(n));
  turn_counting_rules rules = rules_counting_turns(e, w, -1, turns);
  return {std::move(e), rules, std::mt19937(seed), 0, {}, {}, 0};
}

// `its` iterations, recording every `thin` when `record`, timed.
void advance(walk& k, std::int64_t its, std::int64_t thin, bool record) {
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t done = 0; done < its; done += thin) {
    run_chain(k.e, k.accepted, thin, k.gen, k.rules);
    if (record) {
      k.arrows.push_back(static_cast<double>(arrow_count(k.e.graph)));
      k.edges.push_back(static_cast<double>(k.rules.inner.edges()));
    }
  }
  k.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 7) {
    std::fprintf(stderr, "usage: turn_mixing N W ITERATIONS [THIN] [CHAINS] [SEED]\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const double w = std::atof(argv[2]);
  const std::int64_t its = std::atoll(argv[3]);
  const std::int64_t thin = argc > 4 ? std::atoll(argv[4]) : 100;
  const int chains = argc > 5 ? std::atoi(argv[5]) : 4;
  const auto seed = static_cast<std::uint32_t>(argc > 6 ? std::atoll(argv[6]) : 1);
  if (n < 3 || !(w > 0) || thin < 1 || its < 10 * thin || chains < 2) {
    std::fprintf(stderr, "turn_mixing: N >= 3, W > 0, ITERATIONS >= 10 THIN, CHAINS >= 2\n");
    return 2;
  }
  // Blocks of about a million iterations, alternating between the sets.
  const std::int64_t block = std::max<std::int64_t>(thin, (1000000 / thin) * thin);
  std::vector<std::vector<walk>> sets(2);
  for (int s = 0; s < 2; ++s) {
    for (int k = 0; k < chains; ++k) {
      sets[s].push_back(make_walk(n, w, s == 1, seed + static_cast<std::uint32_t>(k)));
    }
  }
  for (int phase = 0; phase < 2; ++phase) {
    const std::int64_t total = phase == 0 ? its / 10 / thin * thin : its / thin * thin;
    for (std::int64_t done = 0; done < total; done += block) {
      const std::int64_t step = std::min(block, total - done);
      for (int k = 0; k < chains; ++k) {
        for (auto& set : sets) advance(set[static_cast<std::size_t>(k)], step, thin, phase == 1);
      }
    }
    if (phase == 0) {
      for (auto& set : sets) {
        for (walk& k : set) k.seconds = 0;
      }
    }
  }
  std::printf("n %d W %g: %d chains of %lld iterations recorded every %lld, seeds %u..%u\n", n, w,
              chains, static_cast<long long>(its), static_cast<long long>(thin), seed,
              seed + static_cast<std::uint32_t>(chains) - 1);
  std::printf("%-8s %10s %10s %12s %12s %8s %8s %12s %12s\n", "moves", "mean_arr", "mean_edg",
              "tau_arrows", "tau_edges", "rhat_a", "rhat_e", "ns_per_it", "turns_per_1M");
  std::vector<double> tau_a(2), tau_e(2), ns(2);
  for (int s = 0; s < 2; ++s) {
    chain_draws a, e;
    double seconds = 0;
    std::int64_t turns = 0;
    for (const walk& k : sets[static_cast<std::size_t>(s)]) {
      a.push_back(k.arrows);
      e.push_back(k.edges);
      seconds += k.seconds;
      turns += k.rules.turns;
    }
    const convergence ca = assess(a);
    const convergence ce = assess(e);
    tau_a[s] = ca.tau * static_cast<double>(thin);
    tau_e[s] = ce.tau * static_cast<double>(thin);
    const std::int64_t recorded = its / thin * thin;
    const double all_its = static_cast<double>(recorded) * chains;
    ns[s] = 1e9 * seconds / all_its;
    // The turns counted over the warm-up too: 1.1 times the recorded iterations.
    std::printf("%-8s %10.4f %10.4f %12.0f %12.0f %8.4f %8.4f %12.1f %12.1f\n",
                s == 0 ? "plain" : "turning", ca.mean, ce.mean, tau_a[s], tau_e[s], ca.rhat,
                ce.rhat, ns[s], 1e6 * static_cast<double>(turns) / (1.1 * all_its));
  }
  std::printf(
      "ratio turning/plain: tau_arrows %.3f tau_edges %.3f ns_per_it %.3f; "
      "work to one effective draw of arrows %.3f, of edges %.3f\n",
      tau_a[1] / tau_a[0], tau_e[1] / tau_e[0], ns[1] / ns[0],
      tau_a[1] * ns[1] / (tau_a[0] * ns[0]), tau_e[1] * ns[1] / (tau_e[0] * ns[0]));
  return 0;
}
