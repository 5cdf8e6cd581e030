// ombrel --independent: its command line, its limits, a stop by signal,
// and files that do not depend on the threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "formats/digraph6.h"
#include "formats/json_value.h"
#include "formats/sample_reader.h"
#include "run_binary.h"

namespace {

std::string field(const std::string& json, const std::string& name) {
  // Appended piece by piece: g++ 12 warns falsely on "literal" + string.
  std::string pattern = "\"";
  pattern += name;
  pattern += "\": (\"[^\"]*\"|[-0-9.e+]+|null|true|false|\\[[^\\]]*\\])";
  std::smatch m;
  return std::regex_search(json, m, std::regex(pattern)) ? m[1].str() : std::string();
}

struct refusal_case {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // the first line of standard error
};

TEST(IndependentCommand, BadCommandLinesAreRefusedBeforeAnythingIsWritten) {
  const std::vector<refusal_case> cases = {
      {"no samples", {"--independent", "0", "5", "o"},
       "ombrel: invalid --independent '0': expected an integer from 1 to 2147483647"},
      {"one chain", {"--independent", "10", "--chains", "1", "5", "o"},
       "ombrel: invalid --chains '1': expected an integer from 2 to 4096"},
      {"no path", {"--independent", "10", "5"},
       "ombrel: expected n_vars and path after the options, found 1 arguments"},
      {"no nodes", {"--independent", "10", "0", "o"},
       "ombrel: invalid n_vars '0': expected an integer from 1 to 2147483647"},
      {"anneal", {"--independent", "10", "--anneal", "5", "o"},
       "ombrel: --anneal does not go with --independent"},
      {"no seconds", {"--independent", "10", "--max-seconds", "0", "5", "o"},
       "ombrel: invalid --max-seconds '0': expected a number of seconds above 0 and at most 1e9 "
       "(about 31 years), such as 3600, 0.5 or 1e6"},
      // Beyond what the clock can count: it used to stop at once.
      {"seconds past the clock", {"--independent", "10", "--max-seconds", "9223372035", "5", "o"},
       "ombrel: invalid --max-seconds '9223372035': expected a number of seconds above 0 and at "
       "most 1e9 (about 31 years), such as 3600, 0.5 or 1e6"},
      {"no iterations", {"--independent", "10", "--max-iterations", "0", "5", "o"},
       "ombrel: invalid --max-iterations '0': expected an integer from 1 to "
       "9223372036854775807"},
      {"bad bound", {"--independent", "10", "--max-parents", "-1", "5", "o"},
       "ombrel: invalid --max-parents '-1': expected an integer from 0 to 2147483647"},
      {"bad weight", {"--independent", "10", "--edge-weight", "0", "5", "o"},
       "ombrel: invalid --edge-weight '0': expected a decimal number greater than 0, such as "
       "0.5"},
      {"weight and replicas", {"--independent", "10", "--edge-weight", "0.5", "--replicas", "3",
                               "5", "o"},
       "ombrel: --edge-weight weights the one walk; with --replicas the weight-1 copy is the "
       "walk sampled: give one of them"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const run_result r = run_ombrel_in(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_TRUE(dir.files().empty());
  }
}

// The mode's own help, with or without N, and without the arguments.
TEST(IndependentCommand, HelpIsTheModesOwn) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--independent", "--help"}, {"--independent", "5", "--help"}}) {
    scratch_dir dir;
    const run_result r = run_ombrel_in(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: ombrel --independent N ", 0), 0U) << r.out;
    EXPECT_NE(r.out.find("evidence, not proof"), std::string::npos);
    EXPECT_NE(r.out.find("These\n     starts are not samples."), std::string::npos);
    EXPECT_TRUE(dir.files().empty());
  }
}

struct limit_case {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // in standard error
  std::string warmed_up;  // the record's "warmed_up"
};

// A limit met first ends the run with status 3, says so, and leaves the
// record; the samples need more than the limit: none is taken.
TEST(IndependentCommand, ALimitStopsTheRunAndTheRecordSaysWhere) {
  // The warm-up of this run, to set a limit just beyond it.
  const std::vector<std::string> small = {"--independent", "400", "--seed", "3", "5", ""};
  scratch_dir full;
  ASSERT_EQ(run_ombrel_in(full, small).status, 0);
  const std::string warm_up =
      field(read_file(full.path / "Independent.n5.json"), "warm_up_iterations");
  ASSERT_FALSE(warm_up.empty());
  std::vector<std::string> beyond = {"--max-iterations", std::to_string(std::stoll(warm_up) + 1)};
  beyond.insert(beyond.end(), small.begin(), small.end());
  const std::vector<limit_case> cases = {
      {"iterations in the warm-up",
       {"--independent", "100", "--seed", "1", "--max-iterations", "1000", "8", ""},
       "ombrel: iteration limit reached during the warm-up, after 1000 iterations per chain",
       "false"},
      {"seconds", {"--independent", "1000", "--seed", "1", "--max-seconds", "0.3", "60", ""},
       "ombrel: time limit reached during the warm-up", "false"},
      {"samples beyond the limit", beyond, "ombrel: the samples need ", "true"},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const run_result r = run_ombrel_in(dir, c.args);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    const std::string n = c.args[c.args.size() - 2];
    std::string name = "Independent.n";
    name += n;
    name += ".json";
    const std::string record = read_file(dir.path / name);
    EXPECT_NE(field(record, "status").find("limit"), std::string::npos) << record;
    EXPECT_EQ(field(record, "warmed_up"), c.warmed_up);
    EXPECT_EQ(rnet_files(dir), 0);
  }
}

struct walk_case {
  const char* name;
  std::vector<std::string> options;
  std::string method;  // the console's line
};

class IndependentWalks : public testing::TestWithParam<walk_case> {};

// The threads change nothing in the files (the record's time, command line
// and threads aside), and the console says which walk ran. On 1 and 2
// threads the 3 chains take turns at their samples, on 2 moving from
// thread to thread.
TEST_P(IndependentWalks, FilesDoNotDependOnTheThreads) {
  const walk_case& c = GetParam();
  std::vector<std::map<std::string, std::string>> runs;
  for (const char* threads : {"1", "2", "3"}) {
    scratch_dir dir;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--independent", "60", "--chains", "3", "--threads", threads,
                             "--seed", "8", "6", ""});
    const run_result r = run_ombrel_in(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.method), std::string::npos) << r.out;
    auto files = written_files(dir);
    std::string& record = files["Independent.n6.json"];
    record = std::regex_replace(record, std::regex("\"(seconds|command|threads)\": [^\n]*"), "");
    EXPECT_EQ(rnet_files(dir), 60);
    runs.push_back(files);
  }
  EXPECT_EQ(runs[0], runs[2]);
  EXPECT_EQ(runs[1], runs[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, IndependentWalks,
    testing::Values(walk_case{"plain", {}, "Method: plain walk, 3 chains from random-DAG starts"},
                    walk_case{"replicas",
                              {"--replicas", "3"},
                              "Method: replica exchange (3 copies per chain), 3 chains"}),
    [](const testing::TestParamInfo<walk_case>& info) { return std::string(info.param.name); });

// SIGINT while the samples are drawn: status 130, the record says so, and
// every sample written is whole and counted.
TEST(IndependentCommand, ASignalKeepsWhatWasWritten) {
  scratch_dir dir;
  const std::string out = (dir.path / ".stdout").string();
  const std::string err = (dir.path / ".stderr").string();
  const pid_t pid = start_program_in(dir, OMBREL_BINARY,
                                     {"--independent", "1000000", "--seed", "2", "8", ""}, out,
                                     err);
  for (int wait = 0; wait < 4000 && rnet_files(dir) < 5; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGINT);
  int raw = 0;
  waitpid(pid, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 130) << read_file(err);
  EXPECT_NE(read_file(err).find("stopped by SIGINT reached after "), std::string::npos)
      << read_file(err);
  fs::remove(out);
  fs::remove(err);
  const std::string record = read_file(dir.path / "Independent.n8.json");
  EXPECT_EQ(field(record, "status"), "\"stopped by SIGINT\"");
  const std::string written = field(record, "written");
  int total = 0;
  const std::regex digits("[0-9]+");
  for (std::sregex_iterator it(written.begin(), written.end(), digits), end;
       it != end; ++it) {
    total += std::stoi(it->str());
  }
  EXPECT_GE(total, 5);
  EXPECT_EQ(total, rnet_files(dir));
  for (const std::string& name : dir.files()) {
    if (!name.ends_with(".rNet")) continue;
    EXPECT_EQ(read_sample_file((dir.path / name).string()).error, "") << name;
  }
}

}  // namespace

