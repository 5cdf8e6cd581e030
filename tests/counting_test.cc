// The count's estimator on samples whose answer is known: histograms drawn
// from the exact distribution of edges at each weight (the numbers of
// graphs by edges, known_edge_counts.h), the ladder's rule against the
// exact sums, and the interval of a rare share.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "measures/counting/count_estimate.h"
#include "measures/counting/count_ladder.h"
#include "measures/counting/rare_fraction.h"
#include "measures/counting/weighted_sums.h"
#include "known_counts.h"
#include "known_edge_counts.h"

namespace {

// P_W(k) for every k, from the exact numbers of graphs by edges.
std::vector<double> edge_distribution(const std::vector<std::uint64_t>& g, double w) {
  std::vector<double> logs(g.size());
  for (std::size_t k = 0; k < g.size(); ++k) {
    logs[k] = std::log(static_cast<double>(g[k])) + static_cast<double>(k) * std::log(w);
  }
  const double z = log_sum_exp(logs);
  std::vector<double> p(g.size());
  for (std::size_t k = 0; k < g.size(); ++k) p[k] = std::exp(logs[k] - z);
  return p;
}

double exact_log_count(int n) {
  return std::log(static_cast<double>(known_count_for(n).valid_acyclic));
}

// `groups` groups of `draws` independent samples per copy.
std::vector<ladder_histograms> drawn_groups(const std::vector<std::uint64_t>& g,
                                            const std::vector<double>& weights, int groups,
                                            int draws, std::mt19937& gen) {
  std::vector<ladder_histograms> out(static_cast<std::size_t>(groups));
  for (auto& group : out) {
    for (const double w : weights) {
      const std::vector<double> p = edge_distribution(g, w);
      std::discrete_distribution<int> edges(p.begin(), p.end());
      edge_histogram h;
      for (int i = 0; i < draws; ++i) h.add(edges(gen));
      group.push_back(h);
    }
  }
  return out;
}

// ln g(k) for k = 0 .. anchor_edges (at most every pair an edge), from the
// exact numbers by edges (none for 0: the ladder goes down to the empty
// graph).
std::vector<double> anchor_logs(const std::vector<std::uint64_t>& g, int anchor_edges) {
  std::vector<double> known;
  for (std::size_t k = 0; anchor_edges > 0 && k <= static_cast<std::size_t>(anchor_edges) &&
                          k < g.size();
       ++k) {
    known.push_back(std::log(static_cast<double>(g[k])));
  }
  return known;
}

// Nodes, and the edges up to which the numbers of graphs are taken as known.
class ExactHistograms : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Histograms that are exactly N times each copy's distribution of edges:
// both estimators give the count, and the multistate one every number of
// graphs by edges, to rounding, anchored on the empty graph or on the
// graphs of at most K edges.
TEST_P(ExactHistograms, GiveTheExactCountAndCountsByEdges) {
  const auto [n, anchor_edges] = GetParam();
  const auto& g = known_edge_count_for(n).by_edges;
  const std::vector<double> known = anchor_logs(g, anchor_edges);
  const std::vector<double> weights = count_ladder(n, default_count_spacing, anchor_edges);
  ladder_histograms h;
  for (const double w : weights) {
    edge_histogram copy;
    const std::vector<double> p = edge_distribution(g, w);
    for (std::size_t k = 0; k < p.size(); ++k) copy.add(static_cast<std::int64_t>(k), 1e6 * p[k]);
    h.push_back(copy);
  }
  const weighted_sums m = multistate_sums(weights, h, {}, known);
  ASSERT_EQ(m.problem, "");
  EXPECT_NEAR(m.log_count, exact_log_count(n), 1e-8);
  ASSERT_EQ(m.first_edges, 0);
  ASSERT_EQ(m.log_graphs.size(), g.size());
  for (std::size_t k = 0; k < g.size(); ++k) {
    EXPECT_NEAR(m.log_graphs[k], std::log(static_cast<double>(g[k])), 1e-7) << k << " edges";
  }
  const weighted_sums s = stepping_stone_sums(weights, h, known);
  ASSERT_EQ(s.problem, "");
  EXPECT_NEAR(s.log_count, exact_log_count(n), 1e-8);
}

INSTANTIATE_TEST_SUITE_P(TwoToSevenNodes, ExactHistograms,
                         ::testing::Combine(::testing::Range(2, 8),
                                            ::testing::Values(0, count_anchor_edges)));

// Independent draws: over 40 repetitions on 6 nodes, the estimates beyond 3
// of their standard errors from the truth are rare (a chance of 0.27% each,
// so two or more of 40 one time in 180), and the jackknife's error is near
// the spread the estimates show.
// `repeats` estimates on the count's ladder for n nodes, each from `groups`
// groups of `draws` independent samples per copy.
std::vector<count_estimate> drawn_estimates(int n, std::uint32_t seed, int repeats, int groups,
                                            int draws, count_method method, int anchor_edges = 0) {
  const auto& g = known_edge_count_for(n).by_edges;
  const std::vector<double> weights = count_ladder(n, default_count_spacing, anchor_edges);
  const std::vector<double> known = anchor_logs(g, anchor_edges);
  std::mt19937 gen(seed);
  std::vector<count_estimate> out;
  for (int r = 0; r < repeats; ++r) {
    out.push_back(
        estimate_count(weights, drawn_groups(g, weights, groups, draws, gen), method, known));
  }
  return out;
}

TEST(DrawnHistograms, EstimatesFallWithinTheirErrorsOfTheTruth) {
  const int n = 6;
  const double truth = exact_log_count(n);
  for (const auto& [method, anchor_edges] :
       {std::pair{count_method::multistate, 0}, std::pair{count_method::stepping_stone, 0},
        std::pair{count_method::multistate, count_anchor_edges},
        std::pair{count_method::stepping_stone, count_anchor_edges}}) {
    SCOPED_TRACE(anchor_edges);
    double sum_z2 = 0;
    int far = 0;
    const int repeats = 40;
    for (const count_estimate& e :
         drawn_estimates(n, 20261226, repeats, 16, 500, method, anchor_edges)) {
      ASSERT_EQ(e.problem, "");
      const double z = (e.sums.log_count - truth) / e.log_count_se;
      far += std::abs(z) > 3.0 ? 1 : 0;
      sum_z2 += z * z;
    }
    EXPECT_LE(far, 1);
    // The mean square of z is 1 for errors that are right; 40 of them
    // put it within about 0.55 to 1.6 nineteen times in twenty.
    EXPECT_GT(sum_z2 / repeats, 0.5);
    EXPECT_LT(sum_z2 / repeats, 1.7);
  }
}

// An error from few groups is itself uncertain: over 200 estimates from 4
// groups of independent draws on 5 nodes the normal's 1.96 would cover
// about 85% of the time, Student's t with 3 degrees of freedom 95%. The
// count's interval must hold the truth about 95% of the time (between 90%
// and 99%: 3 binomial standard deviations of 200 draws) and more often
// than the normal's.
TEST(DrawnHistograms, IntervalsFromFewGroupsHoldTheTruthNineteenTimesInTwenty) {
  const int n = 5;
  const double truth = exact_log_count(n);
  int inside = 0;
  int inside_normal = 0;
  for (const count_estimate& e : drawn_estimates(n, 5, 200, 4, 200, count_method::multistate)) {
    ASSERT_EQ(e.problem, "");
    const log_interval ci = count_interval(e.sums.log_count, e.log_count_se, e.groups);
    inside += ci.low <= truth && truth <= ci.high ? 1 : 0;
    inside_normal += std::abs(e.sums.log_count - truth) <= 1.96 * e.log_count_se ? 1 : 0;
  }
  EXPECT_GE(inside, 180);
  EXPECT_LE(inside, 198);
  EXPECT_GT(inside, inside_normal);
}

// Student's t against its tables, from one degree of freedom to the normal.
TEST(StudentT, QuantilesMatchTheTables) {
  const std::vector<std::pair<double, double>> table = {
      {1, 12.7062}, {3, 3.1824}, {7, 2.3646}, {10, 2.2281}, {11, 2.2010},
      {15, 2.1314}, {30, 2.0423}, {63, 1.9983}, {120, 1.9799}, {1e9, 1.9600}};
  for (const auto& [dof, t] : table) EXPECT_NEAR(t_quantile_975(dof), t, 2e-4) << dof;
}

TEST(DrawnHistograms, CountsByEdgesFallWithinTheirErrors) {
  const int n = 7;
  const auto& g = known_edge_count_for(n).by_edges;
  const std::vector<double> weights = count_ladder(n);
  std::mt19937 gen(7);
  const count_estimate e =
      estimate_count(weights, drawn_groups(g, weights, 16, 2000, gen), count_method::multistate);
  ASSERT_EQ(e.problem, "");
  int judged = 0;
  for (std::size_t k = 0; k < e.sums.log_graphs.size(); ++k) {
    if (!std::isfinite(e.log_graphs_se[k])) continue;
    ++judged;
    const auto edges = static_cast<std::size_t>(e.sums.first_edges) + k;
    EXPECT_LT(std::abs(e.sums.log_graphs[k] - std::log(static_cast<double>(g[edges]))),
              3 * e.log_graphs_se[k] + 1e-12)
        << edges << " edges";
  }
  EXPECT_GT(judged, 15);
}

// The solutions leaving out one group each may be found on other threads and
// in any order: on three threads at once, each taking its share last first,
// they give the estimate, its error and the errors by edges of one after
// the other, to the bit.
TEST(DrawnHistograms, TheJackknifeOnThreadsGivesTheSameErrors) {
  const int n = 6;
  const auto& g = known_edge_count_for(n).by_edges;
  const std::vector<double> weights = count_ladder(n);
  std::mt19937 gen(3);
  const std::vector<ladder_histograms> groups = drawn_groups(g, weights, 12, 300, gen);
  const std::vector<double> known = anchor_logs(g, 5);
  std::atomic<std::size_t> calls{0};
  const for_each_index on_threads = [&calls](std::size_t count,
                                             const std::function<void(std::size_t)>& f) {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t i = count; i-- > 0;) {
          if (i % 3 == t) {
            f(i);
            ++calls;
          }
        }
      });
    }
  };
  const count_estimate one = estimate_count(weights, groups, count_method::multistate, known);
  const count_estimate any =
      estimate_count(weights, groups, count_method::multistate, known, on_threads);
  ASSERT_EQ(one.problem, "");
  EXPECT_EQ(calls.load(), groups.size());
  EXPECT_EQ(any.sums.log_count, one.sums.log_count);
  EXPECT_EQ(any.log_count_se, one.log_count_se);
  ASSERT_EQ(any.log_graphs_se.size(), one.log_graphs_se.size());
  for (std::size_t k = 0; k < one.log_graphs_se.size(); ++k) {
    if (std::isfinite(one.log_graphs_se[k])) {
      EXPECT_EQ(any.log_graphs_se[k], one.log_graphs_se[k]) << k;
    }
  }
}

