// The packed engine walks exactly where the reference engine walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "graph/packed_graph.h"
#include "graph/packed_validity.h"
#include "graph/reference_validity.h"
#include "graph_fixtures.h"
#include "packed_recomputation.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/reference_engine.h"
#include "sampler/verified_engine.h"
#include "sampler/walk_rules.h"
#include "typical_states.h"

namespace {

struct trajectory_case {
  int n;
  int samples;
  int iterations;
  int max_degree;  // -1: the plain walk
  int min_success;
};

void PrintTo(const trajectory_case& c, std::ostream* os) { *os << "n" << c.n; }

class Trajectory : public ::testing::TestWithParam<trajectory_case> {};

// n_its iterations of the plain walk, or of the walk under --max-degree.
template <class Engine>
void walk_on(Engine& e, std::optional<limited_rules>& rules, std::int64_t& success,
             int iterations, std::mt19937& gen) {
  if (rules) {
    run_chain(e, success, iterations, gen, *rules);
  } else {
    run_chain(e, success, iterations, gen);
  }
}

template <class Engine>
std::optional<limited_rules> rules_for(int max_degree, const Engine& e) {
  if (max_degree < 0) return std::nullopt;
  walk_limits limits;
  limits.max_degree = max_degree;
  return limited_rules(limits, e);
}

TEST_P(Trajectory, SameSeedSameSamples) {
  const auto [n, samples, iterations, max_degree, min_success] = GetParam();
  reference_engine ref(make_matrix(n));
  packed_engine packed(make_bit_graph(n));
  std::optional<limited_rules> ref_rules = rules_for(max_degree, ref);
  std::optional<limited_rules> packed_rules = rules_for(max_degree, packed);
  graph_matrix packed_graph = make_matrix(n);
  std::mt19937 ref_gen(99);
  std::mt19937 packed_gen(99);
  std::int64_t ref_success = 0;
  std::int64_t packed_success = 0;
  for (int s = 0; s < samples; ++s) {
    walk_on(ref, ref_rules, ref_success, iterations, ref_gen);
    walk_on(packed, packed_rules, packed_success, iterations, packed_gen);
    to_graph_matrix(packed.graph, packed_graph);
    ASSERT_EQ(packed_graph, ref.graph) << "sample " << s + 1;
    ASSERT_EQ(packed_success, ref_success) << "sample " << s + 1;
  }
  EXPECT_EQ(packed_gen(), ref_gen());
  EXPECT_GT(ref_success, min_success);
}

// The bounded cases run past the point where most nodes have their D
// neighbours, on rows of one and two words; the reference's complex search
// makes longer or larger walks too slow here, so those are held to the
// packed test's full recomputation below.
INSTANTIATE_TEST_SUITE_P(Sizes, Trajectory,
                         ::testing::Values(trajectory_case{3, 20, 5000, -1, 2000},
                                           trajectory_case{8, 20, 5000, -1, 2000},
                                           trajectory_case{15, 20, 5000, -1, 2000},
                                           trajectory_case{30, 10, 2000, -1, 2000},
                                           trajectory_case{20, 20, 5000, 3, 1000},
                                           trajectory_case{70, 3, 1500, 4, 100}),
                         [](const ::testing::TestParamInfo<trajectory_case>& info) {
                           std::string name = std::string("n") + std::to_string(info.param.n);
                           if (info.param.max_degree >= 0) {
                             name += "_max_degree" + std::to_string(info.param.max_degree);
                           }
                           return name;
                         });

// From dense states like those a mixed run visits (about half of all pairs
// joined, nearly all by arrows), where most removals cut no path and the
// closure is kept rather than rebuilt: the same decision at every step.
graph_matrix typical_start(int n) {
  if (n == 100) return recorded_typical_state(n);
  return dense_typical_state(n, static_cast<std::uint32_t>(n), std::int64_t{1000} * n);
}

class TypicalTrajectory : public ::testing::TestWithParam<int> {};

TEST_P(TypicalTrajectory, EnginesMakeTheSameDecisions) {
  const int n = GetParam();
  const graph_matrix start = typical_start(n);
  reference_engine ref(start);
  packed_engine packed(start);
  std::mt19937 ref_gen(12);
  std::mt19937 packed_gen(12);
  std::int64_t accepted = 0;
  for (int step = 0; step < 3000; ++step) {
    const bool r = chain_step(ref, ref_gen);
    ASSERT_EQ(chain_step(packed, packed_gen), r) << "n " << n << " step " << step;
    accepted += r ? 1 : 0;
  }
  graph_matrix packed_graph = make_matrix(n);
  to_graph_matrix(packed.graph, packed_graph);
  EXPECT_EQ(packed_graph, ref.graph);
  EXPECT_EQ(packed_gen(), ref_gen());
  EXPECT_GT(accepted, 100);
}

INSTANTIATE_TEST_SUITE_P(Dense, TypicalTrajectory, ::testing::Values(65, 100, 130),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Appended, not "n" + ...: GCC 12 warns falsely there
                           // (-Wrestrict) once the walk's stream is inlined.
                           std::string name = "n";
                           name += std::to_string(info.param);
                           return name;
                         });

