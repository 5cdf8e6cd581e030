// The measures of a graph, held to hand-worked graphs and to a brute force
// written from the definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exact/census.h"
#include "exact/graph_code.h"
#include "graph_fixtures.h"
#include "known_counts.h"
#include "measures/measures.h"

namespace {

bool same_measures(const graph_measures& a, const graph_measures& b) {
  return a.arrows == b.arrows && a.lines == b.lines && a.edges == b.edges &&
         a.components == b.components && a.largest_component == b.largest_component &&
         a.undirected == b.undirected && a.directed == b.directed &&
         a.dag_model == b.dag_model;
}

std::string describe(const graph_measures& m) {
  return "arrows " + std::to_string(m.arrows) + " lines " + std::to_string(m.lines) +
         " edges " + std::to_string(m.edges) + " components " +
         std::to_string(m.components) + " largest " + std::to_string(m.largest_component) +
         " undirected " + std::to_string(static_cast<int>(m.undirected)) + " directed " +
         std::to_string(static_cast<int>(m.directed)) + " dag_model " +
         std::to_string(static_cast<int>(m.dag_model));
}

struct measure_case {
  const char* name;
  int n;
  const char* edges;
  graph_measures expected;
};

void PrintTo(const measure_case& c, std::ostream* os) { *os << c.name; }

// Worked by hand. A graph is a model of a directed acyclic graph when some
// orientation of its adjacencies without a cycle has its complexes exactly.
const std::vector<measure_case> measure_cases = {
    {"no_nodes", 0, "", {0, 0, 0, 0, 0, true, true, true}},
    {"one_node", 1, "", {0, 0, 0, 1, 1, true, true, true}},
    {"empty_three", 3, "", {0, 0, 0, 3, 1, true, true, true}},
    {"one_line", 2, "0-1", {0, 1, 1, 1, 2, true, false, true}},
    // 1 -> 0 is as good as 0 -> 1: no complex either way.
    {"one_arrow", 2, "0>1", {1, 0, 1, 2, 1, false, true, true}},
    {"v_structure", 3, "0>2 1>2", {2, 0, 2, 3, 1, false, true, true}},
    // 0 -> 1 -> 2 has no complex, nor has the graph.
    {"arrow_then_line", 3, "0>1 1-2", {1, 1, 2, 2, 2, false, false, true}},
    {"line_path", 4, "0-1 1-2 2-3", {0, 3, 3, 1, 4, true, false, true}},
    {"line_triangle", 3, "0-1 1-2 0-2", {0, 3, 3, 1, 3, true, false, true}},
    // Every orientation without a cycle has a sink whose two parents are
    // not adjacent.
    {"chordless_line_square", 4, "0-1 1-2 2-3 3-0", {0, 4, 4, 1, 4, true, false, false}},
    {"line_square_with_chord", 4, "0-1 1-2 2-3 3-0 0-2", {0, 5, 5, 1, 4, true, false, true}},
    // A parent of every node of the square forces no line, yet the square
    // stays chordless.
    {"chordless_square_under_a_parent", 5, "4>0 4>1 4>2 4>3 0-1 1-2 2-3 3-0",
     {4, 4, 8, 2, 4, false, false, false}},
    // 0 -> 1 - 2 <- 3 is a complex no directed acyclic graph has.
    {"complex_through_one_line", 4, "0>1 1-2 3>2", {2, 1, 3, 3, 2, false, false, false}},
    {"complex_through_two_lines", 5, "0>2 2-3 3-4 1>4", {2, 2, 4, 3, 3, false, false, false}},
    // 1 -> 2 and 4 -> 3 are forced at once, and only forcing on from them
    // turns 2 - 3 and meets the other arrow.
    {"complex_through_three_lines", 6, "0>1 1-2 2-3 3-4 5>4",
     {2, 3, 5, 3, 4, false, false, false}},
    // 2 - 3 becomes 2 -> 3 and keeps the one complex 0 -> 2 <- 1.
    {"v_structure_then_line", 4, "0>2 1>2 2-3", {2, 1, 3, 3, 2, false, false, true}},
    // The chord 0 -> 3 leaves only the complex 0 -> 3 <- 1; 2 - 3 becomes
    // 3 -> 2, whose head 2 has the other parent 0 adjacent to 3.
    {"complex_path_with_chord", 4, "0>2 2-3 1>3 0>3", {3, 1, 4, 3, 2, false, false, true}},
    // Arrows from one node into a line triangle force nothing.
    {"parent_of_line_triangle", 4, "3>0 3>1 3>2 0-1 1-2 0-2",
     {3, 3, 6, 2, 3, false, false, true}},
};

class MeasureTable : public ::testing::TestWithParam<measure_case> {};

TEST_P(MeasureTable, HandWorked) {
  const measure_case& c = GetParam();
  const bit_graph g = to_bit_graph(graph_from_edges(c.n, c.edges));
  const graph_measures m = measure(g);
  EXPECT_TRUE(same_measures(m, c.expected)) << describe(m);
  EXPECT_EQ(is_dag_model(g), c.expected.dag_model);
  const std::array<double, measure_count> values = measure_values(m);
  const std::array<double, measure_count> expected_values = {
      static_cast<double>(c.expected.arrows), static_cast<double>(c.expected.lines),
      static_cast<double>(c.expected.edges), static_cast<double>(c.expected.components),
      static_cast<double>(c.expected.largest_component), c.expected.undirected ? 1.0 : 0.0,
      c.expected.directed ? 1.0 : 0.0, c.expected.dag_model ? 1.0 : 0.0};
  EXPECT_EQ(values, expected_values);
}

INSTANTIATE_TEST_SUITE_P(Measures, MeasureTable, ::testing::ValuesIn(measure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Brute force, from the definitions alone ----

// Complexes as node sequences a, c1, ..., ck, b read from the smaller end.
using complex_set = std::set<std::vector<int>>;

bool adjacent_to_any_before_last(const graph_matrix& g, const std::vector<int>& path, int x) {
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    if (adjacent(g, path[k], x)) return true;
  }
  return false;
}

// Extends the induced path a -> c1 - ... - cj along lines, recording it
// whenever an arrow from outside closes it.
void extend_complexes(const graph_matrix& g, std::vector<int>& path, complex_set& found) {
  const int n = node_count(g);
  const int last = path.back();
  for (int x = 0; x < n; ++x) {
    if (std::find(path.begin(), path.end(), x) != path.end()) continue;
    if (adjacent_to_any_before_last(g, path, x)) continue;
    if (is_arrow(g, x, last)) {
      std::vector<int> c = path;
      c.push_back(x);
      if (c.front() > c.back()) std::reverse(c.begin(), c.end());
      found.insert(c);
    }
    if (is_line(g, last, x)) {
      path.push_back(x);
      extend_complexes(g, path, found);
      path.pop_back();
    }
  }
}

complex_set brute_complexes(const graph_matrix& g) {
  complex_set found;
  const int n = node_count(g);
  for (int a = 0; a < n; ++a) {
    for (int c = 0; c < n; ++c) {
      if (!is_arrow(g, a, c)) continue;
      std::vector<int> path = {a, c};
      extend_complexes(g, path, found);
    }
  }
  return found;
}

// Every orientation of the adjacencies without a directed cycle follows
// some order of the nodes, so walking all orders meets every such graph.
bool brute_dag_model(const graph_matrix& g) {
  const int n = node_count(g);
  const complex_set target = brute_complexes(g);
  // A directed acyclic graph has no line, so no complex through one.
  for (const std::vector<int>& c : target) {
    if (c.size() > 3) return false;
  }
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::vector<int> rank(static_cast<std::size_t>(n));
  do {
    for (int k = 0; k < n; ++k) rank[order[k]] = k;
    graph_matrix dag = make_matrix(n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (adjacent(g, i, j) && rank[i] < rank[j]) dag[i][j] = 1;
      }
    }
    if (brute_complexes(dag) == target) return true;
  } while (std::next_permutation(order.begin(), order.end()));
  return false;
}

// Components by the closure of the lines alone.
graph_measures brute_measures(const graph_matrix& g) {
  const int n = node_count(g);
  graph_measures m;
  graph_matrix lines = make_matrix(n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (is_arrow(g, i, j)) ++m.arrows;
      if (i < j && is_line(g, i, j)) ++m.lines;
      lines[i][j] = is_line(g, i, j) ? 1 : 0;
    }
  }
  m.edges = m.arrows + m.lines;
  const graph_matrix together = closure_of(lines);
  for (int i = 0; i < n; ++i) {
    bool first = true;
    std::int64_t size = 0;
    for (int j = 0; j < n; ++j) {
      if (together[i][j] == 0) continue;
      ++size;
      if (j < i) first = false;
    }
    if (first) ++m.components;
    m.largest_component = std::max(m.largest_component, size);
  }
  m.undirected = m.arrows == 0;
  m.directed = m.lines == 0;
  m.dag_model = brute_dag_model(g);
  return m;
}

