// The fast engine against the reference: result, closure and marks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "graph.h"
#include "graph_fixtures.h"
#include "sampler.h"

namespace {

// Runs the reference and the fast validity check on the same graph and reports the first way they
// disagree. The tests below feed it every code on four and five nodes, then random graphs, then
// states of the walk. One checker serves a single node count: its matrices and workspace are sized
// once and reused, so each comparison also runs the engines over what the previous graph left
// there. The bit matrices are converted to integer form before they are compared.
struct checker {
  int n;
  bit_graph g;
  bit_matrix reach;
  bit_matrix marks;
  validity_workspace ws;
  graph_matrix ref_reach;
  graph_matrix ref_marks;
  graph_matrix fast_reach;
  graph_matrix fast_marks;

  explicit checker(int nodes)
      : n(nodes),
        g(make_bit_graph(nodes)),
        reach(make_bit_matrix(nodes)),
        marks(make_bit_matrix(nodes)),
        ws(make_validity_workspace(nodes)),
        ref_reach(make_matrix(nodes)),
        ref_marks(make_matrix(nodes)),
        fast_reach(make_matrix(nodes)),
        fast_marks(make_matrix(nodes)) {
    // This is not a member but state shared outside the struct, so a checker must be made before
    // graphs of its size are compared, and two of different sizes must not be used in turn.
    node_count = nodes;
  }

  // Returns an empty string when both engines agree on `graph`.
  std::string compare(const graph_matrix& graph) {
    load_bit_graph(graph, g);
    const bool ref = ::is_valid_graph(graph, ref_reach, ref_marks);
    const bool fast_result = fast::is_valid_graph(g, reach, marks, ws);
    to_int_matrix(reach, fast_reach);
    to_int_matrix(marks, fast_marks);
    if (ref != fast_result) return "result differs";
    // Closure and marks are compared for rejected graphs too, so both engines must leave the same
    // contents even when they return false.
    if (ref_reach != fast_reach) return "closure differs";
    if (ref_marks != fast_marks) return "marks differ";
    return {};
  }
};

void compare_all_assignments(int n) {
  checker check(n);
  std::uint64_t valid = 0;
  for (std::uint64_t code = 0; code < assignment_count(n); ++code) {
    const graph_matrix graph = graph_from_code(n, code);
    const std::string problem = check.compare(graph);
    ASSERT_EQ(problem, "") << "graph code " << code << " on " << n << " nodes";
    // Relies on compare having just loaded this graph into check.g.
    valid += fast::is_valid_graph(check.g, check.reach, check.marks, check.ws) ? 1 : 0;
  }
  if (n == 5) {
    EXPECT_EQ(valid, 280999U);
  }
}

TEST(FastEquivalence, EveryGraphOnFourNodes) { compare_all_assignments(4); }
TEST(FastEquivalence, EveryGraphOnFiveNodes) { compare_all_assignments(5); }

// Arbitrary assignments at a given density, most of them with cycles through
// arrows on larger n, and acyclic ones built by orienting arrows along a
// random order of the nodes.
graph_matrix random_graph(int n, double edge_p, double line_p, bool acyclic,
                          std::mt19937& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<int> rank(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rank[i] = i;
  std::shuffle(rank.begin(), rank.end(), gen);
  graph_matrix g = make_matrix(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      // With edge_p 0.5 and line_p 0.4, a pair stays empty with chance 0.5, gets a line with 0.2
      // and an arrow with 0.3.
      if (u(gen) >= edge_p) continue;
      if (u(gen) < line_p) {
        // A line sets both entries and ignores rank, so even with acyclic set it can close a cycle
        // with arrows: 0 to 1, 1 to 2, then a line between 2 and 0.
        g[i][j] = g[j][i] = 1;
      } else if (acyclic ? rank[i] < rank[j] : u(gen) < 0.5) {
        g[i][j] = 1;
      } else {
        g[j][i] = 1;
      }
    }
  }
  return g;
}

// Lines only join nodes in one block of a random partition, so that arrows
// between blocks keep the graph free of cycles through an arrow.
graph_matrix random_blocked_graph(int n, int blocks, double line_p, double arrow_p,
                                  std::mt19937& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<int> block(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) block[i] = static_cast<int>(gen() % blocks);
  graph_matrix g = make_matrix(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (block[i] == block[j]) {
        if (u(gen) < line_p) g[i][j] = g[j][i] = 1;
      } else if (u(gen) < arrow_p) {
        // Arrows run from the lower block number to the higher, whatever the node order, so no
        // path can return to a block it has left.
        if (block[i] < block[j]) {
          g[i][j] = 1;
        } else {
          g[j][i] = 1;
        }
      }
    }
  }
  return g;
}

TEST(FastEquivalence, RandomGraphs) {
  // One generator feeds all the loops, so a failing graph depends on every draw before it and
  // changes if the loops do.
  std::mt19937 gen(2024);
  for (const int n : {6, 7, 9, 12}) {
    checker check(n);
    for (const double p : {0.2, 0.5, 0.8}) {
      for (int k = 0; k < 300; ++k) {
        for (const bool acyclic : {false, true}) {
          const graph_matrix g = random_graph(n, p, 0.4, acyclic, gen);
          ASSERT_EQ(check.compare(g), "") << "n " << n << " p " << p << " k " << k;
        }
      }
    }
  }
}

TEST(FastEquivalence, RandomGraphsWithLineBlocks) {
  std::mt19937 gen(77);
  for (const int n : {8, 16, 30, 64}) {
    checker check(n);
    for (const int blocks : {2, 4, 8}) {
      for (const double arrow_p : {0.05, 0.2, 0.5}) {
        for (int k = 0; k < (n > 30 ? 10 : 60); ++k) {
          const graph_matrix g = random_blocked_graph(n, blocks, 0.35, arrow_p, gen);
          ASSERT_EQ(check.compare(g), "")
              << "n " << n << " blocks " << blocks << " arrow_p " << arrow_p;
        }
      }
    }
  }
}

// States drawn from the walk itself, where valid graphs with many complexes
// are common.
TEST(FastEquivalence, StatesOfTheWalk) {
  for (const int n : {6, 10, 16, 24}) {
    checker check(n);
    // Graph and generator carry over between samples, so each run continues from the state just
    // compared.
    graph_matrix graph = make_matrix(n);
    std::mt19937 gen(static_cast<std::uint32_t>(n));
    std::int64_t success = 0;
    for (int sample = 0; sample < 40; ++sample) {
      run_chain(success, graph, 500, gen);
      ASSERT_EQ(check.compare(graph), "") << "n " << n << " sample " << sample;
    }
  }
}

}  // namespace
