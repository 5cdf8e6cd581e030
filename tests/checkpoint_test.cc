// What a checkpoint holds and what resuming from one checks: a damaged
// checkpoint or trace is refused before anything is written, and a resume
// says where each chain starts. The tables of damaged checkpoints call the
// checkpoint reader itself; one case of each goes through the program, to
// show that its message reaches the user and that nothing is written.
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

#include "cli/command_line.h"
#include "cli/ombrel_front.h"
#include "cli/options.h"
#include "cli/pages.h"
#include "cli/replica_options.h"
#include "formats/chain_checkpoint.h"
#include "formats/checkpoint_lines.h"
#include "formats/json_value.h"
#include "run_binary.h"
#include "resume_files.h"

namespace {

using namespace resume_files;

// A run on 3 nodes whose summary cannot be written (a folder has its name)
// keeps its checkpoint: a real one, at the end of the walk.
const std::vector<std::string> small_run = {"--seed", "5", "3", "100", "3", "out/"};
const char* const small_checkpoint = "out/Checkpoint.n3.i100.txt";

std::string real_checkpoint() {
  scratch_dir dir;
  fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
  const run_result r = run_ombrel_in(dir, small_run);
  EXPECT_EQ(r.status, 1) << r.err;
  return read_file(dir.path / small_checkpoint);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// A checkpoint without its checksum line, to damage and seal again: a
// checkpoint edited on purpose must still pass the checks of every line.
std::string body_of(std::string checkpoint) {
  std::string error;
  EXPECT_TRUE(checkpoint_lines::unsealed(checkpoint, error)) << error;
  return checkpoint;
}

TEST(Checkpoint, HoldsTheRunAndTheEndOfItsWalk) {
  const std::vector<std::string> lines = split_lines(real_checkpoint());
  // The run, the walk, three rows and the checksum of them all.
  ASSERT_EQ(lines.size(), 20U);
  EXPECT_EQ(lines[19].rfind("checksum ", 0), 0U);
  EXPECT_EQ(lines[19].size(), 9U + 16U);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 15);
  EXPECT_EQ(head, (std::vector<std::string>{"ombrel checkpoint 1", "3", "100", "3", "out/", "5",
                                            "plain", "0", "0", "1",
                                            "max-degree -1 max-parents -1 max-edges -1 "
                                            "edge-weight 1",
                                            "4", "0", head[13], head[14]}));
  // The graph is the last sample's.
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  ASSERT_EQ(run_ombrel_in(dir, small_run).status, 0);
  const std::vector<std::string> sample = split_lines(read_file(dir.path / "out/Vorn.n3.it100.sample3.rNet"));
  ASSERT_EQ(sample.size(), 4U);
  for (int r = 0; r < 3; ++r) {
    std::string digits = sample[static_cast<std::size_t>(r) + 1];
    std::erase(digits, ',');
    EXPECT_EQ(lines[16 + static_cast<std::size_t>(r)], digits);
  }
  // A complete run leaves no checkpoint.
  EXPECT_EQ(fs::exists(dir.path / small_checkpoint), false);
}

// `good` with line `line` (from 1; 0: none) replaced and only its first
// `keep_lines` lines kept (0: all).
std::string damaged_copy(const std::string& good, int line, const std::string& replacement,
                         std::size_t keep_lines) {
  std::vector<std::string> lines = split_lines(good);
  if (line > 0) {
    if (static_cast<std::size_t>(line) > lines.size()) {
      lines.resize(static_cast<std::size_t>(line));
    }
    lines[static_cast<std::size_t>(line) - 1] = replacement;
  }
  if (keep_lines > 0) lines.resize(keep_lines);
  return join_lines(lines);
}

// With `text` as the checkpoint, `args` (--resume put first) either runs
// (`error` empty) or stops with exit 2 and `error` after the checkpoint's
// name, having written nothing.
void expect_resume_outcome(const std::string& text, std::vector<std::string> args,
                           const std::string& error) {
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  {
    std::ofstream(dir.path / small_checkpoint, std::ios::binary) << text;
  }
  if (error.empty()) {
    // The samples the checkpoint counts as written are there.
    for (int s = 1; s <= 3; ++s) {
      std::ofstream(dir.path / ("out/Vorn.n3.it100.sample" + std::to_string(s) + ".rNet"));
    }
  }
  const file_map before = final_files(dir);
  args.insert(args.begin(), "--resume");
  const run_result r = run_ombrel_in(dir, args);
  if (error.empty()) {
    EXPECT_EQ(r.status, 0) << r.err;
    return;
  }
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ombrel: " + std::string(small_checkpoint) + ": " + error + '\n');
  EXPECT_EQ(final_files(dir), before);
  EXPECT_EQ(count_temporaries(dir), 0);
}

// The job of the run `args` resumed, as ombrel's front reads it and the
// run completes it (the ladder resolved for its nodes, the anneal).
sampling_job resumed_job(std::vector<std::string> args) {
  args.insert(args.begin(), "--resume");
  std::vector<const char*> argv{"ombrel"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const command_line cl = read_command_line(static_cast<int>(argv.size()), argv.data(),
                                            accepted_options(ombrel_page()));
  ombrel_request rq;
  EXPECT_EQ(read_ombrel_options(cl, rq), "");
  EXPECT_EQ(read_ombrel_arguments(cl, rq), "");
  rq.job.replicas = resolve_ladder(rq.replicas, rq.job.n_vars);
  rq.job.anneal = rq.replicas.anneal;
  return rq.job;
}

// What the checkpoint reader says of `text` as the checkpoint of the run
// `args`, in this process: "" when it reads, else `error` ("line L: ...").
void expect_read_outcome(const std::string& text, const std::vector<std::string>& args,
                         const std::string& error) {
  scratch_dir dir;
  const fs::path name = dir.path / "Checkpoint.n3.i100.txt";
  {
    std::ofstream(name, std::ios::binary) << text;
  }
  const sampling_job job = resumed_job(args);
  EXPECT_EQ(read_chain_checkpoint(name.string(), job, job.file_chain(0)).error, error);
}

// A damaged checkpoint: line `line` (from 1; 0: none) of a good one
// replaced, only its first `keep_lines` lines kept (0: all), sealed again
// as a deliberate edit would be; resumed by the run `args` (empty: the
// table's own), it is refused with `error` (after the checkpoint's name).
struct damage {
  const char* name;
  std::vector<std::string> args;
  int line;
  std::string replacement;
  std::size_t keep_lines;
  std::string error;
};

// A checkpoint to resume, whole, with the run that resumes it.
struct prepared {
  std::string name, text;
  std::vector<std::string> args;
  std::string error;
};

// The rows of a checkpoint's graph replaced (three rows from line
// `first_row`) and sealed again, and what is said of them ("": walkable).
using graph_damage = std::vector<std::pair<std::vector<std::string>, std::string>>;

// The checkpoints of `cases` and `graphs`, made from `good` (its checksum
// line left out), each resumed by `run` unless its case names another.
std::vector<prepared> prepare(const std::string& good, const std::vector<damage>& cases,
                              const graph_damage& graphs, std::size_t first_row,
                              const std::vector<std::string>& run) {
  std::vector<prepared> all;
  for (const damage& d : cases) {
    all.push_back({d.name,
                   checkpoint_lines::sealed(damaged_copy(good, d.line, d.replacement, d.keep_lines)),
                   d.args.empty() ? run : d.args, d.error});
  }
  for (const auto& [rows, error] : graphs) {
    std::vector<std::string> lines = split_lines(good);
    for (std::size_t r = 0; r < 3; ++r) lines[first_row - 1 + r] = rows[r];
    all.push_back({"graph " + rows[0] + rows[1] + rows[2],
                   checkpoint_lines::sealed(join_lines(lines)), run, error});
  }
  return all;
}

// The cases of a table of damaged checkpoints: the first through the
// program (refused with exit 2 and nothing written), the rest through the
// reader.
void check_cases(const std::vector<prepared>& all) {
  for (std::size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(all[k].name);
    if (k == 0) {
      expect_resume_outcome(all[k].text, all[k].args, all[k].error);
    } else {
      expect_read_outcome(all[k].text, all[k].args, all[k].error);
    }
  }
}

// `run` with `extra` put first.
std::vector<std::string> with(std::vector<std::string> extra, const std::vector<std::string>& run) {
  extra.insert(extra.end(), run.begin(), run.end());
  return extra;
}

TEST(Checkpoint, DamagedCheckpointsAreRefusedBeforeAnythingIsWritten) {
  const std::string sealed_good = real_checkpoint();
  ASSERT_FALSE(sealed_good.empty());
  const std::string good = body_of(sealed_good);
  std::vector<std::string> other_seed = small_run;
  other_seed[1] = "6";
  const std::vector<damage> cases = {
      {"version", {}, 1, "ombrel checkpoint 2", 0,
       "line 1: expected 'ombrel checkpoint 1', found 'ombrel checkpoint 2'"},
      {"other seed", other_seed, 0, "", 0,
       "line 6: seed is '5' in the checkpoint but '6' in this run"},
      {"other samples", {}, 4, "4", 0,
       "line 4: n_samples is '4' in the checkpoint but '3' in this run"},
      {"trace not asked before", with({"--trace"}, small_run), 0, "", 0,
       "line 9: --trace (1 when given) is '0' in the checkpoint but '1' in this run"},
      {"truncated", {}, 0, "", 17, "line 18: missing: the file ends after line 17 (truncated?)"},
      {"sample beyond the run", {}, 12, "5", 0,
       "line 12: next sample: expected an integer from 1 to 4, found '5'"},
      {"more accepted than iterations", {}, 14, "301", 0,
       "line 14: accepted moves: expected an integer from 0 to 300, found '301'"},
      {"seconds", {}, 15, "-1", 0,
       "line 15: seconds run: expected a decimal number from 0 to 1e9, found '-1'"},
      // Set back by as much, the chain's start would overflow the clock.
      {"seconds beyond the clock", {}, 15, "1e308", 0,
       "line 15: seconds run: expected a decimal number from 0 to 1e9, found '1e308'"},
      {"seconds not a number", {}, 15, "nan", 0,
       "line 15: seconds run: expected a decimal number from 0 to 1e9, found 'nan'"},
      // Bytes that would garble a terminal are shown escaped.
      {"binary bytes", {}, 12, std::string("\x01\x1b[2J\r5\xff"), 0,
       "line 12: next sample: expected an integer from 1 to 4, found '\\x01\\x1b[2J\\r5\\xff'"},
      {"a long line", {}, 4, std::string(6000, '7'), 0,
       "line 4: n_samples is '" + std::string(80, '7') +
           "...' (6000 bytes) in the checkpoint but '3' in this run"},
      {"generator", {}, 16, "1 2 3", 0,
       "line 16: not the state of a std::mt19937 as ombrel writes it"},
      {"row too long", {}, 17, "0000", 0,
       "line 17: a graph row of 3 digits expected, found 4 characters"},
      {"a 2", {}, 18, "200", 0, "line 18: column 1: expected 0 or 1, found '2'"},
      {"diagonal", {}, 19, "001", 0,
       "line 19: column 3: a 1 on the diagonal (a node joined to itself)"},
      {"extra line", {}, 20, "000", 0, "line 20: more lines than the 3 rows of the graph"},
      {"annealed only now", with({"--anneal"}, small_run), 0, "", 0,
       "line 11: the walk's bounds and weight is 'max-degree -1 max-parents -1 max-edges -1 "
       "edge-weight 1' in the checkpoint but 'max-degree -1 max-parents -1 max-edges -1 "
       "edge-weight 1 anneal' in this run"},
      {"a replica run's", with({"--ladder", "1,0.5"}, small_run), 0, "", 0,
       "line 1: the checkpoint of a run without replica exchange, but this run has "
       "--replicas or --ladder: resume it with the options that made it"},
  };
  // Graphs: arrow 0 -> 1 with lines 1 - 2 and 2 - 0 has a cycle through an
  // arrow; a lone arrow 0 -> 1 is neither complex nor protected.
  const graph_damage graphs = {
      {{"011", "001", "110"}, "line 17: the graph (lines 17 to 19) has a cycle through an arrow"},
      {{"010", "000", "000"},
       "line 17: the graph (lines 17 to 19) is not valid: an arrow is neither a complex arrow "
       "nor protected by one"},
      {{"010", "000", "010"}, ""},  // 0 -> 1 <- 2: walkable
  };
  std::vector<prepared> all = prepare(good, cases, graphs, 17, small_run);
  // The generator's words are 64 bits wide here: one of 2^32 reads back as
  // written. An all-zero state draws only zeros.
  std::vector<std::string> words;
  {
    std::istringstream state(split_lines(good)[15]);
    for (std::string w; state >> w;) words.push_back(w);
  }
  ASSERT_EQ(words.size(), 625U);
  const auto with_words = [&](const std::vector<std::string>& w) {
    std::string line;
    for (const std::string& x : w) line += (line.empty() ? "" : " ") + x;
    return checkpoint_lines::sealed(damaged_copy(good, 16, line, 0));
  };
  std::vector<std::string> big = words;
  big[7] = "4294967296";
  all.push_back({"a state word of 2^32", with_words(big), small_run,
                 "line 16: a word of the generator's state (word 8) is 2^32 or more"});
  std::vector<std::string> zero(624, "0");
  zero.push_back(words[624]);
  all.push_back({"an all-zero state", with_words(zero), small_run,
                 "line 16: the generator's state is all zero: it would draw only zeros"});
  // Only the top bit of the first word takes part.
  zero[0] = "2147483647";
  all.push_back({"zero where it is used", with_words(zero), small_run,
                 "line 16: the generator's state is all zero: it would draw only zeros"});
  std::vector<std::string> beyond = words;
  beyond[624] = "625";
  all.push_back({"position beyond the words", with_words(beyond), small_run,
                 "line 16: the generator's position is beyond its 624 words"});
  // Damage the checksum sees: any change of the lines above it.
  const std::vector<std::string> sealed_lines = split_lines(sealed_good);
  const std::string mismatch =
      "line 20: the checksum does not match the lines above it: the checkpoint was damaged or "
      "changed";
  std::vector<std::string> swapped = sealed_lines;
  std::swap(swapped[12], swapped[13]);
  all.push_back({"two lines swapped", join_lines(swapped), small_run, mismatch});
  std::vector<std::string> zeroed = sealed_lines;
  zeroed[12] = "0";
  zeroed[13] = "0";
  all.push_back({"counts set to 0", join_lines(zeroed), small_run, mismatch});
  std::vector<std::string> other_graph = sealed_lines;
  other_graph[16] = "010";
  other_graph[17] = "000";
  other_graph[18] = "010";  // walkable, but not the walk's
  all.push_back({"another valid graph", join_lines(other_graph), small_run, mismatch});
  std::string flipped = sealed_good;
  const std::size_t in_generator = sealed_good.find(sealed_lines[15]) + 5;
  flipped[in_generator] = static_cast<char>(flipped[in_generator] ^ 4);
  all.push_back({"a bit flipped", flipped, small_run, mismatch});
  all.push_back({"cut within a line", sealed_good.substr(0, sealed_good.size() - 2), small_run,
                 "line 20: ends without a line end (truncated?)"});
  all.push_back({"checksum line cut off", join_lines({sealed_lines.begin(), sealed_lines.end() - 1}),
                 small_run,
                 "line 19: expected the checksum line that ends a checkpoint, found '" +
                     sealed_lines[18] + "' (truncated?)"});
  all.push_back({"empty", "", small_run, "line 1: missing: the file is empty (truncated?)"});
  check_cases(all);
}

// A trace cut shorter than its checkpoint counts cannot be continued.
TEST(Checkpoint, TraceShorterThanItsCheckpointIsRefused) {
  scratch_dir dir;
  fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
  std::vector<std::string> args = small_run;
  args.insert(args.begin(), "--trace");
  ASSERT_EQ(run_ombrel_in(dir, args).status, 1);
  fs::remove(dir.path / "out/TessivarSummary.n3.i100.txt");
  const std::vector<std::string> rows = split_lines(read_file(dir.path / "out/Trace.n3.i100.csv"));
  ASSERT_EQ(rows.size(), 4U);
  {
    std::ofstream(dir.path / "out/Trace.n3.i100.csv", std::ios::binary)
        << join_lines({rows[0], rows[1]});
  }
  const file_map before = final_files(dir);
  args.insert(args.begin(), "--resume");
  const run_result r = run_ombrel_in(dir, args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ombrel: out/Trace.n3.i100.csv: line 3: the trace ends before row 2, which "
                   "the checkpoint counts as written\n");
  EXPECT_EQ(final_files(dir), before);
}

// What --resume finds, said per chain; and the resumes that would redo a
// complete run, start a new one without a word, or report success with a
// sample missing.
TEST(Checkpoint, ResumeSaysWhereEachChainStartsAndRefusesToRedoOrMisread) {
  const std::vector<std::string> chains = {"--seed", "5", "--chains", "2", "3", "100", "3",
                                           "out/"};
  const auto resumed = [](std::vector<std::string> args) {
    args.insert(args.begin(), "--resume");
    return args;
  };
  struct resume_case {
    const char* name;
    std::vector<std::string> first;  // run before (empty: none)
    std::vector<std::string> block;  // files made folders so that they fail
    std::vector<std::string> remove;  // files removed after it
    std::vector<std::string> args;    // the resumed run's, without --resume
    int status;
    std::string out_line;  // a line of standard output, or ""
    std::string err;       // standard error, or its start
  };
  const std::vector<resume_case> cases = {
      {"nothing there", {}, {}, {}, small_run, 0, "No checkpoint: starting afresh", ""},
      {"a complete run", small_run, {}, {}, small_run, 2, "",
       "ombrel: every chain of this run is complete (out/TessivarSummary.n3.i100.txt): "
       "nothing to resume; remove its files to run it again\n"},
      {"another seed over a complete run", small_run, {}, {},
       {"--seed", "6", "3", "100", "3", "out/"}, 2, "",
       "ombrel: every chain of this run is complete"},
      {"one chain complete, one stopped", chains, {"out/TessivarSummary.n3.i100.chain1.txt"},
       {"out/TessivarSummary.n3.i100.chain1.txt"}, chains, 0, "Chain 0: complete", ""},
      {"chains dropped", chains, {"out/TessivarSummary.n3.i100.chain0.txt"}, {}, small_run, 2,
       "",
       "ombrel: no checkpoint of this run (out/Checkpoint.n3.i100.txt), but checkpoints of "
       "other arguments are there (out/Checkpoint.n3.i100.chain0.txt)"},
      {"other n_its", small_run, {"out/TessivarSummary.n3.i100.txt"}, {},
       {"--seed", "5", "3", "101", "3", "out/"}, 2, "",
       "ombrel: no checkpoint of this run (out/Checkpoint.n3.i101.txt), but checkpoints of "
       "other arguments are there (out/Checkpoint.n3.i100.txt)"},
      // A sample that failed is written again from the checkpoint before
      // it (see NothingLost); one removed after its checkpoint cannot be.
      {"a sample missing", small_run, {"out/TessivarSummary.n3.i100.txt"},
       {"out/Vorn.n3.it100.sample2.rNet", "out/TessivarSummary.n3.i100.txt"}, small_run, 1,
       "Resumed from sample 4",
       "ombrel: out/Vorn.n3.it100.sample2.rNet is missing: the checkpoint counts it as "
       "written, and the walk is past it; the run ends with status 1\n"},
  };
  for (const resume_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    fs::create_directory(dir.path / "out");
    for (const std::string& b : c.block) fs::create_directories(dir.path / b);
    // With a sample blocked the summary is blocked too, so that the chain
    // keeps its checkpoint.
    if (!c.block.empty() && c.block[0].find("Vorn") != std::string::npos) {
      fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
    }
    if (!c.first.empty()) run_ombrel_in(dir, c.first);
    for (const std::string& f : c.remove) fs::remove_all(dir.path / f);
    const file_map before = final_files(dir);
    const run_result r = run_ombrel_in(dir, resumed(c.args));
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.out_line.empty()) {
      EXPECT_NE(r.out.find(c.out_line), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    if (c.status == 2) {
      EXPECT_EQ(final_files(dir), before);
    }
  }
}

// A chain of replica exchange on 3 nodes, 3 copies and 6 rounds of
// exchanges whose summary cannot be written keeps its checkpoint.
const std::vector<std::string> small_replicas = {"--seed", "5", "--ladder", "1,0.5,0.25",
                                                 "--swap-every", "50", "--max-edges", "2",
                                                 "3", "100", "3", "out/"};

std::string real_replica_checkpoint() {
  scratch_dir dir;
  fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
  const run_result r = run_ombrel_in(dir, small_replicas);
  EXPECT_EQ(r.status, 1) << r.err;
  return read_file(dir.path / small_checkpoint);
}

TEST(ReplicaCheckpoint, HoldsTheLadderTheExchangesAndEveryCopy) {
  const std::vector<std::string> lines = split_lines(real_replica_checkpoint());
  // 19 lines, 2 per pair, per copy its count, its stream and 3 rows, the
  // round trips, each copy's walker, and the checksum.
  ASSERT_EQ(lines.size(), 19U + 2 * 2 + 3 * 5 + 1 + 3 + 1);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 17);
  EXPECT_EQ(head, (std::vector<std::string>{"ombrel replica checkpoint 1", "3", "100", "3", "out/",
                                            "5", "plain", "0", "0", "1",
                                            "max-degree -1 max-parents -1 max-edges 2 "
                                            "edge-weight 1",
                                            "1,0.5,0.25", "50", "4", "0", "0", "0"}));
  // Each of the 6 rounds proposed pair 0 or pair 1, in turn.
  EXPECT_EQ(lines[19], "3");
  EXPECT_EQ(lines[21], "3");
  // No walker has come back to the top yet; the one from the top stands at
  // the bottom, and the weight-1 copy's walker at the top.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 38, lines.begin() + 42),
            (std::vector<std::string>{"0", "1 top", "2 top", "0 bottom"}));
  // The weight-1 copy holds the last sample's graph.
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  ASSERT_EQ(run_ombrel_in(dir, small_replicas).status, 0);
  const std::vector<std::string> sample =
      split_lines(read_file(dir.path / "out/Vorn.n3.it100.sample3.rNet"));
  ASSERT_EQ(sample.size(), 4U);
  for (std::size_t r = 0; r < 3; ++r) {
    std::string digits = sample[r + 1];
    std::erase(digits, ',');
    EXPECT_EQ(lines[25 + r], digits);
  }
  // A complete chain leaves no checkpoint.
  EXPECT_FALSE(fs::exists(dir.path / small_checkpoint));
}

// A chain whose summary could not be written keeps its checkpoint at the
// end of the walk; resumed, it writes its exchange file and summary as a
// run never stopped does, and removes the checkpoint.
TEST(ReplicaCheckpoint, ResumedAfterTheWalkWritesTheLastFiles) {
  scratch_dir whole;
  fs::create_directory(whole.path / "out");
  ASSERT_EQ(run_ombrel_in(whole, small_replicas).status, 0);
  scratch_dir dir;
  fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
  ASSERT_EQ(run_ombrel_in(dir, small_replicas).status, 1);
  fs::remove(dir.path / "out/TessivarSummary.n3.i100.txt");
  fs::remove(dir.path / "out/Exchange.n3.i100.csv");
  std::vector<std::string> args = small_replicas;
  args.insert(args.begin(), "--resume");
  const run_result r = run_ombrel_in(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(final_files(dir), final_files(whole));
}

// A checkpoint written before the walkers were kept (it ends after the
// copies' graphs) is resumed: the walk goes on into the files of a run
// never stopped, and its round trips count afresh from the resumed run.
TEST(ReplicaCheckpoint, WrittenWithoutWalkersIsResumedWithFreshWalkers) {
  scratch_dir whole;
  fs::create_directory(whole.path / "out");
  ASSERT_EQ(run_ombrel_in(whole, small_replicas).status, 0);
  scratch_dir dir;
  fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
  ASSERT_EQ(run_ombrel_in(dir, small_replicas).status, 1);
  fs::remove(dir.path / "out/TessivarSummary.n3.i100.txt");
  fs::remove(dir.path / "out/Exchange.n3.i100.csv");
  const std::string good = body_of(read_file(dir.path / small_checkpoint));
  std::ofstream(dir.path / small_checkpoint, std::ios::binary)
      << checkpoint_lines::sealed(damaged_copy(good, 0, "", 38));
  std::vector<std::string> args = small_replicas;
  args.insert(args.begin(), "--resume");
  const run_result r = run_ombrel_in(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(final_files(dir), final_files(whole));
  EXPECT_EQ(recorded_round_trips(dir), (std::map<std::int64_t, std::int64_t>{{0, 0}}));
}

// The ladder given as the shortest text of each weight: the weights of a
// geometric ladder are written so that they read back exactly.
TEST(ReplicaCheckpoint, WritesTheWeightsOfALadderExactly) {
  scratch_dir dir;
  fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
  const run_result r = run_ombrel_in(
      dir, {"--seed", "5", "--replicas", "3", "--min-weight", "0.5", "3", "100", "3", "out/"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> lines = split_lines(read_file(dir.path / small_checkpoint));
  ASSERT_GT(lines.size(), 12U);
  EXPECT_EQ(lines[11], "1,0.7071067811865476,0.5");
}

// A generator's state of 624 zero words, at its last position.
std::string zero_state() {
  std::string z;
  for (int k = 0; k < 624; ++k) z += "0 ";
  return z + "624";
}

TEST(ReplicaCheckpoint, DamagedCheckpointsAreRefusedBeforeAnythingIsWritten) {
  const std::string sealed_good = real_replica_checkpoint();
  ASSERT_FALSE(sealed_good.empty());
  const std::string good = body_of(sealed_good);
  std::vector<std::string> other_ladder = small_replicas;
  other_ladder[3] = "1,0.5,0.2";
  std::vector<std::string> other_rounds = small_replicas;
  other_rounds[5] = "60";
  const std::vector<std::string> plain = {"--seed", "5", "--max-edges", "2", "3",
                                          "100",    "3", "out/"};
  const std::vector<damage> cases = {
      {"other ladder", other_ladder, 0, "", 0,
       "line 12: the ladder is '1,0.5,0.25' in the checkpoint but '1,0.5,0.2' in this run"},
      {"other --swap-every", other_rounds, 0, "", 0,
       "line 13: --swap-every is '50' in the checkpoint but '60' in this run"},
      {"resumed without copies", plain, 0, "", 0,
       "line 1: the checkpoint of a run with replica exchange (--replicas or --ladder), but "
       "this run has none: resume it with the options that made it"},
      {"a plain chain's", {}, 1, "ombrel checkpoint 1", 0,
       "line 1: the checkpoint of a run without replica exchange, but this run has "
       "--replicas or --ladder: resume it with the options that made it"},
      {"truncated", {}, 0, "", 30, "line 31: missing: the file ends after line 30 (truncated?)"},
      {"round out of step", {}, 16, "10", 0,
       "line 16: iterations since the last exchanges: 300 iterations done give 0, not 10"},
      {"pairs out of step", {}, 17, "1", 0,
       "line 17: pairs of the next exchanges: after 6 rounds they are 0"},
      {"more proposals than rounds", {}, 20, "7", 0,
       "line 20: exchanges proposed between copies 0 and 1: expected an integer from 0 to 6, "
       "found '7'"},
      {"more exchanges than proposals", {}, 23, "4", 0,
       "line 23: exchanges accepted between copies 1 and 2: expected an integer from 0 to 3, "
       "found '4'"},
      {"exchange stream", {}, 19, "1 2 3", 0,
       "line 19: not the state of a std::mt19937 as ombrel writes it"},
      {"a copy's stream", {}, 30, "1 2 3", 0,
       "line 30: not the state of a std::mt19937 as ombrel writes it"},
      {"a copy's moves", {}, 29, "301", 0,
       "line 29: accepted moves of copy 1: expected an integer from 0 to 300, found '301'"},
      {"a copy's graph row", {}, 32, "0100", 0,
       "line 32: a graph row of 3 digits expected, found 4 characters"},
      {"extra line", {}, 43, "000", 0, "line 43: more lines than the 3 copies of the ladder"},
      {"more round trips than rounds", {}, 39, "7", 0,
       "line 39: round trips: expected an integer from 0 to 6, found '7'"},
      {"a walker off the ladder", {}, 40, "3 top", 0,
       "line 40: walker of copy 0: expected a walker from 0 to 2 and none, top or bottom, "
       "found '3 top'"},
      {"an end not named", {}, 41, "2 up", 0,
       "line 41: walker of copy 1: expected a walker from 0 to 2 and none, top or bottom, "
       "found '2 up'"},
      {"a walker held twice", {}, 41, "1 bottom", 0,
       "line 41: walker of copy 1: walker 1 is held by another copy too"},
      {"the weight-1 copy's walker not at the top", {}, 40, "1 none", 0,
       "line 40: walker of copy 0: the weight-1 copy's walker stands at the top, found '1 none'"},
      {"the lowest copy's walker not turned back", {}, 42, "0 top", 0,
       "line 42: walker of copy 2: the lowest copy's walker has turned back, found '0 top'"},
      {"walkers cut short", {}, 0, "", 40,
       "line 41: missing: the file ends after line 40 (truncated?)"},
      {"an exchange stream of only zeros", {}, 19, zero_state(), 0,
       "line 19: the generator's state is all zero: it would draw only zeros"},
  };
  // The last copy's graph: a lone arrow is not valid; three lines are, but
  // break --max-edges 2.
  const graph_damage graphs = {
      {{"010", "000", "000"},
       "line 36: the graph (lines 36 to 38) is not valid: an arrow is neither a complex arrow "
       "nor protected by one"},
      {{"011", "001", "110"}, "line 36: the graph (lines 36 to 38) has a cycle through an arrow"},
      {{"011", "101", "110"}, "line 36: the graph (lines 36 to 38) breaks --max-edges"},
  };
  std::vector<prepared> all = prepare(good, cases, graphs, 36, small_replicas);
  std::vector<std::string> sealed_lines = split_lines(sealed_good);
  std::swap(sealed_lines[28], sealed_lines[33]);  // rows of two copies' graphs
  all.push_back({"two copies' rows swapped", join_lines(sealed_lines), small_replicas,
                 "line 43: the checksum does not match the lines above it: the checkpoint was "
                 "damaged or changed"});
  all.push_back({"seconds beyond the clock",
                 checkpoint_lines::sealed(damaged_copy(good, 18, "1e308", 0)), small_replicas,
                 "line 18: seconds run: expected a decimal number from 0 to 1e9, found '1e308'"});
  for (const prepared& p : all) ASSERT_FALSE(p.error.empty()) << p.name;
  check_cases(all);
}

// The same damage to a plain and to a replica checkpoint meets the same
// refusal: exit 2, nothing written, and the same message at the line where
// each kind keeps the damaged item. Both runs are bounded by --max-edges 2.
TEST(CheckpointParity, BothKindsRefuseTheSameDamageAlike) {
  struct kind {
    const char* name;
    std::vector<std::string> args;
    std::string good;
    int seconds_line, stream_line, first_row;  // of the walk sampled
  };
  std::vector<std::string> bounded = small_run;
  bounded.insert(bounded.begin() + 2, {"--max-edges", "2"});
  const auto checkpoint_of = [](const std::vector<std::string>& args) {
    scratch_dir dir;
    fs::create_directories(dir.path / "out/TessivarSummary.n3.i100.txt");
    EXPECT_EQ(run_ombrel_in(dir, args).status, 1);
    return read_file(dir.path / small_checkpoint);
  };
  // The damage is sealed again, as an edit would be, so that the line's own
  // check refuses it.
  const std::vector<kind> kinds = {{"plain", bounded, body_of(checkpoint_of(bounded)), 15, 16, 17},
                                   {"replica", small_replicas,
                                    body_of(checkpoint_of(small_replicas)), 18, 25, 26}};
  struct damage {
    const char* name;
    // Which line of a kind is replaced, by what, and what is said there.
    int kind::*line;
    int offset;
    std::string replacement;
    std::string what;
  };
  const std::vector<damage> damages = {
      {"graph breaks --max-edges", &kind::first_row, 0, "", "breaks --max-edges"},
      {"graph has a cycle through an arrow", &kind::first_row, 0, "",
       "has a cycle through an arrow"},
      {"not a generator state", &kind::stream_line, 0, "1 2 3",
       "not the state of a std::mt19937 as ombrel writes it"},
      {"negative seconds", &kind::seconds_line, 0, "-1",
       "seconds run: expected a decimal number from 0 to 1e9, found '-1'"},
  };
  const std::vector<std::vector<std::string>> graphs = {{"011", "101", "110"},
                                                        {"011", "001", "110"}};
  for (const kind& k : kinds) {
    ASSERT_FALSE(k.good.empty()) << k.name;
    for (std::size_t d = 0; d < damages.size(); ++d) {
      const damage& dm = damages[d];
      SCOPED_TRACE(std::string(k.name) + ": " + dm.name);
      const int line = k.*dm.line + dm.offset;
      std::vector<std::string> lines = split_lines(k.good);
      std::string error = "line " + std::to_string(line) + ": ";
      if (d < graphs.size()) {
        for (std::size_t r = 0; r < 3; ++r) {
          lines[static_cast<std::size_t>(line - 1) + r] = graphs[d][r];
        }
        error += "the graph (lines " + std::to_string(line) + " to " +
                 std::to_string(line + 2) + ") " + dm.what;
      } else {
        lines[static_cast<std::size_t>(line - 1)] = dm.replacement;
        error += dm.what;
      }
      // The first through the program, the rest through the reader.
      if (&k == &kinds.front() && d == 0) {
        expect_resume_outcome(checkpoint_lines::sealed(join_lines(lines)), k.args, error);
      } else {
        expect_read_outcome(checkpoint_lines::sealed(join_lines(lines)), k.args, error);
      }
    }
  }
  // A file cut short within its last line (its checksum): the same refusal,
  // at the line where each kind ends.
  std::vector<std::string> cut_messages;
  for (const kind& k : kinds) {
    SCOPED_TRACE(std::string(k.name) + ": cut within the last line");
    const std::string whole = checkpoint_lines::sealed(k.good);
    scratch_dir dir;
    const fs::path name = dir.path / "Checkpoint.n3.i100.txt";
    std::ofstream(name, std::ios::binary) << whole.substr(0, whole.size() - 1);
    const sampling_job job = resumed_job(k.args);
    const std::string error = read_chain_checkpoint(name.string(), job, job.file_chain(0)).error;
    const std::string last = "line " + std::to_string(split_lines(whole).size()) + ": ";
    ASSERT_EQ(error.rfind(last, 0), 0U) << error;
    cut_messages.push_back(error.substr(last.size()));
  }
  EXPECT_EQ(cut_messages[0], cut_messages[1]);
}


}  // namespace
