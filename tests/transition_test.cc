// The walk's exact transition matrix on three to five nodes, built by
// driving the chain's own move code through every possible sequence of
// draws: it must be symmetric with rows summing to one and connect every
// state, so that the uniform distribution over the reachable graphs is the
// stationary one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "exact/census.h"
#include "exact/graph_code.h"
#include "exact/listed_engine.h"
#include "exact/transitions.h"
#include "sampler/packed_engine.h"
#include "sampler/reference_engine.h"
#include "sampler/walk_rules.h"

namespace {

template <class Engine>
transition_matrix transitions_of(int n) {
  if constexpr (std::is_same_v<Engine, listed_engine>) {
    const std::vector<std::uint64_t> listed = valid_acyclic_codes(n, 2);
    return build_transitions([&](std::uint64_t code) { return listed_engine(n, code, listed); });
  } else {
    return build_transitions([&](std::uint64_t code) { return Engine(graph_from_code(n, code)); });
  }
}

template <class Engine>
void check_uniform_is_stationary(int n) {
  const transition_matrix t = transitions_of<Engine>(n);
  const std::uint64_t total = 7 * static_cast<std::uint64_t>(n * n * n * n);
  // The states are exactly the valid graphs free of cycles through an arrow.
  std::vector<std::uint64_t> sorted = t.states;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, valid_acyclic_codes(n, 2));
  // Counted rather than asserted one by one: a planted fault breaks
  // thousands of entries, and the first one tells the story.
  std::vector<std::uint64_t> column(t.states.size(), 0);
  std::size_t asymmetric = 0;
  std::size_t bad_rows = 0;
  std::string first_asymmetric;
  for (std::size_t x = 0; x < t.states.size(); ++x) {
    std::uint64_t sum = 0;
    for (const auto& [code, w] : t.rows[x]) {
      sum += w;
      const std::size_t y = t.index.at(code);
      column[y] += w;
      const std::uint64_t reverse = weight_to(t.rows[y], t.states[x]);
      if (w != reverse && asymmetric++ == 0) {
        first_asymmetric = "weight " + std::to_string(w) + " from graph " +
                           std::to_string(t.states[x]) + " to " + std::to_string(code) +
                           ", " + std::to_string(reverse) + " back";
      }
    }
    bad_rows += sum == total ? 0 : 1;
  }
  EXPECT_EQ(asymmetric, 0U) << first_asymmetric;
  EXPECT_EQ(bad_rows, 0U) << "rows whose probabilities do not sum to 1";
  // Column sums equal to the row sums: uniform in, uniform out.
  EXPECT_EQ(std::count(column.begin(), column.end(), total),
            static_cast<std::ptrdiff_t>(t.states.size()));
  // Irreducible: every state leads back to the empty graph.
  std::vector<char> leads_home(t.states.size(), 0);
  leads_home[0] = 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t x = 0; x < t.states.size(); ++x) {
      if (leads_home[x] != 0) continue;
      for (const auto& [code, w] : t.rows[x]) {
        if (leads_home[t.index.at(code)] != 0) {
          leads_home[x] = 1;
          grew = true;
          break;
        }
      }
    }
  }
  EXPECT_EQ(std::count(leads_home.begin(), leads_home.end(), 1),
            static_cast<std::ptrdiff_t>(t.states.size()));
}

TEST(ExactTransitions, ThreeNodesReference) { check_uniform_is_stationary<reference_engine>(3); }
TEST(ExactTransitions, FourNodesReference) { check_uniform_is_stationary<reference_engine>(4); }
TEST(ExactTransitions, ThreeNodesPacked) { check_uniform_is_stationary<packed_engine>(3); }
TEST(ExactTransitions, FourNodesPacked) { check_uniform_is_stationary<packed_engine>(4); }
// Some faults (a remove_arrow_pair that ignores whether its tails are
// adjacent, an add_arrow_pair that allows d = a) change no transition below
// five nodes.
TEST(SlowExactTransitions, FiveNodesPacked) { check_uniform_is_stationary<packed_engine>(5); }

// The engine that counts the reachable graphs for ombrel-count makes the
// packed engine's transitions exactly.
TEST(ExactTransitions, ListedEngineMatchesThePackedEngine) {
  for (const int n : {3, 4}) {
    const transition_matrix listed = transitions_of<listed_engine>(n);
    const transition_matrix packed = transitions_of<packed_engine>(n);
    EXPECT_EQ(listed.states, packed.states) << n;
    EXPECT_EQ(listed.rows, packed.rows) << n;
  }
}

const auto turning = [](const auto& e) {
  limited_rules r(walk_limits{}, e);
  r.turn_complexes(true);
  return r;
};

template <class Engine>
transition_matrix turning_transitions(int n, const std::vector<std::uint64_t>& listed) {
  if constexpr (std::is_same_v<Engine, listed_engine>) {
    return build_transitions([&](std::uint64_t code) { return listed_engine(n, code, listed); },
                             turning, weight_split{});
  } else {
    return build_transitions([&](std::uint64_t code) { return Engine(graph_from_code(n, code)); },
                             turning, weight_split{});
  }
}

// The same with the draw of stay turning two lines into a complex or back,
// the move whose test must also refuse the cycles through an arrow it
// closes: the reference and packed engines find them, the listed engine
// finds such graphs unlisted.
TEST(ExactTransitions, EnginesAgreeOnTurningComplexes) {
  for (const int n : {3, 4}) {
    const std::vector<std::uint64_t> listed = valid_acyclic_codes(n, 2);
    const transition_matrix by_list = turning_transitions<listed_engine>(n, listed);
    const transition_matrix packed = turning_transitions<packed_engine>(n, listed);
    const transition_matrix reference = turning_transitions<reference_engine>(n, listed);
    EXPECT_EQ(by_list.states, packed.states) << n;
    EXPECT_EQ(by_list.rows, packed.rows) << n;
    EXPECT_EQ(reference.states, packed.states) << n;
    EXPECT_EQ(reference.rows, packed.rows) << n;
    // And they differ from the plain walk's: the move is made.
    EXPECT_NE(packed.rows, transitions_of<packed_engine>(n).rows) << n;
  }
}

// Five nodes hold turns that four do not, such as the complex 0 -> 1 <- 2
// whose lines would close the cycle 2 -> 3 -> 1 - 2 (3 a head of 4 too).
TEST(SlowExactTransitions, FiveNodesPackedAgreesWithTheListOnTurningComplexes) {
  const std::vector<std::uint64_t> listed = valid_acyclic_codes(5, 2);
  const transition_matrix by_list = turning_transitions<listed_engine>(5, listed);
  const transition_matrix packed = turning_transitions<packed_engine>(5, listed);
  EXPECT_EQ(by_list.states, packed.states);
  EXPECT_EQ(by_list.rows, packed.rows);
}

}  // namespace
