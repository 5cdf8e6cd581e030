// The largest chain graph of a directed acyclic graph's class: the graph
// with the DAG's skeleton and complexes whose every arrow is a complex
// arrow or protected, reached by turning arrows into lines.
#pragma once

#include <functional>
#include <optional>

#include "graph/packed_graph.h"

// Turns the arrows of `dag` that are neither complex arrows nor protected
// into lines, one at a time, until none is left: each step redoes the
// validity test and turns the first such arrow i -> j (smallest i, then
// smallest j), so that the result depends on `dag` alone. `dag` must be a
// directed acyclic graph (no line, no directed cycle). Returns a valid graph
// free of cycles through an arrow, with the skeleton and the complexes of
// `dag`. Throws std::invalid_argument when `dag` holds a line or a cycle.
// Time complexity: per line made, one validity test and O(n^3 / 64) for
// the protection of every arrow.
bit_graph largest_chain_graph(bit_graph dag);

// The same, asking `go_on` before each line it makes and within each
// validity test (graph/build_stop.h), so that a run on many nodes, where a
// single test may take seconds, can stop on the way: none once it answers
// false (a graph half turned is no start). Within a stop_scope the plain
// form above asks that scope's question too.
std::optional<bit_graph> largest_chain_graph(bit_graph dag, const std::function<bool()>& go_on);

// The first arrow i -> j of the valid-or-not graph `g` (free of cycles
// through an arrow) that is neither marked in `marks` nor protected under
// the closure `reach`, as {i, j}; {-1, -1} when every arrow is. An arrow
// i -> j is protected when some marked arrow a -> b has reach[i][a] and
// reach[b][j].
// Time complexity: O(n^3 / 64).
struct arrow_ends {
  int tail = -1;
  int head = -1;
};
arrow_ends first_unprotected_arrow(const bit_graph& g, const bit_matrix& reach,
                                   const bit_matrix& marks);
