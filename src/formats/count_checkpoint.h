// The checkpoint of a count (ombrel --count): where its warm-up or its
// sampling stands, what every chain has accumulated, and every chain's
// copies and exchanges as a replica chain's own checkpoint holds them, so
// that a stopped count, resumed, writes the record and the histograms of a
// count never stopped. One file for all the chains, replaced whole:
//   path "Count.n" n ".checkpoint"
//
// Text, one item per line:
//   1       "ombrel count checkpoint 2"
//   2-5     n_vars, --chains, the seed, the ladder and the iterations between
//           exchanges ("1,0.5,... every 1000")
//   6       the moves: "turns from round R", the copies turning two lines
//           into a complex from round R on (0 for a count that always did)
//   7-10    the phase (0 the warm-up, 1 the samples), the rounds every chain
//           has walked, each copy's iterations a round in multiples of the
//           exchanges' (one blank apart), the seconds run so far
//   11-13   the warm-up: its rounds, the round of its next verdict and the
//           rounds its last verdict read; the largest R-hat, the smallest
//           ESS and the largest autocorrelation time of that verdict; each
//           copy's autocorrelation time (an empty line before the first)
//   during the warm-up, for each copy and each chain: a line of the copy's
//           edges, one a round, then a line of its arrows
//   while sampling: the rounds of a block, those of the last block so far,
//           the rounds sampled, the pilot's rounds and the rounds it planned
//           (both 0 in the pilot); then for each chain its blocks (their
//           count, then for each its sums on a line and one line per copy,
//           "first_edges count count ..."); then for each chain the
//           pilot's blocks alike (none in the pilot)
//   then for each chain: its walk (the line count, then the lines of its
//           replica checkpoint, whose iterations are its rounds times the
//           longest round a copy walks)
//   last the checksum of all the lines above (see checkpoint_lines.h).
// "ombrel count checkpoint 1", written before the checkpoint recorded the
// moves, has no line 6 and is read as a count whose copies turn from the
// rounds it holds on (count_checkpoint_read::moves_unrecorded).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measures/counting/edge_histogram.h"

// What one stretch of a chain accumulated: every copy's edges and the
// stretch's other sums, in the order the run lists them.
struct count_stretch {
  ladder_histograms edges;
  std::vector<double> sums;
};

// Where a count's warm-up stands: what its last verdict found, and when the
// next one falls.
struct count_warm_position {
  std::int64_t rounds = 0;        // per chain
  std::int64_t next_verdict = 0;  // the round of the next verdict
  std::int64_t window = 0;        // rounds the verdict read (the last half)
  double max_rhat = 0;            // over every copy's edges and arrows
  double min_ess = 0;             // their smallest bulk ESS over the window
  double tau_rounds = 1;          // the largest autocorrelation time, in rounds
  std::vector<double> copy_tau;   // by copy: the larger of its edges' and arrows', in rounds
};

struct count_progress {
  bool sampling = false;  // false: warming up
  std::int64_t rounds = 0;
  std::vector<std::int64_t> multiples;  // by copy
  double elapsed = 0;
  // The round from which the copies turned two lines into a complex: 0
  // unless the count went on from a checkpoint that did not say.
  std::int64_t turns_from = 0;
  count_warm_position warm;
  std::vector<std::vector<std::vector<std::int64_t>>> series;  // [2c + q][k], warming up
  // The samples.
  std::int64_t block_rounds = 0, in_block = 0, sample_rounds = 0;
  std::vector<std::vector<count_stretch>> blocks;  // by chain
  // Once the pilot has ended: its rounds, its blocks by chain and the
  // rounds of samples it planned; none and 0 in the pilot.
  std::int64_t pilot_rounds = 0, planned_rounds = 0;
  std::vector<std::vector<count_stretch>> pilot;
  // By chain: its copies and exchanges, as replica_checkpoint_text writes
  // them (the job of count_walk_job).
  std::vector<std::string> walks;
};

// What a checkpoint must agree with: the count's arguments.
struct count_key {
  std::int32_t n_vars = 0;
  std::uint32_t chains = 0;
  std::optional<std::uint32_t> seed;  // none: taken from the checkpoint
  std::vector<double> weights;
  std::int64_t swap_every = 0;
  std::size_t sums = 0;  // of a stretch
  std::int64_t most_multiple = 0;
  std::uintmax_t most_walk_bytes = 0;  // the longest walk text of a chain
};

std::string count_checkpoint_name(const std::string& path, std::int32_t n);

std::string count_checkpoint_text(const count_key& key, std::uint32_t seed,
                                  const count_progress& p);

struct count_checkpoint_read {
  count_progress progress;
  std::uint32_t seed = 0;
  // Of the format before the moves were recorded: progress.turns_from is
  // then its rounds.
  bool moves_unrecorded = false;
  std::string error;  // empty when good; else "line L: what is wrong"
};

// Reads the checkpoint `name` and checks it against `key`: the format, the
// arguments, every count (the rounds of the warm-up's series, of the
// pilot and of the blocks, a histogram for every copy, the sums of every
// stretch) and the shape of every chain's walk text; the walks themselves
// are read by the replica checkpoint's reader.
count_checkpoint_read read_count_checkpoint(const std::string& name, const count_key& key);
