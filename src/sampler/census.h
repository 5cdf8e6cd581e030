// Exhaustive counts of the graphs on a few nodes, and the graphs the walk
// can reach from the empty graph.
//
// A graph on n nodes is numbered by its code: two bits per pair i < j, the
// pairs taken in the order (0,1), (0,2), ..., (1,2), ..., lowest bits first;
// 0 for nothing, 1 for the arrow i -> j, 2 for the arrow j -> i, 3 for a line.
#pragma once

#include <cstdint>
#include <vector>

#include "../graph/graph.h"

// Enumerating 4^(n(n-1)/2) assignments is out of reach beyond this.
inline constexpr int max_census_nodes = 6;

graph_matrix graph_from_code(int n, std::uint64_t code);
std::uint64_t code_of(const graph_matrix& graph);

// 4^(n(n-1)/2).
std::uint64_t assignment_count(int n);

// Every assignment tested, cycles through an arrow included; node_count
// must be n. Time: all assignments times one validity test.
std::uint64_t count_valid_assignments(int n, int threads);

// The codes of the valid graphs free of cycles through an arrow, in
// increasing order. Assignments are built pair by pair and abandoned as soon
// as they close a cycle through an arrow.
std::vector<std::uint64_t> valid_acyclic_codes(int n, int threads);

// How many of `valid_acyclic` (sorted codes) the walk's moves reach from the
// empty graph, each step through a graph of the set. The moves' structural
// conditions are checked here; their closure conditions are exactly what
// keeps the result free of cycles through an arrow, that is, in the set.
std::uint64_t count_reachable(int n, const std::vector<std::uint64_t>& valid_acyclic);
