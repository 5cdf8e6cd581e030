// The graph model: matrices, the reachability closure and the validity test.
//
// A graph over n nodes is an n x n matrix of 0/1 entries indexed [row][column].
// For two different nodes i and j:
//   [i][j] = 0, [j][i] = 0   not adjacent
//   [i][j] = 1, [j][i] = 0   arrow i -> j
//   [i][j] = 1, [j][i] = 1   line i - j
// The diagonal is 0. The same layout holds closures and marks.
#pragma once

#include <cstdint>
#include <vector>


// The number of nodes of the run; the reference routines read it instead of
// taking n as an argument. Set once, before any matrix routine runs.
extern std::int32_t node_count;

using graph_matrix = std::vector<std::vector<std::int32_t>>;

// An n x n matrix of zeros (n separately allocated rows).
graph_matrix make_matrix(std::int32_t n);

inline bool is_arrow(const graph_matrix& g, int i, int j) {
  return g[i][j] == 1 && g[j][i] == 0;
}
inline bool is_line(const graph_matrix& g, int i, int j) {
  return g[i][j] == 1 && g[j][i] == 1;
}
inline bool adjacent(const graph_matrix& g, int i, int j) {
  return g[i][j] == 1 || g[j][i] == 1;
}

// Fills `reach` with the closure of `graph`: reach[i][k] = 1 when i = k or k
// can be reached from i along arrows (tail to head) and lines (either way).
// Repeats in-place passes until one changes nothing.
// Time complexity: O(n^3) per pass, at most n passes.
void compute_reach(const graph_matrix& graph, graph_matrix& reach);

// dst[i][j] = src[i][j] for all i, j < node_count.
void copy_matrix(const graph_matrix& src, graph_matrix& dst);

// The reference validity test. Overwrites `reach` with the closure of `graph`
// and `marks` with its complex arrows (marks[i][j] = 1 exactly when i -> j is
// the first or last arrow of a complex), both complete whatever the result.
// Returns true when every arrow is a complex arrow or is protected by one
// (its tail reaches the complex arrow's tail and the complex arrow's head
// reaches its head).
// Time complexity: grows with the number of induced line paths leaving each
// arrow (exponential in the worst case), plus O(n^3) for the closure and
// O(n^2) per unmarked arrow for the protection check.
bool is_valid_graph(const graph_matrix& graph, graph_matrix& reach,
                    graph_matrix& marks);
