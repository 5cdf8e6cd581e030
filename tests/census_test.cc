// Exact counts of the graphs on one to five nodes.
#include <gtest/gtest.h>

#include <algorithm>

#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/measure_sums.h"
#include "exact/transitions.h"
#include "graph/reference_validity.h"
#include "graph_fixtures.h"
#include "known_counts.h"

namespace {

TEST(Census, CountsOnSmallGraphs) {
  for (const known_count& c : known_counts()) {
    if (c.n > 5) continue;  // six nodes take minutes on two cores
    EXPECT_EQ(assignment_count(c.n), c.assignments) << c.n;
    EXPECT_EQ(count_valid_assignments(c.n, 4), c.valid) << c.n;
    const std::vector<std::uint64_t> codes = valid_acyclic_codes(c.n, 4);
    EXPECT_EQ(codes.size(), c.valid_acyclic) << c.n;
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // Every valid graph free of cycles through an arrow is reachable.
    EXPECT_EQ(count_reachable(c.n, codes, 4), c.valid_acyclic) << c.n;
  }
}

// The pruned enumeration lists exactly the graphs that the reference test
// accepts and that have no cycle through an arrow.
TEST(Census, ListMatchesTheReferenceOnFourNodes) {
  const int n = 4;
  graph_matrix reach = make_matrix(n);
  graph_matrix marks = make_matrix(n);
  std::vector<std::uint64_t> expected;
  for (std::uint64_t code = 0; code < assignment_count(n); ++code) {
    const graph_matrix g = graph_from_code(n, code);
    if (free_of_arrow_cycles(g) && is_valid_graph(g, reach, marks)) expected.push_back(code);
  }
  EXPECT_EQ(valid_acyclic_codes(n, 3), expected);
}

TEST(Census, CodesRoundTrip) {
  for (const std::uint64_t code : {0ULL, 1ULL, 2ULL, 3ULL, 0x2d7ULL, 0xfffULL}) {
    EXPECT_EQ(code_of(graph_from_code(4, code)), code);
  }
  EXPECT_EQ(graph_from_code(3, 1 | (2 << 2) | (3 << 4)), graph_from_edges(3, "0>1 2>0 1-2"));
  for (int n = 2; n <= max_census_nodes; ++n) {
    const auto pairs = code_pairs(n);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      const auto [i, j] = pairs[p];
      EXPECT_EQ(code_pair_index(n, i, j), static_cast<int>(p));
      EXPECT_EQ(code_pair_index(n, j, i), static_cast<int>(p));
    }
  }
}

// Reachability follows the moves and stays inside the given set.
TEST(Census, ReachableOnlyThroughListedGraphs) {
  // The empty graph and the line 0 - 1: one add_line apart.
  EXPECT_EQ(count_reachable(3, {0, 3}, 1), 2U);
  // 0 -> 1 <- 2: one add_arrow_pair from the empty graph.
  EXPECT_EQ(count_reachable(3, {0, 1 | (2 << 4)}, 1), 2U);
  // 0 -> 1 -> 2: no single move adds two arrows in a row.
  EXPECT_EQ(count_reachable(3, {0, 1 | (1 << 4)}, 1), 1U);
}

// The exact moments by the number of edges: the sums over any split of the
// graphs add up to those over all of them, and the weighted route at
// W = 1 gives the same means and variances as the plain one.
TEST(MeasureSums, SplitAndWeightedRoutesAgreeWithThePlainOne) {
  for (const int n : {3, 4}) {
    SCOPED_TRACE(n);
    const std::vector<std::uint64_t> codes = valid_acyclic_codes(n, 2);
    const measure_sums whole = total_of(sum_measures_by_edges(n, codes, 2));
    EXPECT_EQ(whole.graphs, static_cast<std::int64_t>(codes.size()));
    const auto half = static_cast<std::ptrdiff_t>(codes.size() / 3);
    measure_sums parts = total_of(sum_measures_by_edges(
        n, std::vector<std::uint64_t>(codes.begin(), codes.begin() + half), 3));
    add_sums(parts, total_of(sum_measures_by_edges(
                        n, std::vector<std::uint64_t>(codes.begin() + half, codes.end()), 1)));
    EXPECT_EQ(parts.graphs, whole.graphs);
    EXPECT_EQ(parts.sum, whole.sum);
    EXPECT_EQ(parts.sum_of_squares, whole.sum_of_squares);
    const std::string plain = moments_text(whole);
    const std::string weighted = weighted_moments_text(sum_measures_by_edges(n, codes, 2), "1");
    // The weighted text opens with the weight it was given; the rest is the same.
    EXPECT_EQ(weighted.substr(weighted.find('\n') + 1), plain);
  }
}

}  // namespace
