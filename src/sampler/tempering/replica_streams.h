// The random streams of replica exchange. Copy c of chain k of seed S draws
// from std::mt19937 seeded with std::seed_seq{S, k, 1, c}, and the exchange
// decisions of that chain from std::seed_seq{S, k, 2}. The streams belong to
// the weights, not to the graphs that move between them, and depend on S, k
// and c alone: not on the threads, nor on how many chains run. None of them
// is the stream of a plain chain (S itself for chain 0, std::seed_seq{S, k}
// otherwise): a run with --replicas is another run of the same seed, and
// shares no stream with the plain one.
#pragma once

#include <cstdint>
#include <random>

inline std::mt19937 copy_generator(std::uint32_t seed, std::uint32_t chain, std::uint32_t copy) {
  std::seed_seq seq{seed, chain, 1U, copy};
  return std::mt19937(seq);
}

inline std::mt19937 exchange_generator(std::uint32_t seed, std::uint32_t chain) {
  std::seed_seq seq{seed, chain, 2U};
  return std::mt19937(seq);
}
