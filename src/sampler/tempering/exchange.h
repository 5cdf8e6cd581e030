// The exchange of graphs between two copies of the walk at weights w_i and
// w_j, holding e_i and e_j edges. The joint target is the product of
// W^(edges) over the copies, so the exchange is a Metropolis-Hastings move
// accepted with probability min(1, (w_i / w_j)^(e_j - e_i)), decided by one
// draw u, an unsigned 32-bit value: accepted when u < that ratio * 2^32.
// Exactly ceil(ratio * 2^32) of the 2^32 draws accept (all of them at a
// ratio of 1 or more).
#pragma once

#include <cmath>
#include <cstdint>

#include "sampler/chain_streams.h"

// The ratio times 2^32.
inline double exchange_threshold(double w_i, double w_j, std::int64_t e_i, std::int64_t e_j) {
  return std::pow(w_i / w_j, static_cast<double>(e_j - e_i)) * draw_values;
}

inline bool exchange_accepted(double w_i, double w_j, std::int64_t e_i, std::int64_t e_j,
                              std::uint32_t u) {
  return static_cast<double>(u) < exchange_threshold(w_i, w_j, e_i, e_j);
}
