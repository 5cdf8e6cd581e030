// The numbers of essential graphs (Markov equivalence classes of DAGs) on
// 1 to 13 nodes, exact: each is the number of LWF classes of chain graphs
// that are DAG models, so over the number of classes it gives their share
// without sampling it.
#pragma once

#include <string_view>

inline constexpr int max_essential_graph_nodes = 13;

// The count as decimal digits; "" outside 1 .. 13.
std::string_view essential_graphs_text(int n);

// Its natural log (to double precision); NaN outside 1 .. 13.
double log_essential_graphs(int n);
