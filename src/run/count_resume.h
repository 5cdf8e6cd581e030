// A count's checkpoint (formats/count_checkpoint.h) taken from where its
// walks, warm-up and samples stand, and put back: what a resumed count
// needs to go on exactly as one never stopped.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "formats/count_checkpoint.h"
#include "run/count_run.h"
#include "run/count_sampling.h"
#include "run/count_walks.h"

// The longest round of a copy, in iterations: the walks' checkpoints count
// a chain's iterations as its rounds times this.
inline constexpr std::int64_t count_round_bound = count_swap_every * max_multiple;

// What a block of samples accumulated, as the checkpoint holds it, and
// back: the one place that lists a block's sums. A sum added to count_block
// is added here, to both and to count_block_sums.
inline constexpr std::size_t count_block_sums = 3;
count_stretch stretch_of(const count_block& b);
count_block block_of(count_stretch s);

count_key count_checkpoint_key(const count_request& rq, const std::vector<double>& weights);

// Where the count stands: its walks, and the warm-up or (with `samples`)
// the samples.
count_progress count_progress_of(const count_request& rq, const count_walks& w,
                                 const count_warm_up& warm, const count_samples* samples,
                                 double elapsed);

// Puts `p` back into the walks made for its seed, the warm-up and the
// samples; "" or what is wrong with a chain's walk.
std::string restore_count(const count_request& rq, count_progress p, count_walks& w,
                          count_warm_up& warm, count_samples& samples);

// A checkpoint every this often while the copies walk, and whenever the
// warm-up ends: a kill loses at most this much walk.
inline constexpr auto count_checkpoint_every = std::chrono::seconds(10);

// The count's checkpoint, written whole under `name` at rounds' ends: every
// count_checkpoint_every, when the phase changes, and on a stop.
struct count_saver {
  const count_request& rq;
  const count_key& key;
  const std::string& name;
  const count_walks& w;
  double elapsed_before = 0;  // seconds of the runs before this one
  std::chrono::steady_clock::time_point start;  // of this run
  std::chrono::steady_clock::time_point last;   // the last checkpoint
  bool saved_sampling = false;  // the phase of the last checkpoint
  bool failed = false;          // a checkpoint could not be written

  // With `samples`, the count is sampling; without, warming up.
  void save(const count_warm_up& warm, const count_samples* samples, std::ostream& err);
  void save_if_due(const count_warm_up& warm, const count_samples* samples, std::ostream& err);
};
