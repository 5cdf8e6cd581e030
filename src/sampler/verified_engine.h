// The verifying engine: runs the reference engine beside the packed one on
// every proposal and throws engine_mismatch at the first closure entry or
// outcome they disagree on.
#pragma once

#include <stdexcept>

#include "graph/matrix.h"
#include "sampler/moves.h"
#include "sampler/packed_engine.h"
#include "sampler/reference_engine.h"

// Carries the differing entry or outcome, with both engines' answers, in its message.
struct engine_mismatch : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Both engines start from one graph and get the same changes in the same order, so their answers
// can be compared at any point. Lookups of the graph itself ask the reference alone; closure
// lookups ask both.
struct verified_engine {
  reference_engine ref;
  packed_engine packed;

  explicit verified_engine(const graph_matrix& g) : ref(g), packed(g) {}

  int nodes() const { return ref.nodes(); }
  bool adjacent(int a, int b) const { return ref.adjacent(a, b); }
  bool is_line(int a, int b) const { return ref.is_line(a, b); }
  bool is_arrow(int a, int b) const { return ref.is_arrow(a, b); }
  bool reaches(int a, int b) const {
    return agree(ref.reaches(a, b), packed.reaches(a, b), "closure", a, b);
  }
  bool cand_reaches(int a, int b) const {
    return agree(ref.cand_reaches(a, b), packed.cand_reaches(a, b),
                 "candidate closure", a, b);
  }
  void set_entry(int i, int j, int v) {
    ref.set_entry(i, j, v);
    packed.set_entry(i, j, v);
  }
  // Compares nothing here, unlike test: an entry is checked when cand_reaches reads it.
  void close_candidate_with_arrow(int a, int b) {
    ref.close_candidate_with_arrow(a, b);
    packed.close_candidate_with_arrow(a, b);
  }
  bool test(const change& ch);
  void accept() {
    ref.accept();
    packed.accept();
  }

  // The sum, since both engines are held at once.
  static double bytes_for(int n) {
    return reference_engine::bytes_for(n) + packed_engine::bytes_for(n);
  }

 private:
  // Returns the shared answer when r equals f, else throws.
  static bool agree(bool r, bool f, const char* what, int a, int b);
};
