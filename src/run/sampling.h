// Sampling a run's chains, each with its own engine and random stream, on
// up to `threads` threads, and writing their files.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "formats/run_record.h"
#include "job/sampling_job.h"
#include "run/resume_plan.h"

// How many chains of `job` run at once: its threads, never more than its
// chains.
unsigned threads_to_run(const sampling_job& job);

// Threads per chain for the copies of replica exchange: what the run may
// use, shared among the chains that run at once, at least 1.
unsigned copy_threads(const sampling_job& job);

// Runs every chain of `job`, from the empty graph (or job.start) or, as
// `starts` says (empty: all fresh), from its checkpoint. After every sample, and at least once a
// minute within one, a chain writes its checkpoint; it removes it once its
// summary is written. Console lines go to
// `out` ("s Samples=>Done" once every chain has written sample s), file
// errors to `err`; a chain whose files fail carries on, and so do the
// others. Returns 0, or 1 when any file failed; once SIGINT or SIGTERM has
// asked to stop (see stop.h), each chain still walking writes its
// checkpoint, says where it stopped, and the return is 128 + the signal.
// An engine disagreement
// (engine_mismatch) or std::bad_alloc in any chain stops the others and is
// thrown once all have stopped.
// How each chain went is set in `outcomes`, by index within the job.
int sample_chains(const sampling_job& job, const std::vector<chain_start>& starts,
                  std::ostream& out, std::ostream& err,
                  std::chrono::steady_clock::time_point start,
                  std::vector<chain_outcome>& outcomes);
