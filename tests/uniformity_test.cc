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
#include <utility>
#include <vector>

#include "chi_square.h"
#include "counted_walk.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "graph/packed_graph.h"
#include "measures/measures.h"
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
  bool turns = false;  // the walk turns two lines into a complex and back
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
  if (!c.limits.plain() || c.turns) {
    rules.emplace(c.limits, e);
    rules->turn_complexes(c.turns);
  }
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

// Turning two lines into a complex and back keeps both targets (slow: left
// to the release run; the sanitizers see the turns in complex_turn_test).
TEST(SlowUniformity, TurningWalkFollowsItsTarget) {
  for (const double w : {1.0, 0.5}) {
    const uniformity_result r = test_uniformity({4, 20000, 1000, 1, weighted(w), w, true});
    EXPECT_GT(r.p, 1e-3) << w;
    EXPECT_EQ(r.never, 0) << "graphs never sampled at W " << w;
  }
}

// The power of the same tests: the bounded walk 10 iterations apart, and
// the weighted walk held against the uniform target (or the plain walk
// against the weighted one), must be rejected.
TEST(SlowUniformityPower, SeesCloseSamplesAndAWrongWeight) {
  EXPECT_LT(test_uniformity({4, 20000, 10, 1, degree_at_most(2)}).p, 1e-3);
  EXPECT_LT(test_uniformity({4, 20000, 1000, 1, weighted(0.5), 1.0}).p, 1e-3);
  EXPECT_LT(test_uniformity({4, 20000, 1000, 1, {}, 0.5}).p, 1e-3);
}

// The exact means of the arrows and the edges on n nodes under the target
// proportional to w^(edges).
std::pair<double, double> exact_means(int n, double w) {
  double total = 0;
  double arrows = 0;
  double edges = 0;
  for (const std::uint64_t code : valid_acyclic_codes(n, 2)) {
    const graph_measures m = measure(to_bit_graph(graph_from_code(n, code)));
    const double weight = std::pow(w, static_cast<double>(m.edges));
    total += weight;
    arrows += weight * static_cast<double>(m.arrows);
    edges += weight * static_cast<double>(m.edges);
  }
  return {arrows / total, edges / total};
}

// Rules that turn complexes; lopsided ones refuse half the turns of a
// complex into lines: a walk out of balance, which keeps too many arrows.
struct turning_rules : turn_counting_rules {
  bool lopsided = false;
  template <class Gen>
  bool allows(const change& ch, Gen& gen) {
    if (lopsided && ch.kind == move_kind::complex_to_lines &&
        static_cast<std::uint32_t>(gen()) < 0x80000000U) {
      return false;
    }
    return turn_counting_rules::allows(ch, gen);
  }
};

// The mean arrows and edges of one long turning walk on n nodes at weight
// w, each as z = (walk's mean - exact mean) / its standard error from 50
// batch means.
std::pair<double, double> mean_z(int n, double w, std::int64_t its, std::uint32_t seed,
                                 bool lopsided) {
  const auto [exact_arrows, exact_edges] = exact_means(n, w);
  packed_engine e(make_bit_graph(n));
  turning_rules rules{rules_counting_turns(e, w), lopsided};
  std::mt19937 gen(seed);
  constexpr int batches = 50;
  const std::int64_t per_batch = its / batches;
  std::vector<double> arrows(batches, 0);
  std::vector<double> edges(batches, 0);
  for (int b = 0; b < batches; ++b) {
    for (std::int64_t it = 0; it < per_batch; ++it) {
      chain_step(e, gen, rules);
      arrows[b] += static_cast<double>(arrow_count(e.graph));
      edges[b] += static_cast<double>(rules.inner.edges());
    }
  }
  const auto z = [&](std::vector<double>& sums, double exact) {
    double mean = 0;
    for (double& x : sums) mean += (x /= static_cast<double>(per_batch)) / batches;
    double var = 0;
    for (const double x : sums) var += (x - mean) * (x - mean) / (batches - 1);
    return (mean - exact) / std::sqrt(var / batches);
  };
  return {z(arrows, exact_arrows), z(edges, exact_edges)};
}

// A long turning walk on five nodes at W = 1/10, a weight of the kind the
// move is for, has the exact mean arrows and edges
// (|z| below 3.5, p > 1e-3 for 49 degrees of freedom); one that refuses
// half the turns back to lines is seen to keep too many arrows.
TEST(SlowTurningWalk, FiveNodesAtATenthHaveTheExactMeans) {
  const auto [arrows, edges] = mean_z(5, 0.1, 40000000, 1, false);
  std::cout << "turning walk, 5 nodes, W 0.1: z of the arrows " << arrows << ", of the edges "
            << edges << '\n';
  EXPECT_LT(std::fabs(arrows), 3.5);
  EXPECT_LT(std::fabs(edges), 3.5);
  const auto [lop_arrows, lop_edges] = mean_z(5, 0.1, 40000000, 1, true);
  std::cout << "out of balance: z of the arrows " << lop_arrows << ", of the edges " << lop_edges
            << '\n';
  EXPECT_GT(lop_arrows, 3.5);
}

}  // namespace
