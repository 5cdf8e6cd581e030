#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "formats/files.h"
#include "formats/sample_reader.h"
#include "graph/packed_graph.h"
#include "graph_fixtures.h"
#include "run_binary.h"

namespace {

const std::string banner = "Running Tessivar\n";
const std::string wrong_count =
    "Wrong number of arguments: \n ombrel n_vars n_its n_samples path\n";
const std::string usage =
    "usage: ombrel [--seed S] [--verify] [--chains K [--threads T] | --chain I]\n"
    "              [--trace [--no-samples]] [--samples FORMAT] [--resume]\n"
    "              [--start FILE] [--quiet] [--max-degree D] [--max-parents P]\n"
    "              [--max-edges M] [--edge-weight W]\n"
    "              [--replicas R [--min-weight W] | --ladder LIST] [--swap-every K]\n"
    "              [--anneal]\n"
    "              n_vars n_its n_samples path\n";

TEST(Driver, WrongArgumentCount) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"5", "10", "2"}, {"5", "10", "2", "out/", "x"},
        {"--seed", "3", "5", "10", "2"}}) {
    scratch_dir dir;
    const run_result r = run_ombrel_in(dir, args);
    EXPECT_EQ(r.status, 2);
    // An error, so on standard error as every other one.
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, wrong_count);
    EXPECT_TRUE(dir.files().empty());
  }
}

struct bad_input {
  std::vector<std::string> args;
  std::string message;  // the first line on standard error
};

