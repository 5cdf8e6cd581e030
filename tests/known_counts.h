// The exact counts of graphs on one to eight nodes, for every test that
// needs them: all assignments of nothing, an arrow either way or a line to
// each pair; the valid ones (not counted above five nodes); the valid ones
// free of cycles through an arrow, all of which the walk reaches from the
// empty graph (searched up to six nodes; seven and eight by isomorphism
// classes, ombrel-count 7 and 8).
#pragma once

#include <array>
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
      {7, 4398046511104, 0, 757557039},
      {8, 72057594037927936, 0, 742204135472},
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

// The exact mean of each measure (in the order of measure_names) over the
// valid graphs free of cycles through an arrow on seven and eight nodes, as
// fractions: ombrel-count 7 --stats and ombrel-count 8 --stats.
struct known_fraction {
  std::int64_t num, den;
  double value() const { return static_cast<double>(num) / static_cast<double>(den); }
};

struct known_exact_means {
  int n;
  std::array<known_fraction, 8> means;
};

inline const std::vector<known_exact_means>& known_large_means() {
  static const std::vector<known_exact_means> means = {
      {7,
       {{{2136566698, 252519013},
         {823087370, 252519013},
         {2959654068, 252519013},
         {3118700081, 757557039},
         {2329134172, 757557039},
         {2097152, 757557039},
         {7736702, 757557039},
         {312510571, 757557039}}}},
      {8,
       {{{1091199048121, 92775516934},
         {691233758537, 185551033868},
         {2873631854779, 185551033868},
         {218533942645, 46387758467},
         {2351686705441, 742204135472},
         {16777216, 46387758467},
         {3879688031, 742204135472},
         {53033350625, 185551033868}}}},
  };
  return means;
}
