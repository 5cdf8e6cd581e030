// The random-DAG starts on many nodes take from seconds to minutes, most of
// it inside single validity tests: a signal or --max-seconds must still end
// the run within about a second, with nothing written but what a resume
// needs, and a run whose chains cannot fit in memory is refused at once.
// Each case runs the real program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"

namespace {

using steady = std::chrono::steady_clock;

struct start_limit_case {
  const char* name;
  std::vector<std::string> args;  // run in the scratch folder, files under out/
  int signal = 0;                 // sent this long after the start, else none
  int after_ms = 0;
  const char* shell_limit = "";   // a ulimit the program runs under
  int status = 0;
  double max_seconds = 0;         // from the signal (or the start) to the exit
  const char* message = "";       // in standard error
  std::set<std::string> files;    // what out/ holds after, the records aside
};

class StartLimits : public testing::TestWithParam<start_limit_case> {};

TEST_P(StartLimits, EndWithinASecondWithNothingToLose) {
  const start_limit_case& c = GetParam();
  if (sanitized && *c.shell_limit != '\0') GTEST_SKIP() << "the sanitizers cannot run under ulimit -v";
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  std::vector<std::string> argv = {"-c", std::string(*c.shell_limit != '\0' ? c.shell_limit : ":") +
                                             " && exec \"$0\" \"$@\"",
                                   OMBREL_BINARY};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const steady::time_point began = steady::now();
  const pid_t pid = start_program_in(dir, "/bin/sh", argv, (dir.path / ".stdout").string(),
                                     (dir.path / ".stderr").string());
  steady::time_point from = began;
  if (c.signal != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
    from = steady::now();
    kill(pid, c.signal);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  const double seconds = std::chrono::duration<double>(steady::now() - from).count();
  const std::string err = read_file(dir.path / ".stderr");
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), c.status) << err;
  EXPECT_LE(seconds, c.max_seconds) << err;
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  std::set<std::string> left;
  for (const std::string& name : dir.files()) {
    if (name.starts_with("out/") && !name.ends_with(".json")) left.insert(name.substr(4));
  }
  EXPECT_EQ(left, c.files) << err;
}

// Seed 1 on 1000 nodes: the largest chain graph of its DAG passes through
// graphs with a cycle through an arrow, whose validity tests take seconds
// each; 40000 nodes take minutes to draw and close.
const std::vector<std::string> independent_1000 = {"--independent", "4",  "--chains", "2",
                                                   "--threads",     "1",  "--seed",   "1",
                                                   "1000",          "out/"};
const std::vector<std::string> plain_1000 = {"--start", "random-dag", "--seed", "1",
                                             "1000",    "1000",       "1",      "out/"};
const std::vector<std::string> replicas_1000 = {"--start", "random-dag", "--replicas", "2",
                                                "--seed",  "1",          "1000",       "1000",
                                                "1",       "out/"};
const std::vector<std::string> independent_40000 = {"--independent", "2", "--chains", "2",
                                                    "--threads",     "1", "--seed",   "1",
                                                    "40000",         "out/"};

INSTANTIATE_TEST_SUITE_P(
    SlowStarts, StartLimits,
    testing::Values(
        start_limit_case{"independent_max_seconds_1", [] {
                           std::vector<std::string> a = {"--max-seconds", "1"};
                           a.insert(a.end(), independent_1000.begin(), independent_1000.end());
                           return a;
                         }(),
                         0, 0, "", 3, 2.0,
                         "the random-DAG starts were not finished (time limit); nothing walked, "
                         "nothing written",
                         {}},
        start_limit_case{"independent_sigterm_in_a_validity_test", independent_1000, SIGTERM,
                         1500, "", 143, 1.0,
                         "the random-DAG starts were not finished (stopped by SIGTERM)", {}},
        start_limit_case{"independent_sigint_on_40000_nodes", independent_40000, SIGINT, 3000, "",
                         130, 1.0, "the random-DAG starts were not finished (stopped by SIGINT)",
                         {}},
        // A plain chain keeps its record and no checkpoint: --resume
        // (named on the console) begins it afresh from the same start.
        start_limit_case{"plain_sigterm", plain_1000, SIGTERM, 1500, "", 143, 1.0,
                         "ombrel: stopped while drawing its random-DAG start; nothing walked, "
                         "nothing written for it\nombrel: stopped by SIGTERM; to resume",
                         {}},
        start_limit_case{"replicas_sigint", replicas_1000, SIGINT, 1500, "", 130, 1.0,
                         "ombrel: stopped while drawing its random-DAG start", {}},
        // 2.5 GB for one graph of 100000 nodes, under a limit of 4 GB.
        start_limit_case{"independent_100000_nodes_under_ulimit_v",
                         {"--independent", "1", "--seed", "1", "100000", "out/"}, 0, 0,
                         "ulimit -v 4000000", 1, 1.0, "ombrel: not enough memory for 100000 nodes",
                         {}},
        start_limit_case{"plain_100000_nodes_under_ulimit_v",
                         {"--start", "random-dag", "--seed", "1", "100000", "10", "1", "out/"}, 0,
                         0, "ulimit -v 4000000", 1, 1.0,
                         "ombrel: not enough memory for 100000 nodes", {}},
        // Threads whose stacks (1 GB each) cannot fit: refused before any
        // start is drawn, where the copies' threads aborted the run.
        start_limit_case{"independent_replicas_threads_under_ulimit_s_and_v",
                         {"--independent", "20", "--replicas", "2", "--chains", "2", "--threads",
                          "8", "--seed", "3", "6", "out/"},
                         0, 0, "ulimit -s 1000000 && ulimit -v 800000", 1, 1.0,
                         "ombrel: not enough memory for 6 nodes in each of 2 chains at once, 2 "
                         "copies each",
                         {}}),
    [](const testing::TestParamInfo<start_limit_case>& info) {
      return std::string(info.param.name);
    });

}  // namespace
