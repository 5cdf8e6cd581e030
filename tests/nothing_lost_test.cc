// Nothing lost: a run whose files failed on the way is finished by
// --resume once they can be written, into the files of a run that never
// failed; a fresh run leaves nothing of an earlier run under its names; a
// resumed digraph6 file whose kept lines were changed is refused before
// anything is written. One table of (damage, program, expected status,
// files unchanged), in the style of the resume-parity table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

using file_map = std::map<std::string, std::string>;
using args = std::vector<std::string>;

// The lines of `text`, each without its line end, and back.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> into_out(args a) {
  a.emplace_back("out/");
  return a;
}

// Runs ombrel with `a` (its path out/ added) in `dir`, under `limit` (a
// shell command such as "ulimit -f 8", or none).
run_result run_in(const scratch_dir& dir, const args& a, const std::string& limit = "") {
  if (limit.empty()) return run_ombrel_in(dir, into_out(a));
  args shell = {"-c", limit + " && exec \"$0\" \"$@\"", OMBREL_BINARY};
  for (const std::string& x : into_out(a)) shell.push_back(x);
  return run_program_in(dir, "/bin/sh", shell);
}

// The files under out/ of the runs `runs`, one after the other, never
// damaged.
file_map undamaged(const std::vector<args>& runs) {
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  for (const args& a : runs) EXPECT_EQ(run_in(dir, a).status, 0);
  return written_files(dir);
}

struct loss_case {
  const char* damage;
  args first;         // the run that makes the files in out/
  std::string limit;  // a shell limit for it ("": none)
  // Made folders before it, so that those files fail, and removed after.
  std::vector<std::string> blocked;
  std::function<void(const fs::path& out)> change;  // then done to the files (or none)
  args program;                                      // the run under test
  int status;
  bool unchanged;  // the files are those before the run under test
  // With `unchanged` false: the runs, never damaged, whose files it must
  // leave (empty: not compared).
  std::vector<args> same_as;
};

void PrintTo(const loss_case& c, std::ostream* os) { *os << c.damage; }

class NothingLost : public ::testing::TestWithParam<loss_case> {};

TEST_P(NothingLost, DamageIsRefusedOrRepairedIntoTheFilesOfAnUndamagedRun) {
  const loss_case& c = GetParam();
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  for (const std::string& b : c.blocked) fs::create_directories(dir.path / "out" / b);
  const run_result first = run_in(dir, c.first, c.limit);
  for (const std::string& b : c.blocked) fs::remove_all(dir.path / "out" / b);
  if (c.change) c.change(dir.path / "out");
  const file_map before = written_files(dir);
  const run_result r = run_in(dir, c.program);
  EXPECT_EQ(r.status, c.status) << "first run:\n" << first.err << "\nthis run:\n" << r.err;
  if (c.unchanged) {
    EXPECT_EQ(written_files(dir), before);
  } else if (!c.same_as.empty()) {
    EXPECT_EQ(written_files(dir), undamaged(c.same_as));
  }
}

// Line k (from 1) of the file `name` under out/ changed by `edit`.
std::function<void(const fs::path&)> edit_lines(
    const std::string& name, const std::function<void(std::vector<std::string>&)>& edit) {
  return [name, edit](const fs::path& out) {
    std::vector<std::string> lines = split(read_file(out / name));
    edit(lines);
    write_file(out / name, join(lines));
  };
}

const args traced = {"--seed", "5", "--trace", "30", "2000", "400"};
const args traced_long = {"--seed", "5", "--trace", "30", "2000", "3000"};
const args digraph6 = {"--seed", "5", "--samples", "digraph6", "30", "2000", "400"};
const args digraph6_chains = {"--seed", "5", "--chains", "2", "--trace", "--samples",
                              "digraph6", "30", "2000", "300"};
const args digraph6_replicas = {"--seed", "5", "--ladder", "1,0.5", "--samples", "digraph6",
                                "16", "2000", "600"};
const args plain = {"--seed", "5", "30", "2000", "40"};

args resumed(args a) {
  a.insert(a.begin(), "--resume");
  return a;
}

