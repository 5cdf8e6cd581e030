// The walk's samples against the uniform distribution over the valid graphs
// free of cycles through an arrow. Samples 1000 iterations apart are close
// to independent on these sizes; closer ones are not, and would fail here.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

#include "chi_square.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "graph/packed_graph.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"

namespace {

TEST(ChiSquare, KnownQuantiles) {
  // Upper 5% and 0.1% points of the chi-square distribution.
  EXPECT_NEAR(chi_square_p_value(3.841, 1), 0.05, 1e-4);
  EXPECT_NEAR(chi_square_p_value(18.307, 10), 0.05, 1e-4);
  EXPECT_NEAR(chi_square_p_value(29.588, 10), 0.001, 1e-5);
  EXPECT_NEAR(chi_square_p_value(232.912, 199), 0.05, 1e-3);
  EXPECT_NEAR(chi_square_p_value(10.0, 10), 0.4405, 1e-4);
}

struct uniformity_case {
  int n;
  int samples;
  int iterations;
  std::uint32_t seed;
};

struct uniformity_result {
  double p = 0.0;             // of the chi-square test
  std::ptrdiff_t never = 0;   // graphs never sampled
};

// The chi-square test of the walk's samples against the uniform distribution
// over the valid graphs free of cycles through an arrow. Samples that are
// not such graphs fail the test at once.
uniformity_result test_uniformity(const uniformity_case& c) {
  const std::vector<std::uint64_t> states = valid_acyclic_codes(c.n, 2);
  std::vector<std::int64_t> counts(states.size(), 0);
  packed_engine e(make_bit_graph(c.n));
  graph_matrix graph = make_matrix(c.n);
  std::mt19937 gen(c.seed);
  std::int64_t success = 0;
  for (int s = 0; s < c.samples; ++s) {
    run_chain(e, success, c.iterations, gen);
    to_graph_matrix(e.graph, graph);
    const auto it = std::lower_bound(states.begin(), states.end(), code_of(graph));
    if (it == states.end() || *it != code_of(graph)) {
      ADD_FAILURE() << "sample " << s + 1
                    << " is not a valid graph free of cycles through an arrow";
      return {};
    }
    ++counts[static_cast<std::size_t>(it - states.begin())];
  }
  const double expected = static_cast<double>(c.samples) / static_cast<double>(states.size());
  double statistic = 0.0;
  for (const std::int64_t k : counts) {
    statistic += (static_cast<double>(k) - expected) * (static_cast<double>(k) - expected) / expected;
  }
  const int df = static_cast<int>(states.size()) - 1;
  const double p = chi_square_p_value(statistic, df);
  std::cout << "n " << c.n << ", " << c.iterations << " iterations apart: chi-square "
            << statistic << " with " << df << " degrees of freedom, p = " << p << '\n';
  return {p, std::count(counts.begin(), counts.end(), 0)};
}

void PrintTo(const uniformity_case& c, std::ostream* os) { *os << "n" << c.n; }

class Uniformity : public ::testing::TestWithParam<uniformity_case> {};

TEST_P(Uniformity, SamplesLookUniform) {
  const uniformity_result r = test_uniformity(GetParam());
  EXPECT_GT(r.p, 1e-3);
  EXPECT_EQ(r.never, 0) << "graphs never sampled";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Uniformity,
                         ::testing::Values(uniformity_case{3, 20000, 1000, 1},
                                           uniformity_case{4, 20000, 1000, 1}),
                         [](const ::testing::TestParamInfo<uniformity_case>& info) {
                           std::ostringstream name;
                           name << "n" << info.param.n;
                           return name.str();
                         });

// The same test has the power to see samples too close together: 10
// iterations apart they are far from independent, and it must reject them.
TEST(UniformityPower, RejectsSamplesTenIterationsApart) {
  EXPECT_LT(test_uniformity({4, 20000, 10, 1}).p, 1e-3);
}

}  // namespace
