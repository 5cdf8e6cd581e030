#include "graph/matrix.h"

#include "graph/build_stop.h"

graph_matrix make_matrix(std::int32_t n) {
  return graph_matrix(static_cast<std::size_t>(n),
                      std::vector<std::int32_t>(static_cast<std::size_t>(n), 0));
}

void copy_matrix(const graph_matrix& src, graph_matrix& dst) {
  const int n = node_count(src);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) dst[i][j] = src[i][j];
  }
}

bool has_cycle_through_arrow(const graph_matrix& graph, const graph_matrix& reach) {
  const int n = node_count(graph);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (is_arrow(graph, i, j) && reach[j][i] == 1) return true;
    }
  }
  return false;
}

void compute_reach(const graph_matrix& graph, graph_matrix& reach) {
  const int n = node_count(graph);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) reach[i][j] = graph[i][j];
    reach[i][i] = 1;
  }
  // The first step of a path is taken from the graph itself, the rest from the
  // growing row of its target; in-place updates let later rows see earlier ones.
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < n; ++i) {
      build_checkpoint();
      for (int j = 0; j < n; ++j) {
        if (graph[i][j] != 1) continue;
        for (int k = 0; k < n; ++k) {
          if (reach[j][k] == 1 && reach[i][k] == 0) {
            reach[i][k] = 1;
            changed = true;
          }
        }
      }
    }
  }
}
