// The engines the walk runs on: the reference engine (the graph matrix and
// the straightforward test), the fast engine (packed rows, incremental
// closures) and a verifying engine that runs both and compares them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../graph/graph.h"
#include "chain.h"

// The reference engine: the graph matrix itself, the straightforward
// validity test and full closures.
struct reference_engine {
  graph_matrix& graph;
  graph_matrix reach;
  graph_matrix cand_reach;
  graph_matrix cand_marks;

  explicit reference_engine(graph_matrix& g);

  int nodes() const { return node_count; }
  bool adjacent(int a, int b) const { return ::adjacent(graph, a, b); }
  bool is_line(int a, int b) const { return ::is_line(graph, a, b); }
  bool is_arrow(int a, int b) const { return ::is_arrow(graph, a, b); }
  bool reaches(int a, int b) const { return reach[a][b] == 1; }
  bool cand_reaches(int a, int b) const { return cand_reach[a][b] == 1; }
  void set_entry(int i, int j, int v) { graph[i][j] = v; }
  void close_candidate_with_arrow(int /*a*/, int /*b*/) {
    compute_reach(graph, cand_reach);
  }
  bool test(const change& /*ch*/) {
    return is_valid_graph(graph, cand_reach, cand_marks);
  }
  void accept() { copy_matrix(cand_reach, reach); }
};

// The fast engine: packed rows, closures updated in place when an edge is
// added, and the fast validity test. It makes exactly the decisions of the
// reference engine. The marks of the current graph are kept, and a
// candidate recomputes only those rows of the components its change touches.
struct fast_engine {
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
  // Per test: the components whose marks the change touches, and in each
  // the rows (tails) to recompute, or all of them.
  std::int64_t tests = 0;
  std::vector<int> touched;
  bit_matrix comp_rows;
  std::vector<std::int64_t> touched_at;
  std::vector<char> whole_comp;
  std::vector<word> pair_rows;
  std::vector<word> hit_by_first;
  std::vector<word> hit_by_second;

  explicit fast_engine(const graph_matrix& g);

  int nodes() const { return graph.out.n; }
  bool adjacent(int a, int b) const { return ::adjacent(graph, a, b); }
  bool is_line(int a, int b) const { return ::is_line(graph, a, b); }
  bool is_arrow(int a, int b) const { return ::is_arrow(graph, a, b); }
  bool reaches(int a, int b) const { return reach.test(a, b); }
  bool cand_reaches(int a, int b) const { return cand_reach.test(a, b); }
  void set_entry(int i, int j, int v) { ::set_entry(graph, i, j, v); }
  void close_candidate_with_arrow(int a, int b);
  bool test(const change& ch);
  void accept();

 private:
  static void sync(bit_matrix& cand, const bit_matrix& current, differing& d);
  void touch(int c, bool whole, const word* rows);
  void add_changed_pair(const validity_workspace& w, int x, int y, bool line);
};

// Raised by verified_engine when the engines disagree.
struct engine_mismatch : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs the reference engine beside the fast one on every proposal and throws
// engine_mismatch at the first closure entry or outcome they disagree on.
struct verified_engine {
  reference_engine ref;
  fast_engine fast;

  explicit verified_engine(graph_matrix& g) : ref(g), fast(g) {}

  int nodes() const { return ref.nodes(); }
  bool adjacent(int a, int b) const { return ref.adjacent(a, b); }
  bool is_line(int a, int b) const { return ref.is_line(a, b); }
  bool is_arrow(int a, int b) const { return ref.is_arrow(a, b); }
  bool reaches(int a, int b) const {
    return agree(ref.reaches(a, b), fast.reaches(a, b), "closure", a, b);
  }
  bool cand_reaches(int a, int b) const {
    return agree(ref.cand_reaches(a, b), fast.cand_reaches(a, b),
                 "candidate closure", a, b);
  }
  void set_entry(int i, int j, int v) {
    ref.set_entry(i, j, v);
    fast.set_entry(i, j, v);
  }
  void close_candidate_with_arrow(int a, int b) {
    ref.close_candidate_with_arrow(a, b);
    fast.close_candidate_with_arrow(a, b);
  }
  bool test(const change& ch);
  void accept() {
    ref.accept();
    fast.accept();
  }

 private:
  static bool agree(bool r, bool f, const char* what, int a, int b);
};

// Continues the walk on `graph` (changed in place) for n_its iterations:
// run_chain with the reference engine, run_chain_fast with the fast engine,
// run_chain_verified with both side by side.
template <class Gen>
void run_chain(std::int64_t& success_count, graph_matrix& graph,
               std::int64_t n_its, Gen& gen) {
  reference_engine e(graph);
  run_engine(e, success_count, n_its, gen);
}

template <class Gen>
void run_chain_fast(std::int64_t& success_count, graph_matrix& graph,
                    std::int64_t n_its, Gen& gen) {
  fast_engine e(graph);
  run_engine(e, success_count, n_its, gen);
  to_graph_matrix(e.graph, graph);
}

template <class Gen>
void run_chain_verified(std::int64_t& success_count, graph_matrix& graph,
                        std::int64_t n_its, Gen& gen) {
  verified_engine e(graph);
  run_engine(e, success_count, n_its, gen);
}
