#include "graph/largest_chain_graph.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/build_stop.h"
#include "graph/packed_validity.h"

namespace {

void or_row(word* into, const word* row, int words) {
  for (int w = 0; w < words; ++w) into[w] |= row[w];
}

bool test_bit(const std::vector<word>& row, int j) {
  return ((row[static_cast<std::size_t>(j >> 6)] >> (j & 63)) & 1U) != 0;
}

}  // namespace

arrow_ends first_unprotected_arrow(const bit_graph& g, const bit_matrix& reach,
                                   const bit_matrix& marks) {
  const int n = node_count(g);
  const int words = g.out.words;
  std::vector<word> marked_heads(static_cast<std::size_t>(words));
  std::vector<word> covered(static_cast<std::size_t>(words));
  for (int i = 0; i < n; ++i) {
    build_checkpoint();
    // The heads of i's arrows that need a cover: unmarked arrows only.
    bool any = false;
    for (int j = 0; j < n && !any; ++j) any = is_arrow(g, i, j) && !marks.test(i, j);
    if (!any) continue;
    // Every tail a that i reaches lends its marked arrows' heads b, and
    // every node such a b reaches is covered.
    std::fill(marked_heads.begin(), marked_heads.end(), 0);
    std::fill(covered.begin(), covered.end(), 0);
    for (int a = 0; a < n; ++a) {
      if (reach.test(i, a)) or_row(marked_heads.data(), marks.row(a), words);
    }
    for (int b = 0; b < n; ++b) {
      if (test_bit(marked_heads, b)) or_row(covered.data(), reach.row(b), words);
    }
    for (int j = 0; j < n; ++j) {
      if (is_arrow(g, i, j) && !marks.test(i, j) && !test_bit(covered, j)) return {i, j};
    }
  }
  return {};
}

bit_graph largest_chain_graph(bit_graph dag) {
  const int n = node_count(dag);
  for (int i = 0; i < n; ++i) {
    build_checkpoint();
    for (int j = i + 1; j < n; ++j) {
      if (is_line(dag, i, j)) {
        throw std::invalid_argument("largest_chain_graph: a DAG has no line " +
                                    std::to_string(i) + " - " + std::to_string(j));
      }
    }
  }
  bit_matrix reach = make_bit_matrix(n);
  bit_matrix marks = make_bit_matrix(n);
  validity_workspace ws = make_validity_workspace(n);
  packed::find_line_components(dag, ws);
  if (!packed::closure_by_components(dag, ws, reach)) {
    throw std::invalid_argument("largest_chain_graph: the graph has a directed cycle");
  }
  while (!packed::is_valid(dag, reach, marks, ws)) {
    build_checkpoint();
    const arrow_ends a = first_unprotected_arrow(dag, reach, marks);
    // The validity test and the scan read protection alike; a gap between
    // them is a fault in one of them, not a property of the graph.
    if (a.tail < 0) throw std::logic_error("largest_chain_graph: invalid, yet every arrow covered");
    set_entry(dag, a.head, a.tail, 1);
  }
  return dag;
}

std::optional<bit_graph> largest_chain_graph(bit_graph dag, const std::function<bool()>& go_on) {
  return unless_stopped(go_on, [&] { return largest_chain_graph(std::move(dag)); });
}
