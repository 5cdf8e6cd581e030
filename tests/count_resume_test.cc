// ombrel --count --resume: a count stopped anywhere (by a limit, by SIGINT
// or SIGTERM, or killed) and resumed writes the record and the histograms
// of a count never stopped; a checkpoint that does not fit, or a count
// that ended, is refused before anything is written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "formats/checkpoint_lines.h"
#include "run_binary.h"

namespace {

// Every file of the count, the record less what it says of the invocation
// itself (its time, command line, threads and whether it resumed).
std::map<std::string, std::string> count_files(const scratch_dir& dir) {
  std::map<std::string, std::string> files = written_files(dir);
  const std::regex invocation("\"(seconds|command|threads|resume)\": [^\n]*");
  for (auto& [name, text] : files) {
    if (name.ends_with(".json")) text = std::regex_replace(text, invocation, "");
  }
  return files;
}

// A count on 5 nodes of a few seconds, its warm-up about a fifth of it.
const std::vector<std::string> count_args = {"--count", "--target-se", "0.005", "5", ""};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Starts `args` in `dir`, sends `signal` once standard output holds
// `mark` (or, for an empty mark, once the checkpoint is there), and
// returns the exit status (128 + the signal for a kill).
int stop_at(const scratch_dir& dir, const std::vector<std::string>& args, const std::string& mark,
            int signal) {
  const fs::path out = dir.path / ".stdout";
  const pid_t pid = start_program_in(dir, OMBREL_BINARY, args, out.string(),
                                     (dir.path / ".stderr").string());
  const auto there = [&] {
    return mark.empty() ? fs::exists(dir.path / "Count.n5.checkpoint")
                        : read_file(out).find(mark) != std::string::npos;
  };
  return signal_when(pid, there, signal);
}

struct stop_case {
  const char* name;
  std::vector<std::string> limit;  // options of the first run alone
  int signal = 0;                  // else stopped by it once `mark` is printed
  std::string mark;
  int status = 0;  // of the first run
};

void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

class CountResume : public testing::TestWithParam<stop_case> {};

TEST_P(CountResume, GivesTheFilesOfACountNeverStopped) {
  const stop_case& c = GetParam();
  scratch_dir whole;
  const run_result r = run_ombrel_in(whole, with({"--seed", "11", "--threads", "2"}, count_args));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto expected = count_files(whole);
  ASSERT_EQ(expected.size(), 2U);

  scratch_dir dir;
  const std::vector<std::string> first = with(with(c.limit, {"--seed", "11", "--threads", "2"}),
                                              count_args);
  if (c.signal == 0) {
    EXPECT_EQ(run_ombrel_in(dir, first).status, c.status);
  } else {
    EXPECT_EQ(stop_at(dir, first, c.mark, c.signal), c.status) << read_file(dir.path / ".stderr");
  }
  ASSERT_TRUE(fs::exists(dir.path / "Count.n5.checkpoint"));
  // Resumed without the seed (the checkpoint holds it) and on other threads.
  const std::vector<std::string> again = with({"--resume", "--threads", "3"}, count_args);
  const run_result resumed = run_ombrel_in(dir, again);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("Resuming from Count.n5.checkpoint: "), std::string::npos)
      << resumed.out;
  EXPECT_NE(resumed.out.find("Seed: 11\n"), std::string::npos) << resumed.out;
  EXPECT_EQ(count_files(dir), expected);
  // Once it has ended there is nothing left to resume, and nothing changes.
  const run_result done = run_ombrel_in(dir, again);
  EXPECT_EQ(done.status, 2);
  EXPECT_NE(done.err.find("ombrel: nothing to resume: Count.n5.json is there and "
                          "Count.n5.checkpoint is not, so the count ended"),
            std::string::npos)
      << done.err;
  EXPECT_EQ(count_files(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, CountResume,
    testing::Values(
        stop_case{"iteration_limit_in_the_warm_up", {"--max-iterations", "300000"}, 0, "", 3}),
    [](const testing::TestParamInfo<stop_case>& info) { return std::string(info.param.name); });
// Minutes under the sanitizers: "Slow" gives them the label slow.
INSTANTIATE_TEST_SUITE_P(
    SlowStops, CountResume,
    testing::Values(
        stop_case{"iteration_limit_while_sampling", {"--max-iterations", "900000"}, 0, "", 3},
        // The warm-up ends after 512 rounds and the pilot after 256 more,
        // planning 967: stops in the pilot and well into the plan, where a
        // limit pools the pilot's samples with the rest.
        stop_case{"iteration_limit_in_the_pilot", {"--max-iterations", "700000"}, 0, "", 3},
        stop_case{"iteration_limit_after_the_plan", {"--max-iterations", "1500000"}, 0, "", 3},
        stop_case{"sigterm_after_the_plan", {}, SIGTERM, "samples: ", 143},
        stop_case{"sigint_while_sampling", {}, SIGINT, "Warmed up after", 130},
        stop_case{"sigterm_in_the_warm_up", {}, SIGTERM, "warm-up: 64 rounds", 143},
        // Killed once the checkpoint of the warm-up's end is there.
        stop_case{"killed_while_sampling", {}, SIGKILL, "", 128 + SIGKILL}),
    [](const testing::TestParamInfo<stop_case>& info) { return std::string(info.param.name); });

// A limit reached twice: the resumed run's --max-iterations counts the
// rounds of both runs, and the third run ends the count alike.
TEST(SlowCountResumeLimits, TheIterationsCountOverAllRuns) {
  scratch_dir whole;
  ASSERT_EQ(run_ombrel_in(whole, with({"--seed", "11", "--threads", "2"}, count_args)).status, 0);
  scratch_dir dir;
  ASSERT_EQ(run_ombrel_in(dir, with({"--seed", "11", "--max-iterations", "200000"}, count_args))
                .status,
            3);
  const run_result second =
      run_ombrel_in(dir, with({"--resume", "--max-iterations", "700000"}, count_args));
  ASSERT_EQ(second.status, 3) << second.err;
  EXPECT_NE(second.out.find("Resuming from Count.n5.checkpoint: warm-up, 200 rounds per chain"),
            std::string::npos)
      << second.out;
  const run_result third = run_ombrel_in(dir, with({"--resume"}, count_args));
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_NE(third.out.find(": sampling, 700 rounds per chain"), std::string::npos) << third.out;
  EXPECT_EQ(count_files(dir), count_files(whole));
}

// Without a checkpoint --resume begins afresh, so that a job script can
// always pass it.
TEST(SlowCountResumeLimits, WithoutACheckpointBeginsAfresh) {
  scratch_dir whole;
  ASSERT_EQ(run_ombrel_in(whole, with({"--seed", "11"}, count_args)).status, 0);
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, with({"--resume", "--seed", "11"}, count_args));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_files(dir), count_files(whole));
}