// A run of 5 nodes whose summary is blocked keeps its checkpoint at the
// end of its walk: the graph of its last sample.
const args small_d6 = {"--seed", "5", "--samples", "digraph6", "5", "100", "20"};
const args small_d6_replicas = {"--seed", "5", "--ladder", "1,0.5", "--samples", "digraph6",
                                "5", "100", "20"};
const args small_d6_traced = {"--seed", "5", "--trace", "--samples", "digraph6", "5", "100",
                              "20"};
const char* const small_summary = "TessivarSummary.n5.i100.txt";
const char* const small_d6_file = "Samples.n5.i100.d6";

loss_case d6_damage(const char* what, const std::function<void(std::vector<std::string>&)>& edit,
                    const args& run = small_d6) {
  return {what, run, "", {small_summary}, edit_lines(small_d6_file, edit), resumed(run), 2, true,
          {}};
}

// A line with the bit of entry (r, c) of a 5-node graph flipped.
void flip_entry(std::string& line, int r, int c) {
  const int e = r * 5 + c;
  const auto at = static_cast<std::size_t>(2 + e / 6);
  line[at] = static_cast<char>(((line[at] - 63) ^ (1 << (5 - e % 6))) + 63);
}

// Earlier runs under the same names, of another seed.
const args longer_seed1 = {"--seed", "1", "4", "100", "145"};
const args longer_traced_seed1 = {"--seed", "1", "--trace", "4", "100", "145"};
const args longer_d6_seed1 = {"--seed", "1", "--samples", "digraph6", "4", "100", "145"};
const args longer_replicas_seed1 = {"--seed", "1", "--ladder", "1,0.5", "4", "100", "145"};
const args short_seed2 = {"--seed", "2", "4", "100", "10"};

