// What --resume finds before anything is written: for every chain of the
// run its checkpoint (read and checked whole, with its trace), or that it
// is complete, or that it starts afresh; and the mistakes that would
// otherwise start a whole new run without a word or overwrite another's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/sampling_job.h"

// How a chain of a resumed run starts.
struct chain_start {
  bool from_checkpoint = false;    // false: from the empty graph (or --start's)
  bool complete = false;           // its summary is written: it is left as it is
  std::uintmax_t trace_bytes = 0;  // with a trace: the part of it to keep
};

struct resume_plan {
  std::vector<chain_start> starts;  // by index within the job
  std::vector<std::string> notes;   // for standard output: where each chain starts
  std::vector<std::string> missing;  // samples a resumed or complete chain lacks
  std::string error;  // empty when the run can go on; else why it cannot (exit 2)
};

// Without --resume every chain starts afresh. With it, reads and checks
// the checkpoint of every chain of `job` that has one (and its trace, with
// --trace); a chain without one but with its summary is complete; the rest
// start afresh. Refuses ("FILE: line L: what is wrong") a bad checkpoint or
// trace, a run whose every chain is complete, and a run none of whose
// chains has a checkpoint while the folder holds checkpoints of other
// arguments under the same path.
resume_plan plan_resume(const sampling_job& job);