// Under bounds and a weight, on graphs of two and three 64-bit words: the
// rules take the same extra draws for every engine, so the walks stay in
// step draw for draw. The verified engine checks every proposal on the way.
// (The reference test makes these walks short: about a second each.)
struct limited_case {
  int n;
  walk_limits limits;
  int steps;
};

std::vector<limited_case> limited_cases() {
  walk_limits sparse;
  sparse.max_degree = 4;
  sparse.edge_weight = 0.5;
  walk_limits heavy;
  heavy.max_parents = 2;
  heavy.max_edges = 100;  // reached within the walk, and then held
  heavy.edge_weight = 1.5;
  return {{70, sparse, 2000}, {130, sparse, 2000}, {70, heavy, 2000}, {130, heavy, 2000}};
}

TEST(LimitedTrajectory, EnginesMakeTheSameDecisions) {
  for (const limited_case& c : limited_cases()) {
    reference_engine ref(make_matrix(c.n));
    packed_engine packed(make_bit_graph(c.n));
    verified_engine verified(make_matrix(c.n));
    limited_rules ref_rules(c.limits, ref);
    limited_rules packed_rules(c.limits, packed);
    limited_rules verified_rules(c.limits, verified);
    std::mt19937 ref_gen(7);
    std::mt19937 packed_gen(7);
    std::mt19937 verified_gen(7);
    graph_matrix packed_graph = make_matrix(c.n);
    std::int64_t accepted = 0;
    for (int step = 0; step < c.steps; ++step) {
      const bool r = chain_step(ref, ref_gen, ref_rules);
      ASSERT_EQ(chain_step(packed, packed_gen, packed_rules), r) << "n " << c.n << " step " << step;
      ASSERT_NO_THROW(ASSERT_EQ(chain_step(verified, verified_gen, verified_rules), r));
      accepted += r ? 1 : 0;
    }
    to_graph_matrix(packed.graph, packed_graph);
    EXPECT_EQ(packed_graph, ref.graph) << c.n;
    const std::uint32_t next = ref_gen();
    EXPECT_EQ(packed_gen(), next);
    EXPECT_EQ(verified_gen(), next);
    EXPECT_EQ(packed_rules.edges(), ref_rules.edges());
    EXPECT_EQ(limited_rules(c.limits, packed).broken_bound(), "");
    EXPECT_EQ(limited_rules(c.limits, packed).edges(), packed_rules.edges());
    // The walk went far enough to meet its bounds: moves refused by them,
    // and by the weight's draw, were among the decisions compared.
    EXPECT_GT(accepted, 50) << c.n;
    EXPECT_GE(packed_rules.edges(), 50) << c.n;
  }
}

