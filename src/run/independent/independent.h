// N independent samples on request: K chains from spread starts (random
// DAGs, and under bounds or a weight random undirected graphs too; see
// run/dag_starts.h) warm up until every measure's rank-normalised split
// R-hat across them is at most 1.01 over a window of the warm-up (all but its
// first eighth, quarter or half), with bulk and tail ESS of at least 1000
// there; then each chain takes its share of the N samples, spaced by the lag
// at which every measure's autocorrelation over each of the three windows
// has fallen to e^-4, and only those are written, with a record of the run
// beside them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "sampler/walk_rules.h"
#include "sampler/tempering/ladder.h"

struct independent_request {
  std::int32_t n_vars = 0;
  std::int64_t samples = 0;
  std::string path;
  std::uint32_t seed = 0;
  std::uint32_t chains = 4;  // at least 2
  unsigned threads = 0;      // 0: one per hardware thread
  replica_ladder replicas;   // off: the plain walk
  walk_limits limits;        // bounds and edge weight of the target
  std::int64_t max_iterations = 0;  // per chain, warm-up and samples; 0: no limit
  double max_seconds = 0;           // 0: no limit; when resumed, of this run alone
  bool resume = false;        // go on from the run's checkpoint, when there is one
  bool seed_given = true;     // false: a resumed run takes the checkpoint's seed
  std::string resume_command;  // what a stopped run tells the user to run
  bool digraph6 = false;       // the samples as one digraph6 file per chain
  bool progress_line = false;  // a live progress line on standard error (a terminal)
  std::vector<std::string> command;  // as given, the program first, for the record
};

// The exit statuses beyond those of a run: a limit met before the N samples.
inline constexpr int limit_status = 3;

// Runs the request: console lines to `out`, problems to `err`. Writes
// sample files and traces as ombrel --chains K with n_its the spacing
// (pathVorn.n<n>.it<spacing>.chain<k>.sample<s>.rNet,
// pathTrace.n<n>.i<spacing>.chain<k>.csv) and the record
// (formats/independent_record.h). A run stopped by a limit or a signal
// leaves its checkpoint (formats/independent_checkpoint.h), from which the
// request with `resume` goes on to write the files of a run never stopped.
// Returns 0 when all N are written, 1 when a file failed, 2 for a bad
// checkpoint or a run already complete, limit_status when a limit stopped
// it first, 128 + the signal when SIGINT or SIGTERM did; in each case the
// record says so and what was written stays.
int sample_independent(const independent_request& request, std::ostream& out, std::ostream& err);

// The warm-up's first gap between draws of the measures, in iterations, on
// n nodes: max(16, n*n/4), doubled each time the draws kept reach 2000 per
// chain (every other one is then dropped).
std::int64_t first_record_interval(std::int32_t n);
