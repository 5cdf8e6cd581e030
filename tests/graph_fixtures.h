// Small named graphs for the tests, written as edge lists:
// "0>2 1>2 2-3" is the arrows 0 -> 2 and 1 -> 2 and the line 2 - 3.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graph/matrix.h"
#include "graph/packed_graph.h"
#include "graph/packed_validity.h"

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
  const int n = node_count(g);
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
  const int n = node_count(g);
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

// The packed test on the matrix layout, so that both tests answer the same
// tables.
inline bool packed_validity(const graph_matrix& graph, graph_matrix& reach,
                            graph_matrix& marks) {
  const int n = node_count(graph);
  const bit_graph g = to_bit_graph(graph);
  bit_matrix r = make_bit_matrix(n);
  bit_matrix m = make_bit_matrix(n);
  validity_workspace ws = make_validity_workspace(n);
  const bool valid = packed::is_valid(g, r, m, ws);
  to_graph_matrix(r, reach);
  to_graph_matrix(m, marks);
  return valid;
}

// Arbitrary assignments at a given density, most of them with cycles through
// arrows on larger n, and acyclic ones built by orienting arrows along a
// random order of the nodes.
inline graph_matrix random_graph(int n, double edge_p, double line_p, bool acyclic,
                          std::mt19937& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<int> rank(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rank[i] = i;
  std::shuffle(rank.begin(), rank.end(), gen);
  graph_matrix g = make_matrix(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (u(gen) >= edge_p) continue;
      if (u(gen) < line_p) {
        g[i][j] = g[j][i] = 1;
      } else if (acyclic ? rank[i] < rank[j] : u(gen) < 0.5) {
        g[i][j] = 1;
      } else {
        g[j][i] = 1;
      }
    }
  }
  return g;
}

// Lines only join nodes in one block of a random partition, so that arrows
// between blocks keep the graph free of cycles through an arrow.
inline graph_matrix random_blocked_graph(int n, int blocks, double line_p, double arrow_p,
                                  std::mt19937& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<int> block(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) block[i] = static_cast<int>(gen() % blocks);
  graph_matrix g = make_matrix(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (block[i] == block[j]) {
        if (u(gen) < line_p) g[i][j] = g[j][i] = 1;
      } else if (u(gen) < arrow_p) {
        if (block[i] < block[j]) {
          g[i][j] = 1;
        } else {
          g[j][i] = 1;
        }
      }
    }
  }
  return g;
}

