// Small named graphs for the tests, written as edge lists:
// "0>2 1>2 2-3" is the arrows 0 -> 2 and 1 -> 2 and the line 2 - 3.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graph.h"
#include "sampler.h"

inline graph_matrix graph_from_edges(int n, const std::string& edges) {
  graph_matrix g = make_matrix(n);
  std::istringstream in(edges);
  std::string edge;
  while (in >> edge) {
    const auto sep = edge.find_first_of(">-");
    const int a = std::stoi(edge.substr(0, sep));
    const int b = std::stoi(edge.substr(sep + 1));
    g[a][b] = 1;
    if (edge[sep] == '-') g[b][a] = 1;
  }
  return g;
}

// The closure by Warshall's algorithm, independent of compute_reach.
inline graph_matrix closure_of(const graph_matrix& g) {
  const int n = static_cast<int>(g.size());
  graph_matrix r = g;
  for (int i = 0; i < n; ++i) r[i][i] = 1;
  for (int k = 0; k < n; ++k) {
    for (int i = 0; i < n; ++i) {
      if (r[i][k] == 0) continue;
      for (int j = 0; j < n; ++j) r[i][j] |= r[k][j];
    }
  }
  return r;
}

// True when no arrow i -> j has its head reaching its tail, that is, no cycle
// through an arrow.
inline bool free_of_arrow_cycles(const graph_matrix& g) {
  const graph_matrix r = closure_of(g);
  const int n = static_cast<int>(g.size());
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (is_arrow(g, i, j) && r[j][i] == 1) return false;
    }
  }
  return true;
}

inline graph_matrix marks_from_pairs(int n,
                                     const std::vector<std::pair<int, int>>& pairs) {
  graph_matrix m = make_matrix(n);
  for (const auto& [i, j] : pairs) m[i][j] = 1;
  return m;
}