TEST(Driver, BadInputIsRejectedBeforeAnyFile) {
  const std::vector<bad_input> cases = {
      {{"abc", "10", "2", "o"},
       "ombrel: invalid n_vars 'abc': expected an integer from 1 to 2147483647"},
      {{"0", "10", "2", "o"},
       "ombrel: invalid n_vars '0': expected an integer from 1 to 2147483647"},
      {{"", "10", "2", "o"},
       "ombrel: invalid n_vars '': expected an integer from 1 to 2147483647"},
      {{" 5", "10", "2", "o"},
       "ombrel: invalid n_vars ' 5': expected an integer from 1 to 2147483647"},
      {{"5", "1e6", "2", "o"},
       "ombrel: invalid n_its '1e6': expected an integer from 0 to 2147483647"},
      {{"5", "2147483648", "2", "o"},
       "ombrel: invalid n_its '2147483648': expected an integer from 0 to "
       "2147483647"},
      {{"5", "10", "10k", "o"},
       "ombrel: invalid n_samples '10k': expected an integer from 0 to "
       "2147483647"},
      {{"5", "10", "-1", "o"},
       "ombrel: invalid n_samples '-1': expected an integer from 0 to "
       "2147483647"},
      {{"--seed", "-1", "5", "10", "2", "o"},
       "ombrel: invalid --seed '-1': expected an integer from 0 to 4294967295"},
      {{"--seed", "4294967296", "5", "10", "2", "o"},
       "ombrel: invalid --seed '4294967296': expected an integer from 0 to "
       "4294967295"},
      {{"--seed"}, "ombrel: option --seed needs a value"},
      // A checkpoint holds the path on a line: one with a line end could
      // never be resumed.
      {{"5", "10", "2", "a\nb/"},
       "ombrel: the path holds a line end: no checkpoint could record it, so the run could "
       "never be resumed"},
      {{"--resume", "5", "10", "2", "out\n/"},
       "ombrel: the path holds a line end: no checkpoint could record it, so the run could "
       "never be resumed"},
      {{"--frob", "5", "10", "2", "o"}, "ombrel: unknown option '--frob'"},
      // Numbers are written as themselves: no sign, blank or leading zero.
      {{"+5", "10", "2", "o"},
       "ombrel: invalid n_vars '+5': expected an integer from 1 to 2147483647"},
      {{"5", "-0", "2", "o"},
       "ombrel: invalid n_its '-0': expected an integer from 0 to 2147483647"},
      {{"5", "10", "007", "o"},
       "ombrel: invalid n_samples '007': expected an integer from 0 to 2147483647"},
      {{"5", "10", "2", "o", "--seed", "+1"},
       "ombrel: invalid --seed '+1': expected an integer from 0 to 4294967295"},
      // Options may stand after the arguments, but only once each.
      {{"5", "10", "2", "o", "--seed", "1", "--seed", "1"},
       "ombrel: option --seed is given more than once"},
      {{"--verify", "5", "10", "2", "o", "--verify"},
       "ombrel: option --verify is given more than once"},
      // --help and --version are served only beside good options.
      {{"--help", "--frob"}, "ombrel: unknown option '--frob'"},
      {{"--version", "--seed", "x"},
       "ombrel: invalid --seed 'x': expected an integer from 0 to 4294967295"},
      {{"--help", "--help"}, "ombrel: option --help is given more than once"},
      // Bounds are counts from 0; a weight is a plain decimal above 0.
      {{"--max-degree", "-1", "5", "10", "2", "o"},
       "ombrel: invalid --max-degree '-1': expected an integer from 0 to 2147483647"},
      {{"--max-parents", "two", "5", "10", "2", "o"},
       "ombrel: invalid --max-parents 'two': expected an integer from 0 to 2147483647"},
      {{"--max-edges", "1.5", "5", "10", "2", "o"},
       "ombrel: invalid --max-edges '1.5': expected an integer from 0 to 2147483647"},
      {{"--edge-weight", "0", "5", "10", "2", "o"},
       "ombrel: invalid --edge-weight '0': expected a decimal number greater than 0, such as "
       "0.5"},
      {{"--edge-weight", "-0.5", "5", "10", "2", "o"},
       "ombrel: invalid --edge-weight '-0.5': expected a decimal number greater than 0, such "
       "as 0.5"},
      {{"--edge-weight", "nan", "5", "10", "2", "o"},
       "ombrel: invalid --edge-weight 'nan': expected a decimal number greater than 0, such as "
       "0.5"},
      {{"--edge-weight", "1e-3", "5", "10", "2", "o"},
       "ombrel: invalid --edge-weight '1e-3': expected a decimal number greater than 0, such "
       "as 0.5"},
      {{"--edge-weight", "0.000", "5", "10", "2", "o"},
       "ombrel: invalid --edge-weight '0.000': expected a decimal number greater than 0, such "
       "as 0.5"},
      {{"--edge-weight", ".", "5", "10", "2", "o"},
       "ombrel: invalid --edge-weight '.': expected a decimal number greater than 0, such as "
       "0.5"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    const run_result r = run_ombrel_in(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, banner) << c.message;
    EXPECT_EQ(r.err, c.message + "\n" + usage);
    EXPECT_TRUE(dir.files().empty()) << c.message;
  }
}

// Options stand anywhere; after "--" everything is an argument, even a path
// that looks like an option.
TEST(Driver, OptionsAnywhereAndDoubleDash) {
  struct placement {
    std::vector<std::string> args;
    std::string sample;
  };
  const std::vector<placement> cases = {
      {{"5", "100", "1", "a", "--seed", "7"}, "aVorn.n5.it100.sample1.rNet"},
      {{"5", "--seed", "7", "100", "1", "b"}, "bVorn.n5.it100.sample1.rNet"},
      {{"--seed", "7", "--", "5", "100", "1", "--c"}, "--cVorn.n5.it100.sample1.rNet"},
  };
  scratch_dir dir;
  std::string first;
  for (const auto& c : cases) {
    const run_result r = run_ombrel_in(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Seed: 7\n"), std::string::npos) << r.out;
    const std::string sample = read_file(dir.path / c.sample);
    EXPECT_FALSE(sample.empty()) << c.sample;
    if (first.empty()) first = sample;
    EXPECT_EQ(sample, first) << c.sample;
  }
  // After "--" an option is an argument, so here there are five.
  const run_result r = run_ombrel_in(dir, {"--", "--seed", "7", "5", "100", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, banner);
  EXPECT_EQ(r.err, wrong_count);
}

TEST(Driver, HelpAndVersion) {
  scratch_dir dir;
  const run_result help = run_ombrel_in(dir, {"5", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(usage, 0), 0U) << help.out;
  EXPECT_NE(help.out.find("exit status"), std::string::npos);
  const run_result version = run_ombrel_in(dir, {"--version", "--seed", "3"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("ombrel [0-9.]+\n")))
      << version.out;
}

const std::regex summary_line(
    "Percentage of success: (0|0\\.[0-9]+|1) Time taken: [0-9.e+-]+ seconds");

TEST(Driver, SampleRunWritesEveryFile) {
  scratch_dir dir;
  fs::create_directory(dir.path / "out");
  const run_result r = run_ombrel_in(dir, {"--seed", "7", "5", "100", "3", "out/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, banner +
                       "number of nodes 5 number of iterations for each sample: "
                       "100 for a total of 3 samples\n"
                       "Saving files in : out/\nSeed: 7\n");
  EXPECT_EQ(dir.files(),
            (std::set<std::string>{"out/Vorn.n5.it100.sample1.rNet",
                                   "out/Vorn.n5.it100.sample2.rNet",
                                   "out/Vorn.n5.it100.sample3.rNet",
                                   "out/TessivarSummary.n5.i100.txt"}));
  const std::regex sample_file("V1,V2,V3,V4,V5\n([01](,[01]){4}\n){5}");
  for (int s = 1; s <= 3; ++s) {
    const std::string text = read_file(
        dir.path / ("out/Vorn.n5.it100.sample" + std::to_string(s) + ".rNet"));
    EXPECT_TRUE(std::regex_match(text, sample_file)) << text;
  }
  const std::string summary = read_file(dir.path / "out/TessivarSummary.n5.i100.txt");
  EXPECT_TRUE(std::regex_match(summary, summary_line)) << summary;
}

TEST(Driver, SameSeedSameFiles) {
  scratch_dir first;
  scratch_dir second;
  for (const scratch_dir* d : {&first, &second}) {
    ASSERT_EQ(run_ombrel_in(*d, {"--seed", "7", "6", "2000", "4", "s"}).status, 0);
  }
  for (int s = 1; s <= 4; ++s) {
    const std::string name = "sVorn.n6.it2000.sample" + std::to_string(s) + ".rNet";
    EXPECT_EQ(read_file(first.path / name), read_file(second.path / name)) << name;
  }
}

// A weight whose square is 0 in double precision: the walk never adds a
// pair of arrows, so it stays among the undirected graphs, and says so.
TEST(Driver, AWeightTooSmallForArrowsIsNoted) {
  scratch_dir dir;
  const std::string tiny = "0." + std::string(169, '0') + "1";
  const run_result r =
      run_ombrel_in(dir, {"--seed", "3", "--edge-weight", tiny, "6", "2000", "5", ""});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nEdge weight: " + tiny + "\nnote: --edge-weight " + tiny +
                       " is so small that no pair of arrows is ever added: the walk keeps to "
                       "undirected graphs\n"),
            std::string::npos)
      << r.out;
  graph_matrix g = make_matrix(6);
  for (int s = 1; s <= 5; ++s) {
    const sample_read read =
        read_sample_file(
            (dir.path / ("Vorn.n6.it2000.sample" + std::to_string(s) + ".rNet")).string());
    ASSERT_EQ(read.error, "");
    to_graph_matrix(read.graph, g);
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) EXPECT_EQ(g[i][j], g[j][i]) << "sample " << s;
    }
  }
  // An ordinary small weight gives no note.
  EXPECT_EQ(run_ombrel_in(dir, {"--seed", "3", "--edge-weight", "0.001", "4", "10", "1", ""})
                .out.find("note:"),
            std::string::npos);
}

TEST(Driver, SeedIsPrintedWhenDrawn) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, {"3", "1", "1", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nSeed: [0-9]+\n$"))) << r.out;
}

TEST(Driver, PathIsAPlainPrefix) {
  struct prefix_case {
    std::string path;
    std::string first_sample;
    std::string summary;
  };
  for (const auto& c : std::vector<prefix_case>{
           {"out", "outVorn.n4.it10.sample1.rNet", "outTessivarSummary.n4.i10.txt"},
           {"", "Vorn.n4.it10.sample1.rNet", "TessivarSummary.n4.i10.txt"}}) {
    scratch_dir dir;
    const run_result r = run_ombrel_in(dir, {"4", "10", "1", c.path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.files(), (std::set<std::string>{c.first_sample, c.summary}));
  }
}

TEST(Driver, OneNode) {
  scratch_dir dir;
  ASSERT_EQ(run_ombrel_in(dir, {"1", "50", "2", "x"}).status, 0);
  EXPECT_EQ(read_file(dir.path / "xVorn.n1.it50.sample2.rNet"), "V1\n0\n");
  EXPECT_EQ(read_file(dir.path / "xTessivarSummary.n1.i50.txt").rfind(
                "Percentage of success: 0 Time taken: ", 0),
            0U);
}

TEST(Driver, ProgressEveryHundredSamples) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, {"--seed", "1", "3", "1", "250", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with("Seed: 1\n100 Samples=>Done\n200 Samples=>Done\n"))
      << r.out;
  EXPECT_EQ(dir.files().size(), 251U);
}

TEST(Driver, NoSamplesStillWritesSummary) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"4", "10", "0", ""}, {"4", "0", "3", ""}}) {
    scratch_dir dir;
    const run_result r = run_ombrel_in(dir, args);
    EXPECT_EQ(r.status, 0);
    const std::string summary_name = "TessivarSummary.n4.i" + args[1] + ".txt";
    EXPECT_EQ(dir.files().count(summary_name), 1U);
    // 0 / 0 accepted moves: the platform's text for not-a-number.
    EXPECT_TRUE(std::regex_match(read_file(dir.path / summary_name),
                                 std::regex("Percentage of success: -?nan Time "
                                            "taken: [0-9.e+-]+ seconds")));
  }
}

