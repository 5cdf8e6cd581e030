// ombrel --independent N n_vars path: its kept samples against the exact
// distribution on four and five nodes, plain and under bounds and a weight, its spacing against the ESS that
// ombrel-stats measures on what it wrote, its limits, its stop by signal,
// and its command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "chi_square.h"
#include "exact/census.h"
#include "exact/graph_code.h"
#include "formats/sample_reader.h"
#include "measures/measures.h"
#include "sampler/packed_engine.h"
#include "sampler/walk_rules.h"
#include "run_binary.h"

namespace {

// A cell of the test: the graph itself, or the measures of a graph where
// graphs are too many to be cells of their own.
using cell = std::vector<double>;

cell cell_of(const graph_matrix& g, bool by_graph) {
  if (by_graph) return {static_cast<double>(code_of(g))};
  const auto v = measure_values(measure(to_bit_graph(g)));
  return {v.begin(), v.end()};
}

std::string field(const std::string& json, const std::string& name) {
  // Appended piece by piece: g++ 12 warns falsely on "literal" + string.
  std::string pattern = "\"";
  pattern += name;
  pattern += "\": (\"[^\"]*\"|[-0-9.e+]+|null|true|false)";
  const std::regex re(pattern);
  std::smatch m;
  return std::regex_search(json, m, re) ? m[1].str() : std::string();
}

// The figure `figure` of measure `measure` in a JSON object of measures
// (`from`: the text after which the object begins).
double measure_figure(const std::string& json, const std::string& from,
                      const std::string& measure, const std::string& figure) {
  std::string key = "\"";
  key += measure;
  key += "\": {";
  const std::size_t at = json.find(key, json.find(from));
  const std::string rest = json.substr(at, json.find('}', at) - at);
  const std::string v = field(rest, figure);
  return v.empty() || v == "null" ? NAN : std::stod(v);
}

struct uniformity_case {
  const char* name;
  int n;
  int samples;
  std::vector<std::string> options;
  bool by_graph;  // cells are graphs (else their measures)
  walk_limits limits = {};  // as the options give them
};

class IndependentUniformity : public testing::TestWithParam<uniformity_case> {};

// The same chi-square test as the plain walk's (uniformity_test.cc): cells
// with fewer than 5 expected samples are pooled into one.
TEST_P(IndependentUniformity, KeptSamplesLookUniform) {
  const uniformity_case& c = GetParam();
  std::map<cell, double> expected;
  const std::vector<std::uint64_t> codes = valid_acyclic_codes(c.n, 2);
  // The target: the graphs within the bounds, each weighed W^(edges).
  std::vector<std::pair<cell, double>> weights;
  double total = 0;
  for (const std::uint64_t code : codes) {
    const graph_matrix g = graph_from_code(c.n, code);
    const packed_engine e(to_bit_graph(g));
    const limited_rules counts(c.limits, e);
    if (!counts.broken_bound().empty()) continue;
    const double w = std::pow(c.limits.edge_weight, static_cast<double>(counts.edges()));
    weights.emplace_back(cell_of(g, c.by_graph), w);
    total += w;
  }
  for (const auto& [k, w] : weights) expected[k] += c.samples * w / total;
  scratch_dir dir;
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--independent", std::to_string(c.samples), "--seed", "4",
                           "--threads", "4", std::to_string(c.n), ""});
  const run_result r = run_ombrel_in(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<cell, double> seen;
  int read = 0;
  for (const std::string& name : dir.files()) {
    if (name.find(".rNet") == std::string::npos) continue;
    const sample_read s = read_sample_file((dir.path / name).string());
    ASSERT_EQ(s.error, "") << name;
    graph_matrix g = make_matrix(c.n);
    to_graph_matrix(s.graph, g);
    const cell k = cell_of(g, c.by_graph);
    ASSERT_EQ(expected.count(k), 1U) << name << " is not a valid graph free of cycles";
    seen[k] += 1;
    ++read;
  }
  ASSERT_EQ(read, c.samples);
  double statistic = 0;
  double pooled_expected = 0;
  double pooled_seen = 0;
  int cells = 0;
  for (const auto& [k, e] : expected) {
    const double o = seen.count(k) ? seen[k] : 0.0;
    if (e < 5) {
      pooled_expected += e;
      pooled_seen += o;
      continue;
    }
    statistic += (o - e) * (o - e) / e;
    ++cells;
  }
  if (pooled_expected > 0) {
    statistic += (pooled_seen - pooled_expected) * (pooled_seen - pooled_expected) /
                 pooled_expected;
    ++cells;
  }
  const double p = chi_square_p_value(statistic, cells - 1);
  std::printf("[ n %d, %d samples: chi-square %.1f with %d degrees of freedom, p = %.3g ]\n", c.n,
              c.samples, statistic, cells - 1, p);
  EXPECT_GT(p, 1e-3);
  if (c.by_graph) {
    EXPECT_EQ(seen.size(), expected.size()) << "graphs never sampled";
  }
}

