// Graphs on a few nodes numbered by their code: two bits per pair i < j, the
// pairs taken in the order (0,1), (0,2), ..., (1,2), ..., lowest bits first;
// 0 for nothing, 1 for the arrow i -> j, 2 for the arrow j -> i, 3 for a line.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graph/matrix.h"
#include "sampler/walk_engine.h"

// Enumerating 4^(n(n-1)/2) assignments is out of reach beyond this.
inline constexpr int max_census_nodes = 6;

// The pairs (i, j), i < j, in code order.
std::vector<std::pair<int, int>> code_pairs(int n);
// The position of pair {i, j} (i != j) in code order.
inline int code_pair_index(int n, int i, int j) {
  if (i > j) std::swap(i, j);
  return i * n - i * (i + 1) / 2 + (j - i - 1);
}

graph_matrix graph_from_code(int n, std::uint64_t code);
std::uint64_t code_of(const graph_matrix& graph);

// The code of the graph an engine holds.
template <walk_engine Engine>
std::uint64_t code_of(const Engine& e) {
  std::uint64_t code = 0;
  int shift = 0;
  for (int i = 0; i < e.nodes(); ++i) {
    for (int j = i + 1; j < e.nodes(); ++j) {
      const std::uint64_t state = e.is_line(i, j)    ? 3U
                                  : e.is_arrow(i, j) ? 1U
                                  : e.is_arrow(j, i) ? 2U
                                                     : 0U;
      code |= state << shift;
      shift += 2;
    }
  }
  return code;
}

// 4^(n(n-1)/2).
std::uint64_t assignment_count(int n);
