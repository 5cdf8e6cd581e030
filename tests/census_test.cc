// Exact counts of the graphs on one to five nodes.
#include <gtest/gtest.h>

#include <algorithm>

#include "graph_fixtures.h"
#include "sampler.h"

namespace {

struct census_case {
  int n;
  std::uint64_t assignments;
  std::uint64_t valid;
  std::uint64_t valid_acyclic;
};

TEST(Census, CountsOnSmallGraphs) {
  const std::vector<census_case> cases = {
      {1, 1, 1, 1}, {2, 4, 2, 2}, {3, 64, 11, 11}, {4, 4096, 488, 200},
      {5, 1048576, 280999, 11519}};
  for (const auto& c : cases) {
    node_count = c.n;
    EXPECT_EQ(assignment_count(c.n), c.assignments) << c.n;
    EXPECT_EQ(count_valid_assignments(c.n, 4), c.valid) << c.n;
    const std::vector<std::uint64_t> codes = valid_acyclic_codes(c.n, 4);
    EXPECT_EQ(codes.size(), c.valid_acyclic) << c.n;
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // Every valid graph free of cycles through an arrow is reachable.
    EXPECT_EQ(count_reachable(c.n, codes), c.valid_acyclic) << c.n;
  }
}

// The pruned enumeration lists exactly the graphs that the reference test
// accepts and that have no cycle through an arrow.
TEST(Census, ListMatchesTheReferenceOnFourNodes) {
  const int n = 4;
  node_count = n;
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
}

// Reachability follows the moves and stays inside the given set.
TEST(Census, ReachableOnlyThroughListedGraphs) {
  // The empty graph and the line 0 - 1: one add_line apart.
  EXPECT_EQ(count_reachable(3, {0, 3}), 2U);
  // 0 -> 1 <- 2: one add_arrow_pair from the empty graph.
  EXPECT_EQ(count_reachable(3, {0, 1 | (2 << 4)}), 2U);
  // 0 -> 1 -> 2: no single move adds two arrows in a row.
  EXPECT_EQ(count_reachable(3, {0, 1 | (1 << 4)}), 1U);
}

}  // namespace
