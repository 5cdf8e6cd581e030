// The stages of a count: warm every copy of every chain up until its edges
// and arrows agree across the chains, then sample every copy's edges in
// blocks. A pilot stretch of samples says how long the count must run for
// its target standard error; its samples are dropped (they join the
// warm-up) and the samples begin again, for the planned length. Stopping
// at the first check whose error falls below the target would favour the
// checks whose error came out small, and make the errors too small; a
// length fixed before the samples it judges cannot. A limit or a signal
// ends it sooner, with the estimate of everything sampled.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/count_checkpoint.h"
#include "measures/counting/count_estimate.h"
#include "measures/counting/edge_histogram.h"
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
  // Called once when a limit or a signal ends the samples, before the
  // pilot's samples are pooled with the rest: where a resumed count goes on.
  std::function<void(const count_samples&)> sample_stop;
};

// The warm-up: where it stands, as a checkpoint holds it, and its series:
// series[2c][k] and series[2c + 1][k] the edges and arrows of copy c of
// chain k, one a round.
struct count_warm_up : count_warm_position {
  bool settled = false;
  std::string stopped;  // why it ended unsettled ("" when settled)
  std::vector<std::vector<std::vector<std::int64_t>>> series;
};

// The samples of one stretch of a chain.
struct count_block {
  ladder_histograms edges;        // by copy
  double draws = 0;               // rounds at weight 1
  double dag_models = 0;          // of them, DAG models
  double undirected = 0;          // and undirected graphs
};

// The groups a chain for `rounds` rounds a chain: as many as fit with each
// at least group_taus autocorrelation times `tau` long, from
// min_groups_per_chain to max_groups_per_chain. Over 42 seeds on 7 nodes
// the errors from 1, 2, 4, 8 and 16 groups a chain were alike (root mean
// squares 0.0230, 0.0221, 0.0222, 0.0222, 0.0224 against a spread of the
// estimates of 0.0239), so no correlation outlasted the groups; but an
// error from few groups is itself uncertain and its intervals cover less
// often (36 of 42 with four a chain, 38 with sixteen).
inline constexpr std::size_t min_groups_per_chain = 4;
inline constexpr std::size_t max_groups_per_chain = 16;
inline constexpr double group_taus = 40;
std::size_t groups_for(std::int64_t rounds, double tau);

struct count_samples {
  std::vector<std::vector<count_block>> blocks;  // by chain, in order
  std::int64_t block_rounds = 0;                 // rounds in each block now
  std::int64_t in_block = 0;                     // rounds of the last block so far
  std::int64_t rounds = 0;                       // per chain, in blocks
  // The pilot's blocks, by chain, once it has ended: out of the estimate
  // unless a limit comes before the plan is done.
  std::vector<std::vector<count_block>> pilot;
  std::int64_t pilot_rounds = 0;                 // per chain, in the pilot's blocks
  std::int64_t planned_rounds = 0;               // 0 in the pilot; then the length it asked for
  // Of the error, at the last check: made again from `rounds` at every
  // check, so a resumed count need not hold it.
  std::size_t groups_per_chain = min_groups_per_chain;
  count_estimate estimate;                       // at the last check
  bool reached = false;                          // the target standard error
  std::string stopped;                           // why it ended short of it
};

// Groups for the error: `per_chain` contiguous groups of each chain's
// blocks (fewer when a chain has fewer blocks).
std::vector<count_block> error_groups(const count_samples& s, std::size_t per_chain);
// Their edge histograms alone, s.groups_per_chain a chain.
std::vector<ladder_histograms> edge_groups(const count_samples& s);

// Rounds a chain for the error to reach `target` from `se` after `rounds`,
// `se` from `groups` groups. The error is itself uncertain, by about
// 1 / sqrt(2 (groups - 1)) (18 % with the pilot's 16 groups), so the plan
// takes a one-sided 95 % bound of it: (1 + 1.645 / sqrt(2 (groups - 1)))^2
// times the rounds the error alone asks for. A count short of its target
// at the planned end is planned again, and since those whose error came
// out large go on while those whose error came out small stop, every new
// plan picks the errors of the counts that stop small: with a fixed
// quarter to spare, 52 of 200 counts on 6 nodes were planned again, and
// their intervals held the exact count 181 times at the end against 186
// at the first planned end.
std::int64_t planned_rounds(std::int64_t rounds, double se, double target, std::size_t groups);

// Each goes on from `from`, where a stopped count left it (its default: the
// beginning).
count_warm_up warm_up_copies(count_walks& w, const count_limits& limits, count_warm_up from = {});
// `known_log_graphs`: the exact ln g(k) the estimate holds fixed, k = 0 .. K.
count_samples sample_copies(count_walks& w, const std::vector<double>& weights,
                            const std::vector<double>& known_log_graphs,
                            const count_warm_up& warm, const count_limits& limits,
                            count_samples from = {});

double seconds_since(std::chrono::steady_clock::time_point start);
