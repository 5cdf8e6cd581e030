// ombrel --count: its command line, its estimate against the exact counts
// on a few nodes, the record and the histograms it is computed from, and a
// time limit.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "measures/counting/weighted_sums.h"
#include "formats/json_value.h"
#include "known_counts.h"
#include "known_edge_counts.h"
#include "run_binary.h"

namespace {

json_value record_of(const scratch_dir& dir, int n) {
  json_value v;
  std::string error;
  const std::string text = read_file(dir.path / ("Count.n" + std::to_string(n) + ".json"));
  EXPECT_TRUE(read_json(text, v, error)) << error;
  return v;
}

double number(const json_value& v, const char* key) {
  const json_value* f = v.find(key);
  EXPECT_NE(f, nullptr) << key;
  return f == nullptr || f->what != json_value::kind::number ? NAN : f->number;
}

// The histograms file summed over chains and blocks, one histogram per copy.
ladder_histograms pooled_histograms(const scratch_dir& dir, int n, std::vector<double>& weights) {
  std::istringstream in(read_file(dir.path / ("Count.n" + std::to_string(n) + ".histograms.csv")));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "chain,block,copy,weight,edges,samples");
  ladder_histograms h;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string chain, block, copy, weight, edges, samples;
    std::getline(row, chain, ',');
    std::getline(row, block, ',');
    std::getline(row, copy, ',');
    std::getline(row, weight, ',');
    std::getline(row, edges, ',');
    std::getline(row, samples, ',');
    const auto c = static_cast<std::size_t>(std::stoul(copy));
    if (c >= h.size()) {
      h.resize(c + 1);
      weights.resize(c + 1);
    }
    weights[c] = std::stod(weight);
    h[c].add(std::stoll(edges), std::stod(samples));
  }
  return h;
}

struct refusal_case {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // the first line of standard error
};

