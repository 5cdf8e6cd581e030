/*
 * Builds the splits that weigh the weight draw, and searches the graphs reachable from the empty
 * one. The search handles a whole level in parallel: each task expands its share of the graphs
 * through for_each_step, an atomic flag per listed graph decides who records a new one, and the
 * tasks' finds joined together form the next level.
 */
#include "exact/transitions.h"

#include <atomic>

#include "exact/listed_engine.h"
#include "sampler/parallel.h"

weight_split implemented_split(const limited_rules& rules) {
  weight_split s;
  s.outcomes = std::uint64_t{1} << 32;
  for (int delta = -2; delta <= 2; ++delta) {
    s.accepted[delta_slot(delta)] = rules.accepting_draws(delta);
  }
  return s;
}

weight_split ideal_split(std::uint64_t p, std::uint64_t q) {
  // W^delta < 1 is (small / big)^|delta|; over big^2 its numerator is
  // small^|delta| big^(2 - |delta|).
  const std::uint64_t small = std::min(p, q);
  const std::uint64_t big = std::max(p, q);
  weight_split s;
  s.outcomes = big * big;
  s.accepted = {small * small, small * big, big * big, small * big, small * small};
  return s;
}

namespace {

template <class RulesOf>
std::vector<bool> reach_from_empty(int n, const std::vector<std::uint64_t>& listed,
                                   const weight_split& split, RulesOf&& rules_of, int threads) {
  // Breadth first, one level at a time, the level split over the threads.
  std::vector<std::atomic<bool>> seen(listed.size());
  // Index in the sorted list by binary search, -1 when the code is absent.
  const auto position = [&](std::uint64_t code) {
    const auto it = std::lower_bound(listed.begin(), listed.end(), code);
    return it != listed.end() && *it == code ? it - listed.begin() : -1;
  };
  std::vector<std::uint64_t> level;
  // Without the empty graph in the list the search never starts and every flag stays false.
  if (const auto start = position(0); start >= 0) {
    seen[static_cast<std::size_t>(start)] = true;
    level.push_back(0);
  }
  while (!level.empty()) {
    const int tasks = static_cast<int>(std::min<std::size_t>(level.size(), 1024));
    // One output vector per task, so pushes need no lock.
    std::vector<std::vector<std::uint64_t>> found(static_cast<std::size_t>(tasks));
    parallel_for(tasks, threads, [&](int t) {
      auto& out = found[static_cast<std::size_t>(t)];
      for (std::size_t k = static_cast<std::size_t>(t); k < level.size();
           k += static_cast<std::size_t>(tasks)) {
        const listed_engine from(n, level[k], listed);
        for_each_step(from, rules_of(from), split,
                      [&](const listed_engine& after, std::uint64_t /*weight*/) {
                        if (after.code == from.code) return;
                        // A graph the walk moves to is listed: its test found it there.
                        const auto p = static_cast<std::size_t>(position(after.code));
                        // exchange returns the old flag, so of several threads that arrive at one
                        // graph only one queues it. Each graph therefore enters a level at most
                        // once, which ends the loop.
                        if (!seen[p].exchange(true)) out.push_back(after.code);
                      });
      }
    });
    level.clear();
    for (const auto& part : found) level.insert(level.end(), part.begin(), part.end());
  }
  std::vector<bool> flags(listed.size());
  // vector<bool> packs its bits, so threads could not write it directly; the copy is made after
  // they have joined.
  for (std::size_t k = 0; k < listed.size(); ++k) flags[k] = seen[k];
  return flags;
}

}  // namespace

std::vector<bool> reachable_flags(int n, const std::vector<std::uint64_t>& listed,
                                  const walk_limits& limits, int threads) {
  if (limits.plain()) {
    return reach_from_empty(n, listed, weight_split{},
                            [](const listed_engine& /*e*/) { return plain_rules{}; }, threads);
  }
  // These rules only supply the thresholds per edge change; the walk's rules are built anew for
  // each graph, since their counts must match it.
  const limited_rules empty_rules(limits, listed_engine(n, 0, listed));
  return reach_from_empty(n, listed, implemented_split(empty_rules),
                          [&](const listed_engine& e) { return limited_rules(limits, e); },
                          threads);
}

std::uint64_t count_reachable(int n, const std::vector<std::uint64_t>& listed, int threads) {
  const std::vector<bool> flags = reachable_flags(n, listed, walk_limits{}, threads);
  return static_cast<std::uint64_t>(std::count(flags.begin(), flags.end(), true));
}
