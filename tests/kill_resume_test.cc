// Stopping a run by a signal and resuming it from its checkpoints: the
// files of a stopped and resumed run are those of a run never stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/checkpoint_lines.h"
#include "formats/json_value.h"
#include "run_binary.h"
#include "resume_files.h"

namespace {

using namespace resume_files;

// The files a chain appends to as it goes: its trace and its digraph6 samples.
bool is_trace(const std::string& name) {
  return name.find("Trace.") != std::string::npos || name.ends_with(".d6");
}
// A killed run leaves its lock file (its lock is gone with it).
bool is_lock(const std::string& name) { return name.find("Lock.") != std::string::npos; }

// The last line of `text` without its line end.
std::string last_line(const std::string& text) {
  const std::string body = text.substr(0, text.find_last_not_of('\n') + 1);
  return body.substr(body.rfind('\n') + 1);
}

struct kill_case {
  const char* name;
  int sig;
  std::vector<std::string> args;  // without the path
  // When the signal comes, from the start of the run.
  int earliest_ms = 10;
  int latest_ms = 300;
  // A kill this late must find this checkpoint to resume from ("": none needed).
  std::string checkpoint{};
  int rounds = 4;  // runs stopped and resumed
};

// A failing case is named, not dumped as bytes.
void PrintTo(const kill_case& c, std::ostream* os) { *os << c.name; }

class KillAndResume : public ::testing::TestWithParam<kill_case> {};

TEST_P(KillAndResume, ResumedRunWritesTheUninterruptedFiles) {
  const kill_case& c = GetParam();
  std::map<std::int64_t, std::int64_t> want_trips;
  const file_map want = uninterrupted(c.args, &want_trips);
  ASSERT_FALSE(want.empty());
  // Fixed seed: the same kill moments on every run of the test.
  std::mt19937 moments(20240611U + static_cast<unsigned>(c.sig));
  std::uniform_int_distribution<int> delay_ms(c.earliest_ms, c.latest_ms);
  int stopped = 0;
  int finished = 0;
  int left_temporaries = 0;
  for (int round = 0; round < c.rounds; ++round) {
    SCOPED_TRACE(round);
    scratch_dir dir;
    fs::create_directory(dir.path / "out");
    std::string resume_command;
    const child_end end = run_and_signal(dir, with_path(c.args), c.sig,
                                         std::chrono::milliseconds(delay_ms(moments)));
    const bool ran_to_end = end.exit_status == 0;
    finished += ran_to_end ? 1 : 0;
    if (!ran_to_end) {
      ++stopped;
      if (c.sig == SIGKILL) {
        EXPECT_EQ(end.signal, SIGKILL);
        if (!c.checkpoint.empty()) {
          EXPECT_TRUE(fs::exists(dir.path / c.checkpoint));
        }
      } else {
        EXPECT_EQ(end.exit_status, 128 + c.sig) << end.err;
        EXPECT_EQ(count_temporaries(dir), 0);
        // The command given names the binary, then --resume, then the
        // arguments as they were.
        std::string tail = " --resume";
        for (const std::string& a : with_path(c.args)) {
          tail += ' ';
          tail += a;
        }
        resume_command = last_line(end.err);
        EXPECT_EQ(resume_command, OMBREL_BINARY + tail) << end.err;
      }
    }
    left_temporaries += count_temporaries(dir);
    // What was written under a final name is what the whole run writes; a
    // trace, written in place, is a part of it.
    for (const auto& [name, text] : final_files(dir)) {
      if (is_checkpoint(name) || is_lock(name)) continue;
      ASSERT_EQ(want.count(name), 1U) << name;
      if (is_trace(name)) {
        EXPECT_EQ(want.at(name).compare(0, text.size(), text), 0) << name;
      } else {
        EXPECT_EQ(text, want.at(name)) << name;
      }
    }
    if (resume_command.empty()) {
      std::vector<std::string> args = {"--resume"};
      for (const std::string& a : with_path(c.args)) args.push_back(a);
      // A run whose every chain finished before the signal (its summary
      // written, no checkpoint left) has nothing to resume.
      bool all_complete = true;
      const file_map now = final_files(dir);
      for (const auto& [name, text] : now) all_complete &= !is_checkpoint(name);
      for (const auto& [name, text] : want) {
        if (name.find("TessivarSummary") != std::string::npos) all_complete &= now.count(name) == 1;
      }
      const run_result resumed = run_ombrel_in(dir, args);
      EXPECT_EQ(resumed.status, all_complete ? 2 : 0) << resumed.err;
    } else {
      // The printed command itself, through the shell.
      std::string shell = "cd ";
      shell += shell_quote(dir.path.string());
      shell += " && ";
      shell += resume_command;
      shell += " >/dev/null 2>&1";
      const int raw = std::system(shell.c_str());
      EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << shell;
    }
    EXPECT_EQ(final_files(dir), want);
    // A chain walked to its end by the resumed run counts the round trips
    // of its walkers since the very start, its checkpoint's included.
    for (const auto& [chain, trips] : recorded_round_trips(dir)) {
      ASSERT_EQ(want_trips.count(chain), 1U) << chain;
      EXPECT_EQ(trips, want_trips.at(chain)) << "chain " << chain;
    }
    // The resumed run removes what a killed one left.
    EXPECT_EQ(count_temporaries(dir), 0);
  }
  std::printf("[ %s: %d stopped, %d finished before the signal, %d temporaries left ]\n",
              c.name, stopped, finished, left_temporaries);
}

const std::vector<std::string> two_chains = {"--seed", "5", "--chains", "2", "30", "2000", "400"};
const std::vector<std::string> two_traced = {"--seed", "5", "--chains", "2", "--trace",
                                             "30", "2000", "400"};
// Samples longer than a block of the walk: stops fall within a sample.
const std::vector<std::string> long_samples = {"--seed", "5", "--chains", "2", "--trace",
                                               "30", "20000", "40"};
const std::vector<std::string> plain_run = {"--seed", "5", "30", "2000", "400"};
// A resumed chain counts the edges of its checkpoint's graph afresh.
const std::vector<std::string> bounded = {"--seed", "5", "--chains", "2", "--max-edges", "60",
                                          "--max-parents", "3", "30", "2000", "400"};
// On 500 nodes a checkpoint holds a graph of 250000 entries.
const std::vector<std::string> large = {"--seed", "5", "--chains", "2", "500", "2000", "40"};
const std::vector<std::string> large_long_samples = {"--seed", "5", "--trace", "500", "20000",
                                                     "10"};
// Bounds and a weight: the resumed walk counts the edges of its checkpoint's
// graph, arrows either way, and goes on with the same draws.
const std::vector<std::string> bounded_weighted = {"--seed",  "5",           "--chains", "2",
                                          "--trace", "--max-edges", "40",       "--edge-weight",
                                          "0.8",     "30",          "2000",     "400"};
// Long enough for a checkpoint at the end of a sample (one a second) before
// the kill.
const std::vector<std::string> second_long = {"--seed", "5", "--trace", "30", "2000", "3000"};
// (Its trace, without sample files, shows the resumed walk: 200 samples of
// 500 nodes would take longer to compare than to walk.)
const std::vector<std::string> large_second_long = {"--seed", "5", "--trace", "--no-samples",
                                                    "500", "2000", "200"};

// Every sample a line of one digraph6 file per chain, cut back to the
// checkpoint's count when resumed.
const std::vector<std::string> digraph6_chains = {"--seed", "5", "--chains", "2", "--samples",
                                                  "digraph6", "--trace", "30", "2000", "400"};
const std::vector<std::string> digraph6_second_long = {"--seed", "5", "--samples", "digraph6",
                                                       "30", "2000", "3000"};

// The weight follows the iteration: a resumed annealed walk goes on with it.
const std::vector<std::string> annealed = {"--seed", "5", "--anneal", "--trace",
                                           "30", "2000", "400"};
// Copies of each chain at a ladder of weights: a resumed chain goes on with
// every copy's stream and graph, the exchange stream, the round and its
// pairs, and the exchange counts of the exchange file. Rounds every 300
// iterations fall within samples and across their ends.
const std::vector<std::string> replica_chains = {
    "--seed", "5", "--ladder", "1,0.8,0.6,0.45", "--swap-every", "300", "--chains", "2",
    "--trace", "16", "2000", "1200"};
// Samples of several blocks; the geometric ladder's weights are not short
// decimals.
const std::vector<std::string> replica_long_samples = {
    "--seed", "5", "--replicas", "3", "--min-weight", "0.5", "--trace", "14", "20000", "300"};
const std::vector<std::string> replica_second_long = {
    "--seed", "5", "--ladder", "1,0.7,0.5", "--swap-every", "700", "--trace",
    "14", "2000", "4000"};

// Random-DAG starts: a chain begins from its start checkpoint, so a run
// stopped before or after its chains moved resumes from the same graphs.
const std::vector<std::string> dag_chains = {"--seed", "5", "--start", "random-dag",
                                             "--chains", "2", "--trace", "30", "2000", "400"};
const std::vector<std::string> dag_replicas = {
    "--seed", "5", "--start", "random-dag:0.4", "--ladder", "1,0.8,0.6", "--swap-every", "300",
    "--chains", "2", "--trace", "16", "2000", "1200"};

INSTANTIATE_TEST_SUITE_P(
    Signals, KillAndResume,
    ::testing::Values(kill_case{"sigint", SIGINT, two_chains},
                      kill_case{"sigint_bounded", SIGINT, bounded},
                      kill_case{"sigkill_after_checkpoint", SIGKILL, second_long, 1050, 1250,
                                "out/Checkpoint.n30.i2000.txt"},
                      kill_case{"sigint_replicas", SIGINT, replica_chains}),
    [](const ::testing::TestParamInfo<kill_case>& info) { return std::string(info.param.name); });
// Minutes under the sanitizers: "Slow" gives them the label slow.
INSTANTIATE_TEST_SUITE_P(
    SlowSignals, KillAndResume,
    ::testing::Values(
                      kill_case{"sigint_trace", SIGINT, two_traced},
                      kill_case{"sigint_long_samples", SIGINT, long_samples},
                      kill_case{"sigint_plain", SIGINT, plain_run},
                      kill_case{"sigint_bounded_weighted", SIGINT, bounded_weighted},
                      kill_case{"sigterm", SIGTERM, two_chains},
                      kill_case{"sigterm_trace", SIGTERM, two_traced},
                      kill_case{"sigint_500_nodes", SIGINT, large},
                      kill_case{"sigterm_500_nodes_long_samples", SIGTERM, large_long_samples},
                      kill_case{"sigkill_500_nodes", SIGKILL, large},
                      kill_case{"sigkill", SIGKILL, two_chains},
                      kill_case{"sigkill_trace", SIGKILL, two_traced},
                      kill_case{"sigint_digraph6", SIGINT, digraph6_chains},
                      kill_case{"sigkill_digraph6_after_checkpoint", SIGKILL, digraph6_second_long,
                                1050, 1250, "out/Checkpoint.n30.i2000.txt"},
                      kill_case{"sigkill_500_nodes_after_checkpoint", SIGKILL, large_second_long,
                                1050, 1250, "out/Checkpoint.n500.i2000.txt", 2},
                      kill_case{"sigint_anneal", SIGINT, annealed},
                      kill_case{"sigint_random_dag", SIGINT, dag_chains},
                      kill_case{"sigkill_random_dag", SIGKILL, dag_chains, 0, 300},
                      kill_case{"sigint_random_dag_replicas", SIGINT, dag_replicas},
                      kill_case{"sigkill_random_dag_replicas", SIGKILL, dag_replicas, 0, 300},
                      kill_case{"sigint_replicas_long_samples", SIGINT, replica_long_samples},
                      kill_case{"sigterm_replicas", SIGTERM, replica_chains},
                      kill_case{"sigkill_replicas", SIGKILL, replica_chains},
                      kill_case{"sigkill_replicas_after_checkpoint", SIGKILL, replica_second_long,
                                1050, 1250, "out/Checkpoint.n14.i2000.txt", 2}),
    [](const ::testing::TestParamInfo<kill_case>& info) { return std::string(info.param.name); });

// The copies run on threads between exchanges, each copy whole on one: a
// chain stopped on some threads and resumed on others writes the files of
// a run never stopped on either.
TEST(ReplicaCheckpoint, ResumedOnOtherThreadsWritesTheSameFiles) {
  const auto with_threads = [](const char* threads) {
    std::vector<std::string> args = replica_chains;
    args.insert(args.begin(), {"--threads", threads});
    return args;
  };
  const file_map want = uninterrupted(with_threads("1"));
  ASSERT_FALSE(want.empty());
  for (const auto& [stopped_on, resumed_on] :
       std::vector<std::pair<const char*, const char*>>{{"4", "1"}, {"1", "4"}}) {
    SCOPED_TRACE(stopped_on);
    scratch_dir dir;
    fs::create_directory(dir.path / "out");
    const child_end end = run_and_signal(dir, with_path(with_threads(stopped_on)), SIGINT,
                                         std::chrono::milliseconds(150));
    EXPECT_EQ(end.exit_status, 130) << end.err;
    EXPECT_TRUE(fs::exists(dir.path / "out/Checkpoint.n16.i2000.chain0.txt")) << end.err;
    std::vector<std::string> args = with_path(with_threads(resumed_on));
    args.insert(args.begin(), "--resume");
    const run_result r = run_ombrel_in(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(final_files(dir), want);
  }
}

}  // namespace
