// Runs with --replicas from the command line: the same seed writes the same
// bytes whatever the threads, the exchange file counts every proposal, a
// rate too low is warned about, and bad options are usage errors.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

// 2 chains of 5 copies on 8 nodes, 40 samples 500 iterations apart, an
// exchange round every 50 iterations.
std::map<std::string, std::string> replica_run(std::vector<std::string> extra,
                                               run_result* console = nullptr) {
  scratch_dir dir;
  std::vector<std::string> args = {"--seed", "3", "--replicas", "5", "--swap-every", "50",
                                   "--trace"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The extra options go in ahead of the positional arguments, which stay last: 8 nodes, 500
  // iterations between samples, 40 samples.
  args.insert(args.end(), {"8", "500", "40", ""});
  const run_result r = run_ombrel_in(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  // A warning fails here too, so callers must keep the copies exchanging often enough to stay
  // below the low-rate warning.
  EXPECT_EQ(r.err, "");
  if (console != nullptr) *console = r;
  // The map goes from file name to contents, with names that don't depend on the scratch
  // directory, so runs made in different directories can be compared.
  return written_files(dir);
}

TEST(ReplicaRun, TheThreadsChangeNoByte) {
  const auto one = replica_run({"--chains", "2", "--threads", "1"});
  // Pins 86 files first: two runs that wrote nothing would also compare equal below.
  ASSERT_EQ(one.size(), 2U * (40 + 3));  // samples, trace, summary, exchange file
  EXPECT_EQ(replica_run({"--chains", "2", "--threads", "4"}), one);
  EXPECT_EQ(replica_run({"--chains", "2", "--threads", "8"}), one);
  // Chain 1 alone, its copies on every hardware thread.
  const auto alone = replica_run({"--chain", "1"});
  // Looked up by name because `one` also holds the files of chain 0. A name that `one` lacks makes
  // at() throw, which fails the test.
  for (const auto& [name, text] : alone) EXPECT_EQ(one.at(name), text) << name;
}

TEST(ReplicaRun, SharesNoStreamWithThePlainWalk) {
  scratch_dir dir;
  // Same seed, chains, size and spacing as replica_run, which can't be used here because it always
  // passes --replicas.
  const run_result r =
      run_ombrel_in(dir, {"--seed", "3", "--chains", "2", "--trace", "8", "500", "40", ""});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto plain = written_files(dir);
  const auto replicas = replica_run({"--chains", "2"});
  for (const char* trace : {"Trace.n8.i500.chain0.csv", "Trace.n8.i500.chain1.csv"}) {
    EXPECT_NE(plain.at(trace), replicas.at(trace)) << trace;
  }
}

TEST(ReplicaRun, SaysItsLadderAndCountsEveryExchange) {
  run_result console;
  const auto files = replica_run({}, &console);
  // The weights fall geometrically from 1 to 0.05 in four steps, each a factor of 0.05^(1/4),
  // about 0.4729; the middle one is the square root of 0.05, 0.2236.
  EXPECT_NE(console.out.find("Replicas: 5 copies, exchanges every 50 iterations; lowest "
                             "weight by the rule for n_vars\n"
                             "Ladder: 1,0.4728708045015879,0.223606797749979,"
                             "0.10573712634405641,0.05\n"),
            std::string::npos)
      << console.out;
  // 40 * 500 / 50 = 400 rounds, each pair in every other one.
  std::istringstream rows(files.at("Exchange.n8.i500.csv"));
  std::string line;
  // Takes the header off first, so that `pairs` counts data rows alone.
  std::getline(rows, line);
  EXPECT_EQ(line, "pair,weight,lower_weight,proposed,accepted,rate");
  int pairs = 0;
  while (std::getline(rows, line)) {
    std::vector<std::string> cells;
    std::istringstream cut(line);
    for (std::string cell; std::getline(cut, cell, ',');) cells.push_back(cell);
    // Stops before the indexing below can run past a short row. An empty last cell is dropped by
    // getline, so a row without a rate has five cells and fails here.
    ASSERT_EQ(cells.size(), 6U) << line;
    // `pairs` is both the number of rows read so far and the index the next row must carry.
    EXPECT_EQ(cells[0], std::to_string(pairs));
    EXPECT_EQ(cells[3], "200") << line;
    const int accepted = std::stoi(cells[4]);
    EXPECT_GT(accepted, 0) << line;
    EXPECT_LE(accepted, 200) << line;
    ++pairs;
  }
  // Five copies have four neighbouring pairs. This also catches a file with nothing after its
  // header.
  EXPECT_EQ(pairs, 4);
}

TEST(ReplicaRun, WarnsOfCopiesThatHardlyExchange) {
  scratch_dir dir;
  // Run directly, since replica_run demands an empty standard error and here a warning must come
  // with status 0.
  const run_result r = run_ombrel_in(
      dir, {"--seed", "1", "--ladder", "1,0.0001", "--swap-every", "100", "12", "1000", "20", ""});
  EXPECT_EQ(r.status, 0) << r.err;
  // Matched only up to the counts, which depend on the run.
  EXPECT_NE(r.err.find("ombrel: warning: copies at weights 1 and 0.0001 exchanged in "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("Replicas: 2 copies, exchanges every 100 iterations\n"
                       "Ladder: 1,0.0001\n"),
            std::string::npos)
      << r.out;
}

TEST(ReplicaRun, BadOptionsAreUsageErrors) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--replicas", "1"},
       "ombrel: invalid --replicas '1': expected an integer from 2 to 1024, or auto"},
      {{"--replicas", "many"},
       "ombrel: invalid --replicas 'many': expected an integer from 2 to 1024, or auto"},
      {{"--replicas", "4", "--min-weight", "1"},
       "ombrel: invalid --min-weight '1': expected a decimal number between 0 and 1, such as "
       "0.05"},
      {{"--min-weight", "0.1"}, "ombrel: --min-weight needs --replicas or --ladder"},
      {{"--swap-every", "10"}, "ombrel: --swap-every needs --replicas or --ladder"},
      {{"--replicas", "4", "--swap-every", "0"},
       "ombrel: invalid --swap-every '0': expected an integer from 1 to 2147483647"},
      {{"--ladder", "0.5,0.25"},
       "ombrel: invalid --ladder '0.5,0.25': the first weight must be 1, the walk sampled"},
      {{"--ladder", "1,0.5", "--replicas", "2"},
       "ombrel: --ladder gives every weight: give it without --replicas and --min-weight"},
      {{"--replicas", "auto", "--edge-weight", "0.5"},
       "ombrel: --edge-weight weights the one walk; with --replicas the weight-1 copy is the "
       "walk sampled: give one of them"},
      {{"--anneal", "--replicas", "4"},
       "ombrel: --anneal is for the plain walk: give it without --replicas"},
      {{"--anneal", "--edge-weight", "0.5"},
       "ombrel: --anneal raises the edge weight to 1: give it without --edge-weight"},
  };
  for (const auto& [options, message] : cases) {
    scratch_dir dir;
    std::vector<std::string> args = options;
    // These positional arguments are the same for every case, so the options alone decide the
    // message.
    args.insert(args.end(), {"5", "10", "2", ""});
    const run_result r = run_ombrel_in(dir, args);
    EXPECT_EQ(r.status, 2) << message;
    // Only the first line is compared; if there is no newline, find gives npos and substr keeps
    // the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), message);
    // The options must be refused before any output file is created.
    EXPECT_TRUE(dir.files().empty()) << message;
  }
}

}  // namespace
