/*
 * Prepares the state that extend() recurses on: the smaller graph's code is spread out to n-node
 * pair slots, then replayed into the closure and both adjacency directions, which must agree with
 * it.
 */
#include "exact/node_extension.h"

#include <algorithm>

// Slots depend on n: going from 3 nodes to 4, pair (1,2) moves from slot 2 to 3, since (0,3) now
// precedes it.
std::uint64_t widen_code(int n, std::uint64_t smaller_code) {
  std::uint64_t code = 0;
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = i + 1; j + 1 < n; ++j) {
      const std::uint64_t state = smaller_code & 3U;
      smaller_code >>= 2U;
      code |= state << (2 * code_pair_index(n, i, j));
    }
  }
  return code;
}

node_extension::node_extension(int n) : n_(n), closure_(n), g_(make_bit_graph(n)) {}

void node_extension::load(std::uint64_t smaller_code) {
  widened_ = widen_code(n_, smaller_code);
  std::fill(g_.out.bits.begin(), g_.out.bits.end(), word{0});
  std::fill(g_.in.bits.begin(), g_.in.bits.end(), word{0});
  closure_.clear();
  // Pairs in code order; each keeps the graph free of cycles through an
  // arrow because the whole graph is.
  std::uint64_t rest = widened_;
  for (int i = 0; i < n_; ++i) {
    for (int j = i + 1; j < n_; ++j) {
      const std::uint64_t s = rest & 3U;
      rest >>= 2U;
      if (s == 0) continue;
      closure_.add(i, j, s);
      if (s == 1 || s == 3) set_entry(g_, i, j, 1);
      if (s == 2 || s == 3) set_entry(g_, j, i, 1);
    }
  }
}
