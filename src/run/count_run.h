// ombrel --count: the number of LWF classes of chain graphs on n nodes (the
// number of largest chain graphs), estimated by replica exchange over a
// ladder of edge weights from 1 down to a weight where the empty graph is
// common, the copies' samples reweighted together (counting/), with the
// share of DAG models and of undirected graphs beside it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct count_request {
  std::int32_t n_vars = 0;
  std::string path;
  std::uint32_t seed = 0;
  std::uint32_t chains = 4;
  unsigned threads = 0;  // 0: one per hardware thread
  double max_seconds = 0;  // 0: no limit
  std::int64_t max_iterations = 0;  // of every chain, over all its runs; 0: no limit
  double target_se = 0.01;
  bool seed_given = false;  // else drawn, or taken from the checkpoint
  bool resume = false;      // go on from the checkpoint, if there is one
  std::vector<std::string> command;  // the command line, for the record
  std::string resume_command;        // the command that goes on from a stop
};

// Runs the count, prints it on `out`, writes the record and the histograms
// and returns the exit status: 0 the target reached, 1 a file could not be
// written, 2 a checkpoint that does not fit or nothing to resume, 3 a limit
// came first (the record says how far the run got), 128 + the signal when
// stopped. A stopped count leaves its checkpoint (formats/count_checkpoint.h).
int count_classes(const count_request& request, std::ostream& out, std::ostream& err);
