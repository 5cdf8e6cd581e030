// The closure of a small graph (one bit mask of reached nodes per node) kept
// while its pairs are assigned one by one, so that an assignment closing a
// cycle through an arrow is refused at once. Pair states as in
// exact/graph_code.h.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

// No exact count goes beyond eight nodes; the masks are copied at every
// step of an enumeration, so they stay small.
inline constexpr int max_closure_nodes = 8;

struct arrow_closure {
  int n = 0;
  std::array<std::uint32_t, max_closure_nodes> reach{};  // bit k of reach[i]: i reaches k

  explicit arrow_closure(int nodes) : n(nodes) { clear(); }

  void clear() {
    for (int i = 0; i < n; ++i) reach[i] = 1U << i;
  }
  bool reaches(int i, int j) const { return ((reach[i] >> j) & 1U) != 0; }

  // Adds state s (0 nothing, 1 i -> j, 2 j -> i, 3 a line) to the pair
  // (i, j) of a graph free of cycles through an arrow; false, changing
  // nothing, when that closes one. Along lines alone i and j may reach each
  // other; a line between two nodes of which only one reaches the other
  // closes a cycle through an arrow.
  bool add(int i, int j, std::uint64_t s) {
    if (s == 0) return true;
    if (s == 2) std::swap(i, j);
    std::uint32_t from = 0;
    if (s == 3) {
      if (reaches(i, j) != reaches(j, i)) return false;
      from = reach[i] | reach[j];
    } else {
      if (reaches(j, i)) return false;
      from = reach[j];
    }
    for (int k = 0; k < n; ++k) {
      if (reaches(k, i) || (s == 3 && reaches(k, j))) reach[k] |= from;
    }
    return true;
  }
};
