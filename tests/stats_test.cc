// What ombrel-stats makes of real runs: file names, means against the exact
// figures of small graphs, counts inside their intervals, and warnings for
// runs that have not mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "exact/census.h"
#include "exact/graph_code.h"
#include "graph/packed_graph.h"
#include "known_counts.h"
#include "measures/measures.h"
#include "run_binary.h"
#include "sampler/packed_engine.h"
#include "sampler/walk_rules.h"
#include "stats/analysis.h"
#include "stats/run_files.h"
#include "stats/series.h"
#include "formats/trace.h"

namespace {

TEST(RunFiles, NamesSayWhatAFileIs) {
  struct named {
    std::string name;
    bool known;
    file_role::kind what;
    int n, n_its;
    std::int64_t chain;  // -1: no chain
    std::int64_t sample;
  };
  using k = file_role::kind;
  const std::vector<named> cases = {
      {"out/Trace.n5.i100.csv", true, k::trace, 5, 100, -1, 0},
      {"out/xTrace.n12.i7.chain3.csv", true, k::trace, 12, 7, 3, 0},
      {"Vorn.n5.it1000.sample3.rNet", true, k::sample, 5, 1000, -1, 3},
      {"/a/b/runVorn.n20.it10.chain0.sample12.rNet", true, k::sample, 20, 10, 0, 12},
      {"TessivarSummary.n5.i100.txt", false, k::trace, 0, 0, 0, 0},
      {"Trace.n5.i100.csv.bak", false, k::trace, 0, 0, 0, 0},
      {"Vorn.n5.it.sample3.rNet", false, k::trace, 0, 0, 0, 0},
      {"Trace.n5.i100.chain.csv", false, k::trace, 0, 0, 0, 0},
      // Its spacing is in the file.
      {"out/Independent.n7.json", true, k::independent_record, 7, 0, -1, 0},
      {"out/Independent.n7.checkpoint", false, k::trace, 0, 0, 0, 0},
  };
  for (const named& c : cases) {
    const std::optional<file_role> role = role_of(c.name);
    ASSERT_EQ(role.has_value(), c.known) << c.name;
    if (!role) continue;
    EXPECT_EQ(role->what, c.what) << c.name;
    EXPECT_EQ(role->n, c.n) << c.name;
    EXPECT_EQ(role->n_its, c.n_its) << c.name;
    EXPECT_EQ(role->chain ? std::int64_t{*role->chain} : -1, c.chain) << c.name;
    EXPECT_EQ(role->sample, c.sample) << c.name;
  }
}

// The exact mean of every measure over the graphs the walk samples: those
// within the bounds, each weighing W^(edges) (all of them reachable on five
// nodes: ombrel-count).
std::array<double, measure_count> exact_means(int n, const walk_limits& limits = {}) {
  std::array<double, measure_count> sum{};
  double total = 0;
  for (const std::uint64_t code : valid_acyclic_codes(n, 2)) {
    const graph_matrix g = graph_from_code(n, code);
    const limited_rules rules(limits, packed_engine(g));
    if (!rules.broken_bound().empty()) continue;
    const double w = std::pow(limits.edge_weight, static_cast<double>(rules.edges()));
    const auto v = measure_values(measure(to_bit_graph(g)));
    for (std::size_t m = 0; m < measure_count; ++m) sum[m] += w * v[m];
    total += w;
  }
  for (double& s : sum) s /= total;
  return sum;
}

// Every mean of `a` within 4 Monte Carlo standard errors of the exact one
// (a constant measure: equal to it).
void expect_means_near(const run_analysis& a, const std::array<double, measure_count>& exact,
                       const std::string& run) {
  ASSERT_EQ(a.measures.size(), measure_count);
  for (std::size_t m = 0; m < measure_count; ++m) {
    const measure_figures& f = a.measures[m];
    if (f.constant) {
      EXPECT_DOUBLE_EQ(f.c.mean, exact[m]) << f.name;
      continue;
    }
    EXPECT_LE(std::abs(f.c.mean - exact[m]), 4 * f.c.mcse_mean)
        << run << ", " << f.name << ": mean " << f.c.mean << ", exact " << exact[m]
        << ", mcse " << f.c.mcse_mean;
  }
}

run_analysis analyse_run(const scratch_dir& dir, const std::string& walk_note = "") {
  const gathered found = gather_runs({dir.path.string()});
  EXPECT_TRUE(found.problems.empty());
  EXPECT_EQ(found.runs.size(), 1U);
  std::vector<chain_series> chains;
  for (const auto& [key, files] : found.runs.at(0).chains) {
    loaded_chain loaded = load_chain(files, key.chain, found.runs[0].n, found.runs[0].n_its);
    EXPECT_TRUE(loaded.problems.empty());
    chains.push_back(std::move(loaded.series));
  }
  return analyse(found.runs[0].n, found.runs[0].n_its, chains, -1, walk_note);
}

struct mixed_run {
  int n;
  const char* seed;
  std::uint64_t valid;  // what the estimates must cover
};

// Samples 1000 iterations apart, about one autocorrelation time on 4 and 5
// nodes.
TEST(Stats, MixedRunsMatchTheExactFigures) {
  for (const mixed_run& r : {mixed_run{4, "21", 200}, mixed_run{5, "22", 11519}}) {
    scratch_dir dir;
    const run_result run =
        run_ombrel_in(dir, {"--trace", "--no-samples", "--chains", "4", "--seed", r.seed,
                            std::to_string(r.n), "1000", "4000", ""});
    ASSERT_EQ(run.status, 0) << run.err;
    const run_analysis a = analyse_run(dir);
    EXPECT_TRUE(a.warnings.empty()) << r.n << ": " << a.warnings.front();
    const auto exact = exact_means(r.n);
    expect_means_near(a, exact, std::to_string(r.n) + " nodes");
    ASSERT_EQ(a.estimates.size(), 2U);
    for (const count_estimate& e : a.estimates) EXPECT_EQ(e.missing, "") << e.what;
  }
}

// Seven nodes against the figures counted by isomorphism classes: the same
// spacing of samples, about half an autocorrelation time of the slowest
// measure there. Undirected graphs are under 0.3% of the valid ones, too
// few in such a run for a count (said so); the DAG models give one.
TEST(Stats, ASevenNodeRunMatchesTheExactFigures) {
  scratch_dir dir;
  const run_result run = run_ombrel_in(
      dir, {"--trace", "--no-samples", "--chains", "4", "--seed", "25", "7", "1000", "4000", ""});
  ASSERT_EQ(run.status, 0) << run.err;
  const run_analysis a = analyse_run(dir);
  EXPECT_TRUE(a.warnings.empty()) << a.warnings.front();
  std::array<double, measure_count> exact{};
  for (std::size_t m = 0; m < measure_count; ++m) {
    exact[m] = known_large_means().at(0).means[m].value();
  }
  expect_means_near(a, exact, "7 nodes");
  const auto valid = static_cast<long double>(known_count_for(7).valid_acyclic);
  ASSERT_EQ(a.estimates.size(), 2U);
  for (const count_estimate& e : a.estimates) {
    if (!e.missing.empty()) continue;
    EXPECT_LE(e.count_lo, valid) << e.what;
    EXPECT_GE(e.count_hi, valid) << e.what;
  }
  EXPECT_EQ(a.estimates[1].what, "DAG models");
  EXPECT_EQ(a.estimates[1].missing, "");
}

struct bounded_run {
  std::vector<std::string> options;
  walk_limits limits;
  const char* seed;
};

// A bounded and a bounded, weighted walk on five nodes against the exact
// figures of their targets; no count of valid graphs is estimated from them.
TEST(Stats, BoundedRunsMatchTheExactFigures) {
  walk_limits degree;
  degree.max_degree = 3;
  walk_limits weighted;
  weighted.max_edges = 6;
  weighted.edge_weight = 0.5;
  for (const bounded_run& r : {bounded_run{{"--max-degree", "3"}, degree, "23"},
                               bounded_run{{"--max-edges", "6", "--edge-weight", "0.5"},
                                           weighted, "24"}}) {
    scratch_dir dir;
    std::vector<std::string> args = r.options;
    args.insert(args.end(),
                {"--trace", "--no-samples", "--chains", "4", "--seed", r.seed, "5", "1000",
                 "4000", ""});
    const run_result run = run_ombrel_in(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const run_analysis a = analyse_run(dir, "bounded");
    EXPECT_TRUE(a.warnings.empty()) << r.options[0] << ": " << a.warnings.front();
    const auto exact = exact_means(5, r.limits);
    expect_means_near(a, exact, r.options[0]);
    EXPECT_TRUE(a.estimates.empty());
  }
}

// A 95% interval misses the true count in one run of twenty, so one run
// says little: of 40 independent runs (seeds 1 to 40), each interval must
// hold the true count in at least 34 (38 expected; 33 or fewer has a chance
// below 1 in 200 when the intervals are right).
TEST(SlowStats, CountIntervalsHoldTheTrueCount) {
  for (const mixed_run& r : {mixed_run{4, "", 200}, mixed_run{5, "", 11519}}) {
    std::map<std::string, int> held;
    for (int seed = 1; seed <= 40; ++seed) {
      scratch_dir dir;
      ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--no-samples", "--chains", "4", "--seed",
                                    std::to_string(seed), std::to_string(r.n), "1000", "500",
                                    ""})
                    .status,
                0);
      for (const count_estimate& e : analyse_run(dir).estimates) {
        const auto valid = static_cast<long double>(r.valid);
        held[e.what] += e.missing.empty() && e.count_lo <= valid && valid <= e.count_hi ? 1 : 0;
      }
    }
    ASSERT_EQ(held.size(), 2U);
    for (const auto& [what, count] : held) EXPECT_GE(count, 34) << r.n << " nodes, " << what;
  }
}

