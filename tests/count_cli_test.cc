// The ombrel-count command line.
#include <gtest/gtest.h>

#include <algorithm>

#include "exact/orbit_census.h"
#include "known_counts.h"
#include "run_binary.h"

namespace {

run_result count_in(const scratch_dir& dir, const std::vector<std::string>& args) {
  return run_program_in(dir, OMBREL_COUNT_BINARY, args);
}

std::string figures(int n) {
  const known_count& k = known_count_for(n);
  return "all assignments: " + std::to_string(k.assignments) +
         "\nvalid assignments: " + std::to_string(k.valid) +
         "\nvalid and free of cycles through an arrow: " + std::to_string(k.valid_acyclic) +
         "\nreachable from the empty graph: " + std::to_string(k.valid_acyclic) + "\n";
}

TEST(CountCli, FiguresAndList) {
  scratch_dir dir;
  // Options stand before or after the argument.
  const run_result r = count_in(dir, {"3", "--list", "three.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, figures(3));
  // Sorted by code: the empty graph, then lines and the three graphs
  // a -> c <- b; rows of the matrix one after the other.
  EXPECT_EQ(read_file(dir.path / "three.txt"),
            "000000000\n"
            "010100000\n"
            "000100100\n"
            "001000100\n"
            "011100100\n"
            "001001000\n"
            "010000010\n"
            "000001010\n"
            "010101010\n"
            "001001110\n"
            "011101110\n");
}

TEST(CountCli, FourNodes) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"4"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, figures(4));
  EXPECT_TRUE(dir.files().empty());
}

// The eleven graphs on three nodes: the empty one, three single lines, three
// paths of two lines, the line triangle and three graphs a -> c <- b; every
// one a model of a directed acyclic graph. Worked by hand from the sums of
// each measure and of its square.
TEST(CountCli, StatsOnThreeNodes) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"--stats", "3", "--list", "three.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, figures(3) +
                       "measure mean variance mean_decimal variance_decimal\n"
                       "arrows 6/11 96/121 0.545454545455 0.793388429752\n"
                       "lines 12/11 120/121 1.09090909091 0.99173553719\n"
                       "edges 18/11 72/121 1.63636363636 0.595041322314\n"
                       "components 2/1 8/11 2 0.727272727273\n"
                       "largest_component 2/1 8/11 2 0.727272727273\n"
                       "undirected 8/11 24/121 0.727272727273 0.198347107438\n"
                       "directed 4/11 28/121 0.363636363636 0.231404958678\n"
                       "dag_model 1/1 0/1 1 0\n"
                       "undirected graphs: 8\n"
                       "dag models: 11\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4 + 1 + 8 + 2);
  EXPECT_EQ(read_file(dir.path / "three.txt").size(), 11U * 10U);
}

