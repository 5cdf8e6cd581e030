// The exact counts by isomorphism classes against the enumeration of every
// labelled graph: canonical forms, the classes, the weighted sums, and the
// sums of one part of a split on seven nodes recomputed from its labelled
// graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "exact/big_number.h"
#include "exact/canonical_form.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/orbit_census.h"
#include "exact/unlabelled_graphs.h"
#include "graph/reference_validity.h"
#include "graph_fixtures.h"
#include "orbit_sums.h"
#include "known_counts.h"
#include "measures/measures.h"
#include "sampler/packed_engine.h"

namespace {

constexpr std::size_t edges_at = 2;  // measure_names[2] == "edges"

void add_graph(std::vector<level_sums>& by_edges, const graph_matrix& g) {
  const auto values = measure_values(measure(to_bit_graph(g)));
  level_sums& s = by_edges.at(static_cast<std::size_t>(values[edges_at]));
  ++s.graphs;
  for (std::size_t m = 0; m < measure_count; ++m) {
    const auto v = static_cast<std::int64_t>(values[m]);
    s.sum[m] += v;
    s.sum_of_squares[m] += v * v;
  }
}

// The labelled graphs on n nodes free of cycles through an arrow: 1 on one
// node, then 4, 50, 1688, 142624 (every assignment tested).
constexpr std::array<std::uint64_t, 5> labelled_acyclic = {1, 4, 50, 1688, 142624};

TEST(CanonicalForm, CountsAutomorphismsByRelabelling) {
  // The empty graph, a -> c <- b, the path 0 -> 1 -> 2, the line triangle.
  EXPECT_EQ(canonical_by_relabelling(3, 0).automorphisms, 6U);
  EXPECT_EQ(canonical_by_relabelling(3, code_of(graph_from_edges(3, "0>2 1>2"))).automorphisms,
            2U);
  EXPECT_EQ(canonical_by_relabelling(3, code_of(graph_from_edges(3, "0>1 1>2"))).automorphisms,
            1U);
  EXPECT_EQ(canonical_by_relabelling(3, code_of(graph_from_edges(3, "0-1 1-2 0-2")))
                .automorphisms,
            6U);
  // Isomorphic graphs share the code: 0 -> 1 and 1 -> 0 on two nodes.
  EXPECT_EQ(canonical_by_relabelling(2, 1).code, canonical_by_relabelling(2, 2).code);
  EXPECT_NE(canonical_by_relabelling(2, 1).code, canonical_by_relabelling(2, 3).code);
}

// nauty and the relabelling put the same graphs together, with the same
// automorphisms: every assignment on four nodes.
TEST(CanonicalForm, NautyMakesTheClassesOfTheRelabelling) {
  if (!have_nauty()) GTEST_SKIP() << "built without nauty";
  const int n = 4;
  std::map<std::uint64_t, std::uint64_t> relabelling_of_nauty;
  std::set<std::uint64_t> relabelling_codes;
  for (std::uint64_t code = 0; code < assignment_count(n); ++code) {
    const canonical_code a = canonical_form(n, code);
    const canonical_code b = canonical_by_relabelling(n, code);
    ASSERT_EQ(a.automorphisms, b.automorphisms) << code;
    const auto [it, fresh] = relabelling_of_nauty.emplace(a.code, b.code);
    ASSERT_EQ(it->second, b.code) << code;
    if (fresh) {
      EXPECT_TRUE(relabelling_codes.insert(b.code).second) << code;
    }
  }
}

TEST(UnlabelledGraphs, ClassesHoldEveryLabelledGraph) {
  for (int n = 1; n <= 5; ++n) {
    const std::vector<canonical_code> classes = unlabelled_acyclic_graphs(n, 2);
    std::uint64_t labelled = 0;
    std::uint64_t labellings = 1;
    for (int k = 2; k <= n; ++k) labellings *= static_cast<std::uint64_t>(k);
    for (const canonical_code& c : classes) {
      labelled += labellings / c.automorphisms;
      EXPECT_EQ(canonical_form(n, c.code).code, c.code) << n;
      EXPECT_TRUE(free_of_arrow_cycles(graph_from_code(n, c.code))) << n;
    }
    EXPECT_EQ(labelled, labelled_acyclic.at(static_cast<std::size_t>(n - 1))) << n;
  }
}

// The automorphisms of every class on six nodes, counted again by relabelling.
TEST(UnlabelledGraphs, AutomorphismsOnSixNodes) {
  const std::vector<canonical_code> classes = unlabelled_acyclic_graphs(6, 2);
  EXPECT_EQ(classes.size(), 47414U);
  for (const canonical_code& c : classes) {
    ASSERT_EQ(canonical_by_relabelling(6, c.code).automorphisms, c.automorphisms) << c.code;
  }
}

struct census_case {
  const char* name;
  walk_limits limits;
};

class OrbitCensus : public ::testing::TestWithParam<census_case> {};

// Every labelled graph's measures, by number of edges, against the
// weighted sums over the classes, on one to five nodes.
TEST_P(OrbitCensus, SumsMatchEveryLabelledGraph) {
  const walk_limits& limits = GetParam().limits;
  for (int n = 1; n <= 5; ++n) {
    std::vector<level_sums> expected = empty_levels(n);
    for (const std::uint64_t code : valid_acyclic_codes(n, 2)) {
      const graph_matrix g = graph_from_code(n, code);
      if (limited_rules(limits, packed_engine(g)).broken_bound().empty()) add_graph(expected, g);
    }
    const orbit_census c = count_by_orbits(n, limits, 2);
    EXPECT_EQ(static_cast<std::uint64_t>(c.valid), known_count_for(n).valid_acyclic) << n;
    expect_same_sums(c.by_edges, expected, std::to_string(n) + " nodes");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, OrbitCensus,
    ::testing::Values(census_case{"none", walk_limits{}},
                      census_case{"degree", limits_of(2, -1, -1)},
                      census_case{"parents_edges", limits_of(-1, 1, 5)},
                      census_case{"all", limits_of(3, 2, 6)}),
    [](const ::testing::TestParamInfo<census_case>& info) { return info.param.name; });

// Mean and population variance of measure m as "p/q p/q", each graph of e
// edges weighing w^e (w = p / q), as ombrel-count --stats prints them.
std::string moments(const std::vector<level_sums>& by_edges, std::size_t m, std::uint64_t p,
                    std::uint64_t q) {
  big_number a;
  big_number b;
  big_number c;
  const std::size_t top = by_edges.size() - 1;
  for (std::size_t e = 0; e < by_edges.size(); ++e) {
    big_number w(1);
    for (std::size_t k = 0; k < top; ++k) w = w * big_number(k < e ? p : q);
    a = a + w * big_number(static_cast<std::uint64_t>(by_edges[e].graphs));
    b = b + w * big_number(static_cast<std::uint64_t>(by_edges[e].sum[m]));
    c = c + w * big_number(static_cast<std::uint64_t>(by_edges[e].sum_of_squares[m]));
  }
  return fraction_text(b, a) + " " + fraction_text(a * c - b * b, a * a);
}

struct six_node_case {
  const char* name;
  walk_limits limits;
  std::uint64_t p, q;  // the edge weight p / q
  std::int64_t within;
  std::array<const char*, measure_count> moments;  // today's ombrel-count 6 --stats
};

class SixNodes : public ::testing::TestWithParam<six_node_case> {};

// Six nodes take minutes by every assignment on two cores: the figures of
// ombrel-count 6 --stats (with these options) by that enumeration.
TEST_P(SixNodes, MatchTheEnumeration) {
  const six_node_case& k = GetParam();
  const orbit_census c = count_by_orbits(6, k.limits, 2);
  EXPECT_EQ(c.valid, 1853976);
  std::int64_t within = 0;
  for (const level_sums& s : c.by_edges) within += s.graphs;
  EXPECT_EQ(within, k.within);
  for (std::size_t m = 0; m < measure_count; ++m) {
    EXPECT_EQ(moments(c.by_edges, m, k.p, k.q), k.moments[m]) << measure_names[m];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, SixNodes,
    ::testing::Values(
        six_node_case{"plain", walk_limits{}, 1, 1, 1853976,
                      {"1760355/308996 375382334515/95478528016",
                       "1702155/617992 862516234175/381914112064",
                       "5222865/617992 956774694215/381914112064",
                       "6588751/1853976 3716506193015/3437227008576",
                       "1811467/617992 355727930575/381914112064",
                       "4096/231747 932458496/53706672009",
                       "13409/617992 8106853447/381914112064",
                       "1067825/1853976 839471691575/3437227008576"}},
        six_node_case{"degree_parents", limits_of(3, 2, -1), 1, 1, 303788,
                      {"293055/75947 12886701270/5767946809",
                       "206925/75947 9365607810/5767946809",
                       "499980/75947 6623647440/5767946809",
                       "261155/75947 5996841982/5767946809",
                       "904831/303788 91624437547/92287148944",
                       "3017/75947 220029810/5767946809",
                       "4381/303788 1311702067/92287148944",
                       "27619/75947 1334771032/5767946809"}},
        six_node_case{"edges_weighted", limits_of(-1, -1, 9), 1, 2, 1381555,
                      {"1637665/400513 503847895980/160410663169",
                       "1966295/801026 1090236609605/641642652676",
                       "5241625/801026 1393098803945/641642652676",
                       "4454272/1201539 1597551685043/1443695968521",
                       "6892907/2403078 5849326347557/5774783874084",
                       "222295/4806156 1018969380995/23099135496336",
                       "42457/1201539 49211144474/1443695968521",
                       "1389187/2403078 1408484196617/5774783874084"}}),
    [](const ::testing::TestParamInfo<six_node_case>& info) { return info.param.name; });

// Every labelled graph on nodes 0 .. 5 isomorphic to `code`.
std::set<std::uint64_t> labelled_copies(int n, std::uint64_t code) {
  const graph_matrix g = graph_from_code(n, code);
  std::vector<int> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::set<std::uint64_t> copies;
  do {
    graph_matrix h = make_matrix(n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) h[perm[i]][perm[j]] = g[i][j];
    }
    copies.insert(code_of(h));
  } while (std::next_permutation(perm.begin(), perm.end()));
  return copies;
}

// One part of a fine split, recomputed from its labelled graphs: every
// relabelling of each of its classes on six nodes, every assignment of the
// seventh node, the reference validity test; no weights.
TEST_F(SevenNodeParts, APartMatchesItsLabelledGraphs) {
  const census_split split{10110, 20000};
  const orbit_census c = count_by_orbits(7, walk_limits{}, classes_, split, 2);
  std::vector<level_sums> expected = empty_levels(7);
  graph_matrix reach = make_matrix(7);
  graph_matrix marks = make_matrix(7);
  std::int64_t classes = 0;
  for (std::size_t k = static_cast<std::size_t>(split.part); k < classes_.size();
       k += static_cast<std::size_t>(split.parts)) {
    ++classes;
    for (const std::uint64_t copy : labelled_copies(6, classes_[k].code)) {
      const graph_matrix h = graph_from_code(6, copy);
      for (std::uint64_t x = 0; x < (1U << 12U); ++x) {
        graph_matrix g = make_matrix(7);
        for (int i = 0; i < 6; ++i) {
          for (int j = 0; j < 6; ++j) g[i][j] = h[i][j];
          const std::uint64_t s = (x >> (2 * i)) & 3U;
          g[i][6] = s == 1 || s == 3 ? 1 : 0;
          g[6][i] = s == 2 || s == 3 ? 1 : 0;
        }
        if (free_of_arrow_cycles(g) && is_valid_graph(g, reach, marks)) add_graph(expected, g);
      }
    }
  }
  EXPECT_EQ(c.classes, classes);
  std::int64_t valid = 0;
  for (const level_sums& s : expected) valid += s.graphs;
  EXPECT_EQ(c.valid, valid);
  expect_same_sums(c.by_edges, expected, "part 10110 of 20000");
}

}  // namespace
