/*
 * Converts a bare count of iterations into a checkpoint's sample position and back, under a job of
 * INT_MAX samples of INT_MAX iterations.
 */
#include "formats/held_walk.h"

#include <climits>

sampling_job held_walk_job(std::int32_t n_vars, const std::string& path, std::uint32_t seed,
                           std::uint32_t chains, const replica_ladder& replicas,
                           const walk_limits& limits) {
  sampling_job job;
  job.n_vars = n_vars;
  job.n_its = INT_MAX;
  job.n_samples = INT_MAX;
  job.path = path;
  job.seed = seed;
  job.chains = chains;
  job.name_chains = true;
  job.replicas = replicas;
  job.limits = limits;
  return job;
}

walk_position held_walk_position(std::int64_t iterations) {
  walk_position at;
  // Samples count from 1: 2147483650 iterations give next_sample 2 and done 3.
  at.next_sample = iterations / INT_MAX + 1;
  at.done = iterations % INT_MAX;
  return at;
}

std::int64_t held_walk_iterations(const walk_position& at) {
  return (at.next_sample - 1) * INT_MAX + at.done;
}
