// Starts from the largest chain graph of a random DAG: on every DAG of up to
// five nodes the construction is held to validity written from its
// definitions, to the DAG's skeleton and complexes, and to the count of the
// classes DAGs stand for; random DAGs of six to 200 nodes pass the packed
// test; the draw of a random DAG keeps its density and its bounds; the
// bounded starts of both sides keep every bound and stay valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "graph/largest_chain_graph.h"
#include "graph/reference_validity.h"
#include "graph_fixtures.h"
#include "known_counts.h"
#include "sampler/dag_start.h"
#include "sampler/packed_engine.h"
#include "sampler/walk_rules.h"
#include "validity_oracle.h"

namespace {

using path = std::vector<int>;

bool joined(const graph_matrix& g, int a, int b) { return adjacent(g, a, b); }

// Every complex a -> c1 - ... - ck <- b (a, b not adjacent, the path
// induced), each written from its smaller end, by brute force.
void extend(const graph_matrix& g, path& p, std::set<path>& out) {
  const int n = node_count(g);
  const int last = p.back();
  for (int b = 0; b < n; ++b) {
    if (std::find(p.begin(), p.end(), b) != p.end()) continue;
    if (!is_arrow(g, b, last) && !is_line(g, b, last)) continue;
    // The new node may touch only the last one.
    bool chord = false;
    for (std::size_t k = 0; k + 1 < p.size() && !chord; ++k) chord = joined(g, p[k], b);
    if (chord) continue;
    p.push_back(b);
    if (is_arrow(g, b, last)) {
      path c = p;
      if (c.front() > c.back()) std::reverse(c.begin(), c.end());
      out.insert(c);
    } else {
      extend(g, p, out);
    }
    p.pop_back();
  }
}

std::set<path> complexes(const graph_matrix& g) {
  std::set<path> out;
  const int n = node_count(g);
  for (int a = 0; a < n; ++a) {
    for (int c = 0; c < n; ++c) {
      if (!is_arrow(g, a, c)) continue;
      path p{a, c};
      extend(g, p, out);
    }
  }
  return out;
}

bool same_skeleton(const graph_matrix& a, const graph_matrix& b) {
  const int n = node_count(a);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (adjacent(a, i, j) != adjacent(b, i, j)) return false;
    }
  }
  return true;
}

graph_matrix matrix_of(const bit_graph& g) {
  graph_matrix m = make_matrix(node_count(g));
  to_graph_matrix(g, m);
  return m;
}

// The DAG whose pair k (in code order) takes digit k of `code` in base 3:
// 0 nothing, 1 the arrow i -> j, 2 the arrow j -> i.
graph_matrix directed_from_code(int n, std::uint64_t code) {
  graph_matrix g = make_matrix(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const std::uint64_t digit = code % 3;
      code /= 3;
      if (digit == 1) g[i][j] = 1;
      if (digit == 2) g[j][i] = 1;
    }
  }
  return g;
}

std::uint64_t power_of_three(int pairs) {
  std::uint64_t p = 1;
  for (int k = 0; k < pairs; ++k) p *= 3;
  return p;
}

class EveryDag : public testing::TestWithParam<int> {};

TEST_P(EveryDag, GivesTheValidGraphOfItsClass) {
  const int n = GetParam();
  std::set<graph_matrix> results;
  for (std::uint64_t code = 0; code < power_of_three(n * (n - 1) / 2); ++code) {
    const graph_matrix dag = directed_from_code(n, code);
    if (!free_of_arrow_cycles(dag)) continue;
    const graph_matrix g = matrix_of(largest_chain_graph(to_bit_graph(dag)));
    ASSERT_TRUE(validity_by_definition(g).valid) << "code " << code;
    ASSERT_TRUE(free_of_arrow_cycles(g)) << "code " << code;
    ASSERT_TRUE(same_skeleton(g, dag)) << "code " << code;
    ASSERT_EQ(complexes(g), complexes(dag)) << "code " << code;
    results.insert(g);
  }
  // One graph per class: as many as the valid graphs DAGs stand for.
  EXPECT_EQ(results.size(), known_dag_model_counts().at(n - 1).dag_models);
}

