// Both validity tests against validity written straight from its
// definitions: every graph on up to five nodes, and random graphs on six to
// eight.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "exact/graph_code.h"
#include "graph/reference_validity.h"
#include "graph_fixtures.h"
#include "known_counts.h"
#include "validity_oracle.h"

namespace {

// An empty string when both tests give the oracle's result, closure and marks.
std::string disagreement(const graph_matrix& g) {
  const oracle_answer truth = validity_by_definition(g);
  const int n = node_count(g);
  graph_matrix reach = make_matrix(n);
  graph_matrix marks = make_matrix(n);
  for (const auto& [name, test] : {std::pair{"reference", &is_valid_graph},
                                   std::pair{"packed", &packed_validity}}) {
    if (test(g, reach, marks) != truth.valid) return std::string(name) + ": result";
    if (reach != truth.reach) return std::string(name) + ": closure";
    if (marks != truth.marks) return std::string(name) + ": marks";
  }
  return {};
}

TEST(ValidityOracle, EveryGraphOnUpToFiveNodes) {
  for (int n = 1; n <= 5; ++n) {
    std::uint64_t valid = 0;
    for (std::uint64_t code = 0; code < assignment_count(n); ++code) {
      const graph_matrix g = graph_from_code(n, code);
      ASSERT_EQ(disagreement(g), "") << "code " << code << " on " << n << " nodes";
      valid += validity_by_definition(g).valid ? 1 : 0;
    }
    EXPECT_EQ(valid, known_count_for(n).valid) << n << " nodes";
  }
}

TEST(ValidityOracle, RandomGraphsOnSixToEightNodes) {
  std::mt19937 gen(31);
  for (const int n : {6, 7, 8}) {
    for (const double p : {0.3, 0.6, 0.9}) {
      for (int k = 0; k < 400; ++k) {
        const graph_matrix g = random_graph(n, p, 0.5, k % 2 == 0, gen);
        ASSERT_EQ(disagreement(g), "") << "n " << n << " p " << p << " k " << k;
      }
    }
  }
}

}  // namespace
