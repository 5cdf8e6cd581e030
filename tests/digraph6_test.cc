// Samples as digraph6 lines: the encoding against hand-made lines, round
// trips on every size class of the node count, the refusals of the reader,
// and nauty's own reader decoding a run's file to the matrices the same
// run writes as .rNet files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formats/digraph6.h"
#include "graph/packed_graph.h"
#include "run_binary.h"

namespace {

bit_graph graph_of(int n, const std::vector<std::pair<int, int>>& entries) {
  bit_graph g = make_bit_graph(n);
  for (const auto& [r, c] : entries) set_entry(g, r, c, 1);
  return g;
}

TEST(Digraph6, EncodesByHand) {
  struct known {
    int n;
    std::vector<std::pair<int, int>> entries;
    std::string line;
  };
  // 2 nodes, arrow 0 -> 1: entries 0100 padded to 010000 = 16, '?' + 16.
  // 3 nodes, line 0 - 1 and arrow 1 -> 2: 010 101 000 -> 010101 000000.
  const std::vector<known> cases = {
      {1, {}, "&@?\n"},
      {2, {{0, 1}}, "&AO\n"},
      {3, {{0, 1}, {1, 0}, {1, 2}}, "&BT?\n"},
  };
  for (const known& k : cases) {
    EXPECT_EQ(digraph6_line(graph_of(k.n, k.entries).out), k.line) << k.n;
    EXPECT_EQ(digraph6_line_bytes(k.n), k.line.size()) << k.n;
  }
  // From 63 nodes on the size takes '~' and three characters.
  EXPECT_EQ(digraph6_line(make_bit_graph(63).out).substr(0, 5), "&~??~");
}

TEST(Digraph6, RoundTripsOnEverySizeClass) {
  std::mt19937 gen(11);
  for (const int n : {1, 2, 5, 6, 7, 62, 63, 64, 130, 300}) {
    SCOPED_TRACE(n);
    bit_graph g = make_bit_graph(n);
    std::bernoulli_distribution entry(0.3);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        if (r != c && entry(gen)) set_entry(g, r, c, 1);
      }
    }
    const std::string line = digraph6_line(g.out);
    ASSERT_EQ(line.size(), digraph6_line_bytes(n));
    ASSERT_EQ(line.back(), '\n');
    bit_graph back;
    std::string error;
    ASSERT_TRUE(read_digraph6(std::string_view(line).substr(0, line.size() - 1), 1000, back,
                              error))
        << error;
    EXPECT_EQ(back.out.bits, g.out.bits);
    EXPECT_EQ(back.in.bits, g.in.bits);
  }
}

TEST(Digraph6, RefusesWhatIsNotASampleLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "it does not begin with '&'"},
      {"BT?", "it does not begin with '&'"},  // graph6, not digraph6
      {"&BT", "the matrix of 3 nodes takes 2 characters, not 1"},
      {"&BT??", "the matrix of 3 nodes takes 2 characters, not 3"},
      {"&B\x7f?", "a character outside '?' to '~'"},
      {"&?", "0 nodes, not 1 to 100"},
      {"&~", "it ends within the number of nodes"},
      {"&~?A?", "128 nodes, not 1 to 100"},  // 0, 2, 0 in three characters of 6 bits
      {"&@_", "a node joined to itself"},
      {"&AP", "padding bits that are not zero"},
  };
  for (const auto& [line, what] : cases) {
    SCOPED_TRACE(line);
    bit_graph g;
    std::string error;
    EXPECT_FALSE(read_digraph6(line, 100, g, error));
    EXPECT_EQ(error, "not a digraph6 line: " + what);
  }
}

// nauty's own reader, run for real: every line of a run's digraph6 file is
// the matrix the same run (same seed) writes as a .rNet file.
TEST(Digraph6, NautyDecodesTheRunsOwnMatrices) {
  std::string listg;
  for (const char* name : {"nauty-listg", "listg"}) {
    if (std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0) {
      listg = name;
      break;
    }
  }
  if (listg.empty()) GTEST_SKIP() << "nauty's listg is not installed (Debian: nauty)";
  scratch_dir dir;
  const std::vector<std::string> run = {"--seed", "9", "--chains", "2", "12", "300", "20"};
  std::vector<std::string> as_d6 = run;
  as_d6.insert(as_d6.begin(), {"--samples", "digraph6"});
  as_d6.emplace_back("d/");
  std::vector<std::string> as_rnet = run;
  as_rnet.emplace_back("r/");
  fs::create_directory(dir.path / "d");
  fs::create_directory(dir.path / "r");
  ASSERT_EQ(run_ombrel_in(dir, as_d6).status, 0);
  ASSERT_EQ(run_ombrel_in(dir, as_rnet).status, 0);
  for (const int chain : {0, 1}) {
    SCOPED_TRACE(chain);
    const std::string d6 = "d/Samples.n12.i300.chain" + std::to_string(chain) + ".d6";
    // listg -A: "Graph k, order n." then the matrix rows as digits apart.
    const run_result decoded = run_program_in(dir, "sh", {"-c", listg + " -A " + d6});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::istringstream in(decoded.out);
    std::string line;
    int graphs = 0;
    while (std::getline(in, line)) {
      if (line.rfind("Graph ", 0) != 0) continue;
      ++graphs;
      std::string matrix = "V1,V2,V3,V4,V5,V6,V7,V8,V9,V10,V11,V12\n";
      for (int r = 0; r < 12 && std::getline(in, line); ++r) {
        std::string row;
        for (const char c : line) {
          if (c == '0' || c == '1') row += std::string(row.empty() ? "" : ",") + c;
        }
        matrix += row + '\n';
      }
      EXPECT_EQ(matrix, read_file(dir.path / ("r/Vorn.n12.it300.chain" + std::to_string(chain) +
                                              ".sample" + std::to_string(graphs) + ".rNet")))
          << "sample " << graphs;
    }
    EXPECT_EQ(graphs, 20);
  }
}