// Under a file size limit (ulimit -f, in blocks of 512 bytes for sh) a file
// that grows past it fails as on a full disk: named with the reason, the
// run going on and ending with exit 1, no temporary file left.
TEST(Driver, AFileSizeLimitIsAWriteFailure) {
  struct limited {
    std::string args;
    std::string failed;   // a file reported
    std::string blocked;  // a folder in the place of a file, to fail it first ("": none)
  };
  // 300 nodes: sample files of 180 kB, checkpoints of 90 kB. A summary that
  // cannot be written leaves a checkpoint to write.
  const std::vector<limited> cases = {
      {"--seed 1 300 10 2 ./", "Cannot write the output file. ./Vorn.n300.it10.sample1.rNet",
       ""},
      {"--seed 1 --trace --no-samples 300 10 2 ./",
       "Cannot write the output file. ./Checkpoint.n300.i10.txt", "TessivarSummary.n300.i10.txt"},
  };
  for (const limited& c : cases) {
    SCOPED_TRACE(c.args);
    scratch_dir dir;
    if (!c.blocked.empty()) fs::create_directory(dir.path / c.blocked);
    const std::string script =
        "ulimit -f 100 && exec " + shell_quote(OMBREL_BINARY) + " " + c.args;
    const run_result r = run_program_in(dir, "sh", {"-c", script});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.failed + ": File too large\n"), std::string::npos) << r.err;
    for (const std::string& f : dir.files()) {
      EXPECT_EQ(f.find(".writing."), std::string::npos) << f;
      if (fs::is_regular_file(dir.path / f)) {
        EXPECT_LE(fs::file_size(dir.path / f), 100U * 512U) << f;
      }
    }
  }
}

