// ombrel-stats over the folders of several independent runs (the tasks of
// a job array, each of its own seed and so of its own spacing): one set of
// chains judged together, each chain with its own spacing; and the runs
// that must not be combined with them, refused or reported apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_binary.h"
#include "stats/run_files.h"

namespace {

run_result run_stats_in(const scratch_dir& dir, const std::vector<std::string>& args) {
  return run_program_in(dir, OMBREL_STATS_BINARY, args);
}

// An independent run of 100 samples over 2 chains on `n` nodes into
// `folder`; its spacing, from its record.
std::int32_t independent_run(const scratch_dir& dir, const std::string& folder, int seed, int n,
                             const std::vector<std::string>& options = {}) {
  fs::create_directories(dir.path / folder);
  std::vector<std::string> args{"--independent", "100", "--chains", "2", "--threads", "1",
                                "--quiet", "--samples", "digraph6", "--seed",
                                std::to_string(seed)};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {std::to_string(n), folder});
  const run_result r = run_ombrel_in(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string record = read_file(dir.path / folder / (std::string("Independent.n") + std::to_string(n) + ".json"));
  const std::size_t at = record.find("\"spacing\": ");
  return at == std::string::npos ? 0 : std::stoi(record.substr(at + 11));
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Three tasks of seeds 7, 8 and 9 on 5 nodes, made once for every test.
class CombinedRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new scratch_dir;
    for (int task = 0; task < 3; ++task) {
      spacing_.push_back(independent_run(*dir_, std::string("t") + std::to_string(task) + "/", 7 + task, 5));
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static scratch_dir* dir_;
  static std::vector<std::int32_t> spacing_;  // by task
};

scratch_dir* CombinedRuns::dir_ = nullptr;
std::vector<std::int32_t> CombinedRuns::spacing_;

// Before, each spacing was a run of its own ("run: " three times); now the
// six chains are one run, each with its own spacing in discovery, in the
// report, the JSON and the CSV.
TEST_F(CombinedRuns, IndependentRunsOfOtherSpacingsAreOneRunOfAllTheirChains) {
  const std::set<std::int32_t> distinct(spacing_.begin(), spacing_.end());
  ASSERT_EQ(distinct.size(), 3U) << "the seeds no longer give three spacings: nothing is tested";

  const gathered found = gather_runs({(dir_->path / "t0/").string(), (dir_->path / "t1/").string(),
                                      (dir_->path / "t2/").string()});
  ASSERT_EQ(found.runs.size(), 1U);
  const run_files& run = found.runs.front();
  EXPECT_TRUE(spacings_differ(run));
  ASSERT_EQ(run.chains.size(), 6U);
  for (const auto& [key, files] : run.chains) {
    EXPECT_EQ(n_its_of(run, key), spacing_.at(key.origin)) << chain_label(run, key);
    EXPECT_NE(files.digraph6.find(".i" + std::to_string(spacing_.at(key.origin)) + ".chain"),
              std::string::npos)
        << files.digraph6;
  }

  const run_result r = run_stats_in(*dir_, {"t0/", "t1/", "t2/", "--json", "s.json", "--csv", "s.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.out, "run: "), 1U) << r.out;
  auto it = distinct.begin();
  const std::string header = std::string("run: 5 nodes, spacings of ") + std::to_string(*it) + ", " +
                             std::to_string(*std::next(it)) + " and " +
                             std::to_string(*std::next(it, 2)) +
                             " iterations between samples, 6 chains of 50 samples kept after a "
                             "burn-in of 0\n";
  EXPECT_EQ(r.out.rfind(header, 0), 0U) << r.out;
  std::map<std::int32_t, std::string> by_spacing;
  for (std::size_t task = 0; task < 3; ++task) {
    const std::string t = std::string("t") + std::to_string(task) + "/";
    by_spacing[spacing_[task]] = std::string("chain 0 of ") + t + ", chain 1 of " + t;
  }
  std::string note = "note: the chains' spacings differ, each measured by its own run's warm-up:";
  for (const auto& [spacing, chains] : by_spacing) {
    note += spacing == by_spacing.begin()->first ? " " : "; ";
    note += std::to_string(spacing) + " (" + chains + ")";
  }
  EXPECT_NE(r.out.find(note + " iterations between samples; "), std::string::npos) << r.out;
  // One verdict over all kept samples, held to what their 300 draws show.
  EXPECT_EQ(r.out.find("per chain"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("independent draws show"), r.out.find("what 300 independent draws show"))
      << r.out;

  const std::string json = read_file(dir_->path / "s.json");
  EXPECT_EQ(count_of(json, "\"n\": 5"), 1U) << json.substr(0, 300);
  std::string spacings = "\"spacings\": [";
  for (std::size_t c = 0; c < 6; ++c) {
    spacings += c ? ", " : "";
    spacings += std::to_string(spacing_[c / 2]);
  }
  EXPECT_NE(json.find("{\"n\": 5, \"n_its\": null, \"chains\": [\"chain 0 of t0/\", "), std::string::npos)
      << json.substr(0, 300);
  EXPECT_NE(json.find(spacings + "], \"independent\": true, \"burn_in\": 0, \"kept_per_chain\": 50"),
            std::string::npos)
      << json.substr(0, 300);
  // Each row says its own chain's spacing.
  const std::string csv = read_file(dir_->path / "s.csv");
  for (std::size_t c = 0; c < 6; ++c) {
    const std::string row =
        std::string("\n5,") + std::to_string(spacing_[c / 2]) + "," + std::to_string(c) + ",";
    EXPECT_EQ(count_of(csv, row), 50U) << row;
  }
  // The same folder given twice counts once.
  const run_result twice = run_stats_in(*dir_, {"t0/", "./t0", "t1/"});
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_NE(twice.out.find(" iterations between samples, 4 chains of 50 samples kept"), std::string::npos)
      << twice.out;
}

struct apart_case {
  const char* name;
  std::vector<std::string> ombrel;  // the run beside the tasks, into x/ (its options, n, ...)
  bool independent;                 // made with --independent (else a walk)
  int status;
  std::size_t reports;              // "run: " lines
  std::vector<std::string> said;    // in the standard output and error together
};

class RunsBeside : public CombinedRuns, public ::testing::WithParamInterface<apart_case> {};

// Another n is another run; another target (bounds, weight) among the
// independent runs of one n is refused naming both records, as records
// that disagree always are; a walk's run of the same n is reported apart,
// and says why.
TEST_P(RunsBeside, AreRefusedOrReportedApartNamingTheirFiles) {
  const apart_case& c = GetParam();
  scratch_dir local;
  fs::copy(dir_->path, local.path, fs::copy_options::recursive);
  if (c.independent) {
    std::vector<std::string> options(c.ombrel.begin(), c.ombrel.end() - 1);
    independent_run(local, "x/", 11, std::stoi(c.ombrel.back()), options);
  } else {
    fs::create_directories(local.path / "x");
    std::vector<std::string> args = c.ombrel;
    args.emplace_back("x/");
    ASSERT_EQ(run_ombrel_in(local, args).status, 0);
  }
  const run_result r = run_stats_in(local, {"t0/", "t1/", "t2/", "x/"});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(count_of(r.out, "run: "), c.reports) << r.out;
  for (const std::string& said : c.said) {
    EXPECT_NE((r.out + r.err).find(said), std::string::npos) << said << " in\n" << r.out << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SlowBeside, RunsBeside,
    ::testing::Values(
        apart_case{"other_n", {"4"}, true, 0, 2,
                   {"run: 5 nodes, spacings of ", "run: 4 nodes, ",
                    "6 chains of 50 samples kept", "2 chains of 50 samples kept"}},
        apart_case{"other_bounds", {"--max-parents", "2", "5"}, true, 1, 0,
                   {"ombrel-stats: the runs of these files were made differently: ",
                    "t0/Independent.n5.json says max-degree none, max-parents none",
                    "x/Independent.n5.json says max-degree none, max-parents 2", "give them apart",
                    "ombrel-stats: no run could be read"}},
        apart_case{"other_edge_weight", {"--edge-weight", "0.5", "5"}, true, 1, 0,
                   {"ombrel-stats: the runs of these files were made differently: ",
                    "x/Independent.n5.json says max-degree none, max-parents none, max-edges "
                    "none, edge-weight 0.5"}},
        apart_case{"a_walk",
                   {"--trace", "--no-samples", "--chains", "2", "--seed", "3", "5", "100", "200"},
                   false, 0, 2,
                   {"run: 5 nodes, spacings of ", "run: 5 nodes, 100 iterations between samples",
                    "note: these chains (x/Run.n5.i100.json) are another run's than the "
                    "independent samples of 5 nodes beside them (t0/Independent.n5.json, "
                    "t1/Independent.n5.json, t2/Independent.n5.json), so they are reported "
                    "apart\n"}}),
    [](const ::testing::TestParamInfo<apart_case>& info) { return std::string(info.param.name); });

}  // namespace
