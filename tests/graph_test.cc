/*
 * Checks two implementations of the graph validity test, the reference one and the packed one,
 * through a shared function signature, so the same expectations run against both. A table of small
 * named graphs fixes the verdict, the marked arrows and the closure, which is compared with a
 * separately written Warshall closure. Further tests take the closure and the matrix copy alone,
 * and exhaustive loops decode every assignment code on up to four nodes to compare totals with
 * known counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "exact/graph_code.h"
#include "graph/matrix.h"
#include "graph/reference_validity.h"
#include "graph_fixtures.h"
#include "known_counts.h"

namespace {

struct validity_case {
  const char* name;
  int n;
  const char* edges;
  bool valid;
  // Expected marks as (tail, head) pairs. They are compared for invalid graphs too: "0>2 1>2 2>3"
  // is rejected for 2 -> 3, yet 0 -> 2 and 1 -> 2 must still be marked.
  std::vector<std::pair<int, int>> marks;
};

// Named after their shape: a -> c <- b is a complex when a and b are not
// adjacent, and every other arrow needs one to protect it.
const std::vector<validity_case> validity_cases = {
    {"empty", 3, "", true, {}},
    {"one_line", 2, "0-1", true, {}},
    {"one_arrow", 2, "0>1", false, {}},
    {"arrow_then_line", 3, "0>1 1-2", false, {}},
    {"line_triangle", 3, "0-1 1-2 0-2", true, {}},
    {"line_path_of_five", 5, "0-1 1-2 2-3 3-4", true, {}},
    {"v_structure", 3, "0>2 1>2", true, {{0, 2}, {1, 2}}},
    {"v_with_line_between_tails", 3, "0>2 1>2 0-1", false, {}},
    {"v_with_arrow_between_tails", 3, "0>2 1>2 0>1", false, {}},
    {"complex_through_one_line", 4, "0>2 2-3 1>3", true, {{0, 2}, {1, 3}}},
    {"complex_through_two_lines", 5, "0>2 2-3 3-4 1>4", true, {{0, 2}, {1, 4}}},
    {"tail_adjacent_to_path_is_protected", 4, "0>2 2-3 1>3 0>3", true,
     {{0, 3}, {1, 3}}},
    {"protected_through_line", 4, "0>2 1>2 2-3 0>3", true, {{0, 2}, {1, 2}}},
    {"unprotected_arrow_out_of_v", 4, "0>2 1>2 2>3", false, {{0, 2}, {1, 2}}},
    {"second_arrow_out_of_v", 5, "0>2 1>2 2>3 3-4 0>4", false, {{0, 2}, {1, 2}}},
    {"two_v_structures_share_head", 4, "0>3 1>3 2>3", true,
     {{0, 3}, {1, 3}, {2, 3}}},
    {"cycle_through_arrow", 3, "0>1 1-2 2-0", false, {}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// validity_case; failures then show the case's name.
void PrintTo(const validity_case& c, std::ostream* os) { *os << c.name; }

class ValidityTable : public ::testing::TestWithParam<validity_case> {};

using validity_test = bool (*)(const graph_matrix&, graph_matrix&, graph_matrix&);

// The reference test and the packed test answer the same tables.
const std::vector<std::pair<const char*, validity_test>> engines = {
    {"reference", &is_valid_graph}, {"packed", &packed_validity}};

TEST_P(ValidityTable, ResultMarksAndClosure) {
  const validity_case& c = GetParam();
  const graph_matrix g = graph_from_edges(c.n, c.edges);
  for (const auto& [engine, test] : engines) {
    // Fresh rows are not assumed to be zero: start from garbage.
    graph_matrix reach = make_matrix(c.n);
    graph_matrix marks = make_matrix(c.n);
    // 7 is neither 0 nor 1, so an entry the engine leaves unwritten cannot match the expected
    // matrices below.
    for (auto& row : reach) row.assign(row.size(), 7);
    for (auto& row : marks) row.assign(row.size(), 7);
    EXPECT_EQ(test(g, reach, marks), c.valid) << engine;
    EXPECT_EQ(marks, marks_from_pairs(c.n, c.marks)) << engine;
    // Checked whatever the verdict, so an engine that returns early on an invalid graph must
    // already have filled the whole closure.
    EXPECT_EQ(reach, closure_of(g)) << engine;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, ValidityTable, ::testing::ValuesIn(validity_cases),
    [](const ::testing::TestParamInfo<validity_case>& info) {
      // Becomes part of the test's name, so case names must be unique and hold only letters,
      // digits and underscores.
      return std::string(info.param.name);
    });

TEST(Closure, FollowsArrowsForwardAndLinesBothWays) {
  const graph_matrix g = graph_from_edges(4, "0>1 1-2 3>2");
  graph_matrix reach = make_matrix(4);
  compute_reach(g, reach);
  // Row i lists what node i reaches, itself included. Node 3 reaches 2 by its arrow and 1 over the
  // line, but not 0, since 0 -> 1 cannot be walked backwards.
  const graph_matrix expected = {
      {1, 1, 1, 0},
      {0, 1, 1, 0},
      {0, 1, 1, 0},
      {0, 1, 1, 1},
  };
  EXPECT_EQ(reach, expected);
}

TEST(Closure, LongChainNeedsSeveralPasses) {
  // Edges that point from later to earlier rows are only seen in a later pass.
  const int n = 7;
  const graph_matrix g = graph_from_edges(n, "6>5 5>4 4-3 3>2 2>1 1>0");
  graph_matrix reach = make_matrix(n);
  compute_reach(g, reach);
  EXPECT_EQ(reach, closure_of(g));
  EXPECT_EQ(reach[6][0], 1);
  EXPECT_EQ(reach[0][6], 0);
}

TEST(CopyMatrix, CopiesEveryEntry) {
  const graph_matrix src = graph_from_edges(3, "0>1 1-2");
  graph_matrix dst = make_matrix(3);
  // The source holds 0 here, so a copy that only carried over the ones would fail.
  dst[2][0] = 1;
  copy_matrix(src, dst);
  EXPECT_EQ(dst, src);
}

// The two matrices are reused from code to code without clearing, so the count also relies on the
// test overwriting what the previous graph left.
std::uint64_t count_valid(int n, validity_test test) {
  graph_matrix reach = make_matrix(n);
  graph_matrix marks = make_matrix(n);
  std::uint64_t valid = 0;
  for (std::uint64_t code = 0; code < assignment_count(n); ++code) {
    valid += test(graph_from_code(n, code), reach, marks) ? 1 : 0;
  }
  return valid;
}

TEST(Exhaustive, ValidGraphCounts) {
  for (const auto& [engine, test] : engines) {
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(count_valid(n, test), known_count_for(n).valid) << engine << " n " << n;
    }
  }
}

// A complex needs two arrows, and on three nodes there is room for just one with two tails and a
// shared head, so a valid graph has either no arrows or exactly two, both marked.
TEST(Exhaustive, ThreeNodeValidGraphsAreLinesOrVStructures) {
  graph_matrix reach = make_matrix(3);
  graph_matrix marks = make_matrix(3);
  for (std::uint64_t code = 0; code < assignment_count(3); ++code) {
    const graph_matrix g = graph_from_code(3, code);
    if (!is_valid_graph(g, reach, marks)) continue;
    int arrows = 0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        if (!is_arrow(g, i, j)) continue;
        ++arrows;
        EXPECT_EQ(marks[i][j], 1) << "every arrow of a valid 3-node graph is "
                                     "a complex arrow, code "
                                  << code;
      }
    }
    EXPECT_TRUE(arrows == 0 || arrows == 2) << "code " << code;
  }
}

}  // namespace
