// --start random-dag[:p]: each chain, and each copy of a replica chain,
// begins from the largest chain graph of a random DAG of its own stream; a
// chain writes the same files alone or among others; bad requests are
// refused before anything is written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formats/sample_reader.h"
#include "run/dag_starts.h"
#include "run_binary.h"

namespace {

struct alone_case {
  const char* name;
  std::vector<std::string> options;  // beside --start and the arguments
};

class DagStartChains : public testing::TestWithParam<alone_case> {};

// Chain 2 of three run together writes what chain 2 alone writes.
TEST_P(DagStartChains, AChainWritesTheSameFilesAloneOrAmongOthers) {
  const alone_case& c = GetParam();
  std::map<std::string, std::map<std::string, std::string>> runs;
  for (const std::vector<std::string>& which :
       {std::vector<std::string>{"--chains", "3"}, {"--chain", "2"}}) {
    scratch_dir dir;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), which.begin(), which.end());
    args.insert(args.end(), {"--start", "random-dag", "--trace", "--seed", "9", "12", "500",
                             "30", ""});
    const run_result r = run_ombrel_in(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    runs[which[0]] = written_files(dir);
  }
  std::size_t compared = 0;
  for (const auto& [name, text] : runs["--chain"]) {
    if (name.find("Lock.") != std::string::npos) continue;
    ASSERT_EQ(runs["--chains"].count(name), 1U) << name;
    EXPECT_EQ(runs["--chains"][name], text) << name;
    ++compared;
  }
  EXPECT_GE(compared, 30U);
  EXPECT_EQ(runs["--chains"].count("Checkpoint.n12.i500.chain2.txt"), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, DagStartChains,
    testing::Values(alone_case{"plain", {}},
                    alone_case{"replicas", {"--ladder", "1,0.7,0.5", "--swap-every", "100"}}),
    [](const testing::TestParamInfo<alone_case>& info) { return std::string(info.param.name); });

struct graph_case {
  const char* name;
  std::string start;               // the --start value
  std::vector<std::string> options;  // beside it
  dag_start_request request;
};

class DagStartGraphs : public testing::TestWithParam<graph_case> {};

// With n_its = 0 each chain's one sample is its start: the weight-1 copy's
// graph, drawn from the documented stream at the documented density.
TEST_P(DagStartGraphs, EachChainBeginsFromItsOwnDag) {
  const graph_case& c = GetParam();
  scratch_dir dir;
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--chains", "3", "--start", c.start, "--seed", "21", "25", "0", "1",
                           ""});
  const run_result r = run_ombrel_in(dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<word>> seen;
  for (std::uint32_t chain = 0; chain < 3; ++chain) {
    const std::string name = "Vorn.n25.it0.chain" + std::to_string(chain) + ".sample1.rNet";
    const sample_read s = read_sample_file((dir.path / name).string());
    ASSERT_EQ(s.error, "") << name;
    const bit_graph want = *dag_start_graph(25, 21, chain, 0, c.request, [] { return true; });
    EXPECT_EQ(s.graph.out.bits, want.out.bits) << name;
    for (const auto& other : seen) EXPECT_NE(other, s.graph.out.bits) << name;
    seen.push_back(s.graph.out.bits);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Densities, DagStartGraphs,
    testing::Values(graph_case{"spread", "random-dag", {}, {}},
                    graph_case{"given", "random-dag:0.3", {}, {0.3}},
                    graph_case{"replicas", "random-dag", {"--replicas", "3"}, {}}),
    [](const testing::TestParamInfo<graph_case>& info) { return std::string(info.param.name); });

struct refusal_case {
  const char* name;
  std::vector<std::string> args;  // before the arguments
  std::string message;            // the first line of standard error
};

TEST(DagStart, BadRequestsAreRefusedBeforeAnythingIsWritten) {
  const std::vector<refusal_case> cases = {
      {"density above 1", {"--start", "random-dag:1.5"},
       "ombrel: invalid --start density '1.5': expected a decimal from 0 to 1, as in "
       "random-dag:0.5"},
      {"signed density", {"--start", "random-dag:-0.2"},
       "ombrel: invalid --start density '-0.2': expected a decimal from 0 to 1, as in "
       "random-dag:0.5"},
      {"empty density", {"--start", "random-dag:"},
       "ombrel: invalid --start density '': expected a decimal from 0 to 1, as in "
       "random-dag:0.5"},
      {"bounds", {"--start", "random-dag", "--max-edges", "10"},
       "ombrel: --start random-dag takes no --max-degree, --max-parents or --max-edges: its "
       "graphs keep no bound"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--seed", "1", "6", "10", "2", ""});
    const run_result r = run_ombrel_in(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_TRUE(dir.files().empty());
  }
}

}  // namespace
