// What the walk needs of an engine: the graph, its closure and a candidate
// closure, and the validity test of a changed graph.
#pragma once

#include <concepts>

#include "sampler/moves.h"

template <class E>
concept walk_engine = requires(E& e, const E& ce, int a, int b, int v, const change& ch) {
  { ce.nodes() } -> std::convertible_to<int>;
  // The current graph and its closure.
  { ce.adjacent(a, b) } -> std::same_as<bool>;
  { ce.is_line(a, b) } -> std::same_as<bool>;
  { ce.is_arrow(a, b) } -> std::same_as<bool>;
  { ce.reaches(a, b) } -> std::same_as<bool>;
  // graph[a][b] = v (0 or 1).
  e.set_entry(a, b, v);
  // The closure of the graph, which now holds the arrow a -> b, as the
  // candidate closure.
  e.close_candidate_with_arrow(a, b);
  { ce.cand_reaches(a, b) } -> std::same_as<bool>;
  // Validity of the changed graph; fills the candidate closure (except,
  // for a turn that closes a cycle through an arrow, which it refuses; see
  // turns_edges in moves.h).
  { e.test(ch) } -> std::same_as<bool>;
  // The candidate closure becomes the closure.
  e.accept();
};
