// A walk that counts what it does: the reference engine counting its
// validity tests, and the walk's rules counting the turns of two lines into
// a complex and back that they keep (shared with bench/turn_mixing).
#pragma once

#include <cstdint>

#include "sampler/moves.h"
#include "sampler/reference_engine.h"
#include "sampler/walk_rules.h"

struct counting_engine : reference_engine {
  using reference_engine::reference_engine;
  int tests = 0;
  bool test(const change& ch) {
    ++tests;
    return reference_engine::test(ch);
  }
};

struct turn_counting_rules {
  limited_rules inner;
  std::int64_t turns = 0;

  template <class Gen>
  bool allows(const change& ch, Gen& gen) {
    return inner.allows(ch, gen);
  }
  void kept(const change& ch) {
    inner.kept(ch);
    turns += turns_edges(ch.kind) ? 1 : 0;
  }
  bool turns_complexes() const { return inner.turns_complexes(); }
};

// The rules of a walk on the graph `e` holds at weight `w` under
// `max_parents` (-1: none), turning complexes when `turns`.
template <class Engine>
turn_counting_rules rules_counting_turns(const Engine& e, double w, std::int64_t max_parents = -1,
                                         bool turns = true) {
  walk_limits l;
  l.edge_weight = w;
  l.max_parents = max_parents;
  turn_counting_rules r{limited_rules(l, e)};
  r.inner.turn_complexes(turns);
  return r;
}