// On four nodes: every one of the 64 undirected graphs is valid, the models
// number as in the census tables, and 185 of 200 give mean 37/40.
TEST(CountCli, StatsCountsOnFourNodes) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"4", "--stats"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(figures(4), 0), 0U) << r.out;
  EXPECT_NE(r.out.find("\nundirected graphs: 64\n"), std::string::npos) << r.out;
  const std::uint64_t models = known_dag_model_counts().at(3).dag_models;  // n = 4
  EXPECT_NE(r.out.find("\ndag models: " + std::to_string(models) + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\ndag_model 37/40 111/1600 0.925 0.069375\n"), std::string::npos)
      << r.out;
}

// Bounds count the graphs within them, which the walk under them reaches;
// the list holds those graphs only.
TEST(CountCli, BoundsOnFourNodes) {
  const std::vector<std::pair<std::vector<std::string>, std::uint64_t>> cases = {
      {{"--max-degree", "1"}, 10},  // the empty graph and the matchings of lines
      {{"--max-degree", "2"}, 107},
      {{"--max-parents", "0"}, 64},  // the undirected graphs
      {{"--max-parents", "1"}, 76},
      {{"--max-edges", "0"}, 1},
      {{"--max-edges", "1"}, 7},  // a single arrow is not valid
      {{"--max-edges", "3"}, 106},
      {{"--max-edges", "6"}, 200},
  };
  for (const auto& [bound, within] : cases) {
    scratch_dir dir;
    std::vector<std::string> args = bound;
    args.insert(args.end(), {"4", "--list", "l.txt"});
    const run_result r = count_in(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string n = std::to_string(within);
    EXPECT_EQ(r.out, "all assignments: 4096\nvalid assignments: 488\n"
                     "valid and free of cycles through an arrow: 200\n"
                     "within the bounds: " + n + "\nreachable from the empty graph: " + n + "\n")
        << bound[0] << " " << bound[1];
    EXPECT_EQ(read_file(dir.path / "l.txt").size(), within * 17U);
  }
}

// Under W = 3/2 on three nodes, by hand: the empty graph weighs 1, the three
// lines 3/2 each, the six graphs of two edges (paths of lines and
// complexes) 9/4 each and the triangle 27/8: 179/8 in all. Of that,
// arrows come from the three complexes, 2 each: 2 * 3 * 9/4 / (179/8).
TEST(CountCli, WeightedStatsOnThreeNodes) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"3", "--stats", "--edge-weight", "1.5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(figures(3), 0), 0U) << r.out;
  EXPECT_NE(r.out.find("\nunder the target proportional to W^(edges), W = 3/2\n"
                       "measure mean variance mean_decimal variance_decimal\n"
                       "arrows 108/179 27000/32041 0.603351955307 0.842670328641\n"
                       "lines 225/179 "),
            std::string::npos)
      << r.out;
  // 1 * 0 + 3 * 3/2 * 1 + 6 * 9/4 * 2 + 27/8 * 3 = 333/8 edges.
  EXPECT_NE(r.out.find("\nedges 333/179 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nundirected graphs: 8\ndag models: 11\n"), std::string::npos);
  // W = 1 is the plain walk: the plain figures.
  const run_result plain = count_in(dir, {"3", "--stats", "--edge-weight", "1.000"});
  EXPECT_EQ(plain.out, count_in(dir, {"3", "--stats"}).out);
}

// A weight so small that W^2 2^32 is 0 in double precision: no value of the
// weight's draw lets a pair of arrows in, so the graphs a -> c <- b are
// never reached, and the count says so with one of them.
TEST(CountCli, SaysWhenTheWalkMissesGraphs) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"3", "--edge-weight", "0." + std::string(169, '0') + "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "all assignments: 64\nvalid assignments: 11\n"
            "valid and free of cycles through an arrow: 11\n"
            "reachable from the empty graph: 8\n"
            "note: under these options the walk reaches 8 of these 11 graphs: its samples are "
            "drawn from the 8 reachable ones only, not from all 11.\n"
            "one graph it never reaches (2 edges), row by row:\n"
            "0,0,0\n1,0,0\n1,0,0\n");
}

