// Damage the summaries must not turn into an answer: a sample set that
// disagrees with its record, a graph no run can hold, a run whose target
// is unknown, a report named over a run's own file, a report that cannot
// be written. Each case: the damage, the program, its exit status, what it
// says, and that every file of the folder is as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

namespace fs = std::filesystem;

// Every file below `dir`, records too, with its bytes.
std::map<std::string, std::string> snapshot(const scratch_dir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
    const std::string rel = entry.path().lexically_relative(dir.path).string();
    // The capture files lie inside the folder itself (run_into_full writes .stderr there), so they
    // are skipped: they are the harness's, not the run's.
    if (entry.is_regular_file() && rel != ".stdout" && rel != ".stderr") {
      files[rel] = read_file(entry.path());
    }
  }
  return files;
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Puts back the newline that lines_of took off, after the last line too, so a file that ended in a
// newline differs after a round trip only where it was edited.
void write_lines(const fs::path& p, const std::vector<std::string>& lines) {
  std::ofstream out(p, std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}

// The program with its standard output sent to /dev/full.
run_result run_into_full(const scratch_dir& dir, const std::string& binary,
                         const std::vector<std::string>& args) {
  // The cd makes relative arguments such as "w/" resolve inside the scratch folder, and && keeps
  // the program from running elsewhere if the cd fails.
  std::string cmd = "cd " + shell_quote(dir.path.string()) + " && " + shell_quote(binary);
  for (const std::string& a : args) cmd += " " + shell_quote(a);
  // Writes to /dev/full fail with ENOSPC, which stands in for a full disk. The errors go to a file
  // because they are what the test reads.
  cmd += " >/dev/full 2>.stderr </dev/null";
  const int raw = std::system(cmd.c_str());
  // std::system returns a wait status, not an exit code, so it must be unpacked; -1 stands for a
  // shell that did not exit normally. The output stays empty, since /dev/full keeps nothing.
  run_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", read_file(dir.path / ".stderr")};
  fs::remove(dir.path / ".stderr");
  return r;
}

// A program that replaced its output by renaming a finished temporary over it could, with enough
// rights, turn the device into a regular file. The character device check notices that.
bool dev_full_is_a_device() {
  struct stat st {};
  return stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}

enum class program { stats, dot, count };

// One row of the table. When `run` is not empty its last element must be the output folder,
// because the test creates that folder before the run; an empty `run` means that the program needs
// no files.
struct damage_case {
  std::string name;
  std::vector<std::string> run;  // the ombrel run the damage is done to
  std::function<void(const fs::path&)> damage;
  program who;
  std::vector<std::string> args;
  int status;
  std::string said;      // in the standard error, or the output
  std::string not_said;  // nowhere in the output
  bool into_full = false;  // standard output to /dev/full
};

// Two chains of 2000 samples, one digraph6 file each; the record says 2000.
const std::vector<std::string> d6_run = {"--samples", "digraph6", "--chains", "2", "--seed",
                                         "5", "5", "10", "2000", "d/"};
// Two chains of 50 sample files.
const std::vector<std::string> files_run = {"--chains", "2", "--seed", "5", "5", "10", "50", "s/"};
// The walk of files_run with a trace beside its samples: the 50 rows of the trace then show that a
// sample file is missing.
const std::vector<std::string> traced_run = {"--trace", "--chains", "2", "--seed", "5",
                                             "5",       "10",       "50", "s/"};
// A weighted walk on 4 nodes: its fractions estimate no count.
const std::vector<std::string> weighted_run = {"--edge-weight", "0.3", "--trace", "--no-samples",
                                               "--chains", "2", "--seed", "3", "4", "100", "500",
                                               "w/"};
const std::vector<std::string> independent_run = {"--independent", "40", "--chains", "2",
                                                  "--seed", "3", "5", "i/"};

// Relative to the scratch folder, so that it serves both as the path to damage and as an argument
// of the program. Chain 0 stays whole.
const std::string d6_chain1 = "d/Samples.n5.i10.chain1.d6";
// 0 -> 1 -> 2 -> 0 on five nodes: a directed 3-cycle.
const std::string three_cycle_d6 = "&DOQ???";
const std::string three_cycle_sample =
    "V1,V2,V3,V4,V5\n0,1,0,0,0\n0,0,1,0,0\n1,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n";

// Lets a case leave out the last two values: an empty `not_said` is not checked, and the output is
// captured unless `into_full` is set.
damage_case dc(std::string name, std::vector<std::string> run,
               std::function<void(const fs::path&)> damage, program who,
               std::vector<std::string> args, int status, std::string said,
               std::string not_said = "", bool into_full = false) {
  return {std::move(name), std::move(run), std::move(damage), who, std::move(args), status,
          std::move(said), std::move(not_said), into_full};
}

// Reads the whole file before it is rewritten, as write_lines truncates it. The edits index
// without a check, so the file must have the lines they name.
void edit_line(const fs::path& p, const std::function<void(std::vector<std::string>&)>& edit) {
  std::vector<std::string> lines = lines_of(p);
  edit(lines);
  write_lines(p, lines);
}

std::vector<damage_case> cases() {
  // For the cases where the harm lies in the command line or the full disk, not in the files.
  const auto none = [](const fs::path&) {};
  return {
      dc("d6_line_removed", d6_run,
       [](const fs::path& d) {
         edit_line(d / d6_chain1, [](auto& l) { l.erase(l.begin() + 999); });
       },
       program::stats, {"d/"}, 1,
       "chain 1: 1999 samples, but the run's record says it wrote 2000 (skipped)"),
      dc("d6_line_duplicated", d6_run,
       [](const fs::path& d) {
         edit_line(d / d6_chain1, [](auto& l) { l.insert(l.begin() + 6, l[6]); });
       },
       program::stats, {"d/"}, 1, "chain 1: 2001 samples, but the run's record says it wrote 2000"),
      dc("d6_line_added", d6_run,
       [](const fs::path& d) {
         edit_line(d / d6_chain1, [](auto& l) { l.emplace_back("&D?????"); });
       },
       program::stats, {"d/"}, 1, "chain 1: 2001 samples, but the run's record says it wrote 2000"),
      // The bad chain is left out whole: the other keeps its 2000 samples.
      dc("d6_bad_line_5", d6_run,
       [](const fs::path& d) { edit_line(d / d6_chain1, [](auto& l) { l[4] = "&D?"; }); },
       program::stats, {"d/"}, 1, "1 chain of 1000 samples kept", "cut to 4"),
      dc("d6_three_cycle", d6_run,
       [](const fs::path& d) {
         edit_line(d / d6_chain1, [](auto& l) { l[9] = three_cycle_d6; });
       },
       program::stats, {"d/"}, 1, "line 10: the graph has a cycle through an arrow (skipped)"),
      dc("d6_three_cycle_drawn", d6_run,
       [](const fs::path& d) {
         edit_line(d / d6_chain1, [](auto& l) { l[9] = three_cycle_d6; });
       },
       program::dot, {d6_chain1, "--sample", "10"}, 1,
       "line 10: the graph has a cycle through an arrow"),
      dc("d6_line_removed_beside_its_trace",
         {"--samples", "digraph6", "--trace", "--seed", "5", "5", "10", "200", "d/"},
         [](const fs::path& d) {
           edit_line(d / "d/Samples.n5.i10.d6", [](auto& l) { l.erase(l.begin() + 99); });
         },
         program::stats, {"d/"}, 1, "Samples.n5.i10.d6: 199 lines, but 200 rows in its trace"),
      dc("sample_missing_in_the_middle", files_run,
       [](const fs::path& d) { fs::remove(d / "s/Vorn.n5.it10.chain1.sample25.rNet"); },
       program::stats, {"s/"}, 1, "sample 26 where sample 25 belongs (a sample file is missing)"),
      dc("sample_missing_beside_its_trace", traced_run,
       [](const fs::path& d) { fs::remove(d / "s/Vorn.n5.it10.chain1.sample25.rNet"); },
       program::stats, {"s/"}, 1, "50 samples, but 49 sample files beside it (sample 25 has none)"),
      dc("sample_three_cycle", files_run,
       [](const fs::path& d) {
         // Sample 3 keeps its name and its place in the sequence, so no file is missing and only
         // its content is wrong.
         std::ofstream(d / "s/Vorn.n5.it10.chain0.sample3.rNet", std::ios::trunc)
             << three_cycle_sample;
       },
       program::stats, {"s/"}, 1, "sample3.rNet: line 2: the graph (lines 2 to 6) has a cycle"),
      dc("sample_three_cycle_drawn", files_run,
       [](const fs::path& d) {
         std::ofstream(d / "s/Vorn.n5.it10.chain0.sample3.rNet", std::ios::trunc)
             << three_cycle_sample;
       },
       program::dot, {"s/Vorn.n5.it10.chain0.sample3.rNet"}, 1, "has a cycle through an arrow"),
      dc("weighted_record_missing", weighted_run,
       [](const fs::path& d) { fs::remove(d / "w/Run.n4.i100.json"); }, program::stats, {"w/"}, 0,
       "no record of the run (Run.n4.i100.json) says what it sampled", "estimated number"),
      dc("weighted_record_truncated", weighted_run,
       [](const fs::path& d) {
         // The text is read first because opening with trunc empties the file. Half of the JSON
         // object lacks its closing brace. The summary still succeeds with status 0, but must give
         // no estimated number.
         const std::string text = read_file(d / "w/Run.n4.i100.json");
         std::ofstream(d / "w/Run.n4.i100.json", std::ios::trunc) << text.substr(0, text.size() / 2);
       },
       program::stats, {"w/"}, 0, "(the record is left out)", "estimated number"),
      dc("weighted_record_of_another_run", weighted_run,
       [](const fs::path& d) {
         scratch_dir other;
         // An ASSERT in a lambda returns from the lambda alone: a failure here is recorded, but
         // the body of the test goes on.
         ASSERT_EQ(run_ombrel_in(other, {"--trace", "--no-samples", "30", "100", "2", ""}).status, 0);
         // The record is intact but describes 30 nodes under a name that says 4; the spacing of
         // 100 agrees. Without overwrite_existing the copy would throw, as the run's own record is
         // already there.
         fs::copy_file(other.path / "Run.n30.i100.json", d / "w/Run.n4.i100.json",
                       fs::copy_options::overwrite_existing);
       },
       program::stats, {"w/"}, 0,
       "it is the record of a run of 30 nodes and 100 iterations between samples, not of these "
       "files' 4 and 100",
       "estimated number"),
      dc("json_over_a_record", weighted_run, none, program::stats,
       {"--json", "w/Run.n4.i100.json", "w/"}, 2, "which writing it would destroy"),
      dc("csv_over_an_independent_record", independent_run, none, program::stats,
       {"--csv", "i/Independent.n5.json", "i/"}, 2, "which writing it would destroy"),
      dc("plot_over_a_digraph6_file", d6_run, none, program::stats,
       {"--plot", "d/Samples.n5.i10.chain0.d6", "d/"}, 2, "which writing it would destroy"),
      dc("json_named_as_a_run_s_record", weighted_run, none, program::stats,
       {"--json", "w/Run.n9.i9.json", "w/"}, 2, "is named as a run's own file"),
      dc("json_named_as_a_checkpoint", weighted_run, none, program::stats,
       {"--json", "w/Independent.n4.checkpoint", "w/"}, 2, "is named as a run's own file"),
      dc("report_to_a_full_disk", weighted_run, none, program::stats, {"w/"}, 1,
       "cannot write the report to the standard output: No space left on device", "", true),
      dc("json_to_a_full_disk", weighted_run, none, program::stats, {"--json", "/dev/full", "w/"}, 1,
       "cannot write /dev/full: No space left on device"),
      dc("counts_to_a_full_disk", {}, none, program::count, {"4"}, 1,
       "cannot write to the standard output: No space left on device", "", true),
  };
}

class StatsDamage : public ::testing::TestWithParam<damage_case> {};

// Makes the run, damages it, takes the snapshot and only then starts the program under test. The
// snapshot has to follow the damage, or the damage itself would count as a change.
TEST_P(StatsDamage, IsAnErrorAndLeavesTheFilesAsTheyWere) {
  const damage_case& c = GetParam();
  scratch_dir dir;
  // The count case has no run, and back() on an empty vector is undefined.
  if (!c.run.empty()) {
    fs::create_directories(dir.path / c.run.back());
    const run_result made = run_ombrel_in(dir, c.run);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  c.damage(dir.path);
  const auto before = snapshot(dir);
  const std::string binary = c.who == program::stats ? OMBREL_STATS_BINARY
                             : c.who == program::dot ? OMBREL_DOT_BINARY
                                                     : OMBREL_COUNT_BINARY;
  const run_result r =
      c.into_full ? run_into_full(dir, binary, c.args) : run_program_in(dir, binary, c.args);
  EXPECT_EQ(r.status, c.status) << r.err << r.out;
  // Both streams are searched together, since a case may expect an error message or a line of the
  // report. With /dev/full the output is empty, so the text must come from the standard error.
  EXPECT_NE((r.err + r.out).find(c.said), std::string::npos) << r.err << r.out;
  if (!c.not_said.empty()) {
    EXPECT_EQ((r.err + r.out).find(c.not_said), std::string::npos) << r.err << r.out;
  }
  // Comparing whole maps also catches files that were added: the refused w/Run.n9.i9.json did not
  // exist before and must not appear, nor may a leftover temporary.
  EXPECT_EQ(snapshot(dir), before);
  EXPECT_TRUE(dev_full_is_a_device()) << "/dev/full was replaced";
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Damage, StatsDamage, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
