// The move that turns two lines a - b - c into the complex a -> b <- c and
// back, which rules that turn complexes draw in place of stay: its
// preconditions, its bound, the cycles only it can close, and the engines'
// agreement on it along walks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graph/reference_validity.h"
#include "counted_walk.h"
#include "graph_fixtures.h"
#include "packed_recomputation.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/reference_engine.h"
#include "sampler/verified_engine.h"
#include "sampler/walk_rules.h"
#include "scripted_source.h"

namespace {

struct turn_case {
  const char* name;
  int n;
  const char* before;
  std::vector<std::uint32_t> draws;  // the move (6, stay), then a, b, c
  bool accepted;
  const char* after;
  int tests;  // validity tests run: 0 when a precondition or the bound fails
  std::int64_t max_parents = -1;
};

const std::vector<turn_case> turn_cases = {
    {"lines_become_complex", 3, "0-1 1-2", {6, 0, 1, 2}, true, "0>1 2>1", 1},
    {"complex_becomes_lines", 3, "0>1 2>1", {6, 0, 1, 2}, true, "0-1 1-2", 1},
    {"tails_drawn_the_other_way", 3, "0-1 1-2", {6, 2, 1, 0}, true, "0>1 2>1", 1},
    {"draws_reduce_modulo", 3, "0>1 2>1", {13, 3, 4, 5}, true, "0-1 1-2", 1},
    {"tails_adjacent", 3, "0-1 1-2 0-2", {6, 0, 1, 2}, false, "0-1 1-2 0-2", 0},
    {"a_node_twice", 3, "0-1 1-2", {6, 0, 1, 0}, false, "0-1 1-2", 0},
    {"one_line_one_arrow", 4, "0>2 1>2 2-3", {6, 3, 2, 0}, false, "0>2 1>2 2-3", 0},
    {"one_edge_missing", 3, "0-1", {6, 0, 1, 2}, false, "0-1", 0},
    // Both arrows are a complex, so the graph passes the test of complexes
    // and protection; only the cycle 0 -> 1 - 3 - 0 refuses it.
    {"complex_closing_a_cycle_of_lines",
     4,
     "0-1 1-2 1-3 0-3",
     {6, 0, 1, 2},
     false,
     "0-1 1-2 1-3 0-3",
     1},
    // 2 -> 3 protects 3 -> 1 once 0 - 1 - 2 are lines, around the cycle
    // 2 -> 3 -> 1 - 2.
    {"lines_closing_a_cycle_through_an_arrow",
     5,
     "0>1 2>1 2>3 4>3 3>1",
     {6, 0, 1, 2},
     false,
     "0>1 2>1 2>3 4>3 3>1",
     1},
    // 3 -> 0 - 1 - 2 <- 4 is a complex only while 0 - 1 - 2 are lines.
    {"complex_breaking_a_longer_one",
     5,
     "3>0 0-1 1-2 4>2",
     {6, 0, 1, 2},
     false,
     "3>0 0-1 1-2 4>2",
     1},
    // 3 -> 1 pairs with no arrow once 0 - 1 - 2 are lines.
    {"lines_leaving_a_lone_arrow", 4, "0>1 2>1 3>1", {6, 0, 1, 2}, false, "0>1 2>1 3>1", 1},
    {"bound_refuses_two_parents", 3, "0-1 1-2", {6, 0, 1, 2}, false, "0-1 1-2", 0, 1},
    {"bound_lets_the_complex_go", 4, "0>1 2>1 0-3", {6, 0, 1, 2}, true, "0-1 1-2 0-3", 1, 2},
};

void PrintTo(const turn_case& c, std::ostream* os) { *os << c.name; }

class TurnTable : public ::testing::TestWithParam<turn_case> {};

TEST_P(TurnTable, PreconditionsBoundAcceptanceAndUndo) {
  const turn_case& c = GetParam();
  counting_engine e(graph_from_edges(c.n, c.before));
  turn_counting_rules rules = rules_counting_turns(e, 1.0, c.max_parents);
  scripted_source gen{c.draws};
  EXPECT_EQ(chain_step(e, gen, rules), c.accepted);
  EXPECT_TRUE(gen.used_up()) << "draws used: " << gen.next;
  EXPECT_EQ(e.graph, graph_from_edges(c.n, c.after));
  EXPECT_EQ(e.tests, c.tests);
  EXPECT_EQ(e.reach, closure_of(e.graph));
  // The packed engine decides the same, closures included.
  verified_engine v(graph_from_edges(c.n, c.before));
  turn_counting_rules v_rules = rules_counting_turns(v, 1.0, c.max_parents);
  scripted_source v_gen{c.draws};
  EXPECT_EQ(chain_step(v, v_gen, v_rules), c.accepted);
  EXPECT_EQ(v.ref.graph, graph_from_edges(c.n, c.after));
}

INSTANTIATE_TEST_SUITE_P(Turns, TurnTable, ::testing::ValuesIn(turn_cases),
                         [](const ::testing::TestParamInfo<turn_case>& info) {
                           return std::string(info.param.name);
                         });

// Along walks that turn complexes, every state is valid, free of cycles
// through an arrow, with the engine's closure that of its graph, and the
// turns are kept often enough to have been tested.
TEST(TurningWalk, StaysValidAndFreeOfCycles) {
  for (const double w : {1.0, 0.1}) {
    for (const int n : {6, 9}) {
      reference_engine e(make_matrix(n));
      turn_counting_rules rules = rules_counting_turns(e, w);
      std::mt19937 gen(static_cast<std::uint32_t>(n));
      graph_matrix reach = make_matrix(n);
      graph_matrix marks = make_matrix(n);
      for (int step = 0; step < 400000; ++step) {
        if (!chain_step(e, gen, rules)) continue;
        ASSERT_TRUE(is_valid_graph(e.graph, reach, marks)) << "W " << w << " n " << n;
        ASSERT_TRUE(free_of_arrow_cycles(e.graph)) << "W " << w << " n " << n;
        ASSERT_EQ(e.reach, closure_of(e.graph)) << "W " << w << " n " << n;
      }
      EXPECT_GT(rules.turns, 50) << "W " << w << " n " << n;
    }
  }
}

// The packed engine's whole test of a turn against the reference on every
// proposal of the walk: its answer and every entry of its candidate closure.
// (Rows of more words: trajectory_test, against the packed test's full
// recomputation.)
TEST(TurningWalk, PackedEngineAgreesWithTheReference) {
  for (const double w : {1.0, 0.1}) {
    verified_engine e(make_matrix(12));
    turn_counting_rules rules = rules_counting_turns(e, w);
    std::mt19937 gen(5);
    std::int64_t success = 0;
    EXPECT_NO_THROW(run_chain(e, success, 200000, gen, rules)) << w;
    EXPECT_GT(rules.turns, 20) << w;
  }
}

// After a turn the packed engine goes on from what its whole test found:
// along turning walks on rows of one, two and three words, its kept marks
// and closure stay those of its graph, checked after every turn, the three
// accepted moves that follow it and every 25th accepted move, with the
// neighbour lists in use and not (each of these walks outgrows them at
// times).
struct kept_case {
  int n;
  double w;
  int steps;
};

void PrintTo(const kept_case& c, std::ostream* os) { *os << "n" << c.n << " W" << c.w; }

class TurningKeptState : public ::testing::TestWithParam<kept_case> {};

TEST_P(TurningKeptState, PackedEngineMatchesAFullRecomputation) {
  const kept_case& c = GetParam();
  std::mt19937 gen(static_cast<std::uint32_t>(c.n));
  packed_engine e(make_bit_graph(c.n));
  turn_counting_rules rules = rules_counting_turns(e, c.w);
  std::int64_t accepted = 0;
  std::int64_t since_turn = 4;
  for (int step = 0; step < c.steps; ++step) {
    const std::int64_t turns = rules.turns;
    if (!chain_step(e, gen, rules)) continue;
    since_turn = rules.turns > turns ? 0 : since_turn + 1;
    if (since_turn > 3 && ++accepted % 25 != 0) continue;
    ASSERT_EQ(differs_from_full_recomputation(e), "") << "step " << step;
  }
  EXPECT_GT(rules.turns, 20);
}

std::string kept_case_name(const ::testing::TestParamInfo<kept_case>& info) {
  const kept_case& c = info.param;
  return "n" + std::to_string(c.n) + (c.w < 0.2 ? "_sparse" : "_dense");
}

INSTANTIATE_TEST_SUITE_P(Walks, TurningKeptState,
                         ::testing::Values(kept_case{30, 0.1, 1000000},
                                           kept_case{30, 0.5, 4000000}),
                         kept_case_name);
// Turns come rarer on more nodes: these walk long.
INSTANTIATE_TEST_SUITE_P(SlowWalks, TurningKeptState,
                         ::testing::Values(kept_case{70, 0.1, 20000000},
                                           kept_case{130, 0.1, 20000000}),
                         kept_case_name);

// The counts of parents the rules keep follow the turns: a walk under
// --max-parents 2 whose rules count as they go walks where one whose rules
// count every graph afresh walks.
TEST(TurningWalk, KeptParentsFollowTheTurns) {
  const int n = 8;
  packed_engine kept(make_bit_graph(n));
  packed_engine fresh(make_bit_graph(n));
  turn_counting_rules kept_rules = rules_counting_turns(kept, 1.0, 2);
  std::mt19937 g1(3);
  std::mt19937 g2(3);
  std::int64_t turns = 0;
  for (int step = 0; step < 200000; ++step) {
    turn_counting_rules fresh_rules = rules_counting_turns(fresh, 1.0, 2);
    chain_step(kept, g1, kept_rules);
    chain_step(fresh, g2, fresh_rules);
    turns += fresh_rules.turns;
    ASSERT_EQ(kept.graph.out.bits, fresh.graph.out.bits) << "step " << step;
    ASSERT_EQ(kept_rules.inner.broken_bound(), "") << "step " << step;
  }
  EXPECT_GT(turns, 50);
}

}  // namespace