TEST(CountCli, BadCommandLines) {
  const std::string usage =
      "usage: ombrel-count [--list FILE] [--stats] [--threads T] [--max-degree D]\n"
      "                    [--max-parents P] [--max-edges M] [--edge-weight W] N\n";
  // 8 nodes by isomorphism classes with nauty, 7 without.
  const std::string top = std::to_string(max_orbit_nodes());
  const std::string beyond = std::to_string(max_orbit_nodes() + 1);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "ombrel-count: expected one argument N"},
      {{"3", "4"}, "ombrel-count: expected one argument N"},
      {{"0"}, "ombrel-count: invalid N '0': expected an integer from 1 to " + top},
      {{beyond}, "ombrel-count: invalid N '" + beyond + "': expected an integer from 1 to " + top},
      {{"abc"}, "ombrel-count: invalid N 'abc': expected an integer from 1 to " + top},
      {{"--list"}, "ombrel-count: option --list needs a file name"},
      {{"--fast", "3"}, "ombrel-count: unknown option '--fast'"},
      {{"+3"}, "ombrel-count: invalid N '+3': expected an integer from 1 to " + top},
      {{"03"}, "ombrel-count: invalid N '03': expected an integer from 1 to " + top},
      {{"--list", "a", "--list", "b", "3"}, "ombrel-count: option --list is given more than once"},
      {{"--help", "--fast"}, "ombrel-count: unknown option '--fast'"},
      {{"--", "--list", "a"}, "ombrel-count: expected one argument N"},
      {{"--stats", "3", "--stats"}, "ombrel-count: option --stats is given more than once"},
      {{"--stats"}, "ombrel-count: expected one argument N"},
      {{"--stats", beyond},
       "ombrel-count: invalid N '" + beyond + "': expected an integer from 1 to " + top},
      {{"--list", "a", "7"}, "ombrel-count: --list is not available above 6 nodes"},
      {{"--threads", "0", "3"},
       "ombrel-count: invalid --threads '0': expected an integer from 1 to 1024"},
      {{"3", "--threads"}, "ombrel-count: option --threads needs a number of threads"},
      {{"--max-degree", "-1", "3"},
       "ombrel-count: invalid --max-degree '-1': expected an integer from 0 to 2147483647"},
      {{"3", "--max-edges"}, "ombrel-count: option --max-edges needs a number of edges"},
      {{"--edge-weight", "0", "3"},
       "ombrel-count: invalid --edge-weight '0': expected a decimal number greater than 0, "
       "such as 0.5"},
      {{"--edge-weight", "1e-1", "3"},
       "ombrel-count: invalid --edge-weight '1e-1': expected a decimal number greater than 0, "
       "such as 0.5"},
  };
  for (const auto& [args, message] : cases) {
    scratch_dir dir;
    const run_result r = count_in(dir, args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.out, "") << message;
    std::string expected = message;
    expected += '\n';
    expected += usage;
    EXPECT_EQ(r.err, expected);
  }
}

TEST(CountCli, UnwritableListFails) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"--list", "missing/list.txt", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ombrel-count: cannot write missing/list.txt\n");
}

// Threads the system cannot start (each would take a stack of about 1 GB
// under an address space of 800 MB) are left out: the counts come from the
// threads that run, and are the same.
TEST(CountCli, ThreadsThatCannotStartAreLeftOut) {
  if (sanitized) GTEST_SKIP() << "the sanitizers cannot run under ulimit -v";
  struct limited {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<limited> cases = {
      {"figures", {"--threads", "4", "4"}},
      {"stats", {"--threads", "8", "--stats", "4"}},
      {"bounded", {"--threads", "4", "--max-edges", "3", "4"}},
  };
  for (const limited& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    std::vector<std::string> shell = {"-c", "ulimit -s 1000000 && ulimit -v 800000 && exec \"$0\" \"$@\"",
                                      OMBREL_COUNT_BINARY};
    shell.insert(shell.end(), c.args.begin(), c.args.end());
    const run_result limited_run = run_program_in(dir, "/bin/sh", shell);
    std::vector<std::string> one = c.args;
    one[1] = "1";
    const run_result free_run = count_in(dir, one);
    EXPECT_EQ(limited_run.status, 0) << limited_run.err;
    EXPECT_EQ(limited_run.out, free_run.out);
    EXPECT_EQ(limited_run.err, "");
  }
}

TEST(CountCli, HelpAndVersion) {
  scratch_dir dir;
  const run_result r = count_in(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: ombrel-count [--list FILE] [--stats] [--threads T] [--max-degree D]", 0), 0U);
  EXPECT_NE(r.out.find("--stats"), std::string::npos);
  const run_result v = count_in(dir, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("ombrel-count ", 0), 0U) << v.out;
}

}  // namespace
