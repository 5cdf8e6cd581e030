// The packed validity test: the same answers as the reference test, on
// packed rows, with a workspace sized once so that a test allocates nothing.
//
// Under the invariant of the walk (no cycle through an arrow) no arrow joins
// two nodes of one line component, and the tails of the arrows into a
// component are never heads of arrows out of it. The complexes into a line
// component C through two non-adjacent tails a and b are then the shortest
// line paths in C between a head of a and a head of b that avoid every other
// neighbour of a and b, and such paths are always induced; one search per
// tail, over C without that tail's heads, finds them all.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graph/neighbour_lists.h"
#include "graph/packed_graph.h"

using bit_row = std::vector<word>;

// Scratch rows, each set owned by one search so that no routine depends on
// what another leaves in them.
struct component_rows {
  bit_row unseen, frontier, next, seed;
};
struct closure_rows {
  bit_row leaving;  // arrows out of one component
  bit_row joined;   // the closure rows of both ends of a new line
  bit_row heads;    // after a removal: the heads of arrows out of one component,
  bit_row fresh;    //   the row they give it,
  bit_row changed;  //   and the nodes whose rows changed
};
struct complex_rows {
  bit_row entering, chosen;  // a component's tails, and those searched again
  bit_row partners, heads, rest, frontier, next, part, tails_in, joined, seeds;
};
struct protection_rows {
  bit_row covered, unmarked, seen;
};

struct validity_workspace {
  int comp_count = 0;
  std::vector<int> comp_of;       // line component of each node
  std::vector<int> comp_start;    // members of component c:
  std::vector<int> members;       //   members[comp_start[c] .. comp_start[c+1])
  bit_matrix comp_mask;           // row c: the nodes of component c
  bit_matrix comp_succ;           // row c: the components an arrow leaves c for
  bit_row lone;                   // the nodes without lines, each a component
  std::vector<int> order;         // components, sources first
  std::vector<int> indegree;
  std::vector<std::int64_t> by_reach;  // components ordered by what they reach
  component_rows components;
  closure_rows closure;
  complex_rows complexes;
  protection_rows protection;
};

validity_workspace make_validity_workspace(int n);

// What a workspace holds on the heap, and what it will hold for n nodes at
// the most: two bit matrices and a few rows and arrays of n.
std::size_t heap_bytes(const validity_workspace& ws);
std::size_t workspace_bytes(int n);

namespace packed {

// Splits the graph into its line components (ws.comp_*, ws.members).
// Time complexity: O(n^2 / 64).
void find_line_components(const bit_graph& g, validity_workspace& ws);

// The same components, found by following the neighbour lists of `g`. Each
// component's members come in increasing order, as above. It clears only the
// bits of the last components' rows, which is enough because both versions
// leave the rows past their components empty: they may take turns on one
// workspace.
// Time complexity: O(n + edges + members * log members).
void find_line_components(const bit_graph& g, const neighbour_lists& lists,
                          validity_workspace& ws);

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

// The closure of the graph once arrows out of the nodes `tails`, or a line
// between them, are removed: `reach` holds the closure from before, `ws` the
// line components after. Only rows that reached a tail can change; the
// components of the tails are recomputed first, and when none of their rows
// changes nothing else does. Otherwise the rows reaching a tail are
// recomputed from their arrows' heads, those reaching less first, wherever
// a head's row changed. The rows it changes are appended to `changed`.
// Time complexity: O(tails' members * n / 64) when no row changes, else
// O(n log n + rows reaching a tail * (members + heads) * n / 64).
void remove_from_closure(const bit_graph& g, validity_workspace& ws, bit_matrix& reach,
                         std::span<const int> tails, std::vector<int>& changed);

// Marks the complex arrows of a graph without cycles through an arrow, using
// the components found by find_line_components.
// Time complexity: O(sum over components of tails * |C| * n / 64).
void mark_complexes(const bit_graph& g, validity_workspace& ws, bit_matrix& marks);

// Whether h has a tail b other than t that is not adjacent to t.
// Time complexity: O(n / 64).
inline bool partner_at_head(const bit_graph& g, int t, int h) {
  const word* ot = g.out.row(t);
  const word* it = g.in.row(t);
  const word* oh = g.out.row(h);
  const word* ih = g.in.row(h);
  const int own = t >> 6;
  for (int w = 0; w < g.out.words; ++w) {
    word partners = ih[w] & ~oh[w] & ~ot[w] & ~it[w];
    if (w == own) partners &= ~(word{1} << (t & 63));
    if (partners != 0) return true;
  }
  return false;
}

// Whether t -> h is an arrow of a complex t -> h <- b: another tail b of h
// is not adjacent to t. For a node h without lines, these are all the
// complexes into it.
// Time complexity: O(n / 64).
inline bool pairs_at_head(const bit_graph& g, int t, int h) {
  return is_arrow(g, t, h) && partner_at_head(g, t, h);
}

// The tails of line component c: every node with an arrow into one of its
// nodes. Time complexity: O(|C| * n / 64).
void tails_of(const bit_graph& g, const validity_workspace& ws, int c, word* tails);

// Recomputes the marks of the arrows from the tails in `rows` (all tails
// with rows = nullptr) into line component c; all other marks stay as they
// are. A node that no longer sends an arrow into c keeps its old marks
// there: the caller clears them. The rows whose marks into c now differ
// from those of `before` are appended to `changed`.
void remark_component(const bit_graph& g, validity_workspace& ws, bit_matrix& marks,
                      int c, const word* rows, const bit_matrix& before,
                      std::vector<int>& changed);

// True when every arrow is marked or protected by a marked arrow.
// Time complexity: O(n^2 / 64 + for each component with an unmarked arrow,
// the tails it reaches and the heads it covers before its arrows are
// covered * n / 64).
bool all_protected(const bit_graph& g, validity_workspace& ws,
                   const bit_matrix& reach, const bit_matrix& marks);
// The same, finding each node's unmarked arrows in its neighbour list.
// Time complexity: O(n + edges + components with an unmarked arrow * the above).
bool all_protected(const bit_graph& g, const neighbour_lists& lists,
                   validity_workspace& ws, const bit_matrix& reach,
                   const bit_matrix& marks);

// Sets the bit of each node of `nodes` in `open` when it is the tail of an
// arrow that `marks` leaves unmarked, and clears it otherwise.
void note_open_tails(const bit_graph& g, const bit_matrix& marks, std::span<const int> nodes,
                     word* open);
// The same test for the nodes of `open` alone: the answer of all_protected
// when every other node's arrows are marked.
// Time complexity: O(n / 64 + for each node of `open`, the tails it reaches
// and the heads it covers before its arrows are covered * n / 64).
bool all_protected(const bit_graph& g, validity_workspace& ws, const bit_matrix& reach,
                   const bit_matrix& marks, const word* open);

// The whole test: fills `reach` and `marks` exactly as the reference does
// and returns the same result, for every graph. A graph with a cycle
// through an arrow (never one of the walk's) is handed to the reference
// search.
bool is_valid(const bit_graph& g, bit_matrix& reach, bit_matrix& marks,
              validity_workspace& ws);

}  // namespace packed
