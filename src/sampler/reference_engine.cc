#include "sampler.h"

reference_engine::reference_engine(graph_matrix& g)
    : graph(g),
      reach(make_matrix(node_count)),
      cand_reach(make_matrix(node_count)),
      cand_marks(make_matrix(node_count)) {
  // The walk starts from a valid graph; only the closure is needed here.
  compute_reach(graph, reach);
}