TEST(Estimators, NameWhatIsMissing) {
  const std::vector<double> weights = {1.0, 0.1};
  edge_histogram some;
  some.add(3, 10);
  EXPECT_NE(multistate_sums(weights, {some, some}).problem.find("empty graph"), std::string::npos);
  EXPECT_NE(stepping_stone_sums(weights, {some, some}).problem.find("empty graph"),
            std::string::npos);
  EXPECT_NE(multistate_sums(weights, {some, edge_histogram{}}).problem.find("no samples"),
            std::string::npos);
  // Anchored on the graphs of at most 2 edges, some copy must hold one.
  const std::vector<double> known = {0.0, std::log(3.0), std::log(6.0)};
  EXPECT_NE(multistate_sums(weights, {some, some}, {}, known).problem.find("at most 2 edges"),
            std::string::npos);
  EXPECT_NE(stepping_stone_sums(weights, {some, some}, known).problem.find("at most 2 edges"),
            std::string::npos);
  edge_histogram empty_graph;
  empty_graph.add(0, 5);
  const count_estimate one = estimate_count(weights, {{some, empty_graph}}, count_method::multistate);
  EXPECT_NE(one.problem.find("fewer than two groups"), std::string::npos);
}

// Nodes, and the edges up to which the numbers of graphs are known (0: none).
class LadderRule : public ::testing::TestWithParam<std::tuple<int, int>> {};

