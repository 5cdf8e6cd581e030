// Where a chain's walk stands, as every kind of checkpoint holds it and the
// chain runner counts it: the sample it heads for, the iterations of that
// sample already run, and its seconds.
#pragma once

#include <cstdint>

#include "job/sampling_job.h"

struct walk_position {
  std::int64_t next_sample = 1;  // the sample the walk is heading for
  std::int64_t done = 0;         // iterations of it already run
  double elapsed = 0;            // seconds the chain has run, over all its runs
};

// The iterations a chain of `job` has walked when it stands at `at`.
inline std::int64_t iterations_at(const sampling_job& job, const walk_position& at) {
  return (at.next_sample - 1) * job.n_its + at.done;
}
