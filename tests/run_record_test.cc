// The record a run leaves beside its files and its closing console line:
// what the run was asked and resolved, how each chain went, and the line
// that says so at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"

namespace {

// The value of "key": ... on its line of the record (the first such line).
std::string field(const std::string& record, const std::string& key) {
  const std::string lead = "\"" + key + "\": ";
  const std::size_t at = record.find(lead);
  if (at == std::string::npos) return "(missing)";
  const std::size_t begin = at + lead.size();
  std::string value = record.substr(begin, record.find('\n', begin) - begin);
  if (value.ends_with(',')) value.pop_back();
  return value;
}

TEST(RunRecord, SaysWhatTheRunWasAskedAndHowEachChainWent) {
  struct recorded {
    const char* name;
    std::vector<std::string> args;
    std::string record;  // its name
    std::vector<std::pair<std::string, std::string>> fields;
    int chains;
  };
  const std::vector<recorded> cases = {
      {"plain", {"--seed", "3", "6", "200", "5", "out/"}, "out/Run.n6.i200.json",
       {{"n_vars", "6"}, {"seed", "3"}, {"seed_drawn", "false"}, {"samples", "\"rnet\""},
        {"replicas", "null"}, {"max_edges", "null"}, {"exit_status", "0"}},
       1},
      {"replicas and bounds", {"--seed", "3", "--chains", "2", "--replicas", "10", "--max-edges",
                               "9", "--samples", "digraph6", "8", "300", "4", "out/"},
       "out/Run.n8.i300.json",
       {{"chains", "[0, 1]"}, {"copies", "10"}, {"max_edges", "9"},
        {"ladder_by", "\"--replicas, lowest weight by the rule for n_vars\""},
        {"samples", "\"digraph6\""}, {"swap_every", "1000"}, {"exit_status", "0"}},
       2},
      {"a task of a job array", {"--seed", "3", "--chain", "4", "5", "100", "3", "out/"},
       "out/Run.n5.i100.chain4.json", {{"chains", "[4]"}, {"chains_named", "true"}}, 1},
  };
  for (const recorded& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    fs::create_directory(dir.path / "out");
    const run_result r = run_program_in(dir, OMBREL_BINARY, c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string record = read_file(dir.path / c.record);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(field(record, "program"), "\"ombrel\"");
    for (const auto& [key, value] : c.fields) EXPECT_EQ(field(record, key), value) << key;
    // Every chain complete, with the acceptance of its summary.
    int complete = 0;
    for (std::size_t at = 0; (at = record.find("\"state\": \"complete\"", at)) != std::string::npos;
         ++at) {
      ++complete;
    }
    EXPECT_EQ(complete, c.chains);
    EXPECT_NE(field(record, "finished"), "null");
    EXPECT_TRUE(std::regex_search(record, std::regex("\"acceptance\": 0\\.[0-9]+")));
  }
}

// The closing line: samples, chains, time, acceptance and the folder; none
// for a run stopped by a signal, whose record says where it stopped.
TEST(RunRecord, TheClosingLineAndAStoppedRun) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> lines = {
      {{"--seed", "3", "6", "200", "5", "out/"},
       "Done: 5 samples in [0-9]+\\.[0-9] s, acceptance 0\\.[0-9]{3}; files in out/"},
      {{"--seed", "3", "--chains", "3", "6", "200", "5", "out/x"},
       "Done: 5 samples of 3 chains in [0-9]+\\.[0-9] s, acceptance 0\\.[0-9]{3}; files in out/"},
      {{"--seed", "3", "6", "200", "5", "here"},
       "Done: 5 samples in [0-9]+\\.[0-9] s, acceptance 0\\.[0-9]{3}; files in \\./"},
  };
  for (const auto& [args, pattern] : lines) {
    SCOPED_TRACE(pattern);
    scratch_dir dir;
    fs::create_directory(dir.path / "out");
    const run_result r = run_program_in(dir, OMBREL_BINARY, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_TRUE(std::regex_match(last, std::regex(pattern + "\n"))) << last;
  }
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  const pid_t pid = start_program_in(dir, OMBREL_BINARY,
                                     {"--seed", "3", "30", "20000", "100000", "out/"},
                                     dir.path / "o.txt", dir.path / "e.txt");
  for (int wait = 0; wait < 2000 && !fs::exists(dir.path / "out/Run.n30.i20000.json"); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGTERM);
  int raw = 0;
  waitpid(pid, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 143);
  EXPECT_EQ(read_file(dir.path / "o.txt").find("Done: "), std::string::npos);
  const std::string record = read_file(dir.path / "out/Run.n30.i20000.json");
  EXPECT_EQ(field(record, "exit_status"), "143");
  EXPECT_EQ(field(record, "state"), "\"stopped by a signal\"");
}

// With replicas the closing lines go on with the round trips: the chains'
// counts in the record, summed, with the fewest of one chain, and their
// rate per copy and second of the chains' time.
TEST(RunRecord, RoundTripsOnTheConsoleAreThoseOfTheRecord) {
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  const run_result r = run_program_in(
      dir, OMBREL_BINARY, {"--seed", "3", "--chains", "3", "--ladder", "1,0.7,0.5",
                           "--swap-every", "10", "6", "200", "20", "out/"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string record = read_file(dir.path / "out/Run.n6.i200.json");
  const std::regex count("\"round_trips\": ([0-9]+),\n *\"round_trips_per_copy_per_second\": "
                         "([0-9.e+-]+)\n");
  std::vector<long> trips;
  double rate_sum = 0;
  for (auto it = std::sregex_iterator(record.begin(), record.end(), count);
       it != std::sregex_iterator(); ++it) {
    trips.push_back(std::stol((*it)[1]));
    rate_sum += std::stod((*it)[2]);
  }
  ASSERT_EQ(trips.size(), 3U) << record;
  long total = 0;
  for (const long t : trips) total += t;
  // 400 rounds on a ladder of 3: the walkers make many trips.
  EXPECT_GT(*std::min_element(trips.begin(), trips.end()), 0);
  EXPECT_GT(rate_sum, 0);
  const auto fewest = std::min_element(trips.begin(), trips.end());
  const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  EXPECT_TRUE(std::regex_match(
      last, std::regex("Round trips: " + std::to_string(total) +
                       " in all, [0-9.e+-]+ per copy per second; fewest in a chain: " +
                       std::to_string(*fewest) + " \\(chain " +
                       std::to_string(fewest - trips.begin()) + "\\)\n")))
      << last;
  // The line before is the Done line; a plain run has no round trips.
  EXPECT_NE(r.out.find("\nDone: 20 samples of 3 chains in "), std::string::npos) << r.out;
  scratch_dir plain;
  fs::create_directory(plain.path / "out");
  const run_result p = run_program_in(plain, OMBREL_BINARY, {"--seed", "3", "6", "200", "5", "out/"});
  EXPECT_EQ(p.out.find("Round trips"), std::string::npos) << p.out;
  EXPECT_EQ(read_file(plain.path / "out/Run.n6.i200.json").find("round_trips"), std::string::npos);
}

// A ladder of more weights than a line can show is named in short, its
// weights left to the record.
TEST(RunRecord, ALongLadderIsNamedInShort) {
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  const run_result r = run_program_in(
      dir, OMBREL_BINARY, {"--seed", "3", "--replicas", "12", "--min-weight", "0.5", "6", "50",
                           "2", "out/"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nLadder: 12 weights from 1 down to 0.5, evenly spaced in log(weight); "
                       "every weight in out/Run.n6.i50.json\n"),
            std::string::npos)
      << r.out;
  const std::string ladder = field(read_file(dir.path / "out/Run.n6.i50.json"), "ladder");
  EXPECT_EQ(std::count(ladder.begin(), ladder.end(), ','), 11) << ladder;
}

}  // namespace
