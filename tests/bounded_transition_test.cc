// The exact transition matrix of the walk under bounds and an edge weight,
// built by driving the chain's own steps, with their rules, through every
// sequence of draws: rows sum to one, it is in detailed balance with the
// target proportional to W^(edges) over the graphs it reaches, and those are
// the graphs ombrel-count counts as reachable: here, every graph within the
// bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/listed_engine.h"
#include "exact/transitions.h"
#include "sampler/packed_engine.h"
#include "sampler/walk_rules.h"

namespace {

int edges_of(int n, std::uint64_t code) {
  int edges = 0;
  for (int k = 0; k < n * (n - 1) / 2; ++k) edges += ((code >> (2 * k)) & 3U) != 0 ? 1 : 0;
  return edges;
}

struct bounded_case {
  int n;
  std::int64_t max_degree = -1;
  std::int64_t max_parents = -1;
  std::int64_t max_edges = -1;
  std::uint64_t p = 1;  // W = p / q
  std::uint64_t q = 1;
  bool turns = false;  // the draw of stay turns two lines into a complex or back

  walk_limits limits() const {
    walk_limits l;
    l.max_degree = max_degree;
    l.max_parents = max_parents;
    l.max_edges = max_edges;
    l.edge_weight = static_cast<double>(p) / static_cast<double>(q);
    return l;
  }
};

void PrintTo(const bounded_case& c, std::ostream* os) {
  *os << "n" << c.n << " D" << c.max_degree << " P" << c.max_parents << " M" << c.max_edges
      << " W" << c.p << "/" << c.q << (c.turns ? " turning" : "");
}

// The packed engine on three and four nodes; on five the listed engine,
// which makes the same decisions (checked below) in a fraction of the time.
transition_matrix transitions_under(const bounded_case& c, const weight_split& split,
                                    const std::vector<std::uint64_t>& listed) {
  const walk_limits limits = c.limits();
  const auto rules_of = [&](const auto& e) {
    limited_rules r(limits, e);
    r.turn_complexes(c.turns);
    return r;
  };
  if (c.n <= 4) {
    return build_transitions(
        [&](std::uint64_t code) { return packed_engine(graph_from_code(c.n, code)); }, rules_of,
        split);
  }
  return build_transitions([&](std::uint64_t code) { return listed_engine(c.n, code, listed); },
                           rules_of, split);
}

// Whether pi(x) P(x, y) = pi(y) P(y, x) for every pair, in integers:
// pi(x) is taken as p^e q^(E - e) for a graph of e edges, E the most edges
// of a state. Returns the first pair that breaks it ("" when none does),
// and counts the rows whose weights do not sum to `total`.
std::string check_balance(const bounded_case& c, const transition_matrix& t, std::uint64_t total,
                          std::size_t& bad_rows) {
  int most = 0;
  for (const std::uint64_t s : t.states) most = std::max(most, edges_of(c.n, s));
  const auto pi = [&](std::uint64_t code) {
    const int e = edges_of(c.n, code);
    std::uint64_t v = 1;
    for (int k = 0; k < e; ++k) v *= c.p;
    for (int k = e; k < most; ++k) v *= c.q;
    return v;
  };
  std::string first;
  bad_rows = 0;
  for (std::size_t x = 0; x < t.states.size(); ++x) {
    std::uint64_t sum = 0;
    for (const auto& [code, w] : t.rows[x]) {
      sum += w;
      const std::uint64_t back = weight_to(t.rows[t.index.at(code)], t.states[x]);
      if (first.empty() && pi(t.states[x]) * w != pi(code) * back) {
        first = "from graph " + std::to_string(t.states[x]) + " to " + std::to_string(code) +
                ": weight " + std::to_string(w) + ", " + std::to_string(back) + " back";
      }
    }
    bad_rows += sum == total ? 0 : 1;
  }
  return first;
}

class BoundedTransitions : public ::testing::TestWithParam<bounded_case> {};

TEST_P(BoundedTransitions, DetailedBalanceOverTheReachableGraphs) {
  const bounded_case& c = GetParam();
  const std::vector<std::uint64_t> listed = valid_acyclic_codes(c.n, 2);
  const weight_split split = ideal_split(c.p, c.q);
  const transition_matrix t = transitions_under(c, split, listed);
  const std::uint64_t total = 7 * static_cast<std::uint64_t>(c.n * c.n * c.n * c.n) * split.outcomes;
  std::size_t bad_rows = 0;
  EXPECT_EQ(check_balance(c, t, total, bad_rows), "");
  EXPECT_EQ(bad_rows, 0U) << "rows whose probabilities do not sum to 1";

  // The states are what ombrel-count reaches, all valid and within the bounds.
  const std::vector<bool> flags = reachable_flags(c.n, listed, c.limits(), 2);
  std::vector<std::uint64_t> reached;
  for (std::size_t k = 0; k < listed.size(); ++k) {
    if (flags[k]) reached.push_back(listed[k]);
  }
  std::vector<std::uint64_t> sorted = t.states;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, reached);
  for (const std::uint64_t code : t.states) {
    const listed_engine e(c.n, code, listed);
    EXPECT_EQ(limited_rules(c.limits(), e).broken_bound(), "") << code;
  }
  // And on these few nodes they are all the graphs within the bounds: the
  // walk under them misses none.
  const auto within = std::count_if(listed.begin(), listed.end(), [&](std::uint64_t code) {
    return limited_rules(c.limits(), listed_engine(c.n, code, listed)).broken_bound().empty();
  });
  EXPECT_EQ(std::ssize(reached), within);
  // Every state leads back to the empty graph: with the way out, one class.
  std::vector<char> home(t.states.size(), 0);
  home[0] = 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t x = 0; x < t.states.size(); ++x) {
      if (home[x] != 0) continue;
      for (const auto& [code, w] : t.rows[x]) {
        if (home[t.index.at(code)] != 0) {
          home[x] = 1;
          grew = true;
          break;
        }
      }
    }
  }
  EXPECT_EQ(std::count(home.begin(), home.end(), 1), std::ssize(t.states));
}

