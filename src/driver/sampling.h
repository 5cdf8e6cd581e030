// Sampling a run's chains, each with its own engine and random stream, on
// up to `threads` threads, and writing their files.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

struct sampling_job {
  std::int32_t n_vars = 0;
  std::int32_t n_its = 0;
  std::int32_t n_samples = 0;
  std::string path;
  std::uint32_t seed = 0;
  bool verify = false;
  std::uint32_t first_chain = 0;  // chains first_chain .. first_chain + chains - 1
  std::uint32_t chains = 1;
  bool name_chains = false;  // false: the plain run's file names
  bool trace = false;        // a trace file of measures per chain
  bool samples = true;       // false: no sample files (only with a trace)
  unsigned threads = 0;  // at the most; 0: one per hardware thread
};

// How many chains of `job` run at once: its threads, never more than its
// chains.
unsigned threads_to_run(const sampling_job& job);

// Runs every chain of `job` from the empty graph. Console lines go to
// `out` ("s Samples=>Done" once every chain has written sample s), file
// errors to `err`; a chain whose files fail carries on, and so do the
// others. Returns 0, or 1 when any file failed. An engine disagreement
// (engine_mismatch) or std::bad_alloc in any chain stops the others and is
// thrown once all have stopped.
int sample_chains(const sampling_job& job, std::ostream& out, std::ostream& err,
                  std::chrono::steady_clock::time_point start);
