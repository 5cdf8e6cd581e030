// A sample as a Graphviz graph, for pictures of one graph.
#pragma once

#include <string>
#include <vector>

#include "graph/packed_graph.h"

// "digraph { ... }": every node declared, named by its label (so isolated
// nodes show), each arrow as "a" -> "b", each line once, from its lower node,
// as "a" -> "b" [dir=none]. Labels are quoted, so they cannot add syntax.
std::string to_dot(const bit_graph& g, const std::vector<std::string>& labels);
