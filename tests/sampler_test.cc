#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graph/reference_validity.h"
#include "counted_walk.h"
#include "graph_fixtures.h"
#include "sampler/chain.h"
#include "sampler/reference_engine.h"
#include "sampler/twister.h"
#include "sampler/walk_rules.h"
#include "scripted_source.h"

namespace {

struct move_case {
  const char* name;
  int n;
  const char* before;
  std::vector<std::uint32_t> draws;  // move, then nodes in draw order
  bool accepted;
  const char* after;
  int tests;  // validity tests run: 0 when a precondition fails
};

// Draw values are used as they are: a move value m < 7 and node values < n
// reduce to themselves. Values of 7 and up check the reductions.
const std::vector<move_case> move_cases = {
    {"add_line_on_empty", 3, "", {0, 0, 1}, true, "0-1", 1},
    {"add_line_draws_reduce_modulo", 3, "", {7, 3, 5}, true, "0-2", 1},
    {"add_line_same_node", 3, "", {0, 1, 1}, false, "", 0},
    {"add_line_adjacent", 3, "0-1", {0, 1, 0}, false, "0-1", 0},
    {"add_line_one_reaches_other", 4, "0>2 1>2 2-3", {0, 0, 3}, false,
     "0>2 1>2 2-3", 0},
    {"add_line_both_reach_each_other", 3, "0-1 1-2", {0, 0, 2}, true,
     "0-1 1-2 0-2", 1},
    {"add_line_breaks_v_structure", 3, "0>2 1>2", {0, 0, 1}, false, "0>2 1>2", 1},
    {"remove_line_only_edge", 3, "0-1", {1, 1, 0}, true, "", 1},
    {"remove_line_not_a_line", 3, "0>2 1>2", {1, 0, 2}, false, "0>2 1>2", 0},
    {"remove_line_leaves_unprotected_arrow", 4, "0>2 2-3 1>3 0>3", {1, 2, 3},
     false, "0>2 2-3 1>3 0>3", 1},
    {"add_arrow_on_empty", 3, "", {2, 0, 1}, false, "", 1},
    {"add_arrow_head_reaches_tail", 3, "0-1 1-2", {2, 0, 2}, false, "0-1 1-2", 0},
    {"add_arrow_into_v", 4, "0>3 1>3", {2, 2, 3}, true, "0>3 1>3 2>3", 1},
    {"add_arrow_creating_cycle", 4, "0>2 1>2 2-3", {2, 3, 0}, false,
     "0>2 1>2 2-3", 0},
    {"remove_arrow_breaks_v", 3, "0>2 1>2", {3, 0, 2}, false, "0>2 1>2", 1},
    {"remove_arrow_of_three", 4, "0>3 1>3 2>3", {3, 2, 3}, true, "0>3 1>3", 1},
    {"remove_arrow_wrong_way", 3, "0>2 1>2", {3, 2, 0}, false, "0>2 1>2", 0},
    {"add_pair_v_structure", 3, "", {4, 0, 2, 1, 2}, true, "0>2 1>2", 1},
    {"add_pair_first_stage_fails", 3, "", {4, 1, 1}, false, "", 0},
    {"add_pair_second_stage_same_node", 3, "", {4, 0, 2, 0, 1}, false, "", 0},
    {"add_pair_tails_adjacent", 3, "0-1", {4, 0, 2, 1, 2}, false, "0-1", 0},
    // 3 reaches 2 only through the new arrow 0 -> 1 (3 - 0 -> 1 - 2).
    {"add_pair_new_arrow_closes_path", 4, "0-3 1-2", {4, 0, 1, 2, 3}, false,
     "0-3 1-2", 0},
    {"add_pair_rejected", 4, "", {4, 0, 1, 2, 3}, false, "", 1},
    {"add_pair_separate_heads_complex", 4, "2-3", {4, 0, 2, 1, 3}, true,
     "0>2 2-3 1>3", 1},
    {"remove_pair_v_structure", 3, "0>2 1>2", {5, 0, 2, 1, 2}, true, "", 1},
    {"remove_pair_tails_adjacent", 4, "0>2 1>2 0>3 1>3 0-1", {5, 0, 2, 1, 3},
     false, "0>2 1>2 0>3 1>3 0-1", 0},
    {"remove_pair_leaves_one_arrow", 4, "0>3 1>3 2>3", {5, 0, 3, 1, 3}, false,
     "0>3 1>3 2>3", 1},
    {"remove_pair_not_arrows", 3, "0-1", {5, 0, 1, 2, 1}, false, "0-1", 0},
    {"stay", 3, "0>2 1>2", {6}, false, "0>2 1>2", 0},
    {"one_node_add_line", 1, "", {0, 0, 0}, false, "", 0},
    {"one_node_add_pair", 1, "", {4, 0, 0}, false, "", 0},
    {"one_node_remove_pair", 1, "", {5, 0, 0, 0, 0}, false, "", 0},
};

void PrintTo(const move_case& c, std::ostream* os) { *os << c.name; }

class MoveTable : public ::testing::TestWithParam<move_case> {};

TEST_P(MoveTable, PreconditionsAcceptanceAndUndo) {
  const move_case& c = GetParam();
  counting_engine e(graph_from_edges(c.n, c.before));
  scripted_source gen{c.draws};
  EXPECT_EQ(chain_step(e, gen), c.accepted);
  EXPECT_TRUE(gen.used_up()) << "draws used: " << gen.next;
  EXPECT_EQ(e.graph, graph_from_edges(c.n, c.after));
  EXPECT_EQ(e.tests, c.tests);
  // The kept closure belongs to the graph as it now stands.
  EXPECT_EQ(e.reach, closure_of(e.graph));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveTable, ::testing::ValuesIn(move_cases),
    [](const ::testing::TestParamInfo<move_case>& info) {
      return std::string(info.param.name);
    });

TEST(RunChain, CountsOnlyAcceptedMovesAndKeepsCounting) {
  reference_engine e(make_matrix(3));
  // add_line 0-1 (accepted), stay, add_arrow 0->2 (rejected), remove_line.
  scripted_source gen{{0, 0, 1, 6, 2, 0, 2, 1, 0, 1}};
  std::int64_t success = 5;
  run_chain(e, success, 4, gen);
  EXPECT_TRUE(gen.used_up());
  EXPECT_EQ(success, 7);
  EXPECT_EQ(e.graph, make_matrix(3));
}

TEST(RunChain, ZeroIterationsDrawNothing) {
  reference_engine e(graph_from_edges(4, "0>2 1>2"));
  scripted_source gen{{}};
  std::int64_t success = 0;
  run_chain(e, success, 0, gen);
  EXPECT_EQ(e.graph, graph_from_edges(4, "0>2 1>2"));
  EXPECT_EQ(success, 0);
}

// The twister draws the generator's numbers wherever it is taken in a block
// of 624 words (fresh, one in, at the block's last word, at its end, well
// on), from either kind of seeding the chains use, and gives back the state
// it stands at.
struct twister_case {
  const char* name;
  bool seeded_by_sequence;
  int drawn_before;
};

class Twister : public ::testing::TestWithParam<twister_case> {};

TEST_P(Twister, DrawsTheGeneratorsNumbersAndGivesItsStateBack) {
  const twister_case& c = GetParam();
  std::seed_seq seq{7U, 3U};
  std::mt19937 g = c.seeded_by_sequence ? std::mt19937(seq) : std::mt19937(7U);
  g.discard(static_cast<unsigned long long>(c.drawn_before));
  std::mt19937 expected = g;
  twister t;
  ASSERT_TRUE(t.take(g));
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(t(), expected()) << "draw " << i;
  t.give(g);
  EXPECT_EQ(g, expected);
  EXPECT_EQ(g(), expected());
}

INSTANTIATE_TEST_SUITE_P(Positions, Twister,
                         ::testing::Values(twister_case{"fresh", false, 0},
                                           twister_case{"one_in", false, 1},
                                           twister_case{"last_word", false, 623},
                                           twister_case{"block_end", true, 624},
                                           twister_case{"well_on", true, 5000}),
                         [](const ::testing::TestParamInfo<twister_case>& info) {
                           return std::string(info.param.name);
                         });

// A walk long enough to draw from the twister is the walk of the generator
// itself: the same graph, count and state, the weight's extra draws
// included.
TEST(RunChain, LongWalksMakeTheGeneratorsWalk) {
  for (const double weight : {1.0, 0.5}) {
    reference_engine long_walk(make_matrix(7));
    reference_engine stepped(make_matrix(7));
    walk_limits limits;
    limits.edge_weight = weight;
    limited_rules long_rules(limits, long_walk);
    limited_rules step_rules(limits, stepped);
    std::mt19937 g1(42);
    std::mt19937 g2(42);
    std::int64_t s1 = 0;
    std::int64_t s2 = 0;
    const std::int64_t its = twister_walk + 77;
    run_chain(long_walk, s1, its, g1, long_rules);
    for (std::int64_t i = 0; i < its; ++i) s2 += chain_step(stepped, g2, step_rules) ? 1 : 0;
    EXPECT_EQ(long_walk.graph, stepped.graph) << "weight " << weight;
    EXPECT_EQ(s1, s2) << "weight " << weight;
    EXPECT_EQ(g1, g2) << "weight " << weight;
  }
}

// A walker's stream, walked in blocks too short for a twister of their own
// (as a run walks between looks at its clock), is the generator's walk, and
// the generator it gives back for a checkpoint stands where it stands.
TEST(RunChain, AWalkersStreamInShortBlocksIsTheGeneratorsWalk) {
  reference_engine blocks(make_matrix(7));
  reference_engine stepped(make_matrix(7));
  walk_stream stream(std::mt19937(42));
  std::mt19937 gen(42);
  std::int64_t s1 = 0;
  std::int64_t s2 = 0;
  for (const std::int64_t its : {1000, 1, 623, 4096, 5000}) {
    run_chain(blocks, s1, its, stream);
    for (std::int64_t i = 0; i < its; ++i) s2 += chain_step(stepped, gen) ? 1 : 0;
    ASSERT_EQ(blocks.graph, stepped.graph) << its;
    ASSERT_EQ(s1, s2) << its;
    ASSERT_EQ(stream.generator(), gen) << its;
  }
}

// Every state the walk visits is valid, free of cycles through an arrow, and
// the engine's closure is that of the graph.
void walk_and_check(int n, std::uint32_t seed, int steps) {
  reference_engine e(make_matrix(n));
  const graph_matrix& graph = e.graph;
  std::mt19937 gen(seed);
  graph_matrix reach = make_matrix(n);
  graph_matrix marks = make_matrix(n);
  int accepted = 0;
  for (int step = 0; step < steps; ++step) {
    accepted += chain_step(e, gen) ? 1 : 0;
    ASSERT_TRUE(is_valid_graph(graph, reach, marks)) << "step " << step;
    ASSERT_TRUE(free_of_arrow_cycles(graph)) << "step " << step;
    ASSERT_EQ(e.reach, closure_of(graph)) << "step " << step;
  }
  // A walk that never moves would pass the checks above trivially.
  EXPECT_GT(accepted, steps / 20);
}

TEST(WalkProperties, SixNodes) { walk_and_check(6, 1, 20000); }
TEST(WalkProperties, NineNodes) { walk_and_check(9, 2, 10000); }

TEST(WalkProperties, SameSeedSameWalk) {
  reference_engine first(make_matrix(7));
  reference_engine second(make_matrix(7));
  std::mt19937 g1(42);
  std::mt19937 g2(42);
  std::int64_t s1 = 0;
  std::int64_t s2 = 0;
  for (int sample = 0; sample < 5; ++sample) {
    run_chain(first, s1, 500, g1);
    run_chain(second, s2, 500, g2);
    ASSERT_EQ(first.graph, second.graph);
  }
  EXPECT_EQ(s1, s2);
  EXPECT_GT(s1, 0);
}

// A resumed walk counts the edges of the graph it starts from; an arrow is
// one edge whichever of its ends has the lower number.
TEST(LimitedRules, CountTheGraphTheyStartFrom) {
  const reference_engine e(graph_from_edges(4, "1>0 2>0 3>2 1-3"));
  walk_limits limits;
  limits.max_edges = 4;
  limits.max_parents = 2;
  limits.max_degree = 3;
  const limited_rules rules(limits, e);
  EXPECT_EQ(rules.edges(), 4);
  EXPECT_EQ(rules.broken_bound(), "");
  limits.max_edges = 3;
  EXPECT_EQ(limited_rules(limits, e).broken_bound(), "max-edges");
  limits.max_edges = -1;
  limits.max_degree = 2;  // node 2: arrows from 3 and into 0
  EXPECT_EQ(limited_rules(limits, e).broken_bound(), "");
  limits.max_parents = 1;  // node 0: arrows from 1 and 2
  EXPECT_EQ(limited_rules(limits, e).broken_bound(), "max-parents");
}

}  // namespace