// A prefix whose folder is missing stops the run before the walk: one
// message naming the program, the first file it would write and the
// reason, nothing written.
TEST(Driver, AMissingFolderStopsTheRunAtOnce) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, {"3", "1000000000", "2", "missing/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ombrel: Cannot open the output file. missing/Run.n3.i1000000000.json: No "
                   "such file or directory\n");
  EXPECT_TRUE(dir.files().empty());
}

// A file system that fills up during the run (a 16 kB tmpfs in a mount
// namespace of its own): the files that fail are named with the reason,
// the run goes on, and no cut file is left under a final name.
TEST(Driver, FullDiskLeavesOnlyWholeFiles) {
  scratch_dir dir;
  scratch_dir outside;
  const std::string out = shell_quote(outside.path.string());
  const std::string script = "mount -t tmpfs -o size=16k tmpfs " +
                             shell_quote(dir.path.string()) + " && cd " +
                             shell_quote(dir.path.string()) + " && " +
                             shell_quote(OMBREL_BINARY) + " --seed 1 30 10 20 ./ >/dev/null 2>" +
                             out + "/err; echo $? >" + out + "/status; ls -A >" + out +
                             "/listing; cat " + out + "/err " + out + "/status " + out +
                             "/listing";
  const run_result r = run_program_in(outside, "unshare", {"--mount", "sh", "-c", script});
  if (r.out.empty()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> errors;
  std::string status;
  std::vector<std::string> files;
  std::vector<std::string> notes;  // what to do once the files can be written
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Cannot")) {
      errors.push_back(line);
    } else if (line.starts_with("ombrel: ") || line.starts_with(OMBREL_BINARY)) {
      notes.push_back(line);
    } else if (status.empty()) {
      status = line;
    } else {
      files.push_back(line);
    }
  }
  EXPECT_EQ(status, "1");
  ASSERT_FALSE(errors.empty());
  // A sample failed, so the chain is not complete: no summary, and the
  // run says how to finish it.
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes[0].find("failed, so the chain is not complete"), std::string::npos)
      << notes[0];
  for (const std::string& e : errors) {
    EXPECT_NE(e.find(": No space left on device"), std::string::npos) << e;
  }
  // Each file either failed (and is gone) or stands whole under its name: no
  // cut file, no temporary one left behind.
  EXPECT_FALSE(files.empty());
  for (const std::string& f : files) {
    EXPECT_EQ(f.find(".writing."), std::string::npos) << f;
  }
  // 20 samples, no summary; the checkpoint and the run's record (written
  // at the start and again at the end) are counted apart: whole in the
  // listing or reported, or both.
  const auto is_checkpoint = [](const std::string& line) {
    return line.find("Checkpoint.") != std::string::npos || line.find("Run.n") != std::string::npos;
  };
  EXPECT_LE(std::count_if(files.begin(), files.end(), is_checkpoint), 2);
  EXPECT_EQ(files.size() + errors.size() -
                static_cast<std::size_t>(std::count_if(files.begin(), files.end(), is_checkpoint) +
                                         std::count_if(errors.begin(), errors.end(), is_checkpoint)),
            20U);
  EXPECT_EQ(std::count(files.begin(), files.end(), "TessivarSummary.n30.i10.txt"), 0);
}