// Ten iterations between samples on 12 nodes, from the empty graph: far
// from mixed, and said so.
TEST(Stats, AShortRunIsFlagged) {
  scratch_dir dir;
  ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--no-samples", "--chains", "4", "--seed", "3",
                                "12", "10", "200", ""})
                .status,
            0);
  const run_analysis a = analyse_run(dir);
  EXPECT_FALSE(a.warnings.empty());
}

TEST(Stats, SampleFilesGiveTheTracesFigures) {
  scratch_dir dir;
  ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--chains", "2", "--seed", "8", "6", "50", "300", ""})
                .status,
            0);
  const gathered found = gather_runs({dir.path.string()});
  ASSERT_EQ(found.runs.size(), 1U);
  for (const auto& [key, files] : found.runs[0].chains) {
    const loaded_chain from_trace =
        load_trace(files.trace, key.chain, found.runs[0].n, found.runs[0].n_its);
    const loaded_chain from_samples = load_samples(files, key.chain, found.runs[0].n);
    EXPECT_TRUE(from_trace.problems.empty());
    EXPECT_TRUE(from_samples.problems.empty());
    EXPECT_EQ(from_trace.series.sample, from_samples.series.sample);
    EXPECT_EQ(from_trace.series.values, from_samples.series.values);
  }
}

}  // namespace

