// --start FILE: a walk that begins from a graph of a sample file instead of
// the empty graph, to go on with a chain elsewhere or to skip its burn-in.
#pragma once

#include <cstdint>
#include <string>

#include "graph/packed_graph.h"
#include "sampler/walk_rules.h"

struct start_read {
  bit_graph graph;
  std::string error;  // empty when good; else "FILE: what is wrong"
};

// Reads the sample file `name` (the format ombrel writes) and checks that a
// walk of n_vars nodes within `limits` can begin from its graph: its size,
// its entries, its diagonal, no cycle through an arrow, valid, within the
// bounds.
start_read read_start_graph(const std::string& name, std::int32_t n_vars,
                            const walk_limits& limits);