INSTANTIATE_TEST_SUITE_P(UpToFiveNodes, EveryDag, testing::Values(1, 2, 3, 4, 5));

struct random_case {
  int n;
  double p;
};

class RandomDag : public testing::TestWithParam<random_case> {};

TEST_P(RandomDag, StartPassesThePackedTest) {
  const auto [n, p] = GetParam();
  std::mt19937 gen(20);
  const int draws = n <= 20 ? 40 : n <= 100 ? 4 : 1;
  for (int k = 0; k < draws; ++k) {
    const bit_graph dag = random_dag(n, p, gen);
    const graph_matrix d = matrix_of(dag);
    ASSERT_TRUE(free_of_arrow_cycles(d));
    const graph_matrix g = matrix_of(largest_chain_graph(dag));
    graph_matrix reach = make_matrix(n);
    graph_matrix marks = make_matrix(n);
    ASSERT_TRUE(packed_validity(g, reach, marks)) << "draw " << k;
    ASSERT_TRUE(free_of_arrow_cycles(g)) << "draw " << k;
    ASSERT_TRUE(same_skeleton(g, d)) << "draw " << k;
    if (n <= 8) {
      ASSERT_TRUE(validity_by_definition(g).valid) << "draw " << k;
      ASSERT_EQ(complexes(g), complexes(d)) << "draw " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SixTo200Nodes, RandomDag,
                         testing::Values(random_case{6, 0.3}, random_case{6, 0.7},
                                         random_case{8, 0.2}, random_case{8, 0.6},
                                         random_case{12, 0.15}, random_case{12, 0.5},
                                         random_case{20, 0.1}, random_case{20, 0.5},
                                         random_case{50, 0.05}, random_case{50, 0.35},
                                         random_case{100, 0.5}, random_case{100, 0.65},
                                         random_case{200, 0.3}, random_case{200, 0.5}));

// The density holds over many pairs; the ends of [0, 1] give the empty
// graph and a complete DAG, whose class is the complete undirected graph.
TEST(RandomDagDraw, KeepsItsDensityAndItsEnds) {
  std::mt19937 gen(7);
  const int n = 60;
  const double pairs = n * (n - 1) / 2.0;
  for (const double p : {0.1, 0.5, 0.9}) {
    const graph_matrix d = matrix_of(random_dag(n, p, gen));
    double edges = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) edges += adjacent(d, i, j) ? 1 : 0;
    }
    // Four standard deviations of a binomial count.
    EXPECT_NEAR(edges, p * pairs, 4 * std::sqrt(pairs * p * (1 - p))) << "p " << p;
  }
  const graph_matrix empty = matrix_of(random_dag_start(9, 0.0, gen));
  EXPECT_EQ(empty, make_matrix(9));
  const graph_matrix full = matrix_of(random_dag_start(9, 1.0, gen));
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 9; ++j) EXPECT_EQ(full[i][j], i == j ? 0 : 1) << i << ',' << j;
  }
}

TEST(RandomDagDraw, RefusesWhatIsNoDagOrNoDensity) {
  std::mt19937 gen(1);
  for (const double p : {-0.1, 1.5, std::nan("")}) {
    EXPECT_THROW(random_dag(5, p, gen), std::invalid_argument) << p;
  }
  EXPECT_THROW(largest_chain_graph(to_bit_graph(graph_from_edges(3, "0-1"))),
               std::invalid_argument);
  EXPECT_THROW(largest_chain_graph(to_bit_graph(graph_from_edges(3, "0>1 1>2 2>0"))),
               std::invalid_argument);
}

struct bounded_case {
  const char* name;
  int n;
  double p;
  walk_limits limits;
};

class BoundedStart : public testing::TestWithParam<bounded_case> {};

