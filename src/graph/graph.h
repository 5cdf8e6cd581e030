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

#include "bit_graph.h"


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

// Conversions between the two layouts. to_graph_matrix and to_int_matrix
// fill matrices of the right size.
bit_graph to_bit_graph(const graph_matrix& graph);
// The same into an existing packed graph of the right size, allocating nothing.
void load_bit_graph(const graph_matrix& graph, bit_graph& g);
void to_graph_matrix(const bit_graph& g, graph_matrix& graph);
void to_int_matrix(const bit_matrix& m, graph_matrix& out);
void to_bit_matrix(const graph_matrix& m, bit_matrix& out);

// The fast engine: the same answers as the reference test, on packed rows.
//
// Under the invariant of the walk (no cycle through an arrow) no arrow joins
// two nodes of one line component, and the tails of the arrows into a
// component are never heads of arrows out of it. The complexes into a line
// component C through two non-adjacent tails a and b are then the shortest
// line paths in C between a head of a and a head of b that avoid every other
// neighbour of a and b, and such paths are always induced; one search per
// tail, over C without that tail's heads, finds them all.
namespace fast {

inline constexpr std::size_t scratch_rows = 11;

// Splits the graph into its line components (ws.comp_*, ws.members).
// Time complexity: O(n^2 / 64).
void find_line_components(const bit_graph& g, validity_workspace& ws);

// The closure over the components found by find_line_components. Returns
// false, leaving `reach` undefined, when the graph has a cycle through an
// arrow. Time complexity: O(n^2 / 64 + component edges * n / 64).
bool closure_by_components(const bit_graph& g, validity_workspace& ws,
                           bit_matrix& reach);

// The closure of the graph once the arrow a -> b, which b could not reach
// back along, is added: every row that reaches a takes in the row of b.
// The rows it may change are appended to `changed`.
// Time complexity: O(n + rows reaching a * n / 64).
void add_arrow_to_closure(bit_matrix& reach, int a, int b, std::vector<int>& changed);

// The same for a new line a - b, where a and b reached each other or
// neither reached the other.
void add_line_to_closure(bit_matrix& reach, int a, int b, validity_workspace& ws,
                         std::vector<int>& changed);

// Marks the complex arrows of a graph without cycles through an arrow, using
// the components found by find_line_components.
// Time complexity: O(sum over components of tails * |C| * n / 64).
void mark_complexes(const bit_graph& g, validity_workspace& ws, bit_matrix& marks);

// Recomputes the marks of the arrows from the tails in `rows` (all tails
// with rows = nullptr) into line component c; all other marks stay as they
// are. A node that no longer sends an arrow into c keeps its old marks
// there: the caller clears them. The rows it changes are appended to
// `changed`.
void remark_component(const bit_graph& g, validity_workspace& ws, bit_matrix& marks,
                      int c, const word* rows, std::vector<int>& changed);

// True when every arrow is marked or protected by a marked arrow.
// Time complexity: O(marked arrows * n / 64 + components * tails * n / 64).
bool all_protected(const bit_graph& g, validity_workspace& ws,
                   const bit_matrix& reach, const bit_matrix& marks);

// The whole test on packed rows: fills `reach` and `marks` exactly as the
// reference does and returns the same result, for every graph. Graphs with a
// cycle through an arrow are handed to the reference search, which then
// needs node_count = n.
bool is_valid_graph(const bit_graph& g, bit_matrix& reach, bit_matrix& marks,
                    validity_workspace& ws);

// The same on the reference layout, as a drop-in for ::is_valid_graph.
bool is_valid_graph(const graph_matrix& graph, graph_matrix& reach,
                    graph_matrix& marks);

}  // namespace fast