std::vector<bounded_case> bounded_cases() {
  std::vector<bounded_case> cases;
  for (const int n : {3, 4, 5}) {
    for (const std::int64_t d : {1, 2, 3}) cases.push_back({.n = n, .max_degree = d});
    for (const std::int64_t p : {0, 1, 2}) cases.push_back({.n = n, .max_parents = p});
    for (const std::int64_t m : {0, 1, 3, 6}) cases.push_back({.n = n, .max_edges = m});
    cases.push_back({.n = n, .p = 1, .q = 2});
    cases.push_back({.n = n, .p = 3, .q = 2});
    cases.push_back({.n = n, .max_degree = 2, .max_parents = 1, .p = 1, .q = 2});
    cases.push_back({.n = n, .max_edges = 3, .p = 3, .q = 2});
    // Turning two lines into a complex keeps the target: uniform at W = 1,
    // W^(edges) at the low weights the move is for, and within the bounds
    // on parents, which it alone can break without adding an edge.
    cases.push_back({.n = n, .turns = true});
    cases.push_back({.n = n, .p = 1, .q = 10, .turns = true});
    for (const std::int64_t p : {1, 2}) {
      cases.push_back({.n = n, .max_parents = p, .p = 1, .q = 2, .turns = true});
    }
    cases.push_back({.n = n, .max_degree = 2, .max_edges = 4, .p = 3, .q = 2, .turns = true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, BoundedTransitions, ::testing::ValuesIn(bounded_cases()),
                         [](const ::testing::TestParamInfo<bounded_case>& info) {
                           const bounded_case& c = info.param;
                           std::ostringstream name;
                           name << "n" << c.n;
                           if (c.max_degree >= 0) name << "_D" << c.max_degree;
                           if (c.max_parents >= 0) name << "_P" << c.max_parents;
                           if (c.max_edges >= 0) name << "_M" << c.max_edges;
                           if (c.p != c.q) name << "_W" << c.p << "over" << c.q;
                           if (c.turns) name << "_turning";
                           return name.str();
                         });

// The weight's draw as implemented: ceil(W^delta 2^32) of the 2^32 values
// let a move go on. That is W^delta exactly when W^delta 2^32 is an integer
// (W = 1/2), and within one value of it otherwise (W = 3/2, whose 2/3 is
// no binary fraction): the walk's acceptance is off by less than 2^-32.
TEST(WeightDraw, ThresholdWithinOneValueOfTheIdeal) {
  for (const auto& [p, q] : {std::pair<int, int>{1, 2}, {3, 2}}) {
    walk_limits l;
    l.edge_weight = static_cast<double>(p) / q;
    const limited_rules rules(l, listed_engine(3, 0, valid_acyclic_codes(3, 2)));
    for (int delta = -2; delta <= 2; ++delta) {
      const double ideal = std::pow(static_cast<double>(p) / q, delta);
      if (ideal >= 1) {
        EXPECT_FALSE(rules.draws_for(delta)) << p << "/" << q << " " << delta;
        EXPECT_EQ(rules.accepting_draws(delta), std::uint64_t{1} << 32);
        continue;
      }
      EXPECT_TRUE(rules.draws_for(delta)) << p << "/" << q << " " << delta;
      const long double scaled = static_cast<long double>(ideal) * 4294967296.0L;
      const auto k = static_cast<long double>(rules.accepting_draws(delta));
      EXPECT_LT(std::fabs(k - scaled), 1.0L) << p << "/" << q << " " << delta;
      if (p == 1) {
        EXPECT_EQ(k, scaled) << delta;
      }
    }
  }
}

// With W = 1/2 the implemented draw is the ideal one, so the walk as it
// runs is in detailed balance exactly.
TEST(WeightDraw, ImplementedWalkBalancesExactlyForOneHalf) {
  const bounded_case c{.n = 4, .p = 1, .q = 2};
  const std::vector<std::uint64_t> listed = valid_acyclic_codes(4, 2);
  const limited_rules rules(c.limits(), listed_engine(4, 0, listed));
  const weight_split split = implemented_split(rules);
  const transition_matrix t = transitions_under(c, split, listed);
  std::size_t bad_rows = 0;
  EXPECT_EQ(check_balance(c, t, 7 * 256 * split.outcomes, bad_rows), "");
  EXPECT_EQ(bad_rows, 0U);
}

// The listed engine, which the count of reachable graphs and the five-node
// cases run, makes the packed engine's transitions under the rules too.
TEST(WeightDraw, ListedEngineMatchesThePackedEngineUnderTheRules) {
  const std::vector<std::uint64_t> listed = valid_acyclic_codes(4, 2);
  for (const bounded_case& c : {bounded_case{.n = 4, .max_degree = 2, .p = 3, .q = 2},
                                bounded_case{.n = 4, .max_parents = 1, .max_edges = 4}}) {
    const walk_limits limits = c.limits();
    const weight_split split = ideal_split(c.p, c.q);
    const auto rules_of = [&](const auto& e) { return limited_rules(limits, e); };
    const transition_matrix packed = build_transitions(
        [&](std::uint64_t code) { return packed_engine(graph_from_code(4, code)); }, rules_of,
        split);
    const transition_matrix by_list = build_transitions(
        [&](std::uint64_t code) { return listed_engine(4, code, listed); }, rules_of, split);
    EXPECT_EQ(by_list.states, packed.states);
    EXPECT_EQ(by_list.rows, packed.rows);
  }
}

// The rules count the edges of the graph they start from: an arrow once,
// whichever way it points, and a line once.
TEST(WalkRules, CountTheGraphTheyStartFrom) {
  // 1 -> 0, 2 -> 0 (the complex), a line 2 - 3: 3 edges, node 0 two parents.
  graph_matrix g = make_matrix(4);
  g[1][0] = 1;
  g[2][0] = 1;
  g[2][3] = g[3][2] = 1;
  walk_limits l;
  l.max_edges = 3;
  l.max_parents = 2;
  l.max_degree = 2;
  const limited_rules rules(l, packed_engine(g));
  EXPECT_EQ(rules.edges(), 3);
  EXPECT_EQ(rules.broken_bound(), "");
  l.max_edges = 2;
  EXPECT_EQ(limited_rules(l, packed_engine(g)).broken_bound(), "max-edges");
  l.max_edges = 3;
  l.max_parents = 1;
  EXPECT_EQ(limited_rules(l, packed_engine(g)).broken_bound(), "max-parents");
}

}  // namespace
