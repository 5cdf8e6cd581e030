// The copies of one chain under replica exchange, and its joint step: a
// block of iterations of every copy at its own weight, then one round of
// exchanges between neighbouring weights, on pairs (0,1), (2,3), ... and
// (1,2), (3,4), ... in turn.
//
// The round trips of the graphs between the ends of the ladder are counted
// as they go (see round_trips.h); they draw nothing.
//
// An exchange swaps the engines (and the counts the rules keep of their
// graphs) between two weight slots; each slot keeps its weight, its stream
// and its count of accepted moves.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "sampler/chain.h"
#include "sampler/walk_engine.h"
#include "sampler/walk_rules.h"
#include "sampler/tempering/exchange.h"
#include "sampler/tempering/replica_streams.h"
#include "sampler/tempering/round_trips.h"

// Everything of a set of copies but their graphs: what a checkpoint keeps
// beside the graphs so that a resumed walk goes on exactly.
struct replica_state {
  std::vector<std::int64_t> accepted;  // moves kept, by slot
  std::vector<std::mt19937> streams;   // by slot
  std::mt19937 exchange_stream;
  std::vector<std::int64_t> tried;    // exchanges proposed between slots i and i + 1
  std::vector<std::int64_t> swapped;  // and accepted
  bool odd_round = false;             // the next round starts with the pair (1, 2)
  walker_labels labels;               // which graph lineage each slot holds, for round trips
};

template <walk_engine Engine>
struct replica_set {
  std::vector<double> weights;                   // by slot, weights[0] == 1
  std::vector<std::unique_ptr<Engine>> engines;  // the graph each slot holds now
  std::vector<limited_rules> rules;              // by slot, counting its graph
  replica_state state;

  std::size_t copies() const { return weights.size(); }
};

// A set of copies for chain `chain` of seed `seed`: slot c at weights[c],
// with the bounds of `limits` (whose weight is ignored), starting from the
// engine start(c) builds.
template <walk_engine Engine, class Start>
replica_set<Engine> make_replica_set(const std::vector<double>& weights, const walk_limits& limits,
                                     std::uint32_t seed, std::uint32_t chain, Start&& start) {
  replica_set<Engine> set;
  set.weights = weights;
  set.state.exchange_stream = exchange_generator(seed, chain);
  const std::size_t r = weights.size();
  set.state.accepted.assign(r, 0);
  set.state.tried.assign(r > 0 ? r - 1 : 0, 0);
  set.state.swapped.assign(r > 0 ? r - 1 : 0, 0);
  if (r > 0) set.state.labels = fresh_labels(r);
  for (std::size_t c = 0; c < r; ++c) {
    set.engines.push_back(std::make_unique<Engine>(start(c)));
    walk_limits at = limits;
    at.edge_weight = weights[c];
    set.rules.emplace_back(at, *set.engines.back());
    set.state.streams.push_back(copy_generator(seed, chain, static_cast<std::uint32_t>(c)));
  }
  return set;
}

// `its` iterations of every copy; for_each_copy(count, f) calls f(c) once
// for each c below count, in any order or at once on several threads: the
// copies share nothing.
template <walk_engine Engine, class ForEach>
void walk_copies(replica_set<Engine>& set, std::int64_t its, ForEach&& for_each_copy) {
  for_each_copy(set.copies(), [&set, its](std::size_t c) {
    run_chain(*set.engines[c], set.state.accepted[c], its, set.state.streams[c], set.rules[c]);
  });
}

// Proposes an exchange between slots i and i + 1 with one draw; returns
// true when the graphs were swapped.
template <walk_engine Engine>
bool propose_exchange(replica_set<Engine>& set, std::size_t i) {
  const auto u = static_cast<std::uint32_t>(set.state.exchange_stream());
  ++set.state.tried[i];
  if (!exchange_accepted(set.weights[i], set.weights[i + 1], set.rules[i].edges(),
                         set.rules[i + 1].edges(), u)) {
    return false;
  }
  std::swap(set.engines[i], set.engines[i + 1]);
  std::swap(set.rules[i], set.rules[i + 1]);
  set.rules[i].set_edge_weight(set.weights[i]);
  set.rules[i + 1].set_edge_weight(set.weights[i + 1]);
  swap_walkers(set.state.labels, i);
  ++set.state.swapped[i];
  return true;
}

// One round of exchanges: every other pair, alternating between rounds, so
// that no slot takes part in two exchanges of one round.
template <walk_engine Engine>
void exchange_round(replica_set<Engine>& set) {
  for (std::size_t i = set.state.odd_round ? 1 : 0; i + 1 < set.copies(); i += 2) {
    propose_exchange(set, i);
  }
  mark_ladder_ends(set.state.labels);
  set.state.odd_round = !set.state.odd_round;
}
