// What a fresh walk begins from, and the engine that holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "graph/matrix.h"
#include "graph/packed_graph.h"
#include "job/sampling_job.h"
#include "run/dag_starts.h"
#include "run/services/stop.h"
#include "sampler/packed_engine.h"
#include "sampler/verified_engine.h"

// The graph copy `copy` (0 for a plain walk) of a fresh chain `chain`
// begins from: its random DAG's, --start's, or the empty graph. None when a
// signal stopped the random DAG's on the way (on many nodes it takes long).
inline std::optional<bit_graph> first_graph(const sampling_job& job, std::uint32_t chain,
                                            std::uint32_t copy) {
  if (job.dag_start) {
    return dag_start_graph(job.n_vars, job.seed, chain, copy, *job.dag_start,
                           [] { return stop_signal() == 0; });
  }
  return job.start != nullptr ? *job.start : make_bit_graph(job.n_vars);
}

// The engine of a walk from `g`: the fast one, or with --verify both.
template <walk_engine Engine>
Engine engine_from(bit_graph g);

template <>
inline packed_engine engine_from<packed_engine>(bit_graph g) {
  return packed_engine(std::move(g));
}

template <>
inline verified_engine engine_from<verified_engine>(bit_graph g) {
  graph_matrix m = make_matrix(node_count(g));
  to_graph_matrix(g, m);
  // Freed before the engines are built: they hold the graph twice over.
  g = bit_graph{};
  return verified_engine(m);
}
