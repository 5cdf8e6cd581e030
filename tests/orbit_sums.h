// What the tests of the orbit census share: the sums by number of edges
// compared level by level, the walk's bounds in one call, and the classes
// on six nodes that the seven-node split is made of (found once per
// program).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exact/canonical_form.h"
#include "exact/orbit_census.h"
#include "exact/unlabelled_graphs.h"
#include "sampler/walk_rules.h"

inline void expect_same_sums(const std::vector<level_sums>& a, const std::vector<level_sums>& b,
                             const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t e = 0; e < a.size(); ++e) {
    EXPECT_EQ(a[e].graphs, b[e].graphs) << what << ", " << e << " edges";
    EXPECT_EQ(a[e].sum, b[e].sum) << what << ", " << e << " edges";
    EXPECT_EQ(a[e].sum_of_squares, b[e].sum_of_squares) << what << ", " << e << " edges";
  }
}

inline std::vector<level_sums> empty_levels(int n) {
  return std::vector<level_sums>(static_cast<std::size_t>(n * (n - 1) / 2 + 1));
}

inline walk_limits limits_of(std::int64_t degree, std::int64_t parents, std::int64_t edges) {
  walk_limits l;
  l.max_degree = degree;
  l.max_parents = parents;
  l.max_edges = edges;
  return l;
}

// Seven nodes, split by the classes on six.
class SevenNodeParts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { classes_ = unlabelled_acyclic_graphs(6, 2); }
  static inline std::vector<canonical_code> classes_;
};
