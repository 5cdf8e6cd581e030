// The walk's samples against the uniform distribution over the valid graphs
// free of cycles through an arrow. Samples 1000 iterations apart are close
// to independent on these sizes; closer ones are not, and would fail here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "chi_square.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "graph/packed_graph.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/walk_rules.h"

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
  walk_limits limits = {};  // of the walk
  double target_weight = 1.0;  // W of the target tested against
};

struct uniformity_result {
  double p = 0.0;             // of the chi-square test
  std::ptrdiff_t never = 0;   // graphs never sampled
};

// The chi-square test of the walk's samples (under c.limits) against the
// target proportional to c.target_weight^(edges) over the valid graphs free
// of cycles through an arrow within the bounds, all of which the walk
// reaches on four nodes (ombrel-count). Samples that are not such graphs
// fail the test at once.
uniformity_result test_uniformity(const uniformity_case& c) {
  std::vector<std::uint64_t> states;
  std::vector<double> weights;
  const std::vector<std::uint64_t> listed = valid_acyclic_codes(c.n, 2);
  for (const std::uint64_t code : listed) {
    const packed_engine e(graph_from_code(c.n, code));
    const limited_rules r(c.limits, e);
    if (!r.broken_bound().empty()) continue;
    states.push_back(code);
    weights.push_back(std::pow(c.target_weight, static_cast<double>(r.edges())));
  }
  double total_weight = 0;
  for (const double w : weights) total_weight += w;
  std::vector<std::int64_t> counts(states.size(), 0);
  packed_engine e(make_bit_graph(c.n));
  graph_matrix graph = make_matrix(c.n);
  std::mt19937 gen(c.seed);
  std::int64_t success = 0;
  // The plain walk as ombrel runs it: no rules, no extra draw.
  std::optional<limited_rules> rules;
  if (!c.limits.plain()) rules.emplace(c.limits, e);
  for (int s = 0; s < c.samples; ++s) {
    if (rules) {
      run_chain(e, success, c.iterations, gen, *rules);
    } else {
      run_chain(e, success, c.iterations, gen);
    }
    to_graph_matrix(e.graph, graph);
    const auto it = std::lower_bound(states.begin(), states.end(), code_of(graph));
    if (it == states.end() || *it != code_of(graph)) {
      ADD_FAILURE() << "sample " << s + 1
                    << " is not a valid graph free of cycles through an arrow within the bounds";
      return {};
    }
    ++counts[static_cast<std::size_t>(it - states.begin())];
  }
  double statistic = 0.0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const double expected = c.samples * weights[k] / total_weight;
    const double d = static_cast<double>(counts[k]) - expected;
    statistic += d * d / expected;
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

walk_limits degree_at_most(std::int64_t d) {
  walk_limits l;
  l.max_degree = d;
  return l;
}

walk_limits weighted(double w) {
  walk_limits l;
  l.edge_weight = w;
  return l;
}

// Under a bound, uniform over the 107 graphs on four nodes of degree at
// most 2; under W = 1/2, proportional to 2^-(edges) over all 200.
TEST(Uniformity, BoundedWalkIsUniformWithinTheBound) {
  const uniformity_result r = test_uniformity({4, 20000, 1000, 1, degree_at_most(2)});
  EXPECT_GT(r.p, 1e-3);
  EXPECT_EQ(r.never, 0) << "graphs never sampled";
}

TEST(Uniformity, WeightedWalkFollowsItsTarget) {
  const uniformity_result r = test_uniformity({4, 20000, 1000, 1, weighted(0.5), 0.5});
  EXPECT_GT(r.p, 1e-3);
  EXPECT_EQ(r.never, 0) << "graphs never sampled";
}

// The power of the same tests: the bounded walk 10 iterations apart, and
// the weighted walk held against the uniform target (or the plain walk
// against the weighted one), must be rejected.
TEST(SlowUniformityPower, SeesCloseSamplesAndAWrongWeight) {
  EXPECT_LT(test_uniformity({4, 20000, 10, 1, degree_at_most(2)}).p, 1e-3);
  EXPECT_LT(test_uniformity({4, 20000, 1000, 1, weighted(0.5), 1.0}).p, 1e-3);
  EXPECT_LT(test_uniformity({4, 20000, 1000, 1, {}, 0.5}).p, 1e-3);
}

}  // namespace