INSTANTIATE_TEST_SUITE_P(
    SlowSizes, IndependentUniformity,
    testing::Values(uniformity_case{"n4", 4, 20000, {}, true},
                    uniformity_case{"n4_replicas", 4, 20000, {"--replicas", "3"}, true},
                    uniformity_case{"n5", 5, 4000, {}, false},
                    uniformity_case{"n4_parents1", 4, 20000, {"--max-parents", "1"}, true,
                                    {.max_parents = 1}},
                    uniformity_case{"n4_weight", 4, 20000, {"--edge-weight", "0.4"}, true,
                                    {.edge_weight = 0.4}},
                    uniformity_case{"n4_degree2_replicas", 4, 20000,
                                    {"--max-degree", "2", "--replicas", "3"}, true,
                                    {.max_degree = 2}},
                    uniformity_case{"n5_edges4", 5, 4000, {"--max-edges", "4"}, false,
                                    {.max_edges = 4}}),
    [](const testing::TestParamInfo<uniformity_case>& info) {
      return std::string(info.param.name);
    });

struct spacing_case {
  int n;
  int samples;
  int chains;
  const char* seed;
};

class IndependentSpacing : public testing::TestWithParam<spacing_case> {};

// N samples taken the chosen spacing apart are worth about N to
// ombrel-stats: every measure's bulk and tail ESS at least 0.6 N, below
// the 1% point of the estimate for 800 independent draws (0.66 N to 0.72 N
// for binomial draws over 2 or 4 chains), and the record says what
// ombrel-stats says.
TEST_P(IndependentSpacing, SamplesAreWorthTheirNumber) {
  const spacing_case& c = GetParam();
  scratch_dir dir;
  const std::string n = std::to_string(c.n);
  const run_result r = run_ombrel_in(
      dir, {"--independent", std::to_string(c.samples), "--chains", std::to_string(c.chains),
            "--seed", c.seed, "--threads", "4", n, "out."});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string record_name = "out.Independent.n";
  record_name += n;
  record_name += ".json";
  const std::string record = read_file(dir.path / record_name);
  const std::string spacing = field(record, "spacing");
  ASSERT_FALSE(spacing.empty());
  const run_result stats =
      run_program_in(dir, OMBREL_STATS_BINARY, {"--burn-in", "0", "--json", "stats.json", "."});
  ASSERT_EQ(stats.status, 0) << stats.err;
  const std::string json = read_file(dir.path / "stats.json");
  EXPECT_EQ(field(json, "n_its"), spacing);
  for (const std::string_view m : measure_names) {
    const std::string name(m);
    SCOPED_TRACE(name);
    const double bulk = measure_figure(json, "\"measures\"", name, "ess_bulk");
    const double tail = measure_figure(json, "\"measures\"", name, "ess_tail");
    if (std::isnan(bulk)) continue;  // constant over the samples
    EXPECT_GE(bulk, 0.6 * c.samples);
    if (!std::isnan(tail)) {
      EXPECT_GE(tail, 0.6 * c.samples);
    }
    EXPECT_NEAR(measure_figure(record, "\"kept\"", name, "ess_bulk"), bulk, 0.5);
    EXPECT_NEAR(measure_figure(record, "\"kept\"", name, "r_hat"),
                measure_figure(json, "\"measures\"", name, "r_hat"), 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(SlowSizes, IndependentSpacing,
                         testing::Values(spacing_case{5, 800, 4, "11"},
                                         spacing_case{10, 800, 4, "12"},
                                         spacing_case{20, 800, 2, "13"}),
                         [](const testing::TestParamInfo<spacing_case>& info) {
                           std::string name = "n";
      name += std::to_string(info.param.n);
      return name;
                         });

}  // namespace
