// The valid graphs with few edges on any number of nodes, put together from
// their connected parts, against the census (two to seven nodes) and, on
// more nodes than the census reaches, against every assignment of k edges
// tested whole by the reference validity test.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>

#include "exact/graph_code.h"
#include "exact/sparse_classes.h"
#include "graph/reference_validity.h"
#include "graph_fixtures.h"
#include "known_edge_counts.h"

namespace {

class SparseClassesOnCensusNodes : public ::testing::TestWithParam<int> {};

TEST_P(SparseClassesOnCensusNodes, MatchTheCensusByEdges) {
  const known_edge_count& c = known_edge_count_for(GetParam());
  const std::vector<double> g = sparse_class_counts(c.n, max_sparse_edges, 4);
  ASSERT_EQ(g.size(), static_cast<std::size_t>(max_sparse_edges) + 1);
  for (std::size_t k = 0; k < g.size(); ++k) {
    const std::uint64_t want = k < c.by_edges.size() ? c.by_edges[k] : 0;
    EXPECT_EQ(g[k], static_cast<double>(want)) << c.n << " nodes, " << k << " edges";
  }
}

INSTANTIATE_TEST_SUITE_P(TwoToSixNodes, SparseClassesOnCensusNodes, ::testing::Range(2, 7));
// The labelled trees on 7 nodes: 12 million validity tests, minutes under
// the sanitizers ("Slow" gives the label slow).
INSTANTIATE_TEST_SUITE_P(SlowSevenNodes, SparseClassesOnCensusNodes, ::testing::Values(7));

// Every set of k pairs of n nodes, each pair a line or an arrow either way,
// kept when it has no cycle through an arrow and the reference test takes it.
std::uint64_t valid_with_edges(int n, int k) {
  const std::vector<std::pair<int, int>> pairs = code_pairs(n);
  graph_matrix g = make_matrix(n);
  graph_matrix reach = make_matrix(n);
  graph_matrix marks = make_matrix(n);
  std::uint64_t valid = 0;
  const std::function<void(std::size_t, int)> place = [&](std::size_t from, int left) {
    if (left == 0) {
      valid += free_of_arrow_cycles(g) && is_valid_graph(g, reach, marks) ? 1 : 0;
      return;
    }
    for (std::size_t p = from; p + static_cast<std::size_t>(left) <= pairs.size(); ++p) {
      const auto [i, j] = pairs[p];
      for (const auto& [a, b] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        g[i][j] = a;
        g[j][i] = b;
        place(p + 1, left - 1);
      }
      g[i][j] = 0;
      g[j][i] = 0;
    }
  };
  place(0, k);
  return valid;
}

struct beyond {
  int n;
  int edges;  // counted up to this many
};

void PrintTo(const beyond& b, std::ostream* os) { *os << b.n << " nodes, " << b.edges << " edges"; }

class SparseClassesBeyondTheCensus : public ::testing::TestWithParam<beyond> {};

TEST_P(SparseClassesBeyondTheCensus, MatchEveryAssignment) {
  const beyond b = GetParam();
  const std::vector<double> g = sparse_class_counts(b.n, b.edges, 4);
  for (int k = 0; k <= b.edges; ++k) {
    EXPECT_EQ(g[static_cast<std::size_t>(k)], static_cast<double>(valid_with_edges(b.n, k)))
        << b.n << " nodes, " << k << " edges";
  }
}

INSTANTIATE_TEST_SUITE_P(TenAndThirteenNodes, SparseClassesBeyondTheCensus,
                         ::testing::Values(beyond{10, 3}, beyond{13, 2}));
// 1.7 million assignments tested by the reference test.
INSTANTIATE_TEST_SUITE_P(SlowEightNodes, SparseClassesBeyondTheCensus,
                         ::testing::Values(beyond{8, 4}));

TEST(SparseClasses, ConnectedPartsOnFewNodes) {
  const std::vector<std::vector<double>> c = connected_valid_counts(4, 3, 1);
  // One node; a line (a lone arrow is the line's class); on three nodes two
  // edges make a path of lines or a complex, three a triangle of lines.
  EXPECT_EQ(c[1][0], 1);
  EXPECT_EQ(c[2][1], 1);
  EXPECT_EQ(c[3][2], 3 * 2);
  EXPECT_EQ(c[3][3], 1);
  EXPECT_EQ(c[2][2], 0);
  EXPECT_THROW(connected_valid_counts(4, max_sparse_edges + 1, 1), std::invalid_argument);
}

}  // namespace
