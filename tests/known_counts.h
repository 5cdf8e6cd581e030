// The exact counts of graphs on one to six nodes, for every test that needs
// them: all assignments of nothing, an arrow either way or a line to each
// pair; the valid ones (not counted on six nodes); the valid ones free of
// cycles through an arrow, all of which the walk reaches from the empty
// graph.
#pragma once

#include <cstdint>
#include <vector>

struct known_count {
  int n;
  std::uint64_t assignments;
  std::uint64_t valid;  // 0: not counted
  std::uint64_t valid_acyclic;
};

inline const std::vector<known_count>& known_counts() {
  static const std::vector<known_count> counts = {
      {1, 1, 1, 1},
      {2, 4, 2, 2},
      {3, 64, 11, 11},
      {4, 4096, 488, 200},
      {5, 1048576, 280999, 11519},
      {6, 1073741824, 0, 1853976},
  };
  return counts;
}

inline const known_count& known_count_for(int n) {
  return known_counts().at(static_cast<std::size_t>(n - 1));
}

// Of the valid graphs free of cycles through an arrow on one to five nodes,
// those that some directed acyclic graph with the same adjacencies and the
// same complexes stands for.
struct known_dag_model_count {
  int n;
  std::uint64_t dag_models;
};

inline const std::vector<known_dag_model_count>& known_dag_model_counts() {
  static const std::vector<known_dag_model_count> counts = {
      {1, 1}, {2, 2}, {3, 11}, {4, 185}, {5, 8782},
  };
  return counts;
}