// A reader that stops early (| head) neither stops the run nor goes unsaid.
TEST(Driver, ClosedStandardOutputIsReportedNotFatal) {
  scratch_dir dir;
  const std::string script = shell_quote(OMBREL_BINARY) +
                             " --seed 1 3 10 300 o 2>err | head -c 1 >/dev/null; "
                             "cat err; ls | grep -c Vorn";
  const run_result r = run_program_in(dir, "bash", {"-c", script});
  EXPECT_EQ(r.out, "ombrel: cannot write to standard output\n300\n");
  EXPECT_TRUE(fs::exists(dir.path / "oTessivarSummary.n3.i10.txt"));
}

TEST(Driver, TooManyNodesFailsCleanly) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, {"2000000000", "1", "1", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("ombrel: not enough memory for 2000000000 nodes", 0), 0U)
      << r.err;
  EXPECT_TRUE(dir.files().empty());
}

// Under a real address-space limit (ulimit -v, in kB) the run that cannot
// fit stops before it allocates, naming that limit; one that fits runs.
TEST(Driver, AnAddressSpaceLimitIsHeld) {
  // The sanitizers map terabytes of shadow memory: nothing runs under ulimit -v.
  if (sanitized) GTEST_SKIP() << "the sanitizers cannot run under ulimit -v";
  struct limited {
    std::string args;
    int status;
    std::string message;  // the start of standard error
  };
  // 20000 nodes need about 565 MB (with the neighbour lists) and 400 MB for the
  // text of a checkpoint; 300 nodes, 4 chains on 4 threads: a few MB,
  // beside 4 threads' stacks and heaps (about 72 MB each).
  const std::vector<limited> cases = {
      {"20000 1 1 x", 1,
       "ombrel: not enough memory for 20000 nodes (about 965 MB needed, "},
      {"--chains 4 --threads 4 300 100 2 x", 0, ""},
      {"--chains 40 --threads 40 300 100 2 x", 1,
       "ombrel: not enough memory for 300 nodes in each of 40 chains at once (about 10 MB "
       "needed, nothing left under the address-space limit, ulimit -v, beside the stacks and "
       "heaps of 40 threads (about "},
      // Copies of few nodes need less than a megabyte in all (the engine's
      // size sets the figure): the figures say so.
      {"--replicas 8 --chains 4 --threads 12 20 10 1 x", 1,
       "ombrel: not enough memory for 20 nodes in each of 4 chains at once, 8 copies each (about "},
  };
  for (const limited& c : cases) {
    SCOPED_TRACE(c.args);
    scratch_dir dir;
    const std::string script = "ulimit -v 400000 && exec " + shell_quote(OMBREL_BINARY) + " " + c.args;
    const run_result r = run_program_in(dir, "sh", {"-c", script});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0U) << r.err;
    if (c.status == 1) {
      EXPECT_NE(r.err.find(" left under the address-space limit, ulimit -v"), std::string::npos)
          << r.err;
      // Less than a megabyte is said in kB, never as 0 MB.
      EXPECT_EQ(r.err.find(" 0 MB"), std::string::npos) << r.err;
      EXPECT_TRUE(dir.files().empty());
    }
  }
}

