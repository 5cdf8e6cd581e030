#include "sampler/reference_engine.h"

#include <utility>

reference_engine::reference_engine(graph_matrix g)
    : graph(std::move(g)),
      reach(make_matrix(node_count(graph))),
      cand_reach(make_matrix(node_count(graph))),
      cand_marks(make_matrix(node_count(graph))) {
  // The walk starts from a valid graph; only the closure is needed here.
  compute_reach(graph, reach);
}

double reference_engine::bytes_for(int n) {
  // Four matrices of n rows, each row n entries and a vector of its own.
  const double size = n;
  return 4.0 * size * (size * sizeof(std::int32_t) + sizeof(std::vector<std::int32_t>));
}