TEST(VerifiedEngine, AgreesAlongTheBoundedWalk) {
  // Every candidate closure entry the pair move reads is checked, on rows of
  // two words.
  verified_engine e(make_matrix(70));
  std::optional<limited_rules> rules = rules_for(4, e);
  std::mt19937 gen(8);
  std::int64_t success = 0;
  for (int s = 0; s < 5; ++s) {
    EXPECT_NO_THROW(walk_on(e, rules, success, 3000, gen));
  }
  EXPECT_GT(success, 100);
}

TEST(VerifiedEngine, AgreesAlongTheWalk) {
  verified_engine e(make_matrix(12));
  std::mt19937 gen(5);
  std::int64_t success = 0;
  for (int s = 0; s < 5; ++s) {
    EXPECT_NO_THROW(run_chain(e, success, 2000, gen));
  }
  EXPECT_GT(success, 500);
}

// A packed engine whose test gives the wrong answer for every added line.
struct broken_engine : verified_engine {
  using verified_engine::verified_engine;
  bool test(const change& ch) {
    if (ch.kind == move_kind::add_line) packed.graph.out.clear(ch.a, ch.b);
    return verified_engine::test(ch);
  }
};

TEST(VerifiedEngine, StopsAtTheFirstDisagreement) {
  broken_engine e(make_matrix(6));
  std::mt19937 gen(5);
  std::int64_t success = 0;
  EXPECT_THROW(run_chain(e, success, 1000, gen), engine_mismatch);
}

TEST(PackedEngine, RefusesToStartFromACycleThroughAnArrow) {
  EXPECT_THROW(packed_engine(graph_from_edges(3, "0>1 1-2 2-0")), std::invalid_argument);
}

// Walks the packed engine and, after every `every`-th accepted move, asks
// `oracle` whether its kept closure and marks are still those of its graph
// (an empty answer means yes).
// Under `limits` when they are not those of the plain walk.
template <class Oracle>
void check_kept_state(int n, int steps, int every, Oracle&& oracle,
                      const walk_limits& limits = {}, int min_accepted = 1000) {
  packed_engine e(make_bit_graph(n));
  limited_rules rules(limits, e);
  std::mt19937 gen(static_cast<std::uint32_t>(n));
  int accepted = 0;
  for (int step = 0; step < steps; ++step) {
    const bool kept = limits.plain() ? chain_step(e, gen) : chain_step(e, gen, rules);
    if (!kept || ++accepted % every != 0) continue;
    const std::string problem = oracle(e);
    ASSERT_EQ(problem, "") << "n " << n << " step " << step;
  }
  EXPECT_GT(accepted, min_accepted);
}

// The packed engine keeps the marks of the current graph and recomputes only
// what a move touches; they must stay the full complex arrows of the graph.
TEST(PackedEngine, KeptStateMatchesTheReference) {
  for (const int n : {7, 12, 20}) {
    graph_matrix graph = make_matrix(n);
    graph_matrix reach = make_matrix(n);
    graph_matrix marks = make_matrix(n);
    graph_matrix kept = make_matrix(n);
    check_kept_state(n, 20000, 1, [&](const packed_engine& e) -> std::string {
      to_graph_matrix(e.graph, graph);
      if (!is_valid_graph(graph, reach, marks)) return "an invalid graph was accepted";
      to_graph_matrix(e.marks, kept);
      if (kept != marks) return "marks differ";
      to_graph_matrix(e.reach, kept);
      return kept == reach ? "" : "closure differs";
    });
  }
}

// Beyond the reference's reach: against the packed test's own full
// recomputation (packed_recomputation.h).
TEST(PackedEngine, KeptStateMatchesAFullRecomputation) {
  for (const int n : {30, 60, 120}) {
    check_kept_state(n, 200000, 5, differs_from_full_recomputation);
  }
}

