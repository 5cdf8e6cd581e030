// What one graph looks like: counts of its edges, the components of its
// lines, and whether it is undirected, directed, or a model of a directed
// acyclic graph. Every figure is linear or near-linear in the graph's size.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graph/packed_graph.h"

struct graph_measures {
  std::int64_t arrows = 0;
  std::int64_t lines = 0;
  std::int64_t edges = 0;              // arrows + lines
  std::int64_t components = 0;         // of the graph of the lines alone; a node without a line is one
  std::int64_t largest_component = 0;  // nodes in the largest of them
  bool undirected = false;             // no arrow
  bool directed = false;               // no line
  bool dag_model = false;              // some directed acyclic graph has the same adjacencies and complexes
};

// The measures in the order of the trace file's columns, and their names there.
inline constexpr std::size_t measure_count = 8;
inline constexpr std::array<std::string_view, measure_count> measure_names = {
    "arrows", "lines", "edges", "components", "largest_component",
    "undirected", "directed", "dag_model"};

// `g` must be a graph free of cycles through an arrow (every walk state is).
graph_measures measure(const bit_graph& g);

// The arrows of `g` alone, without the rest of measure().
std::int64_t arrow_count(const bit_graph& g);

// True when some directed acyclic graph on the same nodes has the same
// adjacencies and the same complexes (pairs a -> c <- b, a and b not adjacent).
// `g` must be free of cycles through an arrow, as for measure().
bool is_dag_model(const bit_graph& g);

// The component of the graph of the lines alone that holds each node,
// numbered from 0 in the order of their smallest nodes.
std::vector<int> line_component_of(const bit_graph& g);

std::array<double, measure_count> measure_values(const graph_measures& m);