namespace {

std::map<std::string, std::string> contents(const scratch_dir& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : dir.files()) out[name] = read_file(dir.path / name);
  return out;
}

}  // namespace

// With a spacing equal to a plain run's n_its the two kinds name their
// chains' files alike: neither writes over what the other left, whether
// complete or stopped, and chains beyond the independent run's go on.
TEST(IndependentCommand, APlainRunAndAnIndependentRunNeverWriteTheSameFiles) {
  const std::vector<std::string> independent = {"--independent", "40", "--chains", "2",
                                                "--threads",     "2",  "--seed",   "1",
                                                "5",             ""};
  scratch_dir first;
  ASSERT_EQ(run_ombrel_in(first, independent).status, 0);
  const std::string spacing = field(read_file(first.path / "Independent.n5.json"), "spacing");
  ASSERT_FALSE(spacing.empty());
  const std::map<std::string, std::string> before = contents(first);
  const std::vector<std::vector<std::string>> plain_runs = {
      {"--chains", "2", "--seed", "1", "5", spacing, "5", ""},
      {"--chain", "1", "--seed", "1", "5", spacing, "5", ""},
      {"--resume", "--chains", "2", "--seed", "1", "5", spacing, "5", ""},
  };
  for (const std::vector<std::string>& args : plain_runs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const run_result r = run_ombrel_in(first, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would write over the independent samples recorded in"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(contents(first), before);
  }
  EXPECT_EQ(run_ombrel_in(first, {"--chain", "2", "--seed", "1", "5", spacing, "5", ""}).status,
            0);

  scratch_dir second;
  ASSERT_EQ(run_ombrel_in(second, plain_runs[0]).status, 0);
  const std::map<std::string, std::string> plain = contents(second);
  const run_result r = run_ombrel_in(second, independent);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("would be written over those of a run of ombrel"), std::string::npos)
      << r.err;
  for (const auto& [name, text] : plain) {
    EXPECT_EQ(read_file(second.path / name), text) << name;
  }
  EXPECT_EQ(field(read_file(second.path / "Independent.n5.json"), "status"),
            "\"files held by another run\"");
}

