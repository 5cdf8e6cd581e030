/*
 * Converts between codes and matrices; the nested loops must keep the pair order of code_pairs(),
 * or codes would change meaning.
 */
#include "exact/graph_code.h"

std::vector<std::pair<int, int>> code_pairs(int n) {
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) pairs.emplace_back(i, j);
  }
  return pairs;
}

graph_matrix graph_from_code(int n, std::uint64_t code) {
  graph_matrix g = make_matrix(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const auto state = code & 3U;
      code >>= 2U;
      if (state == 1 || state == 3) g[i][j] = 1;
      if (state == 2 || state == 3) g[j][i] = 1;
    }
  }
  return g;
}

std::uint64_t code_of(const graph_matrix& graph) {
  const int n = node_count(graph);
  std::uint64_t code = 0;
  int shift = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const std::uint64_t state = (graph[i][j] != 0 ? 1U : 0U) | (graph[j][i] != 0 ? 2U : 0U);
      code |= state << shift;
      shift += 2;
    }
  }
  return code;
}

// Two bits for each of n(n-1)/2 pairs; the shift stays below 64 up to n = 8.
std::uint64_t assignment_count(int n) {
  return std::uint64_t{1} << static_cast<unsigned>(n * (n - 1));
}
