// --start FILE: the walk begins from the graph of a sample file; a file the
// walk cannot begin from is refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

// A sample file of `rows` ("0,1,0"), with the header ombrel writes.
std::string sample_text(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t k = 1; k <= rows.size(); ++k) {
    text += k > 1 ? ",V" : "V";
    text += std::to_string(k);
  }
  text += '\n';
  for (const std::string& r : rows) {
    text += r;
    text += '\n';
  }
  return text;
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// 0 -> 1 <- 2 and a line 2 - 3: two arrows into 1, three edges.
const std::vector<std::string> collider = {"0,1,0,0", "0,0,0,0", "0,1,0,1", "0,0,1,0"};

struct start_case {
  const char* name;
  std::optional<std::string> text;   // the start file, if there is one
  std::vector<std::string> options;  // beside --start and the arguments
  std::string error;                 // after "ombrel: start.rNet: "; "" when the run is good
};

TEST(Start, FilesTheWalkCannotBeginFromAreRefused) {
  const std::vector<start_case> cases = {
      {"missing", std::nullopt, {}, "cannot open the file: No such file or directory"},
      {"empty", "", {}, "the file is empty"},
      {"no header", "\n0,0,0,0\n", {}, "line 1: not a header of labels"},
      {"other size", sample_text({"0,0,0", "0,0,0", "0,0,0"}), {},
       "line 1: the graph has 3 nodes, the run 4 (n_vars)"},
      {"not 0 or 1", sample_text({"0,1,0,0", "0,0,2,0", "0,1,0,1", "0,0,1,0"}), {},
       "line 3: entry '2' is not 0 or 1"},
      {"diagonal", sample_text({"1,1,0,0", "0,0,0,0", "0,1,0,1", "0,0,1,0"}), {},
       "line 2: a node has an edge to itself"},
      {"short row", sample_text({"0,1,0,0", "0,0,0", "0,1,0,1", "0,0,1,0"}), {},
       "line 3: expected 4 entries, found 3"},
      {"rows missing", sample_text(collider).substr(0, 28), {},
       "file ends after 2 of 4 rows"},
      // Arrow 0 -> 1, lines 1 - 2 and 2 - 0: back to 0 through the arrow.
      {"cycle through an arrow", sample_text({"0,1,1,0", "0,0,1,0", "1,1,0,0", "0,0,0,0"}), {},
       "line 2: the graph (lines 2 to 5) has a cycle through an arrow"},
      {"lone arrow", sample_text({"0,1,0,0", "0,0,0,0", "0,0,0,0", "0,0,0,0"}), {},
       "line 2: the graph (lines 2 to 5) is not valid: an arrow is neither a complex arrow nor "
       "protected by one"},
      {"too many parents", sample_text(collider), {"--max-parents", "1"},
       "the graph breaks --max-parents"},
      {"too many neighbours", sample_text(collider), {"--max-degree", "1"},
       "the graph breaks --max-degree"},
      {"too many edges", sample_text(collider), {"--max-edges", "2"},
       "the graph breaks --max-edges"},
      {"within the bounds", sample_text(collider),
       {"--max-parents", "2", "--max-degree", "2", "--max-edges", "3"}, ""},
      {"plain", sample_text(collider), {}, ""},
  };
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    if (c.text) write_text(dir.path / "start.rNet", *c.text);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--start", "start.rNet", "--seed", "3", "4", "100", "2", "out"});
    const std::set<std::string> before = dir.files();
    const run_result r = run_ombrel_in(dir, args);
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("\nStart: start.rNet\n"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 2);
    std::string want = "ombrel: start.rNet: ";
    want += c.error;
    want += '\n';
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(dir.files(), before);
  }
}

// With no iterations every sample is the start graph, in every chain, with
// the reference engine beside the fast one, and in every copy of replica
// exchange.
TEST(Start, TheWalkBeginsFromTheStartGraph) {
  const std::string start = sample_text(collider);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--chains", "2"}, {"--verify"}, {"--replicas", "3"},
        {"--replicas", "3", "--verify"}}) {
    scratch_dir dir;
    write_text(dir.path / "start.rNet", start);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--start", "start.rNet", "--seed", "3", "4", "0", "2", "o"});
    const run_result r = run_ombrel_in(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    int samples = 0;
    for (const std::string& name : dir.files()) {
      if (name.find("Vorn") == std::string::npos) continue;
      EXPECT_EQ(read_file(dir.path / name), start) << name;
      ++samples;
    }
    EXPECT_EQ(samples, options.empty() || options[0] != "--chains" ? 2 : 4);
  }
}