// The format is one of two, and never beside --no-samples; a digraph6 file
// that cannot be opened is a failed file like a sample's.
TEST(Digraph6, TheOptionAndItsFailures) {
  struct refused {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<refused> cases = {
      {{"--samples", "d6", "5", "10", "2", ""},
       "ombrel: invalid --samples 'd6': expected rnet or digraph6"},
      {{"--samples", "digraph6", "--trace", "--no-samples", "5", "10", "2", ""},
       "ombrel: --samples chooses how samples are written and --no-samples writes none: give "
       "one of them"},
  };
  for (const refused& c : cases) {
    scratch_dir dir;
    const run_result r = run_ombrel_in(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_TRUE(dir.files().empty());
  }
  scratch_dir blocked;
  fs::create_directory(blocked.path / "Samples.n5.i10.d6");
  const run_result b =
      run_ombrel_in(blocked, {"--samples", "digraph6", "--seed", "1", "5", "10", "2", ""});
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.err.substr(0, b.err.find('\n') + 1),
            "Cannot open the output file. Samples.n5.i10.d6: Is a directory\n");
  // Nothing: no summary, since the chain's samples are not whole.
  EXPECT_EQ(blocked.files().size(), 0U);
}

// The run `run` (without its path) written as digraph6 into d/ and as
// sample files into r/.
bool run_both_ways(const scratch_dir& dir, const std::vector<std::string>& run) {
  for (const char* folder : {"d", "r"}) {
    fs::create_directory(dir.path / folder);
    std::vector<std::string> args = run;
    if (folder[0] == 'd') args.insert(args.begin(), {"--samples", "digraph6"});
    args.push_back(std::string(folder) + "/");
    if (run_ombrel_in(dir, args).status != 0) return false;
  }
  return true;
}

// ombrel-stats reads a run's digraph6 files as it reads its sample files:
// the same run written either way gives the same table and JSON.
TEST(Digraph6, StatsReadsTheFileAsTheSampleFiles) {
  scratch_dir dir;
  const std::vector<std::string> run = {"--seed", "4", "--chains", "3", "6", "500", "300"};
  ASSERT_TRUE(run_both_ways(dir, run));
  const run_result d = run_program_in(dir, OMBREL_STATS_BINARY, {"--json", "d.json", "d/"});
  const run_result r = run_program_in(dir, OMBREL_STATS_BINARY, {"--json", "r.json", "r/"});
  EXPECT_EQ(d.status, r.status) << d.err;
  EXPECT_EQ(d.out, r.out);
  EXPECT_EQ(read_file(dir.path / "d.json"), read_file(dir.path / "r.json"));
  EXPECT_NE(d.out.find("3 chains of 150 samples"), std::string::npos) << d.out;
}

// ombrel-dot draws sample s of a digraph6 file as it draws the sample file
// s of the same run; --sample belongs to digraph6 files, within their length.
TEST(Digraph6, DotDrawsASampleOfTheFile) {
  scratch_dir dir;
  const std::vector<std::string> run = {"--seed", "6", "7", "400", "5"};
  ASSERT_TRUE(run_both_ways(dir, run));
  for (const int s : {1, 4}) {
    const run_result d = run_program_in(dir, OMBREL_DOT_BINARY,
                                        {"--sample", std::to_string(s), "d/Samples.n7.i400.d6"});
    const run_result r = run_program_in(
        dir, OMBREL_DOT_BINARY, {"r/Vorn.n7.it400.sample" + std::to_string(s) + ".rNet"});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, r.out) << s;
  }
  const run_result past =
      run_program_in(dir, OMBREL_DOT_BINARY, {"--sample", "6", "d/Samples.n7.i400.d6"});
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.err, "ombrel-dot: d/Samples.n7.i400.d6: line 6: missing: the file holds 5 "
                      "samples\n");
  const run_result not_d6 =
      run_program_in(dir, OMBREL_DOT_BINARY, {"--sample", "2", "r/Vorn.n7.it400.sample1.rNet"});
  EXPECT_EQ(not_d6.status, 2);
}

}  // namespace
