// The random stream of each chain of a run. Chain 0 of seed S is the plain
// walk, std::mt19937 seeded with S; chain k >= 1 is seeded with
// std::seed_seq{S, k}. A chain's stream thus depends on S and k alone, not
// on how many chains run, on which thread or machine, or in which order.
#pragma once

#include <cstdint>
#include <random>

// How many values one draw of a stream takes (std::mt19937 gives 32 bits):
// a draw u decides a move kept with probability p by u < p * draw_values.
inline constexpr double draw_values = 4294967296.0;

inline std::mt19937 chain_generator(std::uint32_t seed, std::uint32_t chain) {
  if (chain == 0) return std::mt19937(seed);
  std::seed_seq seq{seed, chain};
  return std::mt19937(seq);
}