// --samples digraph6 writes the same graphs as the sample files, one line
// each in one file per chain; the console ends as a run's, and the record
// holds the version, the command and the options as resolved.
TEST(IndependentCommand, Digraph6HoldsTheSamplesAndTheRecordTheRun) {
  const std::vector<std::string> args = {"--independent", "40", "--chains", "2", "--seed", "2",
                                         "--max-degree", "3", "5", ""};
  scratch_dir rnet;
  ASSERT_EQ(run_ombrel_in(rnet, args).status, 0);
  std::vector<std::string> d6_args = {"--samples", "digraph6"};
  d6_args.insert(d6_args.end(), args.begin(), args.end());
  scratch_dir d6;
  // As the program wrote it, its timed Done line included.
  const run_result r = run_program_in(d6, OMBREL_BINARY, d6_args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rnet_files(d6), 0);
  EXPECT_NE(r.out.find("\nVerdict: 40 samples"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nDone: 40 samples of 2 chains in "), std::string::npos) << r.out;
  const std::string record = read_file(d6.path / "Independent.n5.json");
  const std::string spacing = field(record, "spacing");
  for (int k = 0; k < 2; ++k) {
    const std::string lines = read_file(d6.path / ("Samples.n5.i" + spacing + ".chain" +
                                                   std::to_string(k) + ".d6"));
    std::size_t at = 0;
    for (int s = 1; s <= 20; ++s) {
      const std::size_t end = lines.find('\n', at);
      ASSERT_NE(end, std::string::npos) << "chain " << k << " sample " << s;
      bit_graph g;
      std::string error;
      ASSERT_TRUE(read_digraph6(std::string_view(lines).substr(at, end - at), 5, g, error))
          << error;
      const sample_read expected =
          read_sample_file((rnet.path / ("Vorn.n5.it" + spacing + ".chain" + std::to_string(k) +
                                         ".sample" + std::to_string(s) + ".rNet"))
                               .string());
      ASSERT_EQ(expected.error, "");
      EXPECT_EQ(g.out.bits, expected.graph.out.bits) << "chain " << k << " sample " << s;
      at = end + 1;
    }
    EXPECT_EQ(at, lines.size());
  }
  EXPECT_EQ(field(record, "sample_format"), "\"digraph6\"");
  EXPECT_TRUE(field(record, "version").starts_with("\"0.")) << record;
  EXPECT_NE(field(record, "command").find("\"--samples\", \"digraph6\""), std::string::npos)
      << record;
  EXPECT_EQ(field(record, "start_sides"), "[\"random-dag\", \"random-undirected\"]");
  EXPECT_NE(record.find("\"max_degree\": 3"), std::string::npos) << record;
  EXPECT_NE(record.find("\"verdict\": {"), std::string::npos) << record;
}

// The record's lags are those the spacing was read from: each measure's
// three windows, longest first, one of them the verdict's, in iterations;
// the spacing is the longest lag (never below the record interval), and
// spacing_set_by names it. On 7 nodes undirected varies, so the two-state
// reading is there too.
TEST(IndependentCommand, TheRecordSaysWhichLagSetTheSpacing) {
  scratch_dir dir;
  ASSERT_EQ(
      run_ombrel_in(dir, {"--independent", "40", "--chains", "4", "--seed", "3", "7", ""}).status,
      0);
  json_value record;
  std::string error;
  ASSERT_TRUE(read_json(read_file(dir.path / "Independent.n7.json"), record, error)) << error;
  const auto number = [](const json_value* v) { return v == nullptr ? -1.0 : v->number; };
  const double window = number(record.find("window_iterations"));
  const double interval = number(record.find("record_interval"));
  const json_value* lags = record.find("lags");
  ASSERT_NE(lags, nullptr);
  ASSERT_EQ(lags->members.size(), 8U);
  double most = 0;
  for (const auto& [name, windows] : lags->members) {
    ASSERT_EQ(windows.items.size(), 3U) << name;
    bool verdicts = false;
    for (std::size_t w = 0; w < 3; ++w) {
      const json_value& x = windows.items[w];
      const double length = number(x.find("window_iterations"));
      if (w > 0) {
        EXPECT_LT(length, number(windows.items[w - 1].find("window_iterations"))) << name;
      }
      verdicts = verdicts || length == window;
      for (const char* s : {"measure", "indicator_5", "indicator_95", "two_states"}) {
        const json_value* lag = x.find(s);
        ASSERT_NE(lag, nullptr) << name << " " << s;
        if (lag->what == json_value::kind::null) continue;
        EXPECT_EQ(std::fmod(lag->number, interval), 0) << name << " " << s;
        EXPECT_LE(lag->number, length) << name << " " << s;
        most = std::max(most, lag->number);
      }
    }
    EXPECT_TRUE(verdicts) << name;
  }
  EXPECT_NE(lags->find("undirected")->items[0].find("two_states")->what, json_value::kind::null);
  EXPECT_EQ(number(record.find("spacing")), std::max(interval, most));
  const json_value* set_by = record.find("spacing_set_by");
  ASSERT_NE(set_by, nullptr);
  ASSERT_EQ(set_by->what, json_value::kind::object);
  EXPECT_EQ(number(set_by->find("lag_iterations")), most);
  // The lag it names is there, in the window it names (ties aside, the
  // longest).
  const json_value* named = lags->find(set_by->find("measure")->text);
  ASSERT_NE(named, nullptr);
  bool found = false;
  for (const json_value& x : named->items) {
    if (number(x.find("window_iterations")) != number(set_by->find("window_iterations"))) continue;
    found = number(x.find(set_by->find("series")->text)) == most;
  }
  EXPECT_TRUE(found) << "spacing_set_by names no lag of " << most;
}

// A prefix whose folder is missing stops the run at once, with the message a
// run gives: the program, the first file it would write, the reason.
TEST(IndependentCommand, AMissingFolderStopsTheRunAtOnce) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, {"--independent", "10", "5", "missing/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ombrel: Cannot open the output file. missing/Independent.n5.json: No such "
                   "file or directory\n");
  EXPECT_TRUE(dir.files().empty());
}

#ifdef OMBREL_STATS_BINARY
// One verdict: what the mode prints at its end and records is what
// ombrel-stats says of the folder alone, and the exit status says it too:
// 0 when the kept samples pass, 4 when they fail (every sample and the
// record still written). Seeds 164 and 2 of this run were seen to fall on
// either side (164 fails on undirected, which its warm-up never met, so
// that its spacing is too short for the undirected graphs it kept).
TEST(IndependentVerdict, TheModeAndOmbrelStatsSayTheSame) {
  for (const char* seed : {"164", "2"}) {
    scratch_dir dir;
    fs::create_directories(dir.path / "out");
    const run_result run =
        run_program_in(dir, OMBREL_BINARY, {"--independent", "400", "--chains", "4", "--seed", seed,
                                            "7", "out/"});
    const std::string record = read_file(dir.path / "out/Independent.n7.json");
    const std::string good = field(record, "good");
    ASSERT_TRUE(good == "true" || good == "false") << good;
    EXPECT_EQ(run.status, good == "true" ? 0 : 4) << run.err;
    EXPECT_EQ(run.err.find("ombrel: the 400 kept samples fail their verdict") == 0,
              good == "false")
        << run.err;
    EXPECT_NE(run.out.find(good == "true" ? "Verdict: 400 samples look good: "
                                          : "Verdict: 400 samples, NOT GOOD ENOUGH: "),
              std::string::npos)
        << run.out;
    // Whole, whatever the verdict: the record and the samples of every chain.
    EXPECT_EQ(field(record, "status"), "\"done\"") << record;
    EXPECT_NE(run.out.find("\nDone: 400 samples of 4 chains in "), std::string::npos) << run.out;
    const run_result stats = run_program_in(dir, OMBREL_STATS_BINARY, {"out/"});
    EXPECT_EQ(stats.status, 0) << stats.err;
    EXPECT_NE(stats.out.find("4 chains of 100 samples"), std::string::npos) << stats.out;
    EXPECT_EQ(stats.out.find("NOT GOOD ENOUGH") == std::string::npos, good == "true")
        << "seed " << seed << ":\n" << run.out << stats.out;
  }
}
#endif
