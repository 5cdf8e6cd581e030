// The job array's script run as Slurm runs it, without Slurm: a task stopped
// by SIGTERM and run again, as a requeue runs it, resumes from its checkpoint
// and ends with the files of a task never stopped; ombrel's options follow
// "--".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"

namespace {

const std::string script = std::string(OMBREL_SOURCE_DIR) + "/slurm/ombrel-array.sbatch";

// The files under `dir`'s out/, the summaries' run time cut off.
std::map<std::string, std::string> outputs(const scratch_dir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& [name, text] : written_files(dir)) {
    if (name.starts_with("out/")) files[name] = text;
  }
  return files;
}

struct task_case {
  const char* name;
  std::vector<std::string> options;  // after "--"
  std::vector<std::string> direct;   // the same chain run by ombrel itself
  // Enough samples that the task walks well past its first checkpoint (a
  // second in) before it ends.
  const char* samples = "2000";
};

void PrintTo(const task_case& c, std::ostream* os) { *os << c.name; }

class ArrayTask : public ::testing::TestWithParam<task_case> {};

TEST_P(ArrayTask, StoppedAndRunAgainWritesTheFilesOfATaskNeverStopped) {
  const task_case& c = GetParam();
  setenv("OMBREL", OMBREL_BINARY, 1);
  setenv("SLURM_ARRAY_TASK_ID", "2", 1);
  std::vector<std::string> args = {script, "7", "7", "20000", c.samples, "out/"};
  if (!c.options.empty()) {
    args.emplace_back("--");
    args.insert(args.end(), c.options.begin(), c.options.end());
  }
  scratch_dir whole;
  fs::create_directory(whole.path / "out");
  std::vector<std::string> direct = c.direct;
  direct.insert(direct.end(), {"--seed", "7", "--chain", "2", "7", "20000", c.samples, "out/"});
  ASSERT_EQ(run_ombrel_in(whole, direct).status, 0);

  scratch_dir dir;
  const std::string err = (dir.path / ".stderr").string();
  const pid_t pid = start_program_in(dir, "/bin/bash", args, "/dev/null", err);
  // Stopped once its checkpoint stands, as the time limit's SIGTERM would.
  const fs::path checkpoint = dir.path / "out/Checkpoint.n7.i20000.chain2.txt";
  for (int wait = 0; wait < 3000 && !fs::exists(checkpoint); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(checkpoint)) << "the task ended before its first checkpoint";
  kill(pid, SIGTERM);
  int raw = 0;
  waitpid(pid, &raw, 0);
  const std::string stopped = read_file(err);
  fs::remove(err);
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 143) << stopped;
  EXPECT_NE(stopped.find("ombrel: stopped chain 2 at sample "), std::string::npos) << stopped;
  // Run again from the start, a task would write its first sample anew.
  const fs::path first = dir.path / "out/Vorn.n7.it20000.chain2.sample1.rNet";
  struct stat before {};
  const bool samples = stat(first.c_str(), &before) == 0;
  const run_result again = run_program_in(dir, "/bin/bash", args);
  struct stat after {};
  if (samples) {
    ASSERT_EQ(stat(first.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the task started over";
  }
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("--resume --seed 7 --chain 2"), std::string::npos) << again.out;
  EXPECT_EQ(outputs(dir), outputs(whole));
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, ArrayTask,
    ::testing::Values(
                      task_case{"replicas",
                                {"--trace", "--ladder", "1,0.7", "--swap-every", "500"},
                                {"--trace", "--ladder", "1,0.7", "--swap-every", "500"}, "1000"}),
    [](const ::testing::TestParamInfo<task_case>& info) { return std::string(info.param.name); });
// Minutes under the sanitizers: "Slow" gives them the label slow.
INSTANTIATE_TEST_SUITE_P(
    SlowTasks, ArrayTask,
    ::testing::Values(task_case{"plain", {}, {}},
                      task_case{"traced", {"--trace", "--no-samples"}, {"--trace", "--no-samples"}}),
    [](const ::testing::TestParamInfo<task_case>& info) { return std::string(info.param.name); });

// What the script is the one to give is refused, as are arguments beyond
// its five before "--".
TEST(ArrayScript, RefusesWhatItGivesItself) {
  setenv("OMBREL", OMBREL_BINARY, 1);
  setenv("SLURM_ARRAY_TASK_ID", "2", 1);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"7", "7", "100", "3", "out/", "--", "--seed", "3"},
       "ombrel-array: --seed is the script's to give (SEED, the array task, --resume); leave it "
       "out\n"},
      {{"7", "7", "100", "3", "out/", "--", "--chain", "1"},
       "ombrel-array: --chain is the script's to give (SEED, the array task, --resume); leave it "
       "out\n"},
      {{"7", "7", "100", "3", "out/", "--trace"},
       "ombrel-array: at most 5 arguments (seed n_vars n_its n_samples path) before --, got 6\n"},
  };
  for (const auto& [args, message] : cases) {
    scratch_dir dir;
    std::vector<std::string> all = {script};
    all.insert(all.end(), args.begin(), args.end());
    const run_result r = run_program_in(dir, "/bin/bash", all);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.err, message);
    EXPECT_TRUE(dir.files().empty());
  }
}

}  // namespace
