// Exact moments of the measures over a set of graphs: the sums of each
// measure and of its square, kept by the number of edges so that a weight
// per edge can be applied exactly afterwards, and their texts as
// ombrel-count --stats prints them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "measures/measures.h"

// Sums of each measure and of its square over a set of graphs; exact in
// 64 bits up to six nodes (under 2 million graphs of at most 15 edges).
struct measure_sums {
  std::int64_t graphs = 0;
  std::array<std::int64_t, measure_count> sum{};
  std::array<std::int64_t, measure_count> sum_of_squares{};
};

// Adds the measures `m` of one graph to `s`.
void add_graph(measure_sums& s, const graph_measures& m);

// Adds the sums `p` (of other graphs) to `total`.
void add_sums(measure_sums& total, const measure_sums& p);

// The sums over the graphs `codes` on n nodes of each number of edges,
// 0 to n(n-1)/2, on up to `threads` threads.
std::vector<measure_sums> sum_measures_by_edges(int n, const std::vector<std::uint64_t>& codes,
                                                int threads);

// The sums over every number of edges.
measure_sums total_of(const std::vector<measure_sums>& by_edges);

// Each measure's mean and population variance as exact fractions and as
// decimals, then the numbers of undirected graphs and of DAG models.
std::string moments_text(const measure_sums& s);

// The same under the target proportional to W^(edges), W the decimal text
// `w` of --edge-weight taken exactly as a fraction.
std::string weighted_moments_text(const std::vector<measure_sums>& by_edges,
                                  const std::string& w);
