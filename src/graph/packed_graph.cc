/*
 * Allocates zeroed bit matrices and converts between them and matrices with one entry per cell.
 * Packing first zeroes the target and then sets bits for nonzero entries only, so old contents
 * don't matter; unpacking a graph reads its out half alone, as in holds the same entries
 * transposed.
 */
#include "graph/packed_graph.h"

#include <algorithm>

bit_matrix make_bit_matrix(int n) {
  bit_matrix m;
  m.n = n;
  m.words = words_for(n);
  m.bits.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(m.words), 0);
  return m;
}

bit_graph make_bit_graph(int n) { return {make_bit_matrix(n), make_bit_matrix(n)}; }

void load_bit_graph(const graph_matrix& graph, bit_graph& g) {
  std::fill(g.out.bits.begin(), g.out.bits.end(), word{0});
  std::fill(g.in.bits.begin(), g.in.bits.end(), word{0});
  for (int i = 0; i < g.out.n; ++i) {
    for (int j = 0; j < g.out.n; ++j) {
      if (graph[i][j] != 0) set_entry(g, i, j, 1);
    }
  }
}

bit_graph to_bit_graph(const graph_matrix& graph) {
  bit_graph g = make_bit_graph(node_count(graph));
  load_bit_graph(graph, g);
  return g;
}

void to_graph_matrix(const bit_graph& g, graph_matrix& graph) {
  to_graph_matrix(g.out, graph);
}

void to_graph_matrix(const bit_matrix& m, graph_matrix& out) {
  for (int i = 0; i < m.n; ++i) {
    for (int j = 0; j < m.n; ++j) out[i][j] = m.test(i, j) ? 1 : 0;
  }
}

void to_bit_matrix(const graph_matrix& m, bit_matrix& out) {
  std::fill(out.bits.begin(), out.bits.end(), word{0});
  for (int i = 0; i < out.n; ++i) {
    for (int j = 0; j < out.n; ++j) {
      // Any nonzero value becomes one bit, so a 2 would come back as 1.
      if (m[i][j] != 0) out.set(i, j);
    }
  }
}
