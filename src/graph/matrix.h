// The graph model's matrix: n rows of n entries 0/1, indexed [row][column].
//
// For two different nodes i and j:
//   [i][j] = 0, [j][i] = 0   not adjacent
//   [i][j] = 1, [j][i] = 0   arrow i -> j
//   [i][j] = 1, [j][i] = 1   line i - j
// The diagonal is 0. The same layout holds closures and marks. A matrix
// knows its size; every routine takes n from the matrix it is given.
#pragma once

#include <cstdint>
#include <vector>

using graph_matrix = std::vector<std::vector<std::int32_t>>;

// An n x n matrix of zeros (n separately allocated rows).
graph_matrix make_matrix(std::int32_t n);

inline int node_count(const graph_matrix& g) { return static_cast<int>(g.size()); }

inline bool is_arrow(const graph_matrix& g, int i, int j) {
  return g[i][j] == 1 && g[j][i] == 0;
}
inline bool is_line(const graph_matrix& g, int i, int j) {
  return g[i][j] == 1 && g[j][i] == 1;
}
inline bool adjacent(const graph_matrix& g, int i, int j) {
  return g[i][j] == 1 || g[j][i] == 1;
}

// Fills `reach` (of the same size) with the closure of `graph`: reach[i][k] = 1
// when i = k or k can be reached from i along arrows (tail to head) and lines
// (either way). Repeats in-place passes until one changes nothing.
// Time complexity: O(n^3) per pass, at most n passes.
void compute_reach(const graph_matrix& graph, graph_matrix& reach);

// Whether `graph`, whose closure is `reach`, has a cycle through an arrow:
// an arrow i -> j whose head reaches its tail. Time complexity: O(n^2).
bool has_cycle_through_arrow(const graph_matrix& graph, const graph_matrix& reach);

// dst[i][j] = src[i][j] for all i, j; dst has the size of src.
void copy_matrix(const graph_matrix& src, graph_matrix& dst);
