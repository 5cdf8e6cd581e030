// Replica exchange: its ladder, and that its joint walk keeps the product of
// the copies' targets, exactly on three and four nodes and by a chi-square
// test of the weight-1 copy on four.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "chi_square.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/transitions.h"
#include "graph/packed_graph.h"
#include "sampler/packed_engine.h"
#include "sampler/tempering/anneal.h"
#include "sampler/tempering/exchange.h"
#include "cli/replica_options.h"
#include "sampler/tempering/ladder.h"
#include "sampler/tempering/replica_set.h"
#include "sampler/tempering/round_trips.h"

namespace {

TEST(Ladder, GeometricEndsExactlyAtOneAndTheLowestWeight) {
  const std::vector<double> w = geometric_ladder(0.05, 8);
  ASSERT_EQ(w.size(), 8U);
  EXPECT_EQ(w.front(), 1.0);
  EXPECT_EQ(w.back(), 0.05);
  for (std::size_t k = 1; k < w.size(); ++k) {
    EXPECT_LT(w[k], w[k - 1]);
    EXPECT_NEAR(w[k] / w[k - 1], std::pow(0.05, 1.0 / 7), 1e-12);
  }
}

TEST(Ladder, DefaultsFollowTheRule) {
  struct rule_case {
    int n;
    double w_min;
    int copies;
  };
  // 1 + n ln(1/w_min) / 4, rounded up; w_min = min(0.05, 1/n).
  for (const rule_case c : {rule_case{3, 0.05, 4}, rule_case{16, 0.05, 13},
                            rule_case{20, 0.05, 16}, rule_case{30, 1.0 / 30, 27},
                            rule_case{100, 0.01, 117}}) {
    EXPECT_DOUBLE_EQ(default_min_weight(c.n), c.w_min) << c.n;
    EXPECT_EQ(default_copies(c.n, default_min_weight(c.n)), c.copies) << c.n;
  }
  EXPECT_EQ(default_copies(1, 0.9), 2);
}

TEST(Ladder, ParsesAGivenLadderAndRefusesBadOnes) {
  std::vector<double> w;
  EXPECT_EQ(parse_ladder("1,0.5,0.125", w), "");
  EXPECT_EQ(w, (std::vector<double>{1.0, 0.5, 0.125}));
  for (const char* bad : {"", "1", "0.5,0.25", "1,0.5,0.5", "1,0.6,0.7", "1,0", "1,,0.5",
                          "1,-0.5", "1,1e-3", "1,0.5,"}) {
    EXPECT_NE(parse_ladder(bad, w), "") << bad;
  }
}

TEST(Anneal, TheWeightRisesFromItsStartToOneOverTheFirstQuarter) {
  EXPECT_EQ(anneal_weight(0, 4000), anneal_start_weight);
  EXPECT_NEAR(anneal_weight(500, 4000), std::sqrt(anneal_start_weight), 1e-12);
  for (std::int64_t t = 1; t < 1000; ++t) EXPECT_LT(anneal_weight(t - 1, 4000), anneal_weight(t, 4000));
  EXPECT_EQ(anneal_weight(1000, 4000), 1.0);
  EXPECT_EQ(anneal_weight(3999, 4000), 1.0);
  // A run too short to anneal is plain.
  EXPECT_EQ(anneal_weight(0, 3), 1.0);
}

std::int64_t edges_of_code(std::uint64_t code) {
  std::int64_t e = 0;
  for (; code != 0; code >>= 2) e += (code & 3U) != 0 ? 1 : 0;
  return e;
}

// How many of the 2^32 values of one draw accept: the accepting draws are
// those below a threshold, found by bisection over the real decision.
template <class Accepts>
std::uint64_t accepting_draws(Accepts&& accepts) {
  std::uint64_t lo = 0;
  std::uint64_t hi = std::uint64_t{1} << 32;  // accepts(u) for every u < lo
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (accepts(static_cast<std::uint32_t>(mid))) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// One step at edge weight w from `code`: weights out of 7 n^4 times
// 2^32 / unit (the weight draw's accepting values counted in units of
// `unit`, which must divide them).
step_outcomes weighted_step(int n, std::uint64_t code, double w, std::uint64_t unit) {
  const packed_engine start(graph_from_code(n, code));
  walk_limits limits;
  limits.edge_weight = w;
  const limited_rules rules(limits, start);
  step_outcomes row = one_step(start, rules, implemented_split(rules));
  for (auto& [to, weight] : row) {
    EXPECT_EQ(weight % unit, 0U);
    weight /= unit;
  }
  return row;
}

// Copy 0 at weight 1, copy 1 at weight 1/2: the target of the pair (x, y)
// is proportional to 2^-(edges of y), so that every acceptance is a dyadic
// fraction and every figure below an exact integer.
class ExactReplicaExchange : public ::testing::TestWithParam<int> {};

TEST_P(ExactReplicaExchange, KeepsTheProductOfTheTargets) {
  const int n = GetParam();
  const std::vector<std::uint64_t> states = valid_acyclic_codes(n, 2);
  const std::size_t count = states.size();
  const auto index = [&](std::uint64_t code) {
    return static_cast<std::size_t>(std::lower_bound(states.begin(), states.end(), code) -
                                    states.begin());
  };
  const std::int64_t max_edges = static_cast<std::int64_t>(n) * (n - 1) / 2;
  const auto target = [&](std::size_t y) {
    return std::uint64_t{1} << (max_edges - edges_of_code(states[y]));
  };
  // A step changes at most 2 edges, an exchange at most max_edges.
  const std::uint64_t step_unit = std::uint64_t{1} << 30;
  const std::uint64_t swap_unit = std::uint64_t{1} << (32 - max_edges);
  const std::uint64_t d1 = 7 * static_cast<std::uint64_t>(n) * n * n * n;
  const std::uint64_t d_half = d1 * ((std::uint64_t{1} << 32) / step_unit);
  const std::uint64_t d_swap = (std::uint64_t{1} << 32) / swap_unit;

  std::vector<step_outcomes> plain(count);
  std::vector<step_outcomes> half(count);
  for (std::size_t x = 0; x < count; ++x) {
    plain[x] = one_step(packed_engine(graph_from_code(n, states[x])));
    half[x] = weighted_step(n, states[x], 0.5, step_unit);
  }
  // The copy at weight 1/2 alone is reversible against 2^-(edges).
  std::size_t unbalanced = 0;
  for (std::size_t x = 0; x < count; ++x) {
    for (const auto& [code, w] : half[x]) {
      const std::size_t y = index(code);
      unbalanced += target(x) * w == target(y) * weight_to(half[y], states[x]) ? 0 : 1;
    }
  }
  EXPECT_EQ(unbalanced, 0U) << "steps at weight 1/2 out of detailed balance";

  // The exchange alone: accepting draws of the swap of (x, y), by the real
  // decision, and its detailed balance.
  const auto swap_count = [&](std::size_t x, std::size_t y) {
    const std::uint64_t k = accepting_draws([&](std::uint32_t u) {
      return exchange_accepted(1.0, 0.5, edges_of_code(states[x]), edges_of_code(states[y]), u);
    });
    EXPECT_EQ(k % swap_unit, 0U);
    return k / swap_unit;
  };
  std::vector<std::uint64_t> swaps(count * count);
  for (std::size_t x = 0; x < count; ++x) {
    for (std::size_t y = 0; y < count; ++y) swaps[x * count + y] = swap_count(x, y);
  }
  unbalanced = 0;
  for (std::size_t x = 0; x < count; ++x) {
    for (std::size_t y = 0; y < count; ++y) {
      unbalanced += target(y) * swaps[x * count + y] == target(x) * swaps[y * count + x] ? 0 : 1;
    }
  }
  EXPECT_EQ(unbalanced, 0U) << "exchanges out of detailed balance";

  // One joint step: a step of each copy, then an exchange. The mass of
  // every pair must come back as it went out.
  std::vector<std::uint64_t> moved(count * count, 0);
  for (std::size_t x = 0; x < count; ++x) {
    for (std::size_t y = 0; y < count; ++y) {
      const std::uint64_t p = target(y);
      for (const auto& [cx, wx] : plain[x]) {
        const std::size_t x2 = index(cx);
        for (const auto& [cy, wy] : half[y]) {
          const std::size_t y2 = index(cy);
          const std::uint64_t mass = p * wx * wy;
          const std::uint64_t a = swaps[x2 * count + y2];
          moved[y2 * count + x2] += mass * a;
          moved[x2 * count + y2] += mass * (d_swap - a);
        }
      }
    }
  }
  std::size_t off = 0;
  std::string first;
  for (std::size_t x = 0; x < count; ++x) {
    for (std::size_t y = 0; y < count; ++y) {
      const std::uint64_t expected = target(y) * d1 * d_half * d_swap;
      if (moved[x * count + y] != expected && off++ == 0) {
        first = "pair " + std::to_string(states[x]) + ", " + std::to_string(states[y]) +
                ": " + std::to_string(moved[x * count + y]) + " instead of " +
                std::to_string(expected);
      }
    }
  }
  EXPECT_EQ(off, 0U) << first;
}

INSTANTIATE_TEST_SUITE_P(Nodes, ExactReplicaExchange, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Built up: for "n" + the number, g++ 12 warns of
                           // an overlap that cannot be (-Wrestrict).
                           std::string name = "n";
                           name += std::to_string(info.param);
                           return name;
                         });

TEST(ReplicaSet, AnExchangeMovesTheGraphsAndTheirCountsButNotTheWeights) {
  // Slot 1 holds more edges than slot 0, so the exchange is always taken.
  const std::vector<std::uint64_t> codes = {0, 3 | (3U << 2), 3};  // empty; 2 lines; 1 line
  auto set = make_replica_set<packed_engine>({1.0, 0.5, 0.25}, walk_limits{}, 1, 0,
                                             [&](std::size_t c) {
                                               return packed_engine(graph_from_code(4, codes[c]));
                                             });
  const packed_engine* dense = set.engines[1].get();
  const std::mt19937 slot_stream = set.state.streams[0];
  EXPECT_TRUE(propose_exchange(set, 0));
  EXPECT_EQ(set.engines[0].get(), dense);
  EXPECT_EQ(set.rules[0].edges(), 2);
  EXPECT_EQ(set.rules[1].edges(), 0);
  EXPECT_EQ(set.rules[0].limits().edge_weight, 1.0);
  EXPECT_EQ(set.rules[1].limits().edge_weight, 0.5);
  EXPECT_EQ(set.state.streams[0], slot_stream);
  EXPECT_EQ(set.state.tried, (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(set.state.swapped, (std::vector<std::int64_t>{1, 0}));
  // The graphs' lineages go with them.
  EXPECT_EQ(set.state.labels.walker, (std::vector<std::uint32_t>{1, 0, 2}));
  // Rounds alternate: (0,1) first, then (1,2).
  exchange_round(set);
  exchange_round(set);
  EXPECT_EQ(set.state.tried, (std::vector<std::int64_t>{2, 1}));
}

// Scripted exchanges: each round lists the pairs (i, i + 1) that swapped.
struct trip_case {
  const char* name;
  std::size_t copies;
  std::vector<std::vector<std::size_t>> rounds;
  std::int64_t round_trips;
  std::vector<std::uint32_t> walkers;  // by slot, after the rounds
};

void PrintTo(const trip_case& c, std::ostream* os) { *os << c.name; }

class RoundTrips : public ::testing::TestWithParam<trip_case> {};

TEST_P(RoundTrips, CountWalkersFromTheTopToTheBottomAndBack) {
  const trip_case& c = GetParam();
  walker_labels labels = fresh_labels(c.copies);
  for (const std::vector<std::size_t>& round : c.rounds) {
    for (const std::size_t i : round) swap_walkers(labels, i);
    mark_ladder_ends(labels);
  }
  EXPECT_EQ(labels.round_trips, c.round_trips);
  EXPECT_EQ(labels.walker, c.walkers);
  // Whatever came before, the top slot's walker stands at the top and the
  // bottom slot's has not just left it.
  EXPECT_EQ(labels.last_end.front(), ladder_end::top);
  EXPECT_NE(labels.last_end.back(), ladder_end::top);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RoundTrips,
    ::testing::Values(
        trip_case{"no_exchange", 3, {{}, {}, {}}, 0, {0, 1, 2}},
        trip_case{"down_and_back", 3, {{0}, {1}, {1}, {0}}, 1, {0, 1, 2}},
        // Down to the middle and back is no round trip.
        trip_case{"half_way_and_back", 3, {{0}, {0}, {0}, {0}}, 0, {0, 1, 2}},
        // The bottom walker climbing to the top has made half a trip only;
        // back down and up again it makes one.
        trip_case{"from_the_bottom_up", 3, {{1}, {0}}, 0, {2, 0, 1}},
        trip_case{"from_the_bottom_up_down_and_up", 3, {{1}, {0}, {0}, {1}, {1}, {0}}, 1,
                  {2, 0, 1}},
        // With two copies every other exchange ends a trip, from the second
        // on: walker 0 comes back, then walker 1, which set out from the top
        // at the first.
        trip_case{"two_copies", 2, {{0}, {0}, {0}}, 2, {1, 0}},
        // Two walkers on their way at once, in rounds of several pairs.
        trip_case{"two_on_the_way", 4,
                  {{0}, {1}, {0, 2}, {1}, {2}, {1}, {0, 2}, {1}, {0}},
                  2,
                  {1, 0, 2, 3}}),
    [](const ::testing::TestParamInfo<trip_case>& info) { return std::string(info.param.name); });

// The weight-1 copy of 4 copies on 4 nodes against the uniform distribution
// over the 200 graphs. `faulty` swaps on every proposal, ignoring the
// acceptance: the test must see that.
double replica_uniformity_p(int samples, bool faulty) {
  const int n = 4;
  const std::vector<std::uint64_t> states = valid_acyclic_codes(n, 2);
  std::vector<std::int64_t> counts(states.size(), 0);
  auto set = make_replica_set<packed_engine>({1.0, 0.5, 0.25, 0.125}, walk_limits{}, 1, 0,
                                             [](std::size_t) {
                                               return packed_engine(make_bit_graph(n));
                                             });
  const auto in_turn = [](std::size_t count, auto&& f) {
    for (std::size_t c = 0; c < count; ++c) f(c);
  };
  for (int s = 0; s < samples; ++s) {
    for (int round = 0; round < 10; ++round) {
      walk_copies(set, 100, in_turn);
      if (!faulty) {
        exchange_round(set);
        continue;
      }
      for (std::size_t i = set.state.odd_round ? 1 : 0; i + 1 < set.copies(); i += 2) {
        std::swap(set.engines[i], set.engines[i + 1]);
        std::swap(set.rules[i], set.rules[i + 1]);
        set.rules[i].set_edge_weight(set.weights[i]);
        set.rules[i + 1].set_edge_weight(set.weights[i + 1]);
      }
      set.state.odd_round = !set.state.odd_round;
    }
    const std::uint64_t code = code_of(*set.engines[0]);
    const auto it = std::lower_bound(states.begin(), states.end(), code);
    if (it == states.end() || *it != code) {
      ADD_FAILURE() << "sample " << s + 1 << " is not a valid graph free of cycles through an arrow";
      return 0;
    }
    ++counts[static_cast<std::size_t>(it - states.begin())];
  }
  const double expected = static_cast<double>(samples) / static_cast<double>(states.size());
  double statistic = 0;
  for (const std::int64_t k : counts) {
    statistic += (static_cast<double>(k) - expected) * (static_cast<double>(k) - expected) / expected;
  }
  const int df = static_cast<int>(states.size()) - 1;
  const double p = chi_square_p_value(statistic, df);
  std::cout << (faulty ? "always exchanging" : "replica exchange") << ", " << samples
            << " samples: chi-square " << statistic << " with " << df
            << " degrees of freedom, p = " << p << '\n';
  return p;
}

TEST(SlowReplicaUniformity, TheWeightOneCopyLooksUniformOnFourNodes) {
  EXPECT_GT(replica_uniformity_p(20000, false), 1e-3);
}

TEST(ReplicaUniformity, RejectsExchangesThatIgnoreTheirAcceptance) {
  EXPECT_LT(replica_uniformity_p(4000, true), 1e-3);
}

}  // namespace
