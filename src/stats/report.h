// What ombrel-stats reports on the runs among its paths: the table of each
// run on one stream and its problems on another, and the CSV, JSON and
// pictures asked for; the program and the Python package both call it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sampler/walk_rules.h"
#include "stats/analysis.h"

// The reports asked for besides the table, each file as named.
struct report_files {
  std::optional<std::string> csv;
  std::optional<std::string> json;
  std::optional<std::string> plot;
};

struct report_outcome {
  // The exit status: 0; 1 when a file or run was skipped, a report lost
  // or no run read; 2 when the run's record refuses the bounds given or an
  // output is `refused`.
  int status = 0;
  // An output named as an input or as a run's own file, refused before
  // anything was read or written: the problem, for the usage message.
  std::string refused;
  std::vector<run_analysis> analyses;  // every run analysed, in order
  bool reported = false;               // a run was found and the reports were written out
};

// Finds the runs among `paths`, analyses each with the bounds and weight
// given (`given_limits`: any of them given) and the burn-in (-1: each
// run's default), prints each run's table on `out` and each problem on
// `err` ("ombrel-stats: ..."), and writes the reports `files` names whole.
report_outcome report_runs(const std::vector<std::string>& paths, const walk_limits& limits,
                           bool given_limits, std::int64_t burn_in, const report_files& files,
                           std::ostream& out, std::ostream& err);
