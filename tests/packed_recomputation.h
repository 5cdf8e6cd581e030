// The full recomputation of the packed test, held to the reference by the
// equivalence tests: what the packed engine's kept state is checked against
// beyond the reference's reach.
#pragma once

#include <string>

#include "graph/packed_graph.h"
#include "graph/packed_validity.h"
#include "sampler/packed_engine.h"

// "" when the kept marks and closure of `e` are those of its graph and the
// graph is valid, else what is wrong.
inline std::string differs_from_full_recomputation(const packed_engine& e) {
  const int n = e.nodes();
  bit_matrix marks = make_bit_matrix(n);
  bit_matrix reach = make_bit_matrix(n);
  validity_workspace ws = make_validity_workspace(n);
  packed::find_line_components(e.graph, ws);
  if (!packed::closure_by_components(e.graph, ws, reach)) return "a cycle through an arrow";
  packed::mark_complexes(e.graph, ws, marks);
  if (e.marks.bits != marks.bits) return "marks differ";
  if (e.reach.bits != reach.bits) return "closure differs";
  return packed::all_protected(e.graph, ws, reach, marks) ? "" : "an invalid graph was accepted";
}
