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
#include "sampler/walk_rules.h"

// How the exact code weighs the one extra draw that an edge weight W takes
// (limited_rules): of `outcomes` equally likely values, accepted[delta + 2]
// let a move that changes the edges by delta go on, the others refuse it.
// Two ways: the draw as implemented, 2^32 values of which
// ceil(W^delta * 2^32) go on (implemented_split), or the ideal acceptance
// W^delta for W = p/q as a fraction with denominator max(p, q)^2
// (ideal_split). They agree when W^delta * 2^32 is an integer (W = 1/2),
// not for W = 3/2. Without a weight draw, outcomes is 1.
struct weight_split {
  std::uint64_t outcomes = 1;
  std::array<std::uint64_t, 5> accepted{1, 1, 1, 1, 1};
};

weight_split implemented_split(const limited_rules& rules);
weight_split ideal_split(std::uint64_t p, std::uint64_t q);

namespace exact_detail {

// A move draw and four node draws, then the weight's draw, which the exact
// code takes as a choice of two: accepted (0) or refused (1).
inline constexpr std::size_t max_draws = 6;

// Yields the values of `draws` and counts how many were taken.
struct counted_source {
  const std::array<std::uint32_t, max_draws>& draws;
  std::size_t used = 0;
  std::size_t branch = max_draws;  // the slot of the weight's draw, if taken
  int delta = 0;                   // of the move that took it
  std::uint32_t operator()() { return draws.at(used++); }
};

// The rules of the walk with the weight's draw turned into a choice: the
// value 0 is below every threshold, 2^32 - 1 below none short of 2^32.
template <class Rules>
struct branching_rules {
  Rules inner;
  counted_source* source;

  template <class Gen>
  bool allows(const change& ch, Gen& /*gen*/) {
    auto branch_draw = [this, &ch]() -> std::uint32_t {
      source->branch = source->used;
      source->delta = edge_change(ch.kind);
      return (*source)() == 0 ? 0U : 0xFFFFFFFFU;
    };
    return inner.allows(ch, branch_draw);
  }
  void kept(const change& ch) { inner.kept(ch); }
  bool turns_complexes() const { return inner.turns_complexes(); }
};

}  // namespace exact_detail

// Runs one step from the state `start` holds with every sequence of draws,
// in lexicographic order (a sequence ends where the step stops drawing, and
// the next one differs in its last value), under `rules` (their counts
// those of `start`), and calls visit(after, weight) with the engine it
// leaves and the sequence's probability times 7 n^4 split.outcomes (a move
// draw has 7 outcomes, a node draw n, a step draws at most four nodes, and
// the weight's draw is weighed by `split`), so that weights are exact
// integers. Sequences of weight 0 are not visited.
template <walk_engine Engine, class Rules, class Visit>
void for_each_step(const Engine& start, const Rules& rules, const weight_split& split,
                   Visit&& visit) {
  using exact_detail::max_draws;
  const auto n = static_cast<std::uint32_t>(start.nodes());
  std::array<std::uint32_t, max_draws> draws{};
  for (;;) {
    Engine e = start;
    exact_detail::counted_source source{draws};
    exact_detail::branching_rules<Rules> branching{rules, &source};
    chain_step(e, source, branching);
    const bool branched = source.branch < max_draws;
    const std::size_t nodes_drawn = source.used - 1 - (branched ? 1 : 0);
    std::uint64_t weight = split.outcomes;
    if (branched) {
      const std::uint64_t yes = split.accepted[delta_slot(source.delta)];
      weight = draws[source.branch] == 0 ? yes : split.outcomes - yes;
    }
    for (std::size_t k = nodes_drawn; k < 4; ++k) weight *= n;
    if (weight != 0) visit(static_cast<const Engine&>(e), weight);
    // Advance the last value drawn, carrying leftwards.
    std::size_t p = source.used;
    for (;;) {
      if (p == 0) return;
      --p;
      const std::uint32_t outcomes = p == 0 ? 7U : p == source.branch ? 2U : n;
      if (++draws[p] < outcomes) break;
      draws[p] = 0;
    }
  }
}

// The plain walk: weights times 7 n^4.
template <walk_engine Engine, class Visit>
void for_each_step(const Engine& start, Visit&& visit) {
  for_each_step(start, plain_rules{}, weight_split{}, std::forward<Visit>(visit));
}

// Where one step from a state leads: graph codes with their weights (as in
// for_each_step), sorted by code.
using step_outcomes = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

template <walk_engine Engine, class Rules = plain_rules>
step_outcomes one_step(const Engine& start, const Rules& rules = Rules{},
                       const weight_split& split = {}) {
  std::map<std::uint64_t, std::uint64_t> found;
  for_each_step(start, rules, split, [&](const Engine& after, std::uint64_t weight) {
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

// With rules_of(engine), the rules of the walk for the graph it holds, and
// the split of the weight's draw.
template <class Make, class RulesOf>
transition_matrix build_transitions(Make&& make, RulesOf&& rules_of, const weight_split& split) {
  transition_matrix t;
  t.states.push_back(0);
  t.index[0] = 0;
  for (std::size_t k = 0; k < t.states.size(); ++k) {
    const auto e = make(t.states[k]);
    step_outcomes row = one_step(e, rules_of(e), split);
    for (const auto& [code, w] : row) {
      if (t.index.emplace(code, t.states.size()).second) t.states.push_back(code);
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

template <class Make>
transition_matrix build_transitions(Make&& make) {
  return build_transitions(
      std::forward<Make>(make), [](const auto& /*e*/) { return plain_rules{}; }, weight_split{});
}

// Which of `listed` (sorted codes of the valid graphs free of cycles through
// an arrow on n nodes) the walk under `limits` reaches from the empty graph:
// one flag per code. The weight's draw is weighed as implemented, so a move
// whose every draw refuses it counts as never made.
std::vector<bool> reachable_flags(int n, const std::vector<std::uint64_t>& listed,
                                  const walk_limits& limits, int threads);

// How many of `listed` the plain walk reaches from the empty graph.
std::uint64_t count_reachable(int n, const std::vector<std::uint64_t>& listed, int threads);
