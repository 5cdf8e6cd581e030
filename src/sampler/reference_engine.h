// The reference engine: the graph matrix, full closures and the
// straightforward validity test.
#pragma once

#include "graph/matrix.h"
#include "graph/reference_validity.h"
#include "sampler/moves.h"

struct reference_engine {
  graph_matrix graph;
  graph_matrix reach;
  graph_matrix cand_reach;
  graph_matrix cand_marks;

  // Starts the walk from `g`, a valid graph free of cycles through an arrow.
  explicit reference_engine(graph_matrix g);

  int nodes() const { return node_count(graph); }
  bool adjacent(int a, int b) const { return ::adjacent(graph, a, b); }
  bool is_line(int a, int b) const { return ::is_line(graph, a, b); }
  bool is_arrow(int a, int b) const { return ::is_arrow(graph, a, b); }
  bool reaches(int a, int b) const { return reach[a][b] == 1; }
  bool cand_reaches(int a, int b) const { return cand_reach[a][b] == 1; }
  void set_entry(int i, int j, int v) { graph[i][j] = v; }
  void close_candidate_with_arrow(int /*a*/, int /*b*/) {
    compute_reach(graph, cand_reach);
  }
  bool test(const change& ch) {
    const bool valid = is_valid_graph(graph, cand_reach, cand_marks);
    return valid && !(turns_edges(ch.kind) && has_cycle_through_arrow(graph, cand_reach));
  }
  void accept() { copy_matrix(cand_reach, reach); }

  // The four matrices of 32-bit entries it holds for n nodes.
  static double bytes_for(int n);
};