TEST(Files, SampleFileLayout) {
  scratch_dir dir;
  const std::string name = (dir.path / "g.rNet").string();
  ASSERT_EQ(write_sample_file(name, to_bit_graph(graph_from_edges(4, "0>2 1>2 2-3")).out).status,
            file_status::ok);
  EXPECT_EQ(read_file(name), "V1,V2,V3,V4\n0,0,1,0\n0,0,1,0\n0,0,0,1\n0,0,1,0\n");
}

TEST(Files, SummaryRatioFormat) {
  scratch_dir dir;
  const std::string name = (dir.path / "s.txt").string();
  const auto start = std::chrono::steady_clock::now() - std::chrono::milliseconds(2500);
  ASSERT_EQ(write_summary_file(name, 1234, 10, 1000, start).status, file_status::ok);
  const std::string text = read_file(name);
  EXPECT_TRUE(std::regex_match(text, std::regex("Percentage of success: 0\\.1234 "
                                                "Time taken: 2\\.[5-9][0-9]* seconds")))
      << text;
}

TEST(Files, CountersBeyondThirtyTwoBits) {
  scratch_dir dir;
  const std::string name = (dir.path / "s.txt").string();
  ASSERT_EQ(write_summary_file(name, 3000000000LL, 2, 2000000000,
                               std::chrono::steady_clock::now())
                .status,
            file_status::ok);
  EXPECT_EQ(read_file(name).rfind("Percentage of success: 0.75 Time taken: ", 0), 0U);
}

}  // namespace