// Both sides of a bounded run's starts: the largest chain graph of a DAG
// within the bounds, and an undirected graph within them. Each is valid
// (by the definitions on few nodes), keeps every bound, and a bound that
// the density would break is reached, not left far below.
TEST_P(BoundedStart, BothSidesKeepTheBoundsAndStayValid) {
  const bounded_case& c = GetParam();
  std::mt19937 gen(31);
  for (int k = 0; k < 20; ++k) {
    const bit_graph dag = bounded_random_dag(c.n, c.p, gen, c.limits);
    const graph_matrix d = matrix_of(dag);
    ASSERT_TRUE(free_of_arrow_cycles(d)) << "draw " << k;
    const bit_graph lcg = largest_chain_graph(dag);
    const bit_graph lines = bounded_random_undirected(c.n, c.p, gen, c.limits);
    for (const bit_graph* g : {&lcg, &lines}) {
      const graph_matrix m = matrix_of(*g);
      graph_matrix reach = make_matrix(c.n);
      graph_matrix marks = make_matrix(c.n);
      ASSERT_TRUE(packed_validity(m, reach, marks)) << "draw " << k;
      if (c.n <= 8) {
        ASSERT_TRUE(validity_by_definition(m).valid) << "draw " << k;
      }
      const packed_engine e(*g);
      const limited_rules counts(c.limits, e);
      ASSERT_EQ(counts.broken_bound(), "") << "draw " << k;
      // The other bounds may keep the edges below max-edges.
      if (c.limits.max_edges >= 0 && c.limits.max_parents < 0 && c.limits.max_degree < 0) {
        EXPECT_EQ(counts.edges(), c.limits.max_edges) << "draw " << k;
      }
    }
    ASSERT_TRUE(same_skeleton(matrix_of(lcg), d)) << "draw " << k;
    const graph_matrix u = matrix_of(lines);
    for (int i = 0; i < c.n; ++i) {
      for (int j = 0; j < c.n; ++j) ASSERT_FALSE(is_arrow(u, i, j)) << i << ',' << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, BoundedStart,
    testing::Values(bounded_case{"parents2_n7", 7, 0.9, {.max_parents = 2}},
                    bounded_case{"degree3_n8", 8, 0.8, {.max_degree = 3}},
                    bounded_case{"edges10_n40", 40, 0.5, {.max_edges = 10}},
                    bounded_case{"parents2_n100", 100, 0.5, {.max_parents = 2}},
                    bounded_case{"all_n60", 60, 0.7,
                                 {.max_degree = 5, .max_parents = 1, .max_edges = 100}}),
    [](const testing::TestParamInfo<bounded_case>& info) {
      return std::string(info.param.name);
    });

// Without bounds the bounded draw is random_dag's, draw for draw: the
// starts of the plain target are the ones they always were.
TEST(BoundedStart, WithoutBoundsTakesTheDrawsOfRandomDag) {
  std::mt19937 a(5);
  std::mt19937 b(5);
  for (const double p : {0.3, 0.5, 0.7}) {
    EXPECT_EQ(matrix_of(bounded_random_dag(30, p, a, walk_limits{})),
              matrix_of(random_dag(30, p, b)))
        << p;
  }
  EXPECT_EQ(a(), b());
}

// Densities of the first chains stay in [0.3, 0.7] and keep apart.
TEST(SpreadDensity, SpreadsTheFirstChains) {
  std::vector<double> d;
  for (std::uint32_t k = 0; k < 8; ++k) {
    d.push_back(spread_density(k));
    EXPECT_GE(d.back(), 0.3);
    EXPECT_LE(d.back(), 0.7);
  }
  EXPECT_DOUBLE_EQ(d[0], 0.5);
  std::sort(d.begin(), d.end());
  for (std::size_t k = 1; k < d.size(); ++k) EXPECT_GT(d[k] - d[k - 1], 0.02);
}

}  // namespace
