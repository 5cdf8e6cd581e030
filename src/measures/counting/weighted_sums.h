// The normalising sums Z(W) = sum over the valid graphs of W^(edges), from
// the samples of copies at a ladder of weights 1 = W_0 > ... > W_{R-1}.
// Z(1) is the number of graphs (one per LWF class), and the empty graph,
// the only one with no edge, weighs 1 at every W: so Z(W) = 1 / P_W(empty)
// pins the sums down wherever the empty graph is seen.
//
// Two estimators, both from the copies' edge histograms alone:
// - multistate reweighting: every sample of every copy is used for every
//   weight. With g(k) the number of graphs of k edges, a copy at W_j holds
//   k edges with probability g(k) W_j^k / Z(W_j), so pooled over the
//   copies the self-consistent solution is
//     g(k) = H(k) / sum_j N_j W_j^k / Z(W_j),   Z(W_j) = sum_k g(k) W_j^k,
//   with H(k) the samples of k edges over all copies and N_j those of copy
//   j; g(0) = 1 fixes the scale. It gives the count by number of edges too.
//   Where g(k) is known for k = 0 .. K (the sparse graphs, counted exactly
//   on any number of nodes), those g(k) are held fixed and fix the scale,
//   and the lowest copy need only hold graphs of at most K edges often,
//   not the empty graph.
// - stepping stone: Z(W_j) / Z(W_{j+1}) is the mean of
//   (W_j / W_{j+1})^(edges) under W_{j+1}, and Z(W_{R-1}) = 1 / P(empty)
//   there (with g(k) known for k <= K, the sum of g(k) W^k over them over
//   P(edges <= K)); only neighbours' samples are used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measures/counting/edge_histogram.h"

struct weighted_sums {
  std::vector<double> log_z;        // ln Z(W_j), by copy
  std::int64_t first_edges = 0;     // log_graphs[0] is for this many edges
  std::vector<double> log_graphs;   // ln g(k); -inf where no copy saw k edges
  double log_count = 0;             // ln Z(1) = ln of the number of graphs
  int iterations = 0;               // of the self-consistent solution
  std::string problem;              // why there is no estimate ("" when there is)
};

// Multistate reweighting of `samples` (one histogram per weight). `start`,
// when it has one value per weight, is where the iteration begins (ln Z,
// up to a constant). `known_log_graphs`, when not empty, holds ln g(k) for
// k = 0 .. K, held fixed. No estimate (a problem) when no copy saw the
// empty graph (with known g(k): a graph of at most K edges) or some copy
// has no samples.
weighted_sums multistate_sums(const std::vector<double>& weights, const ladder_histograms& samples,
                              const std::vector<double>& start = {},
                              const std::vector<double>& known_log_graphs = {});

// Stepping stone over the same histograms: ln Z(W_j) by copy; a problem
// when the lowest copy never saw the empty graph (with known g(k): a graph
// of at most K edges) or a copy has no samples.
weighted_sums stepping_stone_sums(const std::vector<double>& weights,
                                  const ladder_histograms& samples,
                                  const std::vector<double>& known_log_graphs = {});

// ln(sum exp(x)) without overflow; -inf for no terms.
double log_sum_exp(const std::vector<double>& x);