// The count stopped after 70 rounds of its warm-up, its checkpoint turned
// into the format before the moves were recorded: no line 6, "ombrel count
// checkpoint 1" on line 1.
void stop_with_a_checkpoint_of_unrecorded_moves(const scratch_dir& dir) {
  ASSERT_EQ(
      run_ombrel_in(dir, with({"--seed", "11", "--max-iterations", "70000"}, count_args)).status,
      3);
  const fs::path name = dir.path / "Count.n5.checkpoint";
  std::string text = read_file(name);
  const std::string head = "ombrel count checkpoint 2\n";
  const std::string moves = "every 1000\nturns from round 0\n";
  ASSERT_TRUE(text.starts_with(head));
  ASSERT_NE(text.find(moves), std::string::npos);
  text.replace(text.find(moves), moves.size(), "every 1000\n");
  text.replace(0, head.size(), "ombrel count checkpoint 1\n");
  text.erase(text.rfind("checksum "));
  std::ofstream(name, std::ios::binary) << checkpoint_lines::sealed(text);
}

// A checkpoint that does not say whether the copies turned two lines into a
// complex is resumed, with a note naming it and the round from which they
// do; the record and the next checkpoint keep that round.
TEST(CountResumeMoves, UnrecordedMovesAreResumedWithANote) {
  scratch_dir dir;
  stop_with_a_checkpoint_of_unrecorded_moves(dir);
  const run_result r =
      run_ombrel_in(dir, with({"--resume", "--max-iterations", "100000"}, count_args));
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("Resuming from Count.n5.checkpoint: warm-up, 70 rounds per chain\n"
                       "note: Count.n5.checkpoint was written by a build that did not record the "
                       "copies' moves: up to its 70 rounds they may have walked without turning "
                       "two lines into a complex, which they do from here on."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("for those, count again in another folder"), std::string::npos) << r.out;
  EXPECT_NE(read_file(dir.path / "Count.n5.json").find("\"turns_from_round\": 70,"),
            std::string::npos);
  EXPECT_NE(read_file(dir.path / "Count.n5.checkpoint").find("\nturns from round 70\n"),
            std::string::npos);
}

// The older format is read line for line as before: a count whose copies in
// fact turned all along (as the build just before the moves were recorded
// walked) goes on to the files of a count never stopped, the record's round
// of the turns aside, and says so again at every later resume.
TEST(SlowCountResumeMoves, UnrecordedMovesGoOnToTheSameSamples) {
  scratch_dir whole;
  ASSERT_EQ(run_ombrel_in(whole, with({"--seed", "11", "--threads", "2"}, count_args)).status, 0);
  scratch_dir dir;
  stop_with_a_checkpoint_of_unrecorded_moves(dir);
  ASSERT_EQ(run_ombrel_in(dir, with({"--resume", "--max-iterations", "700000"}, count_args)).status,
            3);
  const run_result last = run_ombrel_in(dir, with({"--resume"}, count_args));
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_NE(last.out.find("note: the copies turn two lines into a complex from round 70 on: the "
                          "count went on from a checkpoint that did not record its moves"),
            std::string::npos)
      << last.out;
  auto files = count_files(dir);
  auto expected = count_files(whole);
  const std::string at = "\"turns_from_round\": ";
  ASSERT_NE(expected["Count.n5.json"].find(at + "0,"), std::string::npos);
  std::string& record = files["Count.n5.json"];
  ASSERT_NE(record.find(at + "70,"), std::string::npos);
  record.replace(record.find(at + "70,"), at.size() + 3, at + "0,");
  EXPECT_EQ(files, expected);
}

