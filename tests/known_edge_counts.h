// The exact numbers of valid graphs free of cycles through an arrow on two
// to eight nodes by number of edges (0, 1, ..., n(n-1)/2): the sums by
// edges of ombrel-count's census (exact/orbit_census.h), which add up to
// the counts of known_counts.h.
#pragma once

#include <cstdint>
#include <vector>

struct known_edge_count {
  int n;
  std::vector<std::uint64_t> by_edges;
};

inline const std::vector<known_edge_count>& known_edge_counts() {
  static const std::vector<known_edge_count> counts = {
      {2, {1, 1}},
      {3, {1, 3, 6, 1}},
      {4, {1, 6, 27, 72, 69, 24, 1}},
      {5, {1, 10, 75, 410, 1495, 3042, 3505, 2180, 720, 80, 1}},
      {6, {1, 15, 165, 1415, 9315, 44409, 142525, 305385, 441435, 436890, 296475, 133590, 36745,
           5370, 240, 1}},
      {7, {1, 21, 315, 3780, 36855, 286146, 1706873, 7541985, 24427095, 58534280, 105516159,
           145277307, 154248080, 126443310, 79445880, 37579927, 12954732, 3069045, 451395, 33180,
           672, 1}},
  };
  return counts;
}

inline const known_edge_count& known_edge_count_for(int n) {
  return known_edge_counts().at(static_cast<std::size_t>(n - 2));
}