// The number of pairs of nodes joined differently in two sample files.
int pairs_changed(const std::string& a, const std::string& b) {
  int changed = 0;
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) changed += a[k] != b[k] ? 1 : 0;
  return changed;
}

// One iteration from a graph of many edges makes at most one move (a pair
// of arrows changes two pairs of nodes, four entries), so the first sample
// still holds nearly all of them; from the empty graph it could hold one.
TEST(Start, OneIterationMovesOnceFromTheStartGraph) {
  scratch_dir dir;
  ASSERT_EQ(run_ombrel_in(dir, {"--seed", "1", "12", "100000", "1", "a"}).status, 0);
  const std::string start = read_file(dir.path / "aVorn.n12.it100000.sample1.rNet");
  ASSERT_GE(std::count(start.begin(), start.end(), '1'), 20) << start;
  int moved = 0;
  for (int seed = 1; seed <= 20; ++seed) {
    std::string prefix = "b";
    prefix += std::to_string(seed);
    ASSERT_EQ(run_ombrel_in(dir, {"--start", "aVorn.n12.it100000.sample1.rNet", "--seed",
                                  std::to_string(seed), "12", "1", "1", prefix})
                  .status,
              0);
    const std::string first = read_file(dir.path / (prefix + "Vorn.n12.it1.sample1.rNet"));
    ASSERT_EQ(first.size(), start.size());
    EXPECT_LE(pairs_changed(start, first), 4) << seed;
    moved += first != start ? 1 : 0;
  }
  // Some of the twenty walks moved.
  EXPECT_GT(moved, 0);
}

}  // namespace

namespace {

// With --resume a chain that has a checkpoint goes on from it; --start
// matters only to the chains that begin afresh.
TEST(Start, AResumedChainGoesOnFromItsCheckpoint) {
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  write_text(dir.path / "first.rNet", sample_text(collider));
  // 0 -> 1 <- 2 and 2 -> 3 <- 0, a second graph to begin from.
  write_text(dir.path / "second.rNet",
             sample_text({"0,1,0,1", "0,0,0,0", "0,1,0,1", "0,0,0,0"}));
  // Chain 0 cannot write its summary, so it keeps its checkpoint.
  fs::create_directories(dir.path / "out/TessivarSummary.n4.i50.chain0.txt");
  const std::vector<std::string> run = {"--seed", "3", "--chains", "2", "4", "50", "3", "out/"};
  std::vector<std::string> first = run;
  first.insert(first.begin(), {"--start", "first.rNet"});
  ASSERT_EQ(run_ombrel_in(dir, first).status, 1);
  ASSERT_TRUE(fs::exists(dir.path / "out/Checkpoint.n4.i50.chain0.txt"));
  const std::string chain0 = read_file(dir.path / "out/Vorn.n4.it50.chain0.sample3.rNet");
  fs::remove(dir.path / "out/TessivarSummary.n4.i50.chain0.txt");
  // Chain 1 had completed; without its summary it has not, and begins afresh.
  fs::remove(dir.path / "out/TessivarSummary.n4.i50.chain1.txt");

  std::vector<std::string> resumed = run;
  resumed.insert(resumed.begin(), {"--resume", "--start", "second.rNet"});
  const run_result r = run_ombrel_in(dir, resumed);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path / "out/Vorn.n4.it50.chain0.sample3.rNet"), chain0);
  EXPECT_TRUE(fs::exists(dir.path / "out/TessivarSummary.n4.i50.chain0.txt"));
  // Chain 1 ran again, from the second graph.
  scratch_dir alone;
  write_text(alone.path / "second.rNet", read_file(dir.path / "second.rNet"));
  ASSERT_EQ(run_ombrel_in(alone, {"--start", "second.rNet", "--seed", "3", "--chain", "1", "4",
                                  "50", "3", ""})
                .status,
            0);
  for (int s = 1; s <= 3; ++s) {
    const std::string name = "Vorn.n4.it50.chain1.sample" + std::to_string(s) + ".rNet";
    EXPECT_EQ(read_file(dir.path / "out" / name), read_file(alone.path / name)) << name;
  }
}

}  // namespace
