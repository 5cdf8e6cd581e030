// How a run was made, as ombrel-stats learns it: from the records the run
// left beside its files, checked against what the command line says, and
// the exchange rates of its copies under replica exchange.
#pragma once

#include <cstddef>
#include <cstdint>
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
};

// The settings of `run`: its records' (which must agree with each other and
// with the bounds and weight given, `given` telling whether any was), or
// without records the command line's `asked`.
run_settings settings_of(const run_files& run, const walk_limits& asked, bool given);

// "bounded (--max-degree 4) and weighted (--edge-weight 0.5)", or "" for
// the plain walk.
std::string walk_note_of(const walk_limits& limits);