// The rule against the exact sums: the empty graph (anchored on the graphs
// of at most K edges: those graphs) holds at least half the mass at the
// lowest weight, and neighbours overlap. The rule spaces them
// by the standard deviation of its model of independent pairs, which on
// few nodes is smaller at low weights than the exact one (there the two
// arrows of a complex add graphs of two edges): what matters is that
// neighbours exchange, measured here as the exact acceptance of an
// exchange between independent draws at the two weights, at least a fifth.
TEST_P(LadderRule, LowestWeightHoldsTheEmptyGraphAndNeighboursExchange) {
  const auto [n, anchor_edges] = GetParam();
  const auto& g = known_edge_count_for(n).by_edges;
  const std::vector<double> w = count_ladder(n, default_count_spacing, anchor_edges);
  ASSERT_GE(w.size(), 2U);
  EXPECT_EQ(w.front(), 1.0);
  EXPECT_EQ(w.back(), count_min_weight(n, anchor_edges));
  const std::vector<double> lowest = edge_distribution(g, w.back());
  double known = 0;
  for (std::size_t k = 0; k < lowest.size() && k <= static_cast<std::size_t>(anchor_edges); ++k) {
    known += lowest[k];
  }
  EXPECT_GE(known, 0.5);
  for (std::size_t j = 0; j + 1 < w.size(); ++j) {
    EXPECT_GT(w[j], w[j + 1]);
    const std::vector<double> hi = edge_distribution(g, w[j]);
    const std::vector<double> lo = edge_distribution(g, w[j + 1]);
    double accepted = 0;
    for (std::size_t a = 0; a < hi.size(); ++a) {
      for (std::size_t b = 0; b < lo.size(); ++b) {
        const double ratio =
            std::pow(w[j] / w[j + 1], static_cast<double>(b) - static_cast<double>(a));
        accepted += hi[a] * lo[b] * std::min(1.0, ratio);
      }
    }
    EXPECT_GE(accepted, 0.2) << "weights " << w[j] << ", " << w[j + 1];
  }
}

INSTANTIATE_TEST_SUITE_P(ThreeToSevenNodes, LadderRule,
                         ::testing::Combine(::testing::Range(3, 8),
                                            ::testing::Values(0, count_anchor_edges)));

TEST(RareFraction, NoHitGivesTheBoundOfAMissAtTwoAndAHalfPercent) {
  const fraction_interval f = rare_fraction(0, 1000, 400);
  EXPECT_EQ(f.fraction, 0);
  EXPECT_EQ(f.low, 0);
  EXPECT_NEAR(std::pow(1 - f.high, 400), 0.025, 1e-12);
}

TEST(RareFraction, WilsonIntervalOverTheEffectiveDraws) {
  // 10 hits in 100 independent draws: the Wilson interval 0.0552 to 0.1744.
  const fraction_interval f = rare_fraction(10, 100, 100);
  EXPECT_NEAR(f.low, 0.0552, 1e-4);
  EXPECT_NEAR(f.high, 0.1744, 1e-4);
  // Correlated draws worth fewer widen it around the same share.
  const fraction_interval c = rare_fraction(40, 400, 100);
  EXPECT_DOUBLE_EQ(c.fraction, 0.1);
  EXPECT_NEAR(c.low, 0.0552, 1e-4);
}

}  // namespace
