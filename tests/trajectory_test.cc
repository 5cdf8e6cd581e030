// The fast engine walks exactly where the reference engine walks.
#include <gtest/gtest.h>

#include <random>

#include "graph_fixtures.h"
#include "sampler.h"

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
  node_count = n;
  graph_matrix ref_graph = make_matrix(n);
  graph_matrix fast_graph = make_matrix(n);
  std::mt19937 ref_gen(99);
  std::mt19937 fast_gen(99);
  std::int64_t ref_success = 0;
  std::int64_t fast_success = 0;
  for (int s = 0; s < samples; ++s) {
    run_chain(ref_success, ref_graph, iterations, ref_gen);
    run_chain_fast(fast_success, fast_graph, iterations, fast_gen);
    ASSERT_EQ(fast_graph, ref_graph) << "sample " << s + 1;
    ASSERT_EQ(fast_success, ref_success) << "sample " << s + 1;
  }
  EXPECT_EQ(fast_gen(), ref_gen());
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
  node_count = 12;
  graph_matrix graph = make_matrix(12);
  std::mt19937 gen(5);
  std::int64_t success = 0;
  for (int s = 0; s < 5; ++s) {
    EXPECT_NO_THROW(run_chain_verified(success, graph, 2000, gen));
  }
  EXPECT_GT(success, 500);
}

// A fast engine whose test gives the wrong answer for every added line.
struct broken_engine : verified_engine {
  using verified_engine::verified_engine;
  bool test(const change& ch) {
    if (ch.kind == move_kind::add_line) fast.graph.out.clear(ch.a, ch.b);
    return verified_engine::test(ch);
  }
};

TEST(VerifiedEngine, StopsAtTheFirstDisagreement) {
  node_count = 6;
  graph_matrix graph = make_matrix(6);
  broken_engine e(graph);
  std::mt19937 gen(5);
  std::int64_t success = 0;
  EXPECT_THROW(run_engine(e, success, 1000, gen), engine_mismatch);
}

TEST(FastEngine, RefusesToStartFromACycleThroughAnArrow) {
  node_count = 3;
  EXPECT_THROW(fast_engine(graph_from_edges(3, "0>1 1-2 2-0")), std::invalid_argument);
}

}  // namespace

namespace {

// The fast engine keeps the marks of the current graph and recomputes only
// the components a move touches; after every step they must still be the
// full complex arrows of the graph.
TEST(FastEngine, KeptMarksStayExact) {
  for (const int n : {7, 12, 20}) {
    node_count = n;
    fast_engine e(make_matrix(n));
    std::mt19937 gen(static_cast<std::uint32_t>(n));
    graph_matrix graph = make_matrix(n);
    graph_matrix reach = make_matrix(n);
    graph_matrix marks = make_matrix(n);
    graph_matrix kept = make_matrix(n);
    int accepted = 0;
    for (int step = 0; step < 20000; ++step) {
      if (!chain_step(e, gen)) continue;
      ++accepted;
      to_graph_matrix(e.graph, graph);
      ASSERT_TRUE(is_valid_graph(graph, reach, marks));
      to_int_matrix(e.marks, kept);
      ASSERT_EQ(kept, marks) << "n " << n << " step " << step;
    }
    EXPECT_GT(accepted, 1000);
  }
}

}  // namespace

namespace {

// Beyond the reference's reach: the kept marks and closure against the fast
// engine's own full recomputation, which the equivalence tests hold to the
// reference.
TEST(FastEngine, KeptStateMatchesAFullRecomputation) {
  for (const int n : {30, 60, 120}) {
    node_count = n;
    fast_engine e(make_matrix(n));
    std::mt19937 gen(static_cast<std::uint32_t>(n));
    bit_matrix marks = make_bit_matrix(n);
    bit_matrix reach = make_bit_matrix(n);
    validity_workspace ws = make_validity_workspace(n);
    int accepted = 0;
    for (int step = 0; step < 200000; ++step) {
      if (!chain_step(e, gen) || ++accepted % 5 != 0) continue;
      fast::find_line_components(e.graph, ws);
      ASSERT_TRUE(fast::closure_by_components(e.graph, ws, reach));
      fast::mark_complexes(e.graph, ws, marks);
      ASSERT_EQ(e.reach.bits, reach.bits) << "n " << n << " step " << step;
      ASSERT_EQ(e.marks.bits, marks.bits) << "n " << n << " step " << step;
    }
    EXPECT_GT(accepted, 10000);
  }
}

}  // namespace
