// The packed test against the reference: result, closure and marks, on
// graphs of one to three 64-bit words per row; and the line components and
// the protection check by neighbour lists against those by rows. (Every graph on up to five
// nodes is checked against both in validity_oracle_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>
#include <string>

#include "graph/neighbour_lists.h"
#include "graph/packed_graph.h"
#include "graph/packed_validity.h"
#include "graph/reference_validity.h"
#include "graph_fixtures.h"
#include "sampler/chain.h"
#include "sampler/packed_engine.h"
#include "typical_states.h"

namespace {

struct checker {
  int n;
  bit_graph g;
  bit_matrix reach;
  bit_matrix marks;
  validity_workspace ws;
  graph_matrix ref_reach;
  graph_matrix ref_marks;
  graph_matrix packed_reach;
  graph_matrix packed_marks;
  // The components and the protection check by neighbour lists, on a
  // workspace of their own that the other way to find components also
  // fills now and then.
  neighbour_lists lists;
  validity_workspace listed_ws;
  bit_matrix walk_reach;
  int calls = 0;

  explicit checker(int nodes)
      : n(nodes),
        g(make_bit_graph(nodes)),
        reach(make_bit_matrix(nodes)),
        marks(make_bit_matrix(nodes)),
        ws(make_validity_workspace(nodes)),
        ref_reach(make_matrix(nodes)),
        ref_marks(make_matrix(nodes)),
        packed_reach(make_matrix(nodes)),
        packed_marks(make_matrix(nodes)),
        lists(make_neighbour_lists(nodes, nodes)),
        listed_ws(make_validity_workspace(nodes)),
        walk_reach(make_bit_matrix(nodes)) {}

  std::string compare_listed(bool packed_result) {
    list_neighbours(g, lists);
    if (++calls % 3 == 0) packed::find_line_components(g, listed_ws);
    packed::find_line_components(g, lists, listed_ws);
    const auto count = static_cast<std::size_t>(ws.comp_count);
    if (listed_ws.comp_count != ws.comp_count ||
        !std::equal(ws.comp_start.begin(), ws.comp_start.begin() + count + 1,
                    listed_ws.comp_start.begin()) ||
        listed_ws.members != ws.members || listed_ws.comp_of != ws.comp_of ||
        listed_ws.comp_mask.bits != ws.comp_mask.bits) {
      return "components by lists differ";
    }
    if (packed::all_protected(g, lists, listed_ws, reach, marks) != packed_result) {
      return "protection by lists differs";
    }
    return {};
  }

  // Returns an empty string when both engines agree on `graph`.
  std::string compare(const graph_matrix& graph) {
    load_bit_graph(graph, g);
    const bool ref = is_valid_graph(graph, ref_reach, ref_marks);
    const bool packed_result = packed::is_valid(g, reach, marks, ws);
    to_graph_matrix(reach, packed_reach);
    to_graph_matrix(marks, packed_marks);
    if (ref != packed_result) return "result differs";
    if (ref_reach != packed_reach) return "closure differs";
    if (ref_marks != packed_marks) return "marks differ";
    // ws holds the components is_valid found; a graph with a cycle through
    // an arrow went to the reference search instead.
    if (!packed::closure_by_components(g, ws, walk_reach)) return {};
    return compare_listed(packed_result);
  }
};

TEST(PackedEquivalence, RandomGraphs) {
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

TEST(PackedEquivalence, RandomGraphsWithLineBlocks) {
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

// Forty states of a seeded walk on n nodes, 500 iterations apart.
std::vector<graph_matrix> walk_states(int n) {
  packed_engine e(make_bit_graph(n));
  std::mt19937 gen(static_cast<std::uint32_t>(n));
  std::int64_t success = 0;
  std::vector<graph_matrix> states(40, make_matrix(n));
  for (graph_matrix& state : states) {
    run_chain(e, success, 500, gen);
    to_graph_matrix(e.graph, state);
  }
  return states;
}

// States drawn from the walk itself, where valid graphs with many complexes
// are common.
TEST(PackedEquivalence, StatesOfTheWalk) {
  for (const int n : {6, 10, 16, 24}) {
    checker check(n);
    const std::vector<graph_matrix> states = walk_states(n);
    for (std::size_t s = 0; s < states.size(); ++s) {
      ASSERT_EQ(check.compare(states[s]), "") << "n " << n << " sample " << s;
    }
  }
}

// `g` with its nodes moved to random places among n nodes, the rest isolated:
// as valid as `g`, with its edges spread over every word of a row.
graph_matrix spread_out(const graph_matrix& g, int n, std::mt19937& gen) {
  std::vector<int> place(static_cast<std::size_t>(n));
  std::iota(place.begin(), place.end(), 0);
  std::shuffle(place.begin(), place.end(), gen);
  graph_matrix out = make_matrix(n);
  for (int i = 0; i < node_count(g); ++i) {
    for (int j = 0; j < node_count(g); ++j) out[place[i]][place[j]] = g[i][j];
  }
  return out;
}

// Walk states of many nodes are out of the reference test's reach (its
// search through line components takes minutes), so states of small walks
// are spread over rows of two, three and four words instead.
TEST(PackedEquivalence, StatesOfTheWalkSpreadOverSeveralWords) {
  std::mt19937 place(5);
  for (const int n : {65, 130, 190}) {
    checker check(n);
    for (const int m : {16, 24}) {
      const std::vector<graph_matrix> states = walk_states(m);
      for (std::size_t s = 0; s < states.size(); ++s) {
        ASSERT_EQ(check.compare(spread_out(states[s], n, place)), "")
            << "n " << n << " walk of " << m << " sample " << s;
      }
    }
  }
}

// Dense states like those a mixed run visits, on rows of two and three
// words: ten states of a walk from each, 2000 iterations apart.
TEST(PackedEquivalence, DenseTypicalStates) {
  for (const int n : {65, 100, 130}) {
    checker check(n);
    packed_engine e(n == 100 ? recorded_typical_state(n)
                             : dense_typical_state(n, static_cast<std::uint32_t>(n),
                                                   std::int64_t{1000} * n));
    std::mt19937 gen(4);
    std::int64_t success = 0;
    graph_matrix state = make_matrix(n);
    for (int s = 0; s < 10; ++s) {
      run_chain(e, success, 2000, gen);
      to_graph_matrix(e.graph, state);
      ASSERT_EQ(check.compare(state), "") << "n " << n << " state " << s;
    }
  }
}

// Rows of two and three words: every mask and search must use the word a
// node lies in, not the first.
TEST(PackedEquivalence, GraphsWiderThanOneWord) {
  std::mt19937 gen(65);
  for (const int n : {65, 100, 130}) {
    checker check(n);
    for (const int blocks : {16, 40}) {
      for (const double arrow_p : {0.02, 0.1, 0.3}) {
        for (int k = 0; k < 4; ++k) {
          const graph_matrix g = random_blocked_graph(n, blocks, 0.3, arrow_p, gen);
          ASSERT_EQ(check.compare(g), "")
              << "n " << n << " blocks " << blocks << " arrow_p " << arrow_p;
        }
      }
    }
    for (const double p : {0.01, 0.03}) {
      for (int k = 0; k < 4; ++k) {
        for (const bool acyclic : {false, true}) {
          const graph_matrix g = random_graph(n, p, 0.3, acyclic, gen);
          ASSERT_EQ(check.compare(g), "") << "n " << n << " p " << p;
        }
      }
    }
  }
}

}  // namespace
