// The walk's exact one-step distribution, by driving chain_step itself
// through every sequence of draws, and what follows from it: the exact
// transition matrix on a few nodes and the graphs the walk reaches.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "exact/graph_code.h"
#include "sampler/chain.h"
#include "sampler/walk_engine.h"

namespace exact_detail {

inline constexpr std::size_t max_draws = 5;

// Yields the values of `draws` and counts how many were taken.
struct counted_source {
  const std::array<std::uint32_t, max_draws>& draws;
  std::size_t used = 0;
  std::uint32_t operator()() { return draws.at(used++); }
};

}  // namespace exact_detail

// Runs one step from the state `start` holds with every sequence of draws,
// in lexicographic order (a sequence ends where the step stops drawing, and
// the next one differs in its last value), and calls visit(after, weight)
// with the engine it leaves and the sequence's probability times 7 n^4 (a
// move draw has 7 outcomes, a node draw n, and a step draws at most four
// nodes), so that weights are exact integers. `rules` (walk_rules.h) are
// asked as the walk asks them; an extra draw they take is not enumerated,
// so rules that draw must be probes that decide without one.
template <walk_engine Engine, class Visit, class Rules = plain_rules>
void for_each_step(const Engine& start, Visit&& visit, Rules&& rules = Rules{}) {
  using exact_detail::max_draws;
  const auto n = static_cast<std::uint32_t>(start.nodes());
  std::array<std::uint32_t, max_draws> draws{};
  for (;;) {
    Engine e = start;
    exact_detail::counted_source source{draws};
    chain_step(e, source, rules);
    std::uint64_t weight = 1;
    for (std::size_t k = source.used; k < max_draws; ++k) weight *= n;
    visit(static_cast<const Engine&>(e), weight);
    // Advance the last value drawn, carrying leftwards.
    std::size_t p = source.used;
    for (;;) {
      if (p == 0) return;
      --p;
      const std::uint32_t outcomes = p == 0 ? 7U : n;
      if (++draws[p] < outcomes) break;
      draws[p] = 0;
    }
  }
}

// Where one step from a state leads: graph codes with their weights (as in
// for_each_step), sorted by code.
using step_outcomes = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

template <walk_engine Engine>
step_outcomes one_step(const Engine& start) {
  std::map<std::uint64_t, std::uint64_t> found;
  for_each_step(start, [&](const Engine& after, std::uint64_t weight) {
    found[code_of(after)] += weight;
  });
  return {found.begin(), found.end()};
}

// The weight of the step to `code` (0 when it cannot be reached in one step).
inline std::uint64_t weight_to(const step_outcomes& row, std::uint64_t code) {
  const auto it = std::lower_bound(row.begin(), row.end(), std::pair{code, std::uint64_t{0}});
  return it != row.end() && it->first == code ? it->second : 0;
}

// The exact transition matrix over the states reached from the empty graph;
// make(code) builds an engine holding the graph of that code.
struct transition_matrix {
  std::vector<std::uint64_t> states;  // codes, in order of discovery
  std::map<std::uint64_t, std::size_t> index;
  std::vector<step_outcomes> rows;    // by state index
};

template <class Make>
transition_matrix build_transitions(Make&& make) {
  transition_matrix t;
  t.states.push_back(0);
  t.index[0] = 0;
  for (std::size_t k = 0; k < t.states.size(); ++k) {
    step_outcomes row = one_step(make(t.states[k]));
    for (const auto& [code, w] : row) {
      if (t.index.emplace(code, t.states.size()).second) t.states.push_back(code);
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

// How many of `listed` (sorted codes of the valid graphs free of cycles
// through an arrow on n nodes) the walk reaches from the empty graph.
std::uint64_t count_reachable(int n, const std::vector<std::uint64_t>& listed, int threads);
