// A sample as a Graphviz graph, for pictures of one graph.
#pragma once

#include <string>
#include <vector>

#include "graph/packed_graph.h"

// "digraph { ... }": each component of lines with two nodes or more as a
// cluster ("cluster_lines_k", shaded, its nodes and its lines inside, each
// line once, from its lower node, as "a" -> "b" [dir=none], drawn thick and
// blue without heads); then every other node, so isolated nodes show; then
// each arrow as "a" -> "b", thin and dark with its head; then a legend
// cluster showing an arrow and a line. Nodes are named by their labels,
// quoted, so a label cannot add syntax; the legend's nodes take names no
// label has. In a valid sample no arrow joins two nodes of one component of
// lines, so arrows only run between the clusters.
std::string to_dot(const bit_graph& g, const std::vector<std::string>& labels);
