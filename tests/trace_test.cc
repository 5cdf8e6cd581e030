// The trace of a run: one row of measures per sample, the same as the
// measures of the sample files the run writes beside it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "formats/sample_reader.h"
#include "formats/trace.h"
#include "measures/measures.h"
#include "run_binary.h"

namespace {

// Runs the sampler binary in scratch directories and checks the CSV trace it leaves there: against
// measures recomputed from the sample files, against a second run that writes no samples, and when
// the trace is missing from the options or cannot be opened. The first test splits the trace with
// lines_of and rebuilds each row with row_of, so a row must match as text, character for
// character. Each run has its own scratch_dir, which lets the tests compare file listings and
// same-named files of two runs.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The field order must stay that of the header line the first test spells out; a new column needs
// a change in both places.
std::string row_of(std::int64_t s, std::int64_t iteration, std::int64_t accepted,
                   const graph_measures& m) {
  std::ostringstream row;
  row << s << ',' << iteration << ',' << accepted << ',' << m.arrows << ',' << m.lines << ','
      << m.edges << ',' << m.components << ',' << m.largest_component << ','
      << int{m.undirected} << ',' << int{m.directed} << ',' << int{m.dag_model};
  return row.str();
}

TEST(Trace, RowsAreTheMeasuresOfTheSampleFiles) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, {"--trace", "--seed", "3", "9", "200", "60", ""});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = lines_of(read_file(dir.path / "Trace.n9.i200.csv"));
  // One header line and 60 samples; row 0 is the header, so sample s sits at index s.
  ASSERT_EQ(rows.size(), 61U);
  EXPECT_EQ(rows[0],
            "sample,iteration,accepted,arrows,lines,edges,components,largest_component,"
            "undirected,directed,dag_model");
  EXPECT_EQ(rows[0], trace_header());
  std::int64_t last_accepted = 0;
  for (std::int64_t s = 1; s <= 60; ++s) {
    const std::string& row = rows[static_cast<std::size_t>(s)];
    const std::string file = "Vorn.n9.it200.sample" + std::to_string(s) + ".rNet";
    const sample_read sample = read_sample_file((dir.path / file).string());
    ASSERT_EQ(sample.error, "") << file;
    // The accepted count is the run's own; take it from the row and check
    // everything else against the file.
    const auto third = row.find(',', row.find(',') + 1);
    // The search stops at the second comma, and stoll stops at the third. In "2,400,57,..." the
    // second comma is at index 5, so parsing starts at 57.
    const std::int64_t accepted = std::stoll(row.substr(third + 1));
    // The count runs on over the whole chain, so it may stand still between samples but never
    // fall.
    EXPECT_GE(accepted, last_accepted);
    last_accepted = accepted;
    EXPECT_EQ(row, row_of(s, s * 200, accepted, measure(sample.graph))) << s;
  }
  // The summary's acceptance ratio is the last row's count over all iterations.
  const std::string summary = read_file(dir.path / "TessivarSummary.n9.i200.txt");
  std::ostringstream ratio;
  ratio << "Percentage of success: " << static_cast<double>(last_accepted) / (60.0 * 200.0);
  // A prefix test: rfind from position 0 can match only at the start. The added space keeps 0.25
  // from matching 0.253.
  EXPECT_EQ(summary.rfind(ratio.str() + " ", 0), 0U) << summary;
}

TEST(Trace, NoSamplesWritesTheSameTraceAlone) {
  scratch_dir with;
  ASSERT_EQ(run_ombrel_in(with, {"--trace", "--seed", "5", "--chains", "2", "6", "50", "30", ""})
                .status,
            0);
  scratch_dir without;
  ASSERT_EQ(run_ombrel_in(without, {"--no-samples", "--trace", "--seed", "5", "--chains", "2",
                                    "6", "50", "30", ""})
                .status,
            0);
  EXPECT_EQ(without.files(),
            (std::set<std::string>{"Trace.n6.i50.chain0.csv", "Trace.n6.i50.chain1.csv",
                                   "TessivarSummary.n6.i50.chain0.txt",
                                   "TessivarSummary.n6.i50.chain1.txt"}));
  for (const std::string name : {"Trace.n6.i50.chain0.csv", "Trace.n6.i50.chain1.csv"}) {
    EXPECT_EQ(read_file(without.path / name), read_file(with.path / name)) << name;
  }
  // Guards the comparison above: two chains under one seed must still walk differently.
  EXPECT_NE(read_file(with.path / "Trace.n6.i50.chain0.csv"),
            read_file(with.path / "Trace.n6.i50.chain1.csv"));
}

TEST(Trace, NoSamplesNeedsATraceAndAFailedTraceIsReported) {
  scratch_dir dir;
  const run_result r = run_ombrel_in(dir, {"--no-samples", "5", "10", "2", ""});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "ombrel: --no-samples writes nothing without --trace");
  EXPECT_TRUE(dir.files().empty());

  scratch_dir blocked;
  // A directory under the trace's own name makes opening it for writing fail.
  fs::create_directory(blocked.path / "Trace.n5.i10.csv");
  const run_result b = run_ombrel_in(blocked, {"--trace", "--seed", "1", "5", "10", "2", ""});
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.err.substr(0, b.err.find('\n') + 1),
            "Cannot open the output file. Trace.n5.i10.csv: Is a directory\n");
  // The samples; no summary, since the chain's trace is not whole.
  EXPECT_EQ(blocked.files().size(), 2U);
}

}  // namespace
