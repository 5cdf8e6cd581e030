#include "sampler/verified_engine.h"

#include <sstream>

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
  const bool f = packed.test(ch);
  if (r != f) {
    std::ostringstream msg;
    msg << "the fast engine disagrees with the reference on a proposal: "
        << "reference " << (r ? "accepts" : "rejects") << ", fast "
        << (f ? "accepts" : "rejects");
    throw engine_mismatch(msg.str());
  }
  // The packed engine leaves the closure of a graph with a cycle through an
  // arrow, which only a turn can make, unfinished: the walk never reads it.
  if (!r && turns_edges(ch.kind) && has_cycle_through_arrow(ref.graph, ref.cand_reach)) {
    return r;
  }
  const int n = nodes();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      agree(ref.cand_reach[i][j] == 1, packed.cand_reach.test(i, j),
            "candidate closure", i, j);
    }
  }
  return r;
}
