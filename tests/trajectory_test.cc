// The packed engine walks exactly where the reference engine walks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "graph/packed_graph.h"
#include "graph/packed_validity.h"
#include "graph/reference_validity.h"
#include "graph_fixtures.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "sampler/reference_engine.h"
#include "sampler/verified_engine.h"

namespace {

struct trajectory_case {
  int n;
  int samples;
  int iterations;
};

void PrintTo(const trajectory_case& c, std::ostream* os) { *os << "n" << c.n; }

class Trajectory : public ::testing::TestWithParam<trajectory_case> {};

TEST_P(Trajectory, SameSeedSameSamples) {
  const auto [n, samples, iterations] = GetParam();
  reference_engine ref(make_matrix(n));
  packed_engine packed(make_bit_graph(n));
  graph_matrix packed_graph = make_matrix(n);
  std::mt19937 ref_gen(99);
  std::mt19937 packed_gen(99);
  std::int64_t ref_success = 0;
  std::int64_t packed_success = 0;
  for (int s = 0; s < samples; ++s) {
    run_chain(ref, ref_success, iterations, ref_gen);
    run_chain(packed, packed_success, iterations, packed_gen);
    to_graph_matrix(packed.graph, packed_graph);
    ASSERT_EQ(packed_graph, ref.graph) << "sample " << s + 1;
    ASSERT_EQ(packed_success, ref_success) << "sample " << s + 1;
  }
  EXPECT_EQ(packed_gen(), ref_gen());
  EXPECT_GT(ref_success, 2000);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Trajectory,
                         ::testing::Values(trajectory_case{3, 20, 5000},
                                           trajectory_case{8, 20, 5000},
                                           trajectory_case{15, 20, 5000},
                                           trajectory_case{30, 10, 2000}),
                         [](const ::testing::TestParamInfo<trajectory_case>& info) {
                           return std::string("n") + std::to_string(info.param.n);
                         });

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
template <class Oracle>
void check_kept_state(int n, int steps, int every, Oracle&& oracle) {
  packed_engine e(make_bit_graph(n));
  std::mt19937 gen(static_cast<std::uint32_t>(n));
  int accepted = 0;
  for (int step = 0; step < steps; ++step) {
    if (!chain_step(e, gen) || ++accepted % every != 0) continue;
    const std::string problem = oracle(e);
    ASSERT_EQ(problem, "") << "n " << n << " step " << step;
  }
  EXPECT_GT(accepted, 1000);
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
// recomputation, which the equivalence tests hold to the reference.
TEST(PackedEngine, KeptStateMatchesAFullRecomputation) {
  for (const int n : {30, 60, 120}) {
    bit_matrix marks = make_bit_matrix(n);
    bit_matrix reach = make_bit_matrix(n);
    validity_workspace ws = make_validity_workspace(n);
    check_kept_state(n, 200000, 5, [&](const packed_engine& e) -> std::string {
      packed::find_line_components(e.graph, ws);
      if (!packed::closure_by_components(e.graph, ws, reach)) return "a cycle through an arrow";
      packed::mark_complexes(e.graph, ws, marks);
      if (e.marks.bits != marks.bits) return "marks differ";
      return e.reach.bits == reach.bits ? "" : "closure differs";
    });
  }
}

}  // namespace
