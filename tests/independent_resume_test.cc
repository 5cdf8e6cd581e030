// ombrel --independent --resume: a run stopped anywhere (by a limit, by
// SIGINT or SIGTERM, or killed) and resumed writes the files of a run never
// stopped; a checkpoint that does not fit is refused before anything moves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "run_binary.h"

namespace {

// Every file of the run but its console and what the record says of the
// invocation itself (its time, its command line, its threads, whether it
// resumed and whether its seed was drawn), which no two runs share.
std::map<std::string, std::string> run_files(const scratch_dir& dir) {
  std::map<std::string, std::string> files = written_files(dir);
  files.erase(".stdout");
  files.erase(".stderr");
  const std::regex invocation("\"(seconds|command|threads|resume|seed_drawn)\": [^\n]*");
  for (auto& [name, text] : files) {
    if (name.ends_with(".json")) text = std::regex_replace(text, invocation, "");
  }
  return files;
}

void write_file(const fs::path& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// The samples written so far: sample files, or lines of digraph6 files.
int sample_files(const scratch_dir& dir) {
  int count = 0;
  for (const std::string& name : dir.files()) {
    count += name.ends_with(".rNet") ? 1 : 0;
    if (name.ends_with(".d6")) {
      const std::string text = read_file(dir.path / name);
      count += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
  }
  return count;
}

// Starts `args` in `dir`, sends `signal` once `samples` sample files are
// there (with -1, half a second after a checkpoint named `checkpoint` is,
// so that the walk has gone on from it), and returns the exit status (128 +
// the signal for a kill).
int stop_after(const scratch_dir& dir, const std::vector<std::string>& args, int samples,
               int signal, const std::string& checkpoint = "Independent.n12.checkpoint") {
  const pid_t pid = start_program_in(dir, OMBREL_BINARY, args, (dir.path / ".stdout").string(),
                                     (dir.path / ".stderr").string());
  std::optional<std::chrono::steady_clock::time_point> written;
  bool reached = false;
  // The bound only keeps a run that never gets there from hanging the
  // test; on a loaded machine the warm-up alone can take 20 s, and a stop
  // sent then would land in another phase than the case is about.
  const int status = signal_when(
      pid,
      [&] {
        if (samples >= 0) return reached = sample_files(dir) >= samples;
        if (!written && fs::exists(dir.path / checkpoint)) written = std::chrono::steady_clock::now();
        return reached = written && std::chrono::steady_clock::now() - *written >=
                                        std::chrono::milliseconds(500);
      },
      signal);
  EXPECT_TRUE(reached) << "the run did not get where it was to be stopped before the wait ended";
  return status;
}

// The number a run's record gives `field`.
long record_figure(const fs::path& record, const std::string& field) {
  const std::string text = read_file(record);
  const std::size_t at = text.find("\"" + field + "\": ");
  return at == std::string::npos ? -1 : std::stol(text.substr(at + field.size() + 4));
}

// Line `line` (from 1) of `text`.
std::string line_of(const std::string& text, int line) {
  std::size_t at = 0;
  for (int l = 1; l < line && at != std::string::npos; ++l) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
}

struct stop_case {
  const char* name;
  std::vector<std::string> walk;   // options of the walk, in every run
  std::vector<std::string> limit;  // options of the first run alone
  int signal = 0;                  // else stopped by a signal after `after` samples
  int after = 0;                   // -1: once the first checkpoint is written
  int status = 0;  // of the first run
  std::string samples = "3000";
  std::string nodes = "12";
  // With 0 or more, the first run stops at --max-iterations this far past
  // the end of the warm-up of the run never stopped.
  long past_warm_up = -1;
  bool warming = false;  // the first run's checkpoint is of the warm-up
};

class IndependentResume : public testing::TestWithParam<stop_case> {};

TEST_P(IndependentResume, GivesTheFilesOfARunNeverStopped) {
  const stop_case& c = GetParam();
  std::vector<std::string> args = c.walk;
  args.insert(args.end(), {"--independent", c.samples, "--chains", "3", "--seed", "4", c.nodes, ""});
  scratch_dir whole;
  const run_result r = run_ombrel_in(whole, args);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto expected = run_files(whole);
  const std::string checkpoint = "Independent.n" + c.nodes + ".checkpoint";

  scratch_dir dir;
  std::vector<std::string> first = c.limit;
  if (c.past_warm_up >= 0) {
    const long warm = record_figure(whole.path / ("Independent.n" + c.nodes + ".json"),
                                    "warm_up_iterations");
    ASSERT_GT(warm, 0);
    first = {"--max-iterations", std::to_string(warm + c.past_warm_up)};
  }
  first.insert(first.end(), args.begin(), args.end());
  if (c.signal == 0) {
    EXPECT_EQ(run_ombrel_in(dir, first).status, c.status);
  } else {
    EXPECT_EQ(stop_after(dir, first, c.after, c.signal, checkpoint), c.status)
        << read_file(dir.path / ".stderr");
  }
  ASSERT_TRUE(fs::exists(dir.path / checkpoint));
  // The phase: 0 while warming up.
  EXPECT_EQ(line_of(read_file(dir.path / checkpoint), 7) == "0", c.warming);
  // Resumed without the seed (the checkpoint holds it) and on other threads.
  std::vector<std::string> again = c.walk;
  again.insert(again.end(), {"--resume", "--independent", c.samples, "--chains", "3",
                             "--threads", "2", c.nodes, ""});
  const run_result resumed = run_ombrel_in(dir, again);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("Resuming from "), std::string::npos) << resumed.out;
  EXPECT_NE(resumed.out.find("Seed: 4\n"), std::string::npos) << resumed.out;
  EXPECT_EQ(run_files(dir), expected);
  // Once complete there is nothing left to resume.
  const run_result done = run_ombrel_in(dir, again);
  EXPECT_EQ(done.status, 2);
  EXPECT_NE(done.err.find("nothing to resume"), std::string::npos) << done.err;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, IndependentResume,
    testing::Values(
        stop_case{"iteration_limit_in_the_warm_up", {}, {"--max-iterations", "300000"}, 0, 0, 3,
                  "3000", "12", -1, true},
        // The chains that reach the end of the round that settles first walk
        // on into the next, to the limit, and must go back to that end.
        stop_case{"iteration_limit_just_past_the_warm_up", {}, {}, 0, 0, 3, "3000", "12", 1},
        stop_case{"sigint_while_sampling", {}, {}, SIGINT, 40, 130}),
    [](const testing::TestParamInfo<stop_case>& info) { return std::string(info.param.name); });
// Minutes under the sanitizers: "Slow" gives them the label slow.
INSTANTIATE_TEST_SUITE_P(
    SlowStops, IndependentResume,
    testing::Values(
        stop_case{"sigterm_while_sampling", {}, {}, SIGTERM, 900, 143},
        stop_case{"killed_while_sampling", {}, {}, SIGKILL, 900, 128 + SIGKILL},
        // Replica exchange walks three times the iterations: fewer samples.
        stop_case{"replicas_sigint_while_sampling", {"--replicas", "3"}, {}, SIGINT, 40, 130,
                  "300"},
        stop_case{"bounded_weighted_sigint_while_sampling",
                  {"--max-degree", "4", "--edge-weight", "0.5"}, {}, SIGINT, 40, 130},
        // On 40 nodes the warm-up takes seconds: its first checkpoint is
        // written at a round's end while chains walk on past it, and with
        // 3 chains on 2 threads the stop mostly finds one walking past the
        // round under judgment while another still walks that round.
        stop_case{"sigint_in_the_warm_up", {}, {"--threads", "2"}, SIGINT, -1, 130, "30", "40",
                  -1, true},
        stop_case{"killed_in_the_warm_up", {}, {"--threads", "2"}, SIGKILL, -1, 128 + SIGKILL,
                  "30", "40", -1, true}),
    [](const testing::TestParamInfo<stop_case>& info) { return std::string(info.param.name); });

struct damage_case {
  const char* name;
  std::vector<std::string> resume;  // the resuming command line
  std::string from, to;             // the checkpoint's text changed so
  std::string message;
};

class IndependentCheckpoint : public testing::TestWithParam<damage_case> {};

// A checkpoint of other arguments, or damaged, is refused with status 2,
// naming it, and the run's files are left as they were.
TEST_P(IndependentCheckpoint, ThatDoesNotFitIsRefused) {
  const damage_case& c = GetParam();
  scratch_dir dir;
  const run_result stopped = run_ombrel_in(
      dir, {"--independent", "300", "--chains", "3", "--seed", "4", "--max-iterations", "300000",
            "12", ""});
  ASSERT_EQ(stopped.status, 3) << stopped.err;
  const fs::path name = dir.path / "Independent.n12.checkpoint";
  std::string text = read_file(name);
  if (!c.from.empty()) {
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    write_file(name, text);
  }
  const auto before = run_files(dir);
  const run_result r = run_ombrel_in(dir, c.resume);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.err.find("bad checkpoint " + name.filename().string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(run_files(dir), before);
}

const std::vector<std::string> same = {"--resume", "--independent", "300", "--chains", "3",
                                       "12", ""};

INSTANTIATE_TEST_SUITE_P(
    Damage, IndependentCheckpoint,
    testing::Values(
        damage_case{"other_samples",
                    {"--resume", "--independent", "400", "--chains", "3", "12", ""},
                    "", "", "line 3: N is '300' in the checkpoint but '400' in this run"},
        damage_case{"other_chains",
                    {"--resume", "--independent", "300", "--chains", "4", "12", ""},
                    "", "", "line 4: --chains is '3' in the checkpoint but '4' in this run"},
        damage_case{"other_seed",
                    {"--resume", "--independent", "300", "--chains", "3", "--seed", "5", "12",
                     ""},
                    "", "", "line 5: --seed is '4' in the checkpoint but '5' in this run"},
        damage_case{"other_method",
                    {"--resume", "--independent", "300", "--chains", "3", "--replicas", "3",
                     "12", ""},
                    "", "", "line 6: the method is 'plain' in the checkpoint"},
        damage_case{"other_target",
                    {"--resume", "--independent", "300", "--chains", "3", "--max-degree", "3",
                     "12", ""},
                    "", "", "line 6: the method is 'plain' in the checkpoint"},
        damage_case{"a_byte_changed", same, "\n300000\n", "\n300001\n", "checksum"}),
    [](const testing::TestParamInfo<damage_case>& info) { return std::string(info.param.name); });

// A trace cut short after the stop no longer holds the rows the checkpoint
// counts: the resumed run is refused before it writes anything.
TEST(IndependentResumeTrace, ThatLostRowsIsRefused) {
  scratch_dir dir;
  const std::vector<std::string> args = {"--independent", "3000", "--chains", "3",
                                         "--seed", "4", "12", ""};
  ASSERT_EQ(stop_after(dir, args, 40, SIGINT), 130) << read_file(dir.path / ".stderr");
  fs::path trace;
  for (const std::string& name : dir.files()) {
    if (name.starts_with("Trace.") && name.ends_with(".chain0.csv")) trace = dir.path / name;
  }
  ASSERT_FALSE(trace.empty());
  const std::string text = read_file(trace);
  write_file(trace, text.substr(0, text.find('\n') + 1));
  const auto before = run_files(dir);
  const run_result r = run_ombrel_in(
      dir, {"--resume", "--independent", "3000", "--chains", "3", "12", ""});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bad trace " + trace.filename().string() + ": line 2: the trace ends"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(run_files(dir), before);
}

// The file of `dir` whose name starts with `lead` and ends with `end`.
fs::path file_like(const scratch_dir& dir, const std::string& lead, const std::string& end) {
  for (const std::string& name : dir.files()) {
    if (name.starts_with(lead) && name.ends_with(end)) return dir.path / name;
  }
  return {};
}

// Row `row` of the trace `name`: its number `column` (from 0) plus `by`,
// or set to `by` when `set`.
void change_trace(const fs::path& name, std::size_t row, std::vector<int> columns, long by,
                  bool set = false) {
  std::string text = read_file(name);
  std::size_t at = 0;
  for (std::size_t r = 0; r < row; ++r) at = text.find('\n', at) + 1;
  const std::size_t end = text.find('\n', at);
  std::vector<std::string> cells;
  std::string line = text.substr(at, end - at);
  for (std::size_t from = 0;;) {
    const std::size_t comma = line.find(',', from);
    cells.push_back(line.substr(from, comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  for (const int c : columns) {
    cells[c] = std::to_string(set ? by : std::stol(cells[c]) + by);
  }
  line.clear();
  for (const std::string& cell : cells) line += (line.empty() ? "" : ",") + cell;
  text.replace(at, end - at, line);
  write_file(name, text);
}

struct kept_case {
  const char* name;
  bool digraph6 = false;
  std::function<fs::path(const scratch_dir&)> change;  // returns the file it damaged
  std::string message;
};

class IndependentKept : public testing::TestWithParam<kept_case> {};

// What a resume keeps of a stopped run's samples is checked against the
// measures its checkpoint holds of them: a sample or a trace row removed,
// cut or changed since is refused with status 2, naming the file, and the
// run's files are left as they were.
TEST_P(IndependentKept, ThatWasChangedIsRefused) {
  const kept_case& c = GetParam();
  scratch_dir dir;
  std::vector<std::string> args = {"--independent", "3000", "--chains", "3", "--seed", "4"};
  if (c.digraph6) args.insert(args.end(), {"--samples", "digraph6"});
  args.insert(args.end(), {"12", ""});
  ASSERT_EQ(stop_after(dir, args, 60, SIGINT), 130) << read_file(dir.path / ".stderr");
  const fs::path damaged = c.change(dir);
  ASSERT_FALSE(damaged.empty());
  const auto before = run_files(dir);
  args.erase(args.begin() + 4, args.begin() + 6);  // the seed, which the checkpoint holds
  args.insert(args.begin(), "--resume");
  const run_result r = run_ombrel_in(dir, args);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.err.find(damaged.filename().string() + ": " + c.message), std::string::npos)
      << r.err;
  EXPECT_TRUE(run_files(dir) == before) << "the run's files were changed";
}

const char* const changed = "the checkpoint holds other measures for sample ";

INSTANTIATE_TEST_SUITE_P(
    SlowDamage, IndependentKept,
    testing::Values(
        kept_case{"a_sample_file_removed", false,
                  [](const scratch_dir& d) {
                    const fs::path p = file_like(d, "Vorn.", ".chain1.sample3.rNet");
                    fs::remove(p);
                    return p;
                  },
                  "cannot open the file: No such file"},
        kept_case{"a_sample_file_cut_short", false,
                  [](const scratch_dir& d) {
                    const fs::path p = file_like(d, "Vorn.", ".chain2.sample5.rNet");
                    const std::string text = read_file(p);
                    write_file(p, text.substr(0, text.size() / 2));
                    return p;
                  },
                  "line "},
        kept_case{"a_sample_file_another_sample", false,
                  [](const scratch_dir& d) {
                    const fs::path p = file_like(d, "Vorn.", ".chain0.sample2.rNet");
                    write_file(p, read_file(file_like(d, "Vorn.", ".chain0.sample1.rNet")));
                    return p;
                  },
                  std::string(changed) + "2"},
        kept_case{"a_trace_row_s_arrows_and_edges_lowered", false,
                  [](const scratch_dir& d) {
                    const fs::path p = file_like(d, "Trace.", ".chain1.csv");
                    change_trace(p, 4, {3, 5}, -1);
                    return p;
                  },
                  "row 4: " + std::string(changed) + "4"},
        kept_case{"a_trace_row_of_9230_arrows", false,
                  [](const scratch_dir& d) {
                    const fs::path p = file_like(d, "Trace.", ".chain0.csv");
                    change_trace(p, 2, {3}, 9230, true);
                    return p;
                  },
                  "row 2: " + std::string(changed) + "2"},
        kept_case{"the_digraph6_file_removed", true,
                  [](const scratch_dir& d) {
                    const fs::path p = file_like(d, "Samples.", ".chain1.d6");
                    fs::remove(p);
                    return p;
                  },
                  "cannot open the file: No such file"},
        kept_case{"a_digraph6_line_another_sample", true,
                  [](const scratch_dir& d) {
                    const fs::path p = file_like(d, "Samples.", ".chain0.d6");
                    std::string text = read_file(p);
                    const std::size_t line = text.find('\n') + 1;
                    text.replace(line, line, text.substr(0, line));
                    write_file(p, text);
                    return p;
                  },
                  "line 2: " + std::string(changed) + "2"},
        kept_case{"a_trace_row_changed_with_digraph6", true,
                  [](const scratch_dir& d) {
                    const fs::path p = file_like(d, "Trace.", ".chain2.csv");
                    change_trace(p, 3, {3, 5}, -1);
                    return p;
                  },
                  "row 3: " + std::string(changed) + "3"}),
    [](const testing::TestParamInfo<kept_case>& info) { return std::string(info.param.name); });

struct start_stop_case {
  const char* name;
  std::vector<std::string> limit;  // options that stop the run
  int signal = 0;                  // else sent once it has begun
  int status = 0;
  std::string reason;
};

class IndependentStarts : public testing::TestWithParam<start_stop_case> {};

// On 1000 nodes the random-DAG starts take many seconds: a limit or a
// signal stops them on the way, with the usual status and nothing written
// (nothing has been walked), so that --resume, or the same run, begins
// afresh.
TEST_P(IndependentStarts, StopWhileBuiltWithNothingWritten) {
  const start_stop_case& c = GetParam();
  scratch_dir dir;
  std::vector<std::string> args = c.limit;
  args.insert(args.end(), {"--independent", "4", "--chains", "2", "--threads", "1", "--seed",
                           "1", "1000", "out/"});
  fs::create_directory(dir.path / "out");
  int status = 0;
  std::string err;
  if (c.signal == 0) {
    const run_result r = run_ombrel_in(dir, args);
    status = r.status;
    err = r.err;
  } else {
    const pid_t pid = start_program_in(dir, OMBREL_BINARY, args,
                                       (dir.path / ".stdout").string(),
                                       (dir.path / ".stderr").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, c.signal);
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    err = read_file(dir.path / ".stderr");
  }
  EXPECT_EQ(status, c.status) << err;
  EXPECT_NE(err.find("the random-DAG starts were not finished (" + c.reason +
                     "); nothing walked, nothing written"),
            std::string::npos)
      << err;
  EXPECT_TRUE(fs::is_empty(dir.path / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    SlowStops, IndependentStarts,
    testing::Values(start_stop_case{"time_limit", {"--max-seconds", "1"}, 0, 3, "time limit"},
                    start_stop_case{"sigterm", {}, SIGTERM, 143, "stopped by SIGTERM"},
                    start_stop_case{"sigint", {}, SIGINT, 130, "stopped by SIGINT"}),
    [](const testing::TestParamInfo<start_stop_case>& info) {
      return std::string(info.param.name);
    });

class IndependentFailedWrite : public testing::TestWithParam<const char*> {};

// A run whose checkpoint never fits ends with status 1 and a record of a
// file error; once there is room, --resume begins it again with its seed
// and writes the files of a run that never failed. Killed between its
// record's "sampling" and its end, the record says "sampling" and no
// checkpoint stands: the same holds.
void fail_then_resume(const char* limit, bool killed_while_sampling) {
  const std::vector<std::string> args = {"--independent", "300", "--chains", "3",
                                         "--seed", "4", "12", ""};
  scratch_dir whole;
  ASSERT_EQ(run_ombrel_in(whole, args).status, 0);
  scratch_dir dir;
  std::vector<std::string> shell = {"-c", std::string(limit) + " && exec \"$0\" \"$@\"",
                                    OMBREL_BINARY};
  shell.insert(shell.end(), args.begin(), args.end());
  const run_result failed = run_program_in(dir, "/bin/sh", shell);
  ASSERT_EQ(failed.status, 1) << failed.err;
  ASSERT_FALSE(fs::exists(dir.path / "Independent.n12.checkpoint"));
  const fs::path record = dir.path / "Independent.n12.json";
  std::string text = read_file(record);
  const std::size_t status = text.find("\"status\": \"file error\"");
  ASSERT_NE(status, std::string::npos);
  if (killed_while_sampling) {
    text.replace(status, std::string_view("\"status\": \"file error\"").size(),
                 "\"status\": \"sampling\"");
    std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
  }
  const run_result resumed = run_ombrel_in(
      dir, {"--resume", "--independent", "300", "--chains", "3", "12", ""});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("Seed: 4\n"), std::string::npos) << resumed.out;
  EXPECT_TRUE(run_files(dir) == run_files(whole)) << "not the files of a run that never failed";
}

TEST_P(IndependentFailedWrite, ResumesOnceThereIsRoom) { fail_then_resume(GetParam(), false); }

TEST_P(IndependentFailedWrite, KilledWhileSamplingResumesOnceThereIsRoom) {
  fail_then_resume(GetParam(), true);
}

// In blocks of 512 bytes for sh: room for the record (about 7 KiB here,
// with the lags the spacing was read from), none for the checkpoint.
INSTANTIATE_TEST_SUITE_P(SlowLimits, IndependentFailedWrite,
                         testing::Values("ulimit -f 16", "ulimit -f 32"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param)) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                           }
                           return name;
                         });

}  // namespace
