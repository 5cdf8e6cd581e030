// Starts near the typical set: the largest chain graph of a random directed
// acyclic graph. The typical graph of the walk has about as many arrows as
// half the pairs and very few lines, as does the largest chain graph of a
// DAG of density one half, whereas the empty graph lies far from it. Such a
// start is not a sample: it only shortens the way in.
#pragma once

#include <cstdint>
#include <random>

#include "graph/packed_graph.h"
#include "sampler/walk_rules.h"

// The stream the start of copy c of chain k of seed S is drawn from:
// std::mt19937 seeded with std::seed_seq{S, k, 3, c} (c = 0 for a plain
// chain). It is none of the walk's streams (see chain_streams.h and
// replica_streams.h), so a start changes where a chain begins and nothing
// else of its walk.
inline std::mt19937 dag_start_generator(std::uint32_t seed, std::uint32_t chain,
                                        std::uint32_t copy) {
  std::seed_seq seq{seed, chain, 3U, copy};
  return std::mt19937(seq);
}

// The density of chain k's DAG when none is asked for: 0.3 + 0.4 * the
// fractional part of (0.5 + k * 0.6180339887...), so chain 0 starts at 0.5
// and each further chain falls into the widest gap left in [0.3, 0.7],
// on both sides of the typical graph's density.
double spread_density(std::uint32_t chain);

// A random DAG on n nodes where each pair is joined with probability p
// (0 <= p <= 1), the arrow pointing along a random order of the nodes.
// The draws, in this order, each one 32-bit output of `gen`: for
// i = n-1 down to 1, position (draw * (i+1)) >> 32 of the first i+1 nodes
// swaps with position i (the order); then for each pair i < j in the order
// (0,1), (0,2), ..., (1,2), ..., the pair is joined when draw < p * 2^32.
// Time complexity: O(n^2).
bit_graph random_dag(int n, double p, std::mt19937& gen);

// largest_chain_graph(random_dag(n, p, gen)).
bit_graph random_dag_start(int n, double p, std::mt19937& gen);

// random_dag's draws within the bounds of `limits` (its weight plays no
// part): a drawn pair stays apart when its arrow would give a node more
// than max_degree neighbours or max_parents parents, or the graph more
// than max_edges edges. Without bounds, random_dag itself. Its largest
// chain graph keeps the bounds too: it has the same pairs joined and no
// node more parents.
bit_graph bounded_random_dag(int n, double p, std::mt19937& gen, const walk_limits& limits);

// An undirected graph of the same draws within the bounds: each pair drawn
// is joined by a line. Every undirected graph is the largest chain graph of
// its class (it has no arrow to turn into a line), so it is a start of the
// walk as it stands.
bit_graph bounded_random_undirected(int n, double p, std::mt19937& gen,
                                    const walk_limits& limits);
