// The stages of a count: warm every copy of every chain up until its edges
// and arrows agree across the chains, then sample every copy's edges once a
// round, in blocks, until the count's standard error is small enough or a
// limit comes first.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "counting/count_estimate.h"
#include "counting/edge_histogram.h"
#include "run/count_walks.h"

struct count_warm_up;
struct count_samples;

struct count_limits {
  double target_se = 0.01;  // of ln count
  double max_seconds = 0;   // 0: none (of this run: a resumed count's clock starts again)
  std::int64_t max_rounds = 0;  // of every chain, over all its runs; 0: none
  std::chrono::steady_clock::time_point start;
  // Called now and then with a line of progress.
  std::function<void(const std::string&)> progress;
  // Called after every round, where the walk can be checkpointed and
  // resumed exactly: with the warm-up under way, or the samples.
  std::function<void(const count_warm_up&)> warm_up_round;
  std::function<void(const count_samples&)> sample_round;
};

struct count_warm_up {
  bool settled = false;
  std::int64_t rounds = 0;        // per chain
  std::int64_t window = 0;        // rounds the verdict read (the last half)
  double max_rhat = 0;            // over every copy's edges and arrows
  double min_ess = 0;             // their smallest bulk ESS over the window
  double tau_rounds = 1;          // the largest autocorrelation time, in rounds
  std::vector<double> copy_tau;   // by copy: the larger of its edges' and arrows', in rounds
  std::string stopped;            // why it ended unsettled ("" when settled)
  // Where it stands: series[2c][k] and series[2c + 1][k] the edges and
  // arrows of copy c of chain k, one a round; the round of the next verdict.
  std::vector<std::vector<std::vector<std::int64_t>>> series;
  std::int64_t next_verdict = 0;
};

// The samples of one stretch of a chain.
struct count_block {
  ladder_histograms edges;        // by copy
  double draws = 0;               // rounds at weight 1
  double dag_models = 0;          // of them, DAG models
  double undirected = 0;          // and undirected graphs
};

struct count_samples {
  std::vector<std::vector<count_block>> blocks;  // by chain, in order
  std::int64_t block_rounds = 0;                 // rounds in each block now
  std::int64_t in_block = 0;                     // rounds of the last block so far
  std::int64_t rounds = 0;                       // per chain
  count_estimate estimate;                       // at the last check
  bool reached = false;                          // the target standard error
  std::string stopped;                           // why it ended short of it
};

// Groups for the error: `per_chain` contiguous groups of each chain's
// blocks (fewer when a chain has fewer blocks). Four a chain: on 6 to 8
// nodes the jackknife over eight a chain gave smaller errors than over
// four, two or one (the chains alone) in four runs of five, the sign of
// a correlation longer than an eighth of the run.
inline constexpr std::size_t groups_per_chain = 4;
std::vector<count_block> error_groups(const count_samples& s, std::size_t per_chain);
// Their edge histograms alone, groups_per_chain a chain.
std::vector<ladder_histograms> edge_groups(const count_samples& s);

// Each goes on from `from`, where a stopped count left it (its default: the
// beginning).
count_warm_up warm_up_copies(count_walks& w, const count_limits& limits, count_warm_up from = {});
count_samples sample_copies(count_walks& w, const std::vector<double>& weights,
                            const count_warm_up& warm, const count_limits& limits,
                            count_samples from = {});

double seconds_since(std::chrono::steady_clock::time_point start);