// The graph on `big` nodes with node i of g at spread[i], so that its rows
// span several words; the other nodes stand alone.
graph_matrix spread_out(const graph_matrix& g, int big, const std::vector<int>& spread) {
  graph_matrix s = make_matrix(big);
  for (int i = 0; i < node_count(g); ++i) {
    for (int j = 0; j < node_count(g); ++j) s[spread[i]][spread[j]] = g[i][j];
  }
  return s;
}

// Every valid graph free of cycles through an arrow on up to five nodes:
// its measures match the brute force, also with its nodes spread over three
// words of a larger graph, and the models of a directed acyclic graph number
// as known.
TEST(MeasuresBruteForce, EveryGraphUpToFiveNodes) {
  const int big = 150;
  const std::vector<int> spread = {149, 3, 64, 127, 70};
  for (const known_dag_model_count& k : known_dag_model_counts()) {
    std::uint64_t models = 0;
    std::uint64_t mismatches = 0;
    for (const std::uint64_t code : valid_acyclic_codes(k.n, 4)) {
      const graph_matrix g = graph_from_code(k.n, code);
      const graph_measures expected = brute_measures(g);
      const graph_measures m = measure(to_bit_graph(g));
      graph_measures wide = expected;
      wide.components += big - k.n;
      const graph_measures m_wide = measure(to_bit_graph(spread_out(g, big, spread)));
      if (!same_measures(m, expected) || !same_measures(m_wide, wide)) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << "n " << k.n << " code " << code << "\n  got    " << describe(m)
                        << "\n  spread " << describe(m_wide) << "\n  brute  "
                        << describe(expected);
        }
      }
      models += m.dag_model ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0U) << k.n;
    EXPECT_EQ(models, k.dag_models) << k.n;
  }
}

// On six nodes, where forcing runs over more than one line before it meets
// a complex, a fixed sample of valid graphs free of cycles through an arrow.
TEST(MeasuresBruteForce, SampleOfSixNodes) {
  const int n = 6;
  const int wanted = 1000;
  std::mt19937 gen(20240611);
  graph_matrix reach = make_matrix(n);
  graph_matrix marks = make_matrix(n);
  int checked = 0;
  int models = 0;
  while (checked < wanted) {
    const graph_matrix g = random_graph(n, 0.6, 0.5, true, gen);
    if (!free_of_arrow_cycles(g) || !packed_validity(g, reach, marks)) continue;
    ++checked;
    const graph_measures expected = brute_measures(g);
    const graph_measures m = measure(to_bit_graph(g));
    EXPECT_TRUE(same_measures(m, expected))
        << "code " << code_of(g) << "\n  got   " << describe(m) << "\n  brute "
        << describe(expected);
    models += m.dag_model ? 1 : 0;
  }
  // Both answers are well represented.
  EXPECT_GT(models, wanted / 10);
  EXPECT_LT(models, wanted - wanted / 10);
}

}  // namespace
