// One writer per file name: while a run holds its names, a second run that
// would write any of them stops before it walks; runs of other names (other
// chains under the same prefix) go on beside it; a dead run blocks nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"

namespace {

using file_map = std::map<std::string, std::string>;

const char* const lock_name = "out/Lock.n30.i2000.lock";

// Starts ombrel with `args` in `dir`, its console thrown away.
pid_t start_ombrel(const scratch_dir& dir, const std::vector<std::string>& args) {
  return start_program_in(dir, OMBREL_BINARY, args, "/dev/null", "/dev/null");
}

// The process that holds byte `byte` of the lock file `name`, 0 when none does.
pid_t lock_holder(const scratch_dir& dir, off_t byte, const char* name = lock_name) {
  const int fd = open((dir.path / name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  flock l{};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = 1;
  const bool held = fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  close(fd);
  return held ? l.l_pid : 0;
}

// Waits until `pid` holds byte `byte` of `name`; false when it ended first.
bool wait_for_lock(const scratch_dir& dir, pid_t pid, off_t byte, const char* name = lock_name) {
  for (;;) {
    if (lock_holder(dir, byte, name) == pid) return true;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Stops `pid`; true once every thread of it has stopped.
bool hold_still(pid_t pid) {
  kill(pid, SIGSTOP);
  int raw = 0;
  return waitpid(pid, &raw, WUNTRACED) == pid && WIFSTOPPED(raw);
}

int wait_exit(pid_t pid) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The files a run of `args` into out/ writes when it runs alone.
file_map alone(const std::vector<std::string>& args) {
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  const run_result r = run_ombrel_in(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return written_files(dir);
}

const off_t plain_byte = off_t{1} << 32U;

struct beside {
  const char* name;
  std::vector<std::string> holder;  // the first run, held still while it holds its names
  off_t holder_byte;                // a byte of the lock file it holds
  std::vector<std::string> second;  // the run started beside it
  // The second run's message: "" when it may run; else what stands
  // between "ombrel: " and " are being written by process <pid>".
  std::string refused_names;
};

TEST(RunLock, ASecondWriterOfTheSameNamesStopsAtOnce) {
  const std::vector<std::string> plain = {"--seed", "5", "30", "2000", "400", "out/"};
  const std::vector<std::string> chain0 = {"--seed", "5", "--chain", "0", "30", "2000", "400", "out/"};
  const std::vector<std::string> chains2 = {"--seed", "5", "--chains", "2", "30", "2000", "400",
                                            "out/"};
  const std::vector<beside> cases = {
      // Other seed, same names.
      {"plain twice", plain, plain_byte, {"--seed", "6", "30", "2000", "40", "out/"}, "these files"},
      {"one chain of two", chains2, 1, {"--seed", "6", "--chain", "1", "30", "2000", "40", "out/"},
       "the files of chain 1"},
      {"overlapping chains", chain0, 0,
       {"--seed", "6", "--chains", "3", "30", "2000", "40", "out/"}, "the files of chain 0"},
      {"resume of a running run", plain, plain_byte,
       {"--resume", "--seed", "5", "30", "2000", "400", "out/"}, "these files"},
      // Other names under the same prefix.
      {"other chain", chain0, 0, {"--seed", "5", "--chain", "1", "30", "2000", "40", "out/"}, ""},
      {"plain beside a chain", chain0, 0, {"--seed", "5", "30", "2000", "40", "out/"}, ""},
      {"other iterations", plain, plain_byte, {"--seed", "5", "30", "1000", "40", "out/"}, ""},
  };
  for (const beside& c : cases) {
    SCOPED_TRACE(c.name);
    file_map want = alone(c.holder);
    if (c.refused_names.empty()) {
      for (const auto& [name, text] : alone(c.second)) want[name] = text;
    }
    scratch_dir dir;
    fs::create_directory(dir.path / "out");
    const pid_t first = start_ombrel(dir, c.holder);
    ASSERT_TRUE(wait_for_lock(dir, first, c.holder_byte)) << "the first run ended too soon";
    // Held still, the first run keeps its names for as long as the test needs.
    ASSERT_TRUE(hold_still(first));
    const file_map before = written_files(dir);
    const run_result second = run_ombrel_in(dir, c.second);
    if (c.refused_names.empty()) {
      EXPECT_EQ(second.status, 0) << second.err;
      EXPECT_EQ(second.err, "");
    } else {
      EXPECT_EQ(second.status, 1);
      EXPECT_EQ(second.err, "ombrel: " + c.refused_names + " are being written by process " +
                                std::to_string(first) + " (it holds the lock " + lock_name +
                                "); wait until it ends, or write under another path\n");
      EXPECT_EQ(written_files(dir), before);
    }
    kill(first, SIGCONT);
    EXPECT_EQ(wait_exit(first), 0);
    // Each run wrote its own files whole, and the last one out removed the lock.
    EXPECT_EQ(written_files(dir), want);
  }
}

// A run of independent samples holds the lock of every run, on its own
// name for its whole length: a second one under the same prefix and n, of
// another seed or resuming it, stops before it writes anything. (Slow: the
// first run walks its whole warm-up once let go.)
TEST(SlowRunLock, ASecondIndependentRunOfTheSameNStopsAtOnce) {
  const char* const independent_lock = "out/Lock.n12.independent.lock";
  const std::vector<std::string> holder = {"--independent", "60", "--seed", "5", "--chains",
                                           "2", "--threads", "2", "12", "out/"};
  struct second_run {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<second_run> cases = {
      {"other seed", {"--independent", "40", "--seed", "6", "--chains", "2", "12", "out/"}},
      {"resume of the running run",
       {"--independent", "60", "--resume", "--seed", "5", "--chains", "2", "12", "out/"}},
  };
  for (const second_run& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    fs::create_directory(dir.path / "out");
    const pid_t first = start_ombrel(dir, holder);
    ASSERT_TRUE(wait_for_lock(dir, first, 0, independent_lock)) << "the first run ended too soon";
    ASSERT_TRUE(hold_still(first));
    const file_map before = written_files(dir);
    const run_result second = run_ombrel_in(dir, c.args);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("ombrel: the files of chain 0 are being written by process " +
                              std::to_string(first) + " (it holds the lock " +
                              independent_lock + ")"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(written_files(dir), before);
    kill(first, SIGCONT);
    EXPECT_EQ(wait_exit(first), 0);
    EXPECT_FALSE(fs::exists(dir.path / independent_lock));
  }
}

// A run killed while it held its names blocks no later run: the kernel
// released its lock; the later run removes the file it left.
TEST(RunLock, ALockLeftByADeadRunIsFree) {
  const std::vector<std::string> args = {"--seed", "5", "30", "2000", "400", "out/"};
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  const pid_t first = start_ombrel(dir, args);
  ASSERT_TRUE(wait_for_lock(dir, first, plain_byte));
  kill(first, SIGKILL);
  wait_exit(first);
  ASSERT_TRUE(fs::exists(dir.path / lock_name));
  const run_result again = run_ombrel_in(dir, args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_FALSE(fs::exists(dir.path / lock_name));
  file_map got = written_files(dir);
  std::erase_if(got, [](const auto& f) { return f.first.find(".writing.") != std::string::npos; });
  EXPECT_EQ(got, alone(args));
}

// A run killed between writing a file and renaming it leaves the file's
// temporary behind. The run that holds the lock on the name removes the
// temporaries of processes that no longer run, and says so; those of a live
// process, of names another run holds, or of files not ombrel's stay.
TEST(RunLock, TemporariesOfDeadRunsAreRemoved) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead);
  const std::string live = std::to_string(getpid());
  struct left {
    std::string name;
    bool removed;
  };
  const std::vector<left> cases = {
      {"out/Vorn.n3.it10.chain0.sample2.rNet.writing." + d, true},
      {"out/Checkpoint.n3.i10.chain0.txt.writing." + d, true},
      {"out/TessivarSummary.n3.i10.chain0.txt.writing." + d, true},
      {"out/Vorn.n3.it10.chain0.sample2.rNet.writing." + live, false},  // still running
      {"out/Vorn.n3.it10.chain1.sample2.rNet.writing." + d, false},     // chain 1's run
      {"out/Vorn.n3.it10.chain0.sample9.rNet.writing." + d, false},     // beyond the run
      {"out/Vorn.n3.it10.sample2.rNet.writing." + d, false},            // the plain run's
      {"out/notes.txt.writing." + d, false},
  };
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  for (const left& c : cases) std::ofstream(dir.path / c.name) << "cut";
  const run_result r = run_ombrel_in(dir, {"--seed", "1", "--chain", "0", "3", "10", "3", "out/"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const left& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(dir.path / c.name), !c.removed);
    const std::string said = "Removed " + c.name + ", left by a run stopped while it wrote it\n";
    EXPECT_EQ(r.out.find(said) != std::string::npos, c.removed) << r.out;
  }
}

}  // namespace