// A case is named by its damage, every other character made '_'.
std::string case_name(const ::testing::TestParamInfo<loss_case>& info) {
  std::string name;
  for (const char ch : std::string(info.param.damage)) {
    name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, NothingLost,
    ::testing::Values(
        // A file that fails on the way leaves the chain not complete, its
        // checkpoint before the failure: --resume finishes it.
        loss_case{"trace cut by ulimit -f 8", traced, "ulimit -f 8", {}, {}, resumed(traced), 0,
                  false, {traced}},
        loss_case{"digraph6 cut by ulimit -f 16", digraph6, "ulimit -f 16", {}, {},
                  resumed(digraph6), 0, false, {digraph6}},
        loss_case{"digraph6 and traces of two chains cut by ulimit -f 8", digraph6_chains,
                  "ulimit -f 8", {}, {}, resumed(digraph6_chains), 0, false, {digraph6_chains}},
        loss_case{"digraph6 of replicas cut by ulimit -f 8", digraph6_replicas, "ulimit -f 8", {},
                  {}, resumed(digraph6_replicas), 0, false, {digraph6_replicas}},
        loss_case{"a sample file blocked by a folder", plain, "",
                  {"Vorn.n30.it2000.sample7.rNet"}, {}, resumed(plain), 0, false, {plain}},
        loss_case{"the trace blocked by a folder", traced, "", {"Trace.n30.i2000.csv"}, {},
                  resumed(traced), 0, false, {traced}},
        // A fresh run leaves nothing of an earlier run of its names.
        loss_case{"a stopped longer run of another seed", longer_seed1, "",
                  {"TessivarSummary.n4.i100.txt"}, {}, short_seed2, 0, false, {short_seed2}},
        loss_case{"a complete longer run of another seed, with a trace", longer_traced_seed1, "",
                  {}, {}, short_seed2, 0, false, {short_seed2}},
        loss_case{"a longer digraph6 run of another seed", longer_d6_seed1, "", {}, {},
                  short_seed2, 0, false, {short_seed2}},
        loss_case{"a longer replica run of another seed", longer_replicas_seed1, "", {}, {},
                  short_seed2, 0, false, {short_seed2}},
        loss_case{"another task of a job array beside", {"--chain", "1", "--seed", "1", "4", "100",
                  "20"}, "", {}, {}, {"--chain", "0", "--seed", "2", "4", "100", "10"}, 0, false,
                  {{"--chain", "1", "--seed", "1", "4", "100", "20"},
                   {"--chain", "0", "--seed", "2", "4", "100", "10"}}},
        loss_case{"a run without chains beside chains", {"--seed", "1", "4", "100", "20"}, "", {},
                  {}, {"--chains", "2", "--seed", "2", "4", "100", "10"}, 0, false,
                  {{"--seed", "1", "4", "100", "20"},
                   {"--chains", "2", "--seed", "2", "4", "100", "10"}}},
        // The kept digraph6 lines are decoded and checked.
        loss_case{"digraph6 undamaged", small_d6, "", {small_summary}, {}, resumed(small_d6), 0,
                  false, {small_d6}},
        loss_case{"digraph6 of replicas undamaged", small_d6_replicas, "", {small_summary}, {},
                  resumed(small_d6_replicas), 0, false, {small_d6_replicas}},
        d6_damage("a bit flipped (a lone arrow)",
                  [](std::vector<std::string>& l) { flip_entry(l[8], 0, 1); }),
        d6_damage("a newline inside a line",
                  [](std::vector<std::string>& l) {
                    std::string cut = l[3].substr(0, 4);
                    cut += '\n';
                    cut += l[3].substr(4);
                    l[3] = cut;
                  }),
        d6_damage("one line shortened, the next lengthened",
                  [](std::vector<std::string>& l) {
                    l[4] += l[3].back();
                    l[3].pop_back();
                  }),
        d6_damage("a diagonal bit", [](std::vector<std::string>& l) { flip_entry(l[2], 2, 2); }),
        d6_damage("a wrong node-count character", [](std::vector<std::string>& l) { l[5][1] = 'E'; }),
        d6_damage("the last line swapped with the first",
                  [](std::vector<std::string>& l) { std::swap(l[0], l[19]); }),
        d6_damage("the last line another valid graph",
                  [](std::vector<std::string>& l) { l[19] = l[18] == l[19] ? l[17] : l[18]; }),
        d6_damage("a line removed", [](std::vector<std::string>& l) { l.erase(l.begin() + 9); }),
        d6_damage("a byte outside '?' to '~'", [](std::vector<std::string>& l) { l[6][3] = ' '; }),
        // With a trace, every kept line has the measures of its row.
        loss_case{"digraph6 with a trace undamaged", small_d6_traced, "", {small_summary}, {},
                  resumed(small_d6_traced), 0, false, {small_d6_traced}},
        d6_damage("two lines of other measures swapped, with a trace",
                  [](std::vector<std::string>& l) {
                    for (std::size_t k = 4; k < 18; ++k) {
                      if (l[k] != l[3]) {
                        std::swap(l[3], l[k]);
                        return;
                      }
                    }
                  },
                  small_d6_traced),
        loss_case{"a trace row's measures changed, with digraph6", small_d6_traced, "",
                  {small_summary},
                  edit_lines("Trace.n5.i100.csv",
                             [](std::vector<std::string>& l) {
                               // Row 6: its arrows (the fourth number) one more.
                               std::string& row = l[6];
                               std::size_t at = 0;
                               for (int comma = 0; comma < 3; ++comma) at = row.find(',', at) + 1;
                               row[at] = static_cast<char>(row[at] + 1);
                             }),
                  resumed(small_d6_traced), 2, true, {}},
        d6_damage("the last line of replicas another graph",
                  [](std::vector<std::string>& l) { l[19] = l[18] == l[19] ? l[17] : l[18]; },
                  small_d6_replicas)),
    case_name);
// Minutes under the sanitizers: "Slow" gives them the label slow.
INSTANTIATE_TEST_SUITE_P(
    SlowDamage, NothingLost,
    ::testing::Values(
        loss_case{"trace cut by ulimit -f 64, a checkpoint before", traced_long, "ulimit -f 64",
                  {}, {}, resumed(traced_long), 0, false, {traced_long}}),
    case_name);

}  // namespace