namespace {

run_result run_stats_in(const scratch_dir& dir, const std::vector<std::string>& args) {
  return run_program_in(dir, OMBREL_STATS_BINARY, args);
}

// The folder of an independent run alone: its record says the samples are
// independent, so none is dropped and the effective sizes are held to what
// as many independent draws show; the footer speaks of its starts.
TEST(StatsCli, AnIndependentRunIsJudgedAsIndependentDraws) {
  scratch_dir dir;
  fs::create_directories(dir.path / "i");
  ASSERT_EQ(run_ombrel_in(dir, {"--independent", "200", "--chains", "4", "--seed", "3", "6",
                                "i/"})
                .status,
            0);
  const run_result r = run_stats_in(dir, {"i/", "--json", "s.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string_view said :
       {"4 chains of 50 samples kept after a burn-in of 0\n",
        "note: independent samples (their record says so): none is warm-up, so no burn-in is "
        "dropped\n",
        "These chains began from the largest chain graphs of random DAGs",
        "95% intervals of the fractions (Wilson, on the effective sample size):\n"}) {
    EXPECT_NE(r.out.find(said), std::string::npos) << said << " in\n" << r.out;
  }
  EXPECT_EQ(r.out.find("plain chains from the empty graph"), std::string::npos) << r.out;
  // Judged against independent draws, whatever the verdict: never 100 per
  // chain, which 50 samples per chain cannot reach.
  EXPECT_EQ(r.out.find("per chain"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.find("The run looks good: every R-hat, bulk and tail effective sample size "
                         "is within what as many independent draws of the same values show 99 "
                         "times in 100 (200 shuffles).\n") != std::string::npos ||
              r.out.find("(what 200 independent draws show 99 times in 100)") != std::string::npos)
      << r.out;
  const std::string json = read_file(dir.path / "s.json");
  EXPECT_NE(json.find("\"independent\": true"), std::string::npos);
  EXPECT_NE(json.find("\"independent_draws\": {\"ess_bulk_low\": "), std::string::npos);
  EXPECT_NE(json.find("\"interval_hi\": "), std::string::npos);
  // A burn-in given is still dropped.
  EXPECT_NE(run_stats_in(dir, {"i/", "--burn-in", "10"}).out.find("40 samples kept after a burn-in of 10"),
            std::string::npos);
}

// Runs of other seeds in two folders are distinct chains, whatever their
// numbers; only the same files given twice count once.
TEST(StatsCli, TheChainsOfSeveralFoldersAreCombined) {
  scratch_dir dir;
  for (const auto& [folder, seed] : {std::pair<std::string, std::string>{"a/", "1"}, {"b/", "2"}}) {
    fs::create_directories(dir.path / folder);
    ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--no-samples", "--chains", "2", "--seed", seed, "4",
                                  "20", "400", folder})
                  .status,
              0);
  }
  const run_result both = run_stats_in(dir, {"a/", "b/", "--csv", "rows.csv"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_NE(both.out.find("4 chains of 200 samples kept"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find("note: the chains of 2 folders or prefixes are combined, each a chain "
                          "of its own\n"),
            std::string::npos)
      << both.out;
  // The CSV numbers the combined chains 0 to 3.
  const std::string csv = read_file(dir.path / "rows.csv");
  EXPECT_NE(csv.find("\n4,20,3,1,1,"), std::string::npos) << csv.substr(0, 200);
  for (const std::vector<std::string>& twice :
       {std::vector<std::string>{"a/", "a/"}, {"a/", "./a", "a/Trace.n4.i20.chain0.csv"}}) {
    const run_result once = run_stats_in(dir, twice);
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_NE(once.out.find("2 chains of 200 samples kept"), std::string::npos) << once.out;
  }
}

TEST(StatsCli, ReportsWritesAndSkipsBadFiles) {
  scratch_dir dir;
  fs::create_directory(dir.path / "r");
  ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--no-samples", "--chains", "2", "--seed", "9", "4",
                                "1000", "2000", "r/"})
                .status,
            0);
  const run_result good =
      run_stats_in(dir, {"r", "--json", "s.json", "--csv", "s.csv", "--plot", "s.svg"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.err, "");
  EXPECT_EQ(good.out.rfind("run: 4 nodes, 1000 iterations between samples, 2 chains of 1000 "
                           "samples kept after a burn-in of 1000\n",
                           0),
            0U)
      << good.out;
  EXPECT_NE(good.out.find("The run looks good"), std::string::npos) << good.out;
  EXPECT_NE(read_file(dir.path / "s.json").find("\"dag_model\": {\"mean\": "), std::string::npos);
  const std::string csv = read_file(dir.path / "s.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 2 * 2000);
  EXPECT_NE(read_file(dir.path / "s.svg").find("<svg"), std::string::npos);

  // A trace cut in the middle of a row is named with its line and skipped.
  const std::string trace = read_file(dir.path / "r/Trace.n4.i1000.chain1.csv");
  std::ofstream(dir.path / "r/Trace.n4.i1000.chain1.csv", std::ios::trunc)
      << trace.substr(0, trace.size() - 3);
  const run_result cut = run_stats_in(dir, {"r/"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("r/Trace.n4.i1000.chain1.csv: line 2001: "), std::string::npos)
      << cut.err;
  EXPECT_NE(cut.out.find("1 chain of 1000 samples"), std::string::npos) << cut.out;
}

// Told the run was bounded, ombrel-stats estimates no count and says why.
// A run's record says how it was made: a bounded run's folder alone gives
// no count and names the bounds it read; bounds given that are not the
// run's are an error, and so are records that disagree. Without a record
// the bounds are those given.
TEST(StatsCli, TheRunsRecordSaysHowItWasMade) {
  scratch_dir dir;
  fs::create_directories(dir.path / "b");
  ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--no-samples", "--max-degree", "2", "--seed", "9",
                                "4", "100", "200", "b/"})
                .status,
            0);
  const std::string bounded_note =
      "note: the walk was bounded (--max-degree 2): its samples are not uniform over all valid "
      "graphs, so no number of valid graphs is estimated from them\n";
  const run_result alone = run_stats_in(dir, {"b/"});
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out.find("estimated number"), std::string::npos) << alone.out;
  EXPECT_NE(alone.out.find("note: how the run was made is read from its record Run.n4.i100.json\n"),
            std::string::npos)
      << alone.out;
  EXPECT_NE(alone.out.find(bounded_note), std::string::npos) << alone.out;
  // The same bounds given agree with the record; others are refused.
  EXPECT_EQ(run_stats_in(dir, {"b/", "--max-degree", "2"}).out, alone.out);
  const run_result other = run_stats_in(dir, {"b/", "--max-degree", "2", "--edge-weight", "0.5"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err,
            "ombrel-stats: the bounds and weight given (max-degree 2, max-parents none, max-edges "
            "none, edge-weight 0.5) are not the run's: b/Run.n4.i100.json says max-degree 2, "
            "max-parents none, max-edges none, edge-weight 1\n");
  // A task of a job array with other bounds: its record disagrees.
  ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--no-samples", "--max-degree", "3", "--seed", "9",
                                "--chain", "1", "4", "100", "200", "b/"})
                .status,
            0);
  const run_result mixed = run_stats_in(dir, {"b/"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.err.find("ombrel-stats: the runs of these files were made differently: "
                           "b/Run.n4.i100.chain1.json says max-degree 3"),
            std::string::npos)
      << mixed.err;
  // Without records, the bounds are what the command line says.
  for (const auto& entry : fs::directory_iterator(dir.path / "b")) {
    if (entry.path().extension() == ".json") fs::remove(entry.path());
  }
  fs::remove(dir.path / "b/Trace.n4.i100.chain1.csv");
  // Nothing then says what the walk sampled: no count, unless the command
  // line says the walk was plain.
  const run_result unknown = run_stats_in(dir, {"b/"});
  EXPECT_EQ(unknown.out.find("estimated number of valid graphs"), std::string::npos);
  EXPECT_NE(unknown.out.find("note: no record of the run (Run.n4.i100.json) says what it sampled"),
            std::string::npos)
      << unknown.out;
  const run_result plain = run_stats_in(dir, {"b/", "--edge-weight", "1"});
  EXPECT_NE(plain.out.find("estimated number of valid graphs"), std::string::npos);
  const run_result told = run_stats_in(dir, {"b/", "--max-degree", "2"});
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_NE(told.out.find(bounded_note), std::string::npos) << told.out;
  EXPECT_EQ(run_stats_in(dir, {"b/", "--max-edges", "x"}).status, 2);
}