TEST(CountCommand, BadCommandLinesAreRefusedBeforeAnythingIsWritten) {
  const std::vector<refusal_case> cases = {
      {"one node", {"--count", "1", "o"},
       "ombrel: invalid n_vars '1': expected an integer from 2 to 4096"},
      {"one chain", {"--count", "--chains", "1", "5", "o"},
       "ombrel: invalid --chains '1': expected an integer from 2 to 4096"},
      {"no path", {"--count", "5"},
       "ombrel: expected n_vars and path after the options, found 1 arguments"},
      {"no seconds", {"--count", "--max-seconds", "0", "5", "o"},
       "ombrel: invalid --max-seconds '0': expected a number of seconds above 0 and at most 1e9 "
       "(about 31 years), such as 3600, 0.5 or 1e6"},
      {"no error", {"--count", "--target-se", "-1", "5", "o"},
       "ombrel: invalid --target-se '-1': expected a standard error above 0, as in 0.01"},
      {"not of this mode", {"--count", "--replicas", "3", "5", "o"},
       "ombrel: unknown option '--replicas'"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const run_result r = run_ombrel_in(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_NE(r.err.find("usage: ombrel --count"), std::string::npos);
    EXPECT_TRUE(dir.files().empty());
  }
}

TEST(CountCommand, HelpNamesTheModeAndItsRecord) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, {"--count", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: ombrel --count", 0), 0U);
  EXPECT_NE(r.out.find("pathCount.n<n_vars>.json"), std::string::npos);
}

class CountOnFewNodes : public ::testing::TestWithParam<int> {};

// The estimate within 3 standard errors of the exact count, the classes by
// number of edges within 3 of theirs, the share of DAG models that of the
// exact essential graphs, and the histograms written give the estimate
// again.
TEST_P(CountOnFewNodes, AgreesWithTheExactCounts) {
  const int n = GetParam();
  scratch_dir dir;
  const run_result r = run_ombrel_in(
      dir, {"--count", "--seed", "11", "--threads", "2", "--target-se", "0.02",
            std::to_string(n), "./"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ln count = "), std::string::npos);
  const json_value v = record_of(dir, n);
  EXPECT_EQ(v.find("status")->text, "done");
  // A record says what wrote it and how, as every record of a run does.
  EXPECT_EQ(v.find("program")->text, "ombrel");
  EXPECT_EQ(v.find("mode")->text, "count");
  EXPECT_FALSE(v.find("version")->text.empty());
  EXPECT_EQ(v.find("command")->items.at(1).text, "--count");
  const double log_count = number(v, "log_count");
  const double se = number(v, "log_count_se");
  EXPECT_GT(se, 0);
  EXPECT_LE(se, 0.02);
  const double exact = std::log(static_cast<double>(known_count_for(n).valid_acyclic));
  EXPECT_LT(std::abs(log_count - exact), 3 * se) << log_count << " against " << exact;
  const auto& by_edges = known_edge_count_for(n).by_edges;
  const auto first = static_cast<std::size_t>(number(v, "first_edges"));
  const auto& logs = v.find("log_graphs_by_edges")->items;
  const auto& ses = v.find("log_graphs_by_edges_se")->items;
  ASSERT_EQ(logs.size(), ses.size());
  for (std::size_t k = 0; k < logs.size(); ++k) {
    if (ses[k].what != json_value::kind::number) continue;
    EXPECT_LT(std::abs(logs[k].number - std::log(static_cast<double>(by_edges[first + k]))),
              3 * ses[k].number + 1e-9)
        << first + k << " edges";
  }
  const json_value* dag = v.find("dag_models");
  const double dags[] = {0, 1, 2, 11, 185, 8782};
  EXPECT_NEAR(dag->find("log_share")->number,
              std::log(dags[static_cast<std::size_t>(n)]) - log_count, 1e-9);
  // The anchor: the exact numbers of classes with at most K edges.
  EXPECT_EQ(number(v, "anchor_edges"), 5);
  const auto& anchor = v.find("anchor_graphs_by_edges")->items;
  ASSERT_EQ(anchor.size(), 6U);
  std::vector<double> known;
  for (std::size_t k = 0; k < anchor.size(); ++k) {
    EXPECT_EQ(anchor[k].number, k < by_edges.size() ? static_cast<double>(by_edges[k]) : 0.0) << k;
    known.push_back(std::log(anchor[k].number));
  }
  std::vector<double> weights;
  const ladder_histograms h = pooled_histograms(dir, n, weights);
  const weighted_sums s = multistate_sums(weights, h, {}, known);
  ASSERT_EQ(s.problem, "");
  EXPECT_NEAR(s.log_count, log_count, 1e-7);
  // The length was planned by a pilot whose samples the estimate leaves
  // out: stopping at the first error under the target would favour errors
  // that came out small. The copy at weight 1 took a sample an iteration
  // in every round after the pilot, and no others.
  const std::size_t pilot = r.out.find("  pilot: ");
  ASSERT_NE(pilot, std::string::npos) << r.out;
  const std::size_t planned = r.out.find("(planned ", pilot);
  ASSERT_NE(planned, std::string::npos);
  const double rounds = number(v, "sample_rounds");
  EXPECT_GE(rounds, std::stod(r.out.substr(planned + 9)));
  const double per_round = v.find("round_iterations")->items.at(0).number;
  EXPECT_EQ(h[0].total(), rounds * per_round * number(v, "chains"));
  // The interval is Student's t over the groups, wider than the normal's.
  const double half = number(v, "log_count_high") - log_count;
  EXPECT_NEAR(log_count - number(v, "log_count_low"), half, 1e-9);
  EXPECT_GT(half, 1.96 * se);
}

INSTANTIATE_TEST_SUITE_P(SlowFourAndFiveNodes, CountOnFewNodes, ::testing::Values(4, 5));

TEST(CountCommand, ATimeLimitBeforeTheWarmUpEndsRecordsNoEstimate) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(
      dir, {"--count", "--seed", "3", "--threads", "2", "--max-seconds", "0.5", "30", "./"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("Not done (time limit)"), std::string::npos);
  const json_value v = record_of(dir, 30);
  EXPECT_EQ(v.find("status")->text, "time limit");
  EXPECT_FALSE(v.find("warmed_up")->boolean);
  EXPECT_EQ(v.find("log_count")->what, json_value::kind::null);
}

// Threads the system cannot start (each would take a stack of about 1 GB
// under an address space of 800 MB) are left out, the copies' as the
// chains': the run ends as on one thread, where it aborted before.
TEST(CountCommand, CopyThreadsThatCannotStartAreLeftOut) {
  if (sanitized) GTEST_SKIP() << "the sanitizers cannot run under ulimit -v";
  const std::vector<std::string> args = {"--count", "--chains", "2",   "--target-se", "0.3",
                                         "--seed",  "3",        "--threads"};
  scratch_dir limited;
  std::vector<std::string> shell = {
      "-c", "ulimit -s 1000000 && ulimit -v 800000 && exec \"$0\" \"$@\"", OMBREL_BINARY};
  shell.insert(shell.end(), args.begin(), args.end());
  shell.insert(shell.end(), {"8", "4", "./"});
  const run_result r = run_program_in(limited, "/bin/sh", shell);
  ASSERT_EQ(r.status, 0) << r.err;
  scratch_dir one;
  std::vector<std::string> plain = args;
  plain.insert(plain.end(), {"1", "4", "./"});
  ASSERT_EQ(run_ombrel_in(one, plain).status, 0);
  EXPECT_EQ(read_file(limited.path / "Count.n4.histograms.csv"),
            read_file(one.path / "Count.n4.histograms.csv"));
  EXPECT_EQ(number(record_of(limited, 4), "log_count"), number(record_of(one, 4), "log_count"));
}

}  // namespace
