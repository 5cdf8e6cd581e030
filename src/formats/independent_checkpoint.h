// The checkpoint of a run of independent samples (ombrel --independent):
// where its warm-up or its sampling stands, every chain's draws of the
// measures and the measures of the samples it wrote, and each chain's walk
// as a chain's own checkpoint holds it, so that a stopped run, resumed,
// writes the files of a run never stopped. One file for all the chains,
// replaced whole, so that the chains never disagree about where they stand:
//   path "Independent.n" n ".checkpoint"
//
// Text, one item per line:
//   1       "ombrel independent checkpoint 1"
//   2-6     n_vars, N, the chains, the seed, the method ("plain", or the
//           ladder and --swap-every)
//   7-11    the phase (0 the warm-up, 1 the samples), the gap between
//           draws, the draws each chain holds when the round under way
//           ends (0: none under way), the warm-up's iterations per chain
//           (0 during it), the seconds run so far
//   then for each chain: its iterations walked, those since its last draw
//   or sample, its accepted moves at the end of the warm-up, its samples
//   written; its draws (their count, then a line of the measures each);
//   the measures of its samples (a line each); its walk (the line count,
//   then the lines of its own checkpoint)
//   last the checksum of all the lines above (see checkpoint_lines.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/checkpoint.h"
#include "job/sampling_job.h"
#include "measures/measures.h"
#include "sampler/walk_rules.h"
#include "sampler/tempering/ladder.h"

using measure_row = std::array<std::int64_t, measure_count>;

struct independent_chain_progress {
  std::int64_t done = 0;           // iterations walked
  std::int64_t into = 0;           // of them since its last draw or sample
  std::int64_t warm_accepted = 0;  // accepted moves when the warm-up ended
  std::int64_t written = 0;        // samples written
  std::vector<measure_row> draws;  // the warm-up's draws it keeps
  std::vector<measure_row> kept;   // the measures of its samples, one each
  std::string walk;                // its walk, as its own checkpoint text
};

struct independent_progress {
  bool sampling = false;  // false: warming up
  std::int64_t gap = 0;   // iterations between draws
  std::int64_t round_end = 0;
  std::int64_t warm_up_iterations = 0;
  double elapsed = 0;
  std::vector<independent_chain_progress> chains;
};

// What a checkpoint must agree with: the run's arguments.
struct independent_key {
  std::int32_t n_vars = 0;
  std::int64_t samples = 0;
  std::uint32_t chains = 0;
  std::optional<std::uint32_t> seed;  // none: taken from the checkpoint
  std::string method;                 // as independent_method_text gives it
  std::size_t most_draws = 0;         // draws a chain may hold
  std::uintmax_t most_walk_bytes = 0;  // the longest walk text of a chain
};

std::string independent_checkpoint_name(const std::string& path, std::int32_t n);

// "plain", or the ladder's weights and --swap-every; then the bounds and
// the weight of the target, when any is given.
std::string independent_method_text(const std::vector<double>& weights, std::int64_t swap_every,
                                    const walk_limits& limits);

std::string independent_checkpoint_text(const independent_key& key, std::uint32_t seed,
                                        const independent_progress& p);

struct independent_checkpoint_read {
  independent_progress progress;
  std::uint32_t seed = 0;
  std::string error;  // empty when good; else "line L: what is wrong"
};

// Reads the checkpoint `name` and checks it against `key`: the format, the
// arguments, every count (the draws within the round, the samples within
// the chain's share of N, a line of measures for each sample written) and
// the shape of every chain's walk text; the walks themselves are read by
// their own readers.
independent_checkpoint_read read_independent_checkpoint(const std::string& name,
                                                        const independent_key& key);