// Under replica exchange the record names the copies, the exchange files
// give the rates of each pair, and the advice speaks of this run.
TEST(StatsCli, AReplicaRunsExchangeRatesAndAdvice) {
  scratch_dir dir;
  fs::create_directories(dir.path / "r");
  ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--no-samples", "--seed", "3", "--chains", "2",
                                "--ladder", "1,0.6,0.01", "--swap-every", "100", "8", "300",
                                "100", "r/"})
                .status,
            0);
  const run_result r = run_stats_in(dir, {"r/"});
  EXPECT_NE(r.out.find("note: the run used replica exchange: 3 copies per chain, exchanges "
                       "every 100 iterations\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("note: exchange rates of neighbouring copies, the lowest of 2 chains: 0-1 "),
            std::string::npos)
      << r.out;
  // Weights 0.6 and 0.01 are too far apart for graphs to pass.
  EXPECT_NE(r.out.find("warning: copies 1 and 2 exchanged in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("This run used replica exchange (3 copies per chain)"), std::string::npos);
  EXPECT_EQ(r.out.find("--replicas leaves such regions"), std::string::npos);
}

TEST(StatsCli, BadCommandLines) {
  scratch_dir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--burn-in", "-1", "x"}, {"--burn-in", "x", "y"},
        {"--frob", "x"}, {"--json"}}) {
    const run_result r = run_stats_in(dir, args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
  }
  const run_result missing = run_stats_in(dir, {"nowhere"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nowhere: no such file or folder"), std::string::npos);
}

// Rows no run of 5 nodes and 10 iterations between samples can write are
// refused with their line, the first bad column named.
TEST(Stats, ImpossibleTraceRowsAreRefused) {
  const std::string good_row = "1,10,4,1,2,3,3,3,0,0,0";  // sample 1
  const std::vector<std::pair<std::string, std::string>> cases = {
      {good_row, ""},
      {"1,10,4,9223372036854775807,-5,7,3,3,0,0,0",
       "arrows 9223372036854775807: expected from 0 to 10"},
      {"1,10,4,1,-5,3,3,3,0,0,0", "lines -5: expected from 0 to 9"},
      {"1,10,4,6,5,11,3,3,0,0,0", "lines 5: expected from 0 to 4"},
      {"1,10,4,1,2,4,3,3,0,0,0", "edges 4: expected 3 (arrows + lines)"},
      {"2,21,4,1,2,3,3,3,0,0,0", "iteration 21: expected 20 (sample times 10)"},
      {"-1,-10,0,1,2,3,3,3,0,0,0", "sample -1: expected from 1 to 2147483647"},
      {"1,10,21,1,2,3,3,3,0,0,0", "accepted 21: expected from 0 to 20"},
      {"1,10,4,1,2,3,0,3,0,0,0", "components 0: expected from 1 to 5"},
      {"1,10,4,1,2,3,3,6,0,0,0", "largest_component 6: expected from 1 to 5"},
      {"1,10,4,1,2,3,3,3,0,0,7", "dag_model 7: expected 0 or 1"},
      {"1,10,4,1,2,3,3,3,1,0,0", "undirected is 1 exactly when arrows is 0"},
      {"1,10,4,0,2,2,3,3,1,1,0", "directed is 1 exactly when lines is 0"},
  };
  scratch_dir dir;
  const std::string name = (dir.path / "Trace.n5.i10.csv").string();
  for (const auto& [row, problem] : cases) {
    SCOPED_TRACE(row);
    // The row stands as sample 2 (its own sample and iteration, when 1, 10).
    std::string second = row;
    if (row.starts_with("1,10,")) second = "2,20," + row.substr(5);
    std::ofstream(name, std::ios::trunc) << trace_header() << '\n' << good_row << '\n'
                                         << second << '\n';
    const loaded_chain c = load_trace(name, -1, 5, 10);
    if (problem.empty()) {
      EXPECT_TRUE(c.problems.empty()) << c.problems.at(0);
      EXPECT_EQ(c.series.sample.size(), 2U);
      continue;
    }
    ASSERT_EQ(c.problems.size(), 1U);
    EXPECT_EQ(c.problems[0], name + ": line 3: " + problem);
    EXPECT_TRUE(c.series.sample.empty());
  }
}

// What ombrel-stats must not take as it comes: sample files of another n
// than their names say, a trace without rows, two names for one chain, and
// outputs that are its inputs.
TEST(StatsCli, FilesThatAreNotWhatTheyClaimAreTold) {
  scratch_dir dir;
  fs::create_directories(dir.path / "r");
  ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--seed", "9", "4", "100", "300", "r/"}).status, 0);
  ASSERT_EQ(run_ombrel_in(dir, {"--trace", "--seed", "9", "--chains", "2", "4", "100", "300",
                                "r/"})
                .status,
            0);
  // The plain run and chain 0 of one seed walk alike: one chain, not two.
  const run_result twice = run_stats_in(dir, {"r/Trace.n4.i100.csv", "r/Trace.n4.i100.chain0.csv",
                                              "r/Trace.n4.i100.chain1.csv"});
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_NE(twice.out.find("2 chains of"), std::string::npos) << twice.out;
  EXPECT_NE(twice.out.find("note: chain 0 holds the very rows of plain (the same seed and "
                           "chain): counted once\n"),
            std::string::npos)
      << twice.out;
  // A trace of only its header is named, not dropped without a word.
  std::ofstream(dir.path / "r/Trace.n4.i100.chain5.csv") << trace_header() << '\n';
  const run_result empty = run_stats_in(dir, {"r/Trace.n4.i100.chain1.csv",
                                              "r/Trace.n4.i100.chain5.csv"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.out.find("note: chain 5: its trace holds no sample\n"), std::string::npos)
      << empty.out;
  // Files named for 5 nodes holding graphs of 4.
  fs::create_directories(dir.path / "s");
  for (int k = 1; k <= 3; ++k) {
    fs::copy_file(dir.path / ("r/Vorn.n4.it100.sample" + std::to_string(k) + ".rNet"),
                  dir.path / ("s/Vorn.n5.it100.sample" + std::to_string(k) + ".rNet"));
  }
  const run_result mixed = run_stats_in(dir, {"s/"});
  EXPECT_EQ(mixed.status, 1);
  // The chain is left out whole at its first bad file, not cut there.
  EXPECT_NE(mixed.err.find("s/Vorn.n5.it100.sample1.rNet: line 1: 4 labels, but the name says 5 "
                           "nodes (skipped)\n"),
            std::string::npos)
      << mixed.err;
  // An output that is an input, under its name or another, is refused
  // before anything is written; the input stays as it was.
  fs::create_hard_link(dir.path / "r/Trace.n4.i100.csv", dir.path / "link.csv");
  const std::string trace = read_file(dir.path / "r/Trace.n4.i100.csv");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"r/", "--csv", "r/Trace.n4.i100.csv"},
        {"r/", "--plot", "link.csv"},
        {"r/Trace.n4.i100.csv", "--json", "./r/Trace.n4.i100.csv"}}) {
    SCOPED_TRACE(args[2]);
    const run_result r = run_stats_in(dir, args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(args[1] + " " + args[2] + " is the input "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir.path / "r/Trace.n4.i100.csv"), trace);
  }
  // An output that cannot be written is named with the reason, and no
  // temporary of it stays.
  const run_result nowhere = run_stats_in(dir, {"r/Trace.n4.i100.csv", "--csv", "no/s.csv"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("cannot write no/s.csv: No such file or directory"),
            std::string::npos)
      << nowhere.err;
  for (const std::string& f : dir.files()) EXPECT_EQ(f.find(".writing."), std::string::npos) << f;
}

}  // namespace
