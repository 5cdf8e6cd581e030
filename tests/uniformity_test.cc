// The walk's samples against the uniform distribution over the valid graphs
// free of cycles through an arrow. Samples 1000 iterations apart are close
// to independent on these sizes; closer ones are not, and would fail here.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "chi_square.h"
#include "sampler.h"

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

void PrintTo(const uniformity_case& c, std::ostream* os) { *os << "n" << c.n; }

class Uniformity : public ::testing::TestWithParam<uniformity_case> {};

TEST_P(Uniformity, SamplesLookUniform) {
  const auto [n, samples, iterations, seed] = GetParam();
  node_count = n;
  const std::vector<std::uint64_t> states = valid_acyclic_codes(n, 2);
  std::vector<std::int64_t> counts(states.size(), 0);
  graph_matrix graph = make_matrix(n);
  std::mt19937 gen(seed);
  std::int64_t success = 0;
  for (int s = 0; s < samples; ++s) {
    run_chain_fast(success, graph, iterations, gen);
    const auto it = std::lower_bound(states.begin(), states.end(), code_of(graph));
    ASSERT_TRUE(it != states.end() && *it == code_of(graph))
        << "sample " << s + 1 << " is not a valid graph free of cycles through an arrow";
    ++counts[static_cast<std::size_t>(it - states.begin())];
  }
  const double expected = static_cast<double>(samples) / static_cast<double>(states.size());
  double statistic = 0.0;
  for (const std::int64_t c : counts) {
    statistic += (static_cast<double>(c) - expected) * (static_cast<double>(c) - expected) / expected;
  }
  const int df = static_cast<int>(states.size()) - 1;
  const double p = chi_square_p_value(statistic, df);
  EXPECT_GT(p, 1e-3) << "chi-square " << statistic << " with " << df << " degrees of freedom";
  EXPECT_EQ(std::count(counts.begin(), counts.end(), 0), 0) << "graphs never sampled";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Uniformity,
                         ::testing::Values(uniformity_case{3, 20000, 1000, 1},
                                           uniformity_case{4, 20000, 1000, 1}),
                         [](const ::testing::TestParamInfo<uniformity_case>& info) {
                           std::ostringstream name;
                           name << "n" << info.param.n;
                           return name.str();
                         });

}  // namespace
