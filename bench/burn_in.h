// Graphs taken from the walk after burn-in, shared by the benchmarks.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <utility>

#include "graph/matrix.h"
#include "graph/packed_graph.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/walk_rules.h"

// The state of a seeded walk on n nodes after enough iterations for the
// number of edges to settle (one walk per n, kept for the whole run).
inline const graph_matrix& burned_in_graph(int n) {
  static std::map<int, graph_matrix> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  packed_engine e(make_bit_graph(n));
  std::mt19937 gen(1);
  std::int64_t success = 0;
  // Edges settle after a few thousand accepted moves per node.
  const std::int64_t iterations = n <= 50 ? 400000 : std::int64_t{8000} * n;
  run_chain(e, success, iterations, gen);
  graph_matrix graph = make_matrix(n);
  to_graph_matrix(e.graph, graph);
  return cache.emplace(n, std::move(graph)).first->second;
}

// The same under --max-degree D. The degree bound saturates the graph near
// n * D / 2 edges within a few hundred iterations per node.
inline const graph_matrix& burned_in_bounded_graph(int n, int max_degree) {
  static std::map<std::pair<int, int>, graph_matrix> cache;
  const std::pair<int, int> key{n, max_degree};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  packed_engine e(make_bit_graph(n));
  walk_limits limits;
  limits.max_degree = max_degree;
  limited_rules rules(limits, e);
  std::mt19937 gen(1);
  std::int64_t success = 0;
  run_chain(e, success, std::int64_t{400} * n, gen, rules);
  graph_matrix graph = make_matrix(n);
  to_graph_matrix(e.graph, graph);
  return cache.emplace(key, std::move(graph)).first->second;
}