struct damage_case {
  const char* name;
  std::vector<std::string> resume;  // the resuming command line
  std::string from, to;             // the checkpoint's text changed so
  bool reseal = false;              // and sealed again, a checksum that fits
  std::string message;
  std::string as = "Count.n5.checkpoint";  // the checkpoint's name then
  // The first run's limit: in the warm-up, or 232 rounds into the samples
  // the pilot planned.
  std::string stop = "70000";
};

void PrintTo(const damage_case& c, std::ostream* os) { *os << c.name; }

class CountCheckpoint : public testing::TestWithParam<damage_case> {};

// A checkpoint of other arguments, or damaged, is refused with status 2,
// naming it, and the count's files are left as they were.
TEST_P(CountCheckpoint, ThatDoesNotFitIsRefused) {
  const damage_case& c = GetParam();
  scratch_dir dir;
  const run_result stopped =
      run_ombrel_in(dir, with({"--seed", "11", "--max-iterations", c.stop}, count_args));
  ASSERT_EQ(stopped.status, 3) << stopped.err;
  const fs::path name = dir.path / "Count.n5.checkpoint";
  std::string text = read_file(name);
  if (!c.from.empty()) {
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
  }
  if (c.reseal) {
    text.erase(text.rfind("checksum "));
    text = checkpoint_lines::sealed(text);
  }
  fs::remove(name);
  std::ofstream(dir.path / c.as, std::ios::binary) << text;
  const auto before = count_files(dir);
  const run_result r = run_ombrel_in(dir, c.resume);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.err.find("ombrel: bad checkpoint " + c.as + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(count_files(dir), before);
}

const std::vector<std::string> same = with({"--resume"}, count_args);

INSTANTIATE_TEST_SUITE_P(
    Damage, CountCheckpoint,
    testing::Values(
        damage_case{"other_n", {"--resume", "--count", "--target-se", "0.02", "6", ""}, "", "",
                    false, "line 2: n_vars is '5' in the checkpoint but '6' in this run",
                    "Count.n6.checkpoint"},
        damage_case{"other_chains", with({"--resume", "--chains", "3"}, count_args), "", "",
                    false, "line 3: --chains is '4' in the checkpoint but '3' in this run"},
        damage_case{"other_seed", with({"--resume", "--seed", "12"}, count_args), "", "", false,
                    "line 4: --seed is '11' in the checkpoint but '12' in this run"},
        damage_case{"a_byte_changed", same, "\n70\n", "\n71\n", false, "checksum"},
        damage_case{"cut_short", same, "\n1\n", "\n", false, "checksum"},
        damage_case{"another_kind", same, "ombrel count checkpoint 2",
                    "ombrel independent checkpoint 1", true, "line 1: "},
        // Sealed again: the lines themselves must fit each other.
        damage_case{"rounds_beyond_the_walks", same, "\n70\n", "\n71\n", true,
                    "line 11: the warm-up's 70 rounds do not fit the 71 walked"},
        damage_case{"a_multiple_out_of_range", same, "\n1 1 2 2\n", "\n1 1 2 9\n", true,
                    "line 9: expected 4 multiples from 1 to 8"},
        damage_case{"moves_unreadable", same, "\nturns from round 0\n", "\nturns from 0\n",
                    true, "line 6: expected 'turns from round R', R the round from which the "
                    "copies turned, found 'turns from 0'"},
        damage_case{"turns_beyond_the_walks", same, "\nturns from round 0\n",
                    "\nturns from round 71\n", true,
                    "line 6: the copies cannot have turned from round 71 of the 70 walked"}),
    [](const testing::TestParamInfo<damage_case>& info) { return std::string(info.param.name); });
// Checkpoints taken after the pilot, a second or so of walk each.
INSTANTIATE_TEST_SUITE_P(
    SlowDamage, CountCheckpoint,
    testing::Values(
        damage_case{"pilot_rounds_beyond_the_walks", same, "\n8 0 232 256 967\n",
                    "\n8 0 232 257 967\n", true,
                    "line 14: the samples' rounds do not fit the 1000 walked after a warm-up "
                    "of 512 and a pilot of 257", "Count.n5.checkpoint", "1000000"},
        damage_case{"a_pilot_without_a_plan", same, "\n8 0 232 256 967\n", "\n8 0 232 256 0\n",
                    true, "line 14: a pilot of 256 rounds cannot have planned 0",
                    "Count.n5.checkpoint", "1000000"},
        damage_case{"no_pilot_on_the_samples_line", same, "\n8 0 232 256 967\n", "\n8 0 232\n",
                    true, "line 14: expected 5 counts of the samples", "Count.n5.checkpoint",
                    "1000000"}),
    [](const testing::TestParamInfo<damage_case>& info) { return std::string(info.param.name); });

}  // namespace
