/*
 * Reads a graph as two bit matrices: a bit set in both a node's out row and its in row is a line,
 * one set in the out row alone an arrow leaving the node. measure() counts edges in one popcount
 * pass and finds the line components by a search, then asks is_dag_model, whose cycle check uses
 * line_component_of too. No state is kept between calls.
 */
#include "measures/measures.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

struct edge_counts {
  std::int64_t arrows = 0;
  std::int64_t lines = 0;
};

// Arrows are counted at their tails, lines at both ends; a zero word of
// `out` holds neither, which spares most of a sparse graph's words.
edge_counts count_edges(const bit_graph& g) {
  std::int64_t arrows = 0;
  std::int64_t line_ends = 0;
  for (int v = 0; v < node_count(g); ++v) {
    const word* o = g.out.row(v);
    const word* i = g.in.row(v);
    for (int w = 0; w < g.out.words; ++w) {
      if (o[w] == 0) continue;
      arrows += std::popcount(o[w] & ~i[w]);
      // For a -> b, b - c this finds one arrow at a and one line end each at b and c, so line_ends
      // is 2 and halves to one line.
      line_ends += std::popcount(o[w] & i[w]);
    }
  }
  return {arrows, line_ends / 2};
}

}  // namespace

std::int64_t arrow_count(const bit_graph& g) { return count_edges(g).arrows; }

// Grows each component from its smallest node along lines into the nodes not
// yet taken.
std::vector<int> line_component_of(const bit_graph& g) {
  const int n = node_count(g);
  const int words = g.out.words;
  std::vector<word> unseen(static_cast<std::size_t>(words), 0);
  for (int v = 0; v < n; ++v) unseen[v >> 6] |= word{1} << (v & 63);
  std::vector<int> comp(static_cast<std::size_t>(n), -1);
  std::vector<int> stack;
  int count = 0;
  for (int start = 0; start < n; ++start) {
    if (comp[start] >= 0) continue;
    unseen[start >> 6] &= ~(word{1} << (start & 63));
    comp[start] = count;
    stack.assign(1, start);
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      const word* o = g.out.row(v);
      const word* i = g.in.row(v);
      for (int w = 0; w < words; ++w) {
        word fresh = o[w] & i[w] & unseen[w];
        // Cleared before the nodes are stacked, so a node with several neighbours in the component
        // is numbered and pushed only once.
        unseen[w] &= ~fresh;
        while (fresh != 0) {
          const int u = w * 64 + std::countr_zero(fresh);
          comp[u] = count;
          stack.push_back(u);
          fresh &= fresh - 1;
        }
      }
    }
    ++count;
  }
  return comp;
}

graph_measures measure(const bit_graph& g) {
  graph_measures m;
  const edge_counts counts = count_edges(g);
  m.arrows = counts.arrows;
  m.lines = counts.lines;
  m.edges = m.arrows + m.lines;
  const std::vector<int> comp = line_component_of(g);
  // A graph without lines has as many components as nodes, hence a slot per node; slots past the
  // last component stay 0 and are skipped below.
  std::vector<std::int64_t> sizes(comp.size(), 0);
  for (const int c : comp) ++sizes[c];
  for (const std::int64_t size : sizes) {
    if (size > 0) ++m.components;
    m.largest_component = std::max(m.largest_component, size);
  }
  m.undirected = m.arrows == 0;
  m.directed = m.lines == 0;
  m.dag_model = is_dag_model(g);
  return m;
}

// The order must stay that of measure_names, which names these values by position.
std::array<double, measure_count> measure_values(const graph_measures& m) {
  return {static_cast<double>(m.arrows),
          static_cast<double>(m.lines),
          static_cast<double>(m.edges),
          static_cast<double>(m.components),
          static_cast<double>(m.largest_component),
          m.undirected ? 1.0 : 0.0,
          m.directed ? 1.0 : 0.0,
          m.dag_model ? 1.0 : 0.0};
}