namespace {

// One generator serves the whole run: two samples of 1000 iterations walk
// exactly as one sample of 2000 does, instead of replaying a reseeded stream.
TEST(Driver, SamplesContinueOneRandomStream) {
  scratch_dir dir;
  ASSERT_EQ(run_ombrel_in(dir, {"--seed", "5", "6", "1000", "2", "a"}).status, 0);
  ASSERT_EQ(run_ombrel_in(dir, {"--seed", "5", "6", "2000", "1", "b"}).status, 0);
  const std::string second = read_file(dir.path / "aVorn.n6.it1000.sample2.rNet");
  EXPECT_EQ(second, read_file(dir.path / "bVorn.n6.it2000.sample1.rNet"));
  EXPECT_NE(second, read_file(dir.path / "aVorn.n6.it1000.sample1.rNet"));
}

}  // namespace

namespace {

// The generator is std::mt19937 with fixed reductions, so a seed names the
// same walk on every compiler and platform; this pins two such walks, the
// second one long enough to hold many arrows (so every move has been used).
TEST(Driver, SeededWalkIsPinned) {
  struct pinned {
    std::vector<std::string> args;
    std::string sample;
    std::string content;
    std::string ratio;
  };
  const std::vector<pinned> walks = {
      {{"--seed", "7", "5", "1000", "1", ""},
       "Vorn.n5.it1000.sample1.rNet",
       "V1,V2,V3,V4,V5\n"
       "0,1,0,0,1\n"
       "1,0,0,1,1\n"
       "0,0,0,1,1\n"
       "0,1,1,0,0\n"
       "1,1,1,0,0\n",
       "0.102"},
      {{"--seed", "7", "8", "20000", "1", ""},
       "Vorn.n8.it20000.sample1.rNet",
       "V1,V2,V3,V4,V5,V6,V7,V8\n"
       "0,0,0,1,1,0,0,1\n"
       "1,0,0,1,0,1,0,1\n"
       "0,0,0,1,1,1,1,1\n"
       "0,0,0,0,0,0,0,1\n"
       "1,0,0,1,0,1,0,0\n"
       "0,0,0,1,0,0,0,1\n"
       "0,0,1,0,1,0,0,1\n"
       "0,0,0,0,0,0,0,0\n",
       "0.10355"},
  };
  for (const auto& w : walks) {
    scratch_dir dir;
    ASSERT_EQ(run_ombrel_in(dir, w.args).status, 0);
    EXPECT_EQ(read_file(dir.path / w.sample), w.content) << w.sample;
    const std::string summary = "TessivarSummary.n" + w.args[2] + ".i" + w.args[3] + ".txt";
    EXPECT_EQ(read_file(dir.path / summary).rfind("Percentage of success: " + w.ratio +
                                                      " Time taken: ",
                                                  0),
              0U);
  }
}

}  // namespace

namespace {

// Checking the fast engine against the reference changes nothing written.
TEST(Driver, VerifyWritesTheSameSamples) {
  scratch_dir dir;
  ASSERT_EQ(run_ombrel_in(dir, {"--seed", "3", "9", "2000", "3", "f"}).status, 0);
  const run_result r = run_ombrel_in(dir, {"--verify", "--seed", "3", "9", "2000", "3", "v"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (int s = 1; s <= 3; ++s) {
    const std::string name = "Vorn.n9.it2000.sample" + std::to_string(s) + ".rNet";
    EXPECT_EQ(read_file(dir.path / ("f" + name)), read_file(dir.path / ("v" + name)));
  }
}

}  // namespace

namespace {

// The user guide quotes the help text; the two must not drift apart.
TEST(Driver, HelpMatchesTheGuide) {
  scratch_dir dir;
  const std::string help = run_ombrel_in(dir, {"--help"}).out;
  const std::string guide = read_file(fs::path(OMBREL_SOURCE_DIR) / "docs/guide.md");
  EXPECT_NE(guide.find("```text\n" + help + "```\n"), std::string::npos);
}

}  // namespace
