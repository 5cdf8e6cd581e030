// The closure kept up to date after a removal against the closure computed
// afresh, for every arrow, every line and many pairs of arrows of dense and
// line-heavy graphs on one to three words a row.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "graph/packed_graph.h"
#include "graph/packed_validity.h"
#include "graph_fixtures.h"
#include "typical_states.h"

namespace {

struct removal_case {
  std::string name;
  int n;
  graph_matrix (*make)(int n);
};

void PrintTo(const removal_case& c, std::ostream* os) { *os << c.name; }

graph_matrix typical(int n) {
  if (n == 100) return recorded_typical_state(n);
  return dense_typical_state(n, static_cast<std::uint32_t>(n), std::int64_t{1000} * n);
}

// Line components of many nodes with arrows between them: removals split
// components and cut paths of many rows.
graph_matrix blocked(int n) {
  std::mt19937 gen(static_cast<std::uint32_t>(n));
  return random_blocked_graph(n, n / 8, 0.3, 0.1, gen);
}

// A chain of arrows through every node, beside other arrows: removing one of
// the chain cuts the paths of every row above it.
graph_matrix path_and_shortcuts(int n) {
  graph_matrix g = make_matrix(n);
  for (int i = 0; i + 1 < n; ++i) g[i][i + 1] = 1;
  for (int i = 0; i + 5 < n; i += 3) g[i][i + 5] = 1;
  return g;
}

class ClosureAfterRemoval : public ::testing::TestWithParam<removal_case> {
 protected:
  void SetUp() override {
    const removal_case& c = GetParam();
    graph = to_bit_graph(c.make(c.n));
    ws = make_validity_workspace(c.n);
    after = make_validity_workspace(c.n);
    before = make_bit_matrix(c.n);
    kept = make_bit_matrix(c.n);
    fresh = make_bit_matrix(c.n);
    packed::find_line_components(graph, ws);
    ASSERT_TRUE(packed::closure_by_components(graph, ws, before));
  }

  // Removes the entries, checks the kept closure, and puts them back.
  std::string check(const std::vector<std::array<int, 2>>& entries,
                    const std::vector<int>& tails) {
    for (const auto& [i, j] : entries) set_entry(graph, i, j, 0);
    packed::find_line_components(graph, after);
    kept.bits = before.bits;
    std::vector<int> changed;
    packed::remove_from_closure(graph, after, kept, tails, changed);
    std::string problem;
    if (!packed::closure_by_components(graph, after, fresh)) {
      problem = "a cycle through an arrow";
    } else if (kept.bits != fresh.bits) {
      problem = "closure differs";
    } else {
      // Every row that differs from the closure before is listed.
      for (int v = 0; v < GetParam().n && problem.empty(); ++v) {
        const bool moved = !std::equal(kept.row(v), kept.row(v) + kept.words, before.row(v));
        if (moved && std::find(changed.begin(), changed.end(), v) == changed.end()) {
          problem = "row " + std::to_string(v) + " changed unlisted";
        }
      }
    }
    for (const auto& [i, j] : entries) set_entry(graph, i, j, 1);
    return problem;
  }

  bit_graph graph;
  validity_workspace ws, after;
  bit_matrix before, kept, fresh;
};

TEST_P(ClosureAfterRemoval, EveryArrowAndLine) {
  const int n = GetParam().n;
  int cut = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (is_arrow(graph, i, j)) {
        ASSERT_EQ(check({{i, j}}, {i}), "") << i << " -> " << j;
        cut += static_cast<int>(kept.bits != before.bits);
      } else if (i < j && is_line(graph, i, j)) {
        ASSERT_EQ(check({{i, j}, {j, i}}, {i, j}), "") << i << " - " << j;
      }
    }
  }
  // Both kinds of arrow removal were met: some cut paths.
  EXPECT_GT(cut, 0);
}

TEST_P(ClosureAfterRemoval, PairsOfArrows) {
  const int n = GetParam().n;
  std::vector<std::array<int, 2>> arrows;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (is_arrow(graph, i, j)) arrows.push_back({i, j});
    }
  }
  std::mt19937 gen(3);
  for (int k = 0; k < 2000; ++k) {
    const auto first = arrows[gen() % arrows.size()];
    const auto second = arrows[gen() % arrows.size()];
    if (first == second) continue;
    ASSERT_EQ(check({first, second}, {first[0], second[0]}), "")
        << first[0] << " -> " << first[1] << ", " << second[0] << " -> " << second[1];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, ClosureAfterRemoval,
    ::testing::Values(removal_case{"typical65", 65, typical},
                      removal_case{"typical100", 100, typical},
                      removal_case{"typical130", 130, typical},
                      removal_case{"blocked64", 64, blocked},
                      removal_case{"blocked150", 150, blocked},
                      removal_case{"path40", 40, path_and_shortcuts},
                      removal_case{"path129", 129, path_and_shortcuts}),
    [](const ::testing::TestParamInfo<removal_case>& info) { return info.param.name; });

}  // namespace
