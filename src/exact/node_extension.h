// Adding one node to a graph free of cycles through an arrow, in every way
// that keeps it free of them: the new node n-1 takes nothing, an arrow
// either way or a line to each of the nodes 0 .. n-2 in turn, and an
// assignment is dropped as soon as it closes a cycle through an arrow.
// Every graph on n nodes free of such cycles arises exactly once from the
// graph it induces on nodes 0 .. n-2.
#pragma once

#include <cstdint>
#include <vector>

#include "exact/arrow_closure.h"
#include "exact/graph_code.h"
#include "graph/packed_graph.h"

// The code on n nodes of a graph given by its code on n-1 nodes, node n-1
// isolated.
std::uint64_t widen_code(int n, std::uint64_t smaller_code);

class node_extension {
 public:
  explicit node_extension(int n);  // extends graphs on n-1 nodes to n

  // Calls visit(g, code) for every extension free of cycles through an
  // arrow of the graph on n-1 nodes with code `smaller_code` (itself free
  // of them); g is the extended graph, code its code on n nodes. g is
  // valid only during the call.
  // Time complexity: O(4^(n-1) n) at the most, far less when most
  // assignments close a cycle early.
  template <class Visit>
  void extend(std::uint64_t smaller_code, Visit&& visit) {
    load(smaller_code);
    assign(0, widened_, visit);
  }

 private:
  void load(std::uint64_t smaller_code);

  template <class Visit>
  void assign(int u, std::uint64_t code, Visit& visit) {
    const int v = n_ - 1;
    if (u == v) {
      visit(static_cast<const bit_graph&>(g_), code);
      return;
    }
    const int shift = 2 * code_pair_index(n_, u, v);
    for (std::uint64_t s = 0; s < 4; ++s) {
      const auto saved = closure_.reach;
      if (closure_.add(u, v, s)) {
        if (s == 1 || s == 3) set_entry(g_, u, v, 1);
        if (s == 2 || s == 3) set_entry(g_, v, u, 1);
        assign(u + 1, code | (s << shift), visit);
        set_entry(g_, u, v, 0);
        set_entry(g_, v, u, 0);
      }
      closure_.reach = saved;
    }
  }

  int n_;
  arrow_closure closure_;
  bit_graph g_;
  std::uint64_t widened_ = 0;
};
