// An engine for the exhaustive counts on a few nodes: the graph as one bit
// mask of out-neighbours per node, full closures of masks, and as validity
// test the membership of the changed graph in a sorted list of codes.
//
// Given the list of valid graphs free of cycles through an arrow, it makes
// exactly the decisions of the real engines: a move's preconditions keep
// the changed graph free of cycles through an arrow, so it is valid exactly
// when it is listed; a move that turns edges (turns_edges), which may close
// such a cycle, finds the graph unlisted then, as the real engines refuse it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "exact/graph_code.h"
#include "sampler/moves.h"

struct listed_engine {
  using masks = std::array<std::uint32_t, max_census_nodes>;

  int n;
  const std::vector<std::uint64_t>* listed;  // sorted codes
  std::uint64_t code = 0;
  masks out{};  // bit j of out[i]: graph[i][j] = 1
  masks reach{};
  masks cand_reach{};

  listed_engine(int nodes, std::uint64_t start, const std::vector<std::uint64_t>& list)
      : n(nodes), listed(&list) {
    const graph_matrix g = graph_from_code(n, start);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (g[i][j] != 0) set_entry(i, j, 1);
      }
    }
    reach = closure();
  }

  int nodes() const { return n; }
  bool entry(int i, int j) const { return ((out[i] >> j) & 1U) != 0; }
  bool adjacent(int a, int b) const { return entry(a, b) || entry(b, a); }
  bool is_line(int a, int b) const { return entry(a, b) && entry(b, a); }
  bool is_arrow(int a, int b) const { return entry(a, b) && !entry(b, a); }
  bool reaches(int a, int b) const { return ((reach[a] >> b) & 1U) != 0; }
  bool cand_reaches(int a, int b) const { return ((cand_reach[a] >> b) & 1U) != 0; }
  void set_entry(int i, int j, int v) {
    // Bit 0 of a pair's state is its lower node's entry towards the higher.
    // The walk never sets an entry of a node towards itself, so i != j.
    const int bit = 2 * code_pair_index(n, i, j) + (i < j ? 0 : 1);
    const std::uint64_t pair_bit = std::uint64_t{1} << bit;  // NOLINT(clang-analyzer-core.UndefinedBinaryOperatorResult)
    if (v != 0) {
      out[i] |= 1U << j;
      code |= pair_bit;
    } else {
      out[i] &= ~(1U << j);
      code &= ~pair_bit;
    }
  }
  void close_candidate_with_arrow(int /*a*/, int /*b*/) { cand_reach = closure(); }
  bool test(const change& /*ch*/) {
    cand_reach = closure();
    return std::binary_search(listed->begin(), listed->end(), code);
  }
  void accept() { reach = cand_reach; }

 private:
  masks closure() const {
    masks r{};
    for (int i = 0; i < n; ++i) r[i] = out[i] | (1U << i);
    for (bool grew = true; grew;) {
      grew = false;
      for (int i = 0; i < n; ++i) {
        std::uint32_t next = r[i];
        for (int j = 0; j < n; ++j) {
          if (((r[i] >> j) & 1U) != 0) next |= r[j];
        }
        grew = grew || next != r[i];
        r[i] = next;
      }
    }
    return r;
  }
};
