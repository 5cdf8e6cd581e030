// The packed engine: packed rows, closures updated in place when an edge is
// added or removed, and the packed validity test. It makes exactly the
// decisions of the reference engine. The marks of the current graph are
// kept, and a candidate recomputes only those rows of the components its
// change touches that can change; only the tails of unmarked arrows are
// checked for protection.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/matrix.h"
#include "graph/neighbour_lists.h"
#include "graph/packed_graph.h"
#include "graph/packed_validity.h"
#include "sampler/moves.h"

struct packed_engine {
  bit_graph graph;
  bit_matrix reach;
  bit_matrix cand_reach;
  bit_matrix marks;  // the complex arrows of the current graph
  bit_matrix cand_marks;
  // The rows in which a candidate matrix may differ from the current one
  // (all of them after a full rebuild). A candidate starts from the current
  // matrix by copying just these rows back, and whether the last candidate
  // was accepted (the two swapped) or not, they differ nowhere else.
  struct differing {
    std::vector<int> rows;
    bool all = true;
  };
  differing reach_differs;
  differing marks_differ;
  validity_workspace ws;       // holds the line components of the graph
  validity_workspace cand_ws;  // those of a candidate whose lines changed
  bool lines_changed = false;
  // The first arrow of a pair, not yet in cand_reach (a < 0: none).
  struct arrow {
    int a = -1, b = -1;
  };
  arrow pending;
  // Per test: the components whose marks the change touches, and in each
  // the rows (tails) to recompute, or all of them. A component belongs to
  // the current test when its stamp equals test_epoch.
  std::int64_t test_epoch = 0;
  std::vector<int> touched;
  bit_matrix comp_rows;
  std::vector<std::int64_t> touched_epoch;
  std::vector<char> whole_comp;
  // The tails of arrows left unmarked, in the current graph and in a
  // candidate: only their arrows need the protection check, and only rows
  // whose marks or edges a change touches can join or leave them.
  bit_row open_tails;
  bit_row cand_open_tails;
  bit_row pair_rows;
  bit_row hit_by_first;
  bit_row hit_by_second;
  // While every node has at most lists.slots neighbours, the line
  // components follow neighbour lists instead of whole rows. A node with
  // more turns them off until every node is back at half as many, so that a
  // node near the limit does not rebuild them on every move; either way the
  // decisions are the same.
  neighbour_lists lists;
  bool listed = true;
  std::vector<int> degree;
  int over_half = 0;  // nodes with more than lists.slots / 2 neighbours
  int over_full = 0;  // nodes with more than lists.slots

  // Starts the walk from `g`, a valid graph free of cycles through an arrow
  // (std::invalid_argument otherwise).
  explicit packed_engine(bit_graph g);
  explicit packed_engine(const graph_matrix& g) : packed_engine(to_bit_graph(g)) {}

  int nodes() const { return node_count(graph); }
  bool adjacent(int a, int b) const { return ::adjacent(graph, a, b); }
  bool is_line(int a, int b) const { return ::is_line(graph, a, b); }
  bool is_arrow(int a, int b) const { return ::is_arrow(graph, a, b); }
  bool reaches(int a, int b) const { return reach.test(a, b); }
  // Between close_candidate_with_arrow and the test, the candidate closure
  // is only read at single entries, and most such proposals end there (a
  // precondition or a bound fails): a path through the new arrow a -> b
  // runs x ... a -> b ... y, so the entry is read off the current closure
  // and the rows are only brought up to date by the test.
  bool cand_reaches(int x, int y) const {
    if (pending.a < 0) return cand_reach.test(x, y);
    return reach.test(x, y) || (reach.test(x, pending.a) && reach.test(pending.b, y));
  }
  void set_entry(int i, int j, int v) {
    const bool was = ::adjacent(graph, i, j);
    ::set_entry(graph, i, j, v);
    if (::adjacent(graph, i, j) != was) follow_adjacency(i, j, !was);
  }
  void close_candidate_with_arrow(int a, int b);
  bool test(const change& ch);
  void accept();

  // What it holds on the heap now, and at the most for n nodes: eleven bit
  // matrices (the graph's two, two closures, two marks, the component rows
  // and two in each workspace), the neighbour lists, and rows and arrays
  // of n.
  std::size_t heap_bytes() const;
  static double bytes_for(int n);

 private:
  static void sync(bit_matrix& cand, const bit_matrix& current, differing& d);
  void touch(int c, bool whole, const word* rows);
  void add_changed_pair(const validity_workspace& w, int x, int y, bool line, bool added);
  void touch_head_component(const validity_workspace& w, int x, int y, bool line, bool added);
  void remark_shared_lone_heads(const validity_workspace& w, int x, int y, bool line, bool added);
  void touch_shared_components(const validity_workspace& w, int x, int y, bool line, bool added);
  void remark_lone(int t, int h);
  bool test_whole();
  void follow_adjacency(int a, int b, bool joined);
  static int list_slots(int n);
};