// Long walks from dense typical states, checked after every accepted move.
TEST(PackedEngine, KeptStateFromTypicalStatesMatchesAFullRecomputation) {
  for (const int n : {65, 100, 130}) {
    packed_engine e(typical_start(n));
    std::mt19937 gen(static_cast<std::uint32_t>(n) + 1);
    int accepted = 0;
    for (int step = 0; step < 100000; ++step) {
      if (!chain_step(e, gen)) continue;
      ++accepted;
      ASSERT_EQ(differs_from_full_recomputation(e), "") << "n " << n << " step " << step;
    }
    EXPECT_GT(accepted, 2000) << n;
  }
}

// Long walks under --max-degree, past the point where the bound turns most
// proposals away, on rows of two, three and five words.
TEST(PackedEngine, KeptStateUnderMaxDegreeMatchesAFullRecomputation) {
  for (const int n : {70, 130, 300}) {
    walk_limits limits;
    limits.max_degree = 4;
    check_kept_state(n, 2000 * n, 3, differs_from_full_recomputation, limits, n);
  }
}

// The same along bounded, weighted walks, whose sparse graphs are far from
// the plain walk's, on two and three words a row.
TEST(PackedEngine, KeptStateMatchesAFullRecomputationUnderBounds) {
  walk_limits sparse;
  sparse.max_degree = 4;
  sparse.edge_weight = 0.5;
  walk_limits heavy;
  heavy.max_parents = 2;
  heavy.edge_weight = 1.5;
  for (const int n : {70, 130}) {
    for (const walk_limits& limits : {sparse, heavy}) {
      bit_matrix marks = make_bit_matrix(n);
      bit_matrix reach = make_bit_matrix(n);
      validity_workspace ws = make_validity_workspace(n);
      check_kept_state(
          n, 200000, 5,
          [&](const packed_engine& e) -> std::string {
            packed::find_line_components(e.graph, ws);
            if (!packed::closure_by_components(e.graph, ws, reach)) {
              return "a cycle through an arrow";
            }
            packed::mark_complexes(e.graph, ws, marks);
            if (e.marks.bits != marks.bits) return "marks differ";
            return e.reach.bits == reach.bits ? "" : "closure differs";
          },
          limits);
    }
  }
}

}  // namespace

namespace {

// The neighbour lists are off while a node has more neighbours than they
// have room for, and on again, rebuilt, once every node is back at half.
TEST(PackedEngine, NeighbourListsFollowTheGraph) {
  packed_engine e(make_bit_graph(12));
  ASSERT_EQ(e.lists.slots, 8);
  const auto lists_match = [&]() -> std::string {
    for (int v = 0; v < 12; ++v) {
      std::vector<int> listed(e.lists.of(v).begin(), e.lists.of(v).end());
      std::sort(listed.begin(), listed.end());
      std::vector<int> near;
      for (int u = 0; u < 12; ++u) {
        if (e.adjacent(v, u)) near.push_back(u);
      }
      if (listed != near) return "node " + std::to_string(v);
    }
    return "";
  };
  std::vector<bool> listed_after;
  for (int u = 1; u <= 10; ++u) {
    e.set_entry(0, u, 1);  // an arrow, then a line
    e.set_entry(u, 0, 1);
    listed_after.push_back(e.listed);
    if (e.listed) {
      EXPECT_EQ(lists_match(), "") << "joined " << u;
    }
  }
  EXPECT_EQ(listed_after, (std::vector<bool>{true, true, true, true, true, true, true, true,
                                             false, false}));
  listed_after.clear();
  for (int u = 10; u >= 1; --u) {
    e.set_entry(0, u, 0);
    e.set_entry(u, 0, 0);
    listed_after.push_back(e.listed);
    if (e.listed) {
      EXPECT_EQ(lists_match(), "") << "parted " << u;
    }
  }
  // On again once node 0 is down to four neighbours, with 5 parted.
  EXPECT_EQ(listed_after, (std::vector<bool>{false, false, false, false, false, true, true,
                                             true, true, true}));
}

}  // namespace
