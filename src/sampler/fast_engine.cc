#include <sstream>

#include "sampler.h"

fast_engine::fast_engine(const graph_matrix& g)
    : graph(to_bit_graph(g)),
      reach(make_bit_matrix(static_cast<int>(g.size()))),
      cand_reach(make_bit_matrix(static_cast<int>(g.size()))),
      cand_marks(make_bit_matrix(static_cast<int>(g.size()))),
      ws(make_validity_workspace(static_cast<int>(g.size()))) {
  // The walk only ever holds graphs without cycles through an arrow.
  fast::find_line_components(graph, ws);
  if (!fast::closure_by_components(graph, ws, reach)) {
    throw std::invalid_argument("the walk cannot start from a graph with a cycle "
                                "through an arrow");
  }
}

void fast_engine::close_candidate_with_arrow(int a, int b) {
  cand_reach.bits = reach.bits;
  fast::add_arrow_to_closure(cand_reach, a, b);
}

bool fast_engine::test(const change& ch) {
  // Adding edges only adds paths, so the closure is updated from the
  // current one; a removal can cut paths anywhere, so it is rebuilt.
  switch (ch.kind) {
    case move_kind::add_line:
      cand_reach.bits = reach.bits;
      fast::add_line_to_closure(cand_reach, ch.a, ch.b, ws);
      fast::find_line_components(graph, ws);
      break;
    case move_kind::add_arrow:
      cand_reach.bits = reach.bits;
      fast::add_arrow_to_closure(cand_reach, ch.a, ch.b);
      fast::find_line_components(graph, ws);
      break;
    case move_kind::add_arrow_pair:
      // cand_reach already holds a -> b from the first stage.
      fast::add_arrow_to_closure(cand_reach, ch.c, ch.d);
      fast::find_line_components(graph, ws);
      break;
    case move_kind::remove_line:
    case move_kind::remove_arrow:
    case move_kind::remove_arrow_pair:
    case move_kind::stay:
      fast::find_line_components(graph, ws);
      fast::closure_by_components(graph, ws, cand_reach);
      break;
  }
  fast::mark_complexes(graph, ws, cand_marks);
  return fast::all_protected(graph, ws, cand_reach, cand_marks);
}

bool verified_engine::agree(bool r, bool f, const char* what, int a, int b) {
  if (r != f) {
    std::ostringstream msg;
    msg << "the fast engine disagrees with the reference on the " << what
        << " entry [" << a << "][" << b << "]: reference " << r << ", fast " << f;
    throw engine_mismatch(msg.str());
  }
  return r;
}

bool verified_engine::test(const change& ch) {
  const bool r = ref.test(ch);
  const bool f = fast.test(ch);
  if (r != f) {
    std::ostringstream msg;
    msg << "the fast engine disagrees with the reference on a proposal: "
        << "reference " << (r ? "accepts" : "rejects") << ", fast "
        << (f ? "accepts" : "rejects");
    throw engine_mismatch(msg.str());
  }
  const int n = nodes();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      agree(ref.cand_reach[i][j] == 1, fast.cand_reach.test(i, j),
            "candidate closure", i, j);
    }
  }
  return r;
}
