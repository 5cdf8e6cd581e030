// How a run was made, as ombrel-stats learns it: from the records the run
// left beside its files, checked against what the command line says, and
// the exchange rates of its copies under replica exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sampler/walk_rules.h"
#include "stats/run_files.h"

struct run_settings {
  walk_limits limits;          // the walk's bounds and weight
  std::string walk_note;       // "bounded (--max-edges 9)", ... or "" for the plain walk
  std::size_t copies = 0;      // copies per chain under replica exchange; 0: none
  std::int64_t swap_every = 0;
  std::vector<std::string> notes;     // said for information
  std::vector<std::string> warnings;  // the run is not good enough
  std::string error;  // the run cannot be analysed as given (its records disagree)
  bool usage = false;  // the error is the command line's (exit 2)
  // Independent samples (ombrel --independent, by their record): no warm-up
  // among them, judged against independent draws.
  bool independent = false;
  // The target is known (a record read, or bounds or weight given): else no
  // count is estimated, for the walk may have been bounded or weighted.
  bool target_known = false;
  // How the chains began, by their records: "empty", "random-dag", "file",
  // or "mixed"; "" without a record.
  std::string start;
  // The samples each chain wrote, where its record says so.
  std::map<chain_key, std::int64_t> expected_samples;
};

// The settings of `run`: its records' (which must agree with each other and
// with the bounds and weight given, `given` telling whether any was), or
// without records the command line's `asked`. A record that is not one, or
// whose nodes or iterations are not the run's, is left out (a note says so).
run_settings settings_of(const run_files& run, const walk_limits& asked, bool given);

// "bounded (--max-degree 4) and weighted (--edge-weight 0.5)", or "" for
// the plain walk.
std::string walk_note_of(const walk_limits& limits);
