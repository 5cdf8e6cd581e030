// The walk's exact transition matrix on three and four nodes, built by
// driving the chain's own move code through every possible sequence of
// draws: it must be symmetric with rows summing to one and connect every
// state, so that the uniform distribution over the reachable graphs is the
// stationary one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "graph_fixtures.h"
#include "sampler.h"

namespace {

struct script_ended {};

// Yields a prefix of draws and stops the step when it asks for more.
struct prefix_source {
  const std::vector<std::uint32_t>& values;
  std::size_t next = 0;
  std::uint32_t operator()() {
    if (next == values.size()) throw script_ended{};
    return values[next++];
  }
};

using weights = std::map<std::uint64_t, std::uint64_t>;

// Runs one step from a fixed state with a given prefix of draws and returns
// the code of the graph it leaves, or throws script_ended. The reference
// engine works on the matrix it is given, so it is built anew each time;
// the fast engine is copied from one built once per state.
struct reference_runner {
  graph_matrix state;
  std::uint64_t operator()(const std::vector<std::uint32_t>& prefix) const {
    graph_matrix g = state;  // NOLINT(performance-unnecessary-copy-initialization): the step changes it
    reference_engine e(g);
    prefix_source source{prefix};
    chain_step(e, source);
    return code_of(g);
  }
};

struct fast_runner {
  fast_engine pristine;
  fast_engine work;
  graph_matrix result;
  explicit fast_runner(const graph_matrix& state)
      : pristine(state), work(state), result(state) {}
  std::uint64_t operator()(const std::vector<std::uint32_t>& prefix) {
    work = pristine;
    prefix_source source{prefix};
    chain_step(work, source);
    to_graph_matrix(work.graph, result);
    return code_of(result);
  }
};

reference_runner runner_for(const reference_engine* /*tag*/, const graph_matrix& state) {
  return reference_runner{state};
}
fast_runner runner_for(const fast_engine* /*tag*/, const graph_matrix& state) {
  return fast_runner(state);
}

// Every draw sequence of one step, each weighted by its probability times
// 7 n^4 (a move draw has 7 outcomes, a node draw n, and a step draws at most
// four nodes), so that weights are exact integers.
template <class Runner>
void explore(Runner& run, int n, std::vector<std::uint32_t>& prefix, weights& out) {
  std::uint64_t code = 0;
  try {
    code = run(prefix);
  } catch (const script_ended&) {
    const std::uint32_t outcomes = prefix.empty() ? 7 : static_cast<std::uint32_t>(n);
    for (std::uint32_t v = 0; v < outcomes; ++v) {
      prefix.push_back(v);
      explore(run, n, prefix, out);
      prefix.pop_back();
    }
    return;
  }
  std::uint64_t weight = 1;
  for (std::size_t k = prefix.size(); k < 5; ++k) weight *= static_cast<std::uint64_t>(n);
  out[code] += weight;
}

template <class Engine>
struct transition_matrix {
  std::vector<std::uint64_t> states;      // codes, in order of discovery
  std::map<std::uint64_t, std::size_t> index;
  std::vector<weights> rows;              // by state index: code -> weight
};

template <class Engine>
transition_matrix<Engine> build(int n) {
  node_count = n;
  transition_matrix<Engine> t;
  t.states.push_back(0);
  t.index[0] = 0;
  for (std::size_t k = 0; k < t.states.size(); ++k) {
    weights row;
    std::vector<std::uint32_t> prefix;
    auto run = runner_for(static_cast<const Engine*>(nullptr), graph_from_code(n, t.states[k]));
    explore(run, n, prefix, row);
    for (const auto& [code, w] : row) {
      if (t.index.emplace(code, t.states.size()).second) t.states.push_back(code);
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

template <class Engine>
void check_uniform_is_stationary(int n) {
  const transition_matrix<Engine> t = build<Engine>(n);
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
      const auto back = t.rows[y].find(t.states[x]);
      const std::uint64_t reverse = back == t.rows[y].end() ? 0 : back->second;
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
TEST(ExactTransitions, ThreeNodesFast) { check_uniform_is_stationary<fast_engine>(3); }
TEST(ExactTransitions, FourNodesFast) { check_uniform_is_stationary<fast_engine>(4); }
// Some faults (a remove_arrow_pair that ignores whether its tails are
// adjacent, an add_arrow_pair that allows d = a) change no transition below
// five nodes.
TEST(ExactTransitions, FiveNodesFast) { check_uniform_is_stationary<fast_engine>(5); }

}  // namespace
